#pragma once
// The lockstep engine of a running game.
//
// The game's user interface (in the rules library) and the AI players hand
// world commands to the controller through CommandInterface; it keeps them
// in their encoded byte form, bundles them into one GameMsgSyncCommand per
// due frame (whole commands only, at most kMaxPackedBytes of them) and
// hands that to the network. Each frame it asks the network for the frame's
// complete sync command, records it, executes it on the World with the
// world's random generator unlocked, simulates one step, locks the random
// generator again and publishes the checksum of the new state under the
// next frame's number. The checksum published under N is that of the state
// frame N starts from.
//
// Pacing (Update): a local game or a replay runs one frame each stepPeriod
// (0.125 s at the default 8 frames per second), paying back at most one
// owed frame after a hitch; with peers, sync commands leave every 0.1 s and
// the period shortens when the network holds several complete frames.
//
// The game object creates one controller per game with its network (which
// the controller owns) and calls Update once per application frame. The
// world, the game object and the recorder are not owned; each may be null
// (then the parts that need it are skipped). Main thread only.
#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "Engine/Sim/World.h"
#include "Engine/Util/StatGraph.h"
#include "Mods/ModApi/CommandInterface.h"
#include "Src/GameObj/CommandHolders.h"

class GameObj;
class GameMsgSyncCommand;
class GameRecorder;
class INetwork;
class P2PNetwork;
class PlaybackNetwork;
class Player;
class WorldCommand;

// The speed-controller tuning of the peer network: kept by the controller,
// set from the script's "SimSpeedControllerParameters", read by nobody in
// the pacing itself. Its statistics channels live as long as it does.
class SpeedController {
public:
    SpeedController();
    ~SpeedController();
    SpeedController(const SpeedController&) = delete;
    SpeedController& operator=(const SpeedController&) = delete;

    int32_t targetQueue = 3;
    int32_t samples = 0;
    int32_t lowestQueue = 2147483647;
    int32_t highestQueue = 0;
    float period = 0.0f;
    // In field order: "simRate", "netRemoteQueue", "netTargetQueue",
    // "netLocalQueue", "netPerfectPeriod", "netTargetPeriod",
    // "netCurrentPeriod".
    StatGraph::Handle channels[7];
    int32_t sampleWindow = 40;
    int32_t minQueue = 2;
    float maxPeriodFactor = 1.25f;
    float minPeriodFactor = 0.8f;
    float periodUpGain = 0.03f;
    float periodDownGain = 0.05f;
};

class SimulationController final : public CommandInterface {
public:
    // Local: a game without peers or a replay (fixed period). Peer: the
    // network is the peer-to-peer network (adaptive period); a peer network
    // always gets it, whatever the constructor is told.
    enum class Pacing { Local, Peer };

    // Sync commands carry at most this many bytes of commands per
    // participant and frame.
    static constexpr size_t kMaxPackedBytes = 600;
    // Commands of this type travel but are never executed.
    static constexpr uint32_t kSkippedCommandType = 120;
    static constexpr float kDefaultSimRate = 8.0f;
    // Peer pacing sends a sync command each time this much real time passed.
    static constexpr float kSyncPeriod = 0.1f;

    explicit SimulationController(std::unique_ptr<INetwork> network, Pacing pacing = Pacing::Local);
    ~SimulationController() override;
    SimulationController(const SimulationController&) = delete;
    SimulationController& operator=(const SimulationController&) = delete;

    // Not owned; each may be null. The world must be set before the first
    // frame runs.
    void SetWorld(World* world) { m_world = world; }
    World* GetWorld() const { return m_world; }
    void SetGameObj(GameObj* game) { m_game = game; }
    void SetGameRecorder(GameRecorder* recorder) { m_recorder = recorder; }

    // Queues a command: a queued command the world judges made pointless by
    // the new one is cancelled and dropped first. Without a world nothing is
    // checked or cancelled and the command is queued as it is.
    void SubmitCommand(std::unique_ptr<WorldCommand> command) override;

