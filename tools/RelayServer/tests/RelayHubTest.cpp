// The relay hub's rules without sockets: stamping, forwarding, echoes,
// resumes, what it does with frames that break the rules, and what idle
// connections and abandoned places may hold.
#include "tools/RelayServer/RelayHub.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "tools/RelayServer/tests/RelayTestSupport.h"

namespace {

using BattleServer::ConnectionId;
using BattleServer::RelayHub;
using relaytest::Bytes;
using relaytest::Data;
using relaytest::Framed;
using relaytest::Hello;
using relaytest::Relayed;

// Splits the hub's output by connection. The two length bytes are checked and stripped, so a test
// compares bare packets. For a connection that joined, index 0 is its welcome, which is why counts
// below are one higher than the messages a test sent.
class RecordingOutput final : public RelayHub::Output {
public:
    void Deliver(ConnectionId connection, const uint8_t* bytes, size_t length) override
    {
        ASSERT_GE(length, 3u);
        // The length prefix is little-endian and does not count itself: a packet of 300 bytes
        // arrives as 44, 1 and then the 300 bytes, so `length` is 302 and 44 + 256 equals 302 - 2.
        ASSERT_EQ(size_t(bytes[0]) | (size_t(bytes[1]) << 8), length - 2) << "one whole frame per delivery";
        packets[connection].emplace_back(bytes + 2, bytes + length);
    }
    void Close(ConnectionId connection) override { closed.insert(connection); }

    // Entries stay after a Close, so a test can still inspect what a dropped connection was sent.
    // Looking up an unknown id with [] creates an empty entry, which reads as "nothing delivered".
    std::map<ConnectionId, std::vector<Bytes>> packets;
    std::set<ConnectionId> closed;
};

constexpr int64_t kSession = 0x1122334455667788;

class RelayHubTest : public ::testing::Test {
protected:
    // The limits come in through the constructor so that a derived fixture can shrink them; with
    // no argument the hub runs on its own defaults.
    explicit RelayHubTest(RelayHub::Limits limits = {}) : hub(output, limits) {}

    bool Send(ConnectionId id, const Bytes& packet)
    {
        // The framed copy is a temporary that lives until the end of this statement, so the hub
        // may read it during the call but must keep its own copy of anything it needs later. The 2
        // is the length prefix that Framed puts in front.
        return hub.Receive(id, Framed(packet).data(), packet.size() + 2, now);
    }

    // Opens a connection with a new slot; its token out.
    uint64_t Join(ConnectionId id, int64_t session = kSession)
    {
        // Opening gives the connection no place yet; the accepted hello does. The welcome carries
        // its result at byte 2, the eight-byte token at 3 to 10 and the four-byte count of game
        // messages taken at 11 to 14. The token is what a later hello must name to resume this
        // place.
        hub.Open(id, now);
        EXPECT_TRUE(Send(id, Hello(session)));
        const Bytes& welcome = output.packets[id].back();
        EXPECT_EQ(welcome.size(), Corvex::RelayFrame::kWelcomeSize);
        EXPECT_EQ(welcome[2], Corvex::RelayFrame::kWelcomeAccepted);
        return Corvex::RelayFrame::GetU64(welcome.data() + 3);
    }
    // Binds the slot to `peer` by a first relayed packet that claims it.
    void Bind(ConnectionId id, uint8_t peer) { ASSERT_TRUE(Send(id, Relayed(99, peer, {13}))); }
    // Returns a copy, and an empty packet when nothing was delivered, so a comparison fails
    // plainly instead of calling back() on an empty vector.
    Bytes Last(ConnectionId id) { return output.packets[id].empty() ? Bytes() : output.packets[id].back(); }

