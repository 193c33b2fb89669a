// The sound manager: life cycle, plays, emitters, listener, pause and
// volumes. Playlist files are read in SoundManager_Files.cpp, the players
// themselves live in SoundManager_Playlist.cpp.
#include "Src/App/SoundManager.h"

#include "Engine/Debug/Debug.h"
#include "Engine/Sound/SoundEntityList.h"
#include "Engine/Sound/SoundInterface.h"
#include "Engine/Sound/SoundParamManager.h"
#include "Src/App/SoundManagerPlaylist.h"

#include <cmath>

namespace {

// Passes the game's sound calls on to the sound library, adding volumes, a pause count and
// listener motion that live together in one State object. One-shot plays go straight to the
// library with the volume worked out at the call, while emitters and playlists are held here and
// advance when Update runs unpaused. SetListener stores the listener and derives its velocity; the
// next Update hands both to the library before the emitters use the position. Initialise registers
// the manager last and Shutdown deletes it last, so library callbacks find it alive in between.
bool InUnitRange(float v)
{
    return v >= 0.0f && v <= 1.0f;
} // NaN fails both

// Also the point the first SetListener after a start or a Reset measures its movement from, so
// that first velocity is often large and gets cut to the maximum speed.
constexpr se::Vector3f kListenerStartPosition{0.0f, 1000.0f, 0.0f};
// Copied straight into the stored vector without NegateZ, so it is already in the library's
// handedness: (0, 0, 1) here equals a caller's forward of (0, 0, -1).
constexpr se::Vector3f kListenerStartForward{0.0f, 0.0f, 1.0f};
constexpr se::Vector3f kListenerStartUp{0.0f, 1.0f, 0.0f};

se::Vector3f NegateZ(const se::Vector3f& v)
{
    return {v.x, v.y, -v.z};
}

} // namespace

struct SoundManager::State {
    // The application flag as Update last saw it. While it is false, the inactive application
    // itself holds one count of pauseCount.
    bool active = true;
    // Pauses still open, from PauseAll callers and from the inactive application together.
    // ResumeAll keeps it from going below 0.
    int32_t pauseCount = 0;
    float ambientVolume = 0.75f;
    float musicVolume = 0.5f;
    float sfxVolume = 0.75f;
    float voiceVolume = 0.5f;
    se::Vector3f listenerPosition = kListenerStartPosition;
    se::Vector3f listenerForward = kListenerStartForward; // z negated
    se::Vector3f listenerUp = kListenerStartUp;           // z negated
    se::Vector3f listenerVelocity;
    se::SoundEntityList emitters;
    PlaylistPlayer ambient; // PC_Ambient
    PlaylistPlayer music;   // PC_Music
    // Bounds for the length of listenerVelocity, in world units per second. The minimum must stay
    // above 0, because it also serves as the speed of a listener at rest.
    float minListenerSpeed = 0.0001f;
    float maxListenerSpeed = 1000.0f;
    // Reset puts this one back to 1, while the four modifiers below survive a Reset and need
    // ResetModifiers.
    float sfxFactor = 1.0f;
    float ambientModifier = 1.0f;
    float musicModifier = 1.0f;
    float sfxModifier = 1.0f;
    float voiceModifier = 1.0f;
};

SoundManager::SoundManager() : m_state(std::make_unique<State>())
{
    // Different draws for the two players, so they do not fall silent in
    // step.
    m_state->ambient.SeedRandom(2);
    // Players start with a volume of their own (0.75), which differs from the stored music volume.
    // Without this call music would stay at 0.75 instead of 1.0 * 0.5 = 0.5 until something set
    // its volume.
    ApplyPlaylistVolumes();
}

// Defined here and not in the header, because unique_ptr needs the complete State to delete it.
SoundManager::~SoundManager() = default;

// Holds the owning pointer; the interface's registry has just a raw one. The two must be set and
// cleared together, as Initialise and Shutdown do.
std::unique_ptr<SoundManager>& SoundManager::Owner()
{
    static std::unique_ptr<SoundManager> owner;
    return owner;
}

