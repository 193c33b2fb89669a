/*
 * Decides whether a Base64 ticket proves a platform user's identity to this service. A key has to
 * be set first, through LoadPublicKey or SetPublicKeyPem; without one Check refuses every ticket.
 * Check then works from the cheap tests to the costly one: text length, decoding, exact byte
 * length, magic, and only then the signature. The service block and the ticket's fields are read
 * after the signature holds, and the fields are cleared again when a later test fails.
 */
#include "tools/OnlineService/PlatformTicket.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <fstream>
#include <utility>

namespace OnlineService {

namespace {

constexpr size_t kHeaderBytes = 26;
constexpr size_t kSignatureBytes = 64;
// 26 + 32 + 64 = 122 bytes at most.
constexpr size_t kMaxTicketBytes = kHeaderBytes + TicketVerifier::kMaxDataBytes + kSignatureBytes;
constexpr uint8_t kFormatVersion = 1;

int Base64Value(char c)
{
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

uint64_t LittleEndian(const std::string& bytes, size_t at, size_t count)
{
    uint64_t value = 0;
    // The inner cast keeps a byte of 0x80 or more from being sign-extended, and the widening to 64
    // bits must come before shifts of up to 56. The bytes 2C 01 give 0x2C + 0x100 = 300. The
    // caller makes sure that at + count lies within the bytes and that count is at most 8.
    for (size_t i = 0; i < count; ++i) value |= uint64_t(static_cast<uint8_t>(bytes[at + i])) << (8 * i);
    return value;
}

} // namespace

// Builds the result in a local string, so a failure part way leaves `out` empty. An empty text is
// valid and gives no bytes.
bool DecodeBase64(std::string_view text, std::string& out)
{
    out.clear();
    if (text.size() % 4 != 0) return false;
    std::string bytes;
    bytes.reserve(text.size() / 4 * 3);
    for (size_t at = 0; at < text.size(); at += 4) {
        const bool last = at + 4 == text.size();
        int values[4];
        int padding = 0;
        for (size_t i = 0; i < 4; ++i) {
            const char c = text[at + i];
            // Padding counts only in the third and fourth place of the last group, so "TQ=="
            // passes while "T===" and an inner "TQ==" do not.
            if (c == '=' && last && i >= 2) {
                ++padding;
                values[i] = 0;
                continue;
            }
            // A character after padding, or not of the alphabet.
            if (padding > 0) return false;
            values[i] = Base64Value(c);
            if (values[i] < 0) return false;
        }
        const uint32_t group =
            uint32_t(values[0]) << 18 | uint32_t(values[1]) << 12 | uint32_t(values[2]) << 6 | uint32_t(values[3]);
        // The bits the padding leaves out must be zero (one text per byte string).
        if ((padding == 1 && (group & 0xFF) != 0) || (padding == 2 && (group & 0xFFFF) != 0)) return false;
        bytes.push_back(static_cast<char>(group >> 16));
        if (padding < 2) bytes.push_back(static_cast<char>(group >> 8 & 0xFF));
        if (padding < 1) bytes.push_back(static_cast<char>(group & 0xFF));
    }
    out = std::move(bytes);
    return true;
}

// Owns the OpenSSL key and frees it with the verifier. It is defined here so that the header needs
// no OpenSSL; the special members below are defaulted after it because unique_ptr needs the
// complete type to destroy it.
struct TicketVerifier::Key {
    EVP_PKEY* key = nullptr;
    ~Key() { EVP_PKEY_free(key); }
};

TicketVerifier::TicketVerifier() = default;
TicketVerifier::~TicketVerifier() = default;
TicketVerifier::TicketVerifier(TicketVerifier&&) noexcept = default;
TicketVerifier& TicketVerifier::operator=(TicketVerifier&&) noexcept = default;

bool TicketVerifier::SetPublicKeyPem(const std::string& pem, std::string& reason)
{
    // The old key goes first, so a failure below leaves no key rather than the previous one.
    m_key.reset();
    // The BIO reads straight from `pem` without a copy, so the text must stay unchanged until
    // BIO_free.
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    if (bio == nullptr) {
        reason = "out of memory";
        return false;
    }
    auto key = std::make_unique<Key>();
    key->key = PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    if (key->key == nullptr) {
        reason = "not a PEM public key";
        return false;
    }
    if (EVP_PKEY_id(key->key) != EVP_PKEY_ED25519) {
        reason = "not an Ed25519 public key";
        return false;
    }
    m_key = std::move(key);
    return true;
}

bool TicketVerifier::LoadPublicKey(const std::string& file, std::string& reason)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        reason = "cannot read the ticket key " + file;
        return false;
    }
    std::string pem;
    constexpr size_t kMaxPemBytes = 16384;
    char bytes[4096];
    // The last, partly filled block makes read fail but still has a gcount, which the second test
    // picks up.
    while (in.read(bytes, sizeof bytes) || in.gcount() > 0) {
        pem.append(bytes, static_cast<size_t>(in.gcount()));
        if (pem.size() > kMaxPemBytes) {
            reason = "the ticket key " + file + " is too large";
            return false;
        }
    }
    if (!SetPublicKeyPem(pem, reason)) {
        reason = "the ticket key " + file + ": " + reason;
        return false;
    }
    return true;
}

