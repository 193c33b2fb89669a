// Two to four machines in one process play one game over real peer
// sessions on 127.0.0.1: they step the same frames with everyone's commands
// and agree on every checksum; an altered world is found by the vote and
// dumped; a machine whose session leaves is consolidated and destroyed on
// the same frame everywhere; a machine that hangs draws complaints and
// leaves. What needs no real session (frame assembly, a machine the bundles
// drop first, recordings) is tested over the in-process switch.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Debug/Debug.h"
#include "Engine/Sim/Entity.h"
#include "Engine/TestSupport/TempFolder.h"
#include "Src/GameObj/GameAI.h"
#include "Src/GameObj/GameRecorder.h"
#include "Src/GameObj/PlaybackNetwork.h"
#include "Src/GameSetup/GameInfo.h"
#include "Src/GameObj/tests/LoopbackMatch.h"
#include "corvex/internal/session/tests/SessionTestSupport.h"

namespace {

using loopback::LoopbackMatch;
using loopback::LoopMachine;

class P2PLoopback : public SessionHeapTest {
protected:
    void TearDown() override
    {
        match.reset();
        SessionHeapTest::TearDown();
    }
    // A fresh match of `count` machines.
    void Make(size_t count)
    {
        match.reset();
        match = std::make_unique<LoopbackMatch>();
        ASSERT_TRUE(match->Make(count)) << "the machines did not all get into the match";
    }
    // A fresh match of `count` machines that has played `steps` steps
    // (`each` called before every one, as LoopbackMatch::Run does).
    void MakeAndRun(size_t count, int steps, const std::function<void(int)>& each = nullptr)
    {
        ASSERT_NO_FATAL_FAILURE(Make(count));
        match->Run(steps, each);
    }
    LoopMachine& M(size_t index) { return *match->machines[index]; }
    // The machines before `lost` dropped the lost one (id `lostId`) alone,
    // on the same frame, and play on together without a sync error.
    void ExpectDroppedAlike(size_t lost, uint64_t lostId)
    {
        const std::vector<INetwork::PeerToDestroy>& first = M(0).network->GetDestroyedPeers();
        ASSERT_EQ(first.size(), 1u);
        EXPECT_EQ(first[0].peer, lostId);
        for (size_t i = 0; i < lost; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(M(i).network->GetDestroyedPeers(), first);
            EXPECT_EQ(M(i).network->GetPeerCount(), static_cast<int32_t>(lost));
            EXPECT_LE(std::abs(M(i).controller->GetFrame() - M(0).controller->GetFrame()), 1);
            EXPECT_TRUE(M(i).errors.errors.empty());
        }
        EXPECT_TRUE(match->hub.reportedFrames.empty());
    }