SoundManager* SoundManager::Instance()
{
    // Gives null both when nothing is registered and when the registered object is some other
    // implementation of the interface.
    return dynamic_cast<SoundManager*>(se::SoundManagerInterface::Instance());
}

// ---------------------------------------------------------------- life cycle

bool SoundManager::Initialise(bool soundsDisabled, bool noFiles, int32_t channelCount, bool limitSamples)
{
    // Tests the registry and not Owner(), so a different implementation that is already registered
    // also blocks start-up.
    if (se::SoundManagerInterface::Instance()) return false;
    const std::vector<se::Device>& devices = se::Interface::GetDevices();
    if (devices.empty() || devices.front().modes.empty()) return false;
    const se::Device& device = devices.front();

    std::unique_ptr<SoundManager> manager(new SoundManager()); // private constructor
    // The library receives the manager's address before registration. Moving the unique_ptr into
    // Owner() later does not move the object, so that address stays good.
    if (!se::Interface::Setup(device, manager.get(), !noFiles, limitSamples)) return false;

    se::ModeParams params;
    params.enabled = !soundsDisabled;
    params.channelCount = channelCount;
    if (!se::Interface::SetMode(device.modes.front(), params)) {
        // From here on the library is set up, so each failure has to shut it down before the local
        // unique_ptr deletes the manager whose address it was given.
        se::Interface::Shutdown();
        return false;
    }
    if (!se::SoundParamManager::Initialize(kSoundRoot, false)) {
        dbTracef("SOUND -- Unable to set sound root path, %s", kSoundRoot);
        se::Interface::Shutdown();
        return false;
    }

    manager->m_state->ambient.SetRootFolder(kMusicRoot);
    manager->m_state->music.SetRootFolder(kMusicRoot);
    // Called through the local pointer because Instance() is still null here. The result is
    // ignored on purpose of control flow: a failed read does not fail start-up.
    manager->LoadChannelSettings(kChannelSettingsFile);

    Owner() = std::move(manager);
    // Registration comes after the last step that can fail, so Instance() does not hand out a
    // half-built manager.
    se::SoundManagerInterface::SetInstance(Owner().get());
    if (soundsDisabled) {
        if (noFiles) {
            dbTracef("SOUND -- Initialized with sounds disabled and no files loaded");
        } else {
            dbTracef("SOUND -- Initialized with sounds disabled but files beging loaded");
        }
    }
    return true;
}

void SoundManager::Shutdown()
{
    SoundManager* manager = Instance();
    // Leaves a manager alone that Initialise did not create, and makes a second Shutdown do
    // nothing.
    if (!manager || manager != Owner().get()) return;
    manager->Reset();
    manager->StopAll(0.0f);
    DrainChannels("shutdown", false);
    // Whatever still plays goes now, without its end callback, so nothing
    // calls into the manager once it is gone.
    se::SoundParamManager::Shutdown();
    se::Interface::Shutdown();
    // The registry is cleared before the object is deleted; the other way round Instance() would
    // cast a dangling pointer.
    se::SoundManagerInterface::SetInstance(nullptr);
    Owner().reset();
}

bool SoundManager::DrainChannels(const char* what, bool untilNoLockedResources)
{
    // Conditions are tested before each update, so nothing is updated when no channel is in use.
    // With untilNoLockedResources the wait also ends once no locked resources remain, even if
    // channels are still in use.
    for (int32_t pass = 0; pass < kMaxDrainUpdates; ++pass) {
        const bool channels = se::Interface::GetChannelsInUse() > 0;
        const bool locked = se::Interface::GetLockedResourcesInUse() > 0;
        if (!channels || (untilNoLockedResources && !locked)) return true;
        // Updates the library directly and not through SoundManager::Update, so playlists and
        // emitters do not advance and start new sounds during the wait.
        se::Interface::Update(0.0f);
    }
    // The loop tests before it updates, so the effect of its last update is seen only here.
    const bool done = se::Interface::GetChannelsInUse() == 0;
    if (!done) {
        dbTracef("SOUND -- %d channels still in use after %d updates at %s; not waiting any longer",
                 se::Interface::GetChannelsInUse(), kMaxDrainUpdates, what);
    }
    return done;
}

