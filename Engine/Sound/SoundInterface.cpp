/*
 * Runs the channel and patch tables of a sound library without producing any sound here: time,
 * volume and fades are only computed. The functions share the one detail::State. Setup and then
 * SetMode have to succeed before Play accepts anything; patches are found by name under the root
 * given to SoundParamManager::Initialize, or by an aliased path, and the table owns one reference
 * to each. Callers hold channel ids, which are looked up again on use. SetMode and Shutdown drop
 * channels silently; otherwise a channel leaves the table in Update, which advances time and fades
 * and then runs the end callbacks.
 */
#include "Engine/Sound/SoundInterface.h"

#include "Engine/Debug/Debug.h"
#include "Engine/File/FilePath.h"
#include "Engine/Sound/SoundLibrary.h"
#include "Engine/Sound/SoundManagerInterface.h"
#include "Engine/Sound/SoundParamManager.h"
#include "Engine/Win/AsciiText.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace se {
namespace detail {

State& State::Get()
{
    static State state;
    return state;
}

} // namespace detail

using detail::Channel;
using detail::State;

namespace {

const char* const kPatchExtensions[] = {".snd.lua", ".wav", ".ogg"};

// Patch names compare without regard to case or separator style, as the
// file library's paths do.
std::string NormaliseName(const char* name)
{
    std::string key = name ? name : "";
    for (char& c : key) {
        if (c == '\\') c = '/';
        c = Win::ToLowerAscii(c);
    }
    return key;
}

bool ValidName(const char* name)
{
    if (!name || !*name) return false;
    // A name never climbs out of its folder: relative names stay below the
    // sound root, aliased paths ("Data:Sound/Music/theme") below their alias.
    const std::string key = NormaliseName(name);
    // Any ".." is refused, even inside a file name such as "a..b".
    if (key.find("..") != std::string::npos) return false;
    const size_t colon = key.find(':');
    // At most one colon, and not in first place: "data:sound/x" passes, ":x" and "a:b:c" do not.
    return colon == std::string::npos || (colon > 0 && key.find(':', colon + 1) == std::string::npos);
}

// Reads "key = value" lines of a side file into the patch's properties.
// Unknown keys and lines are passed over; a bad value keeps the default.
void ReadSideFile(const std::string& path, float& length, bool& is3D, bool& loop)
{
    ByteStreamProxy stream = FilePath::OpenStream(path.c_str(), FilePath::Mode_Read);
    if (!stream) return;
    std::string text(static_cast<size_t>(stream->GetLength()), '\0');
    // Shrinks the text to what was actually read, so a short read leaves no trailing zero bytes to
    // parse.
    text.resize(stream->Read(text.data(), text.size()));
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        const size_t comment = line.find("--");
        if (comment != std::string::npos) line.resize(comment);
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key(Win::TrimAscii(std::string_view(line).substr(0, eq)));
        const std::string value(Win::TrimAscii(std::string_view(line).substr(eq + 1)));
        if (key == "length") {
            char* stop = nullptr;
            const double v = std::strtod(value.c_str(), &stop);
            // The whole value must be a finite positive number: "2.5" sets the length, while
            // "2.5x" (stop is left at the x), "inf", "0" and an empty value keep the default.
            if (stop && *stop == '\0' && !value.empty() && std::isfinite(v) && v > 0.0) length = static_cast<float>(v);
        } else if (key == "is3d" || key == "loop") {
            if (value != "true" && value != "false") continue;
            (key == "is3d" ? is3D : loop) = value == "true";
        }
    }
}

