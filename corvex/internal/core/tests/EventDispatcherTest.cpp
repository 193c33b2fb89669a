/*
 * Checks that a posted event runs its listeners synchronously, inside the PostEvent call, and that
 * the catalogue of event names and codes is consistent. Listeners bind to the dispatcher of the
 * one NetworkManager when they are built and leave it when they are destroyed, so the manager has
 * to exist first and go last. The dispatch tests share a string log among their probes, and the
 * order of its entries is the order of the calls. Several handlers post, add or destroy listeners
 * while a dispatch is still walking its list. The catalogue tests at the end work on the table and
 * on event objects and need no manager.
 */
#include "corvex/internal/core/EventDispatcher.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "corvex/internal/core/AccountEvents.h"
#include "corvex/internal/core/Event.h"
#include "corvex/internal/core/Listener.h"
#include "corvex/internal/core/NetworkManager.h"

namespace {

// The manager exists for each test: listeners bind to its dispatcher.
class Dispatch : public ::testing::Test {
protected:
    void SetUp() override
    {
        Corvex::NetworkSettings settings;
        // A fatal failure here makes GoogleTest skip the test body, so no listener is built
        // without a manager to bind to.
        ASSERT_NE(Corvex::NetworkManager::Create(settings, 0, nullptr), nullptr);
    }
    // Runs after the locals of the test body are gone, so their listeners have already unbound
    // from a dispatcher that still existed.
    void TearDown() override { Corvex::NetworkManager::Destroy(); }
};

// An account listener that records its calls under a name and runs an
// optional action inside its handler.
class Probe final : public Corvex::AccountListener {
public:
    // The log is held by reference and must outlive the probe; the tests declare it before their
    // probes for that reason.
    Probe(std::vector<std::string>& log, std::string name) : m_log(log), m_name(std::move(name)) {}
    void OnEvent(const Corvex::Event& event) override
    {
        m_log.push_back(m_name + ":" + std::to_string(event.GetCode()));
        if (action) {
            // The call goes through a copy because an action may destroy its own probe, and with
            // it the member std::function that would still be running. Nothing after the call may
            // touch a member.
            auto run = action;
            run(event);
        }
    }
    std::function<void(const Corvex::Event&)> action;

private:
    std::vector<std::string>& m_log;
    std::string m_name;
};

Corvex::AccountEvent Account(int32_t code)
{
    return Corvex::AccountEvent(code);
}

TEST_F(Dispatch, ListenersOfOneCategoryRunInConstructionOrder)
{
    std::vector<std::string> log;
    Probe a(log, "a");
    Probe b(log, "b");
    Corvex::PostEvent(Account(1));
    Corvex::PostEvent(Corvex::ChatEvent(1)); // another category: nobody listens
    EXPECT_EQ(log, (std::vector<std::string>{"a:1", "b:1"}));
}

TEST_F(Dispatch, ListenerBuiltInHandlerWaitsForTheNextEvent)
{
    std::vector<std::string> log;
    std::unique_ptr<Probe> late;
    Probe a(log, "a");
    a.action = [&](const Corvex::Event& e) {
        // Keeps this to one round: event 1 builds the listener and posts 11, and the nested call
        // with 11 finds it set and stops. Without the check the handler would go on posting.
        if (!late) {
            late = std::make_unique<Probe>(log, "late");
            Corvex::PostEvent(Account(e.GetCode() + 10)); // nested post
        }
    };
    Corvex::PostEvent(Account(1));
    // The nested event reached a (nested call) but not the new listener.
    EXPECT_EQ(log, (std::vector<std::string>{"a:1", "a:11"}));
    // Starts the second half afresh: by now the outer dispatch has ended, so the new listener is
    // bound and runs after a, in order of construction.
    log.clear();
    Corvex::PostEvent(Account(2));
    EXPECT_EQ(log, (std::vector<std::string>{"a:2", "late:2"}));
}

TEST_F(Dispatch, ListenerDestroyedByEarlierHandlerIsNotCalled)
{
    std::vector<std::string> log;
    Probe a(log, "a");
    auto b = std::make_unique<Probe>(log, "b");
    Probe c(log, "c");
    // b is destroyed while the dispatcher is between a and b, so the walk has to pass over its
    // place and still reach c.
    a.action = [&](const Corvex::Event&) { b.reset(); };
    Corvex::PostEvent(Account(1));
    EXPECT_EQ(log, (std::vector<std::string>{"a:1", "c:1"}));
    auto& dispatcher = Corvex::NetworkManager::Instance()->GetEventDispatcher();
    EXPECT_EQ(dispatcher.GetBindingCount(Corvex::EC_Account), 2u); // erased after the dispatch
}

TEST_F(Dispatch, AllCategoriesListenerGetsHeartbeatAndLeavesEveryList)
{
    struct All final : Corvex::EventListener {
        // Packs category and code into one number, so category 16 with code 2 is recorded as 1602.
        void OnEvent(const Corvex::Event& e) override { codes.push_back(e.GetCategory() * 100 + e.GetCode()); }
        std::vector<int> codes;
    };
    auto& dispatcher = Corvex::NetworkManager::Instance()->GetEventDispatcher();
    // The manager's own listeners (the party service hears the match messages).
    std::vector<uint32_t> before;
    for (int32_t c = 0; c < Corvex::EventDispatcher::kCategoryCount; ++c)
        before.push_back(dispatcher.GetBindingCount(c));
    {
        // The inner scope ends the listener's life before the counts are compared with the
        // starting ones again.
        All all;
        for (int32_t c = 0; c < Corvex::EventDispatcher::kCategoryCount; ++c) {
            EXPECT_EQ(dispatcher.GetBindingCount(c), before[size_t(c)] + 1u);
        }
        // Nothing was posted beforehand, so the heartbeat comes from DispatchEvents itself.
        // Comparing the whole vector also fails if it is sent twice or if another event comes
        // along.
        Corvex::NetworkManager::Instance()->DispatchEvents();
        EXPECT_EQ(all.codes, (std::vector<int>{1602})); // one ExtensionHeartbeatEvent
    }
    for (int32_t c = 0; c < Corvex::EventDispatcher::kCategoryCount; ++c) {
        EXPECT_EQ(dispatcher.GetBindingCount(c), before[size_t(c)]);
    }
}

TEST_F(Dispatch, InvitationFilterAndMatchFilter)
{
    struct Invite final : Corvex::InvitationEvent {
        // filterValue is what the listener's filter is compared with; the event code is 3 for both
        // invitations and plays no part in the choice.
        explicit Invite(int32_t value) : InvitationEvent(3) { filterValue = value; }
    };
    struct Party final : Corvex::PartyEvent {
        explicit Party(int64_t id) : PartyEvent(4), matchId(id) {}
        // The match filter reads the ID through this virtual, so the test can give an event any
        // match without setting one up.
        int64_t GetMatchId() const override { return matchId; }
        int64_t matchId;
    };
    struct InviteProbe final : Corvex::InvitationListener {
        using InvitationListener::InvitationListener;
        void OnEvent(const Corvex::Event&) override { ++calls; }
        int calls = 0;
    };
    struct MatchProbe final : Corvex::MatchListener {
        void OnEvent(const Corvex::Event&) override { ++calls; }
        int calls = 0;
    };
    InviteProbe any;
    // Built with a filter value, it hears 7 and not 8, while the default-built probe hears both.
    InviteProbe only7(7);
    Corvex::PostEvent(Invite(7));
    Corvex::PostEvent(Invite(8));
    EXPECT_EQ(any.calls, 2);
    EXPECT_EQ(only7.calls, 1);

    MatchProbe match; // no current match: only events of match id -1 pass
    Corvex::PostEvent(Party(-1));
    Corvex::PostEvent(Party(5));
    EXPECT_EQ(match.calls, 1);
}

} // namespace