    // Declared before the hub because members are built in this order and the hub's constructor is
    // handed this object.
    RecordingOutput output;
    RelayHub hub;
    // The hub is given the time with each call and the tests move it by hand, so deadlines are met
    // exactly without sleeping. Being 32 bits wide, it can wrap.
    uint32_t now = 1000;
};

TEST_F(RelayHubTest, ForwardedPacketsCarryTheSendersBoundIdWhateverTheyClaim)
{
    // Connection 4 joins but is never bound, so its packets should carry the stamp 0 in the last
    // case.
    for (ConnectionId id : {1, 2, 3, 4}) Join(id);
    Bind(1, 1);
    Bind(2, 2);
    Bind(3, 3);
    struct Case {
        const char* name;
        ConnectionId from;
        uint8_t claimed;
        uint8_t stamped;
    };
    // The cases share one hub and build on the binds above: connection 3 already holds id 3, so
    // whichever id it claims, the stamp stays 3. Connection 4 claims id 1, which connection 1
    // holds, so the claim fails and it keeps 0.
    const Case cases[] = {
        {"own id", 3, 3, 3},
        {"another peer's id", 3, 1, 3},
        {"an id nobody holds, after binding", 3, 7, 3},
        {"unbound slot claiming a held id stays unbound", 4, 1, 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // A relayed packet is type 19, destination, sender, then payload. With claim 1 from
        // connection 3 the hub receives 19, 2, 1, 13, 42 and connection 2 must see 19, 2, 3, 13,
        // 42: just the third byte is rewritten.
        ASSERT_TRUE(Send(test.from, Relayed(2, test.claimed, {13, 42})));
        const Bytes expected = {19, 2, test.stamped, 13, 42};
        EXPECT_EQ(Last(2), expected);
    }
}

TEST_F(RelayHubTest, DestinationZeroReachesTheSlotThatOpenedTheSession)
{
    // Join order matters here: connection 1 comes first and so becomes the opener that destination
    // 0 stands for.
    Join(1);
    Join(2);
    Join(3, kSession + 1); // another session, never reached
    Bind(1, 1);
    ASSERT_TRUE(Send(2, Relayed(0, 0, {2, 0})));
    // Connection 2 has not claimed an id, so its stamp is 0. The opener is reached by its role and
    // not by its id, since the destination byte is still 0 on arrival although it holds id 1.
    EXPECT_EQ(Last(1), (Bytes{19, 0, 0, 2, 0}));
    EXPECT_EQ(output.packets[3].size(), 1u) << "only its welcome";
    // Nobody there: dropped and counted, the connection stays.
    EXPECT_TRUE(Send(2, Relayed(9, 0, {2})));
    EXPECT_EQ(hub.GetCounters().unroutable, 2u); // the Bind above went nowhere too
}

// A joiner names the uid of its join request; only the place that opened
// the session binds it to an id, and only to an id nobody holds.
TEST_F(RelayHubTest, TheOpenerBindsAJoinerByTheUidItNamed)
{
    // The same frame serves two purposes. A joiner sends it with peer 0 to name its own uid; the
    // opener sends it with a real peer id to give that id to the place which named the uid.
    auto bind = [](uint8_t peer, uint64_t uid) {
        uint8_t frame[Corvex::RelayFrame::kBindSize];
        Corvex::RelayFrame::MakeBind(frame, peer, uid);
        return Bytes(frame, frame + sizeof frame);
    };
    struct Case {
        const char* name;
        ConnectionId binder;
        uint8_t peer;
        uint64_t uid;
        bool bound; // the joiner (3) hears the opener's packet to `peer`
    };
    const Case cases[] = {
        {"the opener, the joiner's uid", 1, 4, 0xAB, true},
        {"another uid", 1, 4, 0xAC, false},
        {"an id another place holds", 1, 2, 0xAB, false},
        {"a place that did not open the session", 2, 4, 0xAB, false},
        {"the joiner itself", 3, 4, 0xAB, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Connection numbers are reused from case to case, so earlier deliveries are cleared to
        // keep Last() about the current case.
        output.packets.clear();
        for (ConnectionId id : {1, 2, 3}) {
            hub.Closed(id, now);
            // The case's index makes a fresh session each time, from kSession + 0x100 upwards. A
            // place left waiting by the case before therefore cannot hold an id or the opener's
            // role in this one. Connection 1 joins first and is the opener.
            Join(id, kSession + 0x100 + int64_t(&test - cases));
        }
        Bind(1, 1);
        Bind(2, 2);
        // The uid has to be named before the bind that refers to it, so the joiner speaks first
        // and the binder second.
        ASSERT_TRUE(Send(3, bind(0, 0xAB)));
        ASSERT_TRUE(Send(test.binder, bind(test.peer, test.uid)));
        // The opener addresses the id it tried to give. In the row where id 2 is already held,
        // this packet goes to connection 2; in the other rows without a bind nobody holds 4 and it
        // is dropped. Either way the joiner's last packet remains its welcome and `heard` is
        // false.
        ASSERT_TRUE(Send(1, Relayed(test.peer, 1, {13, 7})));
        const bool heard = Last(3) == Bytes{19, test.peer, 1, 13, 7};
        EXPECT_EQ(heard, test.bound);
        // Bound or not, the joiner's own claims still decide nothing.
        ASSERT_TRUE(Send(3, Relayed(1, 2, {13})));
        // The joiner claims id 2 and the claim is ignored: the opener sees 4 in the first case and
        // 0 in the others. A place that named a uid gets its id from the opener's bind, unlike the
        // places that Bind() claims for.
        EXPECT_EQ(Last(1), (Bytes{19, 1, uint8_t(test.bound ? test.peer : 0), 13}));
    }
    // The counter runs over the whole table, so the 1 belongs to the first row. Naming a uid with
    // peer 0 is not counted, nor are the binds that had no effect.
    EXPECT_EQ(hub.GetCounters().binds, 1u);
    EXPECT_FALSE(Send(1, {28, 4, 1})) << "a bind of the wrong size breaks the stream";
}

TEST_F(RelayHubTest, APacketToTheSendersOwnIdComesBack)
{
    Join(1);
    Bind(1, 1);
    // The echo matters to a sender that addresses itself: the hub does not leave the sender out
    // when it looks up the destination.
    ASSERT_TRUE(Send(1, Relayed(1, 1, {15, 1})));
    EXPECT_EQ(Last(1), (Bytes{19, 1, 1, 15, 1}));
}

TEST_F(RelayHubTest, GameDataIsEchoedToTheSenderAndSentToEveryoneStampedAndCounted)
{
    Join(1);
    Join(2);
    Bind(1, 1);
    ASSERT_TRUE(Send(1, Data(254, {5, 6, 7})));
    // The checksum-carrying form gives the same message.
    Bytes cdat = {23, 1, 1, 0, 0, 0, 2, 0, 0, 0};
    // The ten bytes above are type 23, an entry count of 1 and that entry's eight bytes. The
    // ordinary data frame follows directly, so the hub has to skip 2 + 8 bytes to find it.
    const Bytes inner = Data(254, {8});
    cdat.insert(cdat.end(), inner.begin(), inner.end());
    ASSERT_TRUE(Send(1, cdat));
    // Byte 4 is the stamped sender and bytes 5 and 6 are the data length: 4 for a zero byte plus
    // 5, 6, 7. In the second message the length is 2, for the zero byte plus 8. The sender's own
    // copy must match the others' byte for byte.
    const Bytes first = {10, 254, 1, 0, 1, 4, 0, 0, 5, 6, 7, 0, 0};
    const Bytes second = {10, 254, 1, 0, 1, 2, 0, 0, 8, 0, 0};
    for (ConnectionId id : {1, 2}) {
        SCOPED_TRACE(id);
        const std::vector<Bytes>& got = output.packets[id];
        // The welcome and two game messages. The packet that bound connection 1 was addressed to
        // an id nobody holds, so it added nothing here.
        ASSERT_EQ(got.size(), 3u);
        EXPECT_EQ(got[1], first);
        EXPECT_EQ(got[2], second);
    }
    EXPECT_EQ(hub.GetCounters().gameMessages, 2u);
}

TEST_F(RelayHubTest, FramesCutAnywhereInTheStreamReadTheSame)
{
    Join(1);
    Join(2);
    Bytes stream = Framed(Data(11, {1, 2, 3}));
    const Bytes ping = Framed({20, 0, 1, 2, 3, 4});
    stream.insert(stream.end(), ping.begin(), ping.end());
    // Single bytes are the hardest cut: even the two-byte length arrives in halves. Each call must
    // return true, since an incomplete frame is no error.
    for (uint8_t byte : stream) ASSERT_TRUE(hub.Receive(1, &byte, 1, now));
    // Its welcome and the game message; the ping's answer goes to the sender alone. In that answer
    // the second byte turns from 0 to 1 and the four stamp bytes come back unchanged.
    ASSERT_EQ(output.packets[2].size(), 2u);
    EXPECT_EQ(Last(1), (Bytes{20, 1, 1, 2, 3, 4})) << "the ping is answered with its stamp";
}

TEST_F(RelayHubTest, ABadFrameDropsOnlyItsConnection)
{
    struct Case {
        const char* name;
        bool hello; // sent after a hello
        Bytes stream;
    };
    // A length prefix announcing 65535 bytes. A live connection would accept it and wait for the
    // rest, so a false return shows that the connection is gone and not that these bytes are bad.
    const Bytes header16 = {0xFF, 0xFF};
    // The data rows turn on the length at bytes 2 and 3. In 9, 1, 9, 0, 0 it says nine bytes but
    // one follows; in 9, 1, 1, 0, 0, 0 it says one but two follow. Data must fill its frame
    // exactly, so both break the stream.
    const Case cases[] = {
        {"zero length", true, {0, 0}},
        {"data before the hello", false, Framed(Data(1, {1}))},
        {"hello of the wrong size", false, Framed({21, 1, 0})},
        {"hello of another version", false, Framed([] {
             Bytes hello = Hello(kSession);
             hello[1] = 2;
             return hello;
         }())},
        {"second hello", true, Framed(Hello(kSession))},
        {"data longer than its frame", true, Framed({9, 1, 9, 0, 0})},
        {"data shorter than its frame", true, Framed({9, 1, 1, 0, 0, 0})},
        {"checksums past the end", true, Framed({23, 200, 0, 0})},
        {"checksums around bad data", true, Framed({23, 0, 9, 1})},
        {"ping of the wrong size", true, Framed({20, 0, 1})},
        {"ping of an unknown kind", true, Framed({20, 7, 1, 2, 3, 4})},
        {"relay without its header", true, Framed({19, 1})},
        {"observe request of the wrong size", true, Framed({24, 1})},
        {"unknown type", true, Framed({99})},
        {"the welcome's own type from a client after joining", true, Framed({21})},
    };
    ConnectionId id = 10;
    Join(1);
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        ++id;
        if (test.hello) {
            Join(id);
        } else {
            hub.Open(id, now);
        }
        // Taken after the join and just before the bad stream, so the difference of one belongs to
        // this case alone.
        const uint64_t errors = hub.GetCounters().protocolErrors;
        // Calls the hub directly because these streams already carry their prefix; Send would put
        // a second one in front.
        EXPECT_FALSE(hub.Receive(id, test.stream.data(), test.stream.size(), now));
        EXPECT_EQ(hub.GetCounters().protocolErrors, errors + 1);
        EXPECT_FALSE(hub.Receive(id, header16.data(), 2, now)) << "forgotten";
        // The others go on.
        ASSERT_TRUE(Send(1, Data(1, {1})));
        EXPECT_EQ(Last(1)[0], 10);
    }
    // Connection 1 is left. The dropped ones were removed by the hub itself, without the test
    // calling Closed for them.
    EXPECT_EQ(hub.ConnectionCount(), 1u);
}

TEST_F(RelayHubTest, APartialFrameIsHeldUntilItCompletesAndNeverBeyondItsLength)
{
    Join(1);
    Join(2);
    // The prefix announces 65535 bytes. Two follow here and 60000 below, which leaves the frame
    // 5533 short, so the hub must hold it without acting on it.
    const Bytes start = {0xFF, 0xFF, 9, 1};
    ASSERT_TRUE(hub.Receive(1, start.data(), start.size(), now));
    const Bytes filler(60000, 0);
    ASSERT_TRUE(hub.Receive(1, filler.data(), filler.size(), now));
    EXPECT_EQ(output.packets[2].size(), 1u) << "nothing until the frame completes";
    // These are the two hellos; a frame is counted when it is complete.
    EXPECT_EQ(hub.GetCounters().frames, 2u);
}

TEST_F(RelayHubTest, AResumeGetsTheCountOfWhatTheServerTookAndTheMessagesItMissed)
{
    const uint64_t token = Join(1);
    Join(2);
    Bind(1, 1);
    Bind(2, 2);
    ASSERT_TRUE(Send(1, Data(254, {1})));
    ASSERT_TRUE(Send(1, Data(254, {2})));
    // The first two messages were sent while connection 1 was there, the next two while its place
    // waited. The history must cover both kinds, because "sent" does not mean the client got them.
    hub.Closed(1, now);
    ASSERT_TRUE(Send(2, Data(254, {3})));
    ASSERT_TRUE(Send(2, Data(254, {4})));

    // The client had received one of the four.
    hub.Open(5, now);
    // Received count 1 means the replay begins with the second message. The session has four, so
    // messages 2, 3 and 4 follow the welcome and make the four packets checked below.
    ASSERT_TRUE(Send(5, Hello(kSession, token, 1)));
    const std::vector<Bytes>& got = output.packets[5];
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0][2], Corvex::RelayFrame::kWelcomeAccepted);
    EXPECT_EQ(Corvex::RelayFrame::GetU64(got[0].data() + 3), token);
    EXPECT_EQ(Corvex::RelayFrame::GetU32(got[0].data() + 11), 2u) << "game messages taken from it";
    for (size_t i = 1; i < 4; ++i) {
        SCOPED_TRACE(i);
        // Byte 8 is the first byte the sender put into the message, here its running number:
        // packet 1 holds 2, packet 2 holds 3, packet 3 holds 4.
        EXPECT_EQ(got[i][8], uint8_t(i + 1)) << "in order from the second";
        EXPECT_EQ(got[i][4], i == 1 ? 1 : 2) << "sender";
    }
    // The slot kept its id.
    ASSERT_TRUE(Send(2, Relayed(1, 2, {7})));
    EXPECT_EQ(Last(5), (Bytes{19, 1, 2, 7}));
    EXPECT_EQ(hub.GetCounters().resumes, 1u);
}

