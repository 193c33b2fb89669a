// The offline item file, its checksums and the signature check.
#include "corvex/internal/core/OfflineItemFile.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <zlib.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include "corvex/internal/core/Base64.h"
#include "corvex/internal/core/BinaryStream.h"
#include "corvex/internal/core/JsonStream.h"
#include "corvex/internal/core/NetworkLog.h"

namespace Corvex {

namespace {

// One signature block is 2048 / 8 = 256 bytes, so this and kOfflineKeyBits below must change
// together.
constexpr uint32_t kOfflineSignatureBytes = 256;
constexpr int kOfflineKeyBits = 2048;

NarrowString OfflineText(const std::string& text)
{
    return NarrowString(text.data(), static_cast<uint32_t>(text.size()));
}

bool IsPlainOfflineFileName(const char* name)
{
    // Checked before the std::string is built, since building one from null is undefined.
    if (name == nullptr || *name == 0) return false;
    const std::string text(name);
    // Both separators are refused on every platform, and ".." anywhere in the name, so "a..b" is
    // refused as well.
    return text.find('/') == std::string::npos && text.find('\\') == std::string::npos &&
           text.find("..") == std::string::npos;
}

} // namespace

NarrowString OfflineItemFileName(uint64_t platformId)
{
    // A 64-bit ID has at most 20 digits; with "item.dat" and the terminator that makes 29
    // characters.
    char name[40];
    std::snprintf(name, sizeof name, "%" PRIu64 "item.dat", platformId);
    return NarrowString(name);
}

uint32_t ComputeOfflineItemsCrc(OfflineItems items)
{
    JsonStream::WriteStream stream;
    if (!items.WriteJson(true, stream)) return 0;
    // The sum runs over the exact bytes of the JSON writer. A changed field order or number format
    // there would change it, and version 2 files signed earlier would no longer verify.
    return static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(stream.GetData()), static_cast<uInt>(stream.GetSize())));
}

NarrowString ComputeOfflineItemsDigest(const OfflineItems& items)
{
    JsonStream::WriteStream stream;
    if (!items.WriteSignedJson(stream)) return NarrowString();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(stream.GetData(), stream.GetSize(), digest, &length, EVP_sha512(), nullptr) != 1) {
        return NarrowString();
    }
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    // High half first: the byte 0xA7 becomes "a7", and the 64 bytes of SHA-512 become 128
    // characters. The case of the digits matters, because this text is itself what gets signed.
    for (unsigned int i = 0; i < length; ++i) {
        text += kHex[digest[i] >> 4];
        text += kHex[digest[i] & 15];
    }
    return OfflineText(text);
}

NarrowString FormatOfflineItemsSignedText(const NarrowString& checksum, uint64_t platformId)
{
    char id[24];
    std::snprintf(id, sizeof id, "%" PRIu64, platformId);
    // Checksum "123" and platform ID 42 give "123//steam/42".
    return OfflineText(std::string(checksum.c_str(), checksum.Length()) + "//steam/" + id);
}

NarrowString OfflineItemsSignedText(const OfflineItems& items, uint64_t platformId)
{
    // The version 2 checksum goes in as an unsigned decimal of at most 10 digits. Each other
    // version takes the digest; Verify refuses the versions it does not know.
    if (items.version == OfflineItems::kUnsignedMovesVersion) {
        char crc[16];
        std::snprintf(crc, sizeof crc, "%" PRIu32, ComputeOfflineItemsCrc(items));
        return FormatOfflineItemsSignedText(NarrowString(crc), platformId);
    }
    return FormatOfflineItemsSignedText(ComputeOfflineItemsDigest(items), platformId);
}

// ---- the key

OfflineItemsKey::OfflineItemsKey() = default;

OfflineItemsKey::~OfflineItemsKey()
{
    Reset();
}

void OfflineItemsKey::Reset()
{
    // EVP_PKEY_free accepts null, so an empty key can be reset. Clearing the pointer keeps a
    // second Reset or the destructor from freeing the key twice.
    EVP_PKEY_free(m_key);
    m_key = nullptr;
}

bool OfflineItemsKey::SetPem(const std::string& pem)
{
    // The old key goes first, so a failed load leaves no key instead of the previous one.
    Reset();
    // The BIO reads the text in place without copying it. The parsed key stands on its own, so the
    // BIO can be freed before the key is looked at.
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    if (bio == nullptr) return false;
    EVP_PKEY* key = PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    if (key == nullptr) return false;
    // An elliptic curve key or a 4096-bit RSA key ends here. It is still owned locally, so it has
    // to be freed before returning.
    if (EVP_PKEY_base_id(key) != EVP_PKEY_RSA || EVP_PKEY_bits(key) != kOfflineKeyBits) {
        EVP_PKEY_free(key);
        return false;
    }
    m_key = key;
    return true;
}

