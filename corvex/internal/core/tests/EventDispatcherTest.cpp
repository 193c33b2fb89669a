#include "corvex/internal/core/EventDispatcher.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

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
        ASSERT_NE(Corvex::NetworkManager::Create(settings, 0, nullptr), nullptr);
    }
    void TearDown() override { Corvex::NetworkManager::Destroy(); }
};

// An account listener that records its calls under a name and runs an
// optional action inside its handler.
class Probe final : public Corvex::AccountListener {
public:
    Probe(std::vector<std::string>& log, std::string name) : m_log(log), m_name(std::move(name)) {}
    void OnEvent(const Corvex::Event& event) override
    {
        m_log.push_back(m_name + ":" + std::to_string(event.GetCode()));
        if (action) {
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
        if (!late) {
            late = std::make_unique<Probe>(log, "late");
            Corvex::PostEvent(Account(e.GetCode() + 10)); // nested post
        }
    };
    Corvex::PostEvent(Account(1));
    // The nested event reached a (nested call) but not the new listener.
    EXPECT_EQ(log, (std::vector<std::string>{"a:1", "a:11"}));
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
    a.action = [&](const Corvex::Event&) { b.reset(); };
    Corvex::PostEvent(Account(1));
    EXPECT_EQ(log, (std::vector<std::string>{"a:1", "c:1"}));
    auto& dispatcher = Corvex::NetworkManager::Instance()->GetEventDispatcher();
    EXPECT_EQ(dispatcher.GetBindingCount(Corvex::EC_Account), 2u); // erased after the dispatch
}

TEST_F(Dispatch, AllCategoriesListenerGetsHeartbeatAndLeavesEveryList)
{
    struct All final : Corvex::EventListener {
        void OnEvent(const Corvex::Event& e) override { codes.push_back(e.GetCategory() * 100 + e.GetCode()); }
        std::vector<int> codes;
    };
    auto& dispatcher = Corvex::NetworkManager::Instance()->GetEventDispatcher();
    {
        All all;
        for (int32_t c = 0; c < Corvex::EventDispatcher::kCategoryCount; ++c) {
            EXPECT_EQ(dispatcher.GetBindingCount(c), 1u);
        }
        Corvex::NetworkManager::Instance()->DispatchEvents();
        EXPECT_EQ(all.codes, (std::vector<int>{1602})); // one ExtensionHeartbeatEvent
    }
    for (int32_t c = 0; c < Corvex::EventDispatcher::kCategoryCount; ++c) {
        EXPECT_EQ(dispatcher.GetBindingCount(c), 0u);
    }
}

TEST_F(Dispatch, InvitationFilterAndMatchFilter)
{
    struct Invite final : Corvex::InvitationEvent {
        explicit Invite(int32_t value) : InvitationEvent(3) { filterValue = value; }
    };
    struct Party final : Corvex::PartyEvent {
        explicit Party(int64_t id) : PartyEvent(4), matchId(id) {}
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
