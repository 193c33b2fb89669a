#pragma once
// The tests' side of the platform ticket: an Ed25519 key pair made at test
// time, and tickets laid out and signed as the client's platform stand-in
// does (magic "GTAT", version 1, user ID, application ID, issue time, the
// caller's data with its length, then the signature; integers
// little-endian), so each field can be set wrong on purpose.
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdint>
#include <ctime>
#include <memory>
#include <stdexcept>
#include <string>

#include "corvex/internal/core/Base64.h"

namespace onlinetest {

struct TicketFields {
    std::string magic = "GTAT";
    uint8_t version = 1;
    uint64_t userId = 76561198000000042ull;
    uint32_t appId = 480;
    uint64_t issued = static_cast<uint64_t>(std::time(nullptr));
    std::string data = "GTSV1";
    // The length byte as written; -1: the data's own length.
    int dataLength = -1;
};

class TicketSigner {
public:
    TicketSigner()
    {
        EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
        EVP_PKEY* made = nullptr;
        const bool ok =
            context != nullptr && EVP_PKEY_keygen_init(context) == 1 && EVP_PKEY_keygen(context, &made) == 1;
        EVP_PKEY_CTX_free(context);
        if (!ok) throw std::runtime_error("no Ed25519 key");
        m_key.reset(made);
    }

    std::string PublicKeyPem() const
    {
        BIO* bio = BIO_new(BIO_s_mem());
        PEM_write_bio_PUBKEY(bio, m_key.get());
        char* data = nullptr;
        const long size = BIO_get_mem_data(bio, &data);
        std::string pem(data, static_cast<size_t>(size));
        BIO_free(bio);
        return pem;
    }

    // The ticket's bytes, signed over everything before the signature.
    std::string Sign(const TicketFields& fields) const
    {
        std::string bytes = fields.magic;
        bytes += static_cast<char>(fields.version);
        Append(bytes, fields.userId, 8);
        Append(bytes, fields.appId, 4);
        Append(bytes, fields.issued, 8);
        bytes += static_cast<char>(fields.dataLength < 0 ? fields.data.size() : size_t(fields.dataLength));
        bytes += fields.data;
        unsigned char signature[64];
        size_t signatureSize = sizeof signature;
        EVP_MD_CTX* context = EVP_MD_CTX_new();
        const bool ok = EVP_DigestSignInit(context, nullptr, nullptr, nullptr, m_key.get()) == 1 &&
                        EVP_DigestSign(context, signature, &signatureSize,
                                       reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()) == 1;
        EVP_MD_CTX_free(context);
        if (!ok) throw std::runtime_error("cannot sign");
        bytes.append(reinterpret_cast<const char*>(signature), signatureSize);
        return bytes;
    }

    // Signed and as Base64 text, the form the "auth" parameter carries.
    std::string Ticket(const TicketFields& fields) const { return Base64(Sign(fields)); }

    static std::string Base64(const std::string& bytes)
    {
        std::string text(bytes.size() / 3 * 4 + 8, '\0');
        uint32_t capacity = static_cast<uint32_t>(text.size());
        if (!Base64Encode(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()),
                          text.data(), capacity)) {
            throw std::runtime_error("cannot encode");
        }
        text.resize(capacity);
        return text;
    }

private:
    static void Append(std::string& bytes, uint64_t value, int count)
    {
        for (int i = 0; i < count; ++i) bytes += static_cast<char>(value >> (8 * i) & 0xFF);
    }
    struct KeyDelete {
        void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
    };
    std::unique_ptr<EVP_PKEY, KeyDelete> m_key;
};

} // namespace onlinetest
