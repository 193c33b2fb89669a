// The internet lobby's host and join go through the online service first:
// the set-up handler hosts or joins only once the service answered (a
// join at the relay the service named, never at the advertised address),
// and a refusal reaches the forms as the join/host result.
#include "Src/Lobby/GameSpyServiceMatch.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Src/Lobby/LobbyEvents.h"
#include "Src/Lobby/LobbyGameDescription.h"
#include "Src/Lobby/LobbyGameSpyGameDescription.h"
#include "Src/Lobby/LobbyNERDBasedGameSetupHandler.h"
#include "Src/Lobby/tests/LobbyHandlerTestSupport.h"

namespace {

// The service as the test scripts it: what was asked, and the answer Poll
// gives.
struct ServiceMatchScript {
    // With false, Take hands a host request back to its caller and records nothing here.
    bool available = true;
    // What StartHost and StartJoin return. The request is recorded before the return, so a refused
    // start still shows up in asked.
    bool starts = true;
    // A pending answer keeps the request waiting through Think; tests switch it to kDone or
    // kFailed between two calls.
    GameSpyServiceMatch::Service::State answer = GameSpyServiceMatch::Service::State::kPending;
    std::string address;
    // Poll hands this out whatever the state. Only the failure cases read meaning into it: 12 on a
    // join becomes the result {3, 2}, -1 becomes {1, 0}.
    int32_t code = -1;
    // MarkStarted adds "started" too. Entries stand in call order, so back() is the latest call
    // made to the service.
    std::vector<std::string> asked; // "host <name> <password> <slots>", "join <id> <password>", "cancel"
};

// Answers from a script it only refers to. The object itself is moved into GameSpyServiceMatch, so
// a test steers it by changing the fixture's script; that script must outlive it.
class ScriptedServiceMatch final : public GameSpyServiceMatch::Service {
public:
    explicit ScriptedServiceMatch(ServiceMatchScript& script) : m_script(script) {}
    bool IsAvailable() override { return m_script.available; }
    bool StartHost(const std::u16string& gameName, const std::u16string& password, int32_t slots) override
    {
        // An empty password still leaves its two spaces, as in "host g  2".
        m_script.asked.push_back("host " + Narrow(gameName) + " " + Narrow(password) + " " + std::to_string(slots));
        return m_script.starts;
    }
    bool StartJoin(uint64_t matchId, const std::u16string& password) override
    {
        m_script.asked.push_back("join " + std::to_string(matchId) + " " + Narrow(password));
        return m_script.starts;
    }
    State Poll(std::string& address, int32_t& code) override
    {
        // Both outputs are filled in every state, pending included, so the caller has to go by the
        // returned state.
        address = m_script.address;
        code = m_script.code;
        return m_script.answer;
    }
    void Cancel() override { m_script.asked.push_back("cancel"); }
    void MarkStarted() override { m_script.asked.push_back("started"); }

private:
    // Takes each UTF-16 unit down to one char, which keeps the ASCII names used here intact.
    static std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }
    ServiceMatchScript& m_script;
};

// A game of the service's list, as the join form hands it on.
LobbyGameDescription ServiceListedGame(uint64_t id, const std::u16string& name)
{
    GSLobbySessionDesc session;
    session.sessionId = id;
    session.gameName = name;
    session.passwordFlag = 1;
    return LobbyGameDescription(std::make_shared<LobbyGameSpyGameDescription>(session));
}

// Keeps result and detail as one pair per report, so that a doubled report fails a comparison as
// much as a missing one.
struct JoinHostResults final : public Lobby::LobbyListener {
    void OnLobbyEvent(const LobbyOutputEvent& event) override
    {
        // The code has to be checked before the cast, which is valid for this one event class
        // only.
        if (event.GetCode() != LOE_JoinHostResult) return;
        const auto& result = static_cast<const LobbyOutputEvent_JoinHostResult&>(event);
        results.push_back({result.result, result.detail});
    }
    std::vector<std::pair<int32_t, int32_t>> results;
};

