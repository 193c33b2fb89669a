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

// A granted achievement (category 7, code 0): [result, grant time].
class AchievementGrantedEvent final : public AchievementEvent {
public:
    AchievementGrantedEvent() : AchievementEvent(EventCodes::AchievementGrantedEvent) {}
    struct Info : ResultInfo {
        Info() { Info::Reset(); }
        void Reset() override;
        bool ReadJson(JsonStream::ReadStream& stream);

        int32_t result = -1;
        int64_t grantTime = -1;
    } info;
};

class AchievementSyncPlatformStatsAndAchievementsEvent final : public AchievementEvent {
public:
    AchievementSyncPlatformStatsAndAchievementsEvent()
        : AchievementEvent(EventCodes::AchievementSyncPlatformStatsAndAchievementsEvent)
    {}
    struct Info : ResultOnlyInfo<kAchievementSyncPlatformStatsAndAchievementsEventResultRange> {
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
