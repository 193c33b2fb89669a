#pragma once
// The campaign movie screen "MetaMapMovie": one full-window movie of the campaign with timed subtitles, after
// which control goes back through a completion.
//
// ShowCampaignMovie and ShowArmyMovie fill the screen from the campaign
// interface (the movie's name and its subtitles with their start and end
// times) and activate it. Entering stops the music, plays the movie in the
// movie widget "ctmMovieWidget" and hides the cursor; each update walks the
// subtitles in the label "txtSubtitle" by the time since the start. The
// movie ends by itself, or Escape stops it; then the screen closes and the
// completion runs with 1, once. A movie that cannot start completes on the
// first update, so the completion still runs once. Closing shows the
// cursor again, empties the movie and its subtitles, and plays the
// campaign map's music when the show asked for it.
//
// Registered with the screen manager: it binds in OnCreate and its
// destructor unbinds and unloads its screen. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Loc/LocString.h"
#include "Engine/Plat/Input.h"
#include "Engine/UI/Widget.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapBase.h"

class MovieWidget;

class MetaMapMovie final : public MetaMapBase {
public:
    static constexpr const char* kScreenName = "MetaMapMovie";
    using Completion = std::function<void(int32_t done)>;

    MetaMapMovie();
    ~MetaMapMovie() override;

    void OnCreate(UI::Screen* screen) override;

    // What the next showing plays: replaces the movie's name, the
    // completion and the music flag; subtitles are added with AddSubtitle
    // (in the order they show; emptied when the screen closes).
    void Setup(const char* movieName, Completion completion, bool resumeMapMusic);
    void AddSubtitle(const LocString& text, float start, float end);

    const std::string& GetMovieName() const { return m_movieName; }
    size_t GetSubtitleCount() const { return m_subtitles.size(); }
    // -1 when none.
    int32_t GetCurrentSubtitle() const { return m_currentSubtitle; }
    bool IsPlaying() const { return m_playing; }
    float GetElapsed() const { return m_elapsed; }

private:
    void OnActivate(bool active);
    void Enter();
    void Close();
    void OnUpdate(float frameTime);
    bool OnInput(const Plat::InputEvent& event);
    void OnMovieDone();
    void UpdateSubtitles();
    void RestoreCursor();

    std::unique_ptr<MovieWidget> m_movie;
    UI::TextLabel m_subtitle;
    std::string m_movieName;
    std::vector<LocString> m_subtitles;
    std::vector<float> m_subtitleStarts;
    std::vector<float> m_subtitleEnds;
    int32_t m_currentSubtitle = -1;
    float m_elapsed = 0.0f;
    bool m_playing = false;
    Completion m_completion;
    bool m_cursorHidden = false;
    bool m_resumeMapMusic = false;
    Plat::ComboKey m_escape;
    bool m_escapeKnown = false;
};

// Fill the movie screen and activate it. The first variant is the campaign's
// (the army's) opening movie, the second its end movie. Without the screen
// (no front end or no such form) nothing plays: the warning
// "CAMPAIGN SCREEN -- no form for screen MetaMapMovie" and the completion
// runs at once with 1, so the caller's flow goes on; false then.
bool ShowCampaignMovie(MetaMapMovie::Completion completion, bool secondVariant, bool resumeMapMusic);
bool ShowArmyMovie(MetaMapMovie::Completion completion, bool secondVariant, int32_t army, bool resumeMapMusic);
