// The party's platform lobby over the platform stand-in: the lobby asked
// for at start-up and published by the host of an online match once it
// exists, the invitations into the own or the host's lobby, a failed
// creation, the local user leaving the lobby, and the platform's
// invitation and join callbacks.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Engine/Steam/SteamStandIn.h"
#include "Engine/Steam/steam_api.h"
#include "corvex/internal/core/EventDispatcher.h"
#include "corvex/internal/core/Listener.h"
#include "corvex/internal/core/MessageInterfaceSlot.h"
#include "corvex/internal/core/PartyEvents.h"
#include "corvex/internal/core/WorldwidePartyService.h"
#include "corvex/internal/core/tests/AccountServiceFixture.h"
#include "corvex/internal/core/tests/FakePartySessionLink.h"

namespace {

using Corvex::WorldwidePartyService;

// SetUp runs the platform as kPlUser, so a lobby change naming kPlFriend concerns somebody else.
constexpr uint64_t kPlUser = 76561197960287930ull;
constexpr uint64_t kPlFriend = 76561197960287931ull;
constexpr int64_t kPlMatch = 90;

// Keeps a copy of each platform invitation it hears, so the contents can be read after the event
// is gone. It holds a reference to the dispatcher and unregisters in its destructor, so it has to
// be destroyed before the dispatcher.
class PlInvitations final : public Corvex::Listener {
public:
    explicit PlInvitations(Corvex::EventDispatcher& dispatcher) : m_dispatcher(dispatcher)
    {
        // The object is passed twice: as the listener that RemoveListener later takes out, and as
        // the target that the static Receive casts back to its own type.
        dispatcher.AddListener(Corvex::EC_Invitation, this, &PlInvitations::Receive, this);
    }
    ~PlInvitations() override { m_dispatcher.RemoveListener(this); }
    std::vector<Corvex::PlatformInvitationRecievedEvent::Info> received;

private:
    static void Receive(void* target, const Corvex::Event& event)
    {
        // The subscription covers a whole category, so the code is compared before the static_cast
        // below, which checks nothing at run time.
        if (event.GetCode() != Corvex::EventCodes::PlatformInvitationRecievedEvent) return;
        static_cast<PlInvitations*>(target)->received.push_back(
            static_cast<const Corvex::PlatformInvitationRecievedEvent&>(event).info);
    }
    Corvex::EventDispatcher& m_dispatcher;
};

class PartyLobbyTest : public AccountTest::AccountServiceTest {
protected:
    // The platform runs before the manager (and its party) is made.
    void SetUp() override
    {
        SteamIdentity identity;
        identity.steamId = kPlUser;
        identity.personaName = "Hale";
        identity.appId = 7;
        SteamStandIn::SetRunning(identity);
        ASSERT_TRUE(SteamAPI_Init());
        AccountServiceTest::SetUp();
        SignIn();
        // The fake is built on the manager's party, so it can only be made once the base SetUp has
        // run.
        fake = std::make_unique<PartyTest::FakeParty>(Party());
    }
    void TearDown() override
    {
        // Each round sends the waiting calls, answers them with "[0]" and pumps again so that the
        // jobs see their answers. Five rounds are the limit, so a job that never ends cannot hang
        // the teardown.
        for (int i = 0; i < 5 && manager->GetCallDriver().GetJobCount() != 0; ++i) {
            Pump();
            while (Corvex::WorldwideCallContext* call = PendingCall()) call->SetResponse("[0]");
            Pump();
        }
        // The fake goes before the base class takes down the manager whose party it was built on.
        fake.reset();
        AccountServiceTest::TearDown();
        SteamStandIn::SetNotRunning();
    }
    WorldwidePartyService& Party() { return manager->GetPartyService(); }
    // Returns a reference into the fake's session, through which a test can edit the advertisement
    // before binding the lobby and read it again afterwards.
    Corvex::MatchInfo& Session(bool host, int32_t kind = Corvex::MatchService_Online)
    {
        Corvex::MatchInfo& match = fake->AddSession(kPlMatch, host, true);
        match.advertisement.kind = kind;
        return match;
    }
    // The platform-lobby updates sent, by the lobby ID they publish.
    std::vector<std::string> PublishedLobbies()
    {
        std::vector<std::string> out;
        // Answering a call can let a job send another one, so several frames are run. Every
        // pending call is answered, whatever its path, but only the lobby updates are recorded.
        for (int frame = 0; frame < 3; ++frame) {
            Pump();
            while (Corvex::WorldwideCallContext* call = PendingCall()) {
                if (std::string(call->GetRequest().GetPath().c_str()) == "/game/advertisement/updatePlatformLobbyID")
                    out.push_back(Param(*call, "platformlobbyID"));
                call->SetResponse("[0]");
                Pump();
            }
        }
        return out;
    }
    std::unique_ptr<PartyTest::FakeParty> fake;
};

// The first host after start-up publishes the lobby only once the platform
// has made it, and then for the session it was bound to.
TEST_F(PartyLobbyTest, TheHostPublishesTheLobbyOnceItArrives)
{
    ASSERT_EQ(SteamStandIn::GetLobbyRequests().size(), 1u) << "asked for at start-up";
    EXPECT_EQ(SteamStandIn::GetLobbyRequests()[0].type, 0);
    EXPECT_EQ(SteamStandIn::GetLobbyRequests()[0].maxMembers, 1);
    EXPECT_TRUE(Party().IsLobbyCreatePending());
    Corvex::MatchInfo& match = Session(true);
    // The session is bound while the creation is still pending. The party has to remember it, as
    // SetLobbySession is not called again once the lobby arrives.
    Party().SetLobbySession(kPlMatch);
    EXPECT_TRUE(PublishedLobbies().empty()) << "no lobby yet";
    EXPECT_EQ(SteamStandIn::GetLobbyRequests().size(), 1u) << "one request on its way is enough";

    // The creation result is delivered here and not earlier, which is why the checks above still
    // see a pending request.
    SteamAPI_RunCallbacks();
    const uint64_t lobby = Party().GetPlatformLobbyID();
    EXPECT_TRUE(WorldwidePartyService::IsValidLobbyID(lobby));
    EXPECT_FALSE(Party().IsLobbyCreatePending());
    // The ID is cut to 32 bits and written in decimal: 0x100000005 would be published as "5".
    EXPECT_EQ(PublishedLobbies(), std::vector<std::string>{std::to_string(uint32_t(lobby))});
    // Going through uint32_t keeps the stored value from being negative, so it cannot be mistaken
    // for the -1 of an advertisement without a lobby.
    EXPECT_EQ(match.advertisement.platformLobbyId, int64_t(uint32_t(lobby))) << "the low half only";
}

TEST_F(PartyLobbyTest, OnlyTheHostOfAnOnlineMatchPublishesTheLobby)
{
    struct Case {
        const char* what;
        bool host;
        int32_t kind;
        bool published;
    };
    const Case cases[] = {
        {"online host", true, Corvex::MatchService_Online, true},
        {"LAN host", true, Corvex::MatchService_LAN, false},
        {"offline host", true, Corvex::MatchService_Offline, false},
        {"online joiner", false, Corvex::MatchService_Online, false},
    };
    // With the lobby there from the start, a missing update can only come from the role or the
    // kind of match, not from a pending creation.
    SteamAPI_RunCallbacks(); // the lobby exists
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Corvex::MatchInfo& match = Session(c.host, c.kind);
        Party().SetLobbySession(kPlMatch);
        EXPECT_EQ(PublishedLobbies().size(), c.published ? 1u : 0u);
        EXPECT_EQ(match.advertisement.platformLobbyId != -1, c.published);
        // The binding is kept in the cases that publish nothing, too.
        EXPECT_EQ(Party().GetLobbySessionID(), kPlMatch);
    }
}