    std::unique_ptr<LoopbackMatch> match;
};

TEST_F(P2PLoopback, MachinesStepTheSameFramesAndAgreeOnEveryChecksum)
{
    for (const size_t count : {size_t{2}, size_t{3}, size_t{4}}) {
        SCOPED_TRACE(count);
        ASSERT_NO_FATAL_FAILURE(MakeAndRun(count, 300));
        const int32_t frame = M(0).controller->GetFrame();
        EXPECT_GT(frame, 150);
        EXPECT_GE(match->hub.comparedFrames, frame - 3);
        EXPECT_TRUE(match->hub.reportedFrames.empty());
        for (size_t i = 0; i < count; ++i) {
            SCOPED_TRACE(i);
            LoopMachine& m = M(i);
            // A frame apart at most: the last bundle may reach one machine
            // before its controller's next update.
            EXPECT_LE(std::abs(m.controller->GetFrame() - frame), 1);
            EXPECT_GT(m.controller->GetCommandsSent(), 50);
            EXPECT_TRUE(m.errors.errors.empty());
            EXPECT_EQ(m.network->GetPeerCount(), static_cast<int32_t>(count));
            EXPECT_TRUE(m.network->GetDestroyedPeers().empty());
        }
        // Every machine published the same checksum for every frame.
        for (const auto& [peer, checksums] : match->hub.published) {
            for (const auto& [at, checksum] : checksums) {
                for (const auto& [other, theirs] : match->hub.published) {
                    const auto found = theirs.find(at);
                    if (found != theirs.end()) {
                        EXPECT_EQ(found->second, checksum) << int(peer) << "/" << int(other);
                    }
                }
            }
        }
    }
}

TEST_F(P2PLoopback, AlteredWorldIsFoundByTheVoteAndDumped)
{
    for (const size_t count : {size_t{3}, size_t{4}}) {
        SCOPED_TRACE(count);
        TempWorkingFolder folder("p2ploop");
        ASSERT_NO_FATAL_FAILURE(MakeAndRun(count, 200, [this](int step) {
            if (step == 100) M(1).sim.world->GetEntity(replaytest::StandInWorld::EntityId(1, 0))->SetPosition(99, 0, 0);
        }));
        ASSERT_FALSE(match->hub.reportedFrames.empty());
        const int32_t frame = match->hub.reportedFrames.front();
        for (size_t i = 0; i < count; ++i) {
            SCOPED_TRACE(i);
            // Reported once, by its full id, whatever later votes find.
            ASSERT_EQ(M(i).errors.errors.size(), 1u);
            EXPECT_EQ(M(i).errors.errors[0].first, M(1).Id());
            EXPECT_EQ(M(i).errors.errors[0].second, frame);
            EXPECT_EQ(M(i).errors.dumpedFrames, std::vector<int32_t>{frame});
        }
        for (const std::string& name :
             {"SyncError_PreviousFrame_" + std::to_string(frame - 1) + ".txt",
              "SyncError_" + std::to_string(frame) + ".txt", std::string("SyncError_LastFrame.txt")}) {
            EXPECT_TRUE(std::filesystem::exists(folder.Path() / name)) << name;
        }
    }
}

TEST_F(P2PLoopback, AVanishedMachineIsConsolidatedAndDestroyedOnTheSameFrameEverywhere)
{
    for (const size_t count : {size_t{3}, size_t{4}}) {
        SCOPED_TRACE(count);
        ASSERT_NO_FATAL_FAILURE(MakeAndRun(count, 120));
        const size_t lost = count - 1;
        const uint64_t lostId = M(lost).Id();
        // The last bundle with its commands reaches the first machine late:
        // it holds one command fewer of the lost machine than the others.
        match->hub.Hold(M(0).session.session.get());
        match->Run(1);
        db::CaptureSink capture;
        match->Vanish(lost);

        // The others hear of it from their sessions and agree on how much
        // of its commands they hold before the server's bundles drop it.
        ASSERT_TRUE(match->PumpUntil([&] {
            for (size_t i = 0; i < lost; ++i) {
                if (M(i).departed.empty() || !M(i).network->GetConsolidations().GetConsolidations().empty()) {
                    return false;
                }
            }
            return true;
        })) <<
            [&] {
                std::string state;
                for (size_t i = 0; i < lost; ++i) {
                    state.append(" machine ")
                        .append(std::to_string(i))
                        .append(": departed ")
                        .append(std::to_string(M(i).departed.size()));
                    for (const Consolidation& c : M(i).network->GetConsolidations().GetConsolidations()) {
                        for (const auto& [voter, vote] : c.GetVotes()) {
                            state.append(" ")
                                .append(std::to_string(voter))
                                .append("=")
                                .append(std::to_string(static_cast<int32_t>(vote)));
                        }
                    }
                }
                return state;
            }();
        char lostKey[16];
        std::snprintf(lostKey, sizeof(lostKey), "%08x", static_cast<uint32_t>(lostId));
        EXPECT_EQ(capture.Count(std::string("P2PNET -- Starting consolidation for peer ") + lostKey), lost);
        EXPECT_EQ(capture.Count(std::string("P2PNET -- Consolidation for ") + lostKey + " is completed"), lost);
        // The others resent what it lacked, and all agree on the same count.
        EXPECT_GE(capture.Count(std::string("P2PNET -- Received consolidation sync command for ") + lostKey), 1u);
        const uint32_t held = M(1).network->GetPeers().at(static_cast<uint32_t>(lostId)).LastSequenceHeld();
        EXPECT_GT(held, 100u);
        for (size_t i = 0; i < lost; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(M(i).departed, std::vector<uint8_t>{static_cast<uint8_t>(lostId)});
            const ReceiveQueue& queue = M(i).network->GetPeers().at(static_cast<uint32_t>(lostId));
            EXPECT_EQ(queue.GetState(), ReceiveQueue::State_Closed);
            EXPECT_EQ(queue.LastSequenceHeld(), held);
        }

        match->hub.Release(M(0).session.session.get());
        match->Run(60);
        ExpectDroppedAlike(lost, lostId);
    }
}

TEST_F(P2PLoopback, AHangingMachineDrawsComplaintsAndLeavesOnlyWhenEnoughComplain)
{
    for (const size_t count : {size_t{3}, size_t{4}}) {
        SCOPED_TRACE(count);
        ASSERT_NO_FATAL_FAILURE(MakeAndRun(count, 60));
        LoopMachine& slow = M(1);
        const uint64_t slowId = slow.Id();
        // It stops stepping while the others go on: their bundles pile up.
        slow.paused = true;
        match->Run(80);
        slow.paused = false;
        match->Run(5);
        auto complaints = [this](size_t about) {
            const LagRecord* record = M(about).network->GetLagTracker().FindRecord(M(about).Id());
            return record != nullptr ? record->complaints.size() : size_t{99};
        };
        EXPECT_EQ(slow.network->GetLagTracker().FindRecord(slowId)->lagging, 1);

        // Two of three or four machines must complain; one is not enough.
        M(0).network->GetLagTracker().Complain(slowId, 1);
        ASSERT_TRUE(match->PumpUntil([&] { return complaints(1) == 1; }));
        match->Run(30);
        EXPECT_TRUE(slow.drops.empty());
        if (count == 4) {
            // Complaints about a machine nobody waits on drop nobody.
            M(2).network->GetLagTracker().Complain(M(0).Id(), 1);
            M(3).network->GetLagTracker().Complain(M(0).Id(), 1);
            ASSERT_TRUE(match->PumpUntil([&] { return complaints(0) == 2; }));
            match->Run(30);
            EXPECT_TRUE(M(0).drops.empty());
        }

        M(2).network->GetLagTracker().Complain(slowId, 1);
        ASSERT_TRUE(match->PumpUntil([&] { return complaints(1) == 2; }));
        match->Run(1);
        ASSERT_EQ(slow.drops.size(), 1u);
        EXPECT_EQ(slow.drops[0].peer, slowId);
        EXPECT_EQ(slow.drops[0].type, 2);
        // The others waited on nobody: none of them leaves.
        for (size_t i = 0; i < count; ++i) {
            if (i != 1) {
                EXPECT_TRUE(M(i).drops.empty()) << i;
            }
        }
    }
}

// A computer player that gives its player a fixed amount each time it
// thinks, through the commands it was handed (the machine's controller).
class GivingComputer final : public AIPlayer {
public:
    static constexpr uint32_t kGift = 100000;
    explicit GivingComputer(int32_t playerId) : m_playerId(playerId) {}
    void Init(CommandInterface* commands, GameScreen*) override { m_commands = commands; }
    void Shutdown() override {}
    int32_t GetPlayerID() const override { return m_playerId; }
    void SetAILevel(int32_t) override {}
    void Update() override
    {
        if (m_world == nullptr || m_commands == nullptr) return;
        m_commands->SubmitCommand(std::make_unique<WorldCommand>(WorldCommandType::GiveResources, kGift, 0,
                                                                 m_world->GetPlayerFromID(m_playerId)));
    }
    void OnRemoteToolMessage(const void*, size_t, void*, size_t) override {}
    void Save(Chunky&) override {}
    void Load(Chunky&) override {}
    void SetGameCallback(GameCallback) override {}

