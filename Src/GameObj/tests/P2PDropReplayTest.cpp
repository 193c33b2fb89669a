// Machines of a network game, each with its game object, world and peer
// network on one session switch, record the game; one machine leaves or
// vanishes mid-game and the others remove its player on the frame their
// networks computed. Each remaining machine's recording must replay to the
// same checksum on every frame and to the same end: a drop that decides the
// game ends the replay with the game over on the same frame.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Engine/Sim/CRCBlockManager.h"
#include "Engine/Sim/Player.h"
#include "Engine/Sim/World.h"
#include "Src/GameObj/GameNetMessage.h"
#include "Src/GameObj/GameObj.h"
#include "Src/GameObj/GameRecorder.h"
#include "Src/GameObj/P2PNetwork.h"
#include "Src/GameObj/SimulationController.h"
#include "Src/GameObj/tests/FakePeerSession.h"
#include "Src/GameObj/tests/RecordedGameFixture.h"
#include "Src/GameObj/tests/RunningGameRig.h"
#include "Src/GameSetup/GameEndState.h"
#include "Src/GameSetup/GameInfo.h"

namespace dropreplay {

using replaytest::StandInWorld;

// The index ties everything together: machine i has peer kPeers[i] and player i + 1, so machine 1
// is peer 0x22 and holds player 2.
constexpr uint64_t kPeers[] = {0x11, 0x22, 0x33};
// This must stay the last index: the loops over `i < kLost` take the machines before it to be
// exactly those that remain.
constexpr size_t kLost = 2; // the machine that goes; its player is player 3
constexpr int32_t kPlayers = 3;

// The stand-in world with a third player (machine 2's, on team 1); player 1
// is on team 0 and player 2 on `teamOfPlayer2`.
struct DropWorld {
    // Live machines and Replay both build their world here with the same `teamOfPlayer2`, so a
    // recording starts from the state it was made in. Player 3 has to be added before its team can
    // be set.
    explicit DropWorld(int32_t teamOfPlayer2)
    {
        sim.world->AddPlayer(std::make_unique<Player>(3));
        sim.GetPlayer(1)->SetTeam(0);
        sim.GetPlayer(2)->SetTeam(teamOfPlayer2);
        sim.GetPlayer(3)->SetTeam(1);
    }
    World& world() const { return *sim.world; }
    // Entry i is player i + 1, so Dead()[kLost] is the lost machine's player.
    std::vector<bool> Dead() const
    {
        std::vector<bool> dead;
        for (int32_t id = 1; id <= kPlayers; ++id) dead.push_back(sim.GetPlayer(id)->IsPlayerDead());
        return dead;
    }
    StandInWorld sim;
};

using FrameChecksums = std::vector<std::pair<int32_t, int32_t>>;

// No sync error is expected in this match, even around the drop, so a report fails the test at
// once and names the peer and frame.
class NoSyncErrors final : public SyncErrorReport {
public:
    void OnSyncError(uint64_t peer, int32_t frame, const char*) override
    {
        ADD_FAILURE() << "sync error of peer " << peer << " on frame " << frame;
    }
    void DumpSyncErrorBlocks(int32_t) override {}
};

// Machine `index` of the match: its game object knows each machine's player
// (its own as the local human, the others as remote humans) and records
// the game at `path`.
struct DropMachine {
    DropMachine(FakePeerSwitch& hub, size_t index, int32_t teamOfPlayer2, const std::string& path)
        : peer(kPeers[index]), port(hub, peer), sim(teamOfPlayer2)
    {
        info.SetGameType(GameType::Multi);
        info.SetPlayerCount(kPlayers);
        for (uint32_t i = 0; i < static_cast<uint32_t>(kPlayers); ++i) {
            info.ResetPlayer(i, i == index ? PlayerType::Human : PlayerType::Remote);
            GameInfoPlayer& slot = info.GetPlayer(i);
            slot.simPlayerId = i + 1;
            slot.peerKey = kPeers[i];
        }
        recorder.SetModName(replaytest::kMod);
        // The recording gets the fixture's game info, not the live `info` with its local and
        // remote slots; Replay gives its game the info that OpenForRead fills in.
        GameInfo written = replaytest::MakeGameInfo();
        recorder.OpenForWrite(path.c_str(), written);
        game.SetGameInfo(&info);
        game.SetGameEndState(&end);
        game.SetGameRecorder(&recorder);
        // The accessor returns a reference to the game's world pointer, so this assignment makes
        // the game act on the world that the controller steps.
        game.GetWorldUnchecked() = &sim.world();

        auto owned = std::make_unique<P2PNetwork>(std::vector<uint64_t>(std::begin(kPeers), std::end(kPeers)), port,
                                                  errors, nullptr, peer);
        // Taken before the move below, which leaves `owned` empty; the controller owns the network
        // from then on.
        network = owned.get();
        controller = std::make_unique<SimulationController>(std::move(owned), SimulationController::Pacing::Peer);
        controller->SetWorld(&sim.world());
        controller->SetGameObj(&game);
        controller->SetGameRecorder(&recorder);
        FakePeerSwitch::Machine wiring;
        // The callbacks capture `this`, so a machine must not change its address once attached.
        // The test holds machines by unique_ptr, which keeps them in place when the vector grows.
        wiring.onMessage = [this](const PeerMessageEvent& event) { network->OnNetworkMessage(event); };
        wiring.onGameData = [this](uint64_t sender, const std::vector<uint8_t>& bytes) {
            // Bytes that yield no message are dropped; a message that is made lives only for this
            // call.
            if (const std::unique_ptr<GameNetMessage> message = GameNetMessage::StreamMessageIn(bytes)) {
                network->OnGameMessage(*message, sender);
            }
        };
        hub.Attach(peer, std::move(wiring));
    }
    // The network goes with the controller and was given `port` and `errors`, so it is destroyed
    // while both still exist. `network` must not be used after this.
    ~DropMachine() { controller.reset(); }

