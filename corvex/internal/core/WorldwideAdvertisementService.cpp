/*
 * Answers match-list queries from self-filling caches and keeps the bookkeeping around their
 * fetches. A query passes the selected-profile check, reads a cache entry, which also queues a
 * fetch when one is due, and hands out refreshed copies, so the cached records stay as the server
 * sent them. Match IDs wanted individually collect in a requested list; creating the find job
 * snapshots that list, and the end of the fetch removes the snapshot's IDs from it. Advertisements
 * learnt directly sit in a separate vector that the cache-backed queries do not consult.
 */
#include "corvex/internal/core/WorldwideAdvertisementService.h"

#include <algorithm>

#include "corvex/internal/core/AdvertisementSearchJobs.h"
#include "corvex/internal/core/AdvertisementSlots.h"
#include "corvex/internal/core/AdvertisementWire.h"
#include "corvex/internal/core/NetworkManagerInternal.h"

namespace Corvex {

namespace {

// Null when there is no manager instance, since the cast keeps a null pointer null; callers check
// before use.
NetworkManagerInternal* AdvertisementManager()
{
    return static_cast<NetworkManagerInternal*>(NetworkManager::Instance());
}

// Slots that are neither closed (1) nor reserved (2).
void UpdateAdvertisementMaxPlayerCount(MatchAdvertisementInfo& advertisement)
{
    // Slots in states 0, 1, 2 and 0 give 2. The count is by state alone, so an occupied slot
    // counts as long as its state is neither 1 nor 2.
    int32_t open = 0;
    for (const SlotInfo& slot : advertisement.slots) {
        if (slot.state != 1 && slot.state != 2) ++open;
    }
    advertisement.maxPlayers = open;
}

} // namespace

WorldwideAdvertisementService::WorldwideAdvertisementService(AsyncJobDriver& cacheDriver)
    : AsyncJob("AdvertisementInternal"), m_cacheDriver(cacheDriver)
{
    // Each cache learns its service before it joins the driver, so that it can already reach the
    // fetch-job factories here when the driver first runs it. The false argument leaves ownership
    // with this object: the caches are members and must not be deleted by the driver.
    m_advertisementCache.SetAdvertisementService(this);
    m_observableCache.SetAdvertisementService(this);
    m_pingCache.SetAdvertisementService(this);
    m_cacheDriver.AddJob(&m_advertisementCache, false);
    m_cacheDriver.AddJob(&m_observableCache, false);
    m_cacheDriver.AddJob(&m_pingCache, false);
}

WorldwideAdvertisementService::~WorldwideAdvertisementService()
{
    // The driver holds plain pointers to the member caches, so they have to leave it before the
    // members are destroyed. The driver must therefore outlive this service.
    m_cacheDriver.RemoveJob(&m_pingCache);
    m_cacheDriver.RemoveJob(&m_observableCache);
    m_cacheDriver.RemoveJob(&m_advertisementCache);
}

// Fills two records: the application's own, returned by GetOwnVersion, and the one that requests
// carry. SetOwnVersionAndDataChecksums replaces only the second, so after that call the two can
// differ until this method runs again.
void WorldwideAdvertisementService::SetOwnVersion(const AppVersionInfo& version)
{
    m_ownVersion = version;
    m_version.modName = version.modName.c_str();
    m_version.modVersion = version.modVersion.c_str();
    m_version.modDLLFile = version.modDllFile.c_str();
    m_version.dataChecksum = version.dataCrc;
    m_version.appBinaryChecksum = version.exeCrc;
    m_version.modDLLChecksum = version.modDllCrc;
    m_version.cheatsEnabled = version.devMode;
}

// --- lists ------------------------------------------------------------------

const AccountInterface* WorldwideAdvertisementService::GetAccount() const
{
    NetworkManagerInternal* manager = AdvertisementManager();
    return manager != nullptr ? &manager->GetAccountInterface() : nullptr;
}

bool WorldwideAdvertisementService::HasSelectedProfile() const
{
    const AccountInterface* account = GetAccount();
    return account != nullptr && account->HasSelectedProfile();
}

// Clears the output before reading the input, so the two must not be the same array. If an element
// cannot be added, the copy stops there and the caller gets the shorter list without an error.
void WorldwideAdvertisementService::CopyAdvertisements(const NetworkArray<MatchAdvertisementInfo>& advertisements,
                                                       bool listedOnly, NetworkArray<MatchAdvertisementInfo>& out) const
{
    out.Clear();
    out.Reserve(advertisements.Count());
    const AccountInterface* account = GetAccount();
    for (const MatchAdvertisementInfo& advertisement : advertisements) {
        if (listedOnly && advertisement.listed == 0) continue;
        if (!out.PushBack(advertisement)) return;
        // Taken from the output after the push, so that the slot refresh and the new player count
        // change the caller's copy and not the cached record.
        MatchAdvertisementInfo& copy = out[out.Count() - 1];
        if (account != nullptr) SlotManager::UpdateSlots(copy.slots, *account);
        // The slot pings come with the session measurements; until then the
        // copies carry none.
        UpdateAdvertisementMaxPlayerCount(copy);
    }
}

bool WorldwideAdvertisementService::GetObservableAdvertisementsByKey(int32_t key,
                                                                     NetworkArray<MatchAdvertisementInfo>& out)
{
    if (!HasSelectedProfile()) return false;
    auto* entry = static_cast<ObservableAdvertisementCache::Entry*>(m_observableCache.GetEntry(key));
    CopyAdvertisements(entry->advertisements, false, out);
    return true;
}

bool WorldwideAdvertisementService::GetObservableAdvertisements(NetworkArray<MatchAdvertisementInfo>& out)
{
    return GetObservableAdvertisementsByKey(static_cast<int32_t>(ObservableAdvertisementCache::kAllKey), out);
}

// The cache has a single entry for profile-ID filters, so a different filter takes over that
// entry. A call with new IDs stores them, still reads the entry so that its fetch gets queued, and
// answers false because the contents were not fetched for these IDs. Asking for {7, 9} first
// answers false; a later call that matches the stored filter answers true.
bool WorldwideAdvertisementService::GetObservableAdvertisementsByProfileIDs(const NetworkArray<int64_t>& profileIds,
                                                                            NetworkArray<MatchAdvertisementInfo>& out)
{
    if (!HasSelectedProfile()) return false;
    const auto key = static_cast<int32_t>(ObservableAdvertisementCache::kProfileFilterKey);
    if (m_observableCache.MatchesProfileIdFilter(profileIds)) return GetObservableAdvertisementsByKey(key, out);
    m_observableCache.SetProfileIdFilter(profileIds);
    GetObservableAdvertisementsByKey(key, out);
    return false;
}

// Works as the profile-ID variant does, but with its own key and stored filter, so the two kinds
// of filter do not displace each other.
bool WorldwideAdvertisementService::GetObservableAdvertisementsByAliases(const NetworkArray<WideString>& aliases,
                                                                         NetworkArray<MatchAdvertisementInfo>& out)
{
    if (!HasSelectedProfile()) return false;
    const auto key = static_cast<int32_t>(ObservableAdvertisementCache::kAliasFilterKey);
    if (m_observableCache.MatchesAliasFilter(aliases)) return GetObservableAdvertisementsByKey(key, out);
    m_observableCache.SetAliasFilter(aliases);
    GetObservableAdvertisementsByKey(key, out);
    return false;
}

// Without a selected profile the online branch returns before touching the outputs, so the
// caller's old list, ratings and count survive a false answer.
bool WorldwideAdvertisementService::ReadAdvertisements(int64_t key, int32_t source,
                                                       const NetworkArray<AdvertisementPlayer>& players,
                                                       NetworkArray<MatchAdvertisementInfo>& out,
                                                       NetworkArray<PlayerRatingInfo>& ratings, uint32_t& count,
                                                       bool listedOnly)
{
    if (source == kSourceOnline) {
        if (!HasSelectedProfile()) return false;
        auto* entry = static_cast<AdvertisementCache::Entry*>(m_advertisementCache.GetEntry(key));
        // The players are stored with the entry on each read, so the latest caller's players
        // replace those of an earlier one using the same key.
        entry->players = players;
        CopyAdvertisements(entry->advertisements, listedOnly, out);
        ratings = entry->ratings;
        // This is the count from the reply, not the size of the list handed out. The two can
        // differ: with three stored records of which one is unlisted, a listed-only read hands out
        // two.
        count = entry->replyCount;
        RequestAdvertisementPings(out);
        return true;
    }
    // LAN matches need no profile, and the listed-only choice is not applied to them. The count is
    // taken from the decoded list, and ratings are cleared so that none remain from an earlier
    // online read.
    if (source == kSourceLan) {
        GetLANAdvertisements(out);
        count = out.Count();
        ratings.Clear();
        return true;
    }
    return true;
}

bool WorldwideAdvertisementService::GetAdvertisements(int32_t key, int32_t source,
                                                      const NetworkArray<AdvertisementPlayer>& players,
                                                      NetworkArray<MatchAdvertisementInfo>& out,
                                                      NetworkArray<PlayerRatingInfo>& ratings, uint32_t& count)
{
    return ReadAdvertisements(key, source, players, out, ratings, count, true);
}

// A match the party service already has a session for wins: its own record is returned unrefreshed
// and the ratings are left alone. Otherwise the sources are searched in order, so an online record
// is preferred to a LAN one. The search does not add the ID to the requested list;
// RequestAdvertisement does that.
bool WorldwideAdvertisementService::FindAdvertisement(int64_t matchId, const NetworkArray<AdvertisementPlayer>& players,
                                                      MatchAdvertisementInfo& out,
                                                      NetworkArray<PlayerRatingInfo>& ratings)
{
    if (NetworkManagerInternal* manager = AdvertisementManager()) {
        if (const MatchInfo* session = manager->GetPartyService().GetMatchInfo(matchId)) {
            out = session->advertisement;
            return true;
        }
    }
    for (int32_t source : {kSourceOnline, kSourceLan, kSourceLocal}) {
        // A fresh list for each source keeps one source's matches out of the next search. It also
        // makes the ignored result harmless: a refused online read leaves the list empty and the
        // loop moves on to LAN.
        NetworkArray<MatchAdvertisementInfo> scratch;
        uint32_t count = 0;
        // Key -1 is the entry for individually requested matches. Unlisted ones are included here,
        // because a caller that knows the ID may ask for a match the public lists leave out.
        ReadAdvertisements(-1, source, players, scratch, ratings, count, false);
        for (const MatchAdvertisementInfo& advertisement : scratch) {
            if (advertisement.matchId == matchId) {
                out = advertisement;
                return true;
            }
        }
    }
    return false;
}

void WorldwideAdvertisementService::RefreshAdvertisements(int32_t key)
{
    // Looking with FindEntry limits a refresh to entries somebody has already read; a key that was
    // never asked for is not fetched.
    if (HasSelectedProfile() && m_advertisementCache.FindEntry(key) != nullptr) m_advertisementCache.RequestEntry(key);
}

void WorldwideAdvertisementService::RefreshObservableAdvertisements(int32_t key)
{
    if (HasSelectedProfile() && m_observableCache.FindEntry(key) != nullptr) m_observableCache.RequestEntry(key);
}

void WorldwideAdvertisementService::RefreshFilteredObservableAdvertisements()
{
    RefreshObservableAdvertisements(static_cast<int32_t>(ObservableAdvertisementCache::kProfileFilterKey));
    RefreshObservableAdvertisements(static_cast<int32_t>(ObservableAdvertisementCache::kAliasFilterKey));
}

void WorldwideAdvertisementService::RefreshAllObservableAdvertisements()
{
    RefreshObservableAdvertisements(static_cast<int32_t>(ObservableAdvertisementCache::kAllKey));
}

void WorldwideAdvertisementService::RequestAdvertisementPings(
    const NetworkArray<MatchAdvertisementInfo>& advertisements)
{
    for (const MatchAdvertisementInfo& advertisement : advertisements) {
        for (const SlotInfo& slot : advertisement.slots) {
            // Called for its side effect only: reading the entry queues a ping fetch when one is
            // due. Empty slots are skipped because they have no occupant to measure.
            if (slot.IsOccupied()) m_pingCache.GetEntry(slot.occupant.profileId);
        }
    }
}

bool WorldwideAdvertisementService::IsMatchVisible(const MatchInfo& match) const
{
    return IsMatchVisible(match.advertisement.matchId);
}

// --- requested match IDs and the fetch jobs ---------------------------------

void WorldwideAdvertisementService::RequestAdvertisement(int64_t matchId)
{
    // Keeping the list free of duplicates lets OnFetchEnded erase just the first hit for each ID.
    if (!IsAdvertisementRequested(matchId)) m_requestedMatchIds.PushBack(matchId);
}

bool WorldwideAdvertisementService::IsAdvertisementRequested(int64_t matchId) const
{
    return std::find(m_requestedMatchIds.begin(), m_requestedMatchIds.end(), matchId) != m_requestedMatchIds.end();
}

// IDs requested while the fetch was running stay for the next one. With 5 and 8 in the snapshot
// and 12 added meanwhile, only 12 remains. The IDs leave whether or not their matches were found,
// so a match still wanted must be requested again.
void WorldwideAdvertisementService::OnFetchEnded()
{
    for (int64_t fetched : m_fetchedMatchIds) {
        // Searched anew for each ID, because erasing shifts the elements behind the erased one.
        int64_t* found = std::find(m_requestedMatchIds.begin(), m_requestedMatchIds.end(), fetched);
        if (found != m_requestedMatchIds.end()) m_requestedMatchIds.Erase(found, found + 1);
    }
    m_fetchedMatchIds.Clear();
}

OwningPtr<AsyncJob> WorldwideAdvertisementService::CreateGetAdvertisementsAsync(OwningPtr<CacheKeyMap> keys)
{
    // The snapshot must be taken before the job is built, since the job is given the snapshot and
    // OnFetchEnded later works from it.
    m_fetchedMatchIds = m_requestedMatchIds;
    return OwningPtr<AsyncJob>(
        new WorldwideGetAdvertisementsAsync(m_advertisementCache, *this, std::move(keys), m_fetchedMatchIds));
}

OwningPtr<AsyncJob> WorldwideAdvertisementService::CreateGetObservableAdvertisementsAsync(OwningPtr<CacheKeyMap> keys)
{
    return OwningPtr<AsyncJob>(
        new WorldwideGetObservableAdvertisementsAsync(m_observableCache, *this, std::move(keys)));
}

OwningPtr<AsyncJob> WorldwideAdvertisementService::CreatePingAsync(OwningPtr<CacheKeyMap> keys)
{
    return OwningPtr<AsyncJob>(new GetPingAsync(m_pingCache, std::move(keys)));
}

// --- wire record ------------------------------------------------------------

void WorldwideAdvertisementService::WriteAdvertisementParams(const MatchInfo& match, HttpURLBuilder& request) const
{
    // The namespace qualifier is required: inside the class the plain name finds this member,
    // which hides the free function.
    Corvex::WriteAdvertisementParams(match, IsMatchVisible(match), m_version, request);
}

void WorldwideAdvertisementService::AdvertisementFromWW(MatchAdvertisementInfo& target,
                                                        const WWAdvertisement& source) const
{
    NarrowString slotText;
    // With an empty text, or one that does not convert to UTF-8, the target keeps the slots it
    // came with, which is why it should arrive freshly reset. The remaining fields are copied
    // either way.
    if (!source.slotText.IsEmpty() && source.slotText.ToUtf8(slotText)) {
        SlotManager::GetSlotsFromString(target.slots, slotText);
    }
    Corvex::AdvertisementFromWW(target, source);
}

// --- advertisements learnt directly -----------------------------------------

bool WorldwideAdvertisementService::LookUpAdvertisements(int32_t reservedA, int32_t reservedB,
                                                         const std::vector<ProfileIdentifier>& identifiers,
                                                         std::vector<MatchAdvertisementInfo>& results,
                                                         std::vector<ProfileIdentifier>& found, uint32_t& count) const
{
    (void)reservedA;
    (void)reservedB;
    // The two outputs run in parallel: found[i] is the identifier whose match is results[i]. If
    // profile 7 hosts two known matches and profile 9 none, asking for both gives two results, 7
    // twice in found, and a count of 2.
    results.clear();
    found.clear();
    for (const ProfileIdentifier& id : identifiers) {
        if (id.profileId == -1) continue; // names nobody
        for (const MatchAdvertisementInfo& advertisement : m_advertisements) {
            if (advertisement.hostProfileId != id.profileId) continue;
            results.push_back(advertisement);
            found.push_back(id);
        }
    }
    count = static_cast<uint32_t>(results.size());
    return count > 0;
}

// Replacing in place keeps the match's position and leaves at most one record for each match ID.
void WorldwideAdvertisementService::CacheAdvertisement(const MatchAdvertisementInfo& advertisement)
{
    for (MatchAdvertisementInfo& cached : m_advertisements) {
        if (cached.matchId == advertisement.matchId) {
            cached = advertisement;
            return;
        }
    }
    m_advertisements.push_back(advertisement);
}

void WorldwideAdvertisementService::RemoveAdvertisement(int64_t matchId)
{
    // An unknown match ID removes nothing.
    std::erase_if(m_advertisements, [matchId](const MatchAdvertisementInfo& a) { return a.matchId == matchId; });
}

} // namespace Corvex
