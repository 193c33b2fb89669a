/*
 * Answers queries about remote talkers from the talkers list; a profile that is not in the list
 * reads as flags 0 and state 0.
 */
#include "corvex/internal/core/WorldwideVoiceService.h"

namespace Corvex {

WorldwideVoiceService::~WorldwideVoiceService()
{
    Stop();
    talkers.Clear();
}

WorldwideVoiceService::RemoteTalkerInfo* WorldwideVoiceService::Find(int64_t profileID)
{
    for (RemoteTalkerInfo& talker : talkers) {
        if (talker.profileID == profileID) return &talker;
    }
    return nullptr;
}

int32_t WorldwideVoiceService::GetTalkerState(int64_t profileID)
{
    // Talking or muted gives 3 before the active and listed checks are asked; in the flags,
    // talking wins over muted.
    const int32_t flags = GetTalkerFlags(profileID);
    if (flags == 1 || flags == 2) return 3;
    if (!IsTalkerActive(profileID)) return 0;
    return IsTalkerListed(profileID) ? 2 : 1;
}

int32_t WorldwideVoiceService::GetTalkerFlags(int64_t profileID)
{
    const RemoteTalkerInfo* talker = Find(profileID);
    if (talker == nullptr) return 0;
    if (talker->talking) return 1;
    return talker->muted ? 2 : 0;
}

WorldwideVoiceService::RemoteTalkerInfo* WorldwideVoiceService::SetTalkerMuted(int64_t profileID, bool muted)
{
    RemoteTalkerInfo* talker = Find(profileID);
    if (talker != nullptr && talker->muted != muted) talker->muted = muted;
    // Null tells the caller that the profile is unknown and nothing was changed.
    return talker;
}

} // namespace Corvex
