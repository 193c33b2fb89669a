#pragma once
// Offline item records and a service key made at test time: the key pair
// stands in for the online service's, which signs the records.
#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <cstdint>
#include <string>
#include <vector>

#include "corvex/internal/core/Base64.h"
#include "corvex/internal/core/OfflineItemFile.h"

namespace OfflineFileTest {

using Corvex::NarrowString;
using Corvex::OfflineItems;

// An individual platform account (type 1 in bits 52 to 55).
constexpr uint64_t kPlayer = (uint64_t{1} << 56) | (uint64_t{1} << 52) | (uint64_t{1} << 32) | 4242u;
constexpr uint64_t kOtherPlayer = kPlayer + 1;

inline std::string Base64(const std::vector<unsigned char>& bytes)
{
    std::string text(bytes.size() * 4 / 3 + 8, '\0');
    uint32_t capacity = static_cast<uint32_t>(text.size());
    EXPECT_TRUE(Base64Encode(bytes.data(), static_cast<uint32_t>(bytes.size()), text.data(), capacity));
    text.resize(capacity);
    return text;
}

// An RSA-2048 key pair made for the run, standing in for the service's.
class TestKey {
public:
    TestKey() : m_key(EVP_RSA_gen(2048))
    {
        BIO* bio = BIO_new(BIO_s_mem());
        PEM_write_bio_PUBKEY(bio, m_key);
        char* data = nullptr;
        const long size = BIO_get_mem_data(bio, &data);
        m_publicPem.assign(data, static_cast<size_t>(size));
        BIO_free(bio);
    }
    ~TestKey() { EVP_PKEY_free(m_key); }
    TestKey(const TestKey&) = delete;
    TestKey& operator=(const TestKey&) = delete;

    const std::string& PublicPem() const { return m_publicPem; }

    // What the service hands out: PKCS#1 v1.5 over SHA-512 of the text.
    std::string Sign(const NarrowString& text) const
    {
        EVP_MD_CTX* context = EVP_MD_CTX_new();
        size_t size = 0;
        EVP_DigestSignInit(context, nullptr, EVP_sha512(), nullptr, m_key);
        EVP_DigestSign(context, nullptr, &size, nullptr, 0);
        std::vector<unsigned char> signature(size);
        EVP_DigestSign(context, signature.data(), &size, reinterpret_cast<const unsigned char*>(text.c_str()),
                       text.Length());
        EVP_MD_CTX_free(context);
        signature.resize(size);
        return Base64(signature);
    }
    // The earlier form: the bare block (the SHA-512 digest, or whatever is
    // given) under PKCS#1 v1.5 padding, no algorithm identifier.
    std::string SignBlock(const std::vector<unsigned char>& block) const
    {
        EVP_PKEY_CTX* context = EVP_PKEY_CTX_new(m_key, nullptr);
        EVP_PKEY_sign_init(context);
        EVP_PKEY_CTX_set_rsa_padding(context, RSA_PKCS1_PADDING);
        size_t size = 0;
        EVP_PKEY_sign(context, nullptr, &size, block.data(), block.size());
        std::vector<unsigned char> signature(size);
        EVP_PKEY_sign(context, signature.data(), &size, block.data(), block.size());
        EVP_PKEY_CTX_free(context);
        signature.resize(size);
        return Base64(signature);
    }

private:
    EVP_PKEY* m_key;
    std::string m_publicPem;
};

inline const TestKey& ServiceKey()
{
    static const TestKey key;
    return key;
}

inline const TestKey& OtherKey()
{
    static const TestKey key;
    return key;
}

inline std::vector<unsigned char> Sha512(const NarrowString& text)
{
    std::vector<unsigned char> digest(64);
    unsigned int size = 0;
    EVP_Digest(text.c_str(), text.Length(), digest.data(), &size, EVP_sha512(), nullptr);
    return digest;
}

inline Corvex::ItemDefinition Definition(int32_t id, const char16_t* name)
{
    Corvex::ItemDefinition definition;
    definition.definitionId = id;
    definition.wideText = name;
    definition.values.PushBack(-1);
    return definition;
}

inline Corvex::ItemInstance Instance(int64_t id, const Corvex::ItemDefinition& definition, int32_t location)
{
    Corvex::ItemInstance item;
    item.firstValue64 = id;
    item.secondValue64 = 1;
    item.definition = definition;
    item.thirdValue64 = 7;
    item.durabilityType = 0;
    item.value32 = location;
    return item;
}

inline Corvex::ItemLocation Location(int32_t id, int32_t capacity)
{
    Corvex::ItemLocation location;
    location.kind = 1;
    location.version = 1;
    location.locationID = id;
    location.capacity = capacity;
    return location;
}

// Two swords and a shield in two locations, one sword moved offline; the
// sword's definition travels once per instance.
inline OfflineItems Record(uint64_t owner = kPlayer)
{
    OfflineItems record;
    record.owner = owner;
    const Corvex::ItemDefinition sword = Definition(11, u"Sword");
    const Corvex::ItemDefinition shield = Definition(12, u"Shield");
    record.instances.PushBack(Instance(1, sword, 3));
    record.instances.PushBack(Instance(2, sword, 3));
    record.instances.PushBack(Instance(3, shield, 4));
    for (const Corvex::ItemInstance& item : record.instances) record.definitions.PushBack(item.definition);
    record.locations.PushBack(Location(3, 10));
    record.locations.PushBack(Location(4, 5));
    Corvex::ItemCategory category;
    category.categoryID = 1;
    category.firstText = u"Gear";
    record.categories.PushBack(category);
    record.movedItemIDs.PushBack(2);
    return record;
}

inline void SignFor(OfflineItems& record, uint64_t platformId, const TestKey& key = ServiceKey())
{
    record.signature = NarrowString(key.Sign(Corvex::OfflineItemsSignedText(record, platformId)).c_str());
}

inline NetworkArray<char> FileOf(const OfflineItems& record)
{
    NetworkArray<char> bytes;
    EXPECT_TRUE(Corvex::WriteOfflineItemFile(record, bytes));
    return bytes;
}

} // namespace OfflineFileTest