// ------------------------------------------------ se::SoundManagerInterface

void SoundManager::PreloadSound(const char* name, const char* context)
{
    se::Interface::SoundPatchPreload(name, context);
}

se::SoundPatchRef SoundManager::GetSoundPatch(const char* name)
{
    return se::Interface::GetSoundPatch(name);
}

se::ChannelHandle SoundManager::Play3D(const se::SoundPatchRef& patch, const se::Vector3f& position,
                                       se::ChannelCallback onEnd)
{
    // A refused play drops onEnd without calling it, so a caller waiting for the callback must
    // check the handle. Play2D and PlayVoice do the same.
    if (IsPaused()) return se::ChannelHandle::Invalid;
    // The volume is fixed at this moment; a later SetSfxVolume does not reach the channel through
    // this class.
    return se::Interface::ChannelPlay3D(patch, position, GetSfxVolume(), 0.0f, std::move(onEnd), false);
}

se::ChannelHandle SoundManager::Play2D(const se::SoundPatchRef& patch, se::ChannelCallback onEnd, float param)
{
    if (IsPaused()) return se::ChannelHandle::Invalid;
    return se::Interface::ChannelPlay(patch, GetSfxVolume(), param, std::move(onEnd), false);
}

se::ChannelHandle SoundManager::PlayVoice(const se::SoundPatchRef& patch, se::ChannelCallback onEnd, float param)
{
    if (IsPaused()) return se::ChannelHandle::Invalid;
    return se::Interface::ChannelPlay(patch, GetVoiceVolume(), param, std::move(onEnd), false);
}

void SoundManager::StopChannel(se::ChannelHandle channel, float fade)
{
    se::Interface::ChannelStop(channel, fade);
}

void SoundManager::SetChannelVolume(se::ChannelHandle channel, float volume, float fade)
{
    se::Interface::ChannelSetVolume(channel, volume, fade);
}

void SoundManager::SetChannelPosition(se::ChannelHandle channel, const se::Vector3f& position)
{
    se::Interface::ChannelSetPosition(channel, position);
}

float SoundManager::GetChannelTime(se::ChannelHandle channel)
{
    return se::Interface::ChannelGetTimePosition(channel);
}

bool SoundManager::IsChannelDone(se::ChannelHandle channel)
{
    return se::Interface::ChannelIsDone(channel);
}

// ------------------------------------------------------------------ emitters

se::SoundEntityHandle SoundManager::AddEmitter(const se::SoundPatchRef& patch, const se::Vector3f& position)
{
    // An empty patch must be turned away first, since the checks below dereference it.
    if (!patch) return se::SoundEntityHandle::Invalid;
    if (!patch->Get3D()) {
        dbWarningf(DB_CODE("SND"), "Playing a 2D sound through the 3D emitter interface, %s", patch->GetName().c_str());
    }
    if (!patch->IsLoopingForever()) {
        dbWarningf(DB_CODE("SND"), "Playing a non-looping sound through the 3D emitter interface, %s",
                   patch->GetName().c_str());
    }
    return m_state->emitters.Add(patch, position);
}

bool SoundManager::SetEmitterPosition(se::SoundEntityHandle emitter, const se::Vector3f& position)
{
    // The handle is tested first, so the invalid handle AddEmitter may return can be passed back
    // in and simply gives false. The other emitter calls follow the same pattern.
    return emitter.IsValid() && m_state->emitters.SetPosition(emitter, position);
}

bool SoundManager::SetEmitterVelocity(se::SoundEntityHandle emitter, const se::Vector3f& velocity)
{
    return emitter.IsValid() && m_state->emitters.SetVelocity(emitter, velocity);
}

bool SoundManager::SetEmitterHeading(se::SoundEntityHandle emitter, const se::Vector3f& heading)
{
    return emitter.IsValid() && m_state->emitters.SetHeading(emitter, heading);
}

