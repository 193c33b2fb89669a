/*
 * Turns a password into a salted hash and checks later passwords against it. Hashing draws a fresh
 * salt and derives 32 bytes from password, salt and iteration count. Checking repeats that
 * derivation with the stored salt and count, then compares.
 */
#include "tools/OnlineService/PasswordHash.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace OnlineService {

namespace {

constexpr size_t kSaltBytes = 16;
constexpr size_t kHashBytes = 32;

bool Derive(std::string_view password, const std::vector<uint8_t>& salt, uint32_t iterations, std::vector<uint8_t>& out)
{
    out.assign(kHashBytes, 0);
    // OpenSSL takes the count as an int, so a count above 0x7FFFFFFF is refused before the cast.
    return iterations > 0 && iterations <= 0x7FFFFFFF &&
           PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(),
                             static_cast<int>(salt.size()), static_cast<int>(iterations), EVP_sha256(),
                             static_cast<int>(out.size()), out.data()) == 1;
}

} // namespace

bool RandomBytes(size_t count, std::vector<uint8_t>& out)
{
    out.assign(count, 0);
    return count == 0 || RAND_bytes(out.data(), static_cast<int>(count)) == 1;
}

std::string HexText(const std::vector<uint8_t>& bytes)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const uint8_t byte : bytes) {
        // High half first: 0x3f becomes "3f".
        text.push_back(kHex[byte >> 4]);
        text.push_back(kHex[byte & 15]);
    }
    return text;
}

bool HashPassword(std::string_view password, uint32_t iterations, PasswordRecord& record)
{
    // Emptied first, so a failure leaves the caller a record that VerifyPassword rejects for its
    // empty salt.
    record = PasswordRecord{};
    PasswordRecord made;
    made.iterations = iterations;
    if (!RandomBytes(kSaltBytes, made.salt) || !Derive(password, made.salt, iterations, made.hash)) return false;
    record = std::move(made);
    return true;
}

bool VerifyPassword(const PasswordRecord& record, std::string_view password)
{
    // The size check keeps the comparison below from reading past a shorter stored hash.
    if (record.salt.empty() || record.hash.size() != kHashBytes) return false;
    std::vector<uint8_t> derived;
    if (!Derive(password, record.salt, record.iterations, derived)) return false;
    return CRYPTO_memcmp(derived.data(), record.hash.data(), kHashBytes) == 0;
}

} // namespace OnlineService
