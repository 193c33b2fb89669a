#pragma once
// One peer's sync commands in a peer-to-peer game, by sequence number, and
// a short history of those already consumed.
//
// The peer network keeps one queue per peer (the local one included). The
// frames themselves are built from the session's bundles; the queues tell
// when every peer has passed a point (so that checksum blocks may be
// released), give what the local peer votes when a lost peer's commands are
// consolidated, and resend a lost peer's commands to the others.
//
// A packet's sequence is the frame field of its sync command. The sender
// numbers its commands in the order it sends them (SyncCommandSequence), so
// two commands of one peer never share a sequence and none replaces
// another, here or in the history a consolidation resends from.
//
// Main thread only.
#include <cstddef>
#include <cstdint>
#include <deque>

#include "Src/GameObj/GameMsgSyncCommand.h"

class PeerNetworkServices;

class ReceiveQueue {
public:
    enum State : int32_t {
        State_Active = 0,
        // a consolidation of this peer's commands is in progress
        State_Consolidating = 1,
        // the peer left the session, or its consolidation completed
        State_Closed = 2,
    };

    struct Packet {
        uint32_t sequence = 0;     // the command's frame field
        uint32_t commandTotal = 0; // the command's command-total field
        GameMsgSyncCommand command;
        uint64_t senderId = 0; // the peer it came from
    };

    // Consumed packets kept for resending.
    static constexpr size_t kHistoryLength = 12;
    // The most missing sequences that are filled with empty commands at
    // once; a larger gap (a stray or hostile sequence number) is not
    // filled, and PopPacket steps over the missing numbers one by one.
    static constexpr uint32_t kMaxGapFill = 1024;

    explicit ReceiveQueue(uint32_t peerId) : m_peerId(peerId) {}

    // Nothing for a null command; else a packet of a copy of it (copied
    // into the storage of the packet that left the history last, so a
    // queue in its steady state allocates nothing for it).
    void AddSyncCommand(const GameMsgSyncCommand* command, uint64_t senderId);
    // A packet of the command itself (its entries move in, not copied).
    void AddSyncCommand(GameMsgSyncCommand&& command, uint64_t senderId);
    // Older than the next expected sequence: ignored. The same sequence as
    // a queued packet: replaces it. Else queued in order; when the first
    // packet then lies beyond the next expected sequence and its command
    // total shows that the peer sent no command in between, the missing
    // sequences are filled with empty commands.
    void AddPacket(Packet packet);
    // Whether PopPacket would consume a packet or step over a missing one.
    bool CanPop() const;
    // Steps over a missing sequence (the packets stay) or consumes the
    // first packet into the history; false when nothing is queued.
    bool PopPacket();
    // The consecutive sequences queued from the next expected one.
    uint32_t FramesQueued() const;
    // The last sequence of the unbroken run this queue holds: the end of
    // FramesQueued's run, or the sequence consumed last when nothing is
    // queued in order (0 before any packet). A consolidation votes it,
    // because SendPacketsAfter compares it with sequences.
    uint32_t LastSequenceHeld() const;
    // Broadcasts, as consolidation sync commands of this peer, every packet
    // of the history and then of the queue whose sequence is above `frame`.
    void SendPacketsAfter(uint32_t frame, PeerNetworkServices& services) const;
    void SetConsolidating() { m_state = State_Consolidating; }
    void SetClosed() { m_state = State_Closed; }
    void DebugTracePackets() const;

    uint32_t GetPeerId() const { return m_peerId; }
    uint32_t GetNextSequence() const { return m_nextSequence; }
    uint32_t GetCommandsReceived() const { return m_commandsReceived; }
    int32_t GetState() const { return m_state; }
    const std::deque<Packet>& GetPackets() const { return m_packets; }
    const std::deque<Packet>& GetHistory() const { return m_history; }

private:
    uint32_t m_peerId;
    uint32_t m_nextSequence = 0;
    uint32_t m_commandsReceived = 0;
    std::deque<Packet> m_packets; // ascending sequence, no two alike
    int32_t m_state = State_Active;
    std::deque<Packet> m_history; // oldest first
    GameMsgSyncCommand m_spare;   // the command of the packet dropped from the history last
};

// Numbers the local peer's sync commands in the order they are sent. Peer
// pacing sends a command every 0.1 s whatever frame is due, so two commands
// may leave while the same frame is due; numbered by frame they would
// replace each other in every peer's receive queue.
class SyncCommandSequence {
public:
    // Writes the next number (1, 2, ...) into the message's frame field and
    // returns it.
    uint32_t Stamp(GameMsgSyncCommand& message);
    uint32_t GetLastSequence() const { return m_last; }

private:
    uint32_t m_last = 0;
};
