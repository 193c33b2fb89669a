#pragma once
// The sound library: devices, set-up, patches, channels and the listener.
//
// Silent: nothing reaches a sound card, but the library keeps real state.
// There is one device, "Null", with one mode. A patch named "ui/click"
// exists when a file "ui/click" with one of the extensions ".snd.lua",
// ".wav" or ".ogg" is found under the sound root (SoundParamManager, an
// aliased folder such as "Data:Sound"), or when the file itself has that
// name (extension included). A name with an alias ("Data:Sound/Music/a",
// "data:audio/ui/unpause.pat") is a path of its own and is looked up the
// same way without the root. No name climbs out with "..". The ".snd.lua"
// side file, when
// present, gives the patch's properties as plain assignments:
//     length = 2.5   -- seconds (default 1)
//     is3d = true    -- positional (default false)
//     loop = true    -- loops until stopped (default false)
// A channel plays a patch: ChannelPlay* allocate one (at most the channel
// count of SetMode; none while the mode is disabled), Update advances each
// playing channel's time, applies volume fades, ends channels that played
// out (non-looping ones at their patch's length) or were stopped (after
// their fade), and then calls their end callbacks, on the calling (main)
// thread.
//
// Every call is a static function over the library's one state; calls made
// before Setup (or after Shutdown) do nothing and return the invalid or
// empty value.
#include "Engine/Sound/SoundTypes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace se {

class SoundManagerInterface;

struct Mode {
    std::string name;
};

struct Device {
    std::string name;
    std::vector<Mode> modes;
};

struct ModeParams {
    bool enabled = true;
    int32_t channelCount = 32;
};

struct Listener {
    Vector3f position;
    Vector3f forward{0.0f, 0.0f, 1.0f};
    Vector3f up{0.0f, 1.0f, 0.0f};
    Vector3f velocity;
};

// Sound categories with a level of their own (1 = full).
enum class Category : int32_t { Effects = 0, Speech = 1, Count = 2 };

class Interface {
public:
    static const std::vector<Device>& GetDevices();

    // Sets the library up on a device of GetDevices for the given manager
    // (not owned). loadFiles false: patches are known but no data is read
    // (GetLoadSoundData reports it). False when already set up or the
    // device is not one of the library's.
    static bool Setup(const Device& device, SoundManagerInterface* manager, bool loadFiles, bool limitSamples);
    // Mode of the device; enabled false keeps the library silent (no
    // channel plays). Channel count must be at least 1. False when not set
    // up, for a foreign mode or a bad count.
    static bool SetMode(const Mode& mode, const ModeParams& params);
    // Stops every channel without callbacks and forgets every patch.
    static void Shutdown();
    static bool IsSetup();
    static bool GetLoadSoundData();
    static bool GetLimitSamples();
    static ModeParams GetModeParams();

    // Patches.
    static bool SoundPatchExists(const char* name);
    // Looks the patch up and keeps it known; the context is recorded only.
    // False when there is no such patch.
    static bool SoundPatchPreload(const char* name, const char* context);
    // A reference of the caller's own; empty when there is no such patch.
    static SoundPatchRef GetSoundPatch(const char* name);

    // Channels. volume is 0..1; param is a second channel parameter kept
    // with the channel (0 in the game's calls). The last flag asks for a
    // channel that Pause/ResumeAllChannels leave alone.
    static ChannelHandle ChannelPlay3D(const SoundPatchRef& patch, const Vector3f& position, float volume, float param,
                                       ChannelCallback onEnd, bool unpausable);
    static ChannelHandle ChannelPlay(const SoundPatchRef& patch, float volume, float param, ChannelCallback onEnd,
                                     bool unpausable);
    // Ends the channel after fading out over `fade` seconds (0: at the next
    // Update). False for a channel that is not playing.
    static bool ChannelStop(ChannelHandle channel, float fade);
    static bool ChannelSetVolume(ChannelHandle channel, float volume, float fade);
    static bool ChannelSetPosition(ChannelHandle channel, const Vector3f& position);
    // Seconds played (0 for no channel).
    static float ChannelGetTimePosition(ChannelHandle channel);
    static float ChannelGetVolume(ChannelHandle channel);
    // True for a channel that ended or never existed.
    static bool ChannelIsDone(ChannelHandle channel);
    static bool ChannelIsPlaying(ChannelHandle channel); // playing and not paused
    static bool ChannelIsPaused(ChannelHandle channel);  // by either kind of pause

    // Pauses one channel: its time, fades and end stand still until
    // ChannelResume (a stopped channel that is paused ends at the next
    // Update, as under PauseAllChannels). This pause is the channel owner's:
    // ResumeAllChannels does not undo it, so a game that pauses and resumes
    // everything leaves a paused movie's sound where the movie left it. The
    // fade is taken but not modelled (nothing is heard). False when the
    // channel is not playing or is already paused this way / not paused this
    // way.
    static bool ChannelPause(ChannelHandle channel, float fade);
    static bool ChannelResume(ChannelHandle channel, float fade);

    static void PauseAllChannels(float fade);
    static void ResumeAllChannels(float fade);
    static void StopAllChannels(float fade);

    static void Update(float timeStep);
    static void SetListener(const Vector3f& position, const Vector3f& forward, const Vector3f& up,
                            const Vector3f& velocity);
    static Listener GetListener();

    static int32_t GetChannelsInUse();
    // Patches held by a channel or a reference besides the library's own.
    static int32_t GetLockedResourcesInUse();
    // Forgets the patches no one else references.
    static void Flush();

    static void SetCategoryLevel(Category category, float level);
    static float GetCategoryLevel(Category category);
};

} // namespace se