TEST_F(RelayHubTest, AResumeWhileTheOldConnectionLingersTakesItsPlace)
{
    const uint64_t token = Join(1);
    hub.Open(2, now);
    // The token is enough to take the place over. The hub need not have been told that connection
    // 1 ended, which happens when a client notices a broken link before the server does.
    ASSERT_TRUE(Send(2, Hello(kSession, token, 0)));
    EXPECT_EQ(output.closed, std::set<ConnectionId>{1});
    EXPECT_FALSE(Send(1, Data(1, {1}))) << "the old connection is forgotten";
}

TEST_F(RelayHubTest, APlaceItsClientClosedIsAnnouncedToTheOthersOfItsSessionAndSoIsItsResume)
{
    using Corvex::RelayFrame::kPlaceClosed;
    using Corvex::RelayFrame::kPlaceResumed;
    using Corvex::RelayFrame::kPlaceType;
    using Ending = RelayHub::Ending;
    const uint64_t second = Join(2);
    for (ConnectionId id : {1, 3, 4}) Join(id);
    Join(9, kSession + 1); // another session
    for (ConnectionId id : {1, 2, 3}) Bind(id, uint8_t(id));
    // Picks out the place notices, since the same lists also hold the welcomes.
    auto notices = [&](ConnectionId id) {
        std::vector<Bytes> found;
        for (const Bytes& packet : output.packets[id]) {
            if (!packet.empty() && packet[0] == kPlaceType) found.push_back(packet);
        }
        return found;
    };

    hub.Closed(2, now, Ending::kByClient);
    // Connection 4 hears the notice although it has no peer id: being in the session is enough to
    // be told, while having an id is needed to be announced.
    for (ConnectionId id : {1, 3, 4}) EXPECT_EQ(notices(id), (std::vector<Bytes>{{kPlaceType, 2, kPlaceClosed}}));
    EXPECT_TRUE(notices(9).empty()) << "another session";
    // Let go by the server, or a place without a peer id: no word.
    hub.Closed(3, now, Ending::kByServer);
    hub.Closed(4, now, Ending::kByClient);
    EXPECT_EQ(notices(1).size(), 1u);

    hub.Open(5, now);
    ASSERT_TRUE(Send(5, Hello(kSession, second, 0)));
    EXPECT_EQ(notices(1), (std::vector<Bytes>{{kPlaceType, 2, kPlaceClosed}, {kPlaceType, 2, kPlaceResumed}}));
    EXPECT_TRUE(notices(5).empty()) << "not to itself";
    // Counts announcements and not recipients: one closing and one resume, although the closing
    // alone went to three connections.
    EXPECT_EQ(hub.GetCounters().placeNotices, 2u);
}

