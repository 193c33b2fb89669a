#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Engine/Steam/SteamStandIn.h"
#include "corvex/internal/core/JsonStream.h"
#include "corvex/internal/core/OfflineItemFile.h"
#include "corvex/internal/core/SaveOfflineItemsJob.h"
#include "corvex/internal/core/SteamUtilities.h"
#include "corvex/internal/core/WorldwideItemService.h"
#include "corvex/internal/core/tests/AccountServiceFixture.h"
#include "corvex/internal/core/tests/OfflineItemsFixture.h"

namespace OfflineFileTest {

// What the item listeners heard: code, profile ID or result, item count.
struct Heard {
    int32_t code;
    int64_t id;
    uint32_t count;
    bool operator==(const Heard&) const = default;
};

class HeardItems final : public Corvex::ItemListener {
public:
    void OnEvent(const Corvex::Event& e) override
    {
        if (auto* inventory = dynamic_cast<const Corvex::GetInventoryItemsByProfileIDEvent*>(&e)) {
            heard.push_back({e.GetCode(), inventory->info.profileID, inventory->info.items.Count()});
        } else if (auto* categories = dynamic_cast<const Corvex::GetItemCategoriesEvent*>(&e)) {
            heard.push_back({e.GetCode(), categories->info.result, categories->info.categories.Count()});
        }
    }
    std::vector<Heard> heard;
};

class OfflineItemsServiceTest : public AccountTest::AccountServiceTest {
protected:
    void SetUp() override
    {
        AccountServiceTest::SetUp();
        SteamIdentity identity;
        identity.steamId = kPlayer;
        identity.personaName = "Player";
        SteamStandIn::SetRunning(identity);
        ASSERT_TRUE(Corvex::InitSteam(true));
        ASSERT_TRUE(Items().SetOfflineItemsPublicKey(ServiceKey().PublicPem()));
        Items().SetOfflineItemFileCallbacks(
            [this](const char* name, const NetworkArray<char>& bytes) { files[name] = bytes; },
            [this](const char* name) {
                ++loads;
                const auto found = files.find(name);
                return found != files.end() ? found->second : NetworkArray<char>();
            });
        Items().SetOfflineMoveSender([this](int64_t item, int32_t location) { moves.emplace_back(item, location); });
    }
    void TearDown() override
    {
        // A call left waiting would hold the shutdown's wait, which the
        // test clock never ends.
        for (int i = 0; i < 20 && PendingCall() != nullptr; ++i) {
            PendingCall()->SetFailure(Corvex::CallManager::Call::kResultKindHttpStatus, "test over", 500);
            Pump();
        }
        AccountServiceTest::TearDown();
        SteamAPI_Shutdown();
        SteamStandIn::SetNotRunning();
    }

    Corvex::WorldwideItemService& Items() { return manager->GetItemService(); }
    static std::string FileName() { return Corvex::OfflineItemFileName(kPlayer).c_str(); }

    // Signed in with the platform user's profile (7) selected.
    void SignInAsPlatformUser()
    {
        const Corvex::ProfileInfo platform = Profile(7, Text(Corvex::SteamAliasFromID(Corvex::GetLocalSteamID())));
        Account().OnLogin(LoginReply(u"ann", {platform}, platform));
        ASSERT_TRUE(Account().IsPlatformUserProfileSelected());
    }
    static const char16_t* Text(const Corvex::WideString& text)
    {
        static std::u16string kept;
        kept = AccountTest::Text(text);
        return kept.c_str();
    }
    void Definitions(const OfflineItems& record)
    {
        for (const Corvex::ItemDefinition& definition : record.definitions) {
            auto* entry = static_cast<Corvex::ItemDefinitionCache::Entry*>(
                Items().GetDefinitionCache().RequestEntry(definition.definitionId));
            entry->definition = definition;
            Items().GetDefinitionCache().OnEntryUpdated(entry);
        }
    }
    // The record's items as the profile's fetched inventory and the
    // categories as fetched.
    void CacheItems(const OfflineItems& record, bool categories = true)
    {
        Definitions(record);
        auto* entry = static_cast<Corvex::ItemInstanceCache::Entry*>(Items().GetInstanceCache().RequestEntry(7));
        entry->items = record.instances;
        entry->locations = record.locations;
        Items().GetInstanceCache().OnEntryUpdated(entry);
        if (categories) CacheCategories(record);
        Items().Run();
    }
    void CacheCategories(const OfflineItems& record)
    {
        auto* entry = static_cast<Corvex::ItemCategoryCache::Entry*>(Items().GetCategoryCache().RequestEntry(0));
        entry->info.result = 0;
        entry->info.categories = record.categories;
        Items().GetCategoryCache().OnEntryUpdated(entry);
    }
    std::vector<Corvex::SaveOfflineItemsJob*> SaveJobs(bool includeFinished)
    {
        NetworkArray<Corvex::AsyncJob*> jobs;
        manager->GetCallDriver().GetJobs(jobs, Corvex::SaveOfflineItemsJob::kJobName, includeFinished);
        std::vector<Corvex::SaveOfflineItemsJob*> saves;
        for (Corvex::AsyncJob* job : jobs) saves.push_back(dynamic_cast<Corvex::SaveOfflineItemsJob*>(job));
        return saves;
    }
    Corvex::OfflineItemsStatus ReadSaved(OfflineItems& out)
    {
        return Corvex::ReadOfflineItemFile(files[FileName()], kPlayer, key, out);
    }

