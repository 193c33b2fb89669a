// The library "Sound": mission scripts (and the developer console in
// developer mode) play and stop single sounds, set the four volume
// modifiers, drive the music and ambient playlists and play music stingers.
// It keeps no sound state: every call goes to the registered sound manager
// (se::SoundManagerInterface::Instance()); without one a call does nothing
// (Sound_Play returns the invalid handle).
//
// Script values: a channel handle is a number (the handle's 32 bits, read
// and written as a signed 32-bit number so that every handle goes there and
// back); a playlist is PC_Music (0) or PC_Ambient (1), any other value is a
// wrong argument. Volumes and modifiers lie in 0..1 and fade times are not
// negative; anything else, not-a-number too, is the script's error and
// reaches no sound.
#include "Engine/Debug/Debug.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Script/LuaTypedBinding.h"
#include "Engine/Sim/World.h"
#include "Engine/Sim/Zarv.h"
#include "Engine/Sim/ZarvEventSystem.h"
#include "Engine/Sound/SoundManagerInterface.h"
#include "Engine/Sound/SoundTypes.h"
#include "Src/Lua/ScriptLibraries.h"

#include <cstdint>
#include <functional>
#include <utility>

// The library's names live in a namespace of their own: the library's
// sources are compiled in shared batches.
namespace SoundLua {

// A playlist as scripts name it.
struct Playlist {
    int32_t value = se::SoundManagerInterface::kMusicPlaylist;
};

} // namespace SoundLua

template <>
struct LuaBinding::ParmTraits<SoundLua::Playlist> {
    static constexpr const char* kTypeName = "unknown";
    // A whole number (within the binding's tolerance) that names a playlist.
    static bool Pop(SoundLua::Playlist& value, lua_State* state, int index)
    {
        int number = 0;
        if (!ParmTraits<int>::Pop(number, state, index)) return false;
        if (number != se::SoundManagerInterface::kMusicPlaylist &&
            number != se::SoundManagerInterface::kAmbientPlaylist) {
            return false;
        }
        value.value = number;
        return true;
    }
};

namespace SoundLua {
namespace {

se::SoundManagerInterface* Manager()
{
    return se::SoundManagerInterface::Instance();
}

long HandleToScript(se::ChannelHandle handle)
{
    return static_cast<int32_t>(handle.GetId());
}

se::ChannelHandle HandleFromScript(long value)
{
    return se::ChannelHandle(static_cast<uint32_t>(static_cast<int32_t>(value)));
}

// Also false for not-a-number.
bool InUnitRange(float value)
{
    return value >= 0.0f && value <= 1.0f;
}

bool IsSkipping()
{
    World* world = LuaSoundLib::GetWorld();
    return world != nullptr && world->GetZarv().GetEventSystem().IsSkipping();
}

long Play(const char* name)
{
    // A skipped scene stays silent.
    if (IsSkipping()) return HandleToScript(se::ChannelHandle::Invalid);
    se::SoundManagerInterface* manager = Manager();
    if (manager == nullptr) return HandleToScript(se::ChannelHandle::Invalid);
    const se::SoundPatchRef patch = manager->GetSoundPatch(name);
    return HandleToScript(manager->Play2D(patch, se::ChannelCallback(), 0.0f));
}

void Stop(long handle)
{
    if (se::SoundManagerInterface* manager = Manager()) manager->StopChannel(HandleFromScript(handle), 0.0f);
}

void SetSoundVolume(long handle, float volume, float fadeTime)
{
    if (!InUnitRange(volume) || !(fadeTime >= 0.0f)) {
        LuaBinding::Exception::ThrowMessage("Invalid parameters.  Volume must have range [0.0, 1.0] and fadeTime "
                                            "must be greater then or equal to zero");
    }
    if (se::SoundManagerInterface* manager = Manager()) {
        manager->SetChannelVolume(HandleFromScript(handle), volume, fadeTime);
    }
}

void CheckModifier(float multiplier, const char* group)
{
    if (!InUnitRange(multiplier)) {
        LuaBinding::Exception::ThrowMessage(
            "Error setting %s volume modifier - multiplier must be in the [0.0, 1.0] range", group);
    }
}

void SetModifierAmbient(float multiplier)
{
    CheckModifier(multiplier, "ambient");
    if (se::SoundManagerInterface* manager = Manager()) manager->SetAmbientVolumeModifier(multiplier);
}

void SetModifierMusic(float multiplier)
{
    CheckModifier(multiplier, "music");
    if (se::SoundManagerInterface* manager = Manager()) manager->SetMusicVolumeModifier(multiplier);
}

void SetModifierSfx(float multiplier)
{
    CheckModifier(multiplier, "sfx");
    if (se::SoundManagerInterface* manager = Manager()) manager->SetSfxVolumeModifier(multiplier);
}

void SetModifierVoice(float multiplier)
{
    CheckModifier(multiplier, "voice");
    if (se::SoundManagerInterface* manager = Manager()) manager->SetVoiceVolumeModifier(multiplier);
}

void ResetModifiers()
{
    if (se::SoundManagerInterface* manager = Manager()) manager->ResetVolumeModifiers();
}

void PlaylistStart(Playlist playlist)
{
    if (se::SoundManagerInterface* manager = Manager()) manager->StartPlaylist(playlist.value);
}

void PlaylistStop(Playlist playlist)
{
    if (se::SoundManagerInterface* manager = Manager()) manager->StopPlaylist(playlist.value);
}

void PlaylistClear(Playlist playlist)
{
    if (se::SoundManagerInterface* manager = Manager()) manager->ClearPlaylist(playlist.value);
}

void PlaylistAddTrack(Playlist playlist, const char* track)
{
    se::SoundManagerInterface* manager = Manager();
    if (manager == nullptr) return;
    // The playlist goes on with the tracks it has: the script need not end.
    if (!manager->AddPlaylistTrack(playlist.value, track)) {
        dbWarningf(DB_CODE("ZARV"), "Failed to add track '%s' to playlist", track);
    }
}

void PlaylistSetSilence(Playlist playlist, float minimum, float maximum)
{
    se::SoundManagerInterface* manager = Manager();
    if (manager == nullptr) return;
    if (!manager->SetPlaylistSilence(playlist.value, minimum, maximum)) {
        LuaBinding::Exception::ThrowMessage("Invalid min/max parameters.");
    }
}

void PlaylistSetOrder(Playlist playlist, bool ordered)
{
    if (se::SoundManagerInterface* manager = Manager()) manager->SetPlaylistOrdered(playlist.value, ordered);
}

void PlaylistSetLooping(Playlist playlist, bool looping)
{
    if (se::SoundManagerInterface* manager = Manager()) manager->SetPlaylistLooping(playlist.value, looping);
}

void PlaylistMute(Playlist playlist)
{
    if (se::SoundManagerInterface* manager = Manager()) (void)manager->MutePlaylist(playlist.value);
}

void PlaylistUnmute(Playlist playlist)
{
    se::SoundManagerInterface* manager = Manager();
    if (manager == nullptr) return;
    if (!manager->UnmutePlaylist(playlist.value)) {
        LuaBinding::Exception::ThrowMessage("Mismatched mute/unmute calls.");
    }
}

void PlaylistPlayNow(Playlist playlist, const char* track)
{
    if (se::SoundManagerInterface* manager = Manager()) manager->PlayPlaylistTrackNow(playlist.value, track);
}

void PlayStinger(const char* track)
{
    if (se::SoundManagerInterface* manager = Manager()) {
        manager->PlayStinger(se::SoundManagerInterface::kMusicPlaylist, track);
    }
}

template <class Signature>
void Bind(LuaLibrary& library, LuaConfig& config, const char* name, std::function<Signature> function)
{
    library.StoreLuaBindingObj(config, LuaBinding::MakeObj<Signature>(config, name, std::move(function)));
}

} // namespace
} // namespace SoundLua

