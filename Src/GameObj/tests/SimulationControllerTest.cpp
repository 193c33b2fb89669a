#include "Src/GameObj/SimulationController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "Engine/Debug/Debug.h"
#include "Engine/Sim/CRCBlockManager.h"
#include "Engine/Util/StatGraph.h"
#include "Src/GameObj/EncodedWorldCommand.h"
#include "Src/GameObj/GameMsgSyncCommand.h"
#include "Src/GameObj/GameObj.h"
#include "Src/GameObj/INetwork.h"
#include "Src/GameObj/LocalNetwork.h"
#include "Src/GameObj/tests/RecordedGameFixture.h"

namespace {

using replaytest::StandInWorld;

// Sent commands with their send times (bytes 2-5 of each, the clock's) zeroed.
std::vector<uint8_t> WithoutSendTimes(std::vector<uint8_t> sent)
{
    // Walks the buffer command by command, each one's own length giving the start of the next.
    // Fewer bytes left than the smallest command end the walk and stay as they are.
    for (size_t at = 0; at + kEncodedWorldCommandMinSize <= sent.size();) {
        const uint16_t length = EncodedWorldCommandLength(sent.data() + at, sent.size() - at);
        // A length of zero would leave `at` where it is and loop for ever, so a short length fails
        // the test and ends the walk.
        if (length < kEncodedWorldCommandMinSize) {
            ADD_FAILURE() << "no whole command at byte " << at;
            break;
        }
        // Four bytes are cleared, `at + 2` up to but not including `at + 6`. The minimum size just
        // checked keeps that range inside the buffer.
        std::fill(sent.begin() + static_cast<std::ptrdiff_t>(at + 2),
                  sent.begin() + static_cast<std::ptrdiff_t>(at + 6), uint8_t{0});
        at += length;
    }
    return sent;
}

// A network whose answers the test sets: it echoes every sync command sent
// as the next frame (like the local network) unless frames are scripted,
// reports `queued` ready frames and checksums the world through the
// simulation library.
class ScriptedNetwork final : public INetwork {
public:
    // Owned by the test's rig and only referenced here, so a test can read it without going
    // through the network that the controller owns. It must outlive the network.
    struct Log {
        std::vector<GameMsgSyncCommand> sent;
        std::vector<int32_t> requestedFrames;
        std::vector<std::pair<int32_t, int32_t>> checksums; // (checksum, frame)
    };
    explicit ScriptedNetwork(Log& log) : m_log(log) {}

    bool GetNextSyncCommand(GameMsgSyncCommand& out, int32_t frame, float) override
    {
        // Noted before the answer is decided, so a refused request counts too. The stall tests
        // read their retries from this list.
        m_log.requestedFrames.push_back(frame);
        // `available` set to false withholds frames without discarding them: what is queued can be
        // handed out once it is true again.
        if (!available || frames.empty()) return false;
        out = frames.front();
        frames.pop_front();
        return true;
    }
    void SendFrameChecksum(int32_t checksum, int32_t frame) override { m_log.checksums.emplace_back(checksum, frame); }
    void ReleaseChecksums() override {}
    bool SendSyncCommand(GameMsgSyncCommand message) override
    {
        // The copy for the queue has to be made before the next line moves the message into the
        // log; the other way round, an emptied message would be echoed.
        if (echo) frames.push_back(message);
        m_log.sent.push_back(std::move(message));
        return true;
    }
    int32_t GetPeerCount() override { return 1; }
    // Readiness comes from `queued`, not from the size of `frames`, so a pacing test can claim 13
    // ready frames while holding a single real one.
    bool HasQueuedFrames() override { return queued > 0; }
    int32_t GetQueuedFrameCount(int32_t) override { return queued; }
    int32_t GetQueuedFrameCount2() override { return queued; }
    int32_t ComputeFrameChecksum() override { return CreateWorldFrameChecksum(); }