bool TicketVerifier::Check(std::string_view base64, uint64_t nowSeconds, PlatformTicket& ticket,
                           std::string& reason) const
{
    ticket = PlatformTicket{};
    if (!m_key) {
        reason = "no ticket key";
        return false;
    }
    // A text longer than the largest ticket's is not decoded at all.
    std::string bytes;
    if (base64.empty()) {
        reason = "no ticket";
        return false;
    }
    // (122 + 2) / 3 * 4 = 164 characters, the Base64 length of the largest ticket.
    if (base64.size() > (kMaxTicketBytes + 2) / 3 * 4 || !DecodeBase64(base64, bytes)) {
        reason = "the ticket is not Base64 of a ticket";
        return false;
    }
    if (bytes.size() < kHeaderBytes) {
        reason = "the ticket is truncated";
        return false;
    }
    // Byte 25 can be read because the header's length was checked just above. It is still
    // unverified here, so it is bounded before any offset is computed from it.
    const size_t dataBytes = static_cast<uint8_t>(bytes[25]);
    if (dataBytes > kMaxDataBytes) {
        reason = "the ticket's data is over 32 bytes";
        return false;
    }
    if (bytes.size() != kHeaderBytes + dataBytes + kSignatureBytes) {
        reason = bytes.size() < kHeaderBytes + dataBytes + kSignatureBytes ? "the ticket is truncated"
                                                                           : "the ticket has bytes after its signature";
        return false;
    }
    if (bytes.compare(0, 4, "GTAT") != 0 || static_cast<uint8_t>(bytes[4]) != kFormatVersion) {
        reason = "the ticket's magic or version is wrong";
        return false;
    }
    const size_t signedBytes = kHeaderBytes + dataBytes;
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    // Ed25519 takes no separate digest, hence the null arguments, and is verified in one call over
    // the whole message. Only 1 means success; OpenSSL reports errors with other values, so the
    // result must not be tested as a plain truth value.
    const bool verified =
        context != nullptr && EVP_DigestVerifyInit(context, nullptr, nullptr, nullptr, m_key->key) == 1 &&
        EVP_DigestVerify(context, reinterpret_cast<const unsigned char*>(bytes.data() + signedBytes), kSignatureBytes,
                         reinterpret_cast<const unsigned char*>(bytes.data()), signedBytes) == 1;
    EVP_MD_CTX_free(context);
    if (!verified) {
        reason = "the ticket's signature does not verify";
        return false;
    }
    // The comparison also fails when the lengths differ, so a ticket with no data does not match a
    // non-empty block.
    if (bytes.compare(kHeaderBytes, dataBytes, m_block) != 0) {
        reason = "the ticket's service block is not this service's";
        return false;
    }
    ticket.userId = LittleEndian(bytes, 5, 8);
    ticket.appId = static_cast<uint32_t>(LittleEndian(bytes, 13, 4));
    ticket.issued = LittleEndian(bytes, 17, 8);
    // The order is tested before subtracting, since an unsigned difference would wrap. At 1000, a
    // ticket issued at 700 passes and one at 699 is refused; ahead of now, 1060 passes and 1061
    // does not.
    if (ticket.issued < nowSeconds && nowSeconds - ticket.issued > kMaxAgeSeconds) {
        reason = "the ticket is more than 300 s old";
        ticket = PlatformTicket{};
        return false;
    }
    if (ticket.issued > nowSeconds && ticket.issued - nowSeconds > kMaxAheadSeconds) {
        reason = "the ticket was issued more than 60 s in the future";
        ticket = PlatformTicket{};
        return false;
    }
    if (m_appId != 0 && ticket.appId != m_appId) {
        reason = "the ticket is for another application";
        ticket = PlatformTicket{};
        return false;
    }
    return true;
}

} // namespace OnlineService
