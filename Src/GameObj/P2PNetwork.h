#pragma once
// The network of a game played with other machines over the match session.
// Every machine broadcasts its local sync command once a period; the
// session hands back bundles that hold, for one tick, what every peer sent
// in it. Each frame is built from as many bundles as the rate gives it
// (TicksForFrame), so every machine executes the same commands in the same
// order. The network also publishes each frame's checksum and votes when
// the session reports that they disagree, keeps one receive queue per peer
// (to release checksum blocks and to consolidate a lost peer's commands),
// keeps the lag complaints, and schedules the destruction of a peer that
// drops out of the bundles on a frame every machine computes alike. Each entry of a frame carries the id of the peer whose
// place in the bundle it came in (the session's attribution, never what
// the sender wrote), so the controller can judge whom its commands act for.
//
// The session is reached through a PeerSessionPort; the game object (drop
// requests) through a callback; sync errors through a SyncErrorReport.
//
// Main thread only.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "Src/GameObj/ChecksumVote.h"
#include "Src/GameObj/Consolidation.h"
#include "Src/GameObj/GameMsgSyncCommand.h"
#include "Src/GameObj/INetwork.h"
#include "Src/GameObj/LagTracker.h"
#include "Src/GameObj/PeerNetworkServices.h"
#include "Src/GameObj/PeerSessionPort.h"
#include "Src/GameObj/ReceiveQueue.h"

class GameNetMessage;

// Session ticks (bundles) up to the end of frame `frame` at `rate` frames
// per second; ten ticks make a second.
uint32_t FramesToTicks(uint32_t frame, float rate);
// Bundles frame `frame` consumes at `rate`.
uint32_t TicksForFrame(uint32_t frame, float rate);

class P2PNetwork final : public INetwork, public PeerNetworkServices {
public:
    // Frames 1 to 11 run without commands.
    static constexpr int32_t kFirstCommandFrame = 12;
    // Bytes a sync command may take on the wire.
    static constexpr size_t kSyncCommandScratch = 1024;
    // Local commands remembered with their frame until they are drained.
    static constexpr size_t kMaxSentFramesKept = 4096;

    // Asks the game object to drop a peer (GameMsgDropRequest::DropType).
    using DropRequest = std::function<void(uint64_t peer, int32_t dropType, int32_t frame)>;

    // One receive queue per id of `peerList` (the game's machines, the local
    // one included). `localPlayerPeer` is the game description's local
    // player's peer (0: none). The port and the report must outlive the
    // network.
    P2PNetwork(const std::vector<uint64_t>& peerList, PeerSessionPort& port, SyncErrorReport& report,
               DropRequest dropRequest, uint64_t localPlayerPeer);
    ~P2PNetwork() override;

    // While it lives, what the network sends leaves together at its end
    // (the port's BeginSends / EndSends); nothing without a network.
    class SendBatch {
    public:
        explicit SendBatch(P2PNetwork* network) : m_network(network)
        {
            if (m_network != nullptr) m_network->m_port.BeginSends();
        }
        ~SendBatch()
        {
            if (m_network != nullptr) m_network->m_port.EndSends();
        }
        SendBatch(const SendBatch&) = delete;
        SendBatch& operator=(const SendBatch&) = delete;

    private:
        P2PNetwork* m_network;
    };

    // ---- INetwork
    bool GetNextSyncCommand(GameMsgSyncCommand& out, int32_t frame, float rate) override;
    void SendFrameChecksum(int32_t checksum, int32_t frame) override;
    void ReleaseChecksums() override {}
    bool SendSyncCommand(GameMsgSyncCommand message) override;
    int32_t GetPeerCount() override { return static_cast<int32_t>(m_peers.size()); }
    bool HasQueuedFrames() override { return !m_bundles.empty(); }
    int32_t GetQueuedFrameCount(int32_t frame) override;
    // Whether GetNextSyncCommand would give `frame` now (asked without its
    // lag bookkeeping).
    bool HoldsSyncCommand(int32_t frame, float rate) const;
    int32_t GetQueuedFrameCount2() override { return static_cast<int32_t>(m_bundles.size()); }
    int32_t ComputeFrameChecksum() override { return CreateWorldFrameChecksum(); }
    bool CollectPeersToDestroy(std::vector<PeerToDestroy>& list, int32_t frame, float rate) override;
    void PrunePeersToDestroy(int32_t frame, float rate) override;

    // ---- PeerNetworkServices (for the queues, consolidations, lag tracker)
    uint64_t GetLocalPeerId() const override { return m_port.GetLocalPeerId(); }
    bool GetLocalPlayerPeerId(uint64_t& peer) const override;
    void BroadcastGameMessage(const std::vector<uint8_t>& bytes) override;
    void SendGameMessage(uint64_t peer, const std::vector<uint8_t>& bytes) override;
    void RequestDrop(uint64_t peer, int32_t dropType, int32_t frame) override;

    // ---- from the session and the game object
    // Kind 251 to OnChecksumMessage, 254 to OnCommandData; others ignored.
    void OnNetworkMessage(const PeerMessageEvent& event);
    void OnCommandData(const PeerMessageEvent& event);
    void OnChecksumMessage(const PeerMessageEvent& event);
    // A checksum failure report: per peer number its checksum.
    struct ChecksumReport {
        int32_t frame = 0;
        std::vector<std::pair<uint8_t, int32_t>> checksums;
    };
    void OnChecksumFail(const ChecksumReport& report);
    // Message types 3, 4, 5 and 7 of a peer; others ignored.
    void OnGameMessage(const GameNetMessage& message, uint64_t sender);
    // reason: 0 aborted, 1 disconnected, 2 kicked, 3 terminated.
    // Another peer that is still active in `peers`, while a third machine
    // remains to agree with, also gets a consolidation of its commands,
    // started here (this machine votes first), whatever the reason. Alone
    // with the lost peer there is nobody to agree with: no consolidation.
    void OnPeerDestroyed(int32_t reason, uint64_t peer, bool isLocal);
    void Update(float dt);
    LagTracker& GetLagTracker() { return m_lagTracker; }
    // Forgets every peer and the lag records; no frame is assembled after.
    void Stop();
    void DumpState() const;

