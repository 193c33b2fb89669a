#include "corvex/internal/core/OfflineItemFile.h"

#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "corvex/internal/core/Base64.h"

namespace OfflineFileTest {

using Corvex::NarrowString;
using Corvex::OfflineItems;

// An individual platform account (type 1 in bits 52 to 55).
constexpr uint64_t kPlayer = (uint64_t{1} << 56) | (uint64_t{1} << 52) | (uint64_t{1} << 32) | 4242u;
constexpr uint64_t kOtherPlayer = kPlayer + 1;

std::string Base64(const std::vector<unsigned char>& bytes)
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

const TestKey& ServiceKey()
{
    static const TestKey key;
    return key;
}

const TestKey& OtherKey()
{
    static const TestKey key;
    return key;
}

std::vector<unsigned char> Sha512(const NarrowString& text)
{
    std::vector<unsigned char> digest(64);
    unsigned int size = 0;
    EVP_Digest(text.c_str(), text.Length(), digest.data(), &size, EVP_sha512(), nullptr);
    return digest;
}

Corvex::ItemDefinition Definition(int32_t id, const char16_t* name)
{
    Corvex::ItemDefinition definition;
    definition.definitionId = id;
    definition.wideText = name;
    definition.values.PushBack(-1);
    return definition;
}

Corvex::ItemInstance Instance(int64_t id, const Corvex::ItemDefinition& definition, int32_t location)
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

Corvex::ItemLocation Location(int32_t id, int32_t capacity)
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
OfflineItems Record(uint64_t owner = kPlayer)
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

void SignFor(OfflineItems& record, uint64_t platformId, const TestKey& key = ServiceKey())
{
    record.signature = NarrowString(key.Sign(Corvex::OfflineItemsSignedText(record, platformId)).c_str());
}

NetworkArray<char> FileOf(const OfflineItems& record)
{
    NetworkArray<char> bytes;
    EXPECT_TRUE(Corvex::WriteOfflineItemFile(record, bytes));
    return bytes;
}

class OfflineItemFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(key.SetPem(ServiceKey().PublicPem())); }

    Corvex::OfflineItemsStatus Read(const NetworkArray<char>& bytes, OfflineItems& out, uint64_t platformId = kPlayer)
    {
        return Corvex::ReadOfflineItemFile(bytes, platformId, key, out);
    }

    Corvex::OfflineItemsKey key;
};

TEST_F(OfflineItemFileTest, ASignedFileRoundTripsWithEachInstancesDefinition)
{
    OfflineItems record = Record();
    SignFor(record, kPlayer);
    EXPECT_EQ(std::string(Corvex::OfflineItemFileName(kPlayer).c_str()), std::to_string(kPlayer) + "item.dat");

    OfflineItems read;
    ASSERT_EQ(Read(FileOf(record), read), Corvex::kOfflineItemsAccepted);
    EXPECT_EQ(read.version, OfflineItems::kVersion);
    EXPECT_EQ(read.owner, kPlayer);
    ASSERT_EQ(read.instances.Count(), 3u);
    ASSERT_EQ(read.definitions.Count(), 3u);
    EXPECT_EQ(read.definitions[0].definitionId, read.definitions[1].definitionId);
    // Only the definition ID is stored with an instance; the rest comes
    // from its definition entry.
    EXPECT_TRUE(read.instances[1].definition.wideText == u"Sword");
    EXPECT_TRUE(read.instances[2].definition.wideText == u"Shield");
    EXPECT_EQ(read.instances[2].value32, 4);
    ASSERT_EQ(read.locations.Count(), 2u);
    EXPECT_EQ(read.locations[1].capacity, 5);
    ASSERT_EQ(read.categories.Count(), 1u);
    ASSERT_EQ(read.movedItemIDs.Count(), 1u);
    EXPECT_EQ(read.movedItemIDs[0], 2);
    EXPECT_TRUE(read.signature == record.signature);
    // Read and written again, the same bytes: the checksum is stable.
    EXPECT_TRUE(Corvex::ComputeOfflineItemsDigest(read) == Corvex::ComputeOfflineItemsDigest(record));

    OfflineItems none = Record();
    EXPECT_EQ(Read(NetworkArray<char>(), none), Corvex::kOfflineItemsAccepted);
    EXPECT_TRUE(none.instances.IsEmpty());
}