    // Orders its player's units now and then, and steps.
    void Step(int step, size_t index)
    {
        const auto playerId = static_cast<int32_t>(index) + 1;
        Player* player = sim.sim.GetPlayer(playerId);
        // The machines take turns: machine 0 orders on steps 0, 3, 6, machine 1 on 1, 4, 7.
        // DropWorld adds no units for player 3, so that player gets resources instead of a move.
        // On step 30 machine 0 sends its unit 30 % 4 = 2 to (30 % 29, 30 % 13) = (1, 4).
        if (step % 3 == static_cast<int>(index)) {
            if (playerId == 3) {
                controller->SubmitCommand(replaytest::GiveResources(player, static_cast<uint32_t>(step)));
            } else {
                controller->SubmitCommand(
                    replaytest::MoveOrder(player, {StandInWorld::EntityId(playerId, static_cast<uint32_t>(step % 4))},
                                          static_cast<float>(step % 29), static_cast<float>(step % 13)));
            }
        }
        // An update may run no frame, for example while commands of a peer are awaited. Comparing
        // the count before and after keeps such updates from adding the previous frame's checksum
        // again.
        const int32_t before = sim.world().GetFramesSimulated();
        // The manager is one instance shared by all machines in the process, so it must be pointed
        // at this machine's world before each update.
        CRCBlockManager::Instance()->SetWorld(&sim.world());
        controller->Update(0.1f);
        if (sim.world().GetFramesSimulated() != before) {
            frames.emplace_back(controller->GetFrame(), controller->GetLastChecksum());
        }
        // Zero means the game is not over yet, so only the first frame that finds it over is kept.
        if (gameOverFrame == 0 && sim.world().IsGameOver()) gameOverFrame = controller->GetFrame();
    }

