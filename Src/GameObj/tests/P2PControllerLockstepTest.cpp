// Simulation controllers of several machines in one process, each with its
// own world and peer network on one session switch: they step the same
// frames with every machine's commands, agree on every checksum, and each
// machine's recording replays its game to the same checksum on every frame.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Engine/Sim/CRCBlockManager.h"
#include "Engine/Sim/Player.h"
#include "Engine/Sim/World.h"
#include "Engine/Sim/WorldCommand.h"
#include "Src/GameObj/GameRecorder.h"
#include "Src/GameObj/P2PNetwork.h"
#include "Src/GameObj/PlaybackNetwork.h"
#include "Src/GameSetup/GameInfo.h"
#include "Src/GameObj/SimulationController.h"
#include "Src/GameObj/tests/FakePeerSession.h"
#include "Src/GameObj/tests/RecordedGameFixture.h"

namespace {

using replaytest::StandInWorld;

class NotedSyncErrors final : public SyncErrorReport {
public:
    void OnSyncError(uint64_t peer, int32_t frame, const char*) override { errors.emplace_back(peer, frame); }
    void DumpSyncErrorBlocks(int32_t) override {}
    std::vector<std::pair<uint64_t, int32_t>> errors;
};

struct PeerMachine {
    PeerMachine(FakePeerSwitch& hub, uint64_t id, const std::vector<uint64_t>& peers) : peer(id), port(hub, id)
    {
        auto owned = std::make_unique<P2PNetwork>(peers, port, errors, nullptr, id);
        network = owned.get();
        // A peer network gets peer pacing without being asked for it.
        controller = std::make_unique<SimulationController>(std::move(owned));
        controller->SetWorld(sim.world.get());
        FakePeerSwitch::Machine wiring;
        wiring.onMessage = [this](const PeerMessageEvent& event) { network->OnNetworkMessage(event); };
        hub.Attach(id, std::move(wiring));
    }

    uint64_t peer;
    StandInWorld sim;
    FakePeerSessionPort port;
    NotedSyncErrors errors;
    P2PNetwork* network = nullptr;
    std::unique_ptr<SimulationController> controller;
};

class PeerControllers : public ::testing::Test {
protected:
    PeerControllers() { CRCBlockManager::Initialize(); }
    ~PeerControllers() override
    {
        machines.clear();
        CRCBlockManager::Shutdown();
    }

    void Make(size_t count)
    {
        std::vector<uint64_t> peers;
        for (size_t i = 0; i < count; ++i) peers.push_back(0x500000000ull + 0x11 * (i + 1));
        for (const uint64_t peer : peers) machines.push_back(std::make_unique<PeerMachine>(hub, peer, peers));
    }

    // Tenths of a second: every machine orders its player's units now and
    // then and updates; then the session's tick.
    void Run(int steps)
    {
        for (int step = 0; step < steps; ++step) {
            for (size_t i = 0; i < machines.size(); ++i) {
                PeerMachine& m = *machines[i];
                const int32_t playerId = 1 + static_cast<int32_t>(i % 2);
                if (step % 3 == static_cast<int>(i % 3)) {
                    Player* player = m.sim.GetPlayer(playerId);
                    m.controller->SubmitCommand(std::make_unique<WorldCommand>(
                        WorldCommandType::GiveResources, static_cast<uint32_t>(step + 1), 0, player,
                        std::vector<WorldCommandReceiver>{
                            {0, StandInWorld::EntityId(playerId, static_cast<uint32_t>(step % 4))}},
                        std::vector<WorldCommandTarget>{}));
                }
                CRCBlockManager::Instance()->SetWorld(m.sim.world.get());
                m.controller->Update(0.1f);
            }
            hub.Tick();
        }
        CRCBlockManager::Instance()->SetWorld(nullptr);
    }

