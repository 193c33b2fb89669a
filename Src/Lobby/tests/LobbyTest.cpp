/*
 * Checks how a lobby routes its two kinds of messages: input events and net events go to handlers,
 * output events go to listeners. The probes append "name:code" to a log shared within a test, so
 * comparing one vector proves who was called, how often and in what order. Handlers are handed
 * over to the lobby, while listeners stay with the test and are registered by address. The tests
 * cover exclusive mode, changes to the listener list during delivery, nested posting, and what
 * reaches the application.
 */
#include "Src/Lobby/Lobby.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Debug/Debug.h"
#include "Src/GameObj/NetEvent.h"
#include "Src/GameObj/tests/RecordingApplication.h"
#include "corvex/internal/core/Event.h"

namespace {

// A handler with fixed answers that records the input codes it receives.
class ProbeHandler final : public Lobby::LobbyHandler {
public:
    ProbeHandler(Lobby& lobby, std::string name, bool exclusive, std::vector<std::string>& log)
        : LobbyHandler(lobby), m_name(std::move(name)), m_exclusive(exclusive), m_log(log)
    {}
    void HandleInputEvent(const LobbyInputEvent& event) override
    {
        // The entry is written before the callback runs, so whatever the callback triggers appears
        // after it in the log. The expected orders of the nested tests rely on this.
        m_log.push_back(m_name + ":" + std::to_string(event.GetCode()));
        if (onInput) onInput(event);
    }
    void OnNetEvent(const Net::Event& event) override
    {
        m_log.push_back(m_name + ":net" + std::to_string(event.GetType()));
    }
    bool IsExclusive() override { return m_exclusive; }
    bool IsActive() override { return true; }
    // Optional: calling an empty std::function throws, hence the test before the call. Tests set
    // it to make the handler act in the middle of a dispatch.
    std::function<void(const LobbyInputEvent&)> onInput;

private:
    std::string m_name;
    bool m_exclusive;
    std::vector<std::string>& m_log;
};

class ProbeListener final : public Lobby::LobbyListener {
public:
    ProbeListener(std::string name, std::vector<std::string>& log) : m_name(std::move(name)), m_log(log) {}
    void OnLobbyEvent(const LobbyOutputEvent& event) override
    {
        m_log.push_back(m_name + ":" + std::to_string(event.GetCode()));
        if (onEvent) onEvent(event);
    }
    std::function<void(const LobbyOutputEvent&)> onEvent;

private:
    std::string m_name;
    // A reference, so the log has to outlive the probe; the tests declare it first.
    std::vector<std::string>& m_log;
};

TEST(Lobby, CreateByKind)
{
    struct Case {
        int32_t kind;
        bool made;
    };
    // Covers the valid kinds 0 to 2 and the values just outside on both sides, which must give
    // null instead of some default lobby.
    for (const Case c : {Case{0, true}, Case{1, true}, Case{2, true}, Case{3, false}, Case{-1, false}}) {
        SCOPED_TRACE(c.kind);
        std::unique_ptr<Lobby> lobby = Lobby::Create(c.kind);
        ASSERT_EQ(lobby != nullptr, c.made);
        if (lobby) {
            EXPECT_EQ(lobby->GetType(), c.kind);
        }
    }
}

TEST(Lobby, ExclusiveModeReachesOnlyExclusiveHandlersUntilTheGameStopsOrIsLeft)
{
    struct Case {
        const char* what;
        int32_t code;
    };
    // A machine that cannot start the game the others start leaves it while
    // the lobby is exclusive: the set-up handler must hear that.
    const Case cases[] = {
        {"the game stops", LIE_StopGame}, {"quit", LIE_QuitGame}, {"quit as a peer", LIE_QuitGamePeer}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> log;
        std::unique_ptr<Lobby> lobby = Lobby::Create(Lobby::kGameSpy);
        auto setup = std::make_unique<ProbeHandler>(*lobby, "setup", false, log);
        // Taken before ownership moves to the lobby. It stays usable as long as the lobby keeps
        // the handler, and lets the test change the callback later.
        ProbeHandler* setupRaw = setup.get();
        lobby->AddHandler(std::move(setup));
        lobby->AddHandler(std::make_unique<ProbeHandler>(*lobby, "badge", true, log));

        lobby->HandleInputEvent(LobbyInputEvent_Think());
        // Outside exclusive mode both handlers hear the event, in the order they were added.
        EXPECT_EQ(log, (std::vector<std::string>{"setup:67", "badge:67"}));

        log.clear();
        // Turns exclusive mode on from inside a dispatch, while event 5 is still being delivered.
        setupRaw->onInput = [setupRaw](const LobbyInputEvent&) { setupRaw->SetLobbyExclusive(true); };
        lobby->HandleInputEvent(LobbyInputEvent(5)); // the game starts
        // Without this, the setup handler would ask for exclusive mode again on the closing event
        // it must hear below.
        setupRaw->onInput = nullptr;
        lobby->HandleInputEvent(LobbyInputEvent_Think());
        lobby->OnNetEvent(Net::GameDataEvent());
        // Event 5 reaches both. After it, the think (67) and the net event (net4) reach only the
        // badge handler, so the filter covers net events as well as input events.
        EXPECT_EQ(log, (std::vector<std::string>{"setup:5", "badge:5", "badge:67", "badge:net4"}));

        log.clear();
        const std::string code = std::to_string(c.code);
        lobby->HandleInputEvent(LobbyInputEvent(c.code));
        EXPECT_FALSE(lobby->IsExclusive());
        // The closing event itself must already reach the non-exclusive setup handler, not just
        // the events that follow it.
        EXPECT_EQ(log, (std::vector<std::string>{"setup:" + code, "badge:" + code}));
    }
}

TEST(Lobby, LocalLobbiesAnswerPatchQueryAndConnectOnFirstThink)
{
    for (int32_t kind : {Lobby::kLAN, Lobby::kDirectConnection}) {
        SCOPED_TRACE(kind);
        std::vector<std::string> log;
        std::unique_ptr<Lobby> lobby = Lobby::Create(kind);
        ProbeListener form("form", log);
        lobby->AddListener(&form);
        lobby->HandleInputEvent(LobbyInputEvent(LIE_CheckForPatch));
        lobby->HandleInputEvent(LobbyInputEvent_Think());
        lobby->HandleInputEvent(LobbyInputEvent_Think());
        // The patch query is answered with output 4 and the first think posts 0. The second think
        // adds nothing, so connecting is reported once.
        EXPECT_EQ(log, (std::vector<std::string>{"form:4", "form:0"}));
        // The lobby holds the listener by address, and the form is destroyed before the lobby, so
        // it is taken off the list first.
        lobby->RemoveListener(&form);
    }
}

TEST(Lobby, DeliveryUsesASnapshotOfTheListeners)
{
    std::vector<std::string> log;
    std::unique_ptr<Lobby> lobby = Lobby::Create(Lobby::kLAN);
    ProbeListener a("a", log), b("b", log), c("c", log), late("late", log);
    lobby->AddListener(&a);
    lobby->AddListener(&a); // listed once
    lobby->AddListener(&b);
    lobby->AddListener(&c);
    EXPECT_EQ(lobby->GetListenerCount(), 3u);
    // Runs while record 29 is being delivered to a, b and c. Membership is checked again at each
    // step, so c drops out although it was in the snapshot, and b is not skipped when a leaves the
    // list ahead of it.
    a.onEvent = [&](const LobbyOutputEvent&) {
        lobby->RemoveListener(&a); // itself: the others still get the record
        lobby->RemoveListener(&c); // a later one: skipped
        lobby->AddListener(&late); // added meanwhile: waits for the next record
    };
    lobby->PostOutputEvent(LobbyOutputEvent(29));
    EXPECT_EQ(log, (std::vector<std::string>{"a:29", "b:29"}));
}

TEST(Lobby, DisconnectWithoutListenersClosesTheSessionInTheFrontEnd)
{
    RecordingApplication app;
    std::unique_ptr<Lobby> lobby = Lobby::Create(Lobby::kLAN);
    // With nobody listening, the lobby itself has the application close the session. The later
    // posts leave the count at 1.
    lobby->PostOutputEvent(LobbyOutputEvent_Disconnected(3));
    EXPECT_EQ(app.closeNetSessionCalls, 1);
    app.inFrontEnd = false; // while a game runs nothing happens here
    lobby->PostOutputEvent(LobbyOutputEvent_Disconnected(3));
    lobby->PostOutputEvent(LobbyOutputEvent(29));
    EXPECT_EQ(app.closeNetSessionCalls, 1);
}

TEST(Lobby, NestedInputDispatchRunsToItsEndFirst)
{
    std::vector<std::string> log;
    std::unique_ptr<Lobby> lobby = Lobby::Create(Lobby::kGameSpy);
    auto first = std::make_unique<ProbeHandler>(*lobby, "first", false, log);
    // The raw pointer is captured now because the unique_ptr is moved into the lobby below and
    // would be null by the time the callback runs.
    first->onInput = [raw = first.get()](const LobbyInputEvent& event) {
        // The code check also stops recursion: the posted event comes back to this same handler,
        // and posting again without a condition would never end.
        if (event.GetCode() == LIE_StartGame) raw->PostInputEvent(LobbyInternalInputEvent_BadgeTransferFinished());
    };
    lobby->AddHandler(std::move(first));
    lobby->AddHandler(std::make_unique<ProbeHandler>(*lobby, "second", false, log));
    lobby->HandleInputEvent(LobbyInputEvent_StartGame());
    // Posting delivers at once instead of queueing. Event 68 goes to both handlers while 12 is
    // still with the first, so the second handler sees 68 before 12, the reverse of the order in
    // which they were raised.
    EXPECT_EQ(log, (std::vector<std::string>{"first:12", "first:68", "second:68", "second:12"}));
}

TEST(Lobby, RecordPostedDuringDeliveryReachesEveryListenerInsideTheFirstCall)
{
    std::vector<std::string> log;
    std::unique_ptr<Lobby> lobby = Lobby::Create(Lobby::kDirectConnection);
    ProbeListener a("a", log), b("b", log);
    lobby->AddListener(&a);
    lobby->AddListener(&b);
    a.onEvent = [&](const LobbyOutputEvent& event) {
        if (event.GetCode() == LOE_GameStarting) lobby->PostOutputEvent(LobbyOutputEvent_GameStart());
    };
    lobby->PostOutputEvent(LobbyOutputEvent_GameStarting());
    // Output records nest in the same way: b receives 25 before 24. A listener cannot assume that
    // the starting record arrives ahead of the start record.
    EXPECT_EQ(log, (std::vector<std::string>{"a:24", "a:25", "b:25", "b:24"}));
    lobby->RemoveListener(&a);
    lobby->RemoveListener(&b);
}

TEST(Lobby, NetworkGameStartIsTracedAndCloseReachesTheApplication)
{
    RecordingApplication app;
    std::unique_ptr<Lobby> lobby = Lobby::Create(Lobby::kLAN);
    // The sink has to exist before the call whose trace it is meant to catch.
    db::CaptureSink sink;
    lobby->StartNetworkGame();
    EXPECT_TRUE(sink.Contains("Network GAME -- Start Network game"));
    lobby->CloseNetSession();
    EXPECT_EQ(app.closeNetSessionCalls, 1);
}

// The local lobbies' own handlers under the filter: while a game starts the
// chat is deaf, and the stop reaches it again.
TEST(Lobby, LocalLobbiesChatIsDeafInExclusiveMode)
{
    for (int32_t kind : {Lobby::kLAN, Lobby::kDirectConnection}) {
        SCOPED_TRACE(kind);
        std::vector<std::string> log;
        std::unique_ptr<Lobby> lobby = Lobby::Create(kind);
        auto setup = std::make_unique<ProbeHandler>(*lobby, "setup", false, log);
        ProbeHandler* setupRaw = setup.get();
        // Added after the handlers the lobby was created with, which is why the form's chat output
        // is logged ahead of the setup entry for the same event.
        lobby->AddHandler(std::move(setup));
        ProbeListener form("form", log);
        lobby->AddListener(&form);
        lobby->HandleInputEvent(LobbyInputEvent_ChatInfoMessage(kLobbyChatGame, u"System", u"one"));
        setupRaw->SetLobbyExclusive(true);
        lobby->HandleInputEvent(LobbyInputEvent_ChatInfoMessage(kLobbyChatGame, u"System", u"two"));
        lobby->HandleInputEvent(LobbyInputEvent_StopGame());
        // Message "one" gives form:6 and setup:21. Message "two" leaves no entry, since neither
        // the chat nor the setup handler hears it. The second form:6 therefore comes from the
        // stop, which the chat handler receives again and answers with a chat output of its own
        // before setup logs 44.
        EXPECT_EQ(log, (std::vector<std::string>{"form:6", "setup:21", "form:6", "setup:44"}));
        lobby->RemoveListener(&form);
    }
}

} // namespace