namespace {

// The null rows cover gaps inside a category, such as 5/7, categories without events, such as 12,
// and categories outside the table on both sides, 21 and -1.
TEST(EventCatalogue, CodesOfEveryCategory)
{
    struct Case {
        int32_t category;
        int32_t code;
        const char* name; // null: no event uses the code
    };
    const Case cases[] = {
        {0, 0, nullptr},
        {0, 1, "AccountUsedRemotelyEvent"},
        {0, 8, "AccountSetProfileMetadataEvent"},
        {1, 6, nullptr},
        {1, 15, "ChatDeleteOfflineMessageEvent"},
        {2, 3, "OutdatedVersionNotifyEvent"},
        {3, 17, "FriendOfflineReceivedEvent"},
        {4, 11, "AdvertisementStopObservingEvent"},
        {5, 7, nullptr},
        {5, 12, "MatchCreateOrReportSinglePlayerEvent"},
        {6, 0, "MessageEvent"},
        {7, 3, "AchievementSyncPlatformStatsAndAchievementsEvent"},
        {8, 3, "LeaderboardWinLossEvent"},
        {9, 3, nullptr},
        {9, 9, "AutomatchUpdateStatusEvent"},
        {10, 3, nullptr},
        {10, 14, "AccountManagementRequestPasswordResetEvent"},
        {11, 7, "PlatformInvitationRecievedEvent"},
        {12, 0, nullptr},
        {16, 2, "ExtensionHeartbeatEvent"},
        {17, 0, nullptr},
        {18, 8, nullptr},
        {18, 11, "RechargeItemEvent"},
        {19, 1, nullptr},
        {19, 15, "ClanTextReceivedEvent"},
        {20, 0, "TelemetrySetDataEvent"},
        {21, 0, nullptr},
        {-1, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.category) + "/" + std::to_string(c.code));
        const char* name = Corvex::FindEventName(c.category, c.code);
        if (c.name == nullptr) {
            EXPECT_EQ(name, nullptr);
        } else {
            // Being fatal, this ends the test at the first name that is missing, while a wrong
            // name lets the remaining rows run.
            ASSERT_NE(name, nullptr);
            EXPECT_STREQ(name, c.name);
        }
    }
}

