/*
 * Loads, makes and uses the RSA key that signs item records. The loading path opens the key file,
 * or first makes a key and writes it under a temporary name, then checks the file's rights and
 * parses its text. Every PEM text read goes through one parser, which replaces the held key only
 * after the type and size fit. Signing and printing the public half work on that held key and fail
 * while there is none.
 */
#include "tools/OnlineService/ItemSigningKey.h"

#include <fcntl.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace OnlineService {

namespace signingkey {

struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
using Bio = std::unique_ptr<BIO, BioFree>;

struct ContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

constexpr size_t kMaxPemBytes = 16384;

// The pointer BIO_get_mem_data gives belongs to the BIO, so the bytes are copied out before the
// caller's BIO is freed. An empty BIO gives an empty string.
std::string Drain(BIO* bio)
{
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return size > 0 ? std::string(data, static_cast<size_t>(size)) : std::string();
}

// A write may take fewer bytes than asked or be interrupted by a signal, so it goes on from `done`
// until all are out. On false, errno is that of the failed write.
bool WriteAll(int fd, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        done += static_cast<size_t>(written);
    }
    return true;
}

} // namespace signingkey

void ItemSigningKey::KeyFree::operator()(EVP_PKEY* key) const
{
    EVP_PKEY_free(key);
}

ItemSigningKey::ItemSigningKey() = default;
ItemSigningKey::~ItemSigningKey() = default;

bool ItemSigningKey::Generate()
{
    std::unique_ptr<EVP_PKEY, KeyFree> key(EVP_RSA_gen(kBits));
    if (!key) return false;
    m_key = std::move(key);
    return true;
}

// A refusal leaves the key held before in place, since m_key is assigned only after all checks.
// The BIO only reads the caller's text and makes no copy, so `pem` must outlive the parse.
bool ItemSigningKey::SetPrivateKeyPem(std::string_view pem, std::string& reason)
{
    signingkey::Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    EVP_PKEY* read = bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr;
    std::unique_ptr<EVP_PKEY, KeyFree> key(read);
    if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_RSA || EVP_PKEY_get_bits(key.get()) != kBits) {
        reason = "not an RSA-2048 private key in PEM";
        return false;
    }
    m_key = std::move(key);
    return true;
}

bool ItemSigningKey::LoadOrMake(const std::string& file, bool make, std::string& reason)
{
    const std::string named = "the item signing key " + file;
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0 && errno == ENOENT && make) {
        std::unique_ptr<EVP_PKEY, KeyFree> key(EVP_RSA_gen(kBits));
        signingkey::Bio bio(BIO_new(BIO_s_mem()));
        if (!key || !bio ||
            PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) {
            reason = "cannot make " + named;
            return false;
        }
        std::string pem = signingkey::Drain(bio.get());
        // Written beside its final name with 0600 from the start, then
        // renamed: never a half-written key, never one others could read.
        const std::string temporary = file + ".new";
        ::unlink(temporary.c_str());
        // O_EXCL makes the open fail if the name exists again after the unlink, so the key never
        // goes into a file someone else created. The fsync comes before the rename, so that the
        // final name does not point at data still waiting to reach the disk.
        const int out = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        const bool written = out >= 0 && signingkey::WriteAll(out, pem) && ::fsync(out) == 0;
        if (out >= 0) ::close(out);
        // The text holds the private key, so it is wiped before the result is looked at, on
        // success and failure alike.
        OPENSSL_cleanse(pem.data(), pem.size());
        if (!written || ::rename(temporary.c_str(), file.c_str()) != 0) {
            ::unlink(temporary.c_str());
            reason = "cannot write " + named + ": " + std::strerror(errno);
            return false;
        }
        // The new file is opened again and takes the same way as one that was already there, so
        // both meet the same checks.
        fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    }
    if (fd < 0) {
        reason = "cannot read " + named + ": " + std::strerror(errno);
        return false;
    }
    struct stat status {};
    // The rights are asked of the open descriptor, not of the path, so the file checked is the
    // very one read below. Any group or other bit refuses it, not just the read bits: 0640 and
    // 0610 both fail.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || (status.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        ::close(fd);
        reason = named + " must be a file only its owner may read (0600)";
        return false;
    }
    std::string pem;
    char bytes[4096];
    ssize_t count = 0;
    while ((count = ::read(fd, bytes, sizeof bytes)) > 0 && pem.size() <= signingkey::kMaxPemBytes) {
        pem.append(bytes, static_cast<size_t>(count));
    }
    ::close(fd);
    OPENSSL_cleanse(bytes, sizeof bytes);
    // Both tests are needed. A file of 17000 bytes ends its loop with count 0, as its last read
    // finds the end, and only the size test refuses it; a read error leaves count at -1.
    const bool set = count == 0 && pem.size() <= signingkey::kMaxPemBytes && SetPrivateKeyPem(pem, reason);
    OPENSSL_cleanse(pem.data(), pem.size());
    if (!set) {
        reason = named + ": not an RSA-2048 private key in PEM";
        return false;
    }
    return true;
}

std::string ItemSigningKey::PublicKeyPem() const
{
    signingkey::Bio bio(BIO_new(BIO_s_mem()));
    if (!m_key || !bio || PEM_write_bio_PUBKEY(bio.get(), m_key.get()) != 1) return std::string();
    return signingkey::Drain(bio.get());
}

// Uses a new digest context for each call and changes no member. `base64` is empty whenever the
// result is false.
bool ItemSigningKey::Sign(std::string_view text, std::string& base64) const
{
    base64.clear();
    if (!m_key) return false;
    std::unique_ptr<EVP_MD_CTX, signingkey::ContextFree> context(EVP_MD_CTX_new());
    EVP_PKEY_CTX* options = nullptr;
    size_t size = 0;
    // `options` belongs to the context and must not be freed. The call with a null buffer only
    // asks for the largest signature size.
    if (!context || EVP_DigestSignInit(context.get(), &options, EVP_sha512(), nullptr, m_key.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(options, RSA_PKCS1_PADDING) != 1 ||
        EVP_DigestSign(context.get(), nullptr, &size, reinterpret_cast<const unsigned char*>(text.data()),
                       text.size()) != 1) {
        return false;
    }
    std::vector<unsigned char> signature(size);
    if (EVP_DigestSign(context.get(), signature.data(), &size, reinterpret_cast<const unsigned char*>(text.data()),
                       text.size()) != 1) {
        return false;
    }
    // Base64 turns each three bytes, or part of three, into four characters, and EVP_EncodeBlock
    // adds a NUL that it does not count. A 256-byte signature gives 4 * 86 = 344 characters in a
    // buffer of 345.
    std::vector<unsigned char> encoded(4 * ((size + 2) / 3) + 1);
    const int length = EVP_EncodeBlock(encoded.data(), signature.data(), static_cast<int>(size));
    if (length < 0) return false;
    base64.assign(reinterpret_cast<const char*>(encoded.data()), static_cast<size_t>(length));
    return true;
}

} // namespace OnlineService
