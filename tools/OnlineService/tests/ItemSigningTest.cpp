// The service's item signing key and the signature over a player's offline
// item record: the key made once with owner-only rights and kept across a
// restart; a record built from the service's own replies (read with the
// client's readers) signed and verified with the public half over EVP; and
// every record that is not the caller's own as the store has it refused.
#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Engine/TestSupport/TempFolder.h"
#include "corvex/internal/core/OfflineItemFile.h"
#include "corvex/internal/core/ItemEvents.h"
#include "corvex/internal/core/OnlineRecords.h"
#include "corvex/internal/core/RecordForms.h"
#include "corvex/internal/core/ReplyRecords.h"
#include "corvex/internal/core/TradeRecords.h"
#include "tools/OnlineService/CallHandler.h"
#include "tools/OnlineService/HttpServer.h"
#include "tools/OnlineService/ItemCatalog.h"
#include "tools/OnlineService/ItemSigningKey.h"
#include "tools/OnlineService/SqliteStore.h"
#include "tools/OnlineService/tests/OnlineTestClient.h"

namespace itemsigning_test {
namespace {

using OnlineService::ItemRow;
using OnlineService::WebReply;
using onlinetest::Params;

// The platform user that SetUp ties to carol's account and that Capture writes as the record's
// owner. The tests take this number plus one as somebody else. It does not fit in 32 bits, so it
// has to stay a 64-bit value wherever it is passed.
constexpr uint64_t kPlatformId = 76561197960287930ull;

// Writes one half of the key as PEM text in memory. The private half goes out without a cipher or
// passphrase, so the text can be stored as a key file that loads with no prompt; the public half
// is what the expected output is compared with.
std::string PemOf(EVP_PKEY* key, bool privateHalf)
{
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    if (privateHalf) {
        PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr);
    } else {
        PEM_write_bio_PUBKEY(bio.get(), key);
    }
    char* data = nullptr;
    // The pointer leads into the BIO's own buffer and nothing terminates the text there, so it is
    // copied by length into the string before the BIO is freed on return.
    const long size = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<size_t>(size));
}

void WriteFile(const std::string& path, const std::string& text, mode_t mode)
{
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before its mode is set. Setting the mode afterwards gives exactly the bits asked for,
    // whatever umask the test runs under.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    ::chmod(path.c_str(), mode);
}

// The client's check: PKCS#1 v1.5 over SHA-512 with the public half.
bool Verifies(const std::string& publicPem, const std::string& text, const std::string& base64)
{
    // A read-only view of the caller's string, not a copy, so publicPem has to outlive the BIO.
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(publicPem.data(), int(publicPem.size())), BIO_free);
    // Yields null when the text holds no public key block; that is tested together with the
    // decoded length below, before the key is used.
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr),
                                                            EVP_PKEY_free);
    // Base64 turns four characters into three bytes, so a buffer as long as the text is more than
    // enough.
    std::vector<unsigned char> signature(base64.size());
    // EVP_DecodeBlock counts padding as decoded bytes: a 256-byte signature is 344 characters, or
    // 86 groups of four, and comes back as 258. That is why the check below asks for at least 256
    // and the verification is given 256 rather than this number. Malformed base64 gives -1 and
    // fails the same check.
    const int decoded =
        EVP_DecodeBlock(signature.data(), reinterpret_cast<const unsigned char*>(base64.data()), int(base64.size()));
    if (!key || decoded < 256) return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // No padding mode is set on the context, so an RSA key verifies with the default, PKCS#1 v1.5.
    // Both calls are compared with 1 because OpenSSL reports failure as zero or as a negative
    // number, and a negative number would count as true.
    return EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha512(), nullptr, key.get()) == 1 &&
           EVP_DigestVerify(context.get(), signature.data(), 256, reinterpret_cast<const unsigned char*>(text.data()),
                            text.size()) == 1;
}

// ------------------------------------------------------------- the key

