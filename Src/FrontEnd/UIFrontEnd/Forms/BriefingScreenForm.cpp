/*
 * Runs a mission's briefing from activation to departure. SetMission stores two indices, and
 * BriefMission looks the mission up afresh whenever text, movies, music or speech need it, so no
 * mission pointer is kept between calls. OnActivate saves the music volume, fills the text and
 * starts movies and music, but merely arms the speech; OnUpdate plays it once the channel is free.
 * OnDeactivate undoes this with the saved volume, while m_stopping keeps the movies' end callbacks
 * from starting them again.
 */
#include "Src/FrontEnd/UIFrontEnd/Forms/BriefingScreenForm.h"

#include <cstdio>
#include <string>

#include "Engine/File/FilePath.h"
#include "Engine/Loc/Localizer.h"
#include "Engine/Sound/SoundManagerInterface.h"
#include "Engine/UI/ScreenManager.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/CampaignMenuForm.h"
#include "Src/FrontEnd/UIFrontEnd/ScreenHelpers.h"
#include "Src/GameObj/ApplicationServices.h"
#include "Src/GameSetup/Campaign.h"

namespace {

constexpr size_t kBriefMovieNameSize = 256;
constexpr float kBriefStopNow = 0.0f;

// The briefing speech's channel: it outlives the form's showings.
se::ChannelHandle g_briefingSpeech;

// Turns the two indices into a mission, or null when the list is missing or an index is out of
// range: -1, the form's initial value, gives null, and with five missions 0 to 4 pass. campaignOut
// is written on success alone, so the caller sets it beforehand, as PlayMovie does.
const CampaignMission* BriefMission(int32_t campaignIndex, int32_t missionIndex, const Campaign** campaignOut)
{
    CampaignList* list = GetCampaignList();
    if (list == nullptr || campaignIndex < 0 || static_cast<uint32_t>(campaignIndex) >= list->GetCount()) {
        return nullptr;
    }
    const Campaign& campaign = list->GetCampaign(static_cast<uint32_t>(campaignIndex));
    if (missionIndex < 0 || static_cast<uint32_t>(missionIndex) >= campaign.GetMissionCount()) return nullptr;
    if (campaignOut != nullptr) *campaignOut = &campaign;
    return &campaign.GetMission(static_cast<uint32_t>(missionIndex));
}

// Keeps the handle after the stop, so that OnUpdate can still ask whether the channel has
// finished.
void BriefStopSpeech()
{
    se::SoundManagerInterface* sound = se::SoundManagerInterface::Instance();
    if (sound != nullptr && g_briefingSpeech.IsValid()) sound->StopChannel(g_briefingSpeech, kBriefStopNow);
}

} // namespace

BriefingScreenForm::BriefingScreenForm()
{
    UI::Screen* screen = UI::ScreenManager::i().FindScreen(kScreenName);
    if (screen == nullptr) return;
    m_startButton.Bind(screen, "btnStart");
    m_backButton.Bind(screen, "btnBack");
    m_replayButton.Bind(screen, "btnReplay");
    m_information.Bind(screen, "listboxInformation");
    m_title.Bind(screen, "txtTitle");
    m_missionMovie.BindMovie(screen, "customVideo");
    m_mapMovie.BindMovie(screen, "customMinimap");
    m_speechPending = false;
    // Start and Back are static and need no form. The handlers that capture this are valid only
    // while the form lives, so the destructor has to unbind them.
    m_startButton.BindButtonClicked([](const std::string&) { Start(); });
    m_backButton.BindButtonClicked([](const std::string&) { Back(); });
    m_replayButton.BindButtonClicked([this](const std::string&) { Replay(); });
    screen->BindActivate([this](UI::Screen*, bool active) {
        if (active) {
            OnActivate();
        } else {
            OnDeactivate();
        }
    });
    screen->BindInput([this](UI::Screen*, const Plat::InputEvent& event) { return OnInput(event); });
    screen->BindUpdate([this](UI::Screen*, float, bool, bool) { OnUpdate(); });
}

BriefingScreenForm::~BriefingScreenForm()
{
    // The movies' callbacks must not restart them on the way out.
    m_stopping = true;
    m_missionMovie.Stop(false);
    m_mapMovie.Stop(false);
    UnbindAndUnloadScreen(kScreenName);
}

// Stores the indices unchecked; BriefMission rejects bad ones on use. Call it before the screen is
// activated, because OnActivate reads the pair.
void BriefingScreenForm::SetMission(int32_t campaignIndex, int32_t missionIndex)
{
    m_campaign = campaignIndex;
    m_mission = missionIndex;
}

se::ChannelHandle BriefingScreenForm::GetSpeechChannel()
{
    return g_briefingSpeech;
}

void BriefingScreenForm::OnActivate()
{
    m_stopping = false;
    m_information.DeleteAllItems();
    ApplicationServices* app = ApplicationServices::Instance();
    // Remembered before anything else, so that leaving always restores
    // what the player had.
    m_savedMusicVolume = app != nullptr ? app->GetMusicVolume() : 1.0f;
    const CampaignMission* mission = BriefMission(m_campaign, m_mission, nullptr);
    // An unknown mission leaves the list empty and starts no movie, music or speech. OnDeactivate
    // can still run, since the volume it restores is already saved.
    if (mission == nullptr) return;
    m_information.AddItem("description", mission->description.text, UI::TextListBox::NULLITEMDATA, false);
    m_information.AddItem("separator", u"", UI::TextListBox::NULLITEMDATA, false);
    m_title.SetText(mission->description);
    // Each fact adds its own row and an empty separator, so two facts bring the list to six rows
    // with the description and its separator.
    for (const LocString& fact : mission->facts) {
        m_information.AddItem("fact", Localizer::FormatText(kFactFormatText, fact.text).text,
                              UI::TextListBox::NULLITEMDATA, false);
        m_information.AddItem("separator", u"", UI::TextListBox::NULLITEMDATA, false);
    }
    PlayMovie(m_missionMovie, "%s/M%02d");
    PlayMovie(m_mapMovie, "%s/S%02d");
    BriefStopSpeech();
    m_speechPending = true;
    StartMusic();
}