bool SoundManager::SetEmitterMute(se::SoundEntityHandle emitter, bool mute)
{
    return emitter.IsValid() && m_state->emitters.SetMute(emitter, mute);
}

bool SoundManager::IsEmitterValid(se::SoundEntityHandle emitter)
{
    return emitter.IsValid() && m_state->emitters.IsValid(emitter);
}

void SoundManager::RemoveEmitter(se::SoundEntityHandle emitter)
{
    if (emitter.IsValid()) m_state->emitters.Remove(emitter);
}

// ------------------------------------------------------------------ listener

void SoundManager::SetListener(const se::Vector3f& position, const se::Vector3f& forward, const se::Vector3f& up,
                               float timeStep)
{
    State& st = *m_state;
    // Guards the division below; a NaN time step also fails the comparison and becomes 0.001.
    const float dt = timeStep > 0.0f ? timeStep : 0.001f;
    // Needs the previous position, so it must run before listenerPosition is overwritten further
    // down.
    se::Vector3f v{(position.x - st.listenerPosition.x) / dt, (position.y - st.listenerPosition.y) / dt,
                   (position.z - st.listenerPosition.z) / dt};
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // A listener that did not move, or one whose position is not a number
    // (a camera gone wrong), gets the smallest speed; the library's Doppler
    // maths never sees 0 or NaN.
    if (length == 0.0f || !std::isfinite(length)) {
        v = {st.minListenerSpeed, 0.0f, 0.0f};
    } else if (length < st.minListenerSpeed || length > st.maxListenerSpeed) {
        // Scales the length and keeps the direction. Moving from the start position (0, 1000, 0)
        // to the origin in 0.1 s gives (0, -10000, 0); the scale is 1000 / 10000 = 0.1 and the
        // result (0, -1000, 0).
        const float scale = (length < st.minListenerSpeed ? st.minListenerSpeed : st.maxListenerSpeed) / length;
        v = {v.x * scale, v.y * scale, v.z * scale};
    }
    st.listenerVelocity = v;
    st.listenerPosition = position;
    st.listenerForward = NegateZ(forward);
    st.listenerUp = NegateZ(up);
}

// --------------------------------------------------------------------- pause

void SoundManager::PauseAll(float fade)
{
    // Nested pauses just raise the count, so their fade is not used. Two pauses followed by one
    // resume leave the count at 1 and the sound paused.
    if (++m_state->pauseCount != 1) return;
    se::Interface::PauseAllChannels(fade);
    m_state->emitters.StopAll();
}

void SoundManager::ResumeAll(float fade)
{
    State& st = *m_state;
    --st.pauseCount;
    // An unmatched resume is put back to 0 and returns early, so it neither resumes the library
    // nor cancels a later pause.
    if (st.pauseCount < 0) {
        st.pauseCount = 0;
        return;
    }
    if (st.pauseCount == 0) se::Interface::ResumeAllChannels(fade);
}

int32_t SoundManager::GetPauseCount() const
{
    return m_state->pauseCount;
}
bool SoundManager::IsPaused() const
{
    return m_state->pauseCount > 0;
}

// ----------------------------------------------------------- frame, reset

void SoundManager::Update(float timeStep, bool active)
{
    State& st = *m_state;
    // Sent on paused frames too, and before the emitters are updated for the same position.
    se::Interface::SetListener(st.listenerPosition, st.listenerForward, st.listenerUp, st.listenerVelocity);
    // Acts on a change of the flag, not on its value, so the application adds one pause at most.
    // If a script already holds a pause, losing and regaining focus takes the count 1, 2, 1 and
    // the sound stays paused.
    if (active != st.active) {
        st.active = active;
        if (active) {
            ResumeAll(1.0f);
        } else {
            PauseAll(1.0f);
        }
    }
    // Tested after the flag is handled, so a frame that pauses already skips emitters and
    // playlists, and a playlist's silence does not count down meanwhile.
    if (!IsPaused()) {
        // Effects volume is passed in on each unpaused frame, so volume changes reach emitters
        // without a new play.
        st.emitters.CameraUpdate(st.listenerPosition, kEmitterChannels, GetSfxVolume());
        st.ambient.Update(timeStep);
        st.music.Update(timeStep);
    }
    // Runs while paused as well, so the library keeps being updated.
    se::Interface::Update(timeStep);
}

