/*
 * Turns the location text of an update offer into a checked PatchOffer, and later compares the
 * fetched file with it. CheckPatchOffer splits the text at "#", tests the shape of the tail, then
 * the file name, then the key, and verifies the signature last; the first failure decides the
 * result. MakePatchLocation builds the same format from the other side, so the two must change
 * together. No state is kept between calls.
 */
#include "Src/FrontEnd/UIFrontEnd/Forms/PatchOffer.h"

#include <fstream>
#include <iterator>

#include "Engine/Debug/Debug.h"
#include "Engine/Plat/Options.h"
#include "corvex/internal/core/SignedDownload.h"

namespace {

constexpr size_t kPatchNameLimit = 255;
constexpr size_t kPatchKeyFileLimit = 16384;
constexpr std::u16string_view kPatchDigestKey = u"sha256=";
constexpr std::u16string_view kPatchSignatureKey = u"&sig=";

// Capital digits are refused, as PatchFromHex computes values for lowercase only. Empty text
// passes, so the caller must have checked the length.
bool PatchIsHex(std::u16string_view text)
{
    for (char16_t c : text) {
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'))) return false;
    }
    return true;
}

// Keeps only the low byte of each character, so callers must pass text already limited to ASCII.
std::string PatchNarrow(std::u16string_view text)
{
    std::string out;
    for (char16_t c : text) out.push_back(static_cast<char>(c));
    return out;
}

// Needs text that passed PatchIsHex. Each pair gives one byte: "4f" becomes 4 * 16 + 15 = 79. A
// last unpaired digit would be dropped.
std::string PatchFromHex(std::u16string_view hex)
{
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        auto nibble = [](char16_t c) { return c <= u'9' ? c - u'0' : c - u'a' + 10; };
        out.push_back(static_cast<char>(nibble(hex[i]) * 16 + nibble(hex[i + 1])));
    }
    return out;
}

// An unset option, an unreadable file and one above 16384 bytes all give an empty string, which
// CheckPatchOffer reports as NoKey.
std::string PatchKey()
{
    const char* path = Plat::Options::Get("patchKeyFile");
    if (path == nullptr || *path == 0) return {};
    std::ifstream in(path, std::ios::binary);
    std::string pem;
    if (in) pem.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (pem.size() > kPatchKeyFileLimit) pem.clear();
    return pem;
}

} // namespace

// Takes what follows the last slash: "x/y/patch-2.bin" gives "patch-2.bin". An address without a
// slash, or ending in one, has no name. A query such as "?v=2" after the name is refused too,
// since '?' is not in the allowed set.
std::string PatchFileName(std::u16string_view address)
{
    const size_t slash = address.rfind(u'/');
    if (slash == std::u16string_view::npos) return {};
    const std::u16string_view name = address.substr(slash + 1);
    if (name.empty() || name.size() > kPatchNameLimit || name.find(u"..") != std::u16string_view::npos) return {};
    for (char16_t c : name) {
        const bool safe = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
                          c == u'.' || c == u'_' || c == u'-';
        if (!safe) return {};
    }
    if (name.front() == u'.' || name.front() == u'-') return {};
    return PatchNarrow(name);
}

// The line breaks separate the fields unambiguously, because PatchFileName lets no line break into
// a name. Any change to this text invalidates existing signatures.
std::string PatchSignedText(const std::string& fileName, const std::string& digest)
{
    return "gravetide-patch\n" + fileName + "\n" + digest;
}

std::u16string MakePatchLocation(std::u16string_view address, const std::string& digest, const std::string& signature)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::u16string out(address);
    out += u"#";
    out += kPatchDigestKey;
    for (char c : digest) out.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
    out += kPatchSignatureKey;
    for (char c : signature) {
        // Through unsigned char, a byte above 127 cannot become a negative index into kDigits:
        // 0xaf gives 10 and 15, so "af".
        const auto byte = static_cast<unsigned char>(c);
        out.push_back(static_cast<char16_t>(kDigits[byte >> 4]));
        out.push_back(static_cast<char16_t>(kDigits[byte & 15]));
    }
    return out;
}

PatchOfferCheck CheckPatchOffer(std::u16string_view location, PatchOffer& out)
{
    // Cleared first, so a refused offer leaves an empty digest, which CheckPatchDigest never
    // matches.
    out = PatchOffer();
    const size_t hash = location.find(u'#');
    if (hash == std::u16string_view::npos) return PatchOfferCheck::Malformed;
    const std::u16string_view address = location.substr(0, hash);
    const std::u16string_view tail = location.substr(hash + 1);
    // Exactly "sha256=<64 hex>&sig=<128 hex>".
    if (tail.size() != kPatchDigestKey.size() + 64 + kPatchSignatureKey.size() + 128 ||
        tail.substr(0, kPatchDigestKey.size()) != kPatchDigestKey ||
        tail.substr(kPatchDigestKey.size() + 64, kPatchSignatureKey.size()) != kPatchSignatureKey) {
        return PatchOfferCheck::Malformed;
    }
    const std::u16string_view digest = tail.substr(kPatchDigestKey.size(), 64);
    const std::u16string_view signature = tail.substr(kPatchDigestKey.size() + 64 + kPatchSignatureKey.size());
    if (!PatchIsHex(digest) || !PatchIsHex(signature)) return PatchOfferCheck::Malformed;
    const std::string name = PatchFileName(address);
    if (name.empty()) return PatchOfferCheck::BadFileName;
    const std::string key = PatchKey();
    if (key.empty()) return PatchOfferCheck::NoKey;
    const std::string digestText = PatchNarrow(digest);
    const std::string signatureBytes = PatchFromHex(signature);
    // Verifies raw signature bytes, but the digest as hex text, the form in which PatchSignedText
    // puts it.
    if (!Corvex::VerifyEd25519(key, PatchSignedText(name, digestText), signatureBytes)) {
        return PatchOfferCheck::BadSignature;
    }
    out.address = std::u16string(address);
    out.fileName = name;
    out.digest = digestText;
    out.signature = signatureBytes;
    return PatchOfferCheck::Accepted;
}

bool CheckPatchDigest(const std::string& path, const PatchOffer& offer)
{
    // An empty digest on either side counts as a mismatch, so two empty strings never pass as
    // equal.
    const std::string digest = Corvex::Sha256HexOfFile(path);
    return !digest.empty() && !offer.digest.empty() && digest == offer.digest;
}
