#pragma once
// The interface through which the game and the engine ask for sounds. The
// program implements it (its sound manager) and registers one instance;
// callers reach it through Instance() and must cope with null (no sound
// manager yet, or sound start-up failed).
//
// Operations are declared in the order of the library's interface; the
// destructor sits between IsChannelDone and PlayVoice on purpose.
#include "Engine/Sound/SoundTypes.h"

#include <cstdint>

namespace se {

class SoundManagerInterface {
public:
    // The registered instance, null when none. Not owned by the library.
    static SoundManagerInterface* Instance();
    // Registers (or with null, clears) the instance.
    static void SetInstance(SoundManagerInterface* instance);

    virtual void PreloadSound(const char* name, const char* context) = 0;
    virtual SoundPatchRef GetSoundPatch(const char* name) = 0;
    virtual ChannelHandle Play3D(const SoundPatchRef& patch, const Vector3f& position, ChannelCallback onEnd) = 0;
    virtual ChannelHandle Play2D(const SoundPatchRef& patch, ChannelCallback onEnd, float param) = 0;
    virtual void StopChannel(ChannelHandle channel, float fade) = 0;
    virtual void SetChannelVolume(ChannelHandle channel, float volume, float fade) = 0;
    virtual void SetChannelPosition(ChannelHandle channel, const Vector3f& position) = 0;
    virtual SoundEntityHandle AddEmitter(const SoundPatchRef& patch, const Vector3f& position) = 0;
    virtual bool SetEmitterPosition(SoundEntityHandle emitter, const Vector3f& position) = 0;
    virtual bool SetEmitterVelocity(SoundEntityHandle emitter, const Vector3f& velocity) = 0;
    virtual bool SetEmitterHeading(SoundEntityHandle emitter, const Vector3f& heading) = 0;
    virtual bool SetEmitterMute(SoundEntityHandle emitter, bool mute) = 0;
    virtual bool IsEmitterValid(SoundEntityHandle emitter) = 0;
    virtual void RemoveEmitter(SoundEntityHandle emitter) = 0;
    virtual void SetListener(const Vector3f& position, const Vector3f& forward, const Vector3f& up, float timeStep) = 0;
    virtual void PauseAll(float fade) = 0;
    virtual void ResumeAll(float fade) = 0;
    virtual float GetChannelTime(ChannelHandle channel) = 0;
    virtual bool IsChannelDone(ChannelHandle channel) = 0;
    virtual ~SoundManagerInterface() = default;
    virtual ChannelHandle PlayVoice(const SoundPatchRef& patch, ChannelCallback onEnd, float param) = 0;

    // ---- Volume modifiers and playlists, for scripts ---------------------
    // A playlist is chosen by number: kMusicPlaylist or kAmbientPlaylist;
    // any other number chooses none (nothing happens, false). A manager
    // without these does nothing and answers false.
    static constexpr int32_t kMusicPlaylist = 0;
    static constexpr int32_t kAmbientPlaylist = 1;
    // Modifiers 0..1 of the ambient, music, effects and voice volumes.
    virtual void SetAmbientVolumeModifier(float multiplier) { (void)multiplier; }
    virtual void SetMusicVolumeModifier(float multiplier) { (void)multiplier; }
    virtual void SetSfxVolumeModifier(float multiplier) { (void)multiplier; }
    virtual void SetVoiceVolumeModifier(float multiplier) { (void)multiplier; }
    // All four back to 1.
    virtual void ResetVolumeModifiers() {}
    virtual void StartPlaylist(int32_t playlist) { (void)playlist; }
    virtual void StopPlaylist(int32_t playlist) { (void)playlist; }
    virtual void ClearPlaylist(int32_t playlist) { (void)playlist; }
    // False when the track names no sound.
    virtual bool AddPlaylistTrack(int32_t playlist, const char* track)
    {
        (void)playlist;
        (void)track;
        return false;
    }
    // Seconds of silence between tracks; false (no change) when the minimum
    // is negative or the maximum below it.
    virtual bool SetPlaylistSilence(int32_t playlist, float minimum, float maximum)
    {
        (void)playlist;
        (void)minimum;
        (void)maximum;
        return false;
    }
    virtual void SetPlaylistOrdered(int32_t playlist, bool ordered)
    {
        (void)playlist;
        (void)ordered;
    }
    virtual void SetPlaylistLooping(int32_t playlist, bool looping)
    {
        (void)playlist;
        (void)looping;
    }
    // Counted: Unmute is false when the playlist is not muted.
    virtual bool MutePlaylist(int32_t playlist)
    {
        (void)playlist;
        return false;
    }
    virtual bool UnmutePlaylist(int32_t playlist)
    {
        (void)playlist;
        return false;
    }
    // Ends the current track and plays the named one at once.
    virtual void PlayPlaylistTrackNow(int32_t playlist, const char* track)
    {
        (void)playlist;
        (void)track;
    }
    // Plays the named sound once over the playlist, which is lowered while
    // it plays.
    virtual void PlayStinger(int32_t playlist, const char* track)
    {
        (void)playlist;
        (void)track;
    }
};

} // namespace se
