#pragma once
// The game's sound manager: the one registered se::SoundManagerInterface.
//
// Over the sound library it adds the game's volume model, a counted global
// pause, the listener's motion, looping 3D emitters and two playlist
// players (music and ambient) with random silences, shuffling, ducking and
// fades.
//
// Volumes. Four groups, each a stored volume (0..1, set by the options
// screens and the profile) times a modifier (set by scripts for the length
// of a scene); effects carry one more factor (the in-game screen's):
//     ambient = ambient modifier * ambient volume
//     music   = music modifier   * music volume
//     effects = effects modifier * effects volume * effects factor
//     voice   = voice modifier   * voice volume
// Ambient and music feed their playlist's volume at once; effects and voice
// apply to the next play.
//
// Lifetime. Initialise creates and registers the manager (the start-up step
// "Sounds"), Shutdown unregisters and deletes it; in between callers reach
// it through Instance() (null before, after, or when start-up failed). The
// manager owns its state; the library's end callbacks it installs never
// outlive it (Shutdown drains the channels, then shuts the library down,
// which drops the rest without calling them).
//
// Waiting for channels. StopAll and Shutdown update the library with a time
// step of 0 until the stopped channels have ended, but never more than
// kMaxDrainUpdates times: a channel that never ends (an end callback that
// starts its sound again, a stuck voice) must not hang a game's end or the
// exit. Giving up is traced.
//
// Main thread only.
#include "Engine/Sound/SoundManagerInterface.h"
#include "Engine/Sound/SoundTypes.h"

#include <cstdint>
#include <memory>

class PlaylistPlayer;

class SoundManager final : public se::SoundManagerInterface {
public:
    // Selects a playlist; callers pass only these two values. Playlist
    // operations given any other value do nothing and report failure.
    enum PlaylistChannel : int32_t { PC_Music = 0, PC_Ambient = 1 };

    static constexpr int32_t kEmitterChannels = 24;  // nearest emitters heard at once
    static constexpr int32_t kMaxDrainUpdates = 100; // bound of the waits above
    static constexpr const char* kSoundRoot = "Data:Sound";
    static constexpr const char* kMusicRoot = "Data:Sound/Music";
    static constexpr const char* kChannelSettingsFile = "Data:SoundConfig.lua";

    // ---- Life cycle ----------------------------------------------------
    // Creates the manager on the library's first device and mode and
    // registers it. soundsDisabled sets the mode up silent; noFiles tells
    // the library to read no sound data. False (and nothing registered,
    // the library not set up) when a manager is registered already, the
    // library has no device or mode, or set-up, mode or the sound root
    // "Data:Sound" fails.
    static bool Initialise(bool soundsDisabled, bool noFiles, int32_t channelCount, bool limitSamples);
    // Resets, stops and drains every channel (bounded), shuts the library
    // down and deletes the manager. Nothing when none is registered.
    static void Shutdown();
    // The registered manager, null when none.
    static SoundManager* Instance();

    ~SoundManager() override;
    SoundManager(const SoundManager&) = delete;
    SoundManager& operator=(const SoundManager&) = delete;

