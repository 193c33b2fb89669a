#pragma once
// The achievement family's result records (category 7) with the readers of
// their replies (ReplyRecords.h), and the available-achievements reply.
#include <cstdint>

#include "corvex/internal/core/Event.h"
#include "corvex/internal/core/JsonStream.h"
#include "corvex/internal/core/NetworkArray.h"
#include "corvex/internal/core/ReplyRecords.h"
#include "corvex/internal/core/ServerEnumeration.h"
#include "corvex/internal/core/SocialRecords.h"

namespace Corvex {

inline constexpr EnumerationRange kAchievementGrantedEventResultRange{"AchievementGrantedEvent::Result", -1, 3, 1};
inline constexpr EnumerationRange kAchievementSyncPlatformStatsAndAchievementsEventResultRange{
    "AchievementSyncPlatformStatsAndAchievementsEvent::Result", -1, 1, 1};

// A grant of an achievement to the local profile (category 7, code 0).
// The reply, [result, grant time], fills the result and the grant's time.
class AchievementGrantedEvent final : public AchievementEvent {
public:
    AchievementGrantedEvent() : AchievementEvent(EventCodes::AchievementGrantedEvent) {}
    struct Info : ResultInfo {
        Info() { Info::Reset(); }
        // The base values, the result and profile -1, both records cleared.
        void Reset() override;
        bool ReadJson(JsonStream::ReadStream& stream);

        int32_t result = -1; // an AchievementGrantedEvent::Result value (-1 to 3); 3: no local profile
        int64_t profileId = -1;
        AchievementGranted grant;
        Achievement achievement; // the granted achievement as the list knows it
    } info;
};

// The achievements of one profile, or all achievements (codes 1 and 2).
struct UserAchievementInfo : ResultInfo {
    UserAchievementInfo() { UserAchievementInfo::Reset(); }
    void Reset() override
    {
        ResultInfo::Reset();
        result = -1;
        profileId = -1;
        achievements.Clear();
    }

    int32_t result = -1;
    int64_t profileId = -1;
    NetworkArray<Achievement> achievements;
};

// A profile's granted achievements became known (category 7, code 1).
class AchievementGetGrantedAchievementsEvent final : public AchievementEvent {
public:
    AchievementGetGrantedAchievementsEvent() : AchievementEvent(EventCodes::AchievementGetGrantedAchievementsEvent) {}
    UserAchievementInfo info;
};

// The list of all achievements arrived (category 7, code 2).
class AchievementGetAvailableAchievementsEvent final : public AchievementEvent {
public:
    AchievementGetAvailableAchievementsEvent() : AchievementEvent(EventCodes::AchievementGetAvailableAchievementsEvent)
    {}
    UserAchievementInfo info;
};

// The platform's statistics and achievements synchronised (category 7,
// code 3): [result].
class AchievementSyncPlatformStatsAndAchievementsEvent final : public AchievementEvent {
public:
    AchievementSyncPlatformStatsAndAchievementsEvent()
        : AchievementEvent(EventCodes::AchievementSyncPlatformStatsAndAchievementsEvent)
    {}
    struct Info : ResultOnlyInfo<kAchievementSyncPlatformStatsAndAchievementsEventResultRange> {
        Info() { Info::Reset(); }
        void Reset() override
        {
            ResultOnlyInfo::Reset();
            profile.profileId = -1;
            profile.Clear();
        }

        ProfileInfo profile;
    } info;
};

// The achievements reply: [result (plain 32-bit), achievements, the
// profiles' granted achievements].
struct GetAchievementsReply {
    GetAchievementsReply() = default;
    void Clear();
    bool ReadJson(JsonStream::ReadStream& stream);

    int32_t result = -1;
    NetworkArray<Achievement> achievements;
    NetworkArray<WWUserAchievements> users;
};

} // namespace Corvex