    std::deque<GameMsgSyncCommand> frames;
    bool echo = true;
    bool available = true;
    int32_t queued = 1;

private:
    Log& m_log;
};

struct ControllerRig {
    explicit ControllerRig(SimulationController::Pacing pacing = SimulationController::Pacing::Local)
    {
        CRCBlockManager::Initialize();
        auto owned = std::make_unique<ScriptedNetwork>(log);
        // The raw pointer is taken before ownership moves into the controller. It stays usable
        // until the destructor resets the controller.
        network = owned.get();
        controller = std::make_unique<SimulationController>(std::move(owned), pacing);
        controller->SetWorld(sim.world.get());
        sim.world->SimulatePre();
    }
    ~ControllerRig()
    {
        // The controller goes first, while the world and log it points to still exist; then the
        // world's SimulatePost closes the SimulatePre of the constructor, and the checksum blocks
        // are shut down last.
        controller.reset();
        sim.world->SimulatePost();
        CRCBlockManager::Shutdown();
    }
    std::vector<uint8_t> Encode(const WorldCommand& command)
    {
        std::vector<uint8_t> bytes;
        // Encoded with a send time of 0, which is what lets the result be compared with sent bytes
        // after WithoutSendTimes. A refusal is reported as a failure, but the test goes on with
        // whatever bytes there are.
        EXPECT_TRUE(EncodeWorldCommand(bytes, command, 0));
        return bytes;
    }