    // dt: seconds since the previous call. The result of the last frame
    // attempt (true: ran, false: stalled); false while paused.
    // Inline: a started, running replay is told by one flag (anything else
    // takes UpdateOffUsualPath), and only a due frame leaves the caller.
    bool Update(float dt)
    {
        if (m_offUsualPath) [[unlikely]]
            return UpdateOffUsualPath(dt);
        return UpdateLocal(dt);
    }
    // The same as Update, with a replay's due frame run inline in the
    // caller (the game object's per-frame update): defined in
    // SimulationControllerFrame.h.
    bool UpdateReplayInline(float dt);
    // Builds this controller's sync command and hands it to the network.
    // A replay takes every command from its recording and its network drops
    // what it is sent: with nothing pending there is nothing to build (told
    // here, inline, as a replay asks every frame).
    bool GenerateSyncCmd()
    {
        if (m_playbackNetwork != nullptr && m_pendingCommands.empty()) return true;
        return BuildSyncCmd();
    }
    // Runs the next frame; false when the network has no complete sync
    // command for it (nothing changes then).
    bool ExecuteFrame();
    // Gives `message` exactly one entry (id 0) holding whole pending
    // buffers, in order, while they total at most kMaxPackedBytes; returns
    // how many. A buffer that does not fit ends the packing.
    static int32_t PackCommands(GameMsgSyncCommand& message, const std::list<std::vector<uint8_t>>& pending);

    void Pause(bool paused);
    bool IsPaused() const { return m_paused; }
    // For good: no more sync commands or frames.
    void Stop();
    bool IsStopped() const { return m_stopped; }
    bool IsStarted() const { return m_started; }
    // A running game whose last frame attempt found the frame's commands
    // incomplete: it waits for data from the network.
    bool IsStalled() const
    {
        return m_started && !m_paused && !m_stopped && !m_lastFrameResult &&
               (m_world == nullptr || !m_world->IsGameOver());
    }

    // Whether an Update given `dt` would try a lockstep frame whose
    // commands the peer network does not hold yet (false for a local game,
    // a replay, and a controller that tries no frame then).
    bool WouldStallOnUpdate(float dt) const;

    void SetFrame(int32_t frame) { m_frame = frame; }
    int32_t GetFrame() const { return m_frame; }
    void SetSimRate(float rate);
    float GetSimRate() const { return 1.0f / m_stepPeriod; }
    void SetSpeedControllerParameters(int32_t sampleWindow, int32_t minQueue, float maxPeriodFactor,
                                      float periodDownGain, float minPeriodFactor, float periodUpGain);
    const SpeedController& GetSpeedController() const { return *m_speedController; }

    INetwork& GetNetwork() const { return *m_network; }
    // The network as a peer network, or null for a local or playback one:
    // told once, when the controller is made (the network never changes),
    // so a caller that asks every frame pays no type test.
    P2PNetwork* GetPeerNetwork() const { return m_peerNetwork; }
    Pacing GetPacing() const { return m_pacing; }
    int32_t GetLastChecksum() const { return m_lastChecksum; }
    int32_t GetCommandsSent() const { return m_commandsSent; }

