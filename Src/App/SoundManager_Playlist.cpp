// The playlist players of the sound manager.
#include "Src/App/SoundManagerPlaylist.h"

#include "Engine/Sound/SoundInterface.h"

#include <utility>

namespace {

bool WithinUnitRange(float v)
{
    return v >= 0.0f && v <= 1.0f;
} // NaN fails both

// The file library's path join: one separator between folder and name.
std::string JoinPath(const std::string& folder, const char* name)
{
    std::string path = folder;
    const char last = path.empty() ? '\0' : path.back();
    // "music" and "a" give "music/a", "Data:" and "a" give "Data:a", and an empty folder gives the
    // bare name.
    if (!path.empty() && last != '/' && last != '\\' && last != ':') path += '/';
    return path + name;
}

} // namespace

void PlaylistPlayer::SetRootFolder(const char* folder)
{
    m_rootFolder = folder ? folder : "";
}

// All or nothing: one bad value keeps all three old ones. A playing track takes the new mute
// volume only at its next volume or mute event.
bool PlaylistPlayer::SetChannelSettings(float muteVolume, float muteFade, float stopFade)
{
    if (!WithinUnitRange(muteVolume) || !(muteFade >= 0.0f) || !(stopFade >= 0.0f)) return false;
    m_muteVolume = muteVolume;
    m_muteFade = muteFade;
    m_stopFade = stopFade;
    return true;
}

// The name as given wins over the same name under the root folder. An empty reference means no
// track.
se::SoundPatchRef PlaylistPlayer::FindTrack(const char* name) const
{
    if (!name || !*name) return {};
    const std::string text = name;
    if (text.size() > kMaxNameLength) return {};
    if (se::Interface::SoundPatchExists(name)) return se::Interface::GetSoundPatch(name);
    if (m_rootFolder.empty()) return {};
    const std::string joined = JoinPath(m_rootFolder, name);
    if (joined.size() > kMaxNameLength) return {};
    return se::Interface::GetSoundPatch(joined.c_str());
}

bool PlaylistPlayer::AddTrack(const char* name)
{
    se::SoundPatchRef patch = FindTrack(name);
    if (!patch) return false;
    m_tracks.push_back(std::move(patch));
    return true;
}

// Stop comes first, so a playing track fades out through the state's exit. Index -1 makes the next
// Start begin a new pass; flags, silence range, volume and mute count survive.
void PlaylistPlayer::Clear()
{
    Stop();
    m_tracks.clear();
    m_pendingTrack.Reset();
    m_trackIndex = -1;
}

// Equal bounds give a fixed pause. A silence already running keeps the length drawn when it began.
bool PlaylistPlayer::SetSilence(float minimum, float maximum)
{
    if (!(minimum >= 0.0f) || !(maximum >= minimum)) return false;
    m_silenceMin = minimum;
    m_silenceMax = maximum;
    return true;
}

void PlaylistPlayer::SetFlag(Flags flag, bool on)
{
    if (on) {
        m_flags |= flag;
    } else {
        m_flags &= ~static_cast<uint32_t>(flag);
    }
}

// Has no effect unless idle. Stop keeps the track index, so after stopping on track 2 this goes on
// with track 3.
void PlaylistPlayer::Start()
{
    if (m_state == StateId::Idle && !m_tracks.empty()) ChangeState(StateId::NextTrack);
}

// Leaving Playing fades the track out. The interrupt's handle is left for OnInterruptEnded to
// clear, and until then the volume stays ducked.
void PlaylistPlayer::Stop()
{
    ChangeState(StateId::Idle);
    m_pendingTrack.Reset();
    if (m_interruptChannel.IsValid()) se::Interface::ChannelStop(m_interruptChannel, m_stopFade);
}

// Cuts off the current track, and the new one starts on the second-stage Playing state at the next
// Update. An unknown name plays nothing, and the playlist moves on through a silence.
void PlaylistPlayer::PlayTrack(const char* name)
{
    m_pendingTrack = FindTrack(name);
    ChangeState(StateId::Waiting);
}

void PlaylistPlayer::PlayInterrupt(const char* name)
{
    const se::SoundPatchRef patch = FindTrack(name);
    if (m_interruptChannel.IsValid()) se::Interface::ChannelStop(m_interruptChannel, m_stopFade);
    // An unknown name plays nothing and leaves no interrupt channel.
    m_interruptChannel = se::Interface::ChannelPlay(
        patch, m_volume, 0.0f, [this](se::ChannelHandle ended) { OnInterruptEnded(ended); }, false);
    // Sent after the handle is stored, because GetEffectiveVolume reads it to decide whether the
    // track is ducked.
    Send(Event::MuteChanged);
}

void PlaylistPlayer::OnInterruptEnded(se::ChannelHandle channel)
{
    // An earlier interrupt that was cut short ends after its successor
    // started; only the current one restores the track.
    if (!(channel == m_interruptChannel)) return;
    m_interruptChannel = se::ChannelHandle::Invalid;
    Send(Event::MuteChanged);
}

// Enter handlers never change state, so one call makes at most one transition.
void PlaylistPlayer::Update(float timeStep)
{
    Send(Event::Update, timeStep);
}

void PlaylistPlayer::SetVolume(float volume)
{
    if (!WithinUnitRange(volume)) return;
    m_volume = volume;
    Send(Event::VolumeChanged);
}