// The host invites into its own lobby; another station into the host's,
// rebuilt from the advertisement's low half and its own lobby's high half.
TEST_F(PartyLobbyTest, InvitationsGoToTheHostsLobby)
{
    // A joiner needs its own lobby as well, because that supplies the high half of the host's
    // lobby ID.
    SteamAPI_RunCallbacks();
    const uint64_t own = Party().GetPlatformLobbyID();
    const uint64_t hosts = SteamStandIn::MakeLobbyID(77);
    for (const bool host : {true, false}) {
        SCOPED_TRACE(host ? "host" : "joiner");
        Corvex::MatchInfo& match = Session(host);
        // Only the low half is advertised. With an own lobby of 0x500000001 and an advertised
        // 0x4D, the joiner would invite into 0x50000004D.
        if (!host) match.advertisement.platformLobbyId = int64_t(uint32_t(hosts));
        Party().SetLobbySession(kPlMatch);
        PublishedLobbies();
        const uint64_t expected = host ? own : hosts;
        const size_t before = SteamStandIn::GetLobbyInvitations().size();
        EXPECT_TRUE(Party().InvitePlatformUser(kPlFriend));
        ASSERT_EQ(SteamStandIn::GetLobbyInvitations().size(), before + 1);
        EXPECT_EQ(SteamStandIn::GetLobbyInvitations().back(), (std::pair<uint64_t, uint64_t>{expected, kPlFriend}));
        EXPECT_TRUE(Party().ShowPlatformInviteDialog());
        EXPECT_EQ(SteamStandIn::GetInviteDialogLobbies().back(), expected);
    }
}