    FakePeerSwitch hub;
    std::vector<std::unique_ptr<PeerMachine>> machines;
};

// Ticks are simulated time, and with a fixed frame rate every update is
// 0.125 s of it however fast updates come. A machine whose peer sends
// nothing runs the frames that need no commands and then waits: it has sent
// the ticks those frames and the first command frame cover, not one more
// on each of a thousand updates.
TEST_F(PeerControllers, AMachineWaitingForItsPeersSendsOnlyTheTicksItsFramesNeed)
{
    hub.BundleOneCommandEach();
    Make(2);
    PeerMachine& waiting = *machines[0];
    ASSERT_EQ(waiting.controller->GetPacing(), SimulationController::Pacing::Peer);
    CRCBlockManager::Instance()->SetWorld(waiting.sim.world.get());
    for (int update = 0; update < 1000; ++update) {
        waiting.controller->Update(0.125f);
        hub.Tick();
    }
    CRCBlockManager::Instance()->SetWorld(nullptr);
    EXPECT_EQ(waiting.controller->GetFrame(), P2PNetwork::kFirstCommandFrame);
    EXPECT_TRUE(waiting.controller->IsStalled());
    EXPECT_EQ(hub.PendingCount(waiting.peer), FramesToTicks(P2PNetwork::kFirstCommandFrame, 8.0f));
}

// Updates longer than a tick (0.125 s against 0.1 s) send every tick the
// clock owes: machines whose host bundles one command of each keep step at
// a frame per update and agree, instead of stalling on every fifth update
// for want of a tick; and their ticks stay within reach of their frames.
TEST_F(PeerControllers, UpdatesLongerThanATickSendEveryTickTheClockOwes)
{
    hub.BundleOneCommandEach();
    Make(2);
    constexpr int kUpdates = 400;
    for (int update = 0; update < kUpdates; ++update) {
        for (const auto& m : machines) {
            CRCBlockManager::Instance()->SetWorld(m->sim.world.get());
            m->controller->Update(0.125f);
        }
        hub.Tick();
    }
    CRCBlockManager::Instance()->SetWorld(nullptr);
    for (const auto& m : machines) {
        EXPECT_GE(m->controller->GetFrame(), kUpdates - 2);
        EXPECT_EQ(m->controller->GetFrame(), machines[0]->controller->GetFrame());
        EXPECT_EQ(m->controller->GetLastChecksum(), machines[0]->controller->GetLastChecksum());
        EXPECT_LE(m->network->GetTicksAhead(), FramesToTicks(P2PNetwork::kFirstCommandFrame, 8.0f));
    }
    EXPECT_TRUE(hub.reportedFrames.empty());
}

// The application asks before an update whether it would stall, and waits
// for the others' data first when it would: the answer must be the
// update's. A machine that updates twice as often as its peer runs ahead
// and stalls now and then; before each of its updates the prediction says
// exactly whether that update tries a frame and finds its commands missing.
TEST_F(PeerControllers, WouldStallOnUpdateTellsTheUpdatesThatStall)
{
    hub.BundleOneCommandEach();
    Make(2);
    PeerMachine& fast = *machines[0];
    PeerMachine& slow = *machines[1];
    int stalls = 0;
    int ran = 0;
    for (int step = 0; step < 300; ++step) {
        CRCBlockManager::Instance()->SetWorld(fast.sim.world.get());
        const bool predicted = fast.controller->WouldStallOnUpdate(0.125f);
        const int32_t before = fast.controller->GetFrame();
        fast.controller->Update(0.125f);
        const bool stalled = fast.controller->GetFrame() == before && fast.controller->IsStalled();
        EXPECT_EQ(predicted, stalled) << "update " << step << " at frame " << before;
        stalls += stalled ? 1 : 0;
        ran += fast.controller->GetFrame() != before ? 1 : 0;
        if (step % 2 == 1) {
            CRCBlockManager::Instance()->SetWorld(slow.sim.world.get());
            slow.controller->Update(0.125f);
        }
        hub.Tick();
    }
    CRCBlockManager::Instance()->SetWorld(nullptr);
    // Both outcomes were asked about.
    EXPECT_GT(stalls, 50);
    EXPECT_GT(ran, 100);
}

TEST_F(PeerControllers, StepTheSameFramesAgreeOnEveryChecksumAndEachRecordingReplaysTheGame)
{
    replaytest::PlaybackFolder folder;
    ASSERT_TRUE(folder.IsMounted());
    for (const size_t count : {size_t{2}, size_t{3}, size_t{4}}) {
        SCOPED_TRACE(count);
        machines.clear();
        hub = FakePeerSwitch();
        Make(count);
        auto path = [count](size_t i) {
            return "playback:machine" + std::to_string(count) + "_" + std::to_string(i) + ".rec";
        };
        std::vector<std::unique_ptr<GameRecorder>> recorders;
        for (size_t i = 0; i < count; ++i) {
            recorders.push_back(std::make_unique<GameRecorder>());
            recorders.back()->SetModName(replaytest::kMod);
            GameInfo info = replaytest::MakeGameInfo();
            recorders.back()->OpenForWrite(path(i).c_str(), info);
            machines[i]->controller->SetGameRecorder(recorders.back().get());
        }
        Run(400);
        for (size_t i = 0; i < count; ++i) {
            machines[i]->controller->SetGameRecorder(nullptr);
            recorders[i]->Close();
        }
        const int32_t frame = machines[0]->controller->GetFrame();
        EXPECT_GT(frame, 200);
        EXPECT_GE(hub.comparedFrames, frame - 2);
        EXPECT_TRUE(hub.reportedFrames.empty());
        for (size_t i = 0; i < count; ++i) {
            SCOPED_TRACE(i);
            const PeerMachine& m = *machines[i];
            EXPECT_EQ(m.controller->GetFrame(), frame);
            EXPECT_EQ(m.controller->GetLastChecksum(), machines[0]->controller->GetLastChecksum());
            EXPECT_TRUE(m.errors.errors.empty());
            EXPECT_GT(m.controller->GetCommandsSent(), 100);

            GameRecorder player;
            player.SetModName(replaytest::kMod);
            GameInfo info;
            ASSERT_TRUE(player.OpenForRead(path(i).c_str(), info));
            StandInWorld sim;
            SimulationController replay(std::make_unique<PlaybackNetwork>(player, nullptr, sim.world.get()));
            replay.SetWorld(sim.world.get());
            replay.SetFrame(1); // where a started game's first frame is
            CRCBlockManager::Instance()->SetWorld(sim.world.get());
            // Every replayed frame publishes the checksum the machine published.
            const std::map<int32_t, int32_t>& live = hub.published.at(m.peer);
            std::set<int32_t> distinct;
            while (replay.ExecuteFrame()) {
                ASSERT_EQ(live.count(replay.GetFrame()), 1u) << replay.GetFrame();
                EXPECT_EQ(replay.GetLastChecksum(), live.at(replay.GetFrame())) << replay.GetFrame();
                distinct.insert(replay.GetLastChecksum());
            }
            CRCBlockManager::Instance()->SetWorld(nullptr);
            EXPECT_EQ(replay.GetFrame(), frame);
            EXPECT_GT(distinct.size(), 10u);
            player.ClearRecords();
        }
    }
}

} // namespace
