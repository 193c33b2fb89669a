// The data checksums of a network game vote once every peer has loaded:
// who is found out of step when the data differ, and what is dropped.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Engine/Debug/Debug.h"
#include "Engine/Plat/Options.h"
#include "Src/GameObj/GameNetMessage.h"
#include "Src/GameObj/tests/RunningGameRig.h"

namespace {

using runninggame::MatchSession;
using runninggame::Rig;

constexpr uint64_t kHigh = 0x0000000500000000ull; // session ids carry a high half
constexpr uint64_t kPeerA = kHigh | 0x11;
constexpr uint64_t kPeerB = kHigh | 0x22;
constexpr uint64_t kPeerC = kHigh | 0x33;
// Other data's checksum: below any that this machine's data gives, so that
// it wins a tie of equal counts.
constexpr uint32_t kOtherData = 1;
constexpr uint32_t kDataErrorStatus = 1756;

// The drop requests the game sent: to whom, of which type, for which frame.
struct Drop {
    uint64_t peer;
    int32_t type;
    int32_t frame;
    friend bool operator==(const Drop&, const Drop&) = default;
};

std::vector<Drop> DropsSent(const MatchSession& session)
{
    std::vector<Drop> drops;
    for (const auto& [peer, bytes] : session.sent) {
        const auto message = GameNetMessage::StreamMessageIn(bytes);
        if (message == nullptr || message->GetType() != GameNetMessage::Type_DropRequest) continue;
        const auto& drop = static_cast<const GameMsgDropRequest&>(*message);
        drops.push_back({peer, drop.GetDropType(), drop.GetFrame()});
    }
    return drops;
}

bool LogsDataSyncError(const db::CaptureSink& capture)
{
    for (const std::string& line : capture.Texts()) {
        if (line.rfind("GAME -- Data sync error", 0) == 0) return true;
    }
    return false;
}

std::string Hex(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%X", value);
    return text;
}

// A match of humans on peers A (the local one), B and C: each peer's data,
// who hosts, and what the loading ends in.
TEST(GameDataVote, MismatchingDataDropsTheMinorityWithTheHostBreakingTies)
{
    ASSERT_GT(GameObj::ComputeDataChecksum(), kOtherData);
    const std::string own = Hex(GameObj::ComputeDataChecksum());
    const std::string other = Hex(kOtherData);
    struct Case {
        const char* what;
        std::vector<uint64_t> peers;             // A first: the local machine
        uint64_t host;                           // the session's host
        std::map<uint32_t, uint32_t> remoteData; // remote peers whose data differ from A's
        bool session = true;
        bool noCRC = false;
        std::vector<uint64_t> outsiders = {}; // session peers of no slot that report other data
        // What the vote finds: the log line, the drop requests sent, and
        // whether the local machine dropped itself.
        std::string log = {};
        std::vector<Drop> drops = {};
        bool localDropped = false;
    };
    const Case cases[] = {
        {"all agree", {kPeerA, kPeerB, kPeerC}, kPeerA, {}},
        {"a joiner differs from the rest",
         {kPeerA, kPeerB, kPeerC},
         kPeerA,
         {{0x33, kOtherData}},
         true,
         false,
         {},
         "GAME -- Data sync error detected, remote peer (Them, 33) - Checksum: " + other + " != " + own,
         {{kPeerC, 0, -1}}},
        {"the host is outvoted",
         {kPeerA, kPeerB, kPeerC},
         kPeerB,
         {{0x22, kOtherData}},
         true,
         false,
         {},
         "GAME -- Data sync error detected, remote peer (Them, 22) - Checksum: " + other + " != " + own,
         {{kPeerB, 0, -1}}},
        {"the local joiner is outvoted",
         {kPeerA, kPeerB, kPeerC},
         kPeerB,
         {{0x22, kOtherData}, {0x33, kOtherData}},
         true,
         false,
         {},
         "GAME -- Data sync error detected, local player - Checksum: " + own + " != " + other,
         {},
         true},
        {"two peers: the host's data counts, the joiner is dropped",
         {kPeerA, kPeerB},
         kPeerA,
         {{0x22, kOtherData}},
         true,
         false,
         {},
         "GAME -- Data sync error detected, remote peer (Them, 22) - Checksum: " + other + " != " + own,
         {{kPeerB, 0, -1}}},
        {"two peers: the local joiner differs from the host and is dropped",
         {kPeerA, kPeerB},
         kPeerB,
         {{0x22, kOtherData}},
         true,
         false,
         {},
         "GAME -- Data sync error detected, local player - Checksum: " + own + " != " + other,
         {},
         true},
        {"NoCRC: nobody differs", {kPeerA, kPeerB, kPeerC}, kPeerA, {{0x33, kOtherData}}, true, true},
        {"no match session: no vote", {kPeerA, kPeerB}, kPeerA, {{0x22, kOtherData}}, false},
        {"machines of no slot do not vote", {kPeerA, kPeerB}, kPeerA, {}, true, false, {kHigh | 0x44, kHigh | 0x55}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const char* argv[] = {"gravetide", "-NoCRC"};
        Plat::Options::SetCommandLine(c.noCRC ? 2 : 1, argv);
        ASSERT_TRUE(Plat::Options::Setup());
        std::unique_ptr<MatchSession> session = c.session ? std::make_unique<MatchSession>() : nullptr;
        if (session) {
            session->localPeer = c.peers[0];
            session->hostPeer = c.host;
        }
        Rig rig;
        rig.info.SetGameType(GameType::Multi);
        rig.info.SetLocalUserId(500);
        for (size_t i = 0; i < c.peers.size(); ++i) {
            const auto id = static_cast<int32_t>(i + 1);
            rig.AddPlayer(id, id);
            rig.AddSlot(i == 0 ? PlayerType::Human : PlayerType::Remote, id, c.peers[i], 500 + 100 * i);
        }
        rig.remoteData = c.remoteData;
        db::CaptureSink capture;
        rig.game.StartGame();
        rig.game.Update(true, 0.0f); // the (empty) start-up list loads
        for (const uint64_t outsider : c.outsiders)
            rig.game.OnRemoteLoadingDone(GameMsgLoadingDone(static_cast<int32_t>(kOtherData)), outsider);
        rig.AnswerLoadingPeers();

        EXPECT_TRUE(rig.game.IsGameRunning()) << "the mission starts all the same";
        EXPECT_EQ(capture.Count("GAME -- Starting mission..."), 1u);
        if (c.log.empty()) {
            EXPECT_FALSE(LogsDataSyncError(capture));
        } else {
            EXPECT_TRUE(capture.Contains(c.log)) << c.log;
        }
        if (session) {
            EXPECT_EQ(DropsSent(*session), c.drops);
        }
        EXPECT_EQ(rig.game.IsSimulationHalted(), c.localDropped);
        ASSERT_NE(rig.ui, nullptr);
        const bool dataStatus = !rig.ui->lines.empty() && rig.ui->lines.back()[0] == kDataErrorStatus;
        EXPECT_EQ(dataStatus, c.localDropped);
        rig.game.EndGame(true);
        Plat::Options::SetCommandLine(0, nullptr);
        ASSERT_TRUE(Plat::Options::Setup());
    }
}

// The vote belongs to one game: a peer found out of step in one game is
// found again in the next.
TEST(GameDataVote, EachGameVotesAfresh)
{
    MatchSession session;
    session.localPeer = session.hostPeer = kPeerA;
    Rig rig;
    rig.info.SetGameType(GameType::Multi);
    rig.info.SetLocalUserId(500);
    rig.AddPlayer(1, 0);
    rig.AddPlayer(2, 1);
    rig.AddSlot(PlayerType::Human, 1, kPeerA, 500);
    rig.AddSlot(PlayerType::Remote, 2, kPeerB, 600);
    rig.remoteData[0x22] = kOtherData;
    for (int game = 0; game < 2; ++game) {
        SCOPED_TRACE(game);
        session.sent.clear();
        rig.Start();
        EXPECT_EQ(DropsSent(session), (std::vector<Drop>{{kPeerB, 0, -1}}));
        rig.game.EndGame(true);
    }
}

// Between its own load and the others' word that they have loaded too, a
// machine's frames have nothing to do: the game says it waits for the
// network (so the application waits there rather than run them empty);
// before the game and once the mission started without a stall it does not.
TEST(GameDataVote, ALoadedMachineWaitsForTheOthersOnTheNetwork)
{
    MatchSession session;
    session.localPeer = session.hostPeer = kPeerA;
    Rig rig;
    rig.info.SetGameType(GameType::Multi);
    rig.info.SetLocalUserId(500);
    rig.AddPlayer(1, 0);
    rig.AddPlayer(2, 1);
    rig.AddSlot(PlayerType::Human, 1, kPeerA, 500);
    rig.AddSlot(PlayerType::Remote, 2, kPeerB, 600);
    EXPECT_FALSE(rig.game.IsWaitingForPeers()) << "no game yet";
    rig.game.StartGame();
    rig.game.Update(true, 0.0f); // the (empty) start-up list loads
    ASSERT_TRUE(rig.game.IsLoading());
    EXPECT_TRUE(rig.game.IsWaitingForPeers()) << "loaded, the other machine not yet";
    rig.AnswerLoadingPeers();
    ASSERT_TRUE(rig.game.IsGameRunning());
    EXPECT_FALSE(rig.game.IsWaitingForPeers());
    rig.game.EndGame(true);
}

} // namespace