    // ---- inspection
    const PeerQueues& GetPeers() const { return m_peers; }
    const Consolidations& GetConsolidations() const { return m_consolidations; }
    size_t GetBundleCount() const { return m_bundles.size(); }
    // Ticks of this machine not yet used by its frames: the bundles queued
    // plus its own sync commands not yet back in a bundle.
    uint32_t GetTicksAhead() const
    {
        const uint32_t sent = m_sequence.GetLastSequence();
        return static_cast<uint32_t>(m_bundles.size()) + (sent > m_ownReturned ? sent - m_ownReturned : 0);
    }
    // Whether another sync command may leave now. A machine's ticks are
    // simulated time: they run at most as far ahead of its frames as the
    // start of the game puts them (the ticks of the frames before the first
    // command frame, and that frame's), so a machine that waits for its
    // peers sends nothing more than that. Without the bound a machine whose
    // frames stall while its clock runs (a fixed frame rate without
    // vertical sync) sends a tick on every application frame: hundreds of
    // thousands, merged by the host and acknowledged one by one.
    bool MaySendSyncCommand(float rate) const
    {
        return GetTicksAhead() < FramesToTicks(static_cast<uint32_t>(kFirstCommandFrame), rate);
    }
    uint32_t GetNextBundleNumber() const { return m_nextBundleNumber; }
    // Every peer CollectPeersToDestroy has listed, with its frame.
    const std::vector<PeerToDestroy>& GetDestroyedPeers() const { return m_destroyed; }
    // Sync command entries refused because they named another participant
    // than their sender; the first kLoggedRefusals are traced, then one
    // line every kRefusalLogPeriod.
    int32_t GetRefusedEntryCount() const { return m_refusedEntries; }
    static constexpr int32_t kLoggedRefusals = 8;
    static constexpr int32_t kRefusalLogPeriod = 1000;

    // Checksum message bodies (kind 251), as the session carries them.
    static std::vector<uint8_t> WriteChecksumMessage(int32_t checksum, int32_t frame);
    static std::vector<uint8_t> WriteChecksumFailMessage(const ChecksumReport& report);

private:
    // The game's peers when the bundle came in, each with what it sent (a
    // command with frame -1: it sent nothing), by ascending peer key (the
    // session and the game may differ in the high bits), each peer's in
    // their order in the bundle. Flat: a bundle is one allocation at most,
    // and the vectors of consumed bundles are used again.
    struct BundleCommand {
        uint32_t key = 0;
        GameMsgSyncCommand command;
    };
    using Bundle = std::vector<BundleCommand>;
    struct DestructionEntry {
        uint64_t peer = 0;
        uint32_t bundle = 0;
    };

    // The sender's command as its frame takes it: every entry stamped with
    // the sender's id (whom its commands act for), entries that name
    // another participant left out. The sender is one of the game's peers.
    GameMsgSyncCommand Attributed(GameMsgSyncCommand&& command, uint32_t sender);
    // One drain step over the queues: the drained sequence, or 0.
    int32_t DrainStep();
    // Releases the checksum blocks that every peer has passed once every
    // peer's command `sequence` has arrived.
    void ReleaseBlocksThrough(uint32_t sequence);
    bool IsDue(const DestructionEntry& entry, uint32_t frame, float rate) const;
    // An active peer other than the local one and `lostPeer`.
    bool HasOtherVoter(uint32_t lostPeer) const;
    // The frame's lagging peers, from the queues and the bundles queued.
    void UpdateLagging(bool stalled, float rate);

    PeerSessionPort& m_port;
    DropRequest m_dropRequest;
    uint64_t m_localPlayerPeer;
    PeerQueues m_peers;
    std::map<uint32_t, uint64_t> m_fullIds; // peer key to the id the game gave
    ChecksumVote m_syncCheck;
    Consolidations m_consolidations;
    LagTracker m_lagTracker;
    std::vector<DestructionEntry> m_peersToDestroy;
    std::vector<PeerToDestroy> m_destroyed;
    std::deque<Bundle> m_bundles;
    std::vector<Bundle> m_spareBundles; // emptied, their capacity kept
    std::vector<uint8_t> m_sendScratch; // the wire bytes of a sync command
    GameMsgSyncCommand m_stamped;       // the sync command being sent
    int32_t m_refusedEntries = 0;
    uint32_t m_nextBundleNumber = 1;
    SyncCommandSequence m_sequence;
    // The highest sequence of this machine's own commands come back in a
    // bundle (a host may merge several into one bundle or drop the oldest
    // of a long wait: the highest tells what is still on its way).
    uint32_t m_ownReturned = 0;
    // Each local command's sequence with the frame this machine was on
    // when it sent it, oldest first, until every peer's command of that
    // sequence has arrived.
    std::deque<std::pair<uint32_t, int32_t>> m_sentAtFrame;
    int32_t m_releasedThrough = 0; // checksum blocks up to here are released
};