TEST(EventCatalogue, TableIsCompleteUniqueAndEveryCategoryWithEventsHasAFamily)
{
    size_t count = 0;
    const Corvex::EventCodeEntry* table = Corvex::GetEventCodeTable(count);
    // Per category: 8 15 4 18 12 12 1 4 7 8 13 8 (12-15 none) 3 (17 none) 11 14 1.
    std::vector<int> perCategory(Corvex::EC_Count, 0);
    for (size_t i = 0; i < count; ++i) {
        SCOPED_TRACE(table[i].name);
        // The two range checks are fatal because the category indexes perCategory just below;
        // going on with a bad one would write outside the vector.
        ASSERT_GE(table[i].category, 0);
        ASSERT_LT(table[i].category, Corvex::EC_Count);
        ++perCategory[table[i].category];
        EXPECT_NE(Corvex::GetEventFamilyName(table[i].category), nullptr);
        // Starting at i + 1 compares each pair of entries once. Codes need to be unique only
        // within a category, whereas names must be unique across the whole table.
        for (size_t j = i + 1; j < count; ++j) {
            EXPECT_FALSE(table[i].category == table[j].category && table[i].code == table[j].code);
            EXPECT_STRNE(table[i].name, table[j].name);
        }
    }
    // Comparing whole vectors also pins EC_Count at 21, so a new category fails here until its
    // count is added.
    EXPECT_EQ(perCategory, (std::vector<int>{8, 15, 4, 18, 12, 12, 1, 4, 7, 8, 13, 8, 0, 0, 0, 0, 3, 0, 11, 14, 1}));
    for (int32_t category : {12, 13, 14, 15, 17, 21, -1}) {
        EXPECT_EQ(Corvex::GetEventFamilyName(category), nullptr) << category;
    }
    EXPECT_STREQ(Corvex::GetEventFamilyName(Corvex::EC_AccountManagement), "AccountManagementEvent");
}

TEST(EventCatalogue, FamiliesStoreTheirCategoryAndTheTypedCode)
{
    EXPECT_EQ(Corvex::EventCodes::AccountLoginEvent, Corvex::AccountLoginEvent().GetCode());
    EXPECT_EQ(Corvex::EventCodes::ExtensionHeartbeatEvent, Corvex::ExtensionHeartbeatEvent().GetCode());
    const Corvex::ClanEvent clan(Corvex::EventCodes::ClanLeaveEvent);
    EXPECT_EQ(clan.GetCategory(), Corvex::EC_Clan);
    EXPECT_EQ(clan.typedCode, 4);
    const Corvex::RelationshipNotificationReceivedEvent received(Corvex::EventCodes::IgnoreReceivedEvent);
    EXPECT_EQ(received.GetCategory(), Corvex::EC_Relationship);
    EXPECT_EQ(received.typedCode, 12);
    const Corvex::TelemetryEvent telemetry;
    EXPECT_EQ(telemetry.GetCategory(), 20);
    EXPECT_EQ(telemetry.GetCode(), 0);
    // The constructor argument of a MessageEvent ends up as its channel.
    const Corvex::MessageEvent message(11);
    EXPECT_EQ(message.GetCategory(), 6);
    EXPECT_EQ(message.channel, 11);
    Corvex::ResultInfo info;
    info.resultCode = -3;
    info.jobId = 9;
    Corvex::ResultInfo copy;
    copy.CopyFrom(info);
    EXPECT_EQ(copy.jobId, 9);
    // Reset goes back to -1 in both fields, not to 0, and must clear the 9 that was just copied.
    copy.Reset();
    EXPECT_EQ(copy.resultCode, -1);
    EXPECT_EQ(copy.jobId, -1);
}

TEST_F(Dispatch, AHandlerThatPostsItsOwnCategoryIsCalledNestedBeforeItReturns)
{
    std::vector<std::string> log;
    Probe a(log, "a");
    Probe b(log, "b");
    a.action = [&](const Corvex::Event& e) {
        // Ends the recursion: the nested event has code 2 and posts nothing more.
        if (e.GetCode() == 1) {
            Corvex::PostEvent(Account(2));
            log.push_back("a-returns");
        }
    };
    Corvex::PostEvent(Account(1));
    // Because the nested post finishes first, b hears event 2 before event 1. A listener later in
    // the list can therefore see events in the reverse of the order in which they were posted.
    EXPECT_EQ(log, (std::vector<std::string>{"a:1", "a:2", "b:2", "a-returns", "b:1"}));
}