bool OfflineItemsKey::LoadFile(const char* path)
{
    // Repeated here because the early returns below never reach SetPem.
    Reset();
    if (path == nullptr || *path == 0) return false;
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    std::ostringstream text;
    text << file.rdbuf();
    return SetPem(text.str());
}

bool OfflineItemsKey::Verify(int32_t version, const NarrowString& signature, const NarrowString& signedText) const
{
    uint8_t block[kOfflineSignatureBytes + 4] = {};
    // Goes in as the room in the block, 260 bytes, and is compared afterwards as the decoded
    // length.
    uint32_t capacity = sizeof block;
    // A longer text would decode past 256 bytes into the spare room.
    if (!Base64Decode(signature.c_str(), static_cast<uint32_t>(signature.Length()), block, capacity) ||
        capacity != kOfflineSignatureBytes || m_key == nullptr) {
        return false;
    }
    const auto* text = reinterpret_cast<const unsigned char*>(signedText.c_str());
    const size_t textLength = signedText.Length();
    if (version == OfflineItems::kVersion) {
        EVP_MD_CTX* context = EVP_MD_CTX_new();
        if (context == nullptr) return false;
        EVP_PKEY_CTX* keyContext = nullptr;
        // The order matters: the init call supplies keyContext, which the padding call then needs,
        // and && stops at the first failure. keyContext belongs to context and is freed with it,
        // so it gets no free of its own.
        bool ok = EVP_DigestVerifyInit(context, &keyContext, EVP_sha512(), nullptr, m_key) == 1 &&
                  EVP_PKEY_CTX_set_rsa_padding(keyContext, RSA_PKCS1_PADDING) == 1 &&
                  EVP_DigestVerify(context, block, capacity, text, textLength) == 1;
        EVP_MD_CTX_free(context);
        return ok;
    }
    if (version != OfflineItems::kUnsignedMovesVersion) return false;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    // Version 2 hashes the text itself and hands over the bare digest. No signature digest is set
    // on the key context, so no algorithm identifier is expected in the block.
    if (EVP_Digest(text, textLength, digest, &digestLength, EVP_sha512(), nullptr) != 1) return false;
    EVP_PKEY_CTX* keyContext = EVP_PKEY_CTX_new(m_key, nullptr);
    if (keyContext == nullptr) return false;
    // EVP_PKEY_verify gives 1 for a match, 0 for a mismatch and a negative value for an error. A
    // failed setup counts as -1, so it is logged too, while a plain mismatch is not.
    const int result =
        EVP_PKEY_verify_init(keyContext) == 1 && EVP_PKEY_CTX_set_rsa_padding(keyContext, RSA_PKCS1_PADDING) == 1
            ? EVP_PKEY_verify(keyContext, block, capacity, digest, digestLength)
            : -1;
    EVP_PKEY_CTX_free(keyContext);
    if (result < 0) NetworkLog("Error decrypting signature, %i", static_cast<int>(ERR_get_error()));
    return result == 1;
}

// ---- the file

bool WriteOfflineItemFile(const OfflineItems& items, NetworkArray<char>& bytes)
{
    return WriteOfflineItemFile(items, NetworkArray<OfflineMove>(), bytes);
}

bool WriteOfflineItemFile(const OfflineItems& items, const NetworkArray<OfflineMove>& moves, NetworkArray<char>& bytes)
{
    BinaryStream::WriteStream stream;
    bool written = items.WriteBinary(stream) && moves.Count() <= kMaxOfflineMoves;
    // No zero count is written for an empty list; the reader takes the end of the bytes after the
    // record as no moves.
    if (written && !moves.IsEmpty()) {
        written = stream.WriteUInt32(moves.Count());
        for (const OfflineMove& move : moves)
            written = written && stream.WriteInt64(move.itemID) && stream.WriteInt32(move.toLocationID);
    }
    // The bytes are replaced even when writing failed, so the result has to be checked before they
    // are saved.
    bytes.Clear();
    if (stream.GetSize() != 0) bytes.Assign(stream.GetData(), stream.GetData() + stream.GetSize());
    return written;
}

