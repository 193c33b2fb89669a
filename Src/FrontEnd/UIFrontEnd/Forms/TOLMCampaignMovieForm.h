#pragma once
// The expansion's campaign intro screen ("TOLMCampaignMovie"): the
// campaign's text and icon over its intro movie; when the movie ends,
// cannot start, or Escape is pressed, the mission set up for it starts
// (the campaign menu's StartCampaignMission). Registered with the screen
// manager: it binds in OnCreate and its destructor unbinds and unloads its
// screen. Main thread only.
#include <cstdint>
#include <memory>
#include <string>

#include "Engine/Plat/Input.h"
#include "Engine/UI/Widget.h"
#include "Src/FrontEnd/UIFrontEnd/ScreenHelpers.h"

class MovieWidget;

class TolmCampaignMovieForm final : public ScreenImpl {
public:
    static constexpr const char* kScreenName = "TOLMCampaignMovie";
    static constexpr const char* kIconFolder = "DATA:Art/UI/Textures/";

    TolmCampaignMovieForm();
    ~TolmCampaignMovieForm() override;

    void OnCreate(UI::Screen* screen) override;

    // The mission the screen starts, and the campaign's intro text, icon
    // and movie. A campaign index that names no campaign keeps the three
    // numbers and shows no text, icon or movie.
    void Setup(int32_t campaignIndex, int32_t missionIndex, int32_t difficulty);
    // Stops the movie (its finished callback does not run), closes every
    // screen and starts the mission set up.
    void Finish();
    // Escape finishes (consumed).
    bool OnInput(const Plat::InputEvent& event);

    bool IsPlaying() const { return m_playing; }
    const std::string& GetMovieName() const { return m_movieName; }

private:
    void OnActivate(bool active);
    void OnUpdate();

    std::unique_ptr<MovieWidget> m_movie;
    UI::ArtLabel m_icon;
    UI::TextLabel m_text;
    bool m_playing = false;
    int32_t m_campaign = 0;
    int32_t m_mission = 0;
    int32_t m_difficulty = 0;
    std::string m_movieName;
    Plat::ComboKey m_escape;
    bool m_escapeKnown = false;
};
