#pragma once
// Passwords at rest: PBKDF2-HMAC-SHA-256 with a random 16-byte salt of
// each account's own and the iteration count the account was made with
// (kept beside the hash, so raising the setting leaves older accounts
// readable). The clear password is never stored and never logged; checks
// compare the derived bytes in constant time.
//
// Random bytes (salts, session IDs) come from OpenSSL's generator, which
// the system seeds.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace OnlineService {

struct PasswordRecord {
    std::vector<uint8_t> salt;
    std::vector<uint8_t> hash;
    uint32_t iterations = 0;
};

// The iteration count of new accounts unless a setting says otherwise.
inline constexpr uint32_t kDefaultPasswordIterations = 210000;

// False when the generator or the derivation failed (nothing usable).
bool HashPassword(std::string_view password, uint32_t iterations, PasswordRecord& record);
// Whether `password` derives to the record's hash. A record that is empty
// or malformed matches nothing.
bool VerifyPassword(const PasswordRecord& record, std::string_view password);

// `count` random bytes; false when the generator failed.
bool RandomBytes(size_t count, std::vector<uint8_t>& out);
// Lower-case hexadecimal text of the bytes.
std::string HexText(const std::vector<uint8_t>& bytes);

} // namespace OnlineService