namespace {

// The moves after the record; false when they cannot be read whole.
bool ReadOfflineMoves(BinaryStream::ReadStream& stream, uint32_t size, NetworkArray<OfflineMove>& moves)
{
    moves.Clear();
    if (stream.GetPosition() >= size) return true;
    uint32_t count = 0;
    constexpr uint32_t kMoveSize = 8 + 4;
    // The rest must be exactly count times 12 bytes: three moves need 36 after the count, and 35
    // or 37 are refused. The 64-bit arithmetic cannot wrap.
    if (!stream.ReadUInt32(count) || count > kMaxOfflineMoves ||
        uint64_t(count) * kMoveSize != uint64_t(size) - stream.GetPosition())
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        OfflineMove move;
        if (!stream.ReadInt64(move.itemID) || !stream.ReadInt32(move.toLocationID)) return false;
        moves.PushBack(move);
    }
    return true;
}

} // namespace

OfflineItemsStatus ReadOfflineItemFile(const NetworkArray<char>& bytes, uint64_t platformId, const OfflineItemsKey& key,
                                       OfflineItems& items, NetworkArray<OfflineMove>* moves)
{
    items.Clear();
    if (moves != nullptr) moves->Clear();
    if (bytes.IsEmpty()) return kOfflineItemsAccepted;
    BinaryStream::ReadStream stream(bytes);
    int32_t version = 0;
    {
        // A second stream reads the leading version, so the main one still stands at the start for
        // ReadBinary, and an unknown version is told apart from an unreadable record.
        BinaryStream::ReadStream peek(bytes);
        if (!peek.ReadInt32(version) || !OfflineItems::IsKnownVersion(version)) return kOfflineItemsWrongVersion;
    }
    if (!items.ReadBinary(stream)) {
        items.Clear();
        return kOfflineItemsUnreadable;
    }
    // Read before the checks so that the whole file is looked at whatever
    // the signature says; kept only for an accepted record.
    NetworkArray<OfflineMove> listed;
    const bool movesRead = ReadOfflineMoves(stream, bytes.Count(), listed);
    // Comes before the signature so that another player's file gets its own status instead of a
    // bad signature.
    if (items.owner != platformId) {
        items.Clear();
        return kOfflineItemsOtherOwner;
    }
    // The signed text is rebuilt from the parsed record, so the check covers the values that were
    // read. The listed moves lie outside it.
    if (!key.Verify(items.version, items.signature, OfflineItemsSignedText(items, platformId))) {
        items.Clear();
        return kOfflineItemsBadSignature;
    }
    // Keeps definitions[i] in range in the loop below. Five definitions for three instances pass,
    // and the last two are not compared.
    if (items.definitions.Count() < items.instances.Count()) {
        items.Clear();
        return kOfflineItemsDefinitionMismatch;
    }
    for (uint32_t i = 0; i < items.instances.Count(); ++i) {
        if (items.instances[i].definition.definitionId != items.definitions[i].definitionId) {
            items.Clear();
            return kOfflineItemsDefinitionMismatch;
        }
        // An instance is stored with only its definition's ID, so the other fields come from the
        // parallel list.
        items.instances[i].definition = items.definitions[i];
    }
    if (!movesRead) NetworkLog("OfflineItems - the moves after the record cannot be read; the record alone is kept");
    if (moves != nullptr && movesRead) *moves = listed;
    return kOfflineItemsAccepted;
}

bool SaveOfflineItemFileInFolder(const std::string& folder, const char* name, const NetworkArray<char>& bytes)
{
    if (folder.empty() || !IsPlainOfflineFileName(name)) return false;
    const std::string target = folder + "/" + name;
    const std::string temporary = target + ".tmp";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) {
        NetworkLog("OfflineItems - cannot write %s (%i)", temporary.c_str(), errno);
        return false;
    }
    // A short write shows as a smaller count; empty bytes skip fwrite and leave an empty file.
    const bool written = bytes.IsEmpty() || std::fwrite(bytes.begin(), 1, bytes.Count(), file) == bytes.Count();
    // Closing flushes the buffer, so a full disk may show only here. It is done apart from the
    // test below so that the file is closed after a failed write too.
    const bool closed = std::fclose(file) == 0;
    // The rename comes last: until then the target keeps its earlier content.
    if (!written || !closed || std::rename(temporary.c_str(), target.c_str()) != 0) {
        NetworkLog("OfflineItems - cannot write %s (%i)", target.c_str(), errno);
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

NetworkArray<char> LoadOfflineItemFileFromFolder(const std::string& folder, const char* name)
{
    // A refused name, a missing file and an empty one all return empty bytes, which
    // ReadOfflineItemFile accepts as no record.
    NetworkArray<char> bytes;
    if (folder.empty() || !IsPlainOfflineFileName(name)) return bytes;
    std::ifstream file(folder + "/" + name, std::ios::binary);
    if (!file) return bytes;
    // The extra parentheses keep this from being parsed as a function declaration.
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (!text.empty()) bytes.Assign(text.data(), text.data() + text.size());
    return bytes;
}

} // namespace Corvex