    World* m_world = nullptr;

private:
    int32_t m_playerId;
    CommandInterface* m_commands = nullptr;
};

// Machine 0 holds player 1, machine 1 player 2; a third machine holds
// none. Machine 1 also gives orders for player 1 in every way a command
// can name it, and every machine must refuse them alike: the worlds stay
// equal, player 1 never sees them, and machine 1's recording (which keeps
// only what ran) replays the game its machine published.
TEST_F(P2PLoopback, OrdersForAPlayerTheSenderDoesNotHoldAreRefusedOnEveryMachine)
{
    using replaytest::StandInWorld;
    static constexpr uint32_t kForged = 1000000;
    struct Forgery {
        const char* what;
        std::function<std::unique_ptr<WorldCommand>(World&)> make;
    };
    const Forgery forgeries[] = {
        {"names the other player",
         [](World& w) {
             return std::make_unique<WorldCommand>(WorldCommandType::GiveResources, kForged, 0, w.GetPlayerFromID(1));
         }},
        {"own player, the other's unit",
         [](World& w) {
             return replaytest::MoveOrder(w.GetPlayerFromID(2), {StandInWorld::EntityId(1, 0)}, 50.0f, 50.0f);
         }},
        {"own player, the other player as receiver",
         [](World& w) {
             return std::make_unique<WorldCommand>(
                 WorldCommandType::Scatter, 5000, 0, w.GetPlayerFromID(2),
                 std::vector<WorldCommandReceiver>{{WorldCommandReceiver::Kind_Player, 1}});
         }},
        {"own player, takes from the other",
         [](World& w) {
             return std::make_unique<WorldCommand>(
                 WorldCommandType::GiveResources, static_cast<uint32_t>(-static_cast<int32_t>(kForged / 2)), 0,
                 w.GetPlayerFromID(2), std::vector<WorldCommandReceiver>{},
                 std::vector<WorldCommandTarget>{WorldCommandTarget(w.GetPlayerFromID(1))});
         }},
        {"own player, destroys the other's unit",
         [](World& w) {
             return std::make_unique<WorldCommand>(
                 WorldCommandType::Destroy, 0, 0, w.GetPlayerFromID(2), std::vector<WorldCommandReceiver>{},
                 std::vector<WorldCommandTarget>{WorldCommandTarget(EntityGroup{StandInWorld::EntityId(1, 1)})});
         }},
    };
    replaytest::PlaybackFolder folder;
    ASSERT_TRUE(folder.IsMounted());
    ASSERT_NO_FATAL_FAILURE(Make(3));
    match->HoldPlayers({{1, 0}, {2, 1}});
    GameRecorder recorder;
    recorder.SetModName(replaytest::kMod);
    GameInfo info = replaytest::MakeGameInfo();
    recorder.OpenForWrite("playback:forger.rec", info);
    M(1).controller->SetGameRecorder(&recorder);

    const size_t forgeryCount = std::size(forgeries);
    match->Run(200, [&](int step) {
        if (step < 20 || step > 150) return;
        const Forgery& f = forgeries[static_cast<size_t>(step) % forgeryCount];
        M(1).controller->SubmitCommand(f.make(*M(1).sim.world));
    });
    // Nothing more is ordered: every machine runs what is on its way.
    for (auto& m : match->machines) m->orders = false;
    match->Run(40);
    M(1).controller->SetGameRecorder(nullptr);
    recorder.Close();

    EXPECT_TRUE(match->hub.reportedFrames.empty());
    const int32_t refused = M(0).controller->GetRefusedCommandCount();
    // Every forgery at least once, and the third machine's own orders
    // (it holds nobody).
    EXPECT_GT(refused, static_cast<int32_t>(forgeryCount));
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        World& world = *M(i).sim.world;
        EXPECT_TRUE(M(i).errors.errors.empty());
        EXPECT_EQ(M(i).controller->GetRefusedCommandCount(), refused);
        const int32_t resources = world.GetPlayerFromID(1)->GetResources();
        EXPECT_GT(resources, 0) << "machine 0's own gifts ran";
        EXPECT_LT(resources, static_cast<int32_t>(kForged)) << "no forged gift or drain ran";
        EXPECT_EQ(resources, M(0).sim.world->GetPlayerFromID(1)->GetResources());
        float x = 0, y = 0, z = 0;
        world.GetEntity(StandInWorld::EntityId(1, 0))->GetPosition(x, y, z);
        EXPECT_EQ(x, 10.0f) << "never moved, never scattered";
        EXPECT_NE(world.GetEntity(StandInWorld::EntityId(1, 1)), nullptr);
    }

