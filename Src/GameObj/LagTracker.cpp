/*
 * Keeps lag times and complaints per peer and asks for the local player's own drop when enough
 * others vote for it. SetLagging sets a flag, Update turns it into times, and ShouldShowLagDialog
 * reads those times. Votes enter through Complain for the local player and AddComplaint for
 * everyone, and Update counts those held against the local peer. The complaint lists stay sorted
 * by complainer, which both the lookup and the insertion rely on.
 */
#include "Src/GameObj/LagTracker.h"

#include <algorithm>
#include <cmath>

#include "Src/GameObj/GameNetMessage.h"
#include "Src/GameObj/PeerNetworkServices.h"

namespace {
constexpr size_t kComplaintScratch = 256;

// The ordering for each binary search over complaints. Keys are 32-bit values widened to 64 bits,
// so the signed comparison still sorts them by plain size.
bool ByComplainer(const LagComplaint& complaint, uint64_t complainer)
{
    return static_cast<int64_t>(complaint.complainer) < static_cast<int64_t>(complainer);
}
} // namespace

LagTracker::LagTracker(const std::vector<uint64_t>& peers, PeerNetworkServices& services) : m_services(services)
{
    m_records.reserve(peers.size());
    for (const uint64_t peer : peers) {
        LagRecord record;
        record.peerId = peer;
        m_records.push_back(std::move(record));
    }
}

// The pointer is good only until m_records changes; RemovePeer and Clear invalidate it.
LagRecord* LagTracker::FindRecordToChange(uint64_t peer)
{
    for (LagRecord& record : m_records) {
        if (PeerKey(record.peerId) == PeerKey(peer)) return &record;
    }
    return nullptr;
}

const LagRecord* LagTracker::FindRecord(uint64_t peer) const
{
    return const_cast<LagTracker*>(this)->FindRecordToChange(peer);
}

bool LagTracker::HoldsComplaintBy(const LagRecord& record, uint64_t complainer)
{
    const uint64_t key = PeerKey(complainer);
    const auto at = std::lower_bound(record.complaints.begin(), record.complaints.end(), key, ByComplainer);
    return at != record.complaints.end() && at->complainer == key;
}

// Only the flag changes here. The episode's time is reset by the next Update, so a flag cleared
// and set again between two updates continues the same episode.
void LagTracker::SetLagging(uint64_t peer, bool lagging)
{
    if (LagRecord* record = FindRecordToChange(peer)) record->lagging = lagging ? 1 : 0;
}

// Just over half of the others, rounded up and at least one. With 3 records, 2 x 0.51 = 1.02 gives
// 2, so both others must agree; with 5, 4 x 0.51 = 2.04 gives 3.
int32_t LagTracker::ComplaintsNeeded(size_t records)
{
    if (records < 2) return 1;
    const float needed = std::ceil(static_cast<float>(records - 1) * 0.51f);
    return std::max(1, static_cast<int32_t>(needed));
}

void LagTracker::Update(float dt)
{
    for (LagRecord& record : m_records) {
        if (!record.lagging) {
            record.currentLag = 0.0f;
            continue;
        }
        const float before = record.currentLag;
        record.currentLag += dt;
        if (record.currentLag >= m_lagThreshold) {
            // An episode counts whole once it reaches the threshold.
            record.totalLag += before < m_lagThreshold ? record.currentLag : dt;
        }
    }

    if (m_records.size() < 2 || m_dropRequested) return;
    uint64_t localPeer = 0;
    if (!m_services.GetLocalPlayerPeerId(localPeer)) return;
    const LagRecord* local = FindRecord(localPeer);
    // Complaints drop this machine only while the others really wait on it:
    // for a whole lag episode, not a passing hitch.
    if (local == nullptr || !local->lagging || local->currentLag < m_lagThreshold) return;
    int32_t count = 0;
    for (const LagComplaint& complaint : local->complaints) {
        // A vote of zero is kept as an answer but does not count towards the drop.
        if (complaint.vote != 0) ++count;
    }
    if (count >= 1 && count >= ComplaintsNeeded(m_records.size())) {
        // Neither RemovePeer nor Clear resets this, so a tracker requests at most one drop.
        m_dropRequested = true;
        m_services.RequestDrop(local->peerId, GameMsgDropRequest::Drop_TooMuchLag, 0);
    }
}

void LagTracker::Complain(uint64_t laggingPeer, uint8_t vote)
{
    uint64_t localPeer = 0;
    if (!m_services.GetLocalPlayerPeerId(localPeer)) return;
    if (FindRecord(laggingPeer) == nullptr || PeerKey(laggingPeer) == PeerKey(localPeer)) return;
    if (HasComplained(laggingPeer)) return;
    const GameMsgLagComplaint message(static_cast<int32_t>(PeerKey(laggingPeer)), vote != 0);
    BroadcastGameNetMessage(m_services, message, kComplaintScratch);
    // Stores the vote locally as well, even a zero one; this is what makes HasComplained stop a
    // second broadcast.
    AddComplaint(PeerKey(localPeer), PeerKey(laggingPeer), vote);
}

void LagTracker::AddComplaint(uint32_t complainer, uint32_t laggingPeer, uint8_t vote)
{
    if (complainer == laggingPeer || FindRecord(complainer) == nullptr) return;
    LagRecord* record = FindRecordToChange(laggingPeer);
    if (record == nullptr) return;
    const uint64_t key = complainer;
    // Gives either the existing entry or the place to insert: with complainers 3 and 9, a vote
    // from 5 goes before 9 and keeps the order.
    const auto at = std::lower_bound(record->complaints.begin(), record->complaints.end(), key, ByComplainer);
    if (at != record->complaints.end() && at->complainer == key) {
        at->vote = vote;
    } else {
        record->complaints.insert(at, LagComplaint{key, vote});
    }
}

bool LagTracker::HasComplained(uint64_t laggingPeer) const
{
    uint64_t localPeer = 0;
    if (!m_services.GetLocalPlayerPeerId(localPeer)) return false;
    const LagRecord* record = FindRecord(laggingPeer);
    return record != nullptr && HoldsComplaintBy(*record, localPeer);
}

bool LagTracker::ShouldShowLagDialog(bool onlyUnanswered) const
{
    uint64_t localPeer = 0;
    if (!m_services.GetLocalPlayerPeerId(localPeer)) return false;
    int lagging = 0;
    int unanswered = 0;
    for (const LagRecord& record : m_records) {
        // The local player is not asked about himself.
        if (PeerKey(record.peerId) == PeerKey(localPeer)) continue;
        // Counts a current episode even if the peer was already voted on, so only the
        // onlyUnanswered form falls silent after a vote.
        if (record.currentLag >= m_lagThreshold) ++lagging;
        if (record.totalLag >= m_totalLagThreshold && !HoldsComplaintBy(record, localPeer)) ++unanswered;
    }
    return onlyUnanswered ? unanswered > 0 : lagging > 0 || unanswered > 0;
}

void LagTracker::RemovePeer(uint32_t peer)
{
    const auto gone =
        std::find_if(m_records.begin(), m_records.end(), [&](const LagRecord& r) { return PeerKey(r.peerId) == peer; });
    if (gone == m_records.end()) return;
    m_records.erase(gone);
    // Fewer peers need fewer votes: two complaints fall short among five peers, where three are
    // needed, but would be enough among the remaining four.
    for (LagRecord& record : m_records) record.complaints.clear();
}