// Members are destroyed in reverse order of declaration: serviceMatch goes before the script and
// the lobby it refers to, so both must stay declared above it.
class GameSpyServiceMatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        lobby.AddListener(&heard);
        // The real set-up handler sits in the lobby, so a forwarded join ends as a recorded dial
        // in the fake match.
        auto handler = std::make_unique<LobbyNERDBasedGameSetupHandler>(lobby);
        lobby.AddHandler(std::move(handler));
        serviceMatch = std::make_unique<GameSpyServiceMatch>(
            lobby,
            [this](const LobbyInputEvent& event) {
                forwarded.push_back(event.GetCode());
                // The event carries bare pointers. The texts are copied here, while the event is
                // alive, because the tests compare them after Think has returned.
                if (event.GetCode() == LIE_HostGame) {
                    const auto& host = static_cast<const LobbyInputEvent_HostGame&>(event);
                    hostedPassword = host.password != nullptr ? host.password : u"";
                    hostedName = host.gameName != nullptr ? host.gameName : u"";
                }
                lobby.HandleInputEvent(event);
            },
            std::make_unique<ScriptedServiceMatch>(script));
    }
    // heard is destroyed before the lobby, so it has to be taken off the lobby's list first.
    void TearDown() override { lobby.RemoveListener(&heard); }

    GameInfoApplication app;
    FakeOnlineMatch match;
    SendingLobby lobby;
    JoinHostResults heard;
    ServiceMatchScript script;
    std::unique_ptr<GameSpyServiceMatch> serviceMatch;
    std::vector<int32_t> forwarded;
    std::u16string hostedPassword;
    std::u16string hostedName;
};

TEST_F(GameSpyServiceMatchTest, AHostedGameIsHostedByTheServiceBeforeTheSetUpHandlerHostsIt)
{
    // True from Take means the request is held here and the caller must not pass it on; false
    // leaves it to the set-up handler.
    ASSERT_TRUE(serviceMatch->Take(LobbyInputEvent_HostGame(u"Newcomer", u"Evening", u"secret", 4)));
    EXPECT_EQ(script.asked, (std::vector<std::string>{"host Evening secret 4"}));
    serviceMatch->Think();
    EXPECT_TRUE(forwarded.empty()) << "the service has not answered";
    EXPECT_TRUE(serviceMatch->IsWaiting());
    // A second request while the service is asked is dropped.
    EXPECT_TRUE(serviceMatch->Take(LobbyInputEvent_HostGame(u"Newcomer", u"Other", u"", 4)));
    // The dropped request never reached the service, yet Take returned true, so it does not slip
    // through to the set-up handler either.
    EXPECT_EQ(script.asked.size(), 1u);

    script.answer = GameSpyServiceMatch::Service::State::kDone;
    serviceMatch->Think();
    EXPECT_EQ(forwarded, (std::vector<int32_t>{LIE_HostGame}));
    EXPECT_EQ(hostedName, u"Evening");
    EXPECT_EQ(hostedPassword, u"secret");
    EXPECT_FALSE(serviceMatch->IsWaiting());
    EXPECT_TRUE(heard.results.empty());

    // The host's start tells the service; a joiner's does not.
    EXPECT_FALSE(serviceMatch->Take(LobbyInputEvent_StartGame()));
    // The fake match is not the host yet, so the last recorded call is still the host request.
    EXPECT_EQ(script.asked.back(), "host Evening secret 4");
    match.host = true;
    EXPECT_FALSE(serviceMatch->Take(LobbyInputEvent_StartGame()));
    EXPECT_EQ(script.asked.back(), "started");
}

TEST_F(GameSpyServiceMatchTest, AListedGameIsJoinedAtTheRelayTheServiceNamesNotAtItsAdvertisedAddress)
{
    match.accountSignedIn = true;
    // The fake advertises the same game at a different address, so the target check below can tell
    // the relay from the advertised one.
    match.advertised[u"Evening"] = "203.0.113.9:6112";
    ASSERT_TRUE(serviceMatch->Take(LobbyInputEvent_JoinGame(ServiceListedGame(77, u"Evening"), u"secret", 0)));
    // The service is asked by the id from its own list, not by the game's name.
    EXPECT_EQ(script.asked, (std::vector<std::string>{"join 77 secret"}));
    serviceMatch->Think();
    EXPECT_TRUE(match.joins.empty()) << "nothing dialled before the admission";

    script.answer = GameSpyServiceMatch::Service::State::kDone;
    script.address = "127.0.0.1:6320";
    serviceMatch->Think();
    EXPECT_EQ(forwarded, (std::vector<int32_t>{LIE_JoinGame}));
    ASSERT_EQ(match.joins.size(), 1u);
    EXPECT_EQ(match.joins[0].target, "127.0.0.1:6320");
    EXPECT_EQ(match.joins[0].password, u"secret");
}