TEST_F(Dispatch, RemovalsInNestedDispatchesTakeEffectAtOnceAndAreAppliedAtTheOutermostEnd)
{
    std::vector<std::string> log;
    auto& dispatcher = Corvex::NetworkManager::Instance()->GetEventDispatcher();
    Probe a(log, "a");
    auto b = std::make_unique<Probe>(log, "b");
    auto c = std::make_unique<Probe>(log, "c");
    std::unique_ptr<Probe> added;
    a.action = [&](const Corvex::Event& e) {
        if (e.GetCode() == 1) {
            Corvex::PostEvent(Account(2)); // nested: b destroys c and itself
        }
    };
    b->action = [&](const Corvex::Event&) {
        c.reset();
        added = std::make_unique<Probe>(log, "added");
        // The one pending entry is the listener just added; the removal of c a moment earlier is
        // not counted here.
        EXPECT_EQ(dispatcher.GetPendingCount(), 1u);
        added.reset(); // queued and removed in one dispatch: never takes effect
        EXPECT_EQ(dispatcher.GetPendingCount(), 0u);
        // Must stay the last step, since it destroys the probe whose handler is running. The
        // closure survives because OnEvent runs its own copy.
        b.reset();
    };
    Corvex::PostEvent(Account(1));
    // The outer walk skips b and c: both were marked by the nested one.
    EXPECT_EQ(log, (std::vector<std::string>{"a:1", "a:2", "b:2"}));
    EXPECT_EQ(dispatcher.GetBindingCount(Corvex::EC_Account), 1u);
    // Back at zero, so the nested dispatch and the outer one were both closed even though
    // listeners vanished on the way.
    EXPECT_EQ(dispatcher.GetNestingCount(), 0);
}

TEST_F(Dispatch, AllCategoriesListenerAddedInAHandlerJoinsEveryListAfterTheDispatch)
{
    struct All final : Corvex::EventListener {
        void OnEvent(const Corvex::Event& e) override { categories.push_back(e.GetCategory()); }
        std::vector<int32_t> categories;
    };
    std::vector<std::string> log;
    auto& dispatcher = Corvex::NetworkManager::Instance()->GetEventDispatcher();
    std::vector<uint32_t> before;
    // Taken before the probe is built, which is why the account category later shows two more
    // bindings, the probe and the new listener, and the others one.
    for (int32_t c = 0; c < Corvex::EventDispatcher::kCategoryCount; ++c)
        before.push_back(dispatcher.GetBindingCount(c));
    Probe a(log, "a");
    std::unique_ptr<All> all;
    a.action = [&](const Corvex::Event&) {
        // The later account event runs this handler again; without the check it would replace the
        // listener and lose the categories recorded so far.
        if (!all) all = std::make_unique<All>();
    };
    Corvex::PostEvent(Account(1));
    ASSERT_TRUE(all);
    EXPECT_TRUE(all->categories.empty());
    for (int32_t category = 0; category < Corvex::EventDispatcher::kCategoryCount; ++category) {
        EXPECT_EQ(dispatcher.GetBindingCount(category),
                  before[size_t(category)] + (category == Corvex::EC_Account ? 2u : 1u))
            << category;
    }
    Corvex::PostEvent(Corvex::ClanEvent(2));
    Corvex::PostEvent(Account(3));
    EXPECT_EQ(all->categories, (std::vector<int32_t>{Corvex::EC_Clan, Corvex::EC_Account}));
}

TEST_F(Dispatch, MessageListenersHearOnlyTheirChannels)
{
    struct Messages final : Corvex::MessageListener {
        using MessageListener::MessageListener;
        void OnEvent(const Corvex::Event& e) override
        {
            channels.push_back(static_cast<const Corvex::MessageEvent&>(e).channel);
        }
        std::vector<int> channels;
    };
    auto& dispatcher = Corvex::NetworkManager::Instance()->GetEventDispatcher();
    Messages one(11);
    Messages several({10, 20});
    // An empty channel list means no channels at all, not all of them.
    Messages none(nullptr, 0);
    // Built from the dispatcher and given no channel, this one hears 253 and none of the other
    // four. Channel 0 reaches none of the listeners.
    Messages match(dispatcher);
    for (uint8_t channel : {0, 10, 11, 20, 253}) {
        Corvex::PostEvent(Corvex::MessageEvent(channel));
    }
    EXPECT_EQ(one.channels, (std::vector<int>{11}));
    EXPECT_EQ(several.channels, (std::vector<int>{10, 20}));
    EXPECT_TRUE(none.channels.empty());
    EXPECT_EQ(match.channels, (std::vector<int>{253}));
}

} // namespace