    // ---- se::SoundManagerInterface, in slot order ------------------------
    void PreloadSound(const char* name, const char* context) override;
    se::SoundPatchRef GetSoundPatch(const char* name) override;
    // Plays refused (invalid handle) while paused.
    se::ChannelHandle Play3D(const se::SoundPatchRef& patch, const se::Vector3f& position,
                             se::ChannelCallback onEnd) override;
    se::ChannelHandle Play2D(const se::SoundPatchRef& patch, se::ChannelCallback onEnd, float param) override;
    void StopChannel(se::ChannelHandle channel, float fade) override;
    void SetChannelVolume(se::ChannelHandle channel, float volume, float fade) override;
    void SetChannelPosition(se::ChannelHandle channel, const se::Vector3f& position) override;
    // A looping 3D emitter; invalid handle for an empty patch. 2D or
    // non-looping patches play all the same, with an SND warning.
    se::SoundEntityHandle AddEmitter(const se::SoundPatchRef& patch, const se::Vector3f& position) override;
    bool SetEmitterPosition(se::SoundEntityHandle emitter, const se::Vector3f& position) override;
    bool SetEmitterVelocity(se::SoundEntityHandle emitter, const se::Vector3f& velocity) override;
    bool SetEmitterHeading(se::SoundEntityHandle emitter, const se::Vector3f& heading) override;
    bool SetEmitterMute(se::SoundEntityHandle emitter, bool mute) override;
    bool IsEmitterValid(se::SoundEntityHandle emitter) override;
    void RemoveEmitter(se::SoundEntityHandle emitter) override;
    // Velocity = moved distance / time step (a step of 0 or less counts as
    // 0.001 s), its length held within the listener speed limits (a
    // listener that did not move gets (0.0001, 0, 0)). Forward and up are
    // kept with their z negated (the library's handedness).
    void SetListener(const se::Vector3f& position, const se::Vector3f& forward, const se::Vector3f& up,
                     float timeStep) override;
    // Counted: the first pause pauses every channel and silences the
    // emitters; only the matching last resume resumes. A resume without a
    // pause does nothing.
    void PauseAll(float fade) override;
    void ResumeAll(float fade) override;
    float GetChannelTime(se::ChannelHandle channel) override;
    bool IsChannelDone(se::ChannelHandle channel) override;
    se::ChannelHandle PlayVoice(const se::SoundPatchRef& patch, se::ChannelCallback onEnd, float param) override;

    // ---- The interface's modifiers and playlists (scripts), by number ----
    // Each is the operation of the same meaning below; a number other than
    // PC_Music and PC_Ambient selects no playlist.
    void SetAmbientVolumeModifier(float multiplier) override { SetAmbientModifier(multiplier); }
    void SetMusicVolumeModifier(float multiplier) override { SetMusicModifier(multiplier); }
    void SetSfxVolumeModifier(float multiplier) override { SetSfxModifier(multiplier); }
    void SetVoiceVolumeModifier(float multiplier) override { SetVoiceModifier(multiplier); }
    void ResetVolumeModifiers() override { ResetModifiers(); }
    void StartPlaylist(int32_t playlist) override { StartPlaylist(PlaylistChannel(playlist)); }
    void StopPlaylist(int32_t playlist) override { StopPlaylist(PlaylistChannel(playlist)); }
    void ClearPlaylist(int32_t playlist) override { ClearPlaylist(PlaylistChannel(playlist)); }
    bool AddPlaylistTrack(int32_t playlist, const char* track) override
    {
        return AddTrack(PlaylistChannel(playlist), track);
    }
    bool SetPlaylistSilence(int32_t playlist, float minimum, float maximum) override
    {
        return SetSilence(PlaylistChannel(playlist), minimum, maximum);
    }
    void SetPlaylistOrdered(int32_t playlist, bool ordered) override { SetInOrder(PlaylistChannel(playlist), ordered); }
    void SetPlaylistLooping(int32_t playlist, bool looping) override { SetLoop(PlaylistChannel(playlist), looping); }
    bool MutePlaylist(int32_t playlist) override { return MutePlaylist(PlaylistChannel(playlist)); }
    bool UnmutePlaylist(int32_t playlist) override { return UnmutePlaylist(PlaylistChannel(playlist)); }
    void PlayPlaylistTrackNow(int32_t playlist, const char* track) override
    {
        PlayTrack(PlaylistChannel(playlist), track);
    }
    void PlayStinger(int32_t playlist, const char* track) override { PlayInterrupt(PlaylistChannel(playlist), track); }

    // ---- Frame and game transitions ----------------------------------
    // Once a frame: listener to the library, pause or resume when the
    // application's active flag changed, emitters and playlists (unless
    // paused), then the library.
    void Update(float timeStep, bool active);
    // Back to a fresh game: no emitters, listener at its start, paused only
    // while the application is inactive, both playlists cleared and
    // unmuted, effects factor 1. Stored volumes and modifiers stay.
    void Reset();
    // Stops both playlists, the emitters and every channel (fade), then
    // waits (bounded) for the channels to end.
    void StopAll(float fade);
    void Flush();

