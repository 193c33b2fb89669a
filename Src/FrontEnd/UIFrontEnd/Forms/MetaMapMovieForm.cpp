/*
 * Plays a movie inside a UI screen and reports back when it is over. The two show functions at the
 * end fill the form first and activate it second; activation starts the playback, and the update
 * callback advances one clock that drives the subtitles. The movie's own end, Escape and a failed
 * start all meet in OnMovieDone. That method deactivates the screen, and the deactivation resets
 * the state of the showing in Close, so each showing needs its own Setup.
 */
#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapMovieForm.h"

#include <algorithm>
#include <utility>

#include "Engine/UI/ScreenManager.h"
#include "Mods/ModApi/CampaignInterface.h"
#include "Src/GameObj/ApplicationServices.h"
#include "Src/GameObj/GUI/MovieWidget.h"

MetaMapMovie::MetaMapMovie() : MetaMapBase(kScreenName) {}

MetaMapMovie::~MetaMapMovie()
{
    UnbindAndUnloadScreen(kScreenName);
    // The widget is released only after the screen is unbound and unloaded, so a callback fired
    // during that step would still find m_movie set.
    m_movie.reset();
}

void MetaMapMovie::OnCreate(UI::Screen* screen)
{
    auto movie = std::make_unique<MovieWidget>();
    movie->BindMovie(screen, "ctmMovieWidget");
    m_movie = std::move(movie);
    m_subtitle.Bind(screen, "txtSubtitle");
    screen->BindActivate([this](UI::Screen*, bool active) { OnActivate(active); });
    screen->BindUpdate([this](UI::Screen*, float frameTime, bool, bool) { OnUpdate(frameTime); });
    screen->BindInput([this](UI::Screen*, const Plat::InputEvent& event) { return OnInput(event); });
}

void MetaMapMovie::Setup(const char* movieName, Completion completion, bool resumeMapMusic)
{
    m_movieName = movieName != nullptr ? movieName : "";
    m_completion = std::move(completion);
    m_resumeMapMusic = resumeMapMusic;
}

void MetaMapMovie::AddSubtitle(const LocString& text, float start, float end)
{
    // The three vectors run in parallel: entry i of each belongs to the same subtitle. They have
    // to grow and be cleared together, because UpdateSubtitles checks its index against
    // m_subtitles alone.
    m_subtitles.push_back(text);
    m_subtitleStarts.push_back(start);
    m_subtitleEnds.push_back(end);
}

void MetaMapMovie::OnActivate(bool active)
{
    ResetOnActivate();
    if (active) {
        Enter();
    } else {
        Close();
    }
}

void MetaMapMovie::Enter()
{
    StopMusicPlaylist();
    m_subtitle.SetVisible(false);
    m_elapsed = 0.0f;
    float volume = 1.0f;
    if (ApplicationServices* app = ApplicationServices::Instance()) {
        // The movie plays at the louder of the two channels: with effects at 0.2 and voice at 0.7
        // it gets 0.7. The default of 1.0 stays when there are no application services.
        volume = std::max(app->GetEffectiveSoundVolume(ApplicationServices::kSoundSfx),
                          app->GetEffectiveSoundVolume(ApplicationServices::kSoundVoice));
    }
    m_playing = m_movie != nullptr && m_movie->Play(
                                          m_movieName.c_str(), [this] { OnMovieDone(); }, volume);
    // A failed start leaves the cursor alone and m_playing false; the first OnUpdate sees that and
    // finishes the showing.
    if (!m_playing) return;
    Plat::Input::HideCursor();
    m_cursorHidden = true;
    if (!m_subtitles.empty()) m_currentSubtitle = 0;
}

void MetaMapMovie::Close()
{
    // Closed from outside while the movie plays: the movie goes with the
    // screen, without completing.
    if (m_movie != nullptr && m_movie->IsPlaying()) m_movie->Stop(false);
    // The flag is read before it is reset further down, so the music comes back whether the movie
    // ended, was skipped or was closed from outside.
    if (m_resumeMapMusic) PlayCampaignMapPlaylist();
    m_movieName.clear();
    m_subtitles.clear();
    m_subtitleStarts.clear();
    m_subtitleEnds.clear();
    m_currentSubtitle = -1;
    m_elapsed = 0.0f;
    m_playing = false;
    m_resumeMapMusic = false;
    RestoreCursor();
}

void MetaMapMovie::OnUpdate(float frameTime)
{
    UpdatePendingAction(frameTime);
    if (!m_playing) {
        // The movie did not start (or has just ended): the showing ends now.
        OnMovieDone();
        return;
    }
    m_elapsed += frameTime;
    UpdateSubtitles();
}

void MetaMapMovie::UpdateSubtitles()
{
    const auto count = static_cast<int32_t>(m_subtitles.size());
    // Walks forward through the subtitles. With one at 1.0 to 3.0 and the next at 3.0 to 5.0, a
    // clock of 0.5 shows nothing and 1.2 shows the first; at 3.1 the first is hidden, the index
    // moves on and the second appears in the same call. After the last one the index equals the
    // count, which ends the walk until Close sets it back to -1.
    while (m_currentSubtitle != -1 && m_currentSubtitle < count) {
        const auto i = static_cast<size_t>(m_currentSubtitle);
        if (m_subtitleStarts[i] > m_elapsed) {
            m_subtitle.SetVisible(false);
            return;
        }
        if (m_elapsed < m_subtitleEnds[i]) {
            // The text is set only when the label turns visible. That is enough because the label
            // is hidden before the index moves on, so a visible label already holds the current
            // subtitle.
            if (!m_subtitle.GetVisible()) {
                m_subtitle.SetVisible(true);
                m_subtitle.SetText(m_subtitles[i]);
            }
            return;
        }
        // This one is over; the next may have begun within the same frame.
        m_subtitle.SetVisible(false);
        ++m_currentSubtitle;
        // At exactly the end time the difference is 0, so the next subtitle is looked at in the
        // following update.
        if (!(m_elapsed - m_subtitleEnds[i] > 0.0f)) return;
    }
}