    std::map<std::string, NetworkArray<char>> files;
    int loads = 0;
    std::vector<std::pair<int64_t, int32_t>> moves;
    Corvex::OfflineItemsKey key;
};

TEST_F(OfflineItemsServiceTest, EachLoadSetsTheStatusAndOnlyAnAcceptedFileMakesTheCopyValid)
{
    ASSERT_TRUE(key.SetPem(ServiceKey().PublicPem()));
    EXPECT_EQ(Items().GetOfflineItemsStatus(), -1);
    struct Case {
        const char* what;
        std::function<void()> prepare;
        int32_t status;
        bool valid;
    };
    const auto file = [this](OfflineItems record, uint64_t signer) {
        SignFor(record, signer);
        files[FileName()] = FileOf(record);
    };
    const Case cases[] = {
        {"no file", [] {}, 0, false},
        {"a signed file", [&] { file(Record(), kPlayer); }, 0, true},
        {"another player's file under our name", [&] { file(Record(kOtherPlayer), kOtherPlayer); }, 4, false},
        {"signed for another player", [&] { file(Record(), kOtherPlayer); }, 5, false},
        {"a damaged file",
         [&] {
             file(Record(), kPlayer);
             files[FileName()].Resize(20, 0);
         },
         2, false},
        {"no load callback",
         [&] {
             file(Record(), kPlayer);
             Items().SetOfflineItemFileCallbacks(nullptr, nullptr);
         },
         0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        files.clear();
        c.prepare();
        Items().LoadOfflineItems();
        EXPECT_EQ(Items().GetOfflineItemsStatus(), c.status);
        EXPECT_EQ(Items().GetOfflineItems().valid, c.valid);
    }
}

TEST_F(OfflineItemsServiceTest, OfflineTheCategoriesArriveInsideTheLoadAndTheInventoryUnderMinusTwoLater)
{
    OfflineItems record = Record();
    SignFor(record, kPlayer);
    files[FileName()] = FileOf(record);
    Definitions(record);
    HeardItems events;
    Items().LoadOfflineItems();
    EXPECT_EQ(events.heard, (std::vector<Heard>{{3, 0, 1}}));
    Items().Run();
    EXPECT_EQ(events.heard, (std::vector<Heard>{{3, 0, 1}, {0, -2, 3}}));
    NetworkArray<Corvex::ItemInstance> items;
    NetworkArray<Corvex::ItemLocation> locations;
    ASSERT_TRUE(Items().GetInventoryByProfileID(7, items, locations));
    EXPECT_EQ(items.Count(), 3u);
    EXPECT_TRUE(moves.empty()); // offline, the recorded moves wait
    EXPECT_EQ(Items().GetOfflineItems().movedItemIDs.Count(), 1u);
}

int32_t LocationOf(const OfflineItems& record, int64_t item)
{
    for (const Corvex::ItemInstance& held : record.instances) {
        if (held.firstValue64 == item) return held.value32;
    }
    return -100;
}

// Offline moves cannot touch what the service signed: the file keeps the
// copy as signed and lists the moves after it, so any number of moves
// survive a restart and the copy still verifies.
TEST_F(OfflineItemsServiceTest, OfflineMovesAreKeptAfterTheSignedCopyAndMadeAgainAtTheNextLoad)
{
    ASSERT_TRUE(key.SetPem(ServiceKey().PublicPem()));
    OfflineItems record = Record();
    SignFor(record, kPlayer);
    files[FileName()] = FileOf(record);
    Definitions(record);
    Items().LoadOfflineItems();
    ASSERT_TRUE(Items().GetOfflineItems().valid);
    HeardItems events;
    Items().MoveItem(1, 4);
    Items().MoveItem(2, 4);
    Items().MoveItem(1, 3);
    Items().MoveItem(1, 4);
    Pump();

    OfflineItems saved;
    NetworkArray<Corvex::OfflineMove> listed;
    ASSERT_EQ(Corvex::ReadOfflineItemFile(files[FileName()], kPlayer, key, saved, &listed), 0);
    EXPECT_EQ(LocationOf(saved, 1), 3) << "the copy stays as it was signed";
    ASSERT_EQ(listed.Count(), 2u) << "one move an item";
    EXPECT_EQ(listed[0].itemID, 1);
    EXPECT_EQ(listed[0].toLocationID, 4);
    EXPECT_EQ(listed[1].itemID, 2);

    Items().LoadOfflineItems();
    EXPECT_EQ(Items().GetOfflineItemsStatus(), 0);
    EXPECT_EQ(LocationOf(Items().GetOfflineItems(), 1), 4);
    EXPECT_EQ(LocationOf(Items().GetOfflineItems(), 2), 4);
    EXPECT_EQ(Items().GetOfflineItems().movedItemIDs.Count(), 2u);

    // Moves listed by hand only act as offline moves could: an unknown
    // item or place, or a full one, is dropped; the copy is still taken.
    NetworkArray<Corvex::OfflineMove> edited;
    for (const Corvex::OfflineMove move :
         {Corvex::OfflineMove{3, 3}, Corvex::OfflineMove{99, 4}, Corvex::OfflineMove{2, 42}})
        edited.PushBack(move);
    ASSERT_TRUE(Corvex::WriteOfflineItemFile(record, edited, files[FileName()]));
    Items().LoadOfflineItems();
    EXPECT_EQ(Items().GetOfflineItemsStatus(), 0);
    EXPECT_EQ(LocationOf(Items().GetOfflineItems(), 3), 3);
    EXPECT_EQ(LocationOf(Items().GetOfflineItems(), 2), 3);
    ASSERT_EQ(Items().GetOfflineMoves().Count(), 1u);

    // A list that does not read whole is dropped, not the copy.
    files[FileName()].PushBack(1);
    Items().LoadOfflineItems();
    EXPECT_EQ(Items().GetOfflineItemsStatus(), 0);
    EXPECT_TRUE(Items().GetOfflineMoves().IsEmpty());
    EXPECT_EQ(LocationOf(Items().GetOfflineItems(), 3), 4);
}

TEST_F(OfflineItemsServiceTest, SignedInTheRecordedMovesGoOutAndBackAndAreForgotten)
{
    SignInAsPlatformUser();
    OfflineItems record = Record();
    record.movedItemIDs.Clear();
    for (const int64_t id : {3, 99, 2}) record.movedItemIDs.PushBack(id); // 99: no such item
    SignFor(record, kPlayer);
    files[FileName()] = FileOf(record);
    Items().LoadOfflineItems();
    EXPECT_EQ(Items().GetOfflineItemsStatus(), 0);
    EXPECT_EQ(moves, (std::vector<std::pair<int64_t, int32_t>>{{3, 0}, {2, 0}, {3, 4}, {2, 3}}));
    EXPECT_TRUE(Items().GetOfflineItems().movedItemIDs.IsEmpty());
    EXPECT_TRUE(Items().GetOfflineItems().valid);
}

TEST_F(OfflineItemsServiceTest, TheSaveWaitsItsMinuteThenSignsTheWholeRecordAndWritesIt)
{
    ASSERT_TRUE(key.SetPem(ServiceKey().PublicPem()));
    SignInAsPlatformUser();
    OfflineItems record = Record();
    CacheItems(record); // the inventory's event starts the save
    ASSERT_EQ(SaveJobs(false).size(), 1u);
    Items().StartSaveOfflineItems();
    EXPECT_EQ(SaveJobs(false).size(), 1u); // one waits at a time

    Pump();
    clock.Advance(Corvex::SaveOfflineItemsJob::kDelayMs);
    Pump();
    EXPECT_EQ(PendingCall(), nullptr);
    clock.Advance(1);
    Pump();
    Corvex::WorldwideCallContext* call = PendingCall();
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(std::string(call->GetRequest().GetPath().c_str()), "/game/item/signItems");
    EXPECT_EQ(call->GetGuardLevel(), Corvex::WorldwideCallContext::kGuardProfile);
    // The copy is taken: the next change may start the next save.
    EXPECT_TRUE(SaveJobs(false).empty());
    const Corvex::SaveOfflineItemsJob& job = *SaveJobs(true)[0];
    const NarrowString checksum = Corvex::ComputeOfflineItemsDigest(job.GetCopy());
    // The record itself goes, in the form whose digest is signed.
    Corvex::JsonStream::WriteStream sent;
    ASSERT_TRUE(job.GetCopy().WriteSignedJson(sent));
    EXPECT_EQ(Param(*call, "items"), std::string(sent.GetData(), sent.GetSize()));
    EXPECT_EQ(job.GetCopy().owner, kPlayer);
    EXPECT_EQ(job.GetCopy().definitions.Count(), 3u);

    // The service signs what the checksum stands for, for this player.
    const std::string signature = ServiceKey().Sign(Corvex::FormatOfflineItemsSignedText(checksum, kPlayer));
    call->SetResponse(NarrowString(("[0,\"" + signature + "\"]").c_str()));
    Pump();
    ASSERT_EQ(files.count(FileName()), 1u);
    OfflineItems saved;
    ASSERT_EQ(ReadSaved(saved), Corvex::kOfflineItemsAccepted);
    EXPECT_EQ(saved.instances.Count(), 3u);
    EXPECT_EQ(std::string(Items().GetOfflineItems().signature.c_str()), signature);

    // A refusal writes nothing and keeps the earlier file. The delay the
    // shutdown sets, 0, is due on the next dispatch.
    const NetworkArray<char> before = files[FileName()];
    Items().StartSaveOfflineItems();
    ASSERT_EQ(SaveJobs(false).size(), 1u);
    SaveJobs(false)[0]->SetDelay(0);
    Pump();
    ASSERT_NE(PendingCall(), nullptr);
    PendingCall()->SetResponse(NarrowString("[1,\"\"]"));
    Pump();
    EXPECT_TRUE(SaveJobs(true).empty());
    EXPECT_TRUE(std::string(files[FileName()].begin(), files[FileName()].end()) ==
                std::string(before.begin(), before.end()));
}

TEST_F(OfflineItemsServiceTest, ACaptureWithoutTheCategoriesIsRetriedAnd0DelayEndsIt)
{
    SignInAsPlatformUser();
    OfflineItems record = Record();
    CacheItems(record, false);
    ASSERT_EQ(SaveJobs(false).size(), 1u);
    // Still waiting: the copy is not taken (the job would count as
    // finished then).
    clock.Advance(Corvex::SaveOfflineItemsJob::kDelayMs + 1);
    Pump();
    EXPECT_EQ(SaveJobs(false).size(), 1u);
    CacheCategories(record);
    clock.Advance(Corvex::SaveOfflineItemsJob::kRetryMs);
    Pump();
    EXPECT_EQ(SaveJobs(false).size(), 1u); // not above the retry delay yet
    clock.Advance(1);
    Pump();
    EXPECT_TRUE(SaveJobs(false).empty());

    // At shutdown the delay is 0: a capture that fails ends the job.
    Items().GetCategoryCache().OnEntryFailed(Items().GetCategoryCache().FindEntry(0));
    Items().StartSaveOfflineItems();
    ASSERT_EQ(SaveJobs(false).size(), 1u);
    SaveJobs(false)[0]->SetDelay(0);
    clock.Advance(1);
    Pump();
    EXPECT_TRUE(SaveJobs(false).empty());
    EXPECT_EQ(SaveJobs(true).size(), 1u); // only the first, waiting for its reply
    EXPECT_TRUE(files.empty());
}

TEST_F(OfflineItemsServiceTest, AnEarlierVersionFileIsAcceptedAndWrittenAgainInTheSignedForm)
{
    SignInAsPlatformUser();
    OfflineItems record = Record();
    record.version = OfflineItems::kUnsignedMovesVersion;
    record.movedItemIDs.Clear();
    record.signature =
        NarrowString(ServiceKey().SignBlock(Sha512(Corvex::OfflineItemsSignedText(record, kPlayer))).c_str());
    files[FileName()] = FileOf(record);
    Items().LoadOfflineItems();
    ASSERT_EQ(Items().GetOfflineItemsStatus(), 0);

    CacheItems(Record());
    clock.Advance(Corvex::SaveOfflineItemsJob::kDelayMs + 1);
    Pump();
    ASSERT_NE(PendingCall(), nullptr);
    const Corvex::SaveOfflineItemsJob& job = *SaveJobs(true)[0];
    EXPECT_EQ(job.GetCopy().version, OfflineItems::kVersion);
    const std::string signature = ServiceKey().Sign(
        Corvex::FormatOfflineItemsSignedText(Corvex::ComputeOfflineItemsDigest(job.GetCopy()), kPlayer));
    PendingCall()->SetResponse(NarrowString(("[0,\"" + signature + "\"]").c_str()));
    Pump();
    ASSERT_TRUE(key.SetPem(ServiceKey().PublicPem()));
    OfflineItems saved;
    ASSERT_EQ(ReadSaved(saved), Corvex::kOfflineItemsAccepted);
    EXPECT_EQ(saved.version, OfflineItems::kVersion);
}

} // namespace OfflineFileTest