void SoundManager::Reset()
{
    State& st = *m_state;
    st.emitters.Clear();
    st.listenerPosition = kListenerStartPosition;
    st.listenerForward = kListenerStartForward;
    st.listenerUp = kListenerStartUp;
    st.listenerVelocity = se::Vector3f{};
    // An inactive application keeps its one count. With 0 here, the ResumeAll on return would
    // count as unmatched and leave the library's channels paused.
    st.pauseCount = st.active ? 0 : 1;
    for (PlaylistPlayer* player : {&st.ambient, &st.music}) {
        player->Clear();
        player->PopAllMutes();
    }
    st.sfxFactor = 1.0f;
}

void SoundManager::StopAll(float fade)
{
    State& st = *m_state;
    // The sources are stopped before the channels, so that no playlist or emitter carries on with
    // its next sound after the channels have gone.
    st.ambient.Stop();
    st.music.Stop();
    st.emitters.StopAll();
    se::Interface::StopAllChannels(fade);
    DrainChannels("stop all", true);
}

void SoundManager::Flush()
{
    se::Interface::Flush();
}

// -------------------------------------------------------------------- volumes

void SoundManager::ApplyPlaylistVolumes()
{
    // Players keep their own copy of the effective volume, so it must be pushed to them whenever a
    // stored volume or modifier changes.
    m_state->ambient.SetVolume(GetAmbientVolume());
    m_state->music.SetVolume(GetMusicVolume());
}

void SoundManager::SetAmbientVolume(float volume)
{
    if (!InUnitRange(volume)) return;
    m_state->ambientVolume = volume;
    m_state->ambient.SetVolume(GetAmbientVolume());
}

void SoundManager::SetMusicVolume(float volume)
{
    if (!InUnitRange(volume)) return;
    m_state->musicVolume = volume;
    m_state->music.SetVolume(GetMusicVolume());
}

void SoundManager::SetSfxVolume(float volume)
{
    // Nothing to push, unlike ambient and music: GetSfxVolume is evaluated at each play and in
    // Update.
    if (InUnitRange(volume)) m_state->sfxVolume = volume;
}

void SoundManager::SetVoiceVolume(float volume)
{
    if (InUnitRange(volume)) m_state->voiceVolume = volume;
}

void SoundManager::SetAmbientModifier(float multiplier)
{
    // Stored without a range check, unlike the volumes.
    m_state->ambientModifier = multiplier;
    if (InUnitRange(m_state->ambientVolume)) m_state->ambient.SetVolume(GetAmbientVolume());
}

void SoundManager::SetMusicModifier(float multiplier)
{
    m_state->musicModifier = multiplier;
    if (InUnitRange(m_state->musicVolume)) m_state->music.SetVolume(GetMusicVolume());
}

void SoundManager::SetSfxModifier(float multiplier)
{
    m_state->sfxModifier = multiplier;
}
void SoundManager::SetVoiceModifier(float multiplier)
{
    m_state->voiceModifier = multiplier;
}

void SoundManager::ResetModifiers()
{
    // Goes through the setters and not the fields, so both playlist players hear the change at
    // once. The effects factor is left as it is.
    SetAmbientModifier(1.0f);
    SetMusicModifier(1.0f);
    SetSfxModifier(1.0f);
    SetVoiceModifier(1.0f);
}

void SoundManager::SetSfxFactor(float factor)
{
    m_state->sfxFactor = factor;
}
void SoundManager::ResetSfxFactor()
{
    m_state->sfxFactor = 1.0f;
}

