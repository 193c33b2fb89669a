/*
 * Drives a LAN lobby with input events, hand-made announcement events and real loopback datagrams,
 * then checks the game-list reports that come out, when its socket is open and when the net
 * session is closed. Time is read from a clock the tests set by hand, so expiry and resend
 * intervals are checked to the millisecond, while datagrams need real time and are polled for. The
 * lobby reaches its application, match service and clock through process-wide state, so the fakes
 * are created before the lobby and the clock is put back at the end. Listeners are registered by
 * raw pointer and must either outlive the lobby or be removed first.
 */
#include "Src/Lobby/LobbyLAN.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Engine/Debug/Debug.h"
#include "Engine/Plat/Time.h"
#include "Engine/TestSupport/TempFolder.h"
#include "Src/GameSetup/AppConfig.h"
#include "Src/Lobby/LanAnnouncement.h"
#include "Src/Lobby/LanAnnouncementSocket.h"
#include "Src/Lobby/LobbyNERDBasedGameSetupHandler.h"
#include "Src/Lobby/tests/LobbyHandlerTestSupport.h"

namespace {

// Both texts are counted in captured trace output, so rewording the lobby's trace means changing
// them here too.
constexpr const char* kRestartTrace = "Lobby - in lobby handler restarting session on think";
constexpr const char* kStartTrace = "Network GAME -- Start Network game";

// Listens on a port of its own (the system picks it), so no other test or
// machine is heard.
LanAnnouncementSettings PrivatePort()
{
    LanAnnouncementSettings settings;
    // The loopback broadcast address keeps the datagrams on this machine.
    settings.broadcastAddress = "127.255.255.255";
    // With port 0 the real number is known only once the socket is open, so a sender has to take
    // it from GetListeningPort() of the listening lobby.
    settings.port = 0;
    return settings;
}

std::vector<uint8_t> AnnouncementBytes(uint64_t id, const char16_t* scenario = u"Ridge", uint16_t port = 6001)
{
    LanAnnouncement a;
    a.gameId = id;
    a.joinPort = port;
    // The name ends in the last digit of the id: 2 gives "Game 2", and so would 12. Tests that
    // tell games apart by name need ids with different last digits.
    a.gameName = u"Game " + std::u16string(1, static_cast<char16_t>(u'0' + id % 10));
    a.maxPlaces = 2;
    a.summary.scenarioName = scenario;
    return WriteLanAnnouncement(a);
}

// What a listener heard of the game list, one line per report.
class GameListListener final : public Lobby::LobbyListener {
public:
    void OnLobbyEvent(const LobbyOutputEvent& event) override
    {
        // Added and updated games arrive in the same event type, so they share a case and the code
        // alone picks the word. The casts rely on the code matching the type.
        switch (event.GetCode()) {
        case LOE_RoomGameAdded:
        case LOE_RoomGameUpdated: {
            const LobbyGameDescription& game = *static_cast<const LobbyOutputEvent_RoomGame&>(event).game;
            log.push_back((event.GetCode() == LOE_RoomGameAdded ? "added " : "updated ") +
                          std::to_string(game.GetId()));
            // An update is not kept again. The handle stored at the add is expected to show the
            // refreshed values, so the number of kept handles equals the number of adds.
            if (event.GetCode() == LOE_RoomGameAdded) kept.push_back(game);
            break;
        }
        case LOE_RoomGameRemoved:
            log.push_back("removed " +
                          std::to_string(static_cast<const LobbyOutputEvent_RoomGameRemoved&>(event).gameId));
            break;
        default: break;
        }
    }
    // Hands over the reports and leaves the log empty, so each check sees only what came since the
    // last one. The kept handles stay.
    std::vector<std::string> TakeLog() { return std::exchange(log, {}); }
    std::vector<std::string> log;
    std::vector<LobbyGameDescription> kept; // handles of the added games
};

// Member order matters here: the lobby is declared last and so destroyed first, while the listener
// that hears its final removals and the application it may close the session through still exist.
class LobbyLANTest : public ::testing::Test {
protected:
    LobbyLANTest()
    {
        // The clock reads a member of this fixture, so the destructor must put the default back
        // before the object is gone, or a later test would read freed memory.
        Plat::Time::SetClock([this] { return m_nanoseconds; });
        lobby.AddListener(&listener);
    }
    ~LobbyLANTest() override { Plat::Time::SetClock({}); }