// The patch of that name, loaded into the library's table when found.
SoundPatch* FindPatch(const char* name)
{
    State& st = State::Get();
    if (!st.setup || !ValidName(name)) return nullptr;
    const std::string key = NormaliseName(name);
    auto it = st.patches.find(key);
    if (it != st.patches.end()) return it->second;
    // A name that was not found is remembered, so repeated requests cost no file checks. The entry
    // lasts until the library shuts down or SoundParamManager is initialised or shut down; a file
    // added in between is not seen.
    if (st.missing.count(key) != 0) return nullptr;
    // An aliased path names its file itself; a plain name lives under the
    // sound root.
    const bool aliased = key.find(':') != std::string::npos;
    // Not recorded as missing, since the same name may be found once a root is set.
    if (!aliased && st.root.empty()) return nullptr;
    std::string base;
    if (!aliased) {
        base = st.root;
        if (base.back() != '/' && base.back() != '\\' && base.back() != ':') base += '/';
    }
    base += name;
    std::vector<std::string> candidates;
    // With root "Data:Sound" and name "Hit" the order is Data:Sound/Hit.snd.lua, then .wav, .ogg
    // and the bare Data:Sound/Hit. The table key is lower case, but the path keeps the caller's
    // spelling.
    for (const char* ext : kPatchExtensions) candidates.push_back(base + ext);
    candidates.push_back(base); // a name that carries its extension
    for (const std::string& path : candidates) {
        if (FilePath::GetFileType(path.c_str()) != FilePath::Type_File) continue;
        float length = 1.0f;
        bool is3D = false;
        bool loop = false;
        // A sound file may have a side file beside it; the side file alone
        // is a patch as well.
        const std::string side = base + ".snd.lua";
        if (FilePath::GetFileType(side.c_str()) == FilePath::Type_File) ReadSideFile(side, length, is3D, loop);
        // The path that matched only proves that the patch exists; no sound data is read here, so
        // without a side file the length is 1 and the patch is neither 3D nor looping.
        SoundPatch* patch = new SoundPatch(name, length, is3D, loop); // counted; the table's reference
        st.patches.emplace(key, patch);
        return patch;
    }
    st.missing.insert(key);
    return nullptr;
}

// The pointer goes into the channel vector, so it is good only until a channel is added or
// removed. Null means the channel has ended or never existed.
Channel* FindChannel(ChannelHandle handle)
{
    if (!handle.IsValid()) return nullptr;
    for (Channel& c : State::Get().channels) {
        if (c.id == handle.GetId()) return &c;
    }
    return nullptr;
}

float Clamp01(float v)
{
    if (!(v >= 0.0f)) return 0.0f; // NaN too
    return v > 1.0f ? 1.0f : v;
}

void StartFade(Channel& c, float to, float fade)
{
    // A fade starts from the volume of this moment, so one that replaces another midway does not
    // jump. A zero, negative or NaN fade sets the target at once.
    if (fade > 0.0f) {
        c.fadeFrom = c.volume;
        c.fadeTo = to;
        c.fadeTime = fade;
        c.fadeElapsed = 0.0f;
    } else {
        c.volume = to;
        c.fadeFrom = c.fadeTo = to;
        c.fadeTime = c.fadeElapsed = 0.0f;
    }
}

ChannelHandle Play(const SoundPatchRef& patch, bool is3D, const Vector3f& position, float volume, float param,
                   ChannelCallback onEnd, bool unpausable)
{
    State& st = State::Get();
    if (!st.setup || !st.modeSet || !st.mode.enabled || !patch) return ChannelHandle::Invalid;
    // Stopping and paused channels count too until Update removes them: with a channelCount of 2,
    // two channels stopped a moment ago still keep a third from starting.
    if (static_cast<int32_t>(st.channels.size()) >= st.mode.channelCount) return ChannelHandle::Invalid;
    Channel c;
    c.id = st.nextChannelId++;
    // Skips id 0 when the counter wraps after 0xFFFFFFFF.
    if (st.nextChannelId == 0) st.nextChannelId = 1;
    c.patch = patch;
    c.is3D = is3D;
    c.position = position;
    c.volume = c.fadeFrom = c.fadeTo = Clamp01(volume);
    c.param = param;
    c.onEnd = std::move(onEnd);
    c.unpausable = unpausable;
    st.channels.push_back(std::move(c));
    return ChannelHandle(st.channels.back().id);
}

} // namespace