TEST(ItemSigningKeyTest, MadeOnceOwnerOnlyAndKeptAcrossARestart)
{
    TempFolder folder("itemkey");
    const std::string file = folder.File("item-signing-key.pem");
    OnlineService::ItemSigningKey first;
    std::string reason;
    ASSERT_TRUE(first.LoadOrMake(file, true, reason)) << reason;
    struct stat status {};
    ASSERT_EQ(::stat(file.c_str(), &status), 0);
    // The mask drops the file type bits that st_mode also carries, leaving the nine permission
    // bits. Owner read and write must be the only ones set.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    // Only the finished key may remain in the folder, with no second file under the .new suffix
    // beside it.
    EXPECT_FALSE(std::filesystem::exists(file + ".new"));
    const std::string publicPem = first.PublicKeyPem();
    EXPECT_NE(publicPem.find("BEGIN PUBLIC KEY"), std::string::npos);
    EXPECT_EQ(publicPem.find("PRIVATE"), std::string::npos);

    // The next start reads the same key, and what it signs verifies with
    // the public half handed out before.
    OnlineService::ItemSigningKey second;
    // Making a key is allowed here as well, so equal public halves show that an existing file is
    // read in preference to making another one.
    ASSERT_TRUE(second.LoadOrMake(file, true, reason)) << reason;
    EXPECT_EQ(second.PublicKeyPem(), publicPem);
    std::string signature;
    ASSERT_TRUE(second.Sign("123//steam/765", signature));
    EXPECT_TRUE(Verifies(publicPem, "123//steam/765", signature));
    // One digit differs from the signed text, which must be enough for the verification to fail.
    EXPECT_FALSE(Verifies(publicPem, "124//steam/765", signature));
}