    StandInWorld sim;
    ScriptedNetwork::Log log;
    ScriptedNetwork* network = nullptr;
    std::unique_ptr<SimulationController> controller;
};

// ---- pacing -------------------------------------------------------------

TEST(SimulationControllerPacing, LocalRunsOneFramePerPeriodAndPaysBackAtMostOneAfterAHitch)
{
    struct Step {
        float dt;
        int32_t framesRun; // total after the step
        float accumulator;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // Under local pacing a frame is due as soon as the accumulator reaches the period of 0.125,
    // equality included: 0.0625 + 0.0625 runs one. After the hitch, 1.0 s runs one frame and the
    // rest is cut to 0.125, so the following update of 0 s runs a second frame and nothing more is
    // owed, where 1.0 s in full would be eight.
    const Case cases[] = {
        {"half periods", {{0.0625f, 0, 0.0625f}, {0.0625f, 1, 0.0f}, {0.0625f, 1, 0.0625f}, {0.0625f, 2, 0.0f}}},
        {"hitch of a second owes one frame", {{1.0f, 1, 0.125f}, {0.0f, 2, 0.0f}, {0.0625f, 2, 0.0625f}}},
        {"exact period", {{0.125f, 1, 0.0f}, {0.125f, 2, 0.0f}}},
        {"nothing due", {{0.0f, 0, 0.0f}, {0.1f, 0, 0.1f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ControllerRig rig;
        for (const Step& s : c.steps) {
            // The result is true even when no frame was due; false is for an attempt that got no
            // frame, or for a pause.
            EXPECT_TRUE(rig.controller->Update(s.dt));
            // The first update publishes frame 1's checksum and starts at 1.
            EXPECT_EQ(rig.controller->GetFrame(), 1 + s.framesRun);
            EXPECT_FLOAT_EQ(rig.controller->GetAccumulator(), s.accumulator);
        }
    }
}

TEST(SimulationControllerPacing, PeerPeriodFollowsTheReadyFrames)
{
    // T = 0.125 at 8 frames per second; one due update (0.25 s) with q
    // frames ready.
    struct Case {
        int32_t queued;
        float stepPeriod;
        float accumulator;
    };
    // Up to 2 ready frames the period stays T and 0.25 - 0.125 is left. From 3 to 12 it shrinks to
    // 0.25 / (0.8 q): q = 3 gives 0.25 / 2.4, about 0.104, and that much is paid from the
    // accumulator. At 13 it becomes T / q, about 0.0096, and the accumulator is not charged at
    // all, so 0.25 remains.
    const Case cases[] = {
        {0, 0.125f, 0.125f},
        {1, 0.125f, 0.125f},
        {2, 0.125f, 0.125f},
        {3, 0.25f / 2.4f, 0.25f - 0.25f / 2.4f},
        {12, 0.25f / 9.6f, 0.25f - 0.25f / 9.6f},
        {13, 0.125f / 13.0f, 0.25f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.queued);
        ControllerRig rig(SimulationController::Pacing::Peer);
        rig.network->queued = c.queued;
        // One real frame with echo off means that the update can run just this one, however many
        // `queued` claims, so the accumulator shows the cost of a single step.
        rig.network->frames.push_back(GameMsgSyncCommand(1, 0, 0));
        rig.network->echo = false;
        EXPECT_TRUE(rig.controller->Update(0.25f));
        EXPECT_EQ(rig.controller->GetFrame(), 2);
        EXPECT_NEAR(rig.controller->GetStepPeriod(), c.stepPeriod, 1e-6f);
        EXPECT_NEAR(rig.controller->GetAccumulator(), c.accumulator, 1e-6f);
        if (c.queued == 13) {
            // The rate is the inverse of the step period: 13 / 0.125 = 104 frames per second.
            EXPECT_NEAR(rig.controller->GetSimRate(), 13.0f * 8.0f, 1e-3f);
        }
    }
}

TEST(SimulationControllerPacing, PeerSendsEveryTenthOfASecondAndAStallPaysOnePeriod)
{
    ControllerRig rig(SimulationController::Pacing::Peer);
    rig.network->echo = false; // no frame ever arrives
    // Step: result (the last attempt's; true before any), frames asked,
    // sync commands sent, accumulator.
    struct Step {
        bool result;
        size_t requested;
        size_t sent;
        float accumulator;
    };
    // Sending and stepping keep separate time. The send timer carries its remainder: 0.125 s sends
    // one and leaves 0.025, two more steps make 0.15 and send the second, leaving 0.05, and the
    // fifth step reaches 0.1125 and sends the third. A timer reset to zero would not send on the
    // fifth. Stepping needs more than 0.125, so it asks at 0.1875, on the third and fifth steps,
    // and pays 0.125 each time although no frame came.
    const Step steps[] = {
        {true, 0, 0, 0.0625f},  {true, 0, 1, 0.125f},  // not strictly above T
        {false, 1, 1, 0.0625f}, {false, 1, 2, 0.125f}, // stalled: one period paid
        {false, 2, 3, 0.0625f},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(rig.controller->Update(0.0625f), s.result);
        EXPECT_EQ(rig.log.requestedFrames.size(), s.requested);
        EXPECT_EQ(rig.log.sent.size(), s.sent);
        EXPECT_NEAR(rig.controller->GetAccumulator(), s.accumulator, 1e-6f);
    }
    // The same frame is asked for again.
    EXPECT_EQ(rig.log.requestedFrames, (std::vector<int32_t>{1, 1}));
    // An attempt without an answer must not advance the frame number, or this peer would skip a
    // frame that the network has yet to deliver.
    EXPECT_EQ(rig.controller->GetFrame(), 1);
}

TEST(SimulationControllerPacing, LocalStallRetriesTheSameFrameWithoutABurst)
{
    ControllerRig rig;
    rig.network->available = false;
    EXPECT_FALSE(rig.controller->Update(0.125f));
    EXPECT_FALSE(rig.controller->Update(0.125f));
    EXPECT_EQ(rig.log.requestedFrames, (std::vector<int32_t>{1, 1}));
    // Both refused attempts were charged their 0.125, so no time is saved up while the network is
    // silent.
    EXPECT_FLOAT_EQ(rig.controller->GetAccumulator(), 0.0f);
    rig.network->available = true;
    EXPECT_TRUE(rig.controller->Update(0.125f));
    // Frame 2 and not 4: the two stalled periods are lost, and the game resumes at its normal
    // pace.
    EXPECT_EQ(rig.controller->GetFrame(), 2);
}

TEST(SimulationControllerPacing, PausedStoppedAndGameOverRunNothing)
{
    {
        ControllerRig rig;
        // An update of 0 s gets the controller past its start without running a frame, so the
        // pause meets a started controller.
        rig.controller->Update(0.0f);
        rig.controller->Pause(true);
        // A paused update answers false, unlike a stopped one, which answers true in the next
        // block. Callers cannot read false as a network stall alone.
        EXPECT_FALSE(rig.controller->Update(1.0f));
        rig.controller->Pause(false);
        // Time did not accumulate while paused.
        EXPECT_TRUE(rig.controller->Update(0.0f));
        // Had the paused second been accumulated, the update of 0 s would have run a frame and
        // this would read 2.
        EXPECT_EQ(rig.controller->GetFrame(), 1);
        EXPECT_TRUE(rig.log.sent.empty());
    }
    {
        ControllerRig rig;
        rig.controller->Stop();
        EXPECT_TRUE(rig.controller->Update(1.0f));
        EXPECT_EQ(rig.controller->GetFrame(), 1);
        EXPECT_TRUE(rig.log.sent.empty());
    }
    {
        ControllerRig rig;
        rig.sim.world->SetGameOver(true);
        rig.controller->Update(1.0f);
        EXPECT_EQ(rig.controller->GetFrame(), 1);
        EXPECT_TRUE(rig.log.sent.empty());
    }
}

TEST(SimulationControllerPacing, PauseResumeAndStopOfARunningGameTakeEffectAtTheNextUpdate)
{
    // Frames already run: the state changes reach a controller that has
    // been on its usual path, not only one that has not started yet.
    ControllerRig rig;
    struct Step {
        const char* why;
        std::function<void(SimulationController&)> change;
        int32_t frame; // after one update of an exact period
    };
    // The rows share one rig and build on each other, so their order matters. Resuming goes from
    // frame 2 to 3, not 4: the period spent paused is not paid back.
    const Step steps[] = {
        {"running", {}, 2},
        {"paused", [](SimulationController& c) { c.Pause(true); }, 2},
        {"resumed", [](SimulationController& c) { c.Pause(false); }, 3},
        {"running on", {}, 4},
        {"stopped", [](SimulationController& c) { c.Stop(); }, 4},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.why);
        // The rows that change nothing hold an empty std::function, and calling one throws.
        if (step.change) step.change(*rig.controller);
        rig.controller->Update(0.125f);
        EXPECT_EQ(rig.controller->GetFrame(), step.frame);
    }
}

TEST(SimulationControllerPacing, RatesAndPauseTrace)
{
    ControllerRig rig;
    rig.controller->SetSimRate(16.0f);
    EXPECT_FLOAT_EQ(rig.controller->GetSimRate(), 16.0f);
    EXPECT_FLOAT_EQ(rig.controller->GetStepPeriod(), 0.0625f);
    rig.controller->SetSimRate(0.0f); // refused: would freeze the game
    rig.controller->SetSimRate(-4.0f);
    EXPECT_FLOAT_EQ(rig.controller->GetSimRate(), 16.0f);

    db::CaptureSink capture;
    // Both calls ask for a pause, yet the trace reads 0 and then 1: it gives the state before the
    // call, not the one asked for.
    rig.controller->Pause(true);
    rig.controller->Pause(true);
    EXPECT_EQ(capture.Texts(), (std::vector<std::string>{"GAME -- SimulationController::Pause 0",
                                                         "GAME -- SimulationController::Pause 1"}));
}

// ---- commands and sync commands ----------------------------------------

TEST(SimulationControllerCommands, PackingKeepsWholeCommandsWithinTheBudget)
{
    // The filler is no valid command. Packing goes by buffer sizes and does not look inside.
    auto buffer = [](size_t n) { return std::vector<uint8_t>(n, 0xAB); };
    struct Case {
        const char* name;
        std::vector<size_t> sizes;
        int32_t packed;
        size_t bytes;
    };
    // The budget is 600 bytes, and packing stops at the first buffer that does not fit. 250 + 250
    // = 500 leaves no room for the third; after 100, the 700 stops everything, even though the 50
    // behind it would fit. Skipping ahead would change the order in which commands are executed.
    const Case cases[] = {
        {"three of 250", {250, 250, 250}, 2, 500},
        {"exactly 600", {300, 300}, 2, 600},
        {"a big one ends the packing", {100, 700, 50}, 1, 100},
        {"one over the budget is never sent", {601}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::list<std::vector<uint8_t>> pending;
        for (size_t n : c.sizes) pending.push_back(buffer(n));
        GameMsgSyncCommand message(4, 0, 0);
        EXPECT_EQ(SimulationController::PackCommands(message, pending), c.packed);
        // PackCommands adds its entry even when no command fits, so the 601 case yields one entry
        // of 0 bytes. Leaving the entry out when nothing is pending is up to GenerateSyncCmd, as
        // the next test shows.
        ASSERT_EQ(message.GetEntryCount(), 1u);
        EXPECT_EQ(message.GetEntry(0).id, 0u);
        EXPECT_EQ(message.GetEntry(0).bytes.size(), c.bytes);
    }
}

TEST(SimulationControllerCommands, LeftOverCommandsAreCancelledAndDropped)
{
    ControllerRig rig;
    Player* p1 = rig.sim.GetPlayer(1);
    // 23 + 2 receivers (10) + an entity target of 54 ids (1 + 216) = 250.
    auto big = [&](uint32_t param) {
        EntityGroup ids;
        for (uint32_t i = 0; i < 54; ++i) ids.Insert(5000 + i);
        return std::make_unique<WorldCommand>(
            WorldCommandType::GiveResources, param, 0, p1,
            std::vector<WorldCommandReceiver>{{0, StandInWorld::EntityId(1, 0)}, {0, StandInWorld::EntityId(1, 1)}},
            std::vector<WorldCommandTarget>{WorldCommandTarget(ids)});
    };
    // Pins the size the rest of the test relies on: two commands make 500 bytes and fit the 600, a
    // third would make 750.
    ASSERT_EQ(rig.Encode(*big(1)).size(), 250u);
    rig.controller->Update(0.0f);
    for (uint32_t i = 1; i <= 3; ++i) rig.controller->SubmitCommand(big(i));
    // All three have the same player and receivers and still wait side by side: GiveResources
    // takes no part in the replacement of queued orders, which would have left just the last.
    EXPECT_EQ(rig.controller->GetPendingCount(), 3u);

    db::CaptureSink capture;
    rig.controller->GenerateSyncCmd();
    EXPECT_EQ(capture.Texts(), (std::vector<std::string>{
                                   "SimulationController::GenerateSyncCmd - couldn't send all commands, 1 binned"}));
    ASSERT_EQ(rig.log.sent.size(), 1u);
    ASSERT_EQ(rig.log.sent[0].GetEntryCount(), 1u);
    EXPECT_EQ(rig.log.sent[0].GetEntry(0).bytes.size(), 500u);
    // The command that did not fit is reported to the world as cancelled and is not kept for the
    // next message, so the pending count is 0 while the sent count is 2.
    EXPECT_EQ(rig.sim.world->GetCancelledCommandCount(), 1u);
    EXPECT_EQ(rig.controller->GetCommandsSent(), 2);
    EXPECT_EQ(rig.controller->GetPendingCount(), 0u);

    // Nothing pending: a message without entries, carrying the counts.
    rig.controller->GenerateSyncCmd();
    ASSERT_EQ(rig.log.sent.size(), 2u);
    EXPECT_EQ(rig.log.sent[1].GetEntryCount(), 0u);
    // The total runs on over messages: it is 2 here although this message carries no command.
    EXPECT_EQ(rig.log.sent[1].GetCommandTotal(), 2);
    EXPECT_EQ(rig.log.sent[1].GetFrame(), 1);
}

TEST(SimulationControllerCommands, ANewOrderReplacesAQueuedOneOfTheSameUnits)
{
    ControllerRig rig;
    Player* p1 = rig.sim.GetPlayer(1);
    const uint32_t a = StandInWorld::EntityId(1, 0);
    const uint32_t b = StandInWorld::EntityId(1, 1);
    rig.controller->SubmitCommand(replaytest::MoveOrder(p1, {a}, 5.0f, 5.0f));
    rig.controller->SubmitCommand(replaytest::MoveOrder(p1, {b}, 6.0f, 6.0f));
    rig.controller->SubmitCommand(replaytest::MoveOrder(p1, {a}, 7.0f, 7.0f));
    // The replacement happens on submission, before anything is sent: the first order for `a` is
    // already cancelled and only two are pending.
    EXPECT_EQ(rig.sim.world->GetCancelledCommandCount(), 1u);
    ASSERT_EQ(rig.controller->GetPendingCount(), 2u);

    // With local pacing and the echoing network, one update of a full period sends the pending
    // orders, gets them back as frame 1 and executes them.
    rig.controller->Update(0.125f);
    // b's order first, then a's newest one: a ends up heading for (7, 7).
    const Entity* ea = rig.sim.world->GetEntity(a);
    ASSERT_TRUE(ea->HasMoveTarget());
    EXPECT_FLOAT_EQ(ea->GetMoveTarget()[0], 7.0f);
    ASSERT_EQ(rig.log.sent.size(), 1u);
    const std::vector<uint8_t>& bytes = rig.log.sent[0].GetEntry(0).bytes;
    // The entry holds both orders back to back, so the length of the first tells where to cut
    // before decoding.
    const uint16_t first = EncodedWorldCommandLength(bytes.data(), bytes.size());
    auto decoded = DecodeWorldCommand(bytes.data(), first, *rig.sim.world);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->GetReceiverAt(0).id, b);
}

// Queued commands of differing sizes, one after another, against a new
// order: every queued order of the same player to the same receivers is
// cancelled and dropped, the others stay in their order, and the new one
// goes last. A queued command is judged by its own receivers only, never
// by those of a larger one looked at before it.
// g++ 12 at -O3 takes the clean-up of the case table (its orders'
// receiver vectors, destroyed should a later case's construction throw)
// for a use of uninitialised members.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ < 13
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
TEST(SimulationControllerCommands, NewOrderDropsExactlyItsDuplicatesAmongQueuedCommandsOfAnySize)
{
    struct Order {
        uint32_t type;
        int32_t player;
        std::vector<uint32_t> receivers; // entity indices: 0-3 player 1's, 4-7 player 2's
        uint32_t targetIds;              // entity target size (ids beyond the world's: bytes only)
    };
    const uint32_t move = WorldCommandType::Move;
    const uint32_t stop = WorldCommandType::Stop;
    const uint32_t attack = WorldCommandType::Attack;
    const uint32_t give = WorldCommandType::GiveResources;
    const std::vector<uint32_t> all{0, 1, 2, 3, 4, 5, 6, 7};
    struct Case {
        const char* name;
        std::vector<Order> queued;
        Order submitted;
        std::vector<size_t> kept; // indices into `queued`, in queue order
    };
    // `kept` follows from player and receiver list, not from the order's type: a Stop drops a
    // queued Move to the same eight units, and an Attack drops a Move. The list is compared in
    // order and in full, so {1, 0} and {0, 1, 2} both survive a new {0, 1}. A queued GiveResources
    // survives as well, even to the same unit.
    const Case cases[] = {
        {"a small order after a large one", {{move, 1, all, 40}, {move, 1, {0}, 0}}, {move, 1, {0}, 2}, {0}},
        {"a large order after small ones",
         {{move, 1, {0}, 0}, {move, 1, all, 40}, {attack, 1, {0, 1}, 3}},
         {stop, 1, all, 1},
         {0, 2}},
        {"the duplicate first among others of other players, types and receivers",
         {{move, 1, {0}, 1}, {move, 1, {0, 1}, 12}, {move, 2, {0}, 3}, {give, 1, {0}, 0}},
         {attack, 1, {0}, 5},
         {1, 2, 3}},
        {"receivers in another order or a prefix are no duplicate",
         {{move, 1, {1, 0}, 20}, {move, 1, {0, 1, 2}, 0}},
         {move, 1, {0, 1}, 0},
         {0, 1}},
        // 23 + 5 + 7 + 2 + 1000 bytes: more than the format holds.
        {"a new order too long to send still cancels its duplicate",
         {{move, 1, {1}, 3}, {move, 1, {0}, 40}, {give, 1, {0}, 0}},
         {move, 1, {0}, 250},
         {0, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ControllerRig rig;
        db::CaptureSink capture; // the refusal's trace line
        auto make = [&](const Order& o) {
            std::vector<WorldCommandReceiver> receivers;
            // Index r becomes player 1 + r / 4 and unit r % 4, so 5 is player 2's unit 1.
            for (uint32_t r : o.receivers)
                receivers.push_back({WorldCommandReceiver::Kind_Entity, StandInWorld::EntityId(1 + r / 4, r % 4)});
            EntityGroup ids;
            // The first four ids are player 2's units, the others are made up from 9004 on. They
            // vary the encoded length, by which the queued buffers differ.
            for (uint32_t i = 0; i < o.targetIds; ++i) ids.Insert(i < 4 ? StandInWorld::EntityId(2, i) : 9000 + i);
            return std::make_unique<WorldCommand>(
                o.type, 0, 0, rig.sim.GetPlayer(o.player), receivers,
                std::vector<WorldCommandTarget>{WorldCommandTarget(WorldPosition(1.0f, 0.0f, 2.0f)),
                                                WorldCommandTarget(ids)});
        };
        for (const Order& o : c.queued) rig.controller->SubmitCommand(make(o));
        // The queued orders of a row must not replace one another, or the indices in `kept` would
        // no longer match; this stops the row if they do.
        ASSERT_EQ(rig.controller->GetPendingCount(), c.queued.size());
        rig.controller->SubmitCommand(make(c.submitted));

        // Only the dropped orders count as cancelled. In the row with the oversized order that is
        // 3 - 2 = 1, so the refused order itself is not counted.
        EXPECT_EQ(rig.sim.world->GetCancelledCommandCount(), c.queued.size() - c.kept.size());
        std::vector<uint8_t> expected;
        // Each survivor is built and encoded anew, so a queued buffer that was altered or moved
        // out of order shows up as a byte difference.
        for (size_t k : c.kept) {
            const std::vector<uint8_t> one = rig.Encode(*make(c.queued[k]));
            expected.insert(expected.end(), one.begin(), one.end());
        }
        std::vector<uint8_t> last;
        // Whether the new order can be sent is asked of the encoder itself, so the expected bytes
        // and pending count follow the format's limit.
        const bool sendable = EncodeWorldCommand(last, *make(c.submitted), 0);
        if (sendable) expected.insert(expected.end(), last.begin(), last.end());
        EXPECT_EQ(rig.controller->GetPendingCount(), c.kept.size() + (sendable ? 1 : 0));

        // Sent directly and not through Update, so nothing is executed. The survivors of a row
        // have to stay within the 600-byte budget, or the last would be binned and the comparison
        // would fail.
        rig.controller->GenerateSyncCmd();
        ASSERT_EQ(rig.log.sent.size(), 1u);
        ASSERT_EQ(rig.log.sent[0].GetEntryCount(), 1u);
        const std::vector<uint8_t> sent = WithoutSendTimes(rig.log.sent[0].GetEntry(0).bytes);
        EXPECT_EQ(sent, expected);
    }
}
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ < 13
#pragma GCC diagnostic pop
#endif

// Sent commands' buffers carry the next commands: rounds of commands of
// differing sizes (longer and shorter than the buffer they land in, one
// refused, more than the controller keeps), each round's message holding
// exactly that round's encodings.
TEST(SimulationControllerCommands, BuffersOfSentCommandsCarryOnlyTheNextRoundsBytes)
{
    // One rig serves all rounds: buffers can only be reused within the same controller.
    ControllerRig rig;
    db::CaptureSink capture; // the refusal's trace line
    // Entity targets of n ids, each command to its own receiver (none is a
    // duplicate of another); 250 ids are more than the format holds.
    auto make = [&](uint32_t receiver, uint32_t n) {
        EntityGroup ids;
        for (uint32_t i = 0; i < n; ++i) ids.Insert(9000 + i);
        return std::make_unique<WorldCommand>(
            WorldCommandType::Move, n, 0, rig.sim.GetPlayer(1),
            std::vector<WorldCommandReceiver>{{WorldCommandReceiver::Kind_Squad, 100 + receiver}},
            std::vector<WorldCommandTarget>{WorldCommandTarget(ids)});
    };
    std::vector<uint32_t> many(40);
    // Every third command has 30 ids, 14 of the 40. At four bytes an id that is 14 * 120 = 1680
    // bytes, so this round is sure to overflow the 600-byte budget, with short commands mixed in
    // between.
    for (size_t i = 0; i < many.size(); ++i) many[i] = static_cast<uint32_t>(i % 3 == 0 ? 30 : i % 5);
    const std::vector<std::vector<uint32_t>> rounds = {
        {40, 0, 12}, {1, 250, 60, 3}, {250}, {0, 0}, many, {2, 41, 0},
    };
    for (size_t r = 0; r < rounds.size(); ++r) {
        SCOPED_TRACE(r);
        std::vector<uint8_t> expected;
        size_t sendable = 0;
        for (size_t k = 0; k < rounds[r].size(); ++k) {
            const auto receiver = static_cast<uint32_t>(k);
            std::vector<uint8_t> one;
            // A refused command adds neither bytes nor count. The round of a lone 250 therefore
            // expects nothing pending and a message without entries.
            if (EncodeWorldCommand(one, *make(receiver, rounds[r][k]), 0)) {
                expected.insert(expected.end(), one.begin(), one.end());
                ++sendable;
            }
            rig.controller->SubmitCommand(make(receiver, rounds[r][k]));
        }
        EXPECT_EQ(rig.controller->GetPendingCount(), sendable);
        const size_t sentBefore = rig.log.sent.size();
        rig.controller->GenerateSyncCmd();
        ASSERT_EQ(rig.log.sent.size(), sentBefore + 1);
        EXPECT_EQ(rig.controller->GetPendingCount(), 0u);
        std::vector<uint8_t> sent;
        // A message with nothing packed has no entry 0 to read, so the count is checked first and
        // `sent` stays empty.
        if (rig.log.sent.back().GetEntryCount() != 0) sent = WithoutSendTimes(rig.log.sent.back().GetEntry(0).bytes);
        // Past the packing budget the rest is binned, as without reuse.
        EXPECT_EQ(sent.empty(), sendable == 0);
        // Cutting the expectation to the length sent leaves the head of the round in submission
        // order. A stale byte from an earlier, longer command would still differ.
        if (expected.size() > sent.size()) expected.resize(sent.size());
        EXPECT_EQ(sent, expected);
    }
}

// ---- the frame road ------------------------------------------------------

TEST(SimulationControllerFrame, ExecutesInOrderSkipsType120AndMalformedRests)
{
    ControllerRig rig;
    // Without the echo, the hand-made frame below is the only one the controller can receive.
    rig.network->echo = false;
    GameObj game{GameObj::NoStartUpSteps{}};
    Player* p1 = rig.sim.GetPlayer(1);
    game.SetLocalPlayer(p1);
    rig.controller->SetGameObj(&game);
    StatGraph::Handle lag = StatGraph::ChannelCreate("commandLag");
    // The count is taken relative to what the channel already holds, so samples from elsewhere do
    // not disturb the check.
    const size_t lagBefore = StatGraph::ChannelGet(lag)->samples.size();

    GameMsgSyncCommand frame(1, 0, 0);
    std::vector<uint8_t> first = rig.Encode(*replaytest::GiveResources(p1, 5));
    std::vector<uint8_t> skipped = rig.Encode(WorldCommand(SimulationController::kSkippedCommandType, 0, 0, p1));
    // The first entry holds four commands: one executed, one skipped by type, a malformed one, and
    // a repeat of the first. The malformed one ends its own entry only. Player 1 thus gets 5 and
    // not 10, while the second entry still gives player 2 its 9, which makes two executed
    // commands.
    std::vector<uint8_t> entry = first;
    entry.insert(entry.end(), skipped.begin(), skipped.end());
    entry.insert(entry.end(), {0x05, 0x00, 0x01, 0x02, 0x03}); // length 5: malformed
    entry.insert(entry.end(), first.begin(), first.end());     // never reached
    frame.AddEntry(0, entry);
    frame.AddEntry(0, rig.Encode(*replaytest::GiveResources(rig.sim.GetPlayer(2), 9)));
    rig.network->frames.push_back(frame);

    rig.controller->Update(0.125f);
    EXPECT_EQ(rig.controller->GetFrame(), 2);
    EXPECT_EQ(rig.sim.world->GetExecutedCommandCount(), 2u);
    EXPECT_EQ(p1->GetResources(), 5);
    EXPECT_EQ(rig.sim.GetPlayer(2)->GetResources(), 9);
    // One lag sample: the local player's executed command (not type 120,
    // not player 2's).
    EXPECT_EQ(StatGraph::ChannelGet(lag)->samples.size(), lagBefore + 1);
    StatGraph::ChannelDestroy(lag);
    // `game` is declared after the rig and so destroyed before the controller, which must not keep
    // a pointer to it.
    rig.controller->SetGameObj(nullptr);
}

TEST(SimulationControllerFrame, RandomIsOpenOnlyInsideTheFrameAndEveryFramePublishesItsChecksum)
{
    ControllerRig rig;
    Player* p2 = rig.sim.GetPlayer(2);
    // An update of 0 s runs no frame but publishes the checksum of the starting state, as frame 1.
    rig.controller->Update(0.0f);
    ASSERT_EQ(rig.log.checksums.size(), 1u);
    EXPECT_EQ(rig.log.checksums[0],
              std::make_pair(static_cast<int32_t>(replaytest::WorldCrc(*rig.sim.world)), int32_t{1}));

    // Scatter draws from the world's generator: a fatal error unless the
    // controller unlocked it for the frame.
    rig.controller->SubmitCommand(replaytest::Scatter(p2, StandInWorld::EntityId(2, 0), 50));
    rig.controller->Update(0.125f);
    // The generator has to be locked again once the update returns, so that a draw outside a frame
    // cannot change the state the checksum covers.
    EXPECT_TRUE(rig.sim.world->IsRandomLocked());
    EXPECT_EQ(rig.sim.world->GetExecutedCommandCount(), 1u);
    ASSERT_EQ(rig.log.checksums.size(), 2u);
    const int32_t after = static_cast<int32_t>(replaytest::WorldCrc(*rig.sim.world));
    EXPECT_EQ(rig.log.checksums[1], std::make_pair(after, int32_t{2}));
    EXPECT_EQ(rig.controller->GetLastChecksum(), after);

    // The next sync command carries the checksum its frame starts from.
    rig.controller->Update(0.125f);
    // Each of the two full periods sent one command; the update of 0 s sent none.
    ASSERT_EQ(rig.log.sent.size(), 2u);
    EXPECT_EQ(rig.log.sent[1].GetFrame(), 2);
    EXPECT_EQ(rig.log.sent[1].GetChecksum(), after);
}

TEST(SimulationControllerFrame, LocalNetworkGameRunsEndToEnd)
{
    // Declared before the controller, so the world outlives the controller that points to it.
    StandInWorld sim;
    SimulationController controller(std::make_unique<DummyNetwork>());
    controller.SetWorld(sim.world.get());
    // Submitted before the first update: the order waits in the queue and goes out with the first
    // frame.
    controller.SubmitCommand(replaytest::MoveOrder(sim.GetPlayer(1), {StandInWorld::EntityId(1, 2)}, 40.0f, 0.0f));
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(controller.Update(0.125f));
    // Ten periods run ten frames, and the number starts at 1, so it ends at 11 while the world
    // counts 10.
    EXPECT_EQ(controller.GetFrame(), 11);
    EXPECT_EQ(sim.world->GetFramesSimulated(), 10);
    float x, y, z;
    sim.world->GetEntity(StandInWorld::EntityId(1, 2))->GetPosition(x, y, z);
    EXPECT_GT(x, 10.0f);
}

} // namespace