    // Only moves the clock, so At(0.5) makes it read 500'000'000 ns. Nothing expires until the
    // next Think().
    void At(double seconds) { m_nanoseconds = static_cast<uint64_t>(seconds * 1e9); }
    // Hands the lobby an announcement as if a datagram had come from this machine. It goes round
    // the socket, so it also works when no session is open and needs no waiting.
    void Hear(uint64_t id, const char16_t* scenario = u"Ridge")
    {
        lobby.OnNetEvent(LanAnnouncementEvent(AnnouncementBytes(id, scenario), "127.0.0.1"));
    }
    void Think() { lobby.HandleInputEvent(LobbyInputEvent_Think()); }
    void Initialise() { lobby.HandleInputEvent(LobbyInputEvent_Initialise(u"me", u"", u"", 0)); }

    uint64_t m_nanoseconds = 0;
    GameInfoApplication app;
    FakeOnlineMatch services;
    GameListListener listener;
    LobbyLAN lobby{PrivatePort()};
};

// The id decides between adding and refreshing: the third announcement repeats id 1 with another
// scenario, so it is reported as an update and no third game is listed.
TEST_F(LobbyLANTest, AnnouncementsAddNewGamesAndRefreshListedOnes)
{
    Initialise();
    Hear(1);
    Hear(2);
    Hear(1, u"Valley");
    EXPECT_EQ(listener.TakeLog(), (std::vector<std::string>{"added 1", "added 2", "updated 1"}));
    ASSERT_EQ(listener.kept.size(), 2u);
    EXPECT_EQ(listener.kept[0].GetScenarioName(), u"Valley") << "the listed game is read again";
    // The address is put together from two sources: the sender's address of the event and the join
    // port inside the announcement, 6001 by default.
    EXPECT_EQ(listener.kept[0].GetHostAddress(), "127.0.0.1:6001");
    EXPECT_EQ(listener.kept[1].GetGameName(), u"Game 2");
}

TEST_F(LobbyLANTest, MalformedAnnouncementsAreDropped)
{
    Initialise();
    db::CaptureSink sink;
    std::vector<uint8_t> bytes = AnnouncementBytes(1);
    // One byte short is enough to make the announcement unreadable.
    bytes.pop_back();
    lobby.OnNetEvent(LanAnnouncementEvent(bytes, "127.0.0.1"));
    lobby.OnNetEvent(LanAnnouncementEvent(AnnouncementBytes(1), "")); // no source to join
    EXPECT_TRUE(listener.TakeLog().empty());
    // The trace names the sender, so only the shortened announcement counts here. The one without
    // a source is dropped as well but does not match this text.
    EXPECT_EQ(sink.Count("Lobby - in lobby handler dropped a malformed game announcement from 127.0.0.1"), 1u);
}

// The limit is exclusive. Game 1, heard at 0.0, is exactly 5 s old at 5.0 and stays, then goes at
// 5.01. Game 2, heard at 0.5, stays at 5.5 and goes at 5.52.
TEST_F(LobbyLANTest, GamesExpireMoreThanFiveSecondsAfterTheirLastAnnouncement)
{
    Initialise();
    At(0.0);
    Hear(1);
    At(0.5);
    Hear(2);
    // Throws away the two "added" reports so that the steps compare removals only.
    listener.TakeLog();
    struct Step {
        double at;
        std::vector<std::string> removed;
    };
    // The steps build on each other: the clock only moves forward, and a game removed in one step
    // must not be reported again in the next.
    const Step steps[] = {
        {5.0, {}},
        {5.01, {"removed 1"}},
        {5.5, {}},
        {5.52, {"removed 2"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.at);
        At(step.at);
        Think();
        EXPECT_EQ(listener.TakeLog(), step.removed);
    }
}

// At 8.0 the game is 8 s past its first announcement but only 4 s past its second, so its age must
// be counted from the latest one.
TEST_F(LobbyLANTest, AnAnnouncementKeepsItsGameListed)
{
    Initialise();
    Hear(1);
    At(4.0);
    Hear(1);
    At(8.0);
    Think();
    EXPECT_EQ(listener.TakeLog(), (std::vector<std::string>{"added 1", "updated 1"}));
}

// Neither an initialise event nor a match provides a session here, so a think clears even games
// heard a moment ago, without waiting for the five seconds.
TEST_F(LobbyLANTest, WithoutASessionEveryThinkEmptiesTheList)
{
    db::CaptureSink sink;
    Hear(1);
    Hear(2);
    Think();
    EXPECT_EQ(listener.TakeLog(), (std::vector<std::string>{"added 1", "added 2", "removed 1", "removed 2"}));
    EXPECT_EQ(sink.Count(kRestartTrace), 1u);
    // The same id is reported as added again, not updated, because the previous think took it off
    // the list.
    Hear(1);
    Think();
    EXPECT_EQ(listener.TakeLog(), (std::vector<std::string>{"added 1", "removed 1"}));
    // A think without a session traces a restart, yet no socket opens until an initialise event
    // has asked for one.
    EXPECT_EQ(lobby.GetListeningPort(), 0) << "nobody asked for the session yet";
}

// Being in a match counts as having a session even though the lobby was not initialised, so the
// think neither clears the list nor traces a restart.
TEST_F(LobbyLANTest, ARunningMatchIsASession)
{
    services.inMatch = true;
    db::CaptureSink sink;
    Hear(1);
    Think();
    EXPECT_EQ(listener.TakeLog(), (std::vector<std::string>{"added 1"}));
    EXPECT_EQ(sink.Count(kRestartTrace), 0u);
}

// Follows the socket through a whole cycle: open after initialising, port 0 after the list
// request, open again after one think. The restart works without a new initialise event because
// the lobby was initialised before.
TEST_F(LobbyLANTest, ListGamesClosesTheSessionAndTheNextThinkRestartsIt)
{
    db::CaptureSink sink;
    Initialise();
    Initialise(); // already running: not started again
    EXPECT_EQ(sink.Count(kStartTrace), 1u);
    EXPECT_NE(lobby.GetListeningPort(), 0);
    Hear(1);

    lobby.HandleInputEvent(LobbyInputEvent_ListGames());
    EXPECT_EQ(app.closeNetSessionCalls, 1);
    EXPECT_EQ(lobby.GetListeningPort(), 0);
    Think();
    EXPECT_EQ(listener.TakeLog(), (std::vector<std::string>{"added 1", "removed 1"}));
    EXPECT_EQ(sink.Count(kRestartTrace), 1u);
    EXPECT_NE(lobby.GetListeningPort(), 0) << "listening again";
    // The session is back, so another think must not restart it; the count stays at 1.
    Think();
    EXPECT_EQ(sink.Count(kRestartTrace), 1u);
}

TEST_F(LobbyLANTest, DestructionReportsEveryListedGameRemovedAfterClosingTheSession)
{
    // A lobby of its own, since the fixture's cannot be destroyed inside the test. The listener is
    // registered with both, but the fixture's lobby hears nothing here and adds no reports.
    auto own = std::make_unique<LobbyLAN>(PrivatePort());
    own->AddListener(&listener);
    own->HandleInputEvent(LobbyInputEvent_Initialise(u"me", u"", u"", 0));
    own->OnNetEvent(LanAnnouncementEvent(AnnouncementBytes(3), "127.0.0.1"));
    own->OnNetEvent(LanAnnouncementEvent(AnnouncementBytes(4), "127.0.0.1"));
    own.reset();
    EXPECT_EQ(listener.TakeLog(), (std::vector<std::string>{"added 3", "added 4", "removed 3", "removed 4"}));
    EXPECT_EQ(app.closeNetSessionCalls, 1);
}

// While the set-up handler is exclusive, game 1 stays listed at 10 s although it is past its five,
// and the announcement of game 2 is ignored. After the stop event the next think expires game 1;
// game 2 was not listed, so no removal is reported for it.
TEST_F(LobbyLANTest, AGameRunningLeavesTheListAlone)
{
    Initialise();
    Hear(1);
    lobby.GetSetupHandler().SetLobbyExclusive(true);
    At(10.0);
    Think();
    Hear(2);
    EXPECT_EQ(listener.TakeLog(), (std::vector<std::string>{"added 1"}));
    lobby.HandleInputEvent(LobbyInputEvent_StopGame());
    Think();
    EXPECT_EQ(listener.TakeLog(), (std::vector<std::string>{"removed 1"}));
}

// ---- the local lobbies' prologue, handler sets and destruction

class LanOrderProbe final : public Lobby::LobbyHandler {
public:
    // Writes to the same log as LanOrderListener, so the order of entries shows who was served
    // first. The lobby owns the probe, so the log must outlive the lobby.
    LanOrderProbe(Lobby& lobby, std::vector<std::string>& log) : LobbyHandler(lobby), m_log(log) {}
    void HandleInputEvent(const LobbyInputEvent& event) override
    {
        m_log.push_back("handler:" + std::to_string(event.GetCode()));
    }
    bool IsExclusive() override { return false; }
    bool IsActive() override { return true; }

private:
    std::vector<std::string>& m_log;
};

// The listening half of the order check; "form:" entries are output events, "handler:" entries are
// input events.
class LanOrderListener final : public Lobby::LobbyListener {
public:
    explicit LanOrderListener(std::vector<std::string>& log) : m_log(log) {}
    void OnLobbyEvent(const LobbyOutputEvent& event) override
    {
        m_log.push_back("form:" + std::to_string(event.GetCode()));
    }

private:
    std::vector<std::string>& m_log;
};

TEST(LocalLobbies, PrologueAnswersBeforeTheHandlersAndHandlerSetsDiffer)
{
    struct Case {
        int32_t kind;
        size_t handlers;
    };
    for (const Case c : {Case{Lobby::kLAN, 4}, Case{Lobby::kDirectConnection, 3}}) {
        SCOPED_TRACE(c.kind);
        GameInfoApplication app;
        std::vector<std::string> log;
        std::unique_ptr<Lobby> lobby = Lobby::Create(c.kind);
        // Counted before the probe is added, which would raise the number by one.
        EXPECT_EQ(lobby->GetHandlerCount(), c.handlers);
        lobby->AddHandler(std::make_unique<LanOrderProbe>(*lobby, log));
        LanOrderListener form(log);
        lobby->AddListener(&form);
        lobby->HandleInputEvent(LobbyInputEvent(LIE_CheckForPatch));
        lobby->HandleInputEvent(LobbyInputEvent_Think());
        lobby->HandleInputEvent(LobbyInputEvent_Think());
        // Each answer to the listener comes before the handlers see the input. The patch check
        // gives "form:4" and then "handler:2". The first think gives "form:0" and then
        // "handler:67", while the second reaches the handlers alone, so that answer is given once
        // per lobby.
        EXPECT_EQ(log, (std::vector<std::string>{"form:4", "handler:2", "form:0", "handler:67", "handler:67"}));
        // The listener is declared after the lobby and so dies first; it has to be taken off
        // before that.
        lobby->RemoveListener(&form);
    }
}

TEST(LocalLobbies, DestructionClosesARunningMatch)
{
    for (int32_t kind : {Lobby::kLAN, Lobby::kDirectConnection}) {
        for (bool inMatch : {false, true}) {
            SCOPED_TRACE(std::to_string(kind) + (inMatch ? " in a match" : " no match"));
            GameInfoApplication app;
            FakeOnlineMatch services;
            services.inMatch = inMatch;
            // Created and destroyed at once without an initialise event, so a running match is the
            // only reason left to close the net session.
            Lobby::Create(kind).reset();
            EXPECT_EQ(app.closeNetSessionCalls, inMatch ? 1 : 0);
        }
    }
}

TEST(LanAnnouncementSettings, LocalIniMayNameTheAddressAndPort)
{
    struct Case {
        const char* global;
        const char* address;
        uint16_t port;
    };
    // A value that cannot be used falls back to its default: 300 is too large for a part of an
    // address, "lan" is no address, port 0 is refused and 65536 is one more than 16 bits can hold,
    // so it must not wrap round to 0.
    const Case cases[] = {
        {"", "255.255.255.255", kLanAnnouncementPort},
        {"lan_broadcast_address=127.255.255.255\nlan_port=7113\n", "127.255.255.255", 7113},
        {"lan_broadcast_address=300.1.1.1\nlan_port=0\n", "255.255.255.255", kLanAnnouncementPort},
        {"lan_broadcast_address=lan\nlan_port=65536\n", "255.255.255.255", kLanAnnouncementPort},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.global);
        TempFolder folder("lanini");
        folder.Write("Quon.ini", "");
        folder.Write("Regions.ini", "lang=english\n");
        folder.Write("Local.ini", std::string("[global]\n") + c.global);
        ASSERT_TRUE(LoadConfigFiles(folder.Path().string()));
        // Read while the files are still loaded. They are unloaded in each round, so the next case
        // sees only its own values.
        const LanAnnouncementSettings settings = LanAnnouncementSettings::FromLocalIni();
        UnloadConfigFiles();
        EXPECT_EQ(settings.broadcastAddress, c.address);
        EXPECT_EQ(settings.port, c.port);
    }
}

// ---- announcing over the network

// A hosting machine's view of its match: it hosts, at this address.
class HostingServices final {
public:
    HostingServices()
    {
        // The profile is the one later passed to OnHostResult, and 7001 is the port the listener
        // is expected to show for the hosted game.
        m_match.localPeer = 10;
        m_match.localProfile = 1010;
        m_match.hostedAt = "127.0.0.1:7001";
        SetHost(true);
    }
    // Hosting and being in the match go together here.
    void SetHost(bool on)
    {
        m_match.host = on;
        m_match.inMatch = on;
    }

private:
    FakeOnlineMatch m_match;
};

// Polls the lobby until the listener has heard `count` reports, for at
// most two seconds (loopback delivery is immediate; this is slack for a
// loaded machine).
void ThinkUntilHeard(Lobby& lobby, const GameListListener& listener, size_t count)
{
    // Up to 200 rounds with a 10 ms sleep give the two seconds. The count is the total in the log,
    // including earlier reports not yet cleared. Running out of time is not an error here, so
    // callers check the log themselves. The hand-set clock does not move.
    for (int i = 0; i < 200 && listener.log.size() < count; ++i) {
        lobby.HandleInputEvent(LobbyInputEvent_Think());
        if (listener.log.size() < count) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Two announcers and one listener over the loopback network: the LAN lobby
// of a machine that hosts an open game, and a bare socket announcing a
// second game. Each is listed with the address its datagrams came from and
// the port it announced. The announcements are broadcast to
// 127.255.255.255; where a container refuses that, the socket sends to
// 127.0.0.1 instead, which reaches the one listener just the same.
TEST(LanAnnouncements, TwoAnnouncersReachAListenerOverLoopback)
{
    // The clock refers to this local, so it must be reset before the test returns.
    uint64_t nanoseconds = 0;
    Plat::Time::SetClock([&nanoseconds] { return nanoseconds; });
    GameInfoApplication app;
    // Differs on purpose from the session name "Skirmish" used below, so the listing shows which
    // of the two names is announced.
    app.gameInfo.SetGameName(u"Described");
    app.gameInfo.SetPlayerCount(2);
    app.gameInfo.GetPlayer(0).type = PlayerType::Human;
    // The missing second player leaves a seat free, which the announcement needs to count as open.
    app.gameInfo.GetPlayer(1).type = PlayerType::Missing;
    HostingServices services;
    services.SetHost(false); // no match yet

    LobbyLAN listening(PrivatePort());
    GameListListener heard;
    listening.AddListener(&heard);
    listening.HandleInputEvent(LobbyInputEvent_Initialise(u"join", u"", u"", 0));
    const uint16_t port = listening.GetListeningPort();
    ASSERT_NE(port, 0);

    LanAnnouncementSettings sendTo = PrivatePort();
    // The listener's port was picked by the system, so both announcers must aim at the number it
    // reports.
    sendTo.port = port;
    LobbyLAN hosting(sendTo);
    hosting.HandleInputEvent(LobbyInputEvent_HostGame(u"host", u"Skirmish", u"", 2));
    services.SetHost(true); // the match service created the match
    // Plays the match service's success reply by hand. The service must already report the match
    // as hosted at this point.
    hosting.GetSetupHandler().OnHostResult(0, 1010, u"Skirmish");
    ASSERT_TRUE(hosting.GetSetupHandler().GetAnnouncement().IsOpen());
    hosting.HandleInputEvent(LobbyInputEvent_Think());

    LanAnnouncementSocket bare(sendTo);
    LanAnnouncement second;
    second.gameId = 77;
    second.joinPort = 7002;
    second.gameName = u"Second";
    ASSERT_TRUE(bare.Broadcast(WriteLanAnnouncement(second)));

    ThinkUntilHeard(listening, heard, 2);
    ASSERT_EQ(heard.kept.size(), 2u);
    const LobbyGameDescription* skirmish = &heard.kept[0];
    const LobbyGameDescription* other = &heard.kept[1];
    // Two sockets send independently, so either game may be heard first; the pointers are sorted
    // by name.
    if (skirmish->GetGameName() != u"Skirmish") std::swap(skirmish, other);
    EXPECT_EQ(skirmish->GetGameName(), u"Skirmish") << "the name it was hosted under";
    EXPECT_EQ(skirmish->GetHostAddress(), "127.0.0.1:7001");
    EXPECT_EQ(skirmish->GetMaxPlaces(), 2) << "a join by session name needs places";
    EXPECT_NE(skirmish->GetId(), 0u);
    EXPECT_EQ(other->GetGameName(), u"Second");
    EXPECT_EQ(other->GetHostAddress(), "127.0.0.1:7002");

    // About once a second: nothing more before a second has passed, then
    // the same game again.
    heard.log.clear();
    // The first announcement went out at 0. At 0.5 s the host must stay silent, and at 1.0 s it is
    // due again, so the two thinks together yield one update.
    nanoseconds = 500'000'000;
    hosting.HandleInputEvent(LobbyInputEvent_Think());
    nanoseconds = 1'000'000'000;
    hosting.HandleInputEvent(LobbyInputEvent_Think());
    ThinkUntilHeard(listening, heard, 1);
    EXPECT_EQ(heard.log, (std::vector<std::string>{"updated " + std::to_string(skirmish->GetId())}));
    listening.HandleInputEvent(LobbyInputEvent_Think());
    EXPECT_EQ(heard.log.size(), 1u) << "one announcement a second";

    // A machine that no longer hosts announces nothing.
    heard.log.clear();
    services.SetHost(false);
    // Two seconds after the last announcement another would be due, so the silence comes from no
    // longer hosting. Both listed games were heard less than five seconds ago, so no removal
    // disturbs the empty log either.
    nanoseconds = 3'000'000'000;
    hosting.HandleInputEvent(LobbyInputEvent_Think());
    listening.HandleInputEvent(LobbyInputEvent_Think());
    EXPECT_TRUE(heard.log.empty());

    listening.RemoveListener(&heard);
    Plat::Time::SetClock({});
}

// While a game runs the lobby's socket is read at most every 100 ms, not on
// every frame's think; back in the front end every think reads it again.
TEST(LanAnnouncements, DuringAGameTheSocketIsReadAtMostEveryTenthOfASecond)
{
    uint64_t nanoseconds = 0;
    Plat::Time::SetClock([&nanoseconds] { return nanoseconds; });
    GameInfoApplication app;
    HostingServices services;
    services.SetHost(false);
    LobbyLAN listening(PrivatePort());
    GameListListener heard;
    listening.AddListener(&heard);
    listening.HandleInputEvent(LobbyInputEvent_Initialise(u"join", u"", u"", 0));
    LanAnnouncementSettings sendTo = PrivatePort();
    sendTo.port = listening.GetListeningPort();
    ASSERT_NE(sendTo.port, 0);
    LanAnnouncementSocket bare(sendTo);
    // The check inside returns from the lambda only, which is why it has no return value.
    const auto announce = [&bare](uint64_t id) {
        LanAnnouncement a;
        a.gameId = id;
        a.joinPort = 7002;
        a.gameName = u"Other";
        ASSERT_TRUE(bare.Broadcast(WriteLanAnnouncement(a)));
    };

    // Thinks for about 50 ms of real time, the datagram's time to arrive.
    const auto thinkAWhile = [&listening] {
        for (int i = 0; i < 5; ++i) {
            listening.HandleInputEvent(LobbyInputEvent_Think());
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    };

    // A game starts; its first think reads (nothing yet).
    app.inFrontEnd = false;
    // This read at time 0 starts the 100 ms interval that the following steps measure.
    listening.HandleInputEvent(LobbyInputEvent_Think());
    announce(5);
    // 99 ms after the last read is too early, so game 5 waits in the socket however often the
    // lobby thinks. The real pause also gives the datagram time to arrive, which matters because
    // at 100 ms the fixed clock allows just one read.
    nanoseconds = 99'000'000;
    thinkAWhile();
    EXPECT_TRUE(heard.log.empty()) << "read again before 100 ms";
    nanoseconds = 100'000'000;
    ThinkUntilHeard(listening, heard, 1);
    ASSERT_EQ(heard.log.size(), 1u);
    // The clock still stands at the moment of the last read, so game 6 stays unread as well.
    announce(6);
    thinkAWhile();
    EXPECT_EQ(heard.log.size(), 1u) << "not before 100 ms after the last read";

    app.inFrontEnd = true; // back in the front end: every think reads
    // Reads game 6 without any change of the clock. The target is 2 because the report of game 5
    // is still in the log.
    ThinkUntilHeard(listening, heard, 2);
    EXPECT_EQ(heard.log.size(), 2u);

    listening.RemoveListener(&heard);
    Plat::Time::SetClock({});
}

} // namespace