TEST_F(RelayHubTest, ResumesThatCannotBeServedAreRefused)
{
    const uint64_t token = Join(1);
    // Gives the place a history of exactly one message, so that the last case's claim to have
    // received two is impossible.
    ASSERT_TRUE(Send(1, Data(1, {1})));
    hub.Closed(1, now);
    struct Case {
        const char* name;
        int64_t session;
        uint64_t token;
        uint32_t received;
    };
    const Case cases[] = {
        {"unknown token", kSession, token + 1, 0},
        {"another session", kSession + 1, token, 0},
        {"more received than was ever sent", kSession, token, 2},
    };
    ConnectionId id = 10;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        hub.Open(++id, now);
        // Send still returns true: a hello that cannot be served is well formed, and it is
        // answered with a refusal instead of being treated as a broken stream. The next frame on
        // that connection is what fails.
        ASSERT_TRUE(Send(id, Hello(test.session, test.token, test.received)));
        EXPECT_EQ(Last(id)[2], Corvex::RelayFrame::kWelcomeRefused);
        EXPECT_FALSE(Send(id, Data(1, {1}))) << "nothing more from a refused connection";
    }
    EXPECT_EQ(hub.GetCounters().refusedResumes, 3u);
}

class RelayHubLimitsTest : public RelayHubTest {
protected:
    // As the tests below use them: two places in a session, three messages of history, a resume
    // window of 5000 ms (fourth) and three places over all sessions (last).
    RelayHubLimitsTest() : RelayHubTest(RelayHub::Limits{2, 3, 1u << 20, 5000, 3}) {}
};