    // The forger's recording replays what its machine published.
    GameRecorder player;
    player.SetModName(replaytest::kMod);
    GameInfo read;
    ASSERT_TRUE(player.OpenForRead("playback:forger.rec", read));
    StandInWorld sim;
    SimulationController replay(std::make_unique<PlaybackNetwork>(player, nullptr, sim.world.get()));
    replay.SetWorld(sim.world.get());
    replay.SetFrame(1);
    CRCBlockManager::Instance()->SetWorld(sim.world.get());
    const std::map<int32_t, int32_t>& live = match->hub.published.at(static_cast<uint8_t>(M(1).Id()));
    int32_t checked = 0;
    while (replay.ExecuteFrame()) {
        const auto found = live.find(replay.GetFrame());
        if (found == live.end()) continue;
        EXPECT_EQ(replay.GetLastChecksum(), found->second) << replay.GetFrame();
        ++checked;
    }
    CRCBlockManager::Instance()->SetWorld(nullptr);
    EXPECT_GT(checked, 100);
    EXPECT_EQ(sim.world->GetPlayerFromID(1)->GetResources(), M(1).sim.world->GetPlayerFromID(1)->GetResources());
    player.ClearRecords();
}

// A computer player belongs to the machine that runs it: the orders its
// AI gives through that machine's controller act on every machine.
TEST_F(P2PLoopback, AComputersOrdersFromTheMachineThatRunsItAct)
{
    ASSERT_NO_FATAL_FAILURE(Make(2));
    match->HoldPlayers({{1, 0}, {2, 1}});
    GivingComputer* computer = nullptr;
    GameAI ai([] {},
              [&](int32_t id) {
                  auto made = std::make_unique<GivingComputer>(id);
                  made->m_world = M(1).sim.world.get();
                  computer = made.get();
                  return made;
              });
    ASSERT_TRUE(ai.CreateAIPlayer(*M(1).sim.GetPlayer(2), 1, M(1).controller.get(), nullptr));
    ASSERT_NE(computer, nullptr);
    match->Run(200, [&](int step) {
        if (step % 10 == 0) ai.Update();
    });
    const int32_t resources = M(0).sim.world->GetPlayerFromID(2)->GetResources();
    EXPECT_GE(resources / static_cast<int32_t>(GivingComputer::kGift), 15);
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(M(i).controller->GetRefusedCommandCount(), 0);
        EXPECT_TRUE(M(i).errors.errors.empty());
    }
    EXPECT_TRUE(match->hub.reportedFrames.empty());
    ai.RemoveAll();
}

