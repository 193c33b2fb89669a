// The advertisement service's step over the party's sessions: publishing
// the online matches this machine hosts, resetting the bookkeeping of idle
// sessions, pumping each session's events by kind, and the visibility and
// ping figures of advertised matches.
#include "corvex/internal/core/ConnectJob.h"
#include "corvex/internal/core/NetworkClock.h"
#include "corvex/internal/core/NetworkLog.h"
#include "corvex/internal/core/NetworkManagerInternal.h"
#include "corvex/internal/core/PresenceBroadcast.h"
#include "corvex/internal/core/ServiceCaches.h"
#include "corvex/internal/core/WorldwideAccountService.h"
#include "corvex/internal/core/WorldwideRelationshipService.h"
#include "corvex/internal/core/WorldwideService.h"
#include "corvex/internal/core/WorldwideAdvertisementService.h"
#include "corvex/internal/core/WorldwideMatchJobs.h"
#include "corvex/internal/core/WorldwidePartyService.h"

namespace Corvex {
namespace {

// Steps the party's sessions: each pass queues updates for matches hosted here, resets the records
// of idle sessions and drains their events. ProcessSessionEvent routes an event by kind to the
// party service, the LAN list, the job waiting for a connection, or the presence handling.
// SetMatchVisible and MarkAdvertisementDirty queue nothing themselves; they change the
// PublicationState that the next pass reads. The ping methods read one cache, from which
// EstimateSlotPings fills in what the party has not measured.
constexpr int32_t kSessionMatchStarted = 1;
// This and the LAN value are compared with an advertisement's kind, but kSessionMatchStarted with
// its state, although two of the three share the number 1.
constexpr int32_t kSessionMatchOnline = 0;
constexpr int32_t kSessionMatchLAN = 1;
constexpr int16_t kLanSlotPing = 5;
// Too large for an int16_t, so it must not end up in a slot's figure; EstimateSlotPings tests for
// it before adding the host's ping.
constexpr int32_t kFailedHostPing = 65535;

NetworkManagerInternal* SessionManagerOf()
{
    return static_cast<NetworkManagerInternal*>(NetworkManager::Instance());
}

// The first job of that name on the main driver for which `matches` holds.
template <typename Job, typename Matches>
Job* FindMatchJob(AsyncJobDriver& driver, const char* name, Matches&& matches)
{
    NetworkArray<AsyncJob*> jobs;
    driver.GetJobs(jobs, name, false);
    for (AsyncJob* job : jobs) {
        // The driver filters by name only; the cast passes over a job of that name with another
        // type.
        auto* typed = dynamic_cast<Job*>(job);
        if (typed != nullptr && matches(*typed)) return typed;
    }
    return nullptr;
}

} // namespace

void WorldwideAdvertisementService::ProcessPartySessions()
{
    NetworkManagerInternal* manager = SessionManagerOf();
    if (manager == nullptr) return;
    WorldwidePartyService& party = manager->GetPartyService();
    // A snapshot: an event below may drop an entry or add one.
    NetworkArray<int64_t> ids;
    party.CollectSessionIDs(ids);
    // One clock reading serves the whole pass, so the sessions are judged against the same second.
    const int64_t now = GetWallSeconds();
    for (int64_t id : ids) {
        // Looked up again for each ID, because an event handled for an earlier session may have
        // removed this one.
        const MatchInfo* match = party.FindMatchInfo(id);
        if (match == nullptr) continue;
        // Relies on the party keeping a publication record for a session that has match info.
        WorldwidePartyService::PublicationState& record = *party.FindPublication(id);
        const int32_t sessionType = match->advertisement.sessionType;
        // With change number 4 published and the match at 5, an update is due even if nobody
        // marked the record dirty.
        const bool changed = record.dirty || record.publishedChangeNumber < match->changeNumber;
        if (party.IsConnected(id) && match->advertisement.state != kSessionMatchStarted &&
            match->advertisement.kind == kSessionMatchOnline && match->advertisement.matchId != -1 &&
            party.IsHost(id) && changed) {
            // At most one update a match runs, and at most one a second.
            if (now != record.lastPublishTime && !IsHostingSessionType(sessionType, nullptr) &&
                manager->GetCallDriver().FindJob(record.updateJobID) == nullptr) {
                // The ID is kept so that later passes can tell whether this update is still
                // running.
                record.updateJobID = manager->GetCallDriver().AddOwnedJob(CreateUpdateAdvertisementAsync(*match));
                record.lastPublishTime = now;
                // Cleared when the job is queued, not when it ends, so a mark set while the job
                // runs leads to another update afterwards.
                record.dirty = false;
            }
        }
        // The check goes by session type, not by match: a host or join job of the same type keeps
        // the record from being reset, whichever match it is for.
        if (party.IsIdle(id) && !IsHostingSessionType(sessionType, nullptr) &&
            !IsJoiningSessionType(sessionType, nullptr)) {
            // Back to the starting state. With visible false, a later SetMatchVisible(true) counts
            // as a change again, and the match can once more be marked as published.
            record.publishedChangeNumber = 0;
            record.publishedOnce = false;
            record.visible = false;
            record.dirty = false;
        }
        while (OwningPtr<PartySessionEvent> event = party.GetEvent(id)) ProcessSessionEvent(id, std::move(event));
    }
}

// Owns the event from here on. Some kinds are moved on to the party service; otherwise the event
// is destroyed on return, so a handler has to copy what it wants to keep.
void WorldwideAdvertisementService::ProcessSessionEvent(int64_t sessionId, OwningPtr<PartySessionEvent> event)
{
    NetworkManagerInternal* manager = SessionManagerOf();
    if (!event || manager == nullptr) return;
    WorldwidePartyService& party = manager->GetPartyService();
    switch (event->kind) {
    case PartySessionEvent::kNewPeer:
        NetworkLog("WorldwideAdvertisementService::Process - EVENT_NEWPEER");
        party.HandleSessionEvent(sessionId, std::move(event));
        break;
    case PartySessionEvent::kPeerGone:
        NetworkLog("WorldwideAdvertisementService::Process - EVENT_DESTROYPEER");
        party.HandleSessionEvent(sessionId, std::move(event));
        break;
    case PartySessionEvent::kGameData:
    case PartySessionEvent::kMultiGameData: party.HandleSessionEvent(sessionId, std::move(event)); break;
    case PartySessionEvent::kHostMigration:
        NetworkLog("WorldwideAdvertisementService::Process - EVENT_HOSTMIGRATION");
        party.HandleSessionEvent(sessionId, std::move(event));
        break;
    // This case and the connection case use the ID carried in the event; the broadcast case uses
    // the session the event was drained from.
    case PartySessionEvent::kSessionFound: AddLANAdvertisement(event->sessionId, event->address, event->bytes); break;
    case PartySessionEvent::kConnection: OnConnectionOperationInfo(event->sessionId, event->operation); break;
    case PartySessionEvent::kBroadcast: OnPresenceBroadcast(sessionId, *event); break;
    default: break; // kIgnored and unknown kinds go with the holder
    }
}

// The first matching job takes the info, with observe jobs asked last through their own type. If
// no job matches, the info is logged and dropped.
void WorldwideAdvertisementService::OnConnectionOperationInfo(int64_t sessionId, const ConnectionOperationInfo& info)
{
    NetworkManagerInternal* manager = SessionManagerOf();
    if (manager == nullptr) return;
    AsyncJobDriver& driver = manager->GetCallDriver();
    // A session goes by its match's ID, so the two can be compared directly.
    auto forSession = [sessionId](const ConnectJob& job) { return job.GetConnectMatchID() == sessionId; };
    // A session with both a join and a host job belongs to the join.
    for (const char* name : {"JoinAsync", "HostAsync"}) {
        if (ConnectJob* job = FindMatchJob<ConnectJob>(driver, name, forSession)) {
            NetworkLog("%s - got operation info %d:%s", name, info.code, info.text.c_str());
            job->SetOperationInfo(info);
            return;
        }
    }
    if (auto* observe = FindMatchJob<WorldwideStartObservingAsync>(
            driver, "WorldwideStartObservingAsync",
            [sessionId](const WorldwideStartObservingAsync& job) { return job.GetObservedMatchId() == sessionId; })) {
        observe->OnOperationInfo(info);
        return;
    }
    NetworkLog("WorldwideAdvertisementService::OnConnectionOperationInfo - unknown sessionID=%I64u",
               static_cast<uint64_t>(sessionId));
}

void WorldwideAdvertisementService::OnPresenceBroadcast(int64_t sessionId, const PartySessionEvent& event)
{
    NetworkManagerInternal* manager = SessionManagerOf();
    if (manager == nullptr) return;
    // Has to come first, because the kind is read from byte 0 below.
    if (event.bytes.IsEmpty()) {
        NetworkLog("WorldwideAdvertisementService::ProcessSessionEvent - Rejecting corrupt broadcast");
        return;
    }
    // Other kinds, other versions and bodies that do not read go quietly.
    PresenceBroadcast broadcast;
    // The kind byte is compared before the body is read, so other broadcasts are turned away
    // without parsing.
    if (event.bytes[0] != PresenceBroadcast::kKind || !ReadPresenceBroadcast(event.bytes, broadcast)) return;
    LobbyAddress own;
    LoginServiceInterface* login = manager->GetWorldwideService().GetLoginService();
    // Only broadcasts that carry our own lobby address count. When our address cannot be had,
    // there is nothing to compare with and the broadcast is dropped.
    if (login == nullptr || !login->GetLobbyAddress(own) || !(broadcast.address == own)) return;
    // A machine speaks for its own players only: the records must describe
    // a player the party knows on the sending station.
    StationInfo station;
    if (!manager->GetPartyService().GetStation(sessionId, event.peerId, station)) return;
    NetworkArray<int64_t> stationProfileIDs;
    for (const PlayerInfo& player : station.players) stationProfileIDs.PushBack(player.profile.profileId);
    WorldwideRelationshipService& relationships = manager->GetRelationshipService();
    ProfileInfoByIDCache& profiles = manager->GetAccountService().GetProfileInfoByIDCache();
    for (const RelationshipInfo& record : broadcast.presences) {
        // With station players 12 and -1, a record for 12 is accepted and records for 30 or -1 are
        // skipped: -1 never counts as a match, so a player without a profile cannot vouch for a
        // record without one.
        bool fromStation = false;
        for (const int64_t id : stationProfileIDs)
            fromStation = fromStation || (id != -1 && id == record.profile.profileId);
        if (!fromStation) continue;
        relationships.UpdateLANRelationship(record, stationProfileIDs);
        // A record without an alias updates the relationship only and does not replace a cached
        // profile with a nameless one.
        if (!record.profile.alias.IsEmpty()) UpdateProfileCaches(profiles, record.profile);
    }
}

void WorldwideAdvertisementService::SetMatchVisible(int64_t matchId, bool visible)
{
    NetworkManagerInternal* manager = SessionManagerOf();
    if (manager == nullptr) return;
    WorldwidePartyService& party = manager->GetPartyService();
    MatchInfo* match = party.FindMatchInfo(matchId);
    if (match == nullptr) return;
    WorldwidePartyService::PublicationState& record = *party.FindPublication(matchId);
    // The record, not the match's own flag, decides whether this is a change; repeating the
    // current value does nothing.
    if (record.visible == visible) return;
    // Only a match created as host and not arbitrated gets the mark. Others still become visible
    // below.
    if (visible && !record.publishedOnce && record.createdAsHost && !match->arbitrated) {
        NetworkLog("Publishing Visible match");
        record.publishedOnce = true;
    }
    if (!visible) {
        NetworkLog("Delisting Invisible match");
        // Hiding marks the record itself, so the next pass sees a change whatever the change
        // number says; its other conditions for an update still apply.
        record.dirty = true;
    }
    // Stored before the party is told of the change, so that the new value is in place by then.
    match->visible = visible;
    party.MatchInfoChanged(matchId);
    record.visible = visible;
}

bool WorldwideAdvertisementService::IsMatchVisible(int64_t matchId) const
{
    NetworkManagerInternal* manager = SessionManagerOf();
    if (manager == nullptr) return false;
    const WorldwidePartyService& party = manager->GetPartyService();
    const MatchInfo* match = party.GetMatchInfo(matchId);
    if (match == nullptr) return false;
    // Away from the host, the match's own flag is the answer. On the host the publication record
    // decides, and a missing record means not visible.
    if (!party.IsHost(matchId)) return match->visible;
    const WorldwidePartyService::PublicationState* record = party.FindPublication(matchId);
    return record != nullptr && record->visible;
}

// Requests an update although the match's change number has not moved. An unknown match is
// ignored, and the next pass still applies its own conditions and its limit of one update a
// second.
void WorldwideAdvertisementService::MarkAdvertisementDirty(int64_t matchId)
{
    NetworkManagerInternal* manager = SessionManagerOf();
    if (manager == nullptr) return;
    WorldwidePartyService& party = manager->GetPartyService();
    if (WorldwidePartyService::PublicationState* record = party.FindPublication(matchId)) record->dirty = true;
}

// Uses FindEntry, so that asking makes no entry, whereas GetCachedPing goes through GetEntry. A
// failed entry also counts as found and yields the caller's failedPing; 0 with found false means
// there is no figure yet.
int32_t WorldwideAdvertisementService::PeekCachedPing(int64_t profileId, int32_t failedPing, bool& found) const
{
    found = false;
    const auto* entry = static_cast<const PingCache::Entry*>(m_pingCache.FindEntry(profileId));
    if (entry == nullptr) return 0;
    if (entry->state == CacheEntry::kValid) {
        found = true;
        return entry->ping;
    }
    if (entry->state == CacheEntry::kFailed) {
        found = true;
        return failedPing;
    }
    return 0;
}

// A failed ping is an answer too: it returns true with -1, while a figure not yet known returns
// false with 0.
bool WorldwideAdvertisementService::GetCachedPing(int64_t profileId, int16_t& ping)
{
    const auto* entry = static_cast<const PingCache::Entry*>(m_pingCache.GetEntry(profileId));
    ping = 0;
    if (entry == nullptr) return false;
    if (entry->state == CacheEntry::kValid) {
        ping = entry->ping;
        return true;
    }
    if (entry->state == CacheEntry::kFailed) {
        ping = -1;
        return true;
    }
    return false;
}

// Takes each slot's figure from the best source at hand: the party's measured ping, then the
// cached one, then an estimate by way of the host. The slots stay untouched without a manager or
// when the party does not know the match.
void WorldwideAdvertisementService::EstimateSlotPings(MatchAdvertisementInfo& advertisement) const
{
    int32_t hostPing = 0;
    // With no host ID hostPing stays 0, which rules out the estimate below, but measured and
    // cached figures are still filled in.
    if (advertisement.hostProfileId == -1) {
        NetworkLog("Invalid hostProfileID for ad name=%ws version=%d", advertisement.name.c_str(),
                   static_cast<int32_t>(advertisement.version));
    } else {
        bool found = false;
        hostPing = PeekCachedPing(advertisement.hostProfileId, kFailedHostPing, found);
    }
    NetworkManagerInternal* manager = SessionManagerOf();
    if (manager == nullptr) return;
    const WorldwidePartyService& party = manager->GetPartyService();
    if (party.GetMatchInfo(advertisement.matchId) == nullptr) return;
    const bool connected = party.IsConnected(advertisement.matchId);
    const AccountInterface& account = manager->GetAccountInterface();
    for (SlotInfo& slot : advertisement.slots) {
        // Cleared before the checks, so that an empty slot or the local player's own does not keep
        // an old figure.
        slot.firstValue16 = 0;
        slot.flag = 0;
        const int64_t profileId = slot.occupant.profileId;
        if (profileId == -1 || account.IsSelectedProfile(profileId)) continue;
        int16_t ping = 0;
        bool measured = false;
        if (connected) {
            // Set before the measurement, which is handed the same variable.
            if (advertisement.kind == kSessionMatchLAN) ping = kLanSlotPing;
            measured = party.GetStationPing(advertisement.matchId, profileId, ping);
        }
        if (!measured) {
            bool found = false;
            // The -1 for a failed ping is what opens the way to the estimate. A player with no
            // figure yet is not found, so ping keeps the value it had, and the 0 returned here is
            // not used.
            const int32_t cached = PeekCachedPing(profileId, -1, found);
            if (found) ping = static_cast<int16_t>(cached);
        }
        // A player we have no figure for is shown at the host's distance
        // plus the host's own figure for that player.
        if (ping == -1 && hostPing != 0 && hostPing != kFailedHostPing && slot.value16 != 0 && slot.value16 != -1 &&
            profileId != advertisement.hostProfileId) {
            // With 40 to the host and 25 from the host to the player, the slot shows 65, and the
            // flag marks it as an estimate. A host figure of 0 or -1 adds nothing usable, and the
            // host's own slot is left out because it would count the host twice.
            ping = static_cast<int16_t>(hostPing + slot.value16);
            slot.flag = 1;
        }
        slot.firstValue16 = ping;
    }
}

} // namespace Corvex