// The number in the name counts from 1: with "%s/M%02d", index 0 ends in "M01" and index 11 in
// "M12". The end callback calls this method again, which makes the loop. It holds movie by
// reference, so the widget has to outlive it, as the form's own members do.
void BriefingScreenForm::PlayMovie(MovieWidget& movie, const char* format)
{
    const Campaign* campaign = nullptr;
    BriefMission(m_campaign, m_mission, &campaign);
    char name[kBriefMovieNameSize] = {};
    if (campaign != nullptr) {
        std::snprintf(name, sizeof name, format, campaign->GetMissionVideoFolder(), m_mission + 1);
    }
    // Silent, and played again each time it ends unless the screen is
    // being left.
    movie.Play(
        name,
        [this, &movie, format] {
            if (!m_stopping) PlayMovie(movie, format);
        },
        0.0f);
}

void BriefingScreenForm::StartMusic()
{
    ApplicationServices* app = ApplicationServices::Instance();
    if (app == nullptr) return;
    // Stopped before the mission is looked up, so a mission without music is not briefed over the
    // playlist.
    app->StopPlaylist(se::SoundManagerInterface::kMusicPlaylist);
    const CampaignMission* mission = BriefMission(m_campaign, m_mission, nullptr);
    if (mission == nullptr || mission->music[0] == '\0') return;
    // A mission's own volume only ever lowers the player's.
    if (mission->musicVolume >= 0.0f && mission->musicVolume < m_savedMusicVolume) {
        // With the player at 0.8, a mission value of 0.5 sets 0.5, while 0.9 or a negative value
        // leaves 0.8.
        app->SetSoundVolume(ApplicationServices::kSoundMusic, mission->musicVolume);
    }
    const std::string path = std::string("Data:Sound\\Music\\") + mission->music;
    if (se::SoundManagerInterface* sound = se::SoundManagerInterface::Instance()) {
        sound->PlayPlaylistTrackNow(se::SoundManagerInterface::kMusicPlaylist, path.c_str());
    }
}

void BriefingScreenForm::OnUpdate()
{
    if (!m_speechPending) return;
    se::SoundManagerInterface* sound = se::SoundManagerInterface::Instance();
    // The speech stopped for a replay ends first.
    if (sound != nullptr && g_briefingSpeech.IsValid() && !sound->IsChannelDone(g_briefingSpeech)) return;
    const CampaignMission* mission = BriefMission(m_campaign, m_mission, nullptr);
    if (sound != nullptr && mission != nullptr && mission->audio[0] != '\0') {
        const std::string path = std::string("Data:Sound\\Speech\\nis\\") + mission->audio;
        if (FilePath::GetFileType(path.c_str()) == FilePath::Type_File) {
            const se::SoundPatchRef patch = sound->GetSoundPatch(path.c_str());
            if (patch) g_briefingSpeech = sound->PlayVoice(patch, {}, 0.0f);
        }
    }
    // Cleared whether or not a speech was started, so a missing file is not looked for again at
    // each update.
    m_speechPending = false;
}

void BriefingScreenForm::OnDeactivate()
{
    // Raised while the movies stop, so that an end callback run by Stop cannot start them again.
    m_stopping = true;
    m_missionMovie.Stop(true);
    m_mapMovie.Stop(true);
    BriefStopSpeech();
    g_briefingSpeech = se::ChannelHandle::Invalid;
    if (ApplicationServices* app = ApplicationServices::Instance()) {
        app->StopPlaylist(se::SoundManagerInterface::kMusicPlaylist);
        // The volume goes back before the playlist starts, so its first track does not begin at
        // the mission's lowered level.
        app->SetSoundVolume(ApplicationServices::kSoundMusic, m_savedMusicVolume);
        app->StartPlaylist(se::SoundManagerInterface::kMusicPlaylist);
    }
    m_stopping = false;
}

bool BriefingScreenForm::OnInput(const Plat::InputEvent& event)
{
    if (event.kind != Plat::InputEventKind::Press) return false;
    if (event.key == Plat::InputKey::Enter) {
        Start();
        return true;
    }
    if (event.key == Plat::InputKey::Escape) {
        Back();
        return true;
    }
    return false;
}

void BriefingScreenForm::Start()
{
    // Needs no form state: StartCampaignMission filled the game description before it opened this
    // screen.
    DeactivateAllScreensAndFlush();
    if (ApplicationServices* app = ApplicationServices::Instance()) app->RequestGameStart();
}

void BriefingScreenForm::Back()
{
    DeactivateScreenByName(kScreenName);
    ActivateScreenByName(CampaignMenuForm::kScreenName, 0);
}

void BriefingScreenForm::Replay()
{
    // Arms the speech instead of playing it here, so quick repeated clicks set the same flag and
    // speeches do not pile up.
    BriefStopSpeech();
    m_speechPending = true;
}
