// The voice service carries no voice: whatever the game asks about a
// profile, the answer is a silent, unmuted talker nobody has listed.
#include <gtest/gtest.h>

#include <cstdint>

#include "corvex/internal/core/WorldwideVoiceService.h"

TEST(VoiceService, EveryProfileIsSilentAndNoneCanBeMuted)
{
    Corvex::WorldwideVoiceService service;
    Corvex::VoiceInterface& voice = service;
    voice.Start();
    for (const int64_t profile : {int64_t{-1}, int64_t{0}, int64_t{42}}) {
        SCOPED_TRACE(profile);
        EXPECT_EQ(voice.GetTalkerState(profile), 0);
        EXPECT_EQ(voice.GetTalkerFlags(profile), 0);
        EXPECT_FALSE(voice.IsTalkerListed(profile));
        EXPECT_FALSE(voice.IsTalkerActive(profile));
        EXPECT_EQ(voice.SetTalkerMuted(profile, true), nullptr);
        EXPECT_EQ(voice.GetTalkerState(profile), 0); // the refused mute left nothing behind
    }
    voice.Stop();
}