// The last machine to join is removed while the server (a match host
// bundling without a relay) still holds commands of it that no bundle
// carried: those go out in a bundle of their own, the other machines in it
// as empty senders (a bundle that lacked them once told every machine that
// all the others had left, and the host waited for ever). The machines
// left must drop the lost one and play on, however the
// removal reaches them (before that bundle, after it, or only through the
// bundles), two machines (the host alone left) or three (a consolidation
// between the two left).
TEST_F(P2PLoopback, AMachineRemovedWithCommandsStillWaitingLeavesTheOthersPlaying)
{
    enum class Told { Before, After, Never };
    struct Case {
        size_t count;
        Told told;
    };
    const Case cases[] = {{2, Told::Before}, {2, Told::After}, {2, Told::Never},
                          {3, Told::Before}, {3, Told::After}, {3, Told::Never}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " machines, told " << static_cast<int>(c.told));
        ASSERT_NO_FATAL_FAILURE(MakeAndRun(c.count, 120));
        const size_t lost = c.count - 1;
        const uint64_t lostId = M(lost).Id();
        auto tell = [&] {
            // What the session's departure event does to each machine left.
            for (size_t i = 0; i < lost; ++i) M(i).network->OnPeerDestroyed(0, lostId, false);
        };
        bool removed = false;
        for (int tries = 0; tries < 30 && !removed; ++tries) {
            match->Run(1, nullptr, [&](int) {
                if (!match->hub.HasWaiting(M(0).session.session.get()) ||
                    !match->hub.HasWaiting(M(lost).session.session.get()))
                    return;
                if (c.told == Told::Before) tell();
                removed = match->hub.CutAfterLastWords(M(lost).session.session.get());
                M(lost).vanished = true;
            });
        }
        ASSERT_TRUE(removed) << "the machine never had a command waiting";
        const int32_t frameAtRemoval = M(0).controller->GetFrame();
        match->Run(3);
        if (c.told == Told::After) tell();
        match->Run(60);

        EXPECT_GE(M(0).controller->GetFrame() - frameAtRemoval, 40) << "the host's frames advance";
        ExpectDroppedAlike(lost, lostId);
    }
}

} // namespace