const std::vector<Device>& Interface::GetDevices()
{
    static const std::vector<Device> devices{{"Null", {{"Null"}}}};
    return devices;
}

bool Interface::Setup(const Device& device, SoundManagerInterface* manager, bool loadFiles, bool limitSamples)
{
    State& st = State::Get();
    if (st.setup) {
        dbTracef("SOUND -- Sound library already set up");
        return false;
    }
    const auto& devices = GetDevices();
    if (std::none_of(devices.begin(), devices.end(), [&](const Device& d) { return d.name == device.name; })) {
        dbTracef("SOUND -- Unknown sound device '%s'", device.name.c_str());
        return false;
    }
    st.setup = true;
    st.manager = manager;
    st.loadFiles = loadFiles;
    st.limitSamples = limitSamples;
    // Setup alone plays nothing: Play refuses until SetMode has set this.
    st.modeSet = false;
    st.mode = ModeParams{};
    st.listener = Listener{};
    return true;
}

bool Interface::SetMode(const Mode& mode, const ModeParams& params)
{
    State& st = State::Get();
    if (!st.setup || params.channelCount < 1) return false;
    const auto& modes = GetDevices().front().modes;
    if (std::none_of(modes.begin(), modes.end(), [&](const Mode& m) { return m.name == mode.name; })) return false;
    st.mode = params;
    st.modeSet = true;
    // Fewer channels than are playing: the newest go, without callbacks
    // (their owners asked for a different library).
    if (static_cast<int32_t>(st.channels.size()) > params.channelCount) st.channels.resize(params.channelCount);
    if (!params.enabled) st.channels.clear();
    return true;
}

void Interface::Shutdown()
{
    State& st = State::Get();
    // Channels go without their callbacks, and before the patches are released, as each holds a
    // reference to its patch. The sound root stays, since SoundParamManager sets and clears it,
    // and so does nextChannelId, so new channels count on past the ids in old handles.
    st.channels.clear();
    for (auto& entry : st.patches) entry.second->Release();
    st.patches.clear();
    st.missing.clear();
    st.setup = false;
    st.manager = nullptr;
    st.modeSet = false;
    st.mode = ModeParams{};
    st.listener = Listener{};
    st.categoryLevels[0] = st.categoryLevels[1] = 1.0f;
}

bool Interface::IsSetup()
{
    return State::Get().setup;
}
bool Interface::GetLoadSoundData()
{
    return State::Get().setup && State::Get().loadFiles;
}
bool Interface::GetLimitSamples()
{
    return State::Get().limitSamples;
}
ModeParams Interface::GetModeParams()
{
    return State::Get().mode;
}

bool Interface::SoundPatchExists(const char* name)
{
    return FindPatch(name) != nullptr;
}

bool Interface::SoundPatchPreload(const char* name, const char* context)
{
    (void)context;
    return FindPatch(name) != nullptr;
}

SoundPatchRef Interface::GetSoundPatch(const char* name)
{
    return SoundPatchRef(FindPatch(name));
}

ChannelHandle Interface::ChannelPlay3D(const SoundPatchRef& patch, const Vector3f& position, float volume, float param,
                                       ChannelCallback onEnd, bool unpausable)
{
    return Play(patch, true, position, volume, param, std::move(onEnd), unpausable);
}

ChannelHandle Interface::ChannelPlay(const SoundPatchRef& patch, float volume, float param, ChannelCallback onEnd,
                                     bool unpausable)
{
    return Play(patch, false, Vector3f{}, volume, param, std::move(onEnd), unpausable);
}

bool Interface::ChannelStop(ChannelHandle channel, float fade)
{
    Channel* c = FindChannel(channel);
    // A second stop is refused, so it cannot restart or shorten the fade under way. Even with a
    // fade of 0 the channel stays in the table, at volume 0, until the next Update.
    if (!c || c->stopping) return false;
    c->stopping = true;
    StartFade(*c, 0.0f, fade);
    return true;
}

