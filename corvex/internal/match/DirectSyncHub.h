#pragma once
// Corvex::DirectSyncHub: the relay's part in the lockstep of a match that
// has no relay server, played by the match host. The peer network expects
// its sync commands back as bundles: each bundle one tick, holding what
// every player sent in it, the same bundles in the same order on every
// machine. Here every player sends its sync commands (channel 254) to the
// host; the host makes a bundle as soon as every player has at least one
// command waiting, takes the oldest of each (in player order: a bundle is
// one tick of every machine), and sends the bundle to every member on the
// bundle channel (250), keeping one for itself. A player that leaves is taken out of the players; the bundles
// after its departure lack it, which every machine reads alike.
//
// The host also compares the frame checksums (kind-0 reports on channel
// 251): once every player reported a frame, a disagreement becomes a
// kind-1 report (frame, then each player's number and checksum) for every
// machine.
//
// Host migration. When the host leaves, the session elects a new one, and
// commands a member sent to the old host that never came back in a bundle
// would be lost. So every machine keeps what it sent that has not yet come
// back (DirectSyncOutbox, bounded like the hub's queues) and, once it has
// handled the migration, hands those commands again to the new host, before
// anything it sends later. The rule that makes this sound: a host forwards
// nothing to its members but whole bundles, reliably and in order, and the
// session delivers a leaving host's data before its departure; so when the
// migration is handled every machine has delivered the same bundles, and
// what a machine still keeps is exactly what no bundle holds: resent once,
// in order, it gives neither duplicates nor gaps. The new host's hub starts
// afresh (players are the members left) and forgets the old host's queues;
// commands a member sends while its session already knows the new host but
// it has not yet handled the migration wait with the kept ones, and
// commands reaching a machine that is not yet host wait for its migration.
// Frame checksums not yet compared at the migration are not compared.
//
// Bundle layout (little-endian): u8 version (1), u8 entry count, then per
// entry u8 sender, u8 flags (bit 0: empty), u16 length, the bytes. A
// bundle is at most kMaxBundleBytes long; a reader checks every length
// before it takes anything.
//
// Pure logic: the match service sends and delivers what it returns. Main
// thread only.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <vector>

namespace Corvex {

class DirectSyncHub {
public:
    // A channel nothing else uses: not the advertisements' (252), so that
    // the two never meet in one handler.
    static constexpr uint8_t kBundleChannel = 250;
    static constexpr uint8_t kBundleVersion = 1;
    // A bundle holds one command of every player at least: with commands of
    // at most kMaxCommandBytes, up to 60 players fit.
    static constexpr size_t kMaxBundleBytes = 65535;
    static constexpr size_t kMaxCommandBytes = 1024;
    // Commands kept waiting per player at most (older ones are dropped).
    static constexpr size_t kMaxWaiting = 16384;
    // Frames whose checksums are kept waiting for the last player at most.
    static constexpr size_t kMaxChecksumFrames = 1024;

    struct Entry {
        uint8_t sender = 0;
        bool empty = false;
        std::vector<uint8_t> bytes;
        bool operator==(const Entry& other) const
        {
            return sender == other.sender && empty == other.empty && bytes == other.bytes;
        }
    };
    using Bundle = std::vector<Entry>;

    // Begins with these players (peer ids); forgets what was waiting.
    void Start(const std::vector<uint8_t>& players);
    void Reset();
    bool IsStarted() const { return m_started; }
    const std::vector<uint8_t>& GetPlayers() const { return m_players; }

    // A player's sync command; appends the bundles it completes to `out`.
    // Commands of peers that are no players, and empty or oversized ones,
    // are dropped.
    void AddCommand(uint8_t sender, const std::vector<uint8_t>& bytes, std::vector<Bundle>& out);
    // A player left: appends the bundles that no longer wait for it, and the
    // checksum reports that no longer do (see AddChecksum) to `reports`.
    void RemovePlayer(uint8_t player, std::vector<Bundle>& out, std::vector<std::vector<uint8_t>>& reports);
    // A player's checksum report of kind 0 (kind, u32 checksum, u32 frame);
    // appends the kind-1 report of a frame on which the players disagree.
    // Other kinds and short reports are dropped.
    void AddChecksum(uint8_t sender, const std::vector<uint8_t>& bytes, std::vector<std::vector<uint8_t>>& reports);

    static std::vector<uint8_t> WriteBundle(const Bundle& bundle);
    // False (and `out` untouched) for anything but one whole bundle.
    static bool ReadBundle(const uint8_t* bytes, size_t length, Bundle& out);

private:
    bool IsPlayer(uint8_t peer) const;
    void Emit(std::vector<Bundle>& out);
    void CheckFrames(std::vector<std::vector<uint8_t>>& reports);

    bool m_started = false;
    std::vector<uint8_t> m_players; // ascending
    std::map<uint8_t, std::deque<std::vector<uint8_t>>> m_waiting;
    std::map<uint32_t, std::map<uint8_t, uint32_t>> m_checksums; // frame -> player -> checksum
};

// What one machine sent to the host that has not yet come back in a bundle,
// oldest first: a command is kept once sent and let go when a delivered
// bundle holds it (a sender's commands come back in the order sent).
class DirectSyncOutbox {
public:
    // Keeps a sync command sent to the host; false (not kept) for what the
    // hub drops: empty or oversized commands.
    bool Add(std::vector<uint8_t> bytes);
    // A bundle delivered on this machine: lets go of `self`'s commands in it.
    void Delivered(const DirectSyncHub::Bundle& bundle, uint8_t self);
    // Forgets the command kept last (one that was never sent).
    void DropLast()
    {
        if (!m_unbundled.empty()) m_unbundled.pop_back();
    }
    const std::deque<std::vector<uint8_t>>& Unbundled() const { return m_unbundled; }
    void Clear() { m_unbundled.clear(); }

private:
    std::deque<std::vector<uint8_t>> m_unbundled;
};

} // namespace Corvex
