#include "Src/GameObj/P2PNetwork.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <utility>

#include "Engine/Debug/Debug.h"
#include "Engine/Plat/Options.h"
#include "Engine/Sim/CRCBlockManager.h"
#include "Src/GameObj/GameNetMessage.h"
#include "corvex/internal/core/ServerEnumeration.h"

namespace {

uint32_t RateClass(float rate)
{
    return static_cast<uint32_t>(rate + 0.1f);
}

void NetLog(const char* format, ...)
{
    if (Plat::Options::Exist("no_net_logging")) return;
    char line[4096];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    dbTracef("%s", line);
}

void AppendU32Le(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A little-endian reader that fails instead of reading past the end.
class ChecksumReader {
public:
    explicit ChecksumReader(const std::vector<uint8_t>& bytes) : m_bytes(bytes) {}
    bool U8(uint8_t& value)
    {
        if (m_at + 1 > m_bytes.size()) return false;
        value = m_bytes[m_at++];
        return true;
    }
    bool U16(uint16_t& value)
    {
        if (m_at + 2 > m_bytes.size()) return false;
        value = static_cast<uint16_t>(m_bytes[m_at] | (m_bytes[m_at + 1] << 8));
        m_at += 2;
        return true;
    }
    bool U32(uint32_t& value)
    {
        if (m_at + 4 > m_bytes.size()) return false;
        value = 0;
        for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(m_bytes[m_at + i]) << (8 * i);
        m_at += 4;
        return true;
    }

private:
    const std::vector<uint8_t>& m_bytes;
    size_t m_at = 0;
};

} // namespace

uint32_t FramesToTicks(uint32_t f, float rate)
{
    switch (RateClass(rate)) {
    case 4: return (f / 2) * 5 + (f % 2) * 2;
    case 6: return 2 * f - f / 3;
    case 8: return (f / 4) * 5 + f % 4;
    case 12: return f - f / 6;
    default: return f;
    }
}

uint32_t TicksForFrame(uint32_t f, float rate)
{
    switch (RateClass(rate)) {
    case 4: return f % 2 == 0 ? 3 : 2;
    case 6: return f % 3 == 0 ? 1 : 2;
    case 8: return f % 4 == 0 ? 2 : 1;
    case 12: return f % 6 == 0 ? 0 : 1;
    default: return 1;
    }
}

P2PNetwork::P2PNetwork(const std::vector<uint64_t>& peerList, PeerSessionPort& port, SyncErrorReport& report,
                       DropRequest dropRequest, uint64_t localPlayerPeer)
    : m_port(port), m_dropRequest(std::move(dropRequest)), m_localPlayerPeer(localPlayerPeer), m_syncCheck(report),
      m_consolidations(m_peers, *this), m_lagTracker(peerList, *this)
{
    for (const uint64_t peer : peerList) {
        m_peers.try_emplace(PeerKey(peer), PeerKey(peer));
        m_fullIds.try_emplace(PeerKey(peer), peer);
    }
}

P2PNetwork::~P2PNetwork() = default;

bool P2PNetwork::GetNextSyncCommand(GameMsgSyncCommand& out, int32_t frame, float rate)
{
    if (m_peers.empty()) return false;
    // The controller reuses `out`: a frame without commands must not run
    // the previous frame's again.
    const GameMsgSyncCommand empty(frame, 0, 0);
    if (frame < kFirstCommandFrame) {
        out = empty;
        return true;
    }
    const uint32_t needed = TicksForFrame(static_cast<uint32_t>(frame), rate);
    if (needed == 0) {
        out = empty;
        return true;
    }
    if (m_bundles.size() < needed) {
        UpdateLagging(true, rate);
        return false;
    }
    UpdateLagging(false, rate);
    out = empty;
    bool first = true;
    for (uint32_t i = 0; i < needed; ++i) {
        // The bundle holds the peers of the game as they were when it came
        // in (by ascending key). Not the peers of now: a machine that runs
        // behind would drop a lost peer's commands from bundles that a
        // machine running ahead has already executed.
        Bundle& bundle = m_bundles.front();
        for (const BundleCommand& entry : bundle) {
            const GameMsgSyncCommand& command = entry.command;
            if (command.GetFrame() == -1) continue;
            if (first) {
                out = command;
                first = false;
            } else {
                out.Append(command);
            }
        }
        bundle.clear();
        m_spareBundles.push_back(std::move(bundle));
        m_bundles.pop_front();
    }
    // The senders number their commands by send order; the frame they make
    // up is the one asked for (recordings and replays key by it).
    if (!first) out.SetFrame(frame);
    return true;
}

bool P2PNetwork::HoldsSyncCommand(int32_t frame, float rate) const
{
    if (m_peers.empty()) return false;
    if (frame < kFirstCommandFrame) return true;
    return m_bundles.size() >= TicksForFrame(static_cast<uint32_t>(frame), rate);
}

void P2PNetwork::UpdateLagging(bool stalled, float rate)
{
    // Frames 1 to 11 leave this many bundles queued for good; twice that
    // means this machine runs well behind the others, who wait on it.
    const size_t behind = 2 * static_cast<size_t>(FramesToTicks(kFirstCommandFrame, rate));
    const uint64_t local = GetLocalPeerId();
    for (const auto& [key, queue] : m_peers) {
        const uint64_t peer = m_fullIds.at(key);
        if (key == PeerKey(local)) {
            // Bundles pile up here while the others run ahead and wait.
            m_lagTracker.SetLagging(peer, m_bundles.size() > behind);
        } else {
            m_lagTracker.SetLagging(peer, stalled && !queue.CanPop());
        }
    }
}

void P2PNetwork::SendFrameChecksum(int32_t checksum, int32_t frame)
{
    m_port.Broadcast(kChecksumMessageKind, WriteChecksumMessage(checksum, frame));
    while (DrainStep() > 0) {}
}

int32_t P2PNetwork::DrainStep()
{
    if (m_peers.empty()) return 0;
    for (const auto& [key, queue] : m_peers) {
        (void)key;
        if (!queue.CanPop()) return 0;
    }
    int32_t drainFrame = 0;
    for (const auto& [key, queue] : m_peers) {
        (void)key;
        const auto& packets = queue.GetPackets();
        if (!packets.empty() && packets.front().sequence != 0) {
            drainFrame = static_cast<int32_t>(packets.front().sequence);
            break;
        }
    }
    for (auto& [key, queue] : m_peers) {
        (void)key;
        queue.PopPacket();
    }
    ReleaseBlocksThrough(static_cast<uint32_t>(drainFrame));
    return drainFrame;
}

void P2PNetwork::ReleaseBlocksThrough(uint32_t sequence)
{
    // Commands are numbered by send order, which runs ahead of the frames
    // (a command every tick, fewer frames than ticks below rate 10): the
    // sequence is no frame number. The frame this machine was on when it
    // sent that sequence is; the others sent theirs at about the same
    // frame, give or take the bundles a machine may run behind, so the
    // blocks are kept that much longer for a sync error to dump.
    int32_t sentAt = 0;
    while (!m_sentAtFrame.empty() && m_sentAtFrame.front().first <= sequence) {
        sentAt = m_sentAtFrame.front().second;
        m_sentAtFrame.pop_front();
    }
    const int32_t through = sentAt - kFirstCommandFrame;
    CRCBlockManager* manager = CRCBlockManager::Instance();
    if (manager == nullptr || through <= m_releasedThrough) return;
    for (int32_t frame = m_releasedThrough + 1; frame <= through; ++frame) manager->ReleaseCRCBlock(frame);
    m_releasedThrough = through;
}

bool P2PNetwork::SendSyncCommand(GameMsgSyncCommand message)
{
    // The controller writes the frame it is on into the command; stamping
    // writes the sequence over it.
    const int32_t frame = message.GetFrame();
    m_stamped = std::move(message);
    const uint32_t sequence = m_sequence.Stamp(m_stamped);
    m_sentAtFrame.emplace_back(sequence, frame);
    // Not drained while the queues wait on a peer: keep the last ones.
    if (m_sentAtFrame.size() > kMaxSentFramesKept) m_sentAtFrame.pop_front();
    m_sendScratch.resize(kSyncCommandScratch);
    if (!GameNetMessage::StreamMessageOut(m_stamped, m_sendScratch)) return true;
    m_port.Broadcast(kCommandDataMessageKind, m_sendScratch);
    return true;
}

int32_t P2PNetwork::GetQueuedFrameCount(int32_t frame)
{
    (void)frame;
    return static_cast<int32_t>(m_bundles.size());
}

bool P2PNetwork::IsDue(const DestructionEntry& entry, uint32_t frame, float rate) const
{
    const uint32_t target = FramesToTicks(kFirstCommandFrame, rate) + entry.bundle;
    return FramesToTicks(frame - 1, rate) < target && target <= FramesToTicks(frame, rate);
}

bool P2PNetwork::CollectPeersToDestroy(std::vector<PeerToDestroy>& list, int32_t frame, float rate)
{
    if (frame == 0) return false;
    const uint32_t f = static_cast<uint32_t>(frame);
    for (const DestructionEntry& entry : m_peersToDestroy) {
        const uint32_t start = FramesToTicks(kFirstCommandFrame, rate);
        NetLog("PeersForDestructionList nrFrame:%d peer.frame:%d addFrames:%d preLastFrame:%d curLastFrame:%d", frame,
               static_cast<int32_t>(start), static_cast<int32_t>(start + entry.bundle),
               static_cast<int32_t>(FramesToTicks(f - 1, rate)), static_cast<int32_t>(FramesToTicks(f, rate)));
        if (IsDue(entry, f, rate)) {
            list.push_back({entry.peer, frame});
            m_destroyed.push_back({entry.peer, frame});
        }
    }
    return !list.empty();
}

void P2PNetwork::PrunePeersToDestroy(int32_t frame, float rate)
{
    NetLog("PeersForDestructionList nrFrame:%d", frame);
    if (frame == 0) return;
    while (!m_peersToDestroy.empty()) {
        const DestructionEntry& entry = m_peersToDestroy.front();
        NetLog("PeersForDestructionList nrFrame:%d peer.frame:%d", frame, static_cast<int32_t>(entry.bundle + 12));
        if (!IsDue(entry, static_cast<uint32_t>(frame), rate)) break;
        m_peersToDestroy.erase(m_peersToDestroy.begin());
    }
}

bool P2PNetwork::GetLocalPlayerPeerId(uint64_t& peer) const
{
    if (m_localPlayerPeer == 0) return false;
    peer = m_localPlayerPeer;
    return true;
}

void P2PNetwork::BroadcastGameMessage(const std::vector<uint8_t>& bytes)
{
    m_port.Broadcast(kGameDataMessageKind, bytes);
}

void P2PNetwork::SendGameMessage(uint64_t peer, const std::vector<uint8_t>& bytes)
{
    m_port.SendGameData(peer, bytes);
}

void P2PNetwork::RequestDrop(uint64_t peer, int32_t dropType, int32_t frame)
{
    if (m_dropRequest) m_dropRequest(peer, dropType, frame);
}

void P2PNetwork::OnNetworkMessage(const PeerMessageEvent& event)
{
    switch (event.kind) {
    case kChecksumMessageKind: OnChecksumMessage(event); break;
    case kCommandDataMessageKind: OnCommandData(event); break;
    default: break;
    }
}

void P2PNetwork::OnCommandData(const PeerMessageEvent& event)
{
    Bundle bundle;
    if (!m_spareBundles.empty()) {
        bundle = std::move(m_spareBundles.back());
        m_spareBundles.pop_back();
    }
    bool decoded = false;
    const uint32_t localKey = PeerKey(GetLocalPeerId());
    for (const PeerMessageEvent::Entry& entry : event.entries) {
        if (entry.bytes.empty()) {
            bundle.push_back({PeerKey(entry.peer), GameMsgSyncCommand(-1, 0, 0)});
            continue;
        }
        GameMsgSyncCommand command;
        if (!GameNetMessage::StreamMessageIn(entry.bytes.data(), entry.bytes.size(), command)) {
            // Another message's bytes are read as ever, for their trace line.
            if ((entry.bytes[0] >> 4) != GameNetMessage::Type_SyncCommand) GameNetMessage::StreamMessageIn(entry.bytes);
            NetLog("StreamMessage Error -- message == NULL");
            continue;
        }
        decoded = true;
        const uint32_t sender = PeerKey(entry.peer);
        if (sender == localKey && command.GetFrame() > 0)
            m_ownReturned = std::max(m_ownReturned, static_cast<uint32_t>(command.GetFrame()));
        const auto queue = m_peers.find(sender);
        // Only the game's peers have a say in its frames.
        if (queue == m_peers.end()) continue;
        // The queue keeps the command as sent (copied into storage it
        // recycles); the decoded command itself, attributed, goes into the
        // bundle.
        queue->second.AddSyncCommand(&command, entry.peer);
        bundle.push_back({sender, Attributed(std::move(command), sender)});
    }
    // By peer, each peer's commands in their order.
    std::stable_sort(bundle.begin(), bundle.end(),
                     [](const BundleCommand& a, const BundleCommand& b) { return a.key < b.key; });
    const auto sent = [&bundle](uint32_t key) {
        // A placeholder counts: the peer is there, it sent nothing.
        const auto at = std::lower_bound(bundle.begin(), bundle.end(), key,
                                         [](const BundleCommand& entry, uint32_t k) { return entry.key < k; });
        return at != bundle.end() && at->key == key;
    };
    bool anyMissing = false;
    for (const auto& [key, queue] : m_peers) {
        (void)queue;
        if (!sent(key)) anyMissing = true;
    }
    if (!decoded && !anyMissing) {
        bundle.clear();
        m_spareBundles.push_back(std::move(bundle));
        return;
    }
    if (anyMissing) {
        std::vector<uint32_t> missing;
        for (const auto& [key, queue] : m_peers) {
            (void)queue;
            if (!sent(key)) missing.push_back(key);
        }
        for (const uint32_t key : missing) {
            const uint64_t peer = m_fullIds.at(key);
            m_peersToDestroy.push_back({peer, m_nextBundleNumber});
            m_lagTracker.RemovePeer(key);
            // Its consolidation has nothing left to decide, and no other
            // waits for its vote.
            m_consolidations.Forget(key);
            m_consolidations.OnPeerDestroyed(key);
            m_peers.erase(key);
        }
    }
    ++m_nextBundleNumber;
    m_bundles.push_back(std::move(bundle));
}

GameMsgSyncCommand P2PNetwork::Attributed(GameMsgSyncCommand&& command, uint32_t sender)
{
    // Usually every entry is the sender's own: named in place, no copy.
    const bool allOwn = std::all_of(
        command.GetEntries().begin(), command.GetEntries().end(),
        [&](const GameMsgSyncCommand::Entry& entry) { return entry.id == 0 || PeerKey(entry.id) == sender; });
    if (allOwn) {
        for (size_t i = 0; i < command.GetEntryCount(); ++i) command.GetEntry(i).id = m_fullIds.at(sender);
        return std::move(command);
    }

    // A machine's controller leaves its entries' participant at 0; one that
    // names another participant speaks for someone it is not, and goes.
    GameMsgSyncCommand stamped(command.GetFrame(), command.GetCommandTotal(), command.GetChecksum());
    for (const GameMsgSyncCommand::Entry& entry : command.GetEntries()) {
        if (entry.id != 0 && PeerKey(entry.id) != sender) {
            ++m_refusedEntries;
            if (m_refusedEntries <= kLoggedRefusals || m_refusedEntries % kRefusalLogPeriod == 0) {
                NetLog("P2PNET -- sync command entry of peer %08x naming participant %08x refused (%d so far)", sender,
                       PeerKey(entry.id), m_refusedEntries);
            }
            continue;
        }
        stamped.AddEntry(m_fullIds.at(sender), entry.bytes);
    }
    return stamped;
}

std::vector<uint8_t> P2PNetwork::WriteChecksumMessage(int32_t checksum, int32_t frame)
{
    std::vector<uint8_t> bytes;
    bytes.push_back(0);
    AppendU32Le(bytes, static_cast<uint32_t>(checksum));
    AppendU32Le(bytes, static_cast<uint32_t>(frame));
    return bytes;
}

std::vector<uint8_t> P2PNetwork::WriteChecksumFailMessage(const ChecksumReport& report)
{
    std::vector<uint8_t> bytes;
    bytes.push_back(1);
    AppendU32Le(bytes, static_cast<uint32_t>(report.frame));
    const auto count = static_cast<uint16_t>(report.checksums.size());
    bytes.push_back(static_cast<uint8_t>(count));
    bytes.push_back(static_cast<uint8_t>(count >> 8));
    for (size_t i = 0; i < count; ++i) {
        bytes.push_back(report.checksums[i].first);
        AppendU32Le(bytes, static_cast<uint32_t>(report.checksums[i].second));
        AppendU32Le(bytes, 0);
    }
    return bytes;
}

void P2PNetwork::OnChecksumMessage(const PeerMessageEvent& event)
{
    for (const PeerMessageEvent::Entry& entry : event.entries) {
        ChecksumReader reader(entry.bytes);
        uint8_t type = 0;
        if (!reader.U8(type)) {
            NetLog("P2PNetwork::OnChecksumMessage - ignoring corrupt packet");
            continue;
        }
        // A type the client does not know is read as "any other", and said
        // so in the online client's log, as its other records do.
        int32_t kind = type;
        Corvex::CheckEnumeration(Corvex::kChecksumMessageTypeRange, kind);
        if (kind != 1) continue;
        ChecksumReport report;
        uint32_t frame = 0;
        uint16_t count = 0;
        if (!reader.U32(frame) || !reader.U16(count)) continue;
        report.frame = static_cast<int32_t>(frame);
        bool ok = true;
        for (uint16_t i = 0; i < count && ok; ++i) {
            uint8_t number = 0;
            uint32_t checksum = 0;
            uint32_t unused = 0;
            ok = reader.U8(number) && reader.U32(checksum) && reader.U32(unused);
            if (ok) report.checksums.emplace_back(number, static_cast<int32_t>(checksum));
        }
        if (ok) OnChecksumFail(report);
    }
}

void P2PNetwork::OnChecksumFail(const ChecksumReport& report)
{
    NetLog("Checksum fail on frame %d", report.frame);
    for (const auto& [number, checksum] : report.checksums) {
        NetLog("Checksum for peer %d = [%d]", number, checksum);
        // The report numbers a peer by the low byte of its id; the vote and
        // the game know it by the full id.
        uint64_t peer = number;
        for (const auto& [key, full] : m_fullIds) {
            if ((key & 0xFFu) == number) {
                peer = full;
                break;
            }
        }
        m_syncCheck.AddChecksum(peer, checksum);
    }
    m_syncCheck.Vote(GetLocalPeerId(), report.frame);
}

void P2PNetwork::OnGameMessage(const GameNetMessage& message, uint64_t sender)
{
    switch (message.GetType()) {
    case GameNetMessage::Type_ConsolidationVote:
        m_consolidations.OnConsolidationVote(static_cast<const GameMsgConsolidationVote&>(message), sender);
        break;
    case GameNetMessage::Type_ConsolidationSyncCmd:
        m_consolidations.OnConsolidationSyncCmd(static_cast<const GameMsgConsolidationSyncCmd&>(message), sender);
        break;
    case GameNetMessage::Type_SyncCommand: {
        const auto queue = m_peers.find(PeerKey(sender));
        if (queue != m_peers.end()) {
            queue->second.AddSyncCommand(&static_cast<const GameMsgSyncCommand&>(message), sender);
        }
        break;
    }
    case GameNetMessage::Type_LagComplaint: {
        const auto& complaint = static_cast<const GameMsgLagComplaint&>(message);
        m_lagTracker.AddComplaint(PeerKey(sender), static_cast<uint32_t>(complaint.GetPeer()),
                                  complaint.GetVote() ? 1 : 0);
        break;
    }
    default: break;
    }
}

void P2PNetwork::OnPeerDestroyed(int32_t reason, uint64_t peer, bool isLocal)
{
    if (isLocal) {
        m_consolidations.Clear();
        for (auto& [key, queue] : m_peers) {
            (void)key;
            queue.SetClosed();
        }
        m_lagTracker.Clear();
        return;
    }
    m_consolidations.OnPeerDestroyed(PeerKey(peer));
    const auto queue = m_peers.find(PeerKey(peer));
    if (queue == m_peers.end()) return;
    if (HasOtherVoter(PeerKey(peer))) {
        // The machines that remain may hold different counts of what the
        // lost peer sent before it went; this machine's vote starts their
        // agreement. (A peer already gone from the bundles is not in
        // `peers`: every machine took the same bundles, nothing to agree.)
        m_consolidations.StartConsolidation(PeerKey(peer));
    }
    switch (reason) {
    case 0:
    case 3:
        NetLog("P2PNET -- Peer %08x left the session", PeerKey(peer));
        queue->second.SetClosed();
        break;
    case 1:
    case 2: NetLog("P2PNET -- Lost connection to peer %08x", PeerKey(peer)); break;
    default: break;
    }
}

bool P2PNetwork::HasOtherVoter(uint32_t lostPeer) const
{
    const uint32_t local = PeerKey(GetLocalPeerId());
    for (const auto& [key, queue] : m_peers) {
        if (key != lostPeer && key != local && queue.GetState() == ReceiveQueue::State_Active) return true;
    }
    return false;
}

void P2PNetwork::Update(float dt)
{
    m_lagTracker.Update(dt);
}

void P2PNetwork::Stop()
{
    m_lagTracker.Clear();
    m_peers.clear();
}

void P2PNetwork::DumpState() const
{
    if (m_peers.empty()) {
        NetLog("P2PNET -- DumpState, no peers");
        return;
    }
    if (!m_consolidations.GetConsolidations().empty()) {
        NetLog("P2PNET -- DumpState, consolidation in progress");
        m_consolidations.DumpConsolidations();
        return;
    }
    bool any = false;
    for (const auto& [key, queue] : m_peers) {
        if (queue.CanPop()) continue;
        NetLog("P2PNET -- DumpState, no sync command available for %x", key);
        any = true;
    }
    if (!any) return;
    for (const auto& [key, queue] : m_peers) {
        (void)key;
        queue.DebugTracePackets();
    }
}
