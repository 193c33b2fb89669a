#pragma once
// The offline item file: the binary form of OfflineItems under the name
// "<platform ID>item.dat", and the service's signature over it.
//
// What is signed. The record's checksum is the lowercase hex SHA-512 of its
// signed JSON form (OfflineItems::WriteSignedJson: every list, the moved
// item IDs included). The signed text is the checksum, "//steam/", then
// the platform ID as an unsigned decimal. The client sends the signed JSON
// form itself (form parameter "items" of "/game/item/signItems"); the
// service checks it against the items it keeps, forms the signed text with
// the platform ID of the caller's session and signs it with its RSA key
// (PKCS#1 v1.5 over SHA-512). A file is accepted only for
// the current platform user, so a record signed for one player cannot
// serve another, and a change to any stored value, a moved item ID
// included, breaks the signature.
//
// Version 2 files carry the earlier form: the checksum was the zlib CRC32
// of the record's JSON form without the moves, and the signature the bare
// SHA-512 digest of "<crc>//steam/<id>" under PKCS#1 v1.5 padding, without
// an algorithm identifier. They are still accepted (with the same key) so
// that a player's offline copy survives the update; the next online save
// writes them again in version 3.
//
// The public key is a PEM SubjectPublicKeyInfo text: the client option
// "-onlineItemKeyFile F" names its file. No key is built in; without one
// no file verifies.
#include <cstdint>
#include <memory>
#include <string>

#include "corvex/internal/core/NetworkArray.h"
#include "corvex/internal/core/String.h"
#include "corvex/internal/core/TradeRecords.h"

struct evp_pkey_st;

namespace Corvex {

// "%I64uitem.dat" of the platform ID.
NarrowString OfflineItemFileName(uint64_t platformId);

// The version 2 checksum: zlib crc32 (initial 0) over the JSON form (full
// elements). 0 when the record has no JSON form.
uint32_t ComputeOfflineItemsCrc(OfflineItems items);
// The version 3 checksum (header comment); empty when the record has no
// JSON form.
NarrowString ComputeOfflineItemsDigest(const OfflineItems& items);
// "<checksum>//steam/<platform ID>".
NarrowString FormatOfflineItemsSignedText(const NarrowString& checksum, uint64_t platformId);
// The signed text of the record as its version says it was signed.
NarrowString OfflineItemsSignedText(const OfflineItems& items, uint64_t platformId);

// The service's public key.
class OfflineItemsKey {
public:
    OfflineItemsKey();
    ~OfflineItemsKey();
    OfflineItemsKey(const OfflineItemsKey&) = delete;
    OfflineItemsKey& operator=(const OfflineItemsKey&) = delete;

    // Replaces the key with the PEM text's; false, and no key, when the text
    // is not an RSA public key of 2048 bits.
    bool SetPem(const std::string& pem);
    // The same from a file; false when it cannot be read.
    bool LoadFile(const char* path);
    bool HasKey() const { return m_key != nullptr; }
    void Reset();

    // Whether the Base64 signature is the key's over the signed text in the
    // form of that record version. Version 3 goes through EVP_DigestVerify,
    // which checks the padding, the DigestInfo and the digest's exact
    // length, and compares in constant time. Version 2 recovers the block
    // through EVP_PKEY_verify without a digest, which requires the block to
    // be exactly the 64 digest bytes and also compares in constant time.
    bool Verify(int32_t version, const NarrowString& signature, const NarrowString& signedText) const;

private:
    evp_pkey_st* m_key = nullptr;
};

// The file's bytes for the record (its binary form); false when a field
// has no binary form (the bytes are then incomplete).
bool WriteOfflineItemFile(const OfflineItems& items, NetworkArray<char>& bytes);

// A move made offline, after the copy was signed. The signature covers the
// copy as the service signed it (locations included), so a move cannot
// change the signed record: the file keeps the record as signed and lists
// the moves made since after it, unsigned. A load verifies the record and
// then makes each move again through the offline move's own checks, so a
// listed move can only put one of the player's own items where an offline
// move could have put it.
struct OfflineMove {
    int64_t itemID = -1;
    int32_t toLocationID = -1;
};
// At most this many moves are kept (later moves of one item replace its
// earlier one, so the list never needs more than one per item).
inline constexpr uint32_t kMaxOfflineMoves = 1000;
// The file: the record, then (when there are any) the count of moves and
// each move's item ID and location ID.
bool WriteOfflineItemFile(const OfflineItems& items, const NetworkArray<OfflineMove>& moves, NetworkArray<char>& bytes);

// How a file read ends: the offline status values of the item service.
enum OfflineItemsStatus : int32_t {
    kOfflineItemsNotLoaded = -1,
    kOfflineItemsAccepted = 0,
    kOfflineItemsUnreadable = 2,
    kOfflineItemsWrongVersion = 3,
    kOfflineItemsOtherOwner = 4,
    kOfflineItemsBadSignature = 5,
    kOfflineItemsDefinitionMismatch = 6,
};

// Reads and checks the file's bytes for the platform user: the version,
// the whole record, the owner, the signature, and that every instance has
// its definition (entry i for instance i, no fewer entries than
// instances). On acceptance `items` holds the record with each instance's
// definition filled in; otherwise it is cleared. Empty bytes are not a
// file: accepted with `items` cleared (the caller tells the two apart).
// The moves listed after the record go to `moves` (emptied first; a list
// that cannot be read, or holds more than kMaxOfflineMoves, is dropped and
// the record still accepted).
OfflineItemsStatus ReadOfflineItemFile(const NetworkArray<char>& bytes, uint64_t platformId, const OfflineItemsKey& key,
                                       OfflineItems& items, NetworkArray<OfflineMove>* moves = nullptr);

// The host's file operations for a folder: the save writes a temporary
// file beside the target and renames it over the target, so a crash never
// leaves half a file; the load reads the whole file (empty when there is
// none). Names with a path separator or "..", and an empty folder, are
// refused.
bool SaveOfflineItemFileInFolder(const std::string& folder, const char* name, const NetworkArray<char>& bytes);
NetworkArray<char> LoadOfflineItemFileFromFolder(const std::string& folder, const char* name);

} // namespace Corvex