    // ---- Volumes -------------------------------------------------------
    // Stored volumes: values outside 0..1 (and NaN) are ignored.
    void SetAmbientVolume(float volume);
    void SetMusicVolume(float volume);
    void SetSfxVolume(float volume);
    void SetVoiceVolume(float volume);
    void SetAmbientModifier(float multiplier);
    void SetMusicModifier(float multiplier);
    void SetSfxModifier(float multiplier);
    void SetVoiceModifier(float multiplier);
    void ResetModifiers();
    void SetSfxFactor(float factor);
    void ResetSfxFactor();
    // Effective volumes (see the top of this file).
    float GetAmbientVolume() const;
    float GetMusicVolume() const;
    float GetSfxVolume() const;
    float GetVoiceVolume() const;
    // Stored volumes as the options screens and the profile set them.
    float GetAmbientVolumeSetting() const;
    float GetMusicVolumeSetting() const;
    float GetSfxVolumeSetting() const;
    float GetVoiceVolumeSetting() const;

    // ---- Playlists -----------------------------------------------------
    // Reads a playlist file (table "playlist": "tracks", "silence_min",
    // "silence_max", "order") into the player, which is stopped and
    // cleared first; does not start it. False (traced, player cleared) on
    // a missing file or value.
    bool LoadPlaylist(PlaylistChannel channel, const char* file);
    // Reads "channel_settings" ("mute_volume", "mute_fade", "stop_fade")
    // into both players; an error is traced and changes nothing.
    bool LoadChannelSettings(const char* file);
    void ClearPlaylist(PlaylistChannel channel);
    // The sound of that name, else the player's root folder joined with
    // the name; false when neither exists.
    bool AddTrack(PlaylistChannel channel, const char* name);
    // Seconds of silence between tracks; false (no change) when the
    // minimum is negative or the maximum below it.
    bool SetSilence(PlaylistChannel channel, float minimum, float maximum);
    void SetInOrder(PlaylistChannel channel, bool inOrder);
    void SetLoop(PlaylistChannel channel, bool loop);
    // Starts an idle player that has tracks.
    void StartPlaylist(PlaylistChannel channel);
    void StopPlaylist(PlaylistChannel channel);
    // Ends the current track and plays the named one next.
    void PlayTrack(PlaylistChannel channel, const char* name);
    // Plays the named sound over the playlist, which is ducked to its mute
    // volume until the sound ends.
    void PlayInterrupt(PlaylistChannel channel, const char* name);
    // Counted mute; Unmute is false when the player is not muted.
    bool MutePlaylist(PlaylistChannel channel);
    bool UnmutePlaylist(PlaylistChannel channel);

    // ---- Queries (options screens, tests) ----------------------------
    int32_t GetPauseCount() const;
    bool IsPaused() const;
    se::Vector3f GetListenerPosition() const;
    se::Vector3f GetListenerForward() const; // as stored (z negated)
    se::Vector3f GetListenerUp() const;      // as stored (z negated)
    se::Vector3f GetListenerVelocity() const;
    // The player of a channel; null for a value other than PC_Music and
    // PC_Ambient.
    const PlaylistPlayer* GetPlaylist(PlaylistChannel channel) const;

private:
    struct State;

    SoundManager();
    // The one manager Initialise made; registered while it lives.
    static std::unique_ptr<SoundManager>& Owner();
    PlaylistPlayer* Player(PlaylistChannel channel);
    void ApplyPlaylistVolumes();
    // Updates the library with 0 until the channels ended (and locked
    // resources were released), at most kMaxDrainUpdates times. False
    // when it gave up.
    static bool DrainChannels(const char* what, bool untilNoLockedResources);

    std::unique_ptr<State> m_state;
};