bool LuaSoundLib::Register(LuaConfig& config)
{
    using namespace SoundLua;
    config.SetNumber("PC_Music", se::SoundManagerInterface::kMusicPlaylist);
    config.SetNumber("PC_Ambient", se::SoundManagerInterface::kAmbientPlaylist);
    Bind<long(const char*)>(*this, config, "Sound_Play", Play);
    Bind<void(long)>(*this, config, "Sound_Stop", Stop);
    Bind<void(long, float, float)>(*this, config, "Sound_SetSoundVolume", SetSoundVolume);
    Bind<void(float)>(*this, config, "Sound_SetVolumeModifierAmbient", SetModifierAmbient);
    Bind<void(float)>(*this, config, "Sound_SetVolumeModifierMusic", SetModifierMusic);
    Bind<void(float)>(*this, config, "Sound_SetVolumeModifierSfx", SetModifierSfx);
    Bind<void(float)>(*this, config, "Sound_SetVolumeModifierVoice", SetModifierVoice);
    Bind<void()>(*this, config, "Sound_VolumeModifiersReset", ResetModifiers);
    Bind<void(Playlist)>(*this, config, "Sound_PlaylistStart", PlaylistStart);
    Bind<void(Playlist)>(*this, config, "Sound_PlaylistStop", PlaylistStop);
    Bind<void(Playlist)>(*this, config, "Sound_PlaylistClear", PlaylistClear);
    Bind<void(Playlist, const char*)>(*this, config, "Sound_PlaylistAddTrack", PlaylistAddTrack);
    Bind<void(Playlist, float, float)>(*this, config, "Sound_PlaylistSetSilence", PlaylistSetSilence);
    Bind<void(Playlist, bool)>(*this, config, "Sound_PlaylistSetorder", PlaylistSetOrder);
    Bind<void(Playlist, bool)>(*this, config, "Sound_PlaylistSetLooping", PlaylistSetLooping);
    Bind<void(Playlist)>(*this, config, "Sound_PlaylistMute", PlaylistMute);
    Bind<void(Playlist)>(*this, config, "Sound_PlaylistUnMute", PlaylistUnmute);
    Bind<void(Playlist, const char*)>(*this, config, "Sound_PlaylistPlayNow", PlaylistPlayNow);
    Bind<void(const char*)>(*this, config, "Sound_PlayStinger", PlayStinger);
    return true;
}

bool LuaSoundLib::Unregister(LuaConfig& config)
{
    return NamedScriptLibrary::Unregister(config);
}