bool MetaMapMovie::OnInput(const Plat::InputEvent& event)
{
    // The key is looked up on the first input event and kept for the later ones.
    if (!m_escapeKnown) {
        m_escape = Plat::Input::GetComboKeyFromName("escape");
        m_escapeKnown = true;
    }
    if (!Plat::Input::IsComboKeyPressed(m_escape, event)) return false;
    if (m_movie != nullptr) m_movie->Stop(true); // completes through OnMovieDone
    RestoreCursor();
    return true;
}

void MetaMapMovie::OnMovieDone()
{
    // Taken out first: the completion usually shows the next screen, and
    // may fill this one again for the next movie.
    Completion completion = m_completion;
    RestoreCursor();
    // Closing clears the movie and its subtitles, so it has to happen before the completion, which
    // may fill the form for another showing.
    DeactivateScreenByName(kScreenName);
    if (completion) completion(1);
}

void MetaMapMovie::RestoreCursor()
{
    // Several ways out call this during one showing; the flag pairs each HideCursor with a single
    // ShowCursor.
    if (!m_cursorHidden) return;
    Plat::Input::ShowCursor();
    m_cursorHidden = false;
}

// ---- show functions ---------------------------------------------------------

namespace {

// The form to fill, or null after completing at once when there is none.
MetaMapMovie* MovieScreenOrComplete(const MetaMapMovie::Completion& completion)
{
    MetaMapMovie* movie = FindCampaignForm<MetaMapMovie>();
    if (movie == nullptr && completion) completion(1);
    return movie;
}

} // namespace

bool ShowCampaignMovie(MetaMapMovie::Completion completion, bool secondVariant, bool resumeMapMusic)
{
    MetaMapMovie* movie = MovieScreenOrComplete(completion);
    if (movie == nullptr) return false;
    CampaignInterface* campaign = MetaMapCampaign();
    if (campaign == nullptr) {
        // Without a campaign the screen is still activated, with no subtitles added, so the
        // completion is left to the screen and is not called here.
        movie->Setup("", std::move(completion), resumeMapMusic);
    } else if (!secondVariant) {
        // Setup comes before the subtitles, which are appended in the campaign's order.
        // UpdateSubtitles only moves forward, so an entry that starts earlier than the one before
        // it would show late or not at all.
        movie->Setup(campaign->GetCampaignMovieName(), std::move(completion), resumeMapMusic);
        const int32_t count = campaign->GetCampaignMovieSubtitleCount();
        for (int32_t i = 0; i < count; ++i) {
            movie->AddSubtitle(campaign->GetCampaignMovieSubtitle(i), campaign->GetCampaignMovieSubtitleStart(i),
                               campaign->GetCampaignMovieSubtitleEnd(i));
        }
    } else {
        movie->Setup(campaign->GetCampaignEndMovieName(), std::move(completion), resumeMapMusic);
        const int32_t count = campaign->GetCampaignEndMovieSubtitleCount();
        for (int32_t i = 0; i < count; ++i) {
            movie->AddSubtitle(campaign->GetCampaignEndMovieSubtitle(i), campaign->GetCampaignEndMovieSubtitleStart(i),
                               campaign->GetCampaignEndMovieSubtitleEnd(i));
        }
    }
    ActivateScreenByName(MetaMapMovie::kScreenName, 0);
    return true;
}

bool ShowArmyMovie(MetaMapMovie::Completion completion, bool secondVariant, int32_t army, bool resumeMapMusic)
{
    MetaMapMovie* movie = MovieScreenOrComplete(completion);
    if (movie == nullptr) return false;
    CampaignInterface* campaign = MetaMapCampaign();
    if (campaign == nullptr) {
        movie->Setup("", std::move(completion), resumeMapMusic);
    } else if (!secondVariant) {
        movie->Setup(campaign->GetArmyMovieName(army), std::move(completion), resumeMapMusic);
        const int32_t count = campaign->GetArmyMovieSubtitleCount(army);
        for (int32_t i = 0; i < count; ++i) {
            movie->AddSubtitle(campaign->GetArmyMovieSubtitle(army, i), campaign->GetArmyMovieSubtitleStart(army, i),
                               campaign->GetArmyMovieSubtitleEnd(army, i));
        }
    } else {
        movie->Setup(campaign->GetArmyEndMovieName(army), std::move(completion), resumeMapMusic);
        const int32_t count = campaign->GetArmyEndMovieSubtitleCount(army);
        for (int32_t i = 0; i < count; ++i) {
            movie->AddSubtitle(campaign->GetArmyEndMovieSubtitle(army, i),
                               campaign->GetArmyEndMovieSubtitleStart(army, i),
                               campaign->GetArmyEndMovieSubtitleEnd(army, i));
        }
    }
    ActivateScreenByName(MetaMapMovie::kScreenName, 0);
    return true;
}
