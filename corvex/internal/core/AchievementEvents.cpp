/*
 * Resets the achievement records and reads their replies field by field in array order, where the
 * first failed read ends the rest.
 */
#include "corvex/internal/core/AchievementEvents.h"

namespace Corvex {

void AchievementGrantedEvent::Info::Reset()
{
    ResultInfo::Reset();
    result = -1;
    profileId = -1;
    grant.Clear();
    achievement.Clear();
}

// Fills only the result and the grant time; the profile and the achievement keep the values they
// had before the call.
bool AchievementGrantedEvent::Info::ReadJson(JsonStream::ReadStream& stream)
{
    return ReplyForms::ReadReply(stream, [&] {
        return ReplyForms::ReadResult(stream, kAchievementGrantedEventResultRange, result) &&
               ReplyForms::ReadInt64(stream, grant.grantTime);
    });
}

void GetAchievementsReply::Clear()
{
    result = -1;
    achievements.Clear();
    users.Clear();
}

bool GetAchievementsReply::ReadJson(JsonStream::ReadStream& stream)
{
    return ReplyForms::ReadReply(stream, [&] {
        return ReplyForms::ReadInt32(stream, result) && ReplyForms::ReadList(stream, achievements) &&
               ReplyForms::ReadList(stream, users);
    });
}

} // namespace Corvex