TEST_F(RelayHubLimitsTest, SlotsHistoryAndWaitingTimeAreBounded)
{
    const uint64_t token = Join(1);
    Bind(1, 1); // worth keeping for a resume
    Join(2);
    hub.Open(3, now);
    ASSERT_TRUE(Send(3, Hello(kSession)));
    EXPECT_EQ(Last(3)[2], Corvex::RelayFrame::kWelcomeRefused) << "session full";

    // Five messages pass and three are kept, numbers 3 to 5. A client that received one needs
    // number 2 next, which is gone, so its resume is refused instead of being served with a gap.
    for (uint8_t i = 0; i < 5; ++i) ASSERT_TRUE(Send(2, Data(1, {i})));
    hub.Closed(1, now);
    hub.Open(4, now);
    ASSERT_TRUE(Send(4, Hello(kSession, token, 1)));
    EXPECT_EQ(Last(4)[2], Corvex::RelayFrame::kWelcomeRefused) << "the history keeps only the last 3";

    hub.Closed(4, now);
    now += 5000;
    hub.Tick(now);
    hub.Open(5, now);
    // Received 2 asks for messages 3 to 5, which the history still had. The refusal therefore
    // comes from the expired window and not from the history's bound.
    ASSERT_TRUE(Send(5, Hello(kSession, token, 2)));
    EXPECT_EQ(Last(5)[2], Corvex::RelayFrame::kWelcomeRefused) << "forgotten after the resume window";
}

