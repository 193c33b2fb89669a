#pragma once
// What joining and hosting a match share: the result numbering and its
// texts, the outcome a peer session reports for a connect or host, the
// guard's time limit, and a member's answer to the party host's join
// command (the command and reply messages themselves are MatchMessage
// payloads, session/AdvertisementMessages.h).
#include <cstdint>

#include "corvex/internal/core/String.h"

namespace Corvex {

// One numbering of the results of joining and hosting (a host job's
// result is a JoinResult too). Kept as int32 wherever it travels.
namespace JoinResult {
enum Value : int32_t {
    R_ExtendedError = -1,
    R_Success = 0,
    R_MatchExpired = 1,
    R_Timeout = 2,
    R_ConnectFailed = 3,
    R_Disconnecting = 4,
    R_Joining = 5,
    R_NotLoggedIn = 6,
    R_Hosting = 7,
    R_InMatch = 8,
    R_NetworkNotReady = 9,
    R_ServerCallFailed = 10,
    R_NATFailure = 11,
    R_PasswordMismatch = 12,
    R_DevModeMismatch = 13,
    R_ModNameMismatch = 14,
    R_ModVersionMismatch = 15,
    R_AppCRCMismatch = 16,
    R_ModDLLNameMismatch = 17,
    R_ModDLLCRCMismatch = 18,
    R_DataCRCMismatch = 19,
    R_UnImplemented = 20,
    R_NoSlotAvailable = 21,
    R_PlayerNameInUse = 22,
    R_Ignored = 23,
    R_NotJoinable = 24,
    R_InvalidRace = 25,
};
} // namespace JoinResult
namespace HostResult = JoinResult;

// The text the result events carry ("AdvertisementJoinEvent::R_Success"
// and so on); "unknown" for a value outside the numbering.
const char* JoinResultToString(int32_t result);

// The outcome a peer session reports for a connect or host.
struct ConnectionOperationInfo {
    static constexpr int32_t kUnknown = -1;
    static constexpr int32_t kConnected = 0;

    int32_t code = kUnknown; // 0 connected, any other known value a failure
    NarrowString text = "INVALID";

    void Reset()
    {
        code = kUnknown;
        text = "INVALID";
    }
    // The session's refusals 100 to 114 name the join result they stand
    // for; every other code (unknown among them) leaves `result` as it is.
    int32_t ToJoinResult(int32_t result) const;
};

// Join and host jobs give up this long after their first step, whatever
// state they are in.
inline constexpr int64_t kConnectJobTimeLimitSeconds = 60;

// Whether a job first stepped at `startTime` has run out of time at `now`
// (both whole seconds): 61 or more seconds later. A clock that went back
// does not expire it.
inline bool IsConnectJobExpired(int64_t startTime, int64_t now)
{
    return now - startTime > kConnectJobTimeLimitSeconds;
}

// A party member's answer to the party host's join command, or the party
// host's final word to a member, as the party service hands it on.
struct MemberJoinResult {
    int64_t profileID = -1;
    int64_t matchID = -1;
    int32_t result = JoinResult::R_ExtendedError;
};

// The web join's result codes the composite join reads (the web job writes
// them, WorldwideJoinAsync). The composite starts from
// kWebJoinNotAnswered, so a refusal the web job leaves unmapped still
// ends the join as a failed server call rather than as a success.
inline constexpr int32_t kWebJoinSuccess = 0;
inline constexpr int32_t kWebJoinNotAnswered = 3;

// What the composite join makes of a web result: the join result it
// completes with, or R_Success when it carries on (0, and the codes the
// web job uses for "no relay yet" and the like).
int32_t JoinResultFromWebResult(int32_t webResult);

} // namespace Corvex
