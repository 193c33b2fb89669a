#pragma once
// OnlineService::TicketVerifier: the check of a platform login's ticket,
// the proof of who the caller is on the platform. The ticket is Base64 text
// (standard alphabet, "=" padding) of these bytes, integers little-endian:
//
//   0   4  magic "GTAT"
//   4   1  format version, 1
//   5   8  the user's platform ID (unsigned 64-bit)
//   13  4  the application ID (unsigned 32-bit)
//   17  8  issue time, Unix seconds (unsigned 64-bit)
//   25  1  n, the length of the caller's data (0 to 32)
//   26  n  the caller's data: the service block the client was given
//   26+n 64 Ed25519 signature over bytes 0 to 26+n-1
//
// A ticket is accepted only when all of it holds: it decodes, its length is
// exactly 26+n+64, magic and version match, the signature verifies with the
// service's public key, the caller's data equals the service block byte for
// byte, it was issued at most 300 s before now and at most 60 s after, and
// (when the service names one) its application ID is the service's.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace OnlineService {

struct PlatformTicket {
    uint64_t userId = 0;
    uint32_t appId = 0;
    uint64_t issued = 0; // Unix seconds
};

// Decodes standard Base64 (RFC 4648 alphabet, "=" padding to a multiple of
// four characters, nothing else: no blanks, no line breaks). False on
// anything else, `out` then empty.
bool DecodeBase64(std::string_view text, std::string& out);

class TicketVerifier {
public:
    static constexpr size_t kServiceBlockBytes = 5;
    static constexpr size_t kMaxDataBytes = 32;
    static constexpr uint64_t kMaxAgeSeconds = 300;
    static constexpr uint64_t kMaxAheadSeconds = 60;

    TicketVerifier();
    ~TicketVerifier();
    TicketVerifier(TicketVerifier&&) noexcept;
    TicketVerifier& operator=(TicketVerifier&&) noexcept;

    // The public key as PEM text (an Ed25519 key); false, with no key
    // kept, when it is anything else.
    bool SetPublicKeyPem(const std::string& pem, std::string& reason);
    // The same from a file.
    bool LoadPublicKey(const std::string& file, std::string& reason);
    bool HasKey() const { return m_key != nullptr; }

    // The block the caller's data must equal (5 bytes; default "GTSV1").
    void SetServiceBlock(std::string block) { m_block = std::move(block); }
    // The application ID tickets must carry; 0 (the default): any.
    void SetAppId(uint32_t appId) { m_appId = appId; }

    // Checks the Base64 text of a ticket at `nowSeconds` (Unix time).
    // False with `reason` naming the check that failed (never the ticket's
    // bytes), or true with the ticket's fields.
    bool Check(std::string_view base64, uint64_t nowSeconds, PlatformTicket& ticket, std::string& reason) const;

private:
    struct Key;
    std::unique_ptr<Key> m_key;
    std::string m_block = "GTSV1";
    uint32_t m_appId = 0;
};

} // namespace OnlineService