bool Interface::ChannelSetVolume(ChannelHandle channel, float volume, float fade)
{
    Channel* c = FindChannel(channel);
    // A stopping channel is refused, because a new fade would replace the one towards 0.
    if (!c || c->stopping) return false;
    StartFade(*c, Clamp01(volume), fade);
    return true;
}

bool Interface::ChannelSetPosition(ChannelHandle channel, const Vector3f& position)
{
    Channel* c = FindChannel(channel);
    if (!c) return false;
    c->position = position;
    return true;
}

float Interface::ChannelGetTimePosition(ChannelHandle channel)
{
    const Channel* c = FindChannel(channel);
    return c ? c->time : 0.0f;
}

float Interface::ChannelGetVolume(ChannelHandle channel)
{
    const Channel* c = FindChannel(channel);
    return c ? c->volume : 0.0f;
}

bool Interface::ChannelIsDone(ChannelHandle channel)
{
    // An id that was never given out counts as done, just like one that has ended; a stopped
    // channel is not done until Update has removed it.
    return FindChannel(channel) == nullptr;
}

bool Interface::ChannelIsPlaying(ChannelHandle channel)
{
    const Channel* c = FindChannel(channel);
    return c && !c->paused && !c->held;
}

bool Interface::ChannelIsPaused(ChannelHandle channel)
{
    const Channel* c = FindChannel(channel);
    return c && (c->paused || c->held);
}

// Sets held, which is separate from the paused flag of PauseAllChannels; a channel runs only when
// both are clear. So ResumeAllChannels does not wake a channel paused here, and unpausable does
// not exempt a channel from this call.
bool Interface::ChannelPause(ChannelHandle channel, float fade)
{
    (void)fade;
    Channel* c = FindChannel(channel);
    if (!c || c->held) return false;
    c->held = true;
    return true;
}

bool Interface::ChannelResume(ChannelHandle channel, float fade)
{
    (void)fade;
    Channel* c = FindChannel(channel);
    if (!c || !c->held) return false;
    c->held = false;
    return true;
}

// Pausing takes effect at once; the fade is not modelled (nothing is heard).
void Interface::PauseAllChannels(float fade)
{
    (void)fade;
    for (Channel& c : State::Get().channels) {
        if (!c.unpausable) c.paused = true;
    }
}

void Interface::ResumeAllChannels(float fade)
{
    (void)fade;
    for (Channel& c : State::Get().channels) c.paused = false;
}

void Interface::StopAllChannels(float fade)
{
    for (Channel& c : State::Get().channels) {
        if (c.stopping) continue;
        c.stopping = true;
        StartFade(c, 0.0f, fade);
    }
}

// A step of 0 (or less) settles what is pending: stopped channels end at
// once, whatever their fade. Callers that wait for channels to drain update
// with 0 and rely on this.
void Interface::Update(float timeStep)
{
    State& st = State::Get();
    if (!st.setup) return;
    // Written as a negation so that NaN settles too, like 0 and below.
    const bool settle = !(timeStep > 0.0f);
    const float dt = settle ? 0.0f : timeStep;

    std::vector<Channel> ended;
    for (auto it = st.channels.begin(); it != st.channels.end();) {
        Channel& c = *it;
        bool done = false;
        const bool paused = c.paused || c.held;
        if (!paused) {
            c.time += dt;
            if (c.fadeTime > 0.0f) {
                c.fadeElapsed += dt;
                if (c.fadeElapsed >= c.fadeTime) {
                    c.volume = c.fadeTo;
                    c.fadeTime = c.fadeElapsed = 0.0f;
                } else {
                    // Fading from 1 to 0 over 2 seconds, 0.5 seconds in: 1 + (0 - 1) * 0.25 =
                    // 0.75.
                    c.volume = c.fadeFrom + (c.fadeTo - c.fadeFrom) * (c.fadeElapsed / c.fadeTime);
                }
            }
            if (!c.patch->IsLoopingForever() && c.time >= c.patch->GetLength()) {
                c.time = c.patch->GetLength();
                done = true;
            }
        }
        // A stopped channel ends once its fade is over; a paused one has
        // nothing left to fade.
        if (c.stopping && (c.fadeTime <= 0.0f || paused || settle)) done = true;
        if (done) {
            // Moved out before the erase, so the callback and the patch reference outlive the
            // table entry.
            ended.push_back(std::move(c));
            it = st.channels.erase(it);
        } else {
            ++it;
        }
    }
    // After the table is consistent: a callback may start or stop channels.
    for (Channel& c : ended) {
        // The channel is out of the table by now, so ChannelIsDone is already true for the handle
        // passed and its slot is free for a new Play.
        if (c.onEnd) c.onEnd(ChannelHandle(c.id));
    }
}

