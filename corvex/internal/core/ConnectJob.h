#pragma once
// Corvex::ConnectJob: what the composite join and host jobs (JoinAsync,
// HostAsync) share: the party they bring along, the members' answers, the
// session's connection outcome, and the guard that runs at the top of
// each of their steps (time limit, party still connected). The service's
// job queries read running join and host jobs through it.
//
// Main thread only (the manager's main driver).
#include <cstdint>

#include "corvex/internal/core/AsyncJob.h"
#include "corvex/internal/core/JoinResult.h"
#include "corvex/internal/core/NetworkArray.h"
#include "corvex/internal/core/OnlineRecords.h"

namespace Corvex {

class WorldwidePartyService;

// The types of the party host's join command to a member (the peer
// message's JoinCommand::Type).
inline constexpr int32_t kJoinCommandJoin = 0;
inline constexpr int32_t kJoinCommandFailed = 1;
inline constexpr int32_t kJoinCommandSucceeded = 2;

class ConnectJob : public AsyncJob {
public:
    // What the guard lets the step do.
    static constexpr int32_t kGuardPassed = -1000;

    ConnectJob(const char* name, int64_t partyId, int64_t automatchPartyId)
        : AsyncJob(name), partyID(partyId), automatchPartyID(automatchPartyId)
    {}

    // The match the job joins or hosts, and its session type as the
    // queries see it.
    virtual int64_t GetConnectMatchID() const = 0;
    virtual int32_t GetConnectSessionType() const = 0;

    int64_t GetPartyID() const { return partyID; }
    int64_t GetAutomatchPartyID() const { return automatchPartyID; }
    const ConnectionOperationInfo& GetOperationInfo() const { return operationInfo; }
    void SetOperationInfo(const ConnectionOperationInfo& info) { operationInfo = info; }
    // A member's answer, or the party host's final word, for this match.
    void AddMemberResult(const MemberJoinResult& entry) { memberResults.PushBack(entry); }

protected:
    // The guard: kGuardPassed, or the result the step must complete with.
    // `timeLimitLine` and `partyLine` are the job's log lines for the two
    // ways out (each with the job's name, the first also the limit).
    int32_t RunGuard(WorldwidePartyService& party, int64_t now, const char* timeLimitLine, const char* partyLine);
    bool IsPending(int64_t profileId) const;
    void RemovePending(int64_t profileId);

    int64_t partyID;
    int64_t automatchPartyID;
    int64_t localProfileID = -1;
    NetworkArray<PlayerInfo> members;
    NetworkArray<int64_t> pendingMembers;
    NetworkArray<MemberJoinResult> memberResults;
    int64_t startTime = 0;
    ConnectionOperationInfo operationInfo;
};

} // namespace Corvex