    // Over a peer network, a machine's commands act only for the players it
    // holds: from the first frame after this call every command of a frame
    // is judged (CommandHolders::Judge) against these holders with the
    // sender the network stamped on its entry, and a refused one is taken
    // out of the frame before the frame is recorded or run, on every
    // machine alike (so a replay, which runs what was recorded, never sees
    // it). Other networks are not judged (a local game has one machine, a
    // replay runs its recording). The game object changes the holders when
    // it processes a drop (GetCommandHolders).
    void SetCommandHolders(CommandHolders holders);
    CommandHolders& GetCommandHolders() { return m_holders; }
    bool JudgesSenders() const { return m_judgeSenders; }
    // Commands refused so far; the first kLoggedRefusals are traced one by
    // one, then one line every kRefusalLogPeriod.
    int32_t GetRefusedCommandCount() const { return m_refusedCommands; }
    static constexpr int32_t kLoggedRefusals = 8;
    static constexpr int32_t kRefusalLogPeriod = 1000;
    size_t GetPendingCount() const { return m_pendingCommands.size(); }
    float GetAccumulator() const { return m_accumulator; }
    float GetStepPeriod() const { return m_stepPeriod; }

private:
    // Cancels one pending buffer in the world (decoded for the purpose).
    void CancelEncoded(const std::vector<uint8_t>& buffer);
    // Takes out of the frame's entries every command that its entry's
    // sender may not give (see SetCommandHolders).
    void RefuseUnheldCommands(GameMsgSyncCommand& message);
    void NoteRefusal(uint32_t sender, const WorldCommand& command, const char* why);
    // Executes the encoded commands of every entry, in order.
    void ExecuteEntries(const GameMsgSyncCommand& message);
    // Executes the encoded commands of one entry, in order.
    void ExecuteEntry(const std::vector<uint8_t>& bytes, const Player* localPlayer);
    // Checksums the new state, counts the frame, publishes the checksum
    // under the new frame's number and lets the network release old blocks.
    template <class Network>
    void PublishChecksum(Network& network);
    // GenerateSyncCmd's work: packs the pending commands and sends them.
    bool BuildSyncCmd();
    // Hands the network's peers whose destruction falls on this frame to
    // the game object.
    void SchedulePeerDestructions();
    // Update of a game not started, paused or stopped, or not a replay.
    bool UpdateOffUsualPath(float dt);
    // Local pacing: one frame each stepPeriod, at most one owed after a
    // hitch. Nothing runs once the world's game is over.
    bool UpdateLocal(float dt)
    {
        if (!LocalFrameDue(dt)) return m_lastFrameResult;
        return RunLocalFrame();
    }
    // Local pacing's clock: counts dt and tells whether a frame is due.
    bool LocalFrameDue(float dt)
    {
        if (m_world != nullptr && m_world->IsGameOver()) [[unlikely]]
            return false;
        m_accumulator += dt;
        return !(m_accumulator < m_stepPeriod);
    }
    // UpdateLocal's due frame: the sync command, the frame, the time paid.
    bool RunLocalFrame();
    template <bool Replay>
    bool RunLocalFrameOf();
    class RandomUnlock;
    // ExecuteFrame's body, for ExecuteFrame and RunLocalFrame alike; Replay:
    // the network is the playback network.
    template <bool Replay>
    bool RunFrameOf();
    bool UpdatePeer(float dt);
    // Keeps m_offUsualPath up to date: called wherever one of its inputs
    // changes.
    void RefreshUsualPath()
    {
        m_offUsualPath =
            !m_started || m_paused || m_stopped || m_pacing == Pacing::Peer || m_playbackNetwork == nullptr;
    }

    std::unique_ptr<INetwork> m_network;
    P2PNetwork* m_peerNetwork = nullptr;          // m_network when it is one
    PlaybackNetwork* m_playbackNetwork = nullptr; // m_network when it is one
    Pacing m_pacing;
    bool m_started = false;
    std::list<std::vector<uint8_t>> m_pendingCommands; // oldest first
    // Buffers of commands sent (list nodes with their bytes), for the next
    // new commands: a player's order after order reuses them instead of
    // allocating a node and its bytes each. At most kSpareBuffers kept.
    std::list<std::vector<uint8_t>> m_spareCommands;
    static constexpr size_t kSpareBuffers = 16;
    int32_t m_frame = 0;
    int32_t m_commandsSent = 0;
    bool m_paused = false;
    bool m_stopped = false;
    std::unique_ptr<SpeedController> m_speedController;
    float m_accumulator = 0.0f;
    float m_simRate = kDefaultSimRate;
    float m_simPeriod = 1.0f / kDefaultSimRate;
    float m_stepPeriod = 1.0f / kDefaultSimRate;
    float m_syncAccumulator = 0.0f;
    int32_t m_lastChecksum = 0;
    bool m_lastFrameResult = true;
    // Set while Update cannot take the usual path of a replay (local pacing
    // over the playback network): not started, paused, stopped, peer pacing
    // or another network. A live game's frame outweighs the call it costs.
    bool m_offUsualPath = true;
    StatGraph::Handle m_commandLagChannel;
    CommandHolders m_holders;
    bool m_judgeSenders = false;
    int32_t m_refusedCommands = 0;
    // The frame being executed (a replay's stays in its recording), kept
    // from frame to frame: the network fills it in place, so a frame's
    // entries need not be freed and allocated anew each frame.
    std::unique_ptr<GameMsgSyncCommand> m_frameMessage;
    // The command each encoded command is decoded into before the world
    // executes it, reused: decoding allocates only for a larger command
    // than any before.
    std::unique_ptr<WorldCommand> m_decoded;
    // The same for the queued commands SubmitCommand compares with a new
    // one and for the ones cancelled unsent; apart from m_decoded, so a
    // command submitted while a frame's command executes cannot change it.
    std::unique_ptr<WorldCommand> m_queuedDecoded;

    World* m_world = nullptr;           // not owned
    GameObj* m_game = nullptr;          // not owned
    GameRecorder* m_recorder = nullptr; // not owned
};