void Interface::SetListener(const Vector3f& position, const Vector3f& forward, const Vector3f& up,
                            const Vector3f& velocity)
{
    State& st = State::Get();
    st.listener = Listener{position, forward, up, velocity};
}

Listener Interface::GetListener()
{
    return State::Get().listener;
}

int32_t Interface::GetChannelsInUse()
{
    return static_cast<int32_t>(State::Get().channels.size());
}

int32_t Interface::GetLockedResourcesInUse()
{
    int32_t count = 0;
    for (const auto& entry : State::Get().patches) {
        // The table owns one reference, so a count above 1 means a channel or a caller holds the
        // patch too.
        if (entry.second->GetRefCount() > 1) ++count;
    }
    return count;
}

void Interface::Flush()
{
    auto& patches = State::Get().patches;
    for (auto it = patches.begin(); it != patches.end();) {
        // Only the table holds this patch, so Release gives up the last reference and the entry
        // has to go with it. Patches still held by a channel or a caller stay.
        if (it->second->GetRefCount() == 1) {
            it->second->Release();
            it = patches.erase(it);
        } else {
            ++it;
        }
    }
}

void Interface::SetCategoryLevel(Category category, float level)
{
    const int index = static_cast<int>(category);
    // A category out of range is ignored here and reads as level 0 in the getter.
    if (index < 0 || index >= static_cast<int>(Category::Count)) return;
    State::Get().categoryLevels[index] = Clamp01(level);
}

float Interface::GetCategoryLevel(Category category)
{
    const int index = static_cast<int>(category);
    if (index < 0 || index >= static_cast<int>(Category::Count)) return 0.0f;
    return State::Get().categoryLevels[index];
}

// ---------------------------------------------------- SoundParamManager

bool SoundParamManager::Initialize(const char* root, bool flag)
{
    (void)flag;
    State& st = State::Get();
    // Everything is reset before the new root is checked, so a failed call leaves no root instead
    // of the old one. Missing names are forgotten because they were looked up under the old root.
    st.root.clear();
    st.missing.clear();
    st.paramsReady = false;
    if (!root || !*root || FilePath::GetFileType(root) != FilePath::Type_Folder) return false;
    st.root = root;
    st.paramsReady = true;
    return true;
}

void SoundParamManager::Shutdown()
{
    State& st = State::Get();
    st.root.clear();
    st.missing.clear();
    st.paramsReady = false;
}

bool SoundParamManager::IsInitialized()
{
    return State::Get().paramsReady;
}

const char* SoundParamManager::GetRoot()
{
    // The pointer goes into the state's own string and turns stale when Initialize or Shutdown
    // changes the root.
    return State::Get().root.c_str();
}

// ------------------------------------------------ SoundManagerInterface

namespace {
// Holds a plain pointer that is not deleted here; whoever owns the object has to clear the slot
// with SetInstance(nullptr) before destroying it.
SoundManagerInterface*& InstanceSlot()
{
    static SoundManagerInterface* instance = nullptr;
    return instance;
}
} // namespace

SoundManagerInterface* SoundManagerInterface::Instance()
{
    return InstanceSlot();
}

void SoundManagerInterface::SetInstance(SoundManagerInterface* instance)
{
    InstanceSlot() = instance;
}

} // namespace se
