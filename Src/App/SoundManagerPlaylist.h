#pragma once
// One playlist channel of the sound manager: a list of tracks played one
// after another on a channel of its own, with a random silence between
// them, optional shuffling and looping, a counted mute and interrupt sounds
// that duck it.
//
// The player is a small state machine driven by events:
//     idle      -- nothing plays
//     waiting   -- PlayTrack chose the next track; the next update plays it
//     playing   -- the track channel plays; when it has ended: silence
//     silence   -- counts a random time down; then: next track
//     next track-- picks the following track (shuffling at the start of a
//                  pass unless in order; wrapping only with the loop flag);
//                  the next update plays it, or goes idle at the end
// A state change sends exit to the old state and enter to the new one.
//
// Effective volume: volume * mute volume while muted or while an interrupt
// sound plays, else volume. The manager owns its players; the end callback
// of an interrupt sound refers to the player, so the player must outlive
// the library's channels (the manager sees to it).
//
// Main thread only.
#include "Engine/Sound/SoundTypes.h"
#include "Engine/Util/Random.h"

#include <cstdint>
#include <string>
#include <vector>

class PlaylistPlayer {
public:
    enum class StateId : int32_t { Idle, Waiting, Playing, Silence, NextTrack };
    enum Flags : uint32_t { Flag_InOrder = 1u << 0, Flag_Loop = 1u << 1 };
    // Names and joined paths are held to this many characters.
    static constexpr size_t kMaxNameLength = 259;

    PlaylistPlayer() = default;
    ~PlaylistPlayer() = default;
    PlaylistPlayer(const PlaylistPlayer&) = delete;
    PlaylistPlayer& operator=(const PlaylistPlayer&) = delete;

    // ---- Set-up ----------------------------------------------------------
    void SetRootFolder(const char* folder);
    const std::string& GetRootFolder() const { return m_rootFolder; }
    // Channel settings: all three are stored together, or none (false)
    // when one is out of range (mute volume 0..1, fades not negative).
    bool SetChannelSettings(float muteVolume, float muteFade, float stopFade);
    // Reseeds the source of silences and shuffles (0..32767 draws).
    void SeedRandom(uint32_t seed) { m_random.Seed(seed); }

    // ---- Tracks ------------------------------------------------------------
    // The sound of exactly that name, else the root folder joined with it;
    // empty when neither is known to the library (or a name is too long).
    se::SoundPatchRef FindTrack(const char* name) const;
    bool AddTrack(const char* name);
    // Stops, releases every track, track index -1.
    void Clear();
    bool SetSilence(float minimum, float maximum);
    void SetFlag(Flags flag, bool on);

    // ---- Playing -----------------------------------------------------------
    void Start();
    // Idle (the track channel stops with the stop fade) and an interrupt
    // sound stopped too.
    void Stop();
    void PlayTrack(const char* name);
    void PlayInterrupt(const char* name);
    void Update(float timeStep);
    // 0..1 only (others ignored); applied to the playing track at once.
    void SetVolume(float volume);
    bool Mute();
    bool Unmute();
    // Drops every mute without touching the channel (the manager's reset).
    void PopAllMutes() { m_muteCount = 0; }

    // ---- Queries -----------------------------------------------------------
    float GetEffectiveVolume() const;
    float GetVolume() const { return m_volume; }
    float GetMuteVolume() const { return m_muteVolume; }
    float GetMuteFade() const { return m_muteFade; }
    float GetStopFade() const { return m_stopFade; }
    float GetSilenceMinimum() const { return m_silenceMin; }
    float GetSilenceMaximum() const { return m_silenceMax; }
    float GetSilenceRemaining() const { return m_silenceRemaining; }
    uint32_t GetFlags() const { return m_flags; }
    int32_t GetTrackIndex() const { return m_trackIndex; }
    size_t GetTrackCount() const { return m_tracks.size(); }
    const se::SoundPatchRef& GetTrack(size_t index) const { return m_tracks[index]; }
    int32_t GetMuteCount() const { return m_muteCount; }
    se::ChannelHandle GetTrackChannel() const { return m_trackChannel; }
    se::ChannelHandle GetInterruptChannel() const { return m_interruptChannel; }
    StateId GetState() const { return m_state; }

private:
    enum class Event : int32_t { Enter = 0, Update = 1, Exit = 2, VolumeChanged = 3, MuteChanged = 4 };

    void ChangeState(StateId next);
    void Send(Event event, float timeStep = 0.0f);
    void OnIdle(Event event, float timeStep);
    void OnWaiting(Event event, float timeStep);
    void OnPlaying(Event event, float timeStep);
    void OnSilence(Event event, float timeStep);
    void OnNextTrack(Event event, float timeStep);
    void Shuffle();
    void OnInterruptEnded(se::ChannelHandle channel);

    std::string m_rootFolder;
    float m_muteVolume = 0.1f;
    float m_muteFade = 0.5f;
    float m_stopFade = 0.5f;
    float m_volume = 0.75f;
    std::vector<se::SoundPatchRef> m_tracks;
    float m_silenceMin = 1.0f;
    float m_silenceMax = 5.0f;
    uint32_t m_flags = Flag_InOrder | Flag_Loop;
    int32_t m_trackIndex = -1;
    int32_t m_muteCount = 0;
    se::ChannelHandle m_trackChannel;
    float m_silenceRemaining = 0.0f;
    se::SoundPatchRef m_pendingTrack;
    StateId m_state = StateId::Idle;
    bool m_inTransition = false;
    se::ChannelHandle m_interruptChannel;
    CRandom m_random;
};
