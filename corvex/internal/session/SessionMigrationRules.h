#pragma once
// The rules of a host migration, apart from the session that runs it: which
// peer the votes elect, when every vote agrees, when a stage times out, and
// what the new host sends each voter to bring its peer list in line.
//
// The session describes its peers (PeerStanding, in peer-list order) and the
// integrity checks it recorded (Ballot, in order of arrival) and asks; the
// answers are plain values, so every rule is tested without a network.
// A peer with a recorded drop-out notice is never a candidate: it told
// somebody it was leaving, and electing it would lose the session again.
//
// Threads: pure functions; the session calls them under its mutex.
#include <cstdint>
#include <span>
#include <vector>

namespace Corvex {
class Session;
}

namespace Corvex::Migration {

enum State : int32_t { kIdle = 0, kMigrating = 1, kHostWaiting = 2 };

// "IDLE", "MIGRATING", "HOST_WAITING"; "UNKNOWN" for anything else.
const char* StateName(int32_t state);

// While migrating, votes go out at most this often.
constexpr uint32_t kVoteIntervalMS = 1000;
// A migrating peer proceeds as if all agreed this long after it began.
constexpr uint32_t kMigratingTimeoutMS = 48000;
// The host-to-be stops waiting for the others this long after it began.
constexpr uint32_t kHostWaitingTimeoutMS = 53000;

// True when more than `limit` ms passed from `since` to `now` (32-bit
// millisecond stamps, which wrap).
inline bool Elapsed(uint32_t now, uint32_t since, uint32_t limit)
{
    return static_cast<uint32_t>(now - since) > limit;
}

struct PeerStanding {
    uint8_t id = 0;
    bool local = false;
    bool dying = false;
    bool pending = false;
    bool droppedOut = false;  // a drop-out notice for this id was recorded
    int32_t reachability = 0; // Peer::GetReachability
};

struct Ballot {
    uint8_t sender = 0;
    uint8_t proposedHost = 0;
    std::span<const uint8_t> peerIds;
    int32_t migrateState = kIdle;
};

class Electorate {
public:
    Electorate(uint8_t localId, std::span<const PeerStanding> peers, std::span<const Ballot> ballots)
        : m_localId(localId), m_peers(peers), m_ballots(ballots)
    {}

    // A peer with that id exists, is neither dying nor pending, and has no
    // recorded drop-out.
    bool IsHostCandidate(uint8_t id) const;
    // The lowest usable id among the local peer and what the voters propose
    // (or, for a voter whose proposal has no vote of its own, what it lists).
    uint8_t GetPreferredHostID() const;
    // Every live voter voted, and every vote names the preferred host.
    bool AllVotesAgree() const;
    // Every vote not from the local peer reports IDLE (true without any).
    bool OthersReportIdle() const;

    const PeerStanding* Find(uint8_t id) const;
    const Ballot* FindBallot(uint8_t sender) const;

private:
    uint8_t m_localId;
    std::span<const PeerStanding> m_peers;
    std::span<const Ballot> m_ballots;
};

// One thing the new host does for one voter, in order.
struct ReconcileStep {
    enum class Kind {
        // The voter chose `peerId` as host: tell everybody it is removed and
        // remove it.
        DropVoter,
        // The voter lists `peerId`, which is no accepted live peer here: send
        // it a RemovePeerMessage (`pendingHere`: the peer exists and is
        // pending; `droppedOut`: a drop-out notice for it was recorded, so it
        // is removed here too).
        RemoveFromVoter,
        // The voter does not list accepted peer `peerId`: send it an
        // AddPeerMessage.
        AddToVoter,
        // Log only: `peerId` is pending (`known`: the voter lists it) or dying
        // here, so the voter is not told of it.
        HidePending,
        HideDying,
    };
    Kind kind;
    uint8_t voter = 0;
    uint8_t peerId = 0;
    bool pendingHere = false;
    bool droppedOut = false;
    bool known = false;

    bool operator==(const ReconcileStep&) const = default;
};

// What the new host (`localId`) does with the recorded votes, voter by
// voter in peer-list order. Removals made by earlier steps count for later
// voters, as when the steps are carried out in turn.
std::vector<ReconcileStep> PlanReconciliation(uint8_t localId, std::span<const PeerStanding> peers,
                                              std::span<const Ballot> ballots);

// A session's peers and recorded votes as the rules see them; the ballots
// point into the session's votes, so use the snapshot before they change.
struct Snapshot {
    std::vector<PeerStanding> peers;
    std::vector<Ballot> ballots;
};
Snapshot TakeSnapshot(Session& session); // Session_Migration.cpp

} // namespace Corvex::Migration
