#pragma once
// What the game accepts as an update the online service offers. The
// service's answer to the patch check names the file by its address and
// carries, after a "#" that no web server sees, the file's SHA-256 digest
// and the publisher's Ed25519 signature:
//
//   <address>#sha256=<64 lowercase hex>&sig=<128 hex>
//
// The signature is over "gravetide-patch\n<file name>\n<digest>" and is
// checked with the public key (PEM) in the file the game option
// "-patchKeyFile" names; there is no built-in key, and without one nothing
// is offered. The file name is the address's last part and may hold only
// letters, digits, '.', '_' and '-' (not first, no ".."), at most 255
// characters, so it can only land inside the patch folder. Once the file
// is downloaded its digest must match; the game never starts it. Main
// thread only (the key file is read at each check).
#include <string>
#include <string_view>

struct PatchOffer {
    std::u16string address; // the location without the "#" part
    std::string fileName;
    std::string digest;    // 64 lowercase hex
    std::string signature; // 64 raw bytes
};

enum class PatchOfferCheck {
    Accepted,
    Malformed,    // no digest or signature in the answer
    BadFileName,  // the address names no file of safe characters
    NoKey,        // the game has no patch key configured
    BadSignature, // the signature does not check with the key
};

// The file name of an address ("" when it is not a safe name).
std::string PatchFileName(std::u16string_view address);
// Parses and checks the service's location text against the configured key.
PatchOfferCheck CheckPatchOffer(std::u16string_view location, PatchOffer& out);
// The text the publisher signs for a file.
std::string PatchSignedText(const std::string& fileName, const std::string& digest);
// The location text an answer carries for a file (for the publisher's side
// and tests).
std::u16string MakePatchLocation(std::u16string_view address, const std::string& digest, const std::string& signature);
// True when the downloaded file at that real path has the offer's digest.
bool CheckPatchDigest(const std::string& path, const PatchOffer& offer);