// Mutes are counted: after two calls, one Unmute still leaves the track ducked. Only the first and
// the last send an event.
bool PlaylistPlayer::Mute()
{
    if (++m_muteCount == 1) Send(Event::MuteChanged);
    return true;
}

bool PlaylistPlayer::Unmute()
{
    if (m_muteCount <= 0) return false;
    if (--m_muteCount == 0) Send(Event::MuteChanged);
    return true;
}

// Volume 0.8 with mute volume 0.1 gives 0.08. A mute and an interrupt together duck only once.
float PlaylistPlayer::GetEffectiveVolume() const
{
    const bool ducked = m_muteCount > 0 || m_interruptChannel.IsValid();
    return ducked ? m_volume * m_muteVolume : m_volume;
}

// ---------------------------------------------------------------- states

void PlaylistPlayer::ChangeState(StateId next)
{
    m_inTransition = true;
    // Exit must go out before m_state changes, so that the old state does its own cleanup.
    Send(Event::Exit);
    m_state = next;
    Send(Event::Enter);
    m_inTransition = false;
}

void PlaylistPlayer::Send(Event event, float timeStep)
{
    switch (m_state) {
    case StateId::Idle: OnIdle(event, timeStep); break;
    case StateId::Waiting: OnWaiting(event, timeStep); break;
    case StateId::Playing: OnPlaying(event, timeStep); break;
    case StateId::Silence: OnSilence(event, timeStep); break;
    case StateId::NextTrack: OnNextTrack(event, timeStep); break;
    }
}

void PlaylistPlayer::OnIdle(Event, float) {}

void PlaylistPlayer::OnWaiting(Event event, float)
{
    if (event == Event::Update) ChangeState(StateId::Playing);
}

void PlaylistPlayer::OnPlaying(Event event, float)
{
    switch (event) {
    case Event::Enter:
        if (m_pendingTrack) {
            m_trackChannel = se::Interface::ChannelPlay(m_pendingTrack, GetEffectiveVolume(), 0.0f, nullptr, false);
            m_pendingTrack.Reset();
        }
        break;
    case Event::Update:
        // Ended, or never started (no channel free, sound off): the silence
        // follows all the same, so the playlist moves on.
        if (!se::Interface::ChannelIsPlaying(m_trackChannel) && !se::Interface::ChannelIsPaused(m_trackChannel)) {
            ChangeState(StateId::Silence);
        }
        break;
    case Event::Exit:
        // Also reached when the track ended by itself; clearing the handle keeps later volume
        // events off the old channel.
        if (m_trackChannel.IsValid()) se::Interface::ChannelStop(m_trackChannel, m_stopFade);
        m_trackChannel = se::ChannelHandle::Invalid;
        break;
    case Event::VolumeChanged: se::Interface::ChannelSetVolume(m_trackChannel, GetEffectiveVolume(), 0.0f); break;
    case Event::MuteChanged: se::Interface::ChannelSetVolume(m_trackChannel, GetEffectiveVolume(), m_muteFade); break;
    }
}

void PlaylistPlayer::OnSilence(Event event, float timeStep)
{
    if (event == Event::Enter) {
        const float r = static_cast<float>(m_random.Next()) / static_cast<float>(CRandom::kMax);
        // With a range of 2 to 8 and r at 0.5, the silence is 5 seconds. The clamps below hold the
        // result within the range despite float rounding.
        float silence = m_silenceMin + (m_silenceMax - m_silenceMin) * r;
        if (silence < m_silenceMin) silence = m_silenceMin;
        if (silence > m_silenceMax) silence = m_silenceMax;
        m_silenceRemaining = silence;
    } else if (event == Event::Update) {
        if (timeStep >= m_silenceRemaining) {
            ChangeState(StateId::NextTrack);
        } else {
            m_silenceRemaining -= timeStep;
        }
    }
}

void PlaylistPlayer::OnNextTrack(Event event, float)
{
    const int32_t count = static_cast<int32_t>(m_tracks.size());
    if (event == Event::Enter) {
        // -1 means that no pass is under way. With three looping tracks, index 2 becomes 3, which
        // reaches the count, so the list is reshuffled unless in order and restarts at 0.
        if (m_trackIndex != -1) ++m_trackIndex;
        if (m_trackIndex == -1 || (m_trackIndex >= count && (m_flags & Flag_Loop))) {
            if (!(m_flags & Flag_InOrder)) Shuffle();
            m_trackIndex = 0;
        }
        if (m_trackIndex < count) m_pendingTrack = m_tracks[static_cast<size_t>(m_trackIndex)];
    } else if (event == Event::Update) {
        if (m_trackIndex < count) {
            ChangeState(StateId::Playing);
        } else {
            // Reached at the end of a pass without looping, or with no tracks at all. The reset
            // lets a later Start begin a fresh pass.
            m_trackIndex = -1;
            ChangeState(StateId::Idle);
        }
    }
}

void PlaylistPlayer::Shuffle()
{
    // Each track swaps with one at or before its own position, itself included, so it may stay
    // put. The list itself is reordered, and the order of loading is not kept.
    for (size_t i = 1; i < m_tracks.size(); ++i) {
        const size_t j = static_cast<size_t>(m_random.Next()) % (i + 1);
        m_tracks[i].Swap(m_tracks[j]);
    }
}