// A place nobody can resume into a game (it has no id, named no join and
// sent no game data) is forgotten when its connection ends, so
// hello-and-close cycles hold nothing; any of those keeps it.
// At the cap in all (three places), a place that proved nothing gives way
// before one that did, even one that waited longer; an unproven place still
// waits for its resume until then (a session's opener may drop before it
// has sent anything).
TEST_F(RelayHubLimitsTest, PlacesThatProvedNothingGiveWayFirst)
{
    // With peer 0 this is a joiner naming its own uid, the form that counts as proof in the table
    // below.
    uint8_t bind[Corvex::RelayFrame::kBindSize];
    Corvex::RelayFrame::MakeBind(bind, 0, 0xAB);
    struct Case {
        const char* name;
        Bytes frame; // after the hello; none when empty
        bool proven;
    };
    const Case cases[] = {
        {"nothing after the hello", {}, false},
        {"a ping", {20, 0, 1, 2, 3, 4}, false},
        {"a relayed packet claiming no id", Relayed(99, 0, {13}), false},
        {"a claimed peer id", Relayed(99, 5, {13}), true},
        {"the uid of its join request", Bytes(bind, bind + sizeof bind), true},
        {"game data", Data(1, {1}), true},
    };
    ConnectionId id = 100;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Each case uses four sessions, base to base + 3. Steps of 0x10 keep the cases apart, and
        // one place per session keeps the session's own cap out of play.
        const int64_t base = kSession + 0x200 + 0x10 * (&test - cases);
        // The oldest waiting place proved something; the newer one is the case.
        const ConnectionId old = ++id;
        const uint64_t oldToken = Join(old, base);
        Bind(old, 1);
        hub.Closed(old, now);
        // Makes the older place the longer waiting one. By waiting time alone it would be the
        // first to go, so its survival can only come from having proved something.
        now += 10;
        const ConnectionId fresh = ++id;
        const uint64_t freshToken = Join(fresh, base + 1);
        if (!test.frame.empty()) {
            ASSERT_TRUE(Send(fresh, test.frame));
        }
        hub.Closed(fresh, now);
        ASSERT_EQ(hub.PlaceCount(), 2u);
        // The unproven place still resumes while there is room.
        hub.Open(++id, now);
        ASSERT_TRUE(Send(id, Hello(base + 1, freshToken, 0)));
        // Looks at the first packet and not the last: in the game data case a replayed message
        // follows the welcome.
        EXPECT_EQ(output.packets[id].front()[2], Corvex::RelayFrame::kWelcomeAccepted);
        hub.Closed(id, now);

        Join(++id, base + 2); // the third place: at the cap
        Join(++id, base + 3); // one must give way
        const ConnectionId newcomer = id;
        hub.Open(++id, now);
        // Which of the two gave way is read from whether the old token still works. Against an
        // unproven place the old one survives; against a proven one the longer wait decides and
        // the old one is gone.
        ASSERT_TRUE(Send(id, Hello(base, oldToken, 0)));
        const bool oldKept = output.packets[id].front()[2] == Corvex::RelayFrame::kWelcomeAccepted;
        EXPECT_EQ(oldKept, !test.proven) << "the place that proved nothing gives way first";
        // Leave an empty hub for the next case.
        for (ConnectionId open = old; open <= id; ++open) hub.Closed(open, now);
        // Far past the 5000 ms window, so the Tick clears every place that still waits.
        now += 100000;
        hub.Tick(now);
        ASSERT_EQ(hub.PlaceCount(), 0u);
        (void)newcomer;
    }
}

