#pragma once
// Internal: the sound library's one state, shared by its sources.
#include "Engine/Sound/SoundInterface.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace se::detail {

struct Channel {
    uint32_t id = 0;
    SoundPatchRef patch;
    bool is3D = false;
    Vector3f position;
    float volume = 1.0f;
    float fadeFrom = 1.0f; // volume fade: from, to, over, elapsed
    float fadeTo = 1.0f;
    float fadeTime = 0.0f;
    float fadeElapsed = 0.0f;
    float param = 0.0f;
    ChannelCallback onEnd;
    bool unpausable = false;
    bool paused = false;   // by PauseAllChannels
    bool held = false;     // by ChannelPause: ResumeAllChannels leaves it paused
    bool stopping = false; // ends when its volume fade is over
    float time = 0.0f;     // seconds played
};

struct State {
    static State& Get();

    bool setup = false;
    SoundManagerInterface* manager = nullptr;
    bool loadFiles = true;
    bool limitSamples = false;
    bool modeSet = false;
    ModeParams mode;
    std::map<std::string, SoundPatch*> patches; // key: normalised name; one reference each
    // Names found on no path since the last set-up or change of the sound
    // root: an event that names a missing sound fires every few frames, and
    // each miss would look the file up on disk again.
    std::set<std::string> missing;
    std::vector<Channel> channels;
    uint32_t nextChannelId = 1;
    Listener listener;
    float categoryLevels[static_cast<int>(Category::Count)] = {1.0f, 1.0f};
    bool paramsReady = false;
    std::string root; // SoundParamManager's folder
};

} // namespace se::detail
