/*
 * Holds one peer's sync commands in a deque sorted by sequence and moves them, one PopPacket at a
 * time, into a short history. AddSyncCommand wraps a command as a packet and AddPacket finds its
 * place. m_nextSequence is the shared cursor: it decides what is too old to accept, what can be
 * popped and where the unbroken run begins. SendPacketsAfter reads history and queue without
 * changing either.
 */
#include "Src/GameObj/ReceiveQueue.h"

#include <algorithm>
#include <utility>

#include "Engine/Debug/Debug.h"
#include "Src/GameObj/PeerNetworkServices.h"

namespace {
// Room for one peer's sync command (at most 600 bytes of commands).
constexpr size_t kResendScratch = 1024;
} // namespace

void ReceiveQueue::AddSyncCommand(const GameMsgSyncCommand* command, uint64_t senderId)
{
    if (command == nullptr) return;
    // Taking over the spare lets the copy assignment below reuse its storage; the spare itself is
    // reset so that it does not stay in a moved-from state.
    GameMsgSyncCommand copy = std::move(m_spare);
    m_spare = GameMsgSyncCommand();
    copy = *command;
    AddSyncCommand(std::move(copy), senderId);
}

void ReceiveQueue::AddSyncCommand(GameMsgSyncCommand&& command, uint64_t senderId)
{
    Packet packet;
    // Both numbers must be read before the command is moved into the packet.
    packet.sequence = static_cast<uint32_t>(command.GetFrame());
    packet.commandTotal = static_cast<uint32_t>(command.GetCommandTotal());
    packet.command = std::move(command);
    packet.senderId = senderId;
    AddPacket(std::move(packet));
}

void ReceiveQueue::AddPacket(Packet packet)
{
    if (packet.sequence < m_nextSequence) return;
    const auto bySequence = [](const Packet& a, const Packet& b) { return a.sequence < b.sequence; };
    // Finds the first packet not below the new sequence: either its duplicate or the insertion
    // point that keeps the order. With 5 and 8 queued, 6 goes in before 8.
    auto at = std::lower_bound(m_packets.begin(), m_packets.end(), packet, bySequence);
    if (at != m_packets.end() && at->sequence == packet.sequence) {
        *at = std::move(packet);
        return;
    }
    // A cursor still at 0 jumps to the arriving sequence, so a peer that begins at 7 is not waited
    // for from 0 upwards.
    if (m_nextSequence == 0) m_nextSequence = packet.sequence;
    m_packets.insert(at, std::move(packet));

    // The peer's command total did not move since the last command before
    // the gap: the missing sequences carried no command.
    const Packet& first = m_packets.front();
    if (first.sequence > m_nextSequence && first.commandTotal == m_commandsReceived &&
        first.sequence - m_nextSequence <= kMaxGapFill) {
        // Runs downwards because each filler goes to the front: with 5 expected and 8 first, it
        // pushes 7, 6 and 5, which leaves the deque ascending.
        for (uint32_t s = first.sequence; s-- > m_nextSequence;) {
            Packet filler;
            filler.sequence = s;
            filler.commandTotal = m_commandsReceived;
            filler.command = GameMsgSyncCommand(static_cast<int32_t>(s), static_cast<int32_t>(m_commandsReceived), 0);
            m_packets.push_front(std::move(filler));
        }
    }
}

bool ReceiveQueue::CanPop() const
{
    if (m_packets.empty()) return false;
    const uint32_t first = m_packets.front().sequence;
    return first == 0 || first >= m_nextSequence;
}

bool ReceiveQueue::PopPacket()
{
    if (m_packets.empty()) return false;
    const uint32_t first = m_packets.front().sequence;
    if (first != 0 && first < m_nextSequence) return false;
    // True here means progress, not a consumed packet: with 5 expected and 7 first, two calls move
    // the cursor to 7 and the third consumes.
    if (first > m_nextSequence) {
        // The expected sequence is missing: step over it.
        ++m_nextSequence;
        return true;
    }
    m_history.push_back(std::move(m_packets.front()));
    m_packets.pop_front();
    // Kept by count, so a queue whose sequences start high keeps its
    // history too.
    if (m_history.size() > kHistoryLength) {
        // Each consumed packet adds one entry, so dropping one restores the limit. The command is
        // saved before pop_front destroys its packet.
        m_spare = std::move(m_history.front().command);
        m_history.pop_front();
    }
    ++m_nextSequence;
    return true;
}

// Stops at the first hole: with 5 expected and 5, 6 and 8 queued, the count is 2.
uint32_t ReceiveQueue::FramesQueued() const
{
    uint32_t count = 0;
    uint32_t expected = m_nextSequence;
    for (const Packet& packet : m_packets) {
        if (packet.sequence != expected) break;
        ++count;
        ++expected;
    }
    return count;
}

uint32_t ReceiveQueue::LastSequenceHeld() const
{
    const uint32_t run = FramesQueued();
    // With 5 expected and a run of 2, the last sequence held is 5 + 2 - 1 = 6.
    if (run > 0) return m_nextSequence + run - 1;
    // The test for 0 keeps the unsigned subtraction from wrapping round.
    return m_nextSequence > 0 ? m_nextSequence - 1 : 0;
}

void ReceiveQueue::SendPacketsAfter(uint32_t frame, PeerNetworkServices& services) const
{
    const auto resend = [&](const Packet& packet) {
        if (packet.sequence <= frame) return;
        const GameMsgConsolidationSyncCmd message(static_cast<int32_t>(m_peerId), packet.command);
        BroadcastGameNetMessage(services, message, kResendScratch);
    };
    // History goes first because its packets were consumed before the queued ones, so the resent
    // sequences go out in ascending order.
    for (const Packet& packet : m_history) resend(packet);
    for (const Packet& packet : m_packets) resend(packet);
}

void ReceiveQueue::DebugTracePackets() const
{
    dbTracef("ReceiveQueue::DebugTracePackets - queue for %x, state = %d, next packet sequence = %d, total game "
             "commands received = %d",
             m_peerId, m_state, m_nextSequence, m_commandsReceived);
    dbTracef("ReceiveQueue::DebugTracePackets - sync command available = %d, frames queued = %d", CanPop() ? 1 : 0,
             FramesQueued());
    int number = 1;
    for (const Packet& packet : m_packets) {
        dbTracef("ReceiveQueue::DebugTracePackets - packet %d: sequence %d, %d total game commands, sync command is "
                 "for frame %d",
                 number++, packet.sequence, packet.commandTotal, packet.command.GetFrame());
    }
    number = 1;
    for (const Packet& packet : m_history) {
        dbTracef("ReceiveQueue::DebugTracePackets - old packet %d: sequence %d, %d total game commands, sync command "
                 "is for frame %d",
                 number++, packet.sequence, packet.commandTotal, packet.command.GetFrame());
    }
}

uint32_t SyncCommandSequence::Stamp(GameMsgSyncCommand& message)
{
    // Counts up before writing, so 0 is never stamped and GetLastSequence returns 0 until the
    // first call.
    ++m_last;
    message.SetFrame(static_cast<int32_t>(m_last));
    return m_last;
}
