// The advertisement service's join operations and the queries over its
// running join and host jobs (JoinAsync.h, ConnectJob.h).
#include "corvex/internal/core/JoinAsync.h"
#include "corvex/internal/core/NetworkManagerInternal.h"
#include "corvex/internal/core/WorldwideAdvertisementService.h"

namespace Corvex {
namespace {

// Queues join jobs and answers questions about the join and host jobs still running. The join
// variants end in StartJoinAsync, the by-ID ones after making a minimal advertisement. No record
// of running joins is kept here: the queries search the main driver by job name at the time of the
// call and read the match, session type and parties through ConnectJob. Without a manager there is
// no driver, so the queries answer false and a new join returns -1.
AsyncJobDriver* JoinMainDriver()
{
    auto* manager = static_cast<NetworkManagerInternal*>(NetworkManager::Instance());
    return manager != nullptr ? &manager->GetCallDriver() : nullptr;
}

// The unfinished jobs of that name on the main driver, in driver order.
NetworkArray<AsyncJob*> ListConnectJobs(const char* name)
{
    NetworkArray<AsyncJob*> jobs;
    // The driver owns the jobs and these pointers are borrowed, so the callers here use them
    // within one scan and do not keep them.
    if (AsyncJobDriver* driver = JoinMainDriver()) driver->GetJobs(jobs, name, false);
    return jobs;
}

// Whether a job named `name` other than `except` meets `test`. A host job
// is seen only through ConnectJob.
template <typename Test>
bool AnyConnectJob(const char* name, const AsyncJob* except, Test test)
{
    for (AsyncJob* job : ListConnectJobs(name)) {
        // A running job passes itself as the exception so that it does not find itself; nullptr
        // leaves no job out.
        if (job == except) continue;
        // A job that has the name but is no ConnectJob is passed over here, while IsJoinInProgress
        // and IsHostInProgress count by name alone.
        const auto* connect = dynamic_cast<const ConnectJob*>(job);
        if (connect != nullptr && test(*connect)) return true;
    }
    return false;
}

// Makes the least a join needs when only the match ID is known. The fixed name and a nonzero
// session type go together, as they do in StartHostAsync.
MatchAdvertisementInfo JoinAdvertisementOfMatch(int64_t matchId, bool passworded)
{
    MatchAdvertisementInfo advertisement;
    advertisement.Reset();
    advertisement.matchId = matchId;
    advertisement.name = u"SESSION_MATCH_KEY";
    advertisement.passworded = passworded;
    advertisement.kind = 0;
    advertisement.sessionType = 2;
    return advertisement;
}

} // namespace

int32_t WorldwideAdvertisementService::JoinByID(int64_t matchId, const NetworkArray<SlotReservationInfo>& reservations,
                                                int64_t partyId)
{
    return Join(JoinAdvertisementOfMatch(matchId, false), reservations, partyId);
}

int32_t WorldwideAdvertisementService::Join(const MatchAdvertisementInfo& advertisement,
                                            const NetworkArray<SlotReservationInfo>& reservations, int64_t partyId)
{
    // The false says that no password was given, and -1 stands in for the automatch party.
    return StartJoinAsync(advertisement, reservations, false, WideString(), partyId, -1);
}

int32_t WorldwideAdvertisementService::JoinByIDWithPassword(int64_t matchId, const WideString& password,
                                                            const NetworkArray<SlotReservationInfo>& reservations,
                                                            int64_t partyId)
{
    return JoinWithPassword(JoinAdvertisementOfMatch(matchId, true), password, reservations, partyId);
}

int32_t WorldwideAdvertisementService::JoinWithPassword(const MatchAdvertisementInfo& advertisement,
                                                        const WideString& password,
                                                        const NetworkArray<SlotReservationInfo>& reservations,
                                                        int64_t partyId)
{
    // The flag is true even if the password is empty, so an empty password still differs from none
    // at all.
    return StartJoinAsync(advertisement, reservations, true, password, partyId, -1);
}

int32_t WorldwideAdvertisementService::JoinAutomatch(const WideString& password,
                                                     const MatchAdvertisementInfo& advertisement,
                                                     const NetworkArray<SlotReservationInfo>& reservations,
                                                     int64_t automatchPartyId)
{
    // The mirror of JoinWithPassword: the party goes in the automatch place and -1 in the ordinary
    // one.
    return StartJoinAsync(advertisement, reservations, true, password, -1, automatchPartyId);
}

int32_t WorldwideAdvertisementService::StartJoinAsync(const MatchAdvertisementInfo& advertisement,
                                                      const NetworkArray<SlotReservationInfo>& reservations,
                                                      bool passwordGiven, const WideString& password, int64_t partyId,
                                                      int64_t automatchPartyId)
{
    AsyncJobDriver* driver = JoinMainDriver();
    if (driver == nullptr) return -1;
    // The driver takes ownership of the job and returns its ID, which IsActiveConnect accepts.
    return driver->AddOwnedJob(OwningPtr<AsyncJob>(
        new JoinAsync(*this, advertisement, reservations, passwordGiven, password, partyId, automatchPartyId)));
}

// Gives the result to one job only, the first that connects to this match, looking at joins before
// hosts. If no such job is running, the result is dropped.
void WorldwideAdvertisementService::OnMemberJoinResult(int64_t profileId, int64_t matchId, int32_t result)
{
    const MemberJoinResult entry{profileId, matchId, result};
    for (const char* name : {"JoinAsync", "HostAsync"}) {
        for (AsyncJob* job : ListConnectJobs(name)) {
            auto* connect = dynamic_cast<ConnectJob*>(job);
            if (connect != nullptr && connect->GetConnectMatchID() == matchId) {
                connect->AddMemberResult(entry);
                return;
            }
        }
    }
}

// Only the first unfinished join or host job in driver order counts as active. With jobs 7 and 9
// waiting in that order, 7 gets true and 9 gets false until 7 has finished.
bool WorldwideAdvertisementService::IsActiveConnect(int32_t jobId) const
{
    if (AsyncJobDriver* driver = JoinMainDriver()) {
        NetworkArray<AsyncJob*> jobs;
        // The null name lists jobs of any name, which keeps hosts and joins in one common order;
        // two lists by name would lose it.
        driver->GetJobs(jobs, nullptr, false);
        for (AsyncJob* job : jobs) {
            if (job->GetName() == "HostAsync" || job->GetName() == "JoinAsync") return job->GetJobID() == jobId;
        }
    }
    return false;
}

// ProcessPartySessions asks this to hold back updates, and the reset of idle records, while a host
// job of the same session type runs.
bool WorldwideAdvertisementService::IsHostingSessionType(int32_t type, const AsyncJob* except) const
{
    return AnyConnectJob("HostAsync", except,
                         [type](const ConnectJob& job) { return job.GetConnectSessionType() == type; });
}

bool WorldwideAdvertisementService::IsJoiningSessionType(int32_t type, const AsyncJob* except) const
{
    return AnyConnectJob("JoinAsync", except,
                         [type](const ConnectJob& job) { return job.GetConnectSessionType() == type; });
}

bool WorldwideAdvertisementService::IsJoinInProgress() const
{
    return !ListConnectJobs("JoinAsync").IsEmpty();
}

bool WorldwideAdvertisementService::IsHostInProgress() const
{
    return !ListConnectJobs("HostAsync").IsEmpty();
}

bool WorldwideAdvertisementService::IsJoiningMatch(int64_t matchId, const AsyncJob* except) const
{
    return AnyConnectJob("JoinAsync", except,
                         [matchId](const ConnectJob& job) { return job.GetConnectMatchID() == matchId; });
}

bool WorldwideAdvertisementService::IsHostingMatch(int64_t matchId, const AsyncJob* except) const
{
    return AnyConnectJob("HostAsync", except,
                         [matchId](const ConnectJob& job) { return job.GetConnectMatchID() == matchId; });
}

// Checks both places because JoinAutomatch fills the automatch party and the other joins the
// ordinary one. Pass a real party ID: -1 is the filler for the unused place and would match it.
bool WorldwideAdvertisementService::IsJoiningWithParty(int64_t partyId) const
{
    return AnyConnectJob("JoinAsync", nullptr, [partyId](const ConnectJob& job) {
        return job.GetPartyID() == partyId || job.GetAutomatchPartyID() == partyId;
    });
}

bool WorldwideAdvertisementService::IsHostingWithParty(int64_t partyId) const
{
    // Host jobs split the two parties in the same way, with HostAutomatch using the automatch
    // place.
    return AnyConnectJob("HostAsync", nullptr, [partyId](const ConnectJob& job) {
        return job.GetPartyID() == partyId || job.GetAutomatchPartyID() == partyId;
    });
}

} // namespace Corvex
