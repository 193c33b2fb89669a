#pragma once
// The shared records (OnlineRecords.h) that the social, account and
// leaderboard records embed, named in one place so that those records do
// not depend on where the shared ones are declared.
#include "corvex/internal/core/OnlineRecords.h"

namespace Corvex {
namespace SharedRecordTypes {

using ProfileInfo = Records::ProfileInfo;
using ItemInstance = Records::ItemInstance;
using ItemsByProfileIDPair = Records::ItemsByProfileIDPair;
using IdWStringPair = Records::IdWStringPair;

} // namespace SharedRecordTypes
} // namespace Corvex