TEST_F(OfflineItemFileTest, ChangedForeignOrDamagedFilesAreRefusedAndTheCopyCleared)
{
    struct Case {
        const char* what;
        std::function<NetworkArray<char>()> file;
        Corvex::OfflineItemsStatus status;
    };
    const auto signedThen = [](const std::function<void(OfflineItems&)>& change) {
        OfflineItems record = Record();
        SignFor(record, kPlayer);
        change(record);
        return FileOf(record);
    };
    const auto bytesThen = [](const std::function<void(std::string&)>& change) {
        OfflineItems record = Record();
        SignFor(record, kPlayer);
        const NetworkArray<char> bytes = FileOf(record);
        std::string text(bytes.begin(), bytes.end());
        change(text);
        NetworkArray<char> changed;
        changed.Assign(text.data(), text.data() + text.size());
        return changed;
    };
    const Case cases[] = {
        {"a location's capacity raised",
         [&] { return signedThen([](OfflineItems& r) { r.locations[0].capacity = 99; }); },
         Corvex::kOfflineItemsBadSignature},
        {"a definition's text changed",
         [&] { return signedThen([](OfflineItems& r) { r.definitions[2].wideText = u"Great shield"; }); },
         Corvex::kOfflineItemsBadSignature},
        {"a category added",
         [&] { return signedThen([](OfflineItems& r) { r.categories.PushBack(r.categories[0]); }); },
         Corvex::kOfflineItemsBadSignature},
        // The moves are signed too: none can be added to the file.
        {"a moved item ID added", [&] { return signedThen([](OfflineItems& r) { r.movedItemIDs.PushBack(3); }); },
         Corvex::kOfflineItemsBadSignature},
        {"the moves emptied", [&] { return signedThen([](OfflineItems& r) { r.movedItemIDs.Clear(); }); },
         Corvex::kOfflineItemsBadSignature},
        {"two locations swapped",
         [&] {
             return signedThen([](OfflineItems& r) {
                 const Corvex::ItemLocation first = r.locations[0];
                 r.locations[0] = r.locations[1];
                 r.locations[1] = first;
             });
         },
         Corvex::kOfflineItemsBadSignature},
        {"two instances swapped with their definitions",
         [&] {
             return signedThen([](OfflineItems& r) {
                 const Corvex::ItemInstance first = r.instances[0];
                 r.instances[0] = r.instances[2];
                 r.instances[2] = first;
                 const Corvex::ItemDefinition definition = r.definitions[0];
                 r.definitions[0] = r.definitions[2];
                 r.definitions[2] = definition;
             });
         },
         Corvex::kOfflineItemsBadSignature},
        {"relabelled as the earlier version",
         [&] { return bytesThen([](std::string& b) { b[0] = OfflineItems::kUnsignedMovesVersion; }); },
         Corvex::kOfflineItemsBadSignature},
        {"signed with another key",
         [&] {
             OfflineItems record = Record();
             SignFor(record, kPlayer, OtherKey());
             return FileOf(record);
         },
         Corvex::kOfflineItemsBadSignature},
        {"no signature", [&] { return signedThen([](OfflineItems& r) { r.signature.Clear(); }); },
         Corvex::kOfflineItemsBadSignature},
        {"a signature with bytes past its 256",
         [&] {
             return signedThen([](OfflineItems& r) {
                 r.signature = NarrowString((std::string(r.signature.c_str()) + "AAAA").c_str());
             });
         },
         Corvex::kOfflineItemsBadSignature},
        {"another player's file, validly signed for that player",
         [&] {
             OfflineItems record = Record(kOtherPlayer);
             SignFor(record, kOtherPlayer);
             return FileOf(record);
         },
         Corvex::kOfflineItemsOtherOwner},
        {"another player's file relabelled as ours",
         [&] {
             OfflineItems record = Record(kOtherPlayer);
             SignFor(record, kOtherPlayer);
             record.owner = kPlayer;
             return FileOf(record);
         },
         Corvex::kOfflineItemsBadSignature},
        {"cut in the signature", [&] { return bytesThen([](std::string& b) { b.resize(b.size() - 1); }); },
         Corvex::kOfflineItemsUnreadable},
        {"cut in the lists", [&] { return bytesThen([](std::string& b) { b.resize(b.size() / 2); }); },
         Corvex::kOfflineItemsUnreadable},
        {"an unknown version", [&] { return bytesThen([](std::string& b) { b[0] = 4; }); },
         Corvex::kOfflineItemsWrongVersion},
        {"shorter than a version", [&] { return bytesThen([](std::string& b) { b.resize(3); }); },
         Corvex::kOfflineItemsWrongVersion},
        // Signed as it stands, but an instance would have no definition.
        {"fewer definitions than instances",
         [&] {
             OfflineItems record = Record();
             record.definitions.Resize(2, Corvex::ItemDefinition());
             SignFor(record, kPlayer);
             return FileOf(record);
         },
         Corvex::kOfflineItemsDefinitionMismatch},
        {"a definition of another ID",
         [&] {
             OfflineItems record = Record();
             record.definitions[1] = record.definitions[2];
             SignFor(record, kPlayer);
             return FileOf(record);
         },
         Corvex::kOfflineItemsDefinitionMismatch},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OfflineItems read = Record();
        read.valid = true;
        EXPECT_EQ(Read(c.file(), read), c.status);
        EXPECT_EQ(read.version, -1);
        EXPECT_EQ(read.owner, 0u);
        EXPECT_TRUE(read.instances.IsEmpty());
        EXPECT_TRUE(read.movedItemIDs.IsEmpty());
        EXPECT_FALSE(read.valid);
    }

    // Without a key nothing verifies.
    OfflineItems record = Record();
    SignFor(record, kPlayer);
    key.Reset();
    OfflineItems read;
    EXPECT_EQ(Read(FileOf(record), read), Corvex::kOfflineItemsBadSignature);
}

