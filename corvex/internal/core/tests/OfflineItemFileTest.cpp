/*
 * Checks that a player's offline item file is accepted only when its version, owner, signature and
 * definitions all hold, and that it is stored whole in its folder. The tests fill a record, sign
 * it for a player, turn it into bytes and read those with a public key. Most refusals depend on
 * the order of these steps: a change after signing breaks the signature, while a change before it
 * leaves a valid signature and reaches the later checks. The last test needs no key and deals with
 * saving and loading alone.
 */
#include "corvex/internal/core/OfflineItemFile.h"

#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "corvex/internal/core/tests/OfflineItemsFixture.h"

namespace OfflineFileTest {

// GoogleTest builds a new fixture object for each test, so a test may reset or replace the key
// without affecting the others.
class OfflineItemFileTest : public ::testing::Test {
protected:
    // Holds the public half of the key that SignFor uses by default. If it cannot be set, the
    // fatal failure keeps the test body from running.
    void SetUp() override { ASSERT_TRUE(key.SetPem(ServiceKey().PublicPem())); }

    // platformId is the player the file is read for, which is separate from the owner written in
    // the file. The refusals below play the two against each other.
    Corvex::OfflineItemsStatus Read(const NetworkArray<char>& bytes, OfflineItems& out, uint64_t platformId = kPlayer)
    {
        return Corvex::ReadOfflineItemFile(bytes, platformId, key, out);
    }

    Corvex::OfflineItemsKey key;
};

TEST_F(OfflineItemFileTest, ASignedFileRoundTripsWithEachInstancesDefinition)
{
    OfflineItems record = Record();
    // Signing comes last, once the record is complete, because the signature covers its contents.
    SignFor(record, kPlayer);
    EXPECT_EQ(std::string(Corvex::OfflineItemFileName(kPlayer).c_str()), std::to_string(kPlayer) + "item.dat");

    OfflineItems read;
    ASSERT_EQ(Read(FileOf(record), read), Corvex::kOfflineItemsAccepted);
    EXPECT_EQ(read.version, OfflineItems::kVersion);
    EXPECT_EQ(read.owner, kPlayer);
    ASSERT_EQ(read.instances.Count(), 3u);
    ASSERT_EQ(read.definitions.Count(), 3u);
    // Definitions run parallel to instances, one entry each. Two instances of the same item
    // therefore repeat the definition instead of sharing one entry.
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

    // Starts from a filled record to show that an empty file counts as having no items and clears
    // what was there. Loading a missing file also yields empty bytes, so a player without a file
    // is accepted with an empty list.
    OfflineItems none = Record();
    EXPECT_EQ(Read(NetworkArray<char>(), none), Corvex::kOfflineItemsAccepted);
    EXPECT_TRUE(none.instances.IsEmpty());
}

TEST_F(OfflineItemFileTest, ChangedForeignOrDamagedFilesAreRefusedAndTheCopyCleared)
{
    struct Case {
        const char* what;
        // A function and not ready bytes, so each file is built inside the loop, under the trace
        // that names its case.
        std::function<NetworkArray<char>()> file;
        Corvex::OfflineItemsStatus status;
    };
    // Changes the record after signing. The file is well formed in its layout, and only the
    // signature no longer fits the contents.
    const auto signedThen = [](const std::function<void(OfflineItems&)>& change) {
        OfflineItems record = Record();
        SignFor(record, kPlayer);
        change(record);
        return FileOf(record);
    };
    // Changes the finished bytes instead, for damage that a record cannot express, such as a cut
    // or an altered version byte.
    const auto bytesThen = [](const std::function<void(std::string&)>& change) {
        OfflineItems record = Record();
        SignFor(record, kPlayer);
        const NetworkArray<char> bytes = FileOf(record);
        std::string text(bytes.begin(), bytes.end());
        change(text);
        NetworkArray<char> changed;
        // Begin and end are given, so zero bytes inside the file are kept.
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
                 // The same two locations in another order: the signed checksum has to depend on
                 // order as well as on content.
                 const Corvex::ItemLocation first = r.locations[0];
                 r.locations[0] = r.locations[1];
                 r.locations[1] = first;
             });
         },
         Corvex::kOfflineItemsBadSignature},
        {"two instances swapped with their definitions",
         [&] {
             return signedThen([](OfflineItems& r) {
                 // Instances and definitions move together, so every pair still matches and the
                 // definition check has nothing to object to. The signature alone can refuse this
                 // file.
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
             // Owner and contents are right here and the signature is well formed; it just does
             // not belong to the key being used.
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
                 // Extra text after a complete signature must not be ignored, or one file could
                 // carry many accepted signatures.
                 r.signature = NarrowString((std::string(r.signature.c_str()) + "AAAA").c_str());
             });
         },
         Corvex::kOfflineItemsBadSignature},
        {"another player's file, validly signed for that player",
         [&] {
             // Intact and correctly signed, but read for kPlayer, so the owner is the one thing
             // wrong with it.
             OfflineItems record = Record(kOtherPlayer);
             SignFor(record, kOtherPlayer);
             return FileOf(record);
         },
         Corvex::kOfflineItemsOtherOwner},
        {"another player's file relabelled as ours",
         [&] {
             OfflineItems record = Record(kOtherPlayer);
             SignFor(record, kOtherPlayer);
             // Set after signing. The owner now matches the reader, but the signature was made for
             // the other player and no longer verifies.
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
             // Done before signing, so the signature holds and the refusal must come from the
             // comparison: three instances against two definitions.
             record.definitions.Resize(2, Corvex::ItemDefinition());
             SignFor(record, kPlayer);
             return FileOf(record);
         },
         Corvex::kOfflineItemsDefinitionMismatch},
        {"a definition of another ID",
         [&] {
             OfflineItems record = Record();
             // The count stays at three, but the second instance, a sword, is now paired with the
             // shield's definition. Comparing counts would miss this.
             record.definitions[1] = record.definitions[2];
             SignFor(record, kPlayer);
             return FileOf(record);
         },
         Corvex::kOfflineItemsDefinitionMismatch},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Filled in and marked valid beforehand, so the empty fields checked below prove that the
        // reader cleared them and are not just a new record's defaults.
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
    // Reset after signing: the file itself is good, and the lack of a key is the sole reason for
    // the refusal.
    key.Reset();
    OfflineItems read;
    EXPECT_EQ(Read(FileOf(record), read), Corvex::kOfflineItemsBadSignature);
}