TEST_F(RelayHubLimitsTest, AtACapTheLongestWaitingPlaceGivesWayButNeverAConnectedOne)
{
    // The cap in all: three proven places of three sessions.
    uint64_t tokens[4] = {};
    for (ConnectionId id = 1; id <= 3; ++id) {
        tokens[id] = Join(id, kSession + int64_t(id));
        Bind(id, 1);
    }
    hub.Open(4, now);
    ASSERT_TRUE(Send(4, Hello(kSession + 4)));
    EXPECT_EQ(Last(4)[2], Corvex::RelayFrame::kWelcomeRefused) << "every place is connected";

    hub.Closed(2, now);
    // Connection 2's place now waits since 1000 and connection 1's since 1010, so the order of
    // waiting is the reverse of their numbers and cannot be confused with it.
    now += 10;
    hub.Closed(1, now);
    Join(5, kSession + 5);
    EXPECT_EQ(hub.GetCounters().reclaimedPlaces, 1u);
    hub.Open(6, now);
    ASSERT_TRUE(Send(6, Hello(kSession + 2, tokens[2])));
    EXPECT_EQ(Last(6)[2], Corvex::RelayFrame::kWelcomeRefused) << "the one that waited longest gave way";
    hub.Open(7, now);
    // This needs no free place although the cap is reached: a resume goes back into the place that
    // waited, beside those of connections 3 and 5.
    ASSERT_TRUE(Send(7, Hello(kSession + 1, tokens[1])));
    EXPECT_EQ(Last(7)[2], Corvex::RelayFrame::kWelcomeAccepted);

    // The cap of a session (two places): its own waiting place gives way.
    for (ConnectionId id : {3, 5, 7}) hub.Closed(id, now);
    now += 5000;
    hub.Tick(now);
    ASSERT_EQ(hub.PlaceCount(), 0u);
    const uint64_t waiting = Join(10);
    Bind(10, 1);
    Join(11);
    hub.Closed(10, now);
    // Two places exist and three are allowed in all, so it is the session's cap of two that makes
    // the place of connection 10 give way.
    Join(12);
    hub.Open(13, now);
    ASSERT_TRUE(Send(13, Hello(kSession, waiting)));
    EXPECT_EQ(Last(13)[2], Corvex::RelayFrame::kWelcomeRefused);
    EXPECT_EQ(hub.GetCounters().reclaimedPlaces, 2u);
}