float SoundManager::GetAmbientVolume() const
{
    return m_state->ambientModifier * m_state->ambientVolume;
}
float SoundManager::GetMusicVolume() const
{
    return m_state->musicModifier * m_state->musicVolume;
}
float SoundManager::GetSfxVolume() const
{
    // Worked out afresh and not clamped. With modifier 1, volume 0.75 and factor 0.5 the result is
    // 0.375.
    return m_state->sfxModifier * m_state->sfxVolume * m_state->sfxFactor;
}
float SoundManager::GetVoiceVolume() const
{
    return m_state->voiceModifier * m_state->voiceVolume;
}
float SoundManager::GetAmbientVolumeSetting() const
{
    // Leaves the modifier out, so that saving this value does not make a scene's temporary change
    // permanent.
    return m_state->ambientVolume;
}
float SoundManager::GetMusicVolumeSetting() const
{
    return m_state->musicVolume;
}
float SoundManager::GetSfxVolumeSetting() const
{
    return m_state->sfxVolume;
}
float SoundManager::GetVoiceVolumeSetting() const
{
    return m_state->voiceVolume;
}

se::Vector3f SoundManager::GetListenerPosition() const
{
    return m_state->listenerPosition;
}
se::Vector3f SoundManager::GetListenerForward() const
{
    return m_state->listenerForward;
}
se::Vector3f SoundManager::GetListenerUp() const
{
    return m_state->listenerUp;
}
se::Vector3f SoundManager::GetListenerVelocity() const
{
    return m_state->listenerVelocity;
}

// ------------------------------------------------------------------ playlists

PlaylistPlayer* SoundManager::Player(PlaylistChannel channel)
{
    // The int32_t overloads cast script numbers to the enum unchecked, so other values do arrive
    // here and fall through to null. Callers must test the result.
    switch (channel) {
    case PC_Music: return &m_state->music;
    case PC_Ambient: return &m_state->ambient;
    }
    return nullptr;
}

const PlaylistPlayer* SoundManager::GetPlaylist(PlaylistChannel channel) const
{
    // Shares the one switch with the non-const version. The cast is harmless because Player
    // changes nothing and the result is const again.
    return const_cast<SoundManager*>(this)->Player(channel);
}

void SoundManager::ClearPlaylist(PlaylistChannel channel)
{
    if (PlaylistPlayer* p = Player(channel)) p->Clear();
}

bool SoundManager::AddTrack(PlaylistChannel channel, const char* name)
{
    PlaylistPlayer* p = Player(channel);
    // False covers both an unknown channel and a track the player did not accept.
    return p && p->AddTrack(name);
}

bool SoundManager::SetSilence(PlaylistChannel channel, float minimum, float maximum)
{
    PlaylistPlayer* p = Player(channel);
    return p && p->SetSilence(minimum, maximum);
}

void SoundManager::SetInOrder(PlaylistChannel channel, bool inOrder)
{
    // The two settings are bits in one flag word of the player, so order and looping change
    // independently.
    if (PlaylistPlayer* p = Player(channel)) p->SetFlag(PlaylistPlayer::Flag_InOrder, inOrder);
}

void SoundManager::SetLoop(PlaylistChannel channel, bool loop)
{
    if (PlaylistPlayer* p = Player(channel)) p->SetFlag(PlaylistPlayer::Flag_Loop, loop);
}

void SoundManager::StartPlaylist(PlaylistChannel channel)
{
    if (PlaylistPlayer* p = Player(channel)) p->Start();
}

void SoundManager::StopPlaylist(PlaylistChannel channel)
{
    if (PlaylistPlayer* p = Player(channel)) p->Stop();
}

void SoundManager::PlayTrack(PlaylistChannel channel, const char* name)
{
    if (PlaylistPlayer* p = Player(channel)) p->PlayTrack(name);
}

void SoundManager::PlayInterrupt(PlaylistChannel channel, const char* name)
{
    if (PlaylistPlayer* p = Player(channel)) p->PlayInterrupt(name);
}

bool SoundManager::MutePlaylist(PlaylistChannel channel)
{
    PlaylistPlayer* p = Player(channel);
    // True means one mute was added, which the caller balances with one UnmutePlaylist; Reset
    // drops whatever mutes are left.
    return p && p->Mute();
}

bool SoundManager::UnmutePlaylist(PlaylistChannel channel)
{
    PlaylistPlayer* p = Player(channel);
    return p && p->Unmute();
}
