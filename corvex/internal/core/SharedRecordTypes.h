#pragma once
// The shared records (OnlineRecords.h) that the social, account and
// leaderboard records embed, named in one place so that those records do
// not depend on where the shared ones are declared.
#include "corvex/internal/core/OnlineRecords.h"

namespace Corvex {
namespace SharedRecordTypes {

using ItemInstance = Records::ItemInstance;
using ItemsByProfileIDPair = Records::ItemsByProfileIDPair;
using IdWStringPair = Records::IdWStringPair;

// Resets an embedded profile: ID -1, then the profile's own Clear (which
// leaves the ID to its caller).
inline void ResetProfile(::Corvex::ProfileInfo& profile)
{
    profile.profileId = -1;
    profile.Clear();
}

} // namespace SharedRecordTypes
} // namespace Corvex