// The clock starts just short of its wrap, which the deadline must survive.
TEST_F(RelayHubTest, ConnectionsWithoutAPlaceAreClosedAtTheHelloDeadlineOldestFirst)
{
    const uint32_t deadline = RelayHub::Limits().helloDeadlineMS;
    // 21 ms short of the wrap to 0. Both connections open before it and their deadlines fall after
    // it, so the hub has to compare elapsed time by unsigned subtraction; comparing the deadline
    // values directly would misjudge them.
    const uint32_t start = 0xFFFFFFFFu - 20;
    now = start;
    hub.Open(2, now); // never says hello
    now += 10;
    hub.Open(1, now);
    // A refused resume leaves the connection open but without a place, so it stays under the hello
    // deadline, counted from when it was opened.
    ASSERT_TRUE(Send(1, Hello(kSession, 77, 0))); // a resume nobody can serve
    ASSERT_EQ(Last(1)[2], Corvex::RelayFrame::kWelcomeRefused);
    Join(3);
    EXPECT_EQ(hub.OldestWithoutPlace(now), 2u) << "the first opened, whatever its number";

    hub.Tick(start + deadline - 1);
    EXPECT_TRUE(output.closed.empty());
    hub.Tick(start + deadline);
    EXPECT_EQ(output.closed, std::set<ConnectionId>{2});
    EXPECT_EQ(hub.OldestWithoutPlace(now), 1u);
    // Connection 1 opened 10 ms after connection 2, so it goes 10 ms later. Connection 3 opened at
    // that same moment and stays, because its hello won it a place.
    hub.Tick(start + 10 + deadline);
    EXPECT_EQ(output.closed, (std::set<ConnectionId>{1, 2}));
    // 0 stands for no such connection; the tests number theirs from 1.
    EXPECT_EQ(hub.OldestWithoutPlace(now), 0u);
    EXPECT_EQ(hub.GetCounters().lateHellos, 2u);
    EXPECT_TRUE(Send(3, {20, 0, 1, 2, 3, 4})) << "a connection with a place has no deadline";
}

} // namespace
