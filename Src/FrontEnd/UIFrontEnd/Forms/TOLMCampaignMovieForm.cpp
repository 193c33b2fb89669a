/*
 * Plays a campaign's intro and then starts its mission. Setup stores the mission numbers, fills
 * the text and icon and keeps the movie's name; it has to run before the screen is activated,
 * because OnActivate plays whatever name it left. Finish is reached from the movie's own callback,
 * from Escape, or from an update that finds m_playing false. It closes the screens and hands the
 * stored numbers to TolmStartMission.
 */
#include "Src/FrontEnd/UIFrontEnd/Forms/TOLMCampaignMovieForm.h"

#include <algorithm>
#include <string>

#include "Engine/Sound/SoundManagerInterface.h"
#include "Engine/UI/ScreenManager.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/TolmCampaignCalls.h"
#include "Src/GameObj/ApplicationServices.h"
#include "Src/GameObj/GUI/MovieWidget.h"
#include "Src/GameSetup/Campaign.h"

TolmCampaignMovieForm::TolmCampaignMovieForm() = default;

TolmCampaignMovieForm::~TolmCampaignMovieForm()
{
    if (m_movie != nullptr) m_movie->Stop(false);
    UI::ScreenManager& screens = UI::ScreenManager::i();
    if (UI::Screen* screen = screens.FindScreen(kScreenName)) screen->UnbindAll();
    // The movie widget was bound to the screen in OnCreate, so it is released before the screen is
    // unloaded.
    m_movie.reset();
    screens.UnloadScreen(kScreenName);
}

void TolmCampaignMovieForm::OnCreate(UI::Screen* screen)
{
    m_movie = std::make_unique<MovieWidget>();
    m_movie->BindMovie(screen, "ctmCampaignMovie");
    m_text.Bind(screen, "textCampaign");
    m_icon.Bind(screen, "iconCampaign");
    screen->BindActivate([this](UI::Screen*, bool active) { OnActivate(active); });
    screen->BindInput([this](UI::Screen*, const Plat::InputEvent& event) { return OnInput(event); });
    screen->BindUpdate([this](UI::Screen*, float, bool, bool) { OnUpdate(); });
}

void TolmCampaignMovieForm::Setup(int32_t campaignIndex, int32_t missionIndex, int32_t difficulty)
{
    m_campaign = campaignIndex;
    m_mission = missionIndex;
    m_difficulty = difficulty;
    CampaignList* list = GetCampaignList();
    if (list == nullptr || campaignIndex < 0 || static_cast<uint32_t>(campaignIndex) >= list->GetCount()) {
        m_text.SetText(std::u16string());
        m_icon.SetTexture("");
        m_movieName.clear();
        return;
    }
    const Campaign& campaign = list->GetCampaign(static_cast<uint32_t>(campaignIndex));
    m_text.SetText(campaign.GetIntroDescription());
    m_icon.SetTexture((std::string(kIconFolder) + campaign.GetIntroIcon()).c_str());
    m_movieName = campaign.GetIntroMovie();
}

void TolmCampaignMovieForm::OnActivate(bool active)
{
    if (!active) {
        // Closed from outside: the movie goes, the mission does not start.
        if (m_playing && m_movie != nullptr) m_movie->Stop(false);
        return;
    }
    ApplicationServices* app = ApplicationServices::Instance();
    float volume = 1.0f;
    if (app != nullptr) {
        app->StopPlaylist(se::SoundManagerInterface::kMusicPlaylist);
        // The movie has one volume, so the louder of effects and voice is taken: 0.3 and 0.8 give
        // 0.8. Without an application it stays at 1.
        volume = std::max(app->GetEffectiveSoundVolume(ApplicationServices::kSoundSfx),
                          app->GetEffectiveSoundVolume(ApplicationServices::kSoundVoice));
    }
    m_playing = m_movie != nullptr && m_movie->Play(
                                          m_movieName.c_str(), [this] { Finish(); }, volume);
}

void TolmCampaignMovieForm::OnUpdate()
{
    // A movie that did not start ends the screen at once.
    if (!m_playing) Finish();
}

void TolmCampaignMovieForm::Finish()
{
    if (m_playing && m_movie != nullptr) m_movie->Stop(false);
    // Cleared before the screens close, so that an OnActivate(false) caused by the closing finds
    // no movie left to stop.
    m_playing = false;
    DeactivateAllScreensAndFlush();
    TolmStartMission(m_campaign, m_mission, m_difficulty);
}

bool TolmCampaignMovieForm::OnInput(const Plat::InputEvent& event)
{
    // The key is looked up at the first input event and kept for later ones.
    if (!m_escapeKnown) {
        m_escape = Plat::Input::GetComboKeyFromName("escape");
        m_escapeKnown = true;
    }
    if (!Plat::Input::IsComboKeyPressed(m_escape, event)) return false;
    Finish();
    return true;
}
