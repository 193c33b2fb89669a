#pragma once
// OnlineService::ItemSigningKey: the service's own RSA-2048 key that signs
// a player's offline item record, so that the client can trust a copy it
// reads back from disk. Signatures are RSA PKCS#1 v1.5 over SHA-512 (what
// the client's EVP_DigestVerify checks), sent as Base64 text.
//
// The private half lives in one PEM file with 0600 rights: the operator's
// (--item-signing-key), or one the service makes on its first start beside
// its database and keeps. A key file that others may read is refused, and
// the key never reaches a log line; the public half may be printed so that
// it can be handed to clients.
//
// Thread: Sign may be called from any thread once loaded.
#include <memory>
#include <string>
#include <string_view>

typedef struct evp_pkey_st EVP_PKEY;

namespace OnlineService {

class ItemSigningKey {
public:
    static constexpr int kBits = 2048;

    ItemSigningKey();
    ~ItemSigningKey();
    ItemSigningKey(const ItemSigningKey&) = delete;
    ItemSigningKey& operator=(const ItemSigningKey&) = delete;

    // Reads the key from `file`; when there is no such file and `make` is
    // set, makes a new key and writes it there first (0600, written whole
    // or not at all). False with the reason (never the key) otherwise: a
    // file others may read, one that is no RSA-2048 private key in PEM.
    bool LoadOrMake(const std::string& file, bool make, std::string& reason);
    // A new key, kept in memory only (the fuzz harness).
    bool Generate();
    // The key from PEM text (tests).
    bool SetPrivateKeyPem(std::string_view pem, std::string& reason);

    // The public half as a PEM SubjectPublicKeyInfo.
    std::string PublicKeyPem() const;
    // The Base64 signature of `text`; false without a key.
    bool Sign(std::string_view text, std::string& base64) const;

private:
    struct KeyFree {
        void operator()(EVP_PKEY* key) const;
    };
    std::unique_ptr<EVP_PKEY, KeyFree> m_key;
};

} // namespace OnlineService