// The service's refusals reach the forms as the set-up handler's own
// results would; nothing is hosted or dialled.
TEST_F(GameSpyServiceMatchTest, RefusalsReachTheFormsAsJoinHostResults)
{
    using State = GameSpyServiceMatch::Service::State;
    struct Case {
        const char* what;
        bool host;
        bool starts;
        int32_t code;
        std::pair<int32_t, int32_t> result;
    };
    // A code matters only once the call has started. For the wrong password, the start succeeds,
    // Think polls kFailed with 12, and the forms get result 3 with detail 2; the other four end in
    // {1, 0}.
    const Case cases[] = {
        {"host not started", true, false, -1, {1, 0}},  {"host refused", true, true, -1, {1, 0}},
        {"join not started", false, false, -1, {1, 0}}, {"join: wrong password", false, true, 12, {3, 2}},
        {"join: no answer", false, true, -1, {1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        heard.results.clear();
        forwarded.clear();
        // Set before Take, which calls StartHost or StartJoin at once.
        script.starts = c.starts;
        script.answer = State::kFailed;
        script.code = c.code;
        if (c.host) {
            EXPECT_TRUE(serviceMatch->Take(LobbyInputEvent_HostGame(u"h", u"g", u"pw", 2)));
        } else {
            EXPECT_TRUE(serviceMatch->Take(LobbyInputEvent_JoinGame(ServiceListedGame(5, u"g"), u"pw", 0)));
        }
        // Think also runs where the start itself failed. Comparing with a list of one pair shows
        // that such a request is not reported a second time.
        serviceMatch->Think();
        EXPECT_EQ(heard.results, (std::vector<std::pair<int32_t, int32_t>>{c.result}));
        EXPECT_TRUE(forwarded.empty());
        EXPECT_FALSE(serviceMatch->IsWaiting());
    }
    EXPECT_TRUE(match.joins.empty());
}

// What the service has no part in goes straight on: a game named by
// address, a machine without the service, and a quit drops the call.
TEST_F(GameSpyServiceMatchTest, DirectGamesAndAnAbsentServiceAreLeftToTheSetUpHandler)
{
    // A game described by a host address has no id in the service's list, so there is nothing to
    // ask the service about.
    auto direct = std::make_shared<LobbyLANGameDescription>();
    direct->SetHostAddress("192.0.2.4:6200");
    EXPECT_FALSE(serviceMatch->Take(LobbyInputEvent_JoinGame(LobbyGameDescription(direct), u"", 0)));
    EXPECT_FALSE(serviceMatch->Take(LobbyInputEvent_ListGames(true)));
    script.available = false;
    EXPECT_FALSE(serviceMatch->Take(LobbyInputEvent_HostGame(u"h", u"g", u"", 2)));
    EXPECT_TRUE(script.asked.empty());

    script.available = true;
    ASSERT_TRUE(serviceMatch->Take(LobbyInputEvent_HostGame(u"h", u"g", u"", 2)));
    // A quit cancels the waiting call but still returns false, since the set-up handler has to act
    // on the quit as well.
    EXPECT_FALSE(serviceMatch->Take(LobbyInputEvent_QuitGame()));
    EXPECT_EQ(script.asked.back(), "cancel");
    EXPECT_FALSE(serviceMatch->IsWaiting());
    // The service's yes arrives after the quit; forwarding it now would host a game the player has
    // left.
    script.answer = GameSpyServiceMatch::Service::State::kDone;
    serviceMatch->Think();
    EXPECT_TRUE(forwarded.empty());
}

} // namespace
