/*
 * Translates between the numberings that meet when a join ends: session refusal codes and web
 * result codes become JoinResult values, and those become event texts. The functions are pure
 * lookups without shared state, and each has a defined answer for values outside its table.
 */
#include "corvex/internal/core/JoinResult.h"

#include <array>
#include <cstddef>

namespace Corvex {

const char* JoinResultToString(int32_t result)
{
    static constexpr std::array<const char*, 27> kTexts{
        "AdvertisementJoinEvent::R_ExtendedError",
        "AdvertisementJoinEvent::R_Success",
        "AdvertisementJoinEvent::R_MatchExpired",
        "AdvertisementJoinEvent::R_Timeout",
        "AdvertisementJoinEvent::R_ConnectFailed",
        "AdvertisementJoinEvent::R_Disconnecting",
        "AdvertisementJoinEvent::R_Joining",
        "AdvertisementJoinEvent::R_NotLoggedIn",
        "AdvertisementJoinEvent::R_Hosting",
        "AdvertisementJoinEvent::R_InMatch",
        "AdvertisementJoinEvent::R_NetworkNotReady",
        "AdvertisementJoinEvent::R_ServerCallFailed",
        "AdvertisementJoinEvent::R_NATFailure",
        "AdvertisementJoinEvent::R_PasswordMismatch",
        "AdvertisementJoinEvent::R_DevModeMismatch",
        "AdvertisementJoinEvent::R_ModNameMismatch",
        "AdvertisementJoinEvent::R_ModVersionMismatch",
        "AdvertisementJoinEvent::R_AppCRCMismatch",
        "AdvertisementJoinEvent::R_ModDLLNameMismatch",
        "AdvertisementJoinEvent::R_ModDLLCRCMismatch",
        "AdvertisementJoinEvent::R_DataCRCMismatch",
        "AdvertisementJoinEvent::R_UnImplemented",
        "AdvertisementJoinEvent::R_NoSlotAvailable",
        "AdvertisementJoinEvent::R_PlayerNameInUse",
        "AdvertisementJoinEvent::R_Ignored",
        "AdvertisementJoinEvent::R_NotJoinable",
        "AdvertisementJoinEvent::R_InvalidRace",
    };
    // The numbering starts at -1, so the index is the value plus one: 12 reads entry 13,
    // R_PasswordMismatch. The range test must come first, since -2 would turn into a huge unsigned
    // index. A new result needs its text at the matching position and a new upper bound here.
    if (result < JoinResult::R_ExtendedError || result > JoinResult::R_InvalidRace) return "unknown";
    return kTexts[static_cast<std::size_t>(result + 1)];
}

int32_t ConnectionOperationInfo::ToJoinResult(int32_t result) const
{
    using namespace JoinResult;
    static constexpr std::array<int32_t, 15> kResults{
        R_PasswordMismatch,   // 100
        R_DevModeMismatch,    // 101
        R_ModNameMismatch,    // 102
        R_ModVersionMismatch, // 103
        R_AppCRCMismatch,     // 104
        R_ModDLLNameMismatch, // 105
        R_ModDLLCRCMismatch,  // 106
        R_DataCRCMismatch,    // 107
        R_UnImplemented,      // 108
        R_NoSlotAvailable,    // 109
        R_PlayerNameInUse,    // 110
        R_Ignored,            // 111
        R_NotJoinable,        // 112
        R_NetworkNotReady,    // 113
        R_InMatch,            // 114
    };
    // Entries are placed by code minus 100, so 109 reads entry 9 and gives R_NoSlotAvailable.
    // Codes outside the table, including connected and unknown, hand back the caller's own result.
    if (code < 100 || code > 114) return result;
    return kResults[static_cast<std::size_t>(code - 100)];
}

int32_t JoinResultFromWebResult(int32_t webResult)
{
    using namespace JoinResult;
    switch (webResult) {
    case 1: return R_MatchExpired;
    case 2: return R_NATFailure;
    case 3: return R_ServerCallFailed;
    case 5: return R_DevModeMismatch;
    case 6: return R_ModNameMismatch;
    case 7: return R_ModVersionMismatch;
    case 8: return R_AppCRCMismatch;
    case 9: return R_ModDLLNameMismatch;
    case 10: return R_ModDLLCRCMismatch;
    case 11: return R_DataCRCMismatch;
    case 12: return R_PasswordMismatch;
    case 13: return R_InvalidRace;
    // Covers 0, the gap at 4 and any unlisted code, so R_Success here means that the join carries
    // on, not that it has finished. A new web failure code needs its own case, or it would be
    // taken for progress.
    default: return R_Success;
    }
}

} // namespace Corvex