// A refused creation leaves no lobby and nothing pending: the next
// invitation asks again and answers false.
TEST_F(PartyLobbyTest, AFailedCreationIsAskedAgainByTheNextInvitation)
{
    // The fixture's SetUp has already asked for a lobby that would succeed. Everything is taken
    // down and built again, so that the scripted refusal is in place before the new party sends
    // its request.
    TearDown();
    SteamIdentity identity;
    identity.steamId = kPlUser;
    SteamStandIn::SetRunning(identity);
    ASSERT_TRUE(SteamAPI_Init());
    SteamStandIn::ScriptLobbyCreation(2);
    AccountServiceTest::SetUp();
    fake = std::make_unique<PartyTest::FakeParty>(Party());
    SteamAPI_RunCallbacks();
    EXPECT_FALSE(Party().IsLobbyCreatePending());
    EXPECT_EQ(Party().GetPlatformLobbyID(), 0u);
    EXPECT_FALSE(Party().InvitePlatformUser(kPlFriend));
    EXPECT_FALSE(Party().ShowPlatformInviteDialog()) << "the new request is on its way";
    // One refused request and one repeat: the dialog call found the repeat pending and did not add
    // a third.
    EXPECT_EQ(SteamStandIn::GetLobbyRequests().size(), 2u);
    SteamAPI_RunCallbacks();
    EXPECT_TRUE(WorldwidePartyService::IsValidLobbyID(Party().GetPlatformLobbyID()));
    // The invitation that was answered with false is not kept and sent later when the lobby
    // arrives.
    EXPECT_TRUE(SteamStandIn::GetLobbyInvitations().empty());
}

TEST_F(PartyLobbyTest, TheLocalUserLeavingItsLobbyMakesANewOne)
{
    SteamAPI_RunCallbacks();
    const uint64_t lobby = Party().GetPlatformLobbyID();
    struct Case {
        const char* what;
        uint64_t user;
        uint64_t lobby;
        uint32_t change;
        bool replaced;
    };
    // The cases share one lobby, so the one that replaces it has to come last. Before it the lobby
    // ID and the single request must stay as they were.
    const Case cases[] = {
        {"someone else left", kPlFriend, lobby, 0x02, false},
        {"another lobby", kPlUser, lobby + 1, 0x02, false},
        {"entered", kPlUser, lobby, 0x01, false},
        {"kicked", kPlUser, lobby, 0x08, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LobbyChatUpdate_t update{};
        update.m_ulSteamIDLobby = c.lobby;
        update.m_ulSteamIDUserChanged = c.user;
        update.m_rgfChatMemberStateChange = c.change;
        SteamStandIn::PostCallback(LobbyChatUpdate_t::k_iCallback, &update, sizeof update);
        SteamAPI_RunCallbacks();
        // The old ID is cleared at once, while the new lobby is only being asked for; its result
        // comes with the next callback run.
        EXPECT_EQ(Party().GetPlatformLobbyID() == 0, c.replaced);
        EXPECT_EQ(SteamStandIn::GetLobbyRequests().size(), c.replaced ? 2u : 1u);
    }
    SteamAPI_RunCallbacks();
    EXPECT_TRUE(WorldwidePartyService::IsValidLobbyID(Party().GetPlatformLobbyID()));
    EXPECT_NE(Party().GetPlatformLobbyID(), lobby);
}

TEST_F(PartyLobbyTest, InvitationsAndJoinRequestsFromThePlatformReachTheGame)
{
    PlInvitations heard(manager->GetEventDispatcher());
    // The two callbacks use different lobby numbers, 9 and 12, so the checks below can tell which
    // one led to the event and which to the service call.
    LobbyInvite_t invite{kPlFriend, SteamStandIn::MakeLobbyID(9)};
    SteamStandIn::PostCallback(LobbyInvite_t::k_iCallback, &invite, sizeof invite);
    GameLobbyJoinRequested_t join{CSteamID(SteamStandIn::MakeLobbyID(12)), CSteamID(kPlFriend)};
    SteamStandIn::PostCallback(GameLobbyJoinRequested_t::k_iCallback, &join, sizeof join);
    SteamAPI_RunCallbacks();
    // The join request raises no invitation event; it becomes the lookup by lobby ID checked
    // below.
    ASSERT_EQ(heard.received.size(), 1u);
    EXPECT_EQ(heard.received[0].result, 0);
    EXPECT_EQ(heard.received[0].inviterPlatformID, kPlFriend);
    EXPECT_EQ(heard.received[0].lobbyID, SteamStandIn::MakeLobbyID(9));
    Pump();
    Corvex::WorldwideCallContext* call = PendingCall();
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(std::string(call->GetRequest().GetPath().c_str()), "/game/advertisement/getAdvertisementByPlatformID");
    EXPECT_EQ(Param(*call, "platformlobbyID"), std::to_string(uint32_t(SteamStandIn::MakeLobbyID(12))))
        << "the low half only";
}

// Without the platform no lobby is asked for and no invitation goes.
TEST(PartyLobbyWithoutPlatform, NoLobbyAndNoInvitations)
{
    // This test has no fixture to set the platform's state, so it is switched off before the party
    // is constructed.
    SteamStandIn::SetNotRunning();
    Corvex::EventDispatcher dispatcher;
    Corvex::MessageInterfaceSlot messages;
    WorldwidePartyService party(messages, dispatcher);
    EXPECT_FALSE(party.IsLobbyCreatePending());
    EXPECT_FALSE(party.InvitePlatformUser(kPlFriend));
    EXPECT_FALSE(party.ShowPlatformInviteDialog());
    EXPECT_TRUE(SteamStandIn::GetLobbyRequests().empty());
}

} // namespace
