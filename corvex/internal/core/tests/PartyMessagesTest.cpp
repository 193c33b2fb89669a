// The party's match messages at the service: the receive checks, each
// kind's handling with its sender check (a station acting for another is
// refused), corrupt payloads, and the match info's change numbers and
// acknowledgements over a hub of 2 to 4 stations with loss, reordering and
// a stepped clock.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Engine/TestSupport/LogCapture.h"
#include "corvex/internal/core/ChatEvents.h"
#include "corvex/internal/core/MatchMessages.h"
#include "corvex/internal/core/NetworkClock.h"
#include "corvex/internal/core/ConnectJob.h"
#include "corvex/internal/core/tests/AccountServiceFixture.h"
#include "corvex/internal/core/tests/PartyHub.h"

namespace {

using Corvex::MatchMessage;
using PartyTest::PartyHub;

// Both halves are non-zero, 7 above and 9 below, so an ID cut to 32 bits would no longer match.
constexpr int64_t kPmSession = 0x0000000700000009;

// Builds a body with the real writer and copies the bytes out before the message goes away. The
// writer's result is ignored, so a failed write would show up only as a body the receiver does not
// take.
std::vector<uint8_t> PmBody(const std::function<bool(MatchMessage&)>& write)
{
    MatchMessage message;
    write(message);
    return std::vector<uint8_t>(message.data.begin(), message.data.end());
}

// Hands `body` to station `to` as if station `from` sent it.
void PmReceive(PartyHub& hub, size_t to, int64_t from, const std::vector<uint8_t>& body, int64_t session = kPmSession)
{
    // The event is handed straight to the party instead of going through the hub's traffic. That
    // lets a test claim any sender, even station 9 that no session lists, and check the effect as
    // soon as the call returns.
    Corvex::MessageEvent event(Corvex::WorldwidePartyService::PartyMessageChannel);
    Corvex::MessageInfo info;
    info.sender = from;
    info.sessionId = session;
    info.data.Assign(body.data(), body.data() + body.size());
    event.messages.PushBack(info);
    hub.At(to).party->OnMessageEvent(event);
}

// Looks for the text anywhere within a line, so an expected log may be just a part of the full
// message.
bool PmLogged(const db::CaptureSink& capture, const std::string& text)
{
    for (const std::string& line : capture.Texts()) {
        if (line.find(text) != std::string::npos) return true;
    }
    return false;
}

// The chat lines a station's dispatcher delivered: sender and text.
class PmChatLog final : public Corvex::Listener {
public:
    // Registers with the station's dispatcher and keeps a reference to it for the destructor.
    // Tests declare the log after its hub, so it is destroyed first and unregisters while the
    // dispatcher still exists.
    explicit PmChatLog(Corvex::EventDispatcher& dispatcher) : m_dispatcher(dispatcher)
    {
        dispatcher.AddListener(Corvex::EC_Chat, this, &PmChatLog::Receive, this);
    }
    ~PmChatLog() override { m_dispatcher.RemoveListener(this); }
    std::vector<int64_t> senders;
    std::vector<std::u16string> texts;

private:
    static void Receive(void* target, const Corvex::Event& event)
    {
        // Other events of the chat category are skipped before the unchecked downcast.
        if (event.GetCode() != Corvex::EventCodes::ChatSessionChatMessageNotifyEvent) return;
        const auto& chat = static_cast<const Corvex::ChatSessionChatMessageNotifyEvent&>(event);
        static_cast<PmChatLog*>(target)->senders.push_back(chat.senderProfileID);
        // Pointer and length are both given, so the copy does not stop at a zero character inside
        // the text.
        static_cast<PmChatLog*>(target)->texts.emplace_back(chat.text.c_str(), chat.text.Length());
    }
    Corvex::EventDispatcher& m_dispatcher;
};

class PartyMessagesTest : public ::testing::Test {
protected:
    // Tests step this clock by hand, so intervals such as the 125 ms between broadcasts are exact
    // and need no waiting.
    Corvex::TestClock clock{1'000'000};
};

// Every row must leave three traces: its log line, an unmoved change number at the receiver and no
// outgoing message.
TEST_F(PartyMessagesTest, ReceiveChecksDropMessagesThatBreakTheHostRules)
{
    struct Case {
        const char* name;
        size_t to; // 0 the host (peer 1), 1 a player (peer 2)
        int64_t from;
        std::vector<uint8_t> body;
        int64_t session;
        const char* log;
    };
    const std::vector<uint8_t> matchInfo =
        PmBody([](MatchMessage& m) { return m.WriteMatchInfo(Corvex::MatchInfo()); });
    const std::vector<uint8_t> ready = PmBody([](MatchMessage& m) { return m.WriteReadyRequest(102, true); });
    // The logs show the values in hexadecimal: session 77 appears as 0000004d. The message type
    // they name is the body's first byte, 0 for a match info and 2 for a ready request.
    const std::vector<Case> cases = {
        {"empty body", 0, 2, {}, kPmSession, "WorldwidePartyService::OnMessageEvent - Rejecting corrupt packet"},
        {"unknown session", 0, 2, ready, 77,
         "WorldwidePartyService::OnMessageEvent - session [[00000000:0000004d]] not found, ignore msg type 2"},
        {"match info from a player", 1, 3, matchInfo, kPmSession,
         "Rejecting packet type 0 from bogus host 3 station (real host is 1 station)"},
        {"ready request at a player", 1, 3, ready, kPmSession,
         "Rejecting packet type 2 to host (real host is 1 station) - we're 00000000:00000002 station and not the "
         "host"},
        {"match info at the host from itself", 0, 1, matchInfo, kPmSession,
         "Rejecting packet type 0 that claims to come from ourself"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PartyHub hub(kPmSession, {1, 2, 3});
        const int32_t before = hub.Session(c.to).matchInfo.changeNumber;
        // Capturing starts after the hub is built, so lines logged while setting it up cannot
        // satisfy the check.
        db::CaptureSink capture;
        PmReceive(hub, c.to, c.from, c.body, c.session);
        EXPECT_TRUE(PmLogged(capture, c.log));
        EXPECT_EQ(hub.Session(c.to).matchInfo.changeNumber, before);
        // Collect gathers what the stations have sent; without it an answer could go unnoticed.
        hub.Collect();
        EXPECT_TRUE(hub.inFlight.empty()) << "nothing answered";
    }
}

// The sender checks of the host's handlers: a station asks only for its own
// players, and what a request would not change raises no change number.
TEST_F(PartyMessagesTest, HostAppliesRequestsOnlyToPlayersOfTheSendingStation)
{
    struct Case {
        const char* name;
        int64_t from;
        std::vector<uint8_t> body;
        int32_t state; // the match state
        bool changes;  // a new change number and the slot's ready flag set
        const char* log;
    };
    // Profile and flag are captured by value, as the inner lambda is turned into a std::function
    // for PmBody.
    const auto readyFor = [](int64_t profile, bool ready) {
        return PmBody([=](MatchMessage& m) { return m.WriteReadyRequest(profile, ready); });
    };
    // Station n holds profile 100 + n, so station 2 may ask for 102 but not for 101 or 103. The
    // corrupt rows are a kind byte, 2 or 3, followed by too few bytes for the request. "ready it
    // already has" sends false to a slot that is not ready yet.
    const std::vector<Case> cases = {
        {"own player ready", 2, readyFor(102, true), Corvex::MS_Setup, true, nullptr},
        {"another station's player ready", 2, readyFor(103, true), Corvex::MS_Setup, false,
         "Rejected PlayerReadyRequest from station 2 for profile 103 of another station"},
        {"the host's player from a player", 2, readyFor(101, true), Corvex::MS_Setup, false,
         "Rejected PlayerReadyRequest from station 2"},
        {"ready it already has", 2, readyFor(102, false), Corvex::MS_Setup, false, nullptr},
        {"outside the lobby", 2, readyFor(102, true), Corvex::MS_InGame, false,
         "Rejected PlayerReadyRequest, state is not MS_Setup"},
        {"a station the session does not list", 9, readyFor(102, true), Corvex::MS_Setup, false,
         "Rejected PlayerReadyRequest from station 9"},
        {"corrupt", 2, {2, 102}, Corvex::MS_Setup, false, "corrupt PlayerReadyRequest rejected"},
        {"slot request for another station's player", 2,
         PmBody([](MatchMessage& m) { return m.WriteSlotRequest(103, 0, Corvex::SlotSettings()); }), Corvex::MS_Setup,
         false, "Rejected PlayerSlotRequest from station 2 for profile 103 of another station"},
        {"corrupt slot request", 2, {3, 0, 0}, Corvex::MS_Setup, false, "corrupt PlayerSlotRequest rejected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PartyHub hub(kPmSession, {1, 2, 3});
        Corvex::MatchInfo& match = hub.Session(0).matchInfo;
        // The state is written directly, without MatchInfoChanged, so it does not raise the change
        // number that is read next.
        match.advertisement.state = c.state;
        const int32_t before = match.changeNumber;
        db::CaptureSink capture;
        PmReceive(hub, 0, c.from, c.body);
        EXPECT_EQ(match.changeNumber, c.changes ? before + 1 : before);
        EXPECT_EQ(match.advertisement.slots[1].boolFlag, c.changes); // profile 102's slot
        // Slot 2 belongs to profile 103, so a request from station 2 that named it must not have
        // set its flag.
        EXPECT_FALSE(match.advertisement.slots[2].boolFlag);
        // A null log marks rows where no particular line is expected, both for an accepted request
        // and for one that changes nothing.
        if (c.log != nullptr) {
            EXPECT_TRUE(PmLogged(capture, c.log));
        }
    }
}

TEST_F(PartyMessagesTest, ChatIsCreditedToTheSendingStationsPlayer)
{
    struct Case {
        const char* name;
        int64_t from;
        int64_t claimed;
        std::vector<int64_t> delivered;
    };
    // The sending station decides who is credited, not the ID in the payload. Station 2 claiming
    // 103 is heard as 102, station 3 claiming -1 as 103, and station 9 has no player in the
    // session, so its line is dropped.
    const std::vector<Case> cases = {
        {"own player", 2, 102, {102}},    {"naming another station's player", 2, 103, {102}},
        {"naming nobody", 3, -1, {103}},  {"from a station the session does not list", 9, 102, {}},
        {"from the host", 1, 101, {101}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PartyHub hub(kPmSession, {1, 2, 3, 4});
        PmChatLog chat(hub.At(3).dispatcher); // station 4, a player, receives it
        Corvex::SessionChatLine line;
        line.senderProfileID = c.claimed;
        line.text = u"gg";
        // The line is captured by reference, which is fine here because PmBody runs the writer
        // before it returns.
        PmReceive(hub, 3, c.from, PmBody([&](MatchMessage& m) { return m.WriteChat(line); }));
        EXPECT_EQ(chat.senders, c.delivered);
    }
    // The host hears chat too.
    PartyHub hub(kPmSession, {1, 2});
    PmChatLog chat(hub.Host().dispatcher);
    Corvex::SessionChatLine line;
    // No text is set: an empty line is still delivered to the host's game.
    line.senderProfileID = 102;
    PmReceive(hub, 0, 2, PmBody([&](MatchMessage& m) { return m.WriteChat(line); }));
    EXPECT_EQ(chat.senders, (std::vector<int64_t>{102}));
}

TEST_F(PartyMessagesTest, ChatTextFromAnotherStationIsCleanedBeforeItIsHeard)
{
    PartyHub hub(kPmSession, {1, 2});
    PmChatLog chat(hub.Host().dispatcher);
    Corvex::SessionChatLine line;
    line.senderProfileID = 102;
    // A line break and a high surrogate without its partner. Each is replaced by one U+FFFD, so
    // the text keeps its length of four units.
    const char16_t raw[] = {u'g', u'\n', 0xD800, u'g'};
    // The array has no terminating zero. The u16string made from its four units supplies one,
    // which the c_str() conversion depends on.
    line.text = Corvex::WideString(std::u16string(raw, 4).c_str());
    PmReceive(hub, 0, 2, PmBody([&](MatchMessage& m) { return m.WriteChat(line); }));
    ASSERT_EQ(chat.texts.size(), 1u);
    EXPECT_EQ(chat.texts[0], (std::u16string{u'g', 0xFFFD, 0xFFFD, u'g'}));
}

TEST_F(PartyMessagesTest, AcknowledgementsRecordTheSendingStation)
{
    PartyHub hub(kPmSession, {1, 2, 3});
    Corvex::MatchInfo& match = hub.Session(0).matchInfo;
    // The host's own number is set to 9, so the acknowledgements of 7, 5 and 8 below all refer to
    // changes it has already passed.
    match.changeNumber = 9;
    db::CaptureSink capture;
    // Station 2 reports an ack naming station 3: the record that moves is
    // the sender's; the event carries what the payload said.
    PmReceive(hub, 0, 2, PmBody([](MatchMessage& m) { return m.WriteMatchInfoAck(3, 7); }));
    // The stations are listed in the hub's order, so index 1 is station 2, the sender, and index 2
    // is the station it named.
    EXPECT_EQ(match.stations[1].matchValue, 7);
    EXPECT_EQ(match.stations[2].matchValue, 0);
    EXPECT_TRUE(PmLogged(capture, "Station [0:2] acknowledged matchinfo change #7"));
    ASSERT_EQ(hub.Host().events->acks.size(), 1u);
    EXPECT_EQ(hub.Host().events->acks[0], (std::pair<int64_t, int32_t>{3, 7}));
    // A later, older ack does not take the record back.
    PmReceive(hub, 0, 2, PmBody([](MatchMessage& m) { return m.WriteMatchInfoAck(2, 5); }));
    EXPECT_EQ(match.stations[1].matchValue, 7);
    // An unknown station is logged with the payload's ID and posts nothing.
    PmReceive(hub, 0, 9, PmBody([](MatchMessage& m) { return m.WriteMatchInfoAck(0x1234, 8); }));
    EXPECT_TRUE(PmLogged(capture, "Unknown Station [00000000:00001234] acknowledged matchinfo change #8"));
    // The first acknowledgement and the older one each posted an event, even though the older one
    // left the record at 7. The one from the unknown station added none.
    EXPECT_EQ(hub.Host().events->acks.size(), 2u);
    // Kind byte 5 with three more bytes is too short for an acknowledgement.
    PmReceive(hub, 0, 2, {5, 1, 2, 3});
    EXPECT_TRUE(PmLogged(capture, "corrupt MatchInfoAck rejected"));
}

// One ping message updates both the station's record and the slot of that station's player, yet
// counts as a single change.
TEST_F(PartyMessagesTest, PingToHostReachesTheSlotsOfTheStation)
{
    PartyHub hub(kPmSession, {1, 2, 3});
    Corvex::MatchInfo& match = hub.Session(0).matchInfo;
    const int32_t before = match.changeNumber;
    PmReceive(hub, 0, 2, PmBody([](MatchMessage& m) { return m.WritePing(48); }));
    EXPECT_EQ(match.stations[1].value16, 48);
    EXPECT_EQ(match.advertisement.slots[1].value16, 48);
    // Station 3 did not report, so its slot keeps its zero.
    EXPECT_EQ(match.advertisement.slots[2].value16, 0);
    EXPECT_EQ(match.changeNumber, before + 1);
    PmReceive(hub, 0, 2, PmBody([](MatchMessage& m) { return m.WritePing(48); }));
    EXPECT_EQ(match.changeNumber, before + 1) << "the same ping changes nothing";
    // One byte after the kind does not make up the ping value, so nothing is read from it and 48
    // stays.
    PmReceive(hub, 0, 2, {8, 1});
    EXPECT_EQ(match.changeNumber, before + 1) << "a corrupt ping is dropped";
}

TEST_F(PartyMessagesTest, EveryKindRefusesABodyOfItsKindByteAlone)
{
    struct Case {
        uint8_t kind;
        size_t to;
        int64_t from;
        const char* log;
    };
    // Receiver and sender are chosen so that the host rules are met: kinds 6 and 11 go from a
    // player to the host, kinds 0, 4, 7 and 10 from the host to a player, and chat passes between
    // two players. The refusal therefore comes from reading the body and not from the earlier
    // receive checks.
    const std::vector<Case> cases = {
        {0, 1, 1, "corrupt matchInfo rejected 1 from host"},
        {1, 1, 3, "Corrupt ChatMessage rejected."},
        {4, 1, 1, "corrupt PlayerSlotRequest rejected"},
        {6, 0, 2, "corrupt OnMMT_PlayerSwapSlotReply_To_Host rejected"},
        {7, 1, 1, "corrupt OnMMT_PlayerSwapSlotReply_To_Player rejected"},
        {10, 1, 1, "corrupt MMT_JoinCommandRequest_To_Player rejected"},
        {11, 0, 2, "corrupt MMT_JoinCommandReply_To_Host rejected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.log);
        PartyHub hub(kPmSession, {1, 2, 3});
        db::CaptureSink capture;
        PmReceive(hub, c.to, c.from, {c.kind});
        EXPECT_TRUE(PmLogged(capture, c.log));
        hub.Collect();
        EXPECT_TRUE(hub.inFlight.empty());
    }
    PartyHub hub(kPmSession, {1, 2});
    db::CaptureSink capture;
    // These two are delivered to a player from the host, the direction in which the host's own
    // messages are accepted.
    PmReceive(hub, 1, 1, {12, 0});
    PmReceive(hub, 1, 1, {9});
    EXPECT_TRUE(capture.Texts().empty()) << "kinds 9 and 12 pass silently";
}

// A change on the host reaches every player at the next 125 ms boundary,
// once, with the changes made in between; each player acknowledges it.
TEST_F(PartyMessagesTest, ChangesTravelAtMostEvery125MsAndEveryStationAcknowledges)
{
    PartyHub hub(kPmSession, {1, 2, 3, 4});
    hub.RunAll(); // the first announcement
    hub.Settle();
    const int32_t first = hub.Session(0).matchInfo.changeNumber;
    for (size_t i = 1; i < hub.Count(); ++i) {
        EXPECT_EQ(hub.Session(i).matchInfo.changeNumber, first);
    }

    // A full interval has passed since the first broadcast, so the next change can go out on the
    // following run instead of being held back.
    clock.Advance(125);
    hub.Session(0).matchInfo.advertisement.mapName = u"Ridge";
    hub.At(0).party->MatchInfoChanged(kPmSession);
    hub.RunAll();
    hub.Settle();
    hub.RunAll();
    // One MatchInfoChanged call raises the number by one, and sending the match info does not
    // raise it again.
    const int32_t announced = hub.Session(0).matchInfo.changeNumber;
    EXPECT_EQ(announced, first + 1);

    // Two changes within 125 ms of that broadcast travel together.
    clock.Advance(40);
    hub.Session(0).matchInfo.advertisement.maxPlayers = 6;
    hub.At(0).party->MatchInfoChanged(kPmSession);
    hub.RunAll();
    clock.Advance(40);
    hub.Session(0).matchInfo.advertisement.mapName = u"Dunes";
    hub.At(0).party->MatchInfoChanged(kPmSession);
    hub.RunAll();
    // 40 + 40 + 44 makes 124 ms since the last broadcast, one short of the interval. The single
    // millisecond after the check completes it.
    clock.Advance(44);
    hub.RunAll();
    hub.Collect();
    EXPECT_TRUE(hub.inFlight.empty()) << "124 ms after the last broadcast";
    clock.Advance(1);
    hub.RunAll();
    hub.Collect();
    EXPECT_EQ(hub.inFlight.size(), 3u) << "one match info to each player";
    hub.Settle();
    hub.RunAll(); // the players announce what they took
    const int32_t now = hub.Session(0).matchInfo.changeNumber;
    // Both calls raised the number although only one match info was sent, so the players step from
    // `announced` straight to `announced` + 2.
    EXPECT_EQ(now, announced + 2);
    for (size_t i = 1; i < hub.Count(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(hub.Session(i).matchInfo.changeNumber, now);
        EXPECT_EQ(hub.Session(i).matchInfo.advertisement.maxPlayers, 6);
        EXPECT_EQ(hub.Session(0).matchInfo.stations[i].matchValue, now);
        // The second number is that of the match info announced before, not simply the current one
        // minus one.
        EXPECT_EQ(hub.At(i).events->updates.back(), (std::pair<int32_t, int32_t>{now, announced}));
    }
    // One announcement per broadcast, the last one's previous match info the
    // one announced before both changes.
    EXPECT_EQ(hub.Host().events->updates,
              (std::vector<std::pair<int32_t, int32_t>>{{first, 1}, {announced, first}, {now, announced}}));
}

// The lobby's round: every station readies its own player through the
// party's operation; the host applies its own at once and the others' on
// their requests, and every station ends with the same match info.
TEST_F(PartyMessagesTest, EveryStationReadiesItsPlayerAndAllSeeTheSameMatchInfo)
{
    PartyHub hub(kPmSession, {1, 2, 3});
    hub.RunAll();
    hub.Settle();
    // Every station makes the same call. On the host, index 0, it takes effect directly; on the
    // others it turns into a request to the host.
    for (size_t i = 0; i < hub.Count(); ++i) {
        hub.At(i).party->SetPlayerReady(kPmSession, PartyHub::ProfileOf(static_cast<uint8_t>(i + 1)), true);
    }
    hub.Collect();
    EXPECT_EQ(hub.inFlight.size(), 2u) << "the players' two requests; the host sent nothing";
    hub.Deliver();
    // More than 125 ms pass, so the host's own change and the two requested ones can leave in the
    // next broadcast.
    clock.Advance(200);
    hub.RunAll();
    hub.Settle();
    // The players have taken the match info and acknowledged it by now; this run lets every
    // station act on what it received.
    hub.RunAll();
    const Corvex::MatchInfo& host = hub.Session(0).matchInfo;
    for (size_t i = 0; i < hub.Count(); ++i) {
        SCOPED_TRACE(i);
        const Corvex::MatchInfo& seen = hub.Session(i).matchInfo;
        EXPECT_EQ(seen.changeNumber, host.changeNumber);
        for (const Corvex::SlotInfo& slot : seen.advertisement.slots) {
            EXPECT_TRUE(slot.boolFlag);
        }
        // The loop starts at 0, so the host's record for its own station has to reach the latest
        // number as well.
        EXPECT_EQ(host.stations[i].matchValue, host.changeNumber);
    }
}

TEST_F(PartyMessagesTest, ALostBroadcastLeavesTheStationBehindUntilTheNextChange)
{
    PartyHub hub(kPmSession, {1, 2, 3});
    hub.RunAll();
    hub.Settle();
    clock.Advance(200);
    hub.At(0).party->MatchInfoChanged(kPmSession);
    const int32_t lost = hub.Session(0).matchInfo.changeNumber;
    hub.RunAll();
    hub.Collect();
    // Drops only the match info addressed to station 3. `to` holds a station ID, so this is the
    // station at index 2 in the hub.
    std::erase_if(hub.inFlight, [](const PartyHub::InFlight& m) { return m.to == 3 && m.kind() == 0; });
    hub.Settle();
    EXPECT_EQ(hub.Session(1).matchInfo.changeNumber, lost);
    EXPECT_LT(hub.Session(2).matchInfo.changeNumber, lost);
    EXPECT_EQ(hub.Session(0).matchInfo.stations[1].matchValue, lost);
    EXPECT_LT(hub.Session(0).matchInfo.stations[2].matchValue, lost) << "the host can tell who is behind";

    // The clock alone does not repeat the lost broadcast to the station that is behind; the test
    // makes another change to produce a new one.
    clock.Advance(200);
    hub.At(0).party->MatchInfoChanged(kPmSession);
    hub.RunAll();
    hub.Settle();
    const int32_t next = hub.Session(0).matchInfo.changeNumber;
    // One later match info is enough to catch up, as it carries the current state and does not
    // build on the lost one.
    EXPECT_EQ(hub.Session(2).matchInfo.changeNumber, next);
    EXPECT_EQ(hub.Session(0).matchInfo.stations[2].matchValue, next);
}

TEST_F(PartyMessagesTest, ReorderedBroadcastsAndAcksNeverGoBack)
{
    PartyHub hub(kPmSession, {1, 2});
    hub.RunAll();
    hub.Settle();
    std::vector<PartyHub::InFlight> broadcasts;
    // Two broadcasts are produced and held back undelivered. The 200 ms steps put each change in a
    // broadcast of its own, and clearing inFlight keeps the first from being collected twice.
    for (int i = 0; i < 2; ++i) {
        clock.Advance(200);
        hub.Session(0).matchInfo.advertisement.maxPlayers = 10 + i;
        hub.At(0).party->MatchInfoChanged(kPmSession);
        hub.RunAll();
        hub.Collect();
        broadcasts.insert(broadcasts.end(), hub.inFlight.begin(), hub.inFlight.end());
        hub.inFlight.clear();
    }
    ASSERT_EQ(broadcasts.size(), 2u);
    const int32_t newest = hub.Session(0).matchInfo.changeNumber;
    hub.inFlight = {broadcasts[1], broadcasts[0]}; // the newer one first
    db::CaptureSink capture;
    hub.Deliver();
    EXPECT_EQ(hub.Session(1).matchInfo.changeNumber, newest);
    // The newer match info carries 10 + 1 = 11. The older one, arriving second, must not put 10
    // back.
    EXPECT_EQ(hub.Session(1).matchInfo.advertisement.maxPlayers, 11);
    hub.Collect();
    ASSERT_EQ(hub.inFlight.size(), 1u) << "only the newer one is acknowledged";
    hub.Deliver();
    // The host's record follows the one acknowledgement that was sent, so it ends at the newest
    // number.
    EXPECT_EQ(hub.Session(0).matchInfo.stations[1].matchValue, newest);
}

TEST_F(PartyMessagesTest, RemovedPlayersTravelOnceAndArePostedWhereTheyHeldASlot)
{
    PartyHub hub(kPmSession, {1, 2, 3});
    hub.RunAll();
    hub.Settle();
    clock.Advance(200);
    Corvex::MatchInfo& host = hub.Session(0).matchInfo;
    Corvex::RemovePlayerInfo removed;
    removed.value64 = 3;
    removed.profile.profileId = PartyHub::ProfileOf(3);
    removed.enumeration = 4;
    // The removal is made by hand in three places: this list tells the players who left, the slot
    // is emptied and the station is dropped from the match.
    host.removedPlayers.PushBack(removed);
    // An occupant ID of -1 empties the slot but leaves it in the array, so the other slots keep
    // their positions.
    host.advertisement.slots[2].occupant.profileId = -1;
    // Shrinking to two entries removes station 3, the last of the list.
    host.stations.Resize(2, Corvex::StationInfo());
    hub.At(0).party->MatchInfoChanged(kPmSession);
    hub.RunAll();
    EXPECT_TRUE(host.removedPlayers.IsEmpty()) << "sent with this broadcast";
    hub.Settle();
    hub.RunAll();
    EXPECT_EQ(hub.At(1).events->Count(Corvex::EventCodes::PartyRemovePlayerEvent), 1);
    // The receiver uses the entries for its events and does not keep them, so they cannot be
    // posted again from its own copy.
    EXPECT_TRUE(hub.Session(1).matchInfo.removedPlayers.IsEmpty());

    // A second broadcast shows that the removal was sent once and does not come back with later
    // changes.
    clock.Advance(200);
    hub.At(0).party->MatchInfoChanged(kPmSession);
    hub.RunAll();
    hub.Settle();
    hub.RunAll();
    EXPECT_EQ(hub.At(1).events->Count(Corvex::EventCodes::PartyRemovePlayerEvent), 1) << "not again";
}

TEST_F(PartyMessagesTest, AMatchInfoOfAnotherStationAddsItsPlayers)
{
    PartyHub hub(kPmSession, {1, 2});
    hub.RunAll();
    hub.Settle();
    // Station 2 may have posted additions for the first match info already, so the new one is
    // counted from here.
    const int32_t added = hub.At(1).events->Count(Corvex::EventCodes::PartyAddPlayerEvent);
    clock.Advance(200);
    Corvex::MatchInfo& host = hub.Session(0).matchInfo;
    Corvex::SlotInfo slot;
    slot.occupant.profileId = 150;
    host.advertisement.slots.PushBack(slot);
    Corvex::PlayerInfo player;
    player.profile.profileId = 150;
    // The new player is listed under station 2, the very station whose events are counted below.
    player.stationId = 2;
    player.value32 = 1234;
    host.stations[1].players.PushBack(player);
    hub.At(0).party->MatchInfoChanged(kPmSession);
    hub.RunAll();
    hub.Settle();
    EXPECT_EQ(hub.At(1).events->Count(Corvex::EventCodes::PartyAddPlayerEvent), added + 1);
    const Corvex::MatchInfo& player2 = hub.Session(1).matchInfo;
    // The test sets neither field on the new slot. By the time station 2 holds it, the index
    // matches its position in the array and 1234 has come from value32 of the player with the same
    // profile ID.
    EXPECT_EQ(player2.advertisement.slots[2].slotIndex, 2);
    EXPECT_EQ(player2.advertisement.slots[2].trailingValue32, 1234);
    EXPECT_EQ(player2.stations[0].firstFlag, 1);  // the host
    EXPECT_EQ(player2.stations[1].secondFlag, 1); // the local station
}

// Only the host numbers changes, so the same call on a player's party must leave its copy alone.
// Otherwise its number could run ahead of the host's.
TEST_F(PartyMessagesTest, AStationThatIsNotTheHostCommitsNothing)
{
    PartyHub hub(kPmSession, {1, 2});
    const int32_t before = hub.Session(1).matchInfo.changeNumber;
    hub.At(1).party->MatchInfoChanged(kPmSession);
    EXPECT_EQ(hub.Session(1).matchInfo.changeNumber, before);
}

TEST_F(PartyMessagesTest, TheGameStartWaitsForItsReportWhenTheMatchReportsStatistics)
{
    struct Case {
        const char* name;
        int32_t reportType;
        int32_t service;
        bool pending;
    };
    // A report is pending only when the match is online and also reports statistics; the last two
    // rows each break one of these conditions.
    const std::vector<Case> cases = {
        {"online match reporting statistics", Corvex::SRT_ReportStats, Corvex::MatchService_Online, true},
        {"offline match", Corvex::SRT_ReportStats, Corvex::MatchService_Offline, false},
        {"match without statistics", Corvex::SRT_NoStats, Corvex::MatchService_Online, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PartyHub hub(kPmSession, {1, 2});
        for (size_t i = 0; i < 2; ++i) {
            // The settings are written to both stations before the first announcement, so host and
            // player agree on them when the match starts.
            hub.Session(i).matchInfo.advertisement.sessionType = c.reportType;
            hub.Session(i).matchInfo.advertisement.kind = c.service;
        }
        hub.RunAll();
        hub.Settle();
        clock.Advance(200);
        db::CaptureSink capture;
        // The start is a change of state like any other: the host notices it on its next run and
        // the player when the broadcast arrives.
        hub.Session(0).matchInfo.advertisement.state = Corvex::MS_InGame;
        hub.At(0).party->MatchInfoChanged(kPmSession);
        hub.RunAll();
        hub.Settle();
        hub.RunAll();
        for (size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(hub.At(i).party->HasPendingReport(kPmSession), c.pending) << "station " << i;
        }
        // The profile is logged in hexadecimal, where the host's player 101 is 65.
        EXPECT_TRUE(PmLogged(capture, "Match Started - [00000000:00000065 P], slot =  0, ranking =   -1"));
    }
}

TEST_F(PartyMessagesTest, SwapRequestsAndRepliesReachThePlayersGame)
{
    PartyHub hub(kPmSession, {1, 2});
    Corvex::SwapSlotRequest request;
    request.swapRequestID = 12;
    request.sourceSlot = 0;
    request.sourceProfile.profileId = 101;
    request.targetSlot = 1;
    request.targetProfile.profileId = 102;
    PmReceive(hub, 1, 1, PmBody([&](MatchMessage& m) { return m.WriteSwapRequest(request); }));
    Corvex::PartySwapSlotReplyEvent::Info reply;
    reply.request = request;
    // The event turns the answer around: 1 becomes result 0, while 0 and the unexpected 7 both
    // become result 1. Each answer posts its own event, hence three replies to one request.
    for (int32_t answer : {1, 0, 7}) {
        reply.answer = answer;
        PmReceive(hub, 1, 1, PmBody([&](MatchMessage& m) { return m.WriteSwapReply(reply); }));
    }
    const auto& codes = hub.At(1).events->codes;
    EXPECT_EQ(std::count(codes.begin(), codes.end(), Corvex::EventCodes::PartySwapSlotRequestEvent), 1);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), Corvex::EventCodes::PartySwapSlotReplyEvent), 3);
    EXPECT_EQ(hub.At(1).events->swapResults, (std::vector<int32_t>{0, 1, 1})) << "accepted only for answer 1";
}

TEST_F(PartyMessagesTest, AJoinCommandAtAMemberOutsideItsPartyAnswersResult4Once)
{
    PartyHub hub(kPmSession, {1, 2});
    // The member's link to the party session is still connecting, so the command is read and
    // accepted but cannot start a join. The member answers the host instead.
    hub.At(1).Script(kPmSession).state = Corvex::PartySessionLink::STATE_CONNECTING;
    Corvex::JoinCommand command;
    command.type = Corvex::JoinCommand::kJoin;
    command.advertisement.matchId = 555;
    db::CaptureSink capture;
    PmReceive(hub, 1, 1, PmBody([&](MatchMessage& m) { return m.WriteJoinCommand(command); }));
    EXPECT_TRUE(PmLogged(capture, "MMT_JoinCommandRequest_To_Player accepted"));
    hub.Collect();
    ASSERT_EQ(hub.inFlight.size(), 1u);
    EXPECT_EQ(hub.inFlight[0].to, 1);
    Corvex::JoinCommandReply reply;
    // The reply is read back from the raw bytes in flight, which also shows that the body is
    // complete and of the right kind.
    ASSERT_TRUE(MatchMessage(hub.inFlight[0].body.data(), uint32_t(hub.inFlight[0].body.size())).ReadJoinReply(reply));
    EXPECT_EQ(reply.advertisementID, 555);
    EXPECT_EQ(reply.result, 4);
}

// What needs the manager's other services: the ignore list of the selected
// profile, and the advertisement service's join jobs.
class PartyMessagesManagerTest : public AccountTest::AccountServiceTest {};

TEST_F(PartyMessagesManagerTest, ChatFromAnIgnoredProfileIsDropped)
{
    SignIn(); // Hale (7) selected
    Corvex::WorldwideRelationshipService::RelationshipLists lists;
    Corvex::RelationshipInfo ignored;
    ignored.ownerProfileID = 7;
    ignored.profile.profileId = PartyHub::ProfileOf(2);
    ignored.type = 1;
    // The entry has type 1 and goes into list 1, stored under the selected profile 7 that owns it.
    lists[1].PushBack(ignored);
    manager->GetRelationshipService().StoreRelationshipLists(7, lists);

    PartyHub hub(kPmSession, {1, 2, 3});
    PmChatLog chat(hub.At(2).dispatcher);
    // The same kind of line comes from an ignored and from another profile. The second one is
    // heard, so the silence after the first is due to the ignore list.
    for (int64_t from : {2, 1}) {
        Corvex::SessionChatLine line;
        line.senderProfileID = PartyHub::ProfileOf(static_cast<uint8_t>(from));
        PmReceive(hub, 2, from, PmBody([&](MatchMessage& m) { return m.WriteChat(line); }));
    }
    EXPECT_EQ(chat.senders, (std::vector<int64_t>{PartyHub::ProfileOf(1)}));
}

// A join job of match 555 that only keeps what the party reports to it.
class PmJoinJob final : public Corvex::ConnectJob {
public:
    PmJoinJob() : ConnectJob("JoinAsync", -1, -1) {}
    // Returning true keeps the job in the driver, so it can go on collecting results until the
    // test sets `done`.
    bool Run() override { return !done; }
    bool done = false; // lets the manager's shutdown end it
    // Replies and commands name the match they are about; 555 is the one the tests use to reach
    // this job.
    int64_t GetConnectMatchID() const override { return 555; }
    int32_t GetConnectSessionType() const override { return 0; }
    const NetworkArray<Corvex::MemberJoinResult>& Results() const { return memberResults; }
};

TEST_F(PartyMessagesManagerTest, JoinOutcomesReachTheJoinJobForEveryPlayerOfTheSendingStation)
{
    PartyHub hub(kPmSession, {1, 2, 3});
    Corvex::PlayerInfo second;
    second.profile.profileId = 160;
    second.stationId = 2;
    hub.Session(0).matchInfo.stations[1].players.PushBack(second);
    Corvex::PlayerInfo leaderSecond;
    leaderSecond.profile.profileId = 170;
    leaderSecond.stationId = 1;
    // The extra player of station 1 is added only to station 3's copy of the match. The receiving
    // member works out the leader's players from its own session, not from the host's.
    hub.Session(2).matchInfo.stations[0].players.PushBack(leaderSecond);
    // The driver runs the job while the test keeps the raw pointer to read the results, so `done`
    // is set only after the last of them has been read.
    auto* job = new PmJoinJob;
    manager->GetCallDriver().AddJob(job, true);

    // The host hears station 2's reply for its two players.
    PmReceive(hub, 0, 2, PmBody([](MatchMessage& m) { return m.WriteJoinReply(555, 21); }));
    // A member hears the leader's own outcome for the leader's players.
    Corvex::JoinCommand command;
    command.advertisement.matchId = 555;
    // Neither command starts a join; each reports an outcome. kHostFailed is recorded as 24 and
    // kHostSucceeded as 0.
    for (int32_t type : {Corvex::JoinCommand::kHostFailed, Corvex::JoinCommand::kHostSucceeded}) {
        command.type = type;
        PmReceive(hub, 2, 1, PmBody([&](MatchMessage& m) { return m.WriteJoinCommand(command); }));
    }
    std::vector<std::pair<int64_t, int32_t>> results;
    for (const Corvex::MemberJoinResult& result : job->Results()) {
        EXPECT_EQ(result.matchID, 555);
        results.emplace_back(result.profileID, result.result);
    }
    // Station 2's reply gives 21 to 102 and 160, then each of the two commands gives one result to
    // 101 and 170: six entries in order of arrival. Later outcomes are appended and do not replace
    // earlier ones.
    EXPECT_EQ(results, (std::vector<std::pair<int64_t, int32_t>>{
                           {102, 21}, {160, 21}, {101, 24}, {170, 24}, {101, 0}, {170, 0}}));
    job->done = true;
}

TEST_F(PartyMessagesManagerTest, AJoinCommandAtAConnectedMemberStartsItsJoin)
{
    // The hub's sessions start out connected, unlike the one scripted to be connecting in the
    // earlier join test, so here the command leads to a real join job.
    PartyHub hub(kPmSession, {1, 2});
    Corvex::JoinCommand command;
    command.type = Corvex::JoinCommand::kJoin;
    command.advertisement.matchId = 556;
    command.reservation.profileID = 102;
    PmReceive(hub, 1, 1, PmBody([&](MatchMessage& m) { return m.WriteJoinCommand(command); }));
    NetworkArray<Corvex::AsyncJob*> jobs;
    manager->GetCallDriver().GetJobs(jobs, "JoinAsync", false);
    ASSERT_EQ(jobs.Count(), 1u);
    // The driver hands out plain jobs. The cast gives null for a job of another type, which the
    // next line catches before the pointer is used.
    const auto* join = dynamic_cast<const Corvex::ConnectJob*>(jobs[0]);
    ASSERT_NE(join, nullptr);
    EXPECT_EQ(join->GetConnectMatchID(), 556);
    // The job remembers the party session the command came through, besides the match it is to
    // join.
    EXPECT_EQ(join->GetPartyID(), kPmSession);
    hub.Collect();
    EXPECT_TRUE(hub.inFlight.empty()) << "no reply while the join runs";
}

// The party host's command crosses the session to the member's station and
// starts its join; the member's reply crosses back and reaches the host's
// join job for the member's player.
TEST_F(PartyMessagesManagerTest, TheHostsJoinCommandAndTheMembersReplyCrossTheSession)
{
    PartyHub hub(kPmSession, {1, 2, 3});
    Corvex::PlayerInfo member;
    // The command is addressed through the player record, which also names the station that holds
    // the player. It is taken from the host's session instead of being put together by hand.
    ASSERT_TRUE(hub.Host().party->GetPlayer(kPmSession, PartyHub::ProfileOf(2), member));
    Corvex::MatchAdvertisementInfo advertisement;
    advertisement.matchId = 556;
    Corvex::SlotReservationInfo reservation;
    reservation.profileID = member.profile.profileId;
    ASSERT_TRUE(hub.Host().party->SendJoinCommand(kPmSession, member, Corvex::JoinCommand::kJoin, u"sesame",
                                                  advertisement, reservation));
    hub.Collect();
    ASSERT_EQ(hub.inFlight.size(), 1u) << "to the member's station alone";
    EXPECT_EQ(hub.inFlight[0].to, 2);
    hub.Deliver();
    NetworkArray<Corvex::AsyncJob*> jobs;
    manager->GetCallDriver().GetJobs(jobs, "JoinAsync", false);
    ASSERT_EQ(jobs.Count(), 1u);
    const auto* join = dynamic_cast<const Corvex::ConnectJob*>(jobs[0]);
    ASSERT_NE(join, nullptr);
    EXPECT_EQ(join->GetConnectMatchID(), 556);
    EXPECT_EQ(join->GetPartyID(), kPmSession);

    // This job has the name "JoinAsync" too, so it is added only after the lookup above; otherwise
    // that would have found two jobs.
    auto* hostJob = new PmJoinJob;
    manager->GetCallDriver().AddJob(hostJob, true);
    // The reply names match 555, the one hostJob stands for, and not the 556 of the member's own
    // running join.
    ASSERT_TRUE(hub.At(1).party->SendJoinReply(kPmSession, 555, 21));
    hub.Collect();
    ASSERT_EQ(hub.inFlight.size(), 1u) << "to the host alone";
    EXPECT_EQ(hub.inFlight[0].to, 1);
    hub.Deliver();
    ASSERT_EQ(hostJob->Results().Count(), 1u);
    EXPECT_EQ(hostJob->Results()[0].profileID, PartyHub::ProfileOf(2));
    EXPECT_EQ(hostJob->Results()[0].result, 21);
    // Its results have been read, so the job may now end; the pointer is not used again.
    hostJob->done = true;

    // Without the party session nothing can be sent.
    EXPECT_FALSE(hub.Host().party->SendJoinCommand(kPmSession + 1, member, Corvex::JoinCommand::kJoin, u"",
                                                   advertisement, reservation));
    // The session ID is one off, so neither party finds a session to send through, and both calls
    // answer false.
    EXPECT_FALSE(hub.At(1).party->SendJoinReply(kPmSession + 1, 555, 0));
}

// The slots travel with their occupants' IDs alone; a name comes from the
// station that holds the player, else from the profile cache.
TEST_F(PartyMessagesManagerTest, AMatchInfoTakesTheNamesItLacksFromItsStationsThenTheProfileCache)
{
    // Puts a name for profile 150 into the cache before the match info arrives, since that is when
    // missing names are looked up.
    Corvex::UpdateProfileCaches(Account().GetProfileInfoByIDCache(), Profile(150, u"Kest", 3));
    PartyHub hub(kPmSession, {1, 2});
    // This is a copy, so the added slots reach station 2 only through the message and the host's
    // own session is left as it was.
    Corvex::MatchInfo match = hub.Session(0).matchInfo;
    match.changeNumber = 5;
    Corvex::SlotInfo known;
    known.occupant.profileId = 150; // sent without its name
    match.advertisement.slots.PushBack(known);
    Corvex::SlotInfo unknown;
    unknown.occupant.profileId = 151;
    match.advertisement.slots.PushBack(unknown);
    // A player of a station, whom the cache does not know.
    Corvex::SlotInfo seated;
    seated.occupant.profileId = 152;
    match.advertisement.slots.PushBack(seated);
    Corvex::PlayerInfo player;
    player.profile.profileId = 152;
    player.profile.alias = Corvex::WideString(u"Wren");
    // Station 1 holds the player, so the name travels in its player list while the slot brings
    // just the ID.
    player.stationId = 1;
    match.stations[0].players.PushBack(player);
    db::CaptureSink capture;
    PmReceive(hub, 1, 1, PmBody([&](MatchMessage& m) { return m.WriteMatchInfo(match); }));
    EXPECT_TRUE(PmLogged(capture, "Accepted matchInfo updated 5 from host"));
    const Corvex::MatchInfo& taken = hub.Session(1).matchInfo;
    // The two slots of the hub's stations come first, so the three added ones are at 2, 3 and 4.
    ASSERT_EQ(taken.advertisement.slots.Count(), 5u);
    EXPECT_EQ(taken.advertisement.slots[2].occupant.alias, Corvex::WideString(u"Kest"));
    EXPECT_EQ(taken.advertisement.slots[3].occupant.profileId, 151);
    // Profile 151 is known neither to a station nor to the cache. Its slot is still taken, only
    // without a name.
    EXPECT_TRUE(taken.advertisement.slots[3].occupant.alias.IsEmpty());
    EXPECT_EQ(taken.advertisement.slots[4].occupant.alias, Corvex::WideString(u"Wren"));
    hub.Collect();
    ASSERT_EQ(hub.inFlight.size(), 1u);
    Corvex::MatchInfoAck ack;
    ASSERT_TRUE(MatchMessage(hub.inFlight[0].body.data(), uint32_t(hub.inFlight[0].body.size())).ReadMatchInfoAck(ack));
    // The acknowledgement names the receiving station and repeats the number of the match info it
    // took, 5.
    EXPECT_EQ(ack.stationID, 2);
    EXPECT_EQ(ack.changeNumber, 5u);
}

TEST_F(PartyMessagesManagerTest, TheGameStartTellsTheAutomatchServiceOncePerStation)
{
    PartyHub hub(kPmSession, {1, 2});
    hub.RunAll();
    hub.Settle();
    clock.Advance(200);
    hub.Session(0).matchInfo.advertisement.state = Corvex::MS_InGame;
    hub.At(0).party->MatchInfoChanged(kPmSession);
    hub.RunAll(); // the host's start
    hub.Settle(); // the player's
    hub.RunAll();
    clock.Advance(200);
    // A second broadcast goes out while the match is still in the game. It must not count as
    // another start, so the total stays at one for each of the two stations.
    hub.At(0).party->MatchInfoChanged(kPmSession);
    hub.RunAll();
    hub.Settle();
    EXPECT_EQ(manager->GetAutomatchService().startsCompleted, 2);
}

// Slot pings come from the ping cache; only a change of class (unknown,
// unreachable, measured) is reported, and empty and local slots stay 0.
TEST_F(PartyMessagesManagerTest, SlotPingsReportOnlyAChangeOfClass)
{
    SignIn(); // Hale (7) is local
    PartyHub hub(kPmSession, {1, 2, 3});
    Corvex::MatchInfo& match = hub.Session(0).matchInfo;
    // Seats the signed-in profile in the host's slot, which makes that slot a local one.
    match.advertisement.slots[0].occupant.profileId = 7;
    Corvex::PingCache& pings = manager->GetAdvertisementService().GetPingCache();
    // Overwrites the cache entry of a profile as if a measurement had ended. The ASSERT only
    // leaves this lambda, so the rest of the test would go on after a failure.
    const auto setPing = [&](int64_t profile, int32_t state, int16_t ping) {
        auto* entry = static_cast<Corvex::PingCache::Entry*>(pings.GetEntry(profile));
        ASSERT_NE(entry, nullptr);
        entry->state = state;
        entry->ping = ping;
    };
    struct Step {
        const char* name;
        int32_t state; // of profile 102's entry
        int16_t ping;
        bool changed;
        int16_t shown;
    };
    // The steps build on each other and must keep their order. From unknown, 40 is a change of
    // class; 55 is still measured, so it is shown but not reported; failing changes the class and
    // shows -1; failing again reports nothing.
    const std::vector<Step> steps = {
        {"measured", Corvex::CacheEntry::kValid, 40, true, 40},
        {"measured again", Corvex::CacheEntry::kValid, 55, false, 55},
        {"unreachable", Corvex::CacheEntry::kFailed, 0, true, -1},
        {"unreachable again", Corvex::CacheEntry::kFailed, 0, false, -1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        setPing(102, step.state, step.ping);
        setPing(7, Corvex::CacheEntry::kValid, 9); // the local player's entry is not used
        // The return value tells only whether a class changed. The slot is brought up to date in
        // any case, as the step from 40 to 55 shows.
        EXPECT_EQ(hub.At(0).party->RefreshSlotPings(kPmSession), step.changed);
        EXPECT_EQ(match.advertisement.slots[1].firstValue16, step.shown);
        EXPECT_EQ(match.advertisement.slots[0].firstValue16, 0);
        EXPECT_EQ(match.advertisement.slots[2].firstValue16, 0) << "no entry of its own yet";
    }
}

} // namespace