TEST_F(OfflineItemFileTest, EarlierVersionFilesVerifyTheirBareDigestOfExactlyItsLength)
{
    OfflineItems record = Record();
    record.version = OfflineItems::kUnsignedMovesVersion;
    const NarrowString signedText = Corvex::OfflineItemsSignedText(record, kPlayer);
    // The checksum, the platform tag and the player's ID are joined as text. A checksum of 1 for
    // player 1 would give "1//steam/1", the form used by the third case below.
    EXPECT_EQ(std::string(signedText.c_str()),
              std::to_string(Corvex::ComputeOfflineItemsCrc(record)) + "//steam/" + std::to_string(kPlayer));

    struct Case {
        const char* what;
        std::vector<unsigned char> block;
        Corvex::OfflineItemsStatus status;
    };
    std::vector<unsigned char> longer = Sha512(signedText);
    // The block grows from 64 to 68 bytes. A reader that compared only the first 64 would accept
    // it, so the length has to be compared too.
    longer.insert(longer.end(), {1, 2, 3, 4});
    const Case cases[] = {
        {"the digest", Sha512(signedText), Corvex::kOfflineItemsAccepted},
        // Its first 64 bytes are the digest; the block is not.
        {"the digest with bytes after it", longer, Corvex::kOfflineItemsBadSignature},
        {"a digest of other text", Sha512(NarrowString("1//steam/1")), Corvex::kOfflineItemsBadSignature},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the signature changes from case to case; the record it stands in remains the one
        // that signedText was made from.
        record.signature = NarrowString(ServiceKey().SignBlock(c.block).c_str());
        OfflineItems read;
        EXPECT_EQ(Read(FileOf(record), read), c.status);
    }

    // The moves were outside the earlier checksum.
    record.signature = NarrowString(ServiceKey().SignBlock(Sha512(signedText)).c_str());
    // Added after signing, yet accepted. In a file of the current version the same change is
    // refused, which is why the reader must pick the checksum by version.
    record.movedItemIDs.PushBack(3);
    OfflineItems read;
    ASSERT_EQ(Read(FileOf(record), read), Corvex::kOfflineItemsAccepted);
    EXPECT_EQ(read.version, OfflineItems::kUnsignedMovesVersion);
}

TEST_F(OfflineItemFileTest, KeysOtherThanAnRsa2048PublicKeyAreRefused)
{
    // A real, well-formed RSA key, so its size is the only ground for refusing it.
    EVP_PKEY* small = EVP_RSA_gen(1024);
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PUBKEY(bio, small);
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    // BIO_get_mem_data returns a pointer into the BIO's own buffer, so the text is copied before
    // the BIO is freed.
    const std::string smallPem(data, static_cast<size_t>(size));
    BIO_free(bio);
    EVP_PKEY_free(small);

    for (const std::string& pem : {smallPem, std::string("not a key"), std::string()}) {
        SCOPED_TRACE(pem);
        EXPECT_FALSE(key.SetPem(pem));
        // SetUp had loaded a good key, so this shows that a refused one also drops the key held
        // before it.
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
    // The second content is shorter on purpose. Overwriting in place without cutting the file
    // would leave "xycdef".
    ASSERT_TRUE(Corvex::SaveOfflineItemFileInFolder(folder, "1item.dat", second));
    const NetworkArray<char> read = Corvex::LoadOfflineItemFileFromFolder(folder, "1item.dat");
    EXPECT_EQ(std::string(read.begin(), read.end()), "xy");
    EXPECT_TRUE(Corvex::LoadOfflineItemFileFromFolder(folder, "2item.dat").IsEmpty());
    // A name must be a plain file name: one that climbs out of the folder, one that goes below it
    // and an empty one are refused. Loading refuses them too, by returning no bytes.
    for (const char* name : {"../1item.dat", "a/1item.dat", ""}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(Corvex::SaveOfflineItemFileInFolder(folder, name, first));
        EXPECT_TRUE(Corvex::LoadOfflineItemFileFromFolder(folder, name).IsEmpty());
    }
    // A save must not leave a temporary file beside the real one.
    EXPECT_FALSE(std::filesystem::exists(folder + "/1item.dat.tmp"));
    std::filesystem::remove_all(folder);
}

} // namespace OfflineFileTest