// Every row must be refused with a reason that names the file but quotes no PEM, and must leave
// the key object unable to sign. The same key text is accepted at the end with mode 0600, so in
// the first two rows it is the mode alone that is refused.
TEST(ItemSigningKeyTest, AKeyOthersMayReadOrThatIsNoRsa2048IsRefused)
{
    TempFolder folder("itemkey");
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> good(EVP_RSA_gen(2048), EVP_PKEY_free);
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> small(EVP_RSA_gen(1024), EVP_PKEY_free);
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> curve(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"),
                                                              EVP_PKEY_free);
    const std::string goodPem = PemOf(good.get(), true);
    struct Case {
        const char* name;
        std::string text; // empty: no file
        mode_t mode;
        // Passed to LoadOrMake as leave to create the file. The row with mode 0644 sets it, to
        // show that an unsuitable file already there is refused and not replaced by a new key.
        bool make;
    };
    const Case cases[] = {
        {"readable by the group", goodPem, 0640, false},
        {"readable by anyone", goodPem, 0644, true},
        {"a 1024-bit key", PemOf(small.get(), true), 0600, false},
        {"another kind of key", PemOf(curve.get(), true), 0600, false},
        {"a public key", PemOf(good.get(), false), 0600, false},
        {"not PEM", "not a key\n", 0600, false},
        {"the operator's file missing", "", 0600, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A name of its own for each row, so that no row finds the file of the one before. The
        // last row depends on this, since it needs a path with nothing there.
        const std::string file = folder.File("key" + std::to_string(n++) + ".pem");
        if (!c.text.empty()) WriteFile(file, c.text, c.mode);
        OnlineService::ItemSigningKey key;
        std::string reason;
        EXPECT_FALSE(key.LoadOrMake(file, c.make, reason));
        EXPECT_NE(reason.find(file), std::string::npos) << reason;
        EXPECT_EQ(reason.find("BEGIN"), std::string::npos) << reason; // never the key
        std::string signature;
        // A refused load must not leave a usable key behind, so signing has to report failure too.
        EXPECT_FALSE(key.Sign("text", signature));
    }
    // The same key with owner-only rights is taken.
    const std::string file = folder.File("good.pem");
    WriteFile(file, goodPem, 0600);
    OnlineService::ItemSigningKey key;
    std::string reason;
    EXPECT_TRUE(key.LoadOrMake(file, false, reason)) << reason;
    // The file holds the private half only; the public half derived from it must match the one
    // written straight from the generated key, byte for byte.
    EXPECT_EQ(key.PublicKeyPem(), PemOf(good.get(), false));
}

// Runs a shell command and returns everything it prints. The exit status is dropped, so callers
// judge the run by its text alone.
std::string Output(const std::string& command)
{
    std::string text;
    // If popen fails the pointer is null: the loop below does not run, pclose is not called and
    // the result is an empty string.
    std::unique_ptr<FILE, decltype(&pclose)> pipe(popen(command.c_str(), "r"), pclose);
    char bytes[1024];
    size_t count = 0;
    while (pipe && (count = fread(bytes, 1, sizeof bytes, pipe.get())) > 0) text.append(bytes, count);
    return text;
}

TEST(ItemSigningKeyTest, TheProgramMakesItsKeyBesideTheDatabaseAndPrintsOnlyThePublicHalf)
{
    TempFolder folder("itemkey");
    // Only a path: the test does not create this folder, so the program has to do so before it can
    // put its key there.
    const std::string data = folder.File("data");
    // Error output is merged in, so a refusal can be read from the result and an exact comparison
    // also rules out stray warnings. The later runs append an option after the redirection, which
    // the shell accepts. The single quotes keep a path with spaces in one piece.
    const std::string print =
        std::string(GRAVETIDE_ONLINE_PROGRAM) + " --data '" + data + "' --print-item-public-key 2>&1";
    const std::string first = Output(print);
    // Searching backwards from position 0 can match only at the very start, so nothing may be
    // printed ahead of the key.
    EXPECT_EQ(first.rfind("-----BEGIN PUBLIC KEY-----", 0), 0u) << first;
    EXPECT_EQ(first.find("PRIVATE"), std::string::npos);
    struct stat status {};
    ASSERT_EQ(::stat((data + "/item-signing-key.pem").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_EQ(Output(print), first); // kept, not made again

    // The operator's key is used as given, and never made when missing.
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_RSA_gen(2048), EVP_PKEY_free);
    WriteFile(folder.File("operator.pem"), PemOf(key.get(), true), 0600);
    // The whole output must equal the public half of the operator's key, although the data folder
    // already holds a key that the program made earlier.
    EXPECT_EQ(Output(print + " --item-signing-key '" + folder.File("operator.pem") + "'"), PemOf(key.get(), false));
    const std::string missing = Output(print + " --item-signing-key '" + folder.File("none.pem") + "'");
    EXPECT_NE(missing.find("cannot read the item signing key"), std::string::npos) << missing;
    EXPECT_FALSE(std::filesystem::exists(folder.File("none.pem")));
}

// ------------------------------------------------------------- the call

class ItemSigningTest : public ::testing::Test {
protected:
    // GoogleTest builds the fixture anew for each test, so each one has its own folder, signing
    // key and database. The handler is created last because it is given the opened store and the
    // completed settings.
    void SetUp() override
    {
        // The same low count as in the HashPassword calls below, which keeps the many sign-ins
        // quick.
        settings.passwordIterations = 1000;
        settings.callBurst = 0;
        settings.loginBurst = 0;
        // Collects the service's log lines in a member, since a refused record tells its reason
        // there and not in the reply. The lambda holds a pointer to the fixture and must not be
        // called after it is gone.
        settings.log = [this](const std::string& line) { log += line + "\n"; };
        std::string reason;
        // The catalog behind the records: a blade, 101, and a standard, 201, with two categories
        // and two locations. A second location and a second definition let the tests swap in
        // values that exist in the catalog but do not belong to the item.
        ASSERT_TRUE(OnlineService::ParseItemsFile("category\t1\tWar Gear\t0\tArms and armour.\n"
                                                  "category\t2\tBanners\t1\tStandards.\n"
                                                  "location\t1\t0\t3\n"
                                                  "location\t2\t1\t1\n"
                                                  "item\t101\t1\t1\tIron Warblade\tA blade.\tiron_warblade\t10\n"
                                                  "item\t201\t2\t2\tEmber Standard\tA standard.\tbanner_ember\t20\n",
                                                  settings.items.catalog, reason))
            << reason;
        auto key = std::make_shared<OnlineService::ItemSigningKey>();
        ASSERT_TRUE(key->LoadOrMake(folder.File("item-signing-key.pem"), true, reason)) << reason;
        publicPem = key->PublicKeyPem();
        settings.items.signingKey = key;
        store = std::make_unique<OnlineService::SqliteStore>();
        ASSERT_TRUE(store->Open(folder.File("online.sqlite"), reason)) << reason;
        // A platform player who also has a password, so that the test can
        // sign in without a ticket; and a password-only player.
        OnlineService::AccountRow account;
        OnlineService::ProfileRow profile;
        OnlineService::PasswordRecord record;
        // First the account for the platform user is created, then NamePlatformAccount gives that
        // same account a name and a password. The second step needs the account id that the first
        // one fills in.
        ASSERT_TRUE(store->FindOrAddPlatformAccount(kPlatformId, "Carol", account, profile, reason)) << reason;
        ASSERT_TRUE(OnlineService::HashPassword("carol pw", 1000, record));
        ASSERT_TRUE(store->NamePlatformAccount(account.id, "carol", record, {}, reason)) << reason;
        // The alias is taken from the stored row and not assumed to be the name passed in. SignIn
        // selects this profile and Capture looks it up.
        carolProfile = profile.alias;
        ASSERT_TRUE(OnlineService::HashPassword("bob pw", 1000, record));
        // No platform user is ever attached to bob, which the last refusals in the tests depend
        // on.
        ASSERT_TRUE(store->AddAccount("bob", record, account, reason)) << reason;
        handler = std::make_unique<OnlineService::CallHandler>(*store, settings);
    }

    // Hands a form-encoded POST straight to the handler, with no server between. The callback
    // writes to a local by reference, so this works only while the handler answers before Handle
    // returns; a later answer would write to a dead variable.
    WebReply Call(const std::string& path, const Params& params)
    {
        WebReply answer;
        handler->Handle({"POST", path, onlinetest::FormEncode(params), "127.0.0.1"}, OnlineService::Clock::now(),
                        [&](WebReply reply) { answer = std::move(reply); });
        return answer;
    }
    std::string SignIn(const std::string& name, const std::string& profile)
    {
        const WebReply login = Call("/game/login/login", {{"accountName", name}, {"password", name + " pw"}});
        // The session is the 32 characters after the first double quote in the reply. If the login
        // failed and there is no quote, find returns npos, adding one wraps to 0, and the wrong
        // text taken from the start is then caught by the profile check below.
        const std::string session = login.body.substr(login.body.find('"') + 1, 32);
        EXPECT_EQ(Call("/game/login/selectProfile", {{"sessionID", session}, {"profilename", profile}}).status, 200u);
        return session;
    }
    // Grants through the handler and returns the stored row, whose id the tests use to name the
    // blade that was moved or bob's item.
    ItemRow Grant(const std::string& account, int32_t definition)
    {
        ItemRow item;
        std::string reason;
        EXPECT_TRUE(handler->GrantItem(account, definition, OnlineService::Clock::now(), item, reason)) << reason;
        return item;
    }
    // The record as the client captures it: its inventory, a definition
    // per item and the categories, all from the service's replies.
    Corvex::OfflineItems Capture(const std::string& session)
    {
        Corvex::OfflineItems record;
        record.owner = kPlatformId;
        OnlineService::ProfileRow profile;
        std::string reason;
        // The inventory is asked for by profile id, found here from carol's alias. Capture
        // therefore suits carol's session only, and the owner is set to match.
        EXPECT_TRUE(store->FindProfile(carolProfile, profile, reason));
        const WebReply inventory =
            Call("/game/item/getInventoryByProfileIDs",
                 {{"sessionID", session}, {"profileIDs", "[" + std::to_string(profile.id) + "]"}});
        Corvex::WWCallOutput_GetInventoryItems items;
        Corvex::JsonStream::ReadStream stream(inventory.body.data(), uint32_t(inventory.body.size()), true);
        EXPECT_TRUE(items.ReadJson(stream)) << inventory.body;
        // One profile was asked for, so one entry is expected in each list. With any other count
        // the record stays empty here, and the tests' own count of instances fails.
        if (items.items.Count() == 1) record.instances = items.items[0].items;
        if (items.locations.Count() == 1) record.locations = items.locations[0].locations;
        const WebReply definitions =
            Call("/game/item/getItemDefinitionByIDs", {{"sessionID", session}, {"itemdefIDs", "[101,201]"}});
        Corvex::WWCallOutput_GetItemDefinitions known;
        Corvex::JsonStream::ReadStream definitionStream(definitions.body.data(), uint32_t(definitions.body.size()),
                                                        true);
        EXPECT_TRUE(known.ReadJson(definitionStream)) << definitions.body;
        // Adds one definition for each instance, in the order of the instances, even when two
        // share it: two blades and a standard give 101, 101, 201. The service refuses a record
        // whose two lists differ in length.
        for (const Corvex::ItemInstance& instance : record.instances) {
            for (const Corvex::ItemDefinition& definition : known.definitions) {
                if (definition.definitionId == instance.definition.definitionId)
                    record.definitions.PushBack(definition);
            }
        }
        const WebReply categories = Call("/game/item/getItemCategories", {});
        Corvex::GetItemCategoriesEvent::Info offered;
        Corvex::JsonStream::ReadStream categoryStream(categories.body.data(), uint32_t(categories.body.size()), true);
        EXPECT_TRUE(offered.ReadJson(categoryStream)) << categories.body;
        record.categories = offered.categories;
        return record;
    }
    // The text that the signature covers, built by the client's own code. The platform id is a
    // separate argument, so a test can keep the record as it is and change only the user.
    static std::string SignedText(const Corvex::OfflineItems& record, uint64_t platformId)
    {
        const Corvex::NarrowString text = Corvex::OfflineItemsSignedText(record, platformId);
        return std::string(text.c_str(), text.Length());
    }
    // The JSON sent to the service in the items parameter. It is not the text that is verified;
    // that one comes from SignedText.
    static std::string TextOf(const Corvex::OfflineItems& record)
    {
        Corvex::JsonStream::WriteStream stream;
        EXPECT_TRUE(record.WriteSignedJson(stream));
        return std::string(stream.GetData(), stream.GetSize());
    }
    // The reply, read as the client's save job reads it.
    Corvex::SaveOfflineItemsEventInternal::Info Sign(const std::string& session, const std::string& text,
                                                     unsigned& status)
    {
        // The HTTP status and the result inside the reply are separate answers. A record that
        // reads well but is refused still gets 200, with result 1, while an unreadable one gets
        // 400.
        const WebReply reply = Call("/game/item/signItems", {{"sessionID", session}, {"items", text}});
        status = reply.status;
        // Stays as constructed when the status is not 200, so callers have to look at the status
        // before trusting the result.
        Corvex::SaveOfflineItemsEventInternal::Info info;
        if (reply.status == 200) {
            Corvex::JsonStream::ReadStream stream(reply.body.data(), uint32_t(reply.body.size()), true);
            EXPECT_TRUE(info.ReadJson(stream)) << reply.body;
        }
        return info;
    }

    // Members are destroyed in reverse order: the handler goes before the store it was built on,
    // the store before the folder that holds its database, and the log after the settings whose
    // callback writes to it.
    TempFolder folder{"itemsigning"};
    std::string log, publicPem, carolProfile;
    OnlineService::ServiceSettings settings;
    std::unique_ptr<OnlineService::SqliteStore> store;
    std::unique_ptr<OnlineService::CallHandler> handler;
};

TEST_F(ItemSigningTest, TheCallersOwnRecordIsSignedWithTheTextAndPlatformIdVerified)
{
    const std::string session = SignIn("carol", carolProfile);
    const ItemRow blade = Grant("carol", 101);
    Grant("carol", 101);
    Grant("carol", 201);
    Corvex::OfflineItems record = Capture(session);
    ASSERT_EQ(record.instances.Count(), 3u);
    ASSERT_EQ(record.definitions.Count(), 3u); // the blade's definition twice
    // Names an item that is among the record's instances, as a moved item has to be.
    record.movedItemIDs.PushBack(blade.id);
    const std::string text = TextOf(record);

    unsigned status = 0;
    const auto signedRecord = Sign(session, text, status);
    ASSERT_EQ(status, 200u);
    EXPECT_EQ(signedRecord.result, 0) << log;
    const std::string signature(signedRecord.signature.Data(), signedRecord.signature.Length());
    // The client's own signed text of the record verifies.
    EXPECT_TRUE(Verifies(publicPem, SignedText(record, kPlatformId), signature));
    // Any change of the record, or another platform user, breaks it.
    Corvex::OfflineItems changed = record;
    // A single field of one instance is altered in a copy; the signature was made over the
    // unaltered record and must no longer fit.
    changed.instances[0].value32 = 2;
    EXPECT_FALSE(Verifies(publicPem, SignedText(changed, kPlatformId), signature));
    // The record is the same and only the user differs, which shows that the platform id is part
    // of the signed text.
    EXPECT_FALSE(Verifies(publicPem, SignedText(record, kPlatformId + 1), signature));
    // The log must not contain the signature that was handed out.
    EXPECT_EQ(log.find(signature), std::string::npos);

    // An empty inventory is the caller's too.
    unsigned emptyStatus = 0;
    Corvex::OfflineItems none;
    none.owner = kPlatformId;
    // A record with an owner and nothing else is signed, so a player without items is not refused,
    // and neither is a record that lists no locations or categories.
    EXPECT_EQ(Sign(session, TextOf(none), emptyStatus).result, 0);
}

TEST_F(ItemSigningTest, ARecordThatIsNotTheCallersAsTheStoreHasItIsNotSigned)
{
    const std::string session = SignIn("carol", carolProfile);
    Grant("carol", 101);
    Grant("carol", 201);
    const std::string bobSession = SignIn("bob", "bob");
    // Bob's item is real and has the same definition as carol's blade, so the first row below is
    // wrong in ownership alone.
    const ItemRow bobs = Grant("bob", 101);
    const Corvex::OfflineItems good = Capture(session);
    ASSERT_EQ(good.instances.Count(), 2u);

    using Change = void (*)(Corvex::OfflineItems&, const ItemRow&);
    struct Case {
        const char* name;
        // Edits a copy of the good record. The lambdas capture nothing, which lets them convert to
        // a plain function pointer, so bob's item is handed in as an argument.
        Change change;
        unsigned status;
        const char* logged;
    };
    const Case cases[] = {
        {"another player's item", [](Corvex::OfflineItems& r, const ItemRow& b) { r.instances[0].firstValue64 = b.id; },
         200, "an item that is not the caller's"},
        {"an unknown item", [](Corvex::OfflineItems& r, const ItemRow&) { r.instances[0].firstValue64 = 5; }, 200,
         "an item that is not the caller's"},
        {"an item twice",
         [](Corvex::OfflineItems& r, const ItemRow&) {
             // The definition is copied along with the instance. There are still two of each and
             // every pair still matches, so the repeated id is the only thing wrong.
             r.instances[1] = r.instances[0];
             r.definitions[1] = r.definitions[0];
         },
         200, "an item that is not the caller's"},
        {"an item in another location", [](Corvex::OfflineItems& r, const ItemRow&) { r.instances[0].value32 = 2; },
         200, "not as the store has it"},
        {"an item of another definition",
         [](Corvex::OfflineItems& r, const ItemRow&) { r.instances[0].definition.definitionId = 201; }, 200,
         "not as the store has it"},
        {"a definition edited", [](Corvex::OfflineItems& r, const ItemRow&) { r.definitions[0].secondValue32 = 999; },
         200, "a definition that is not the item's"},
        {"fewer definitions than items",
         [](Corvex::OfflineItems& r, const ItemRow&) {
             // Drops the last definition, leaving two instances with one definition.
             r.definitions.Erase(r.definitions.end() - 1, r.definitions.end());
         },
         200, "not one definition per item"},
        {"a location made larger", [](Corvex::OfflineItems& r, const ItemRow&) { r.locations[0].capacity = 50; }, 200,
         "a location that is not the caller's"},
        {"a category edited", [](Corvex::OfflineItems& r, const ItemRow&) { r.categories[0].value32 = 7; }, 200,
         "a category the service does not offer"},
        {"another platform user's record", [](Corvex::OfflineItems& r, const ItemRow&) { r.owner = kPlatformId + 1; },
         200, "not of the caller's platform user"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts again from the good record, so one edit never carries over into the next
        // and each refusal has a single cause.
        Corvex::OfflineItems record = good;
        c.change(record, bobs);
        // Emptied for each row, so that the reason found below comes from this call and not from
        // an earlier refusal.
        log.clear();
        unsigned status = 0;
        const auto reply = Sign(session, TextOf(record), status);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(reply.result, 1);
        EXPECT_TRUE(reply.signature.IsEmpty());
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    }

    // The moved items are checked as soon as the client's writer puts them
    // into the signed text.
    Corvex::OfflineItems moved = good;
    moved.movedItemIDs.PushBack(bobs.id);
    if (TextOf(moved) != TextOf(good)) {
        log.clear();
        unsigned status = 0;
        // The moved id is bob's, so it matches none of carol's two instances.
        EXPECT_EQ(Sign(session, TextOf(moved), status).result, 1);
        EXPECT_NE(log.find("a moved item that is not among the items"), std::string::npos) << log;
    }

    // Texts that are no record as the client writes one: a bad request.
    const std::string text = TextOf(good);
    // The rows are an empty text, a bare array, a good record with a space before or after it, one
    // without its last character and one wrapped in an array. JSON would allow the added spaces,
    // but the service takes only the exact form that the client writes.
    const std::string texts[] = {
        "", "[2]", " " + text, text + " ", text.substr(0, text.size() - 1), "[2," + text + "]"};
    for (const std::string& bad : texts) {
        SCOPED_TRACE(bad.substr(0, 20));
        unsigned status = 0;
        Sign(session, bad, status);
        EXPECT_EQ(status, 400u);
    }
    // A password account has no platform user to sign for.
    unsigned status = 0;
    Corvex::OfflineItems bobRecord;
    // Bob claims carol's platform id. His account has none to compare it with, so he is refused
    // for that and not for the contents of the record.
    bobRecord.owner = kPlatformId;
    EXPECT_EQ(Sign(bobSession, TextOf(bobRecord), status).result, 1);
    EXPECT_NE(log.find("not a platform account"), std::string::npos) << log;
    // Without a session: refused before anything is read.
    EXPECT_EQ(Call("/game/item/signItems", {{"items", text}}).status, 401u);
}

TEST_F(ItemSigningTest, AFullInventorysRecordPassesTheServersBoundsAndALargerOneDoesNot)
{
    // Port 0 lets the system choose a free port, which GetPort then reports, so tests running side
    // by side do not collide. This test goes through a real server over HTTP instead of the
    // fixture's handler.
    OnlineService::ServerSettings bounds;
    bounds.port = 0;
    OnlineService::HttpServer server(*store, settings, bounds);
    std::string reason;
    ASSERT_TRUE(server.Start(reason)) << reason;
    onlinetest::Client login(server.GetPort());
    const onlinetest::Reply signedIn =
        login.Post("/game/login/login", {{"accountName", "carol"}, {"password", "carol pw"}});
    const std::string session = signedIn.body.substr(signedIn.body.find('"') + 1, 32);
    // Brackets and commas take three bytes each once form-encoded.
    const std::string large(200 * 1024, ',');
    onlinetest::Client client(server.GetPort());
    const onlinetest::Reply read = client.Post("/game/item/signItems", {{"sessionID", session}, {"items", large}});
    // 200 * 1024 commas become 614,400 bytes once encoded. The server lets them through, and it is
    // the call itself that refuses them, with code 2.
    EXPECT_EQ(read.status, 400); // reached the call: no record
    EXPECT_EQ(read.failureCode, "2");
    onlinetest::Client second(server.GetPort());
    const std::string over(300 * 1024, ',');
    // 300 * 1024 commas become 921,600 bytes, which is over the bound for this call. The code is 6
    // here, unlike the 2 given for an unreadable record.
    EXPECT_EQ(second.Post("/game/item/signItems", {{"sessionID", session}, {"items", over}}).failureCode, "6");
    onlinetest::Client third(server.GetPort());
    // The 614,400 bytes that signItems accepted are too many for moveItem, so the larger bound
    // must not apply to every call.
    EXPECT_EQ(third.Post("/game/item/moveItem", {{"sessionID", session}, {"itemIDs", large}}).failureCode, "6");
    server.Stop();
}

} // namespace
} // namespace itemsigning_test