    uint64_t peer;
    FakePeerSessionPort port;
    DropWorld sim;
    NoSyncErrors errors;
    GameInfo info;
    GameEndState end;
    GameRecorder recorder;
    GameObj game{GameObj::NoStartUpSteps{}};
    P2PNetwork* network = nullptr; // the controller's
    std::unique_ptr<SimulationController> controller;
    FrameChecksums frames; // every executed frame's checksum
    int32_t gameOverFrame = 0;
    bool running = true;
};

// What a replay of a recording came to.
struct Replayed {
    FrameChecksums frames;
    std::vector<bool> dead;
    bool gameOver = false;
    int32_t gameOverFrame = 0;
    int32_t endReason = 0;
};

// Plays a recording through a game object of its own, set up like the live one, and notes frames
// the same way as DropMachine::Step, so the two results can be compared directly. The results are
// copied out because the world, game and end state die on return.
Replayed Replay(const std::string& path, int32_t teamOfPlayer2)
{
    Replayed replayed;
    GameRecorder recorder;
    recorder.SetModName(replaytest::kMod);
    GameInfo info;
    EXPECT_TRUE(recorder.OpenForRead(path.c_str(), info));
    DropWorld sim(teamOfPlayer2);
    GameEndState end;
    GameObj game{GameObj::NoStartUpSteps{}};
    game.SetGameInfo(&info);
    game.SetGameEndState(&end);
    game.SetGameRecorder(&recorder);
    game.GetWorldUnchecked() = &sim.world();
    // Called once the info, end state, recorder and world are in place; the controller fetched on
    // the next line is used without a null check.
    game.CreateNetwork();
    SimulationController& controller = *game.GetSimulationController();
    CRCBlockManager::Instance()->SetWorld(&sim.world());
    // The limit turns a replay that never stops into a failed check below instead of a hang.
    // Updates are longer here than the live 0.1 s, which does not matter because results are
    // compared by frame, not by time.
    for (int i = 0; i < 2000 && !controller.IsStopped(); ++i) {
        const int32_t before = sim.world().GetFramesSimulated();
        controller.Update(0.125f);
        if (sim.world().GetFramesSimulated() != before) {
            replayed.frames.emplace_back(controller.GetFrame(), controller.GetLastChecksum());
        }
        if (replayed.gameOverFrame == 0 && sim.world().IsGameOver()) replayed.gameOverFrame = controller.GetFrame();
    }
    CRCBlockManager::Instance()->SetWorld(nullptr);
    EXPECT_TRUE(controller.IsStopped());
    replayed.dead = sim.Dead();
    replayed.gameOver = sim.world().IsGameOver();
    replayed.endReason = end.reason;
    recorder.ClearRecords();
    return replayed;
}

class DroppedPeerReplay : public ::testing::Test {
protected:
    DroppedPeerReplay() { CRCBlockManager::Initialize(); }
    ~DroppedPeerReplay() override { CRCBlockManager::Shutdown(); }
    replaytest::PlaybackFolder folder;
};

TEST_F(DroppedPeerReplay, EachRemainingMachinesRecordingReplaysTheLiveGameToItsEnd)
{
    ASSERT_TRUE(folder.IsMounted());
    struct Case {
        const char* name;
        bool leaves;           // with its session's goodbye, or it just vanishes
        int32_t teamOfPlayer2; // 0: the drop leaves one team, the game is over
    };
    // With player 2 on team 1, dropping player 3 still leaves players 1 and 2 on different teams,
    // so play must continue.
    const Case cases[] = {
        {"leaves, the game is over", true, 0},
        {"vanishes, the game is over", false, 0},
        {"leaves, the game goes on", true, 1},
        {"vanishes, the game goes on", false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own file names: machine 1 of the first case records to
        // "playback:dropL01.rec".
        const std::string name = std::string("drop") + (c.leaves ? "L" : "V") + std::to_string(c.teamOfPlayer2);
        auto path = [&name](size_t i) { return "playback:" + name + std::to_string(i) + ".rec"; };
        // Declared before the machines so that it outlives them, as their ports refer to it.
        FakePeerSwitch hub;
        std::vector<std::unique_ptr<DropMachine>> machines;
        {
            // The inner block ends the match session before any replay starts, while the machines
            // stay alive for the comparisons.
            runninggame::MatchSession session;
            for (size_t i = 0; i < std::size(kPeers); ++i) {
                machines.push_back(std::make_unique<DropMachine>(hub, i, c.teamOfPlayer2, path(i)));
            }
            for (int step = 0; step < 400; ++step) {
                if (step == 150) {
                    hub.Disconnect(kPeers[kLost]);
                    machines[kLost]->running = false;
                    // Only a leaving machine is announced to the others here. When it vanishes the
                    // loop does not run, and they have to learn of the loss through the switch.
                    for (size_t i = 0; c.leaves && i < kLost; ++i) {
                        machines[i]->network->OnPeerDestroyed(0, kPeers[kLost], false);
                    }
                }
                for (size_t i = 0; i < machines.size(); ++i) {
                    if (machines[i]->running) machines[i]->Step(step, i);
                }
                hub.Tick();
            }
            CRCBlockManager::Instance()->SetWorld(nullptr);
            for (auto& m : machines) {
                // The recorder is detached before it is closed, and closed before Replay opens the
                // same file.
                m->controller->SetGameRecorder(nullptr);
                m->recorder.Close();
            }
        }

        const DropMachine& first = *machines[0];
        // Guards the comparisons below, which two empty frame lists would also pass.
        ASSERT_GT(first.frames.size(), 100u);
        ASSERT_TRUE(first.sim.Dead()[kLost]) << "the lost machine's player is removed";
        // Checked both ways: a game that ends although two teams remain fails just like one that
        // does not end when it should.
        EXPECT_EQ(first.gameOverFrame != 0, c.teamOfPlayer2 == 0);
        EXPECT_EQ(first.end.reason == GameEnd_GameOver, c.teamOfPlayer2 == 0);
        for (size_t i = 0; i < kLost; ++i) {
            SCOPED_TRACE(i);
            const DropMachine& live = *machines[i];
            EXPECT_EQ(live.frames, first.frames);
            EXPECT_EQ(live.gameOverFrame, first.gameOverFrame);

            const Replayed replayed = Replay(path(i), c.teamOfPlayer2);
            // Compares frame numbers, checksums and length at once, so a replay that stops early
            // or runs on fails too.
            EXPECT_EQ(replayed.frames, live.frames);
            EXPECT_EQ(replayed.dead, live.sim.Dead());
            EXPECT_EQ(replayed.gameOver, live.sim.world().IsGameOver());
            EXPECT_EQ(replayed.gameOverFrame, live.gameOverFrame);
            EXPECT_EQ(replayed.endReason, live.end.reason);
        }
    }
}

} // namespace dropreplay