TEST_F(OfflineItemFileTest, EarlierVersionFilesVerifyTheirBareDigestOfExactlyItsLength)
{
    OfflineItems record = Record();
    record.version = OfflineItems::kUnsignedMovesVersion;
    const NarrowString signedText = Corvex::OfflineItemsSignedText(record, kPlayer);
    EXPECT_EQ(std::string(signedText.c_str()),
              std::to_string(Corvex::ComputeOfflineItemsCrc(record)) + "//steam/" + std::to_string(kPlayer));

    struct Case {
        const char* what;
        std::vector<unsigned char> block;
        Corvex::OfflineItemsStatus status;
    };
    std::vector<unsigned char> longer = Sha512(signedText);
    longer.insert(longer.end(), {1, 2, 3, 4});
    const Case cases[] = {
        {"the digest", Sha512(signedText), Corvex::kOfflineItemsAccepted},
        // Its first 64 bytes are the digest; the block is not.
        {"the digest with bytes after it", longer, Corvex::kOfflineItemsBadSignature},
        {"a digest of other text", Sha512(NarrowString("1//steam/1")), Corvex::kOfflineItemsBadSignature},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        record.signature = NarrowString(ServiceKey().SignBlock(c.block).c_str());
        OfflineItems read;
        EXPECT_EQ(Read(FileOf(record), read), c.status);
    }

    // The moves were outside the earlier checksum.
    record.signature = NarrowString(ServiceKey().SignBlock(Sha512(signedText)).c_str());
    record.movedItemIDs.PushBack(3);
    OfflineItems read;
    ASSERT_EQ(Read(FileOf(record), read), Corvex::kOfflineItemsAccepted);
    EXPECT_EQ(read.version, OfflineItems::kUnsignedMovesVersion);
}

TEST_F(OfflineItemFileTest, KeysOtherThanAnRsa2048PublicKeyAreRefused)
{
    EVP_PKEY* small = EVP_RSA_gen(1024);
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PUBKEY(bio, small);
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    const std::string smallPem(data, static_cast<size_t>(size));
    BIO_free(bio);
    EVP_PKEY_free(small);

    for (const std::string& pem : {smallPem, std::string("not a key"), std::string()}) {
        SCOPED_TRACE(pem);
        EXPECT_FALSE(key.SetPem(pem));
        EXPECT_FALSE(key.HasKey());
    }
    EXPECT_FALSE(key.LoadFile("/nonexistent/key.pem"));
}

TEST(OfflineItemFolder, TheSaveReplacesTheFileWholeAndRefusesPathsInNames)
{
    const std::string folder =
        ::testing::TempDir() + "offline-items-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::create_directories(folder);
    NetworkArray<char> first;
    const std::string firstText = "abcdef";
    first.Assign(firstText.data(), firstText.data() + firstText.size());
    NetworkArray<char> second;
    const std::string secondText = "xy";
    second.Assign(secondText.data(), secondText.data() + secondText.size());
    ASSERT_TRUE(Corvex::SaveOfflineItemFileInFolder(folder, "1item.dat", first));
    ASSERT_TRUE(Corvex::SaveOfflineItemFileInFolder(folder, "1item.dat", second));
    const NetworkArray<char> read = Corvex::LoadOfflineItemFileFromFolder(folder, "1item.dat");
    EXPECT_EQ(std::string(read.begin(), read.end()), "xy");
    EXPECT_TRUE(Corvex::LoadOfflineItemFileFromFolder(folder, "2item.dat").IsEmpty());
    for (const char* name : {"../1item.dat", "a/1item.dat", ""}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(Corvex::SaveOfflineItemFileInFolder(folder, name, first));
        EXPECT_TRUE(Corvex::LoadOfflineItemFileFromFolder(folder, name).IsEmpty());
    }
    EXPECT_FALSE(std::filesystem::exists(folder + "/1item.dat.tmp"));
    std::filesystem::remove_all(folder);
}

} // namespace OfflineFileTest
