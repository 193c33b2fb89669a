/*
 * Wraps OpenSSL's EVP interface to produce SHA-256 digests as hex text and to create, use and
 * check Ed25519 keys held as PEM text. Signing and verifying load their key through the same
 * reader, which refuses other key types. An OpenSSL failure comes back as an empty string, false
 * or an empty pair, so callers must test the result. The OpenSSL objects sit in owning pointers,
 * so the early returns release them, and no state is kept between calls.
 */
#include "corvex/internal/core/SignedDownload.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>

namespace Corvex {

namespace {

struct SignedDownloadKeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct SignedDownloadContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
struct SignedDownloadBioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
using SignedDownloadKey = std::unique_ptr<EVP_PKEY, SignedDownloadKeyFree>;
using SignedDownloadContext = std::unique_ptr<EVP_MD_CTX, SignedDownloadContextFree>;
using SignedDownloadBio = std::unique_ptr<BIO, SignedDownloadBioFree>;

SignedDownloadKey SignedDownloadReadKey(const std::string& pem, bool isPrivate)
{
    // The upper bound also keeps the narrowing to int below lossless.
    if (pem.empty() || pem.size() > 16384) return nullptr;
    SignedDownloadBio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    if (!bio) return nullptr;
    SignedDownloadKey key(isPrivate ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr)
                                    : PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
    // PEM can carry other key types, such as RSA, that parse without error; refusing them here
    // lets the callers count on 64-byte signatures.
    if (!key || EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519) return nullptr;
    return key;
}

std::string SignedDownloadPem(EVP_PKEY* key, bool isPrivate)
{
    SignedDownloadBio bio(BIO_new(BIO_s_mem()));
    if (!bio) return {};
    const int written = isPrivate ? PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr)
                                  : PEM_write_bio_PUBKEY(bio.get(), key);
    if (written != 1) return {};
    char* data = nullptr;
    // The pointer refers to memory the BIO owns, so the text is copied into the string before the
    // BIO is freed on return.
    const long size = BIO_get_mem_data(bio.get(), &data);
    return size > 0 ? std::string(data, static_cast<size_t>(size)) : std::string();
}

std::string SignedDownloadHex(const unsigned char* bytes, size_t size)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (size_t i = 0; i < size; ++i) {
        // High half first: the byte 0x3f becomes "3f".
        out.push_back(kDigits[bytes[i] >> 4]);
        out.push_back(kDigits[bytes[i] & 15]);
    }
    return out;
}

} // namespace

std::string Sha256Hex(std::string_view bytes)
{
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int size = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &size, EVP_sha256(), nullptr) != 1) return {};
    return SignedDownloadHex(digest.data(), size);
}

std::string Sha256HexOfFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    SignedDownloadContext context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) return {};
    std::array<char, 65536> buffer{};
    // A short last read sets the stream's fail state but still delivers bytes, so the count is
    // used before the state is tested again. A file of 70000 bytes gives 65536, then 4464, and the
    // loop ends.
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const std::streamsize got = in.gcount();
        if (got > 0 && EVP_DigestUpdate(context.get(), buffer.data(), static_cast<size_t>(got)) != 1) return {};
    }
    // End of file also stops the loop; only a real read error sets bad(), and then the digest of a
    // partial file must not be returned.
    if (in.bad()) return {};
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int size = 0;
    if (EVP_DigestFinal_ex(context.get(), digest.data(), &size) != 1) return {};
    return SignedDownloadHex(digest.data(), size);
}

bool VerifyEd25519(const std::string& publicPem, std::string_view message, std::string_view signature)
{
    if (signature.size() != 64) return false;
    SignedDownloadKey key = SignedDownloadReadKey(publicPem, false);
    SignedDownloadContext context(EVP_MD_CTX_new());
    if (!key || !context) return false;
    // The digest argument stays null because Ed25519 does its own hashing; it also requires the
    // one-shot call below rather than piecemeal updates.
    if (EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
    // Compared with 1 because OpenSSL may report errors with other nonzero values, which would
    // otherwise convert to true.
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                            reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
}

std::string SignEd25519(const std::string& privatePem, std::string_view message)
{
    SignedDownloadKey key = SignedDownloadReadKey(privatePem, true);
    SignedDownloadContext context(EVP_MD_CTX_new());
    if (!key || !context) return {};
    if (EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) return {};
    std::string signature(64, '\0');
    // Goes in as the buffer's capacity and comes back as the length written.
    size_t size = signature.size();
    if (EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &size,
                       reinterpret_cast<const unsigned char*>(message.data()), message.size()) != 1 ||
        size != 64) {
        return {};
    }
    return signature;
}

Ed25519KeyPair MakeEd25519KeyPair()
{
    EVP_PKEY* raw = nullptr;
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr),
                                                                        &EVP_PKEY_CTX_free);
    if (!context || EVP_PKEY_keygen_init(context.get()) != 1 || EVP_PKEY_keygen(context.get(), &raw) != 1) return {};
    // Takes ownership at once, so the key is freed on both returns below.
    SignedDownloadKey key(raw);
    Ed25519KeyPair pair{SignedDownloadPem(key.get(), true), SignedDownloadPem(key.get(), false)};
    if (pair.privatePem.empty() || pair.publicPem.empty()) return {};
    return pair;
}

} // namespace Corvex
