/*
 * Gives the campaign screens their common machinery: a delayed exit step, tutorial boxes with
 * speech, and the choice of music. A screen resets this state when it is activated, registers its
 * tutorials after that, and then calls the pending-action and tutorial checks from its own update.
 * Exit step and tutorials belong to the single screen object, whereas the record of the running
 * playlist is shared by all screens, so that moving between screens with the same music does not
 * restart it.
 */
#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapBase.h"

#include <map>
#include <utility>

#include "Engine/Debug/Debug.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Sound/SoundInterface.h"
#include "Engine/Sound/SoundManagerInterface.h"
#include "Mods/ModApi/CampaignInterface.h"
#include "math/StringHash.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapTutorialMessageBoxForm.h"
#include "Src/FrontEnd/UIFrontEnd/UIFrontEnd.h"
#include "Src/GameObj/ApplicationServices.h"
#include "Src/GameSetup/GameInfoServices.h"
#include "Src/GameSetup/ModInterface.h"
#include "Src/GameSetup/PlayerProfile.h"

namespace {

// Which music playlist the campaign screens started: one for the whole
// program, as there is one music playlist.
struct PlaylistState {
    // The name has meaning only while playing is true; stopping clears both.
    bool playing = false;
    std::string name;
};

PlaylistState& Playlist()
{
    static PlaylistState state;
    return state;
}

} // namespace

// Null when there is no mod interface, so callers test the result before each use.
CampaignInterface* MetaMapCampaign()
{
    ModInterface* mods = ModInterface::Instance();
    return mods != nullptr ? mods->GetCampaignInterface() : nullptr;
}

FrontEndForm* FindCampaignForm(const char* screenName, bool (*isForm)(FrontEndForm*))
{
    UIFrontEnd* frontEnd = UIFrontEnd::FromApp();
    FrontEndForm* form = frontEnd != nullptr ? frontEnd->FindForm(screenName) : nullptr;
    // The name alone does not prove the form's type, so the caller's test decides. A form that
    // fails it is treated like a missing one: a warning and null.
    if (form != nullptr && isForm(form)) return form;
    dbWarningf(DB_CODE("FEND"), "CAMPAIGN SCREEN -- no form for screen %s", screenName);
    return nullptr;
}

MetaMapBase::MetaMapBase(const char* screenName)
{
    (void)screenName;
}

MetaMapBase::~MetaMapBase() = default;

// ---- exit protocol ----------------------------------------------------------

void MetaMapBase::SetPendingAction(Action action)
{
    SetPendingAction(std::move(action), kPendingActionSeconds);
}

// Holds one action at a time: a new one replaces a waiting one, which is then never run, and the
// countdown starts afresh.
void MetaMapBase::SetPendingAction(Action action, float delaySeconds)
{
    m_pendingAction = std::move(action);
    m_pendingTimer = delaySeconds;
}

void MetaMapBase::UpdatePendingAction(float frameTime)
{
    if (!m_pendingAction) return;
    // With a delay of 0.5 and frames of 0.2 the timer goes 0.3, 0.1, -0.1, and the action runs in
    // the third update. A delay of zero runs it in the next update, not at once.
    m_pendingTimer -= frameTime;
    if (m_pendingTimer <= 0.0f) RunPendingAction();
}

void MetaMapBase::RunPendingAction()
{
    // Disarmed before it runs: the step usually deactivates this screen,
    // whose reset would otherwise destroy the running action, and it may
    // store the next step, which must survive.
    Action action = std::move(m_pendingAction);
    // Moving from the member does not guarantee that it is left empty, and an action still stored
    // here could run a second time.
    m_pendingAction = nullptr;
    m_pendingTimer = kIdleTimer;
    // Empty when the exit animation's event arrives after the timer has already run the action, or
    // when nothing was stored.
    if (action) action();
}

// Forgets registered tutorials and any waiting action without running it, so a screen must
// register its tutorials after this call. Whether tutorials are enabled is not changed.
void MetaMapBase::ResetOnActivate()
{
    m_pendingAction = nullptr;
    m_pendingTimer = kIdleTimer;
    m_tutorialShowing = false;
    m_speechChannel = se::ChannelHandle::Invalid;
    m_tutorials.clear();
}

// ---- tutorials --------------------------------------------------------------

void MetaMapBase::RegisterTutorial(int32_t tutorial, TutorialShowHandler show, TutorialCloseHandler close)
{
    // Registering a number again replaces both of its handlers.
    m_tutorials[tutorial] = TutorialHandlers{std::move(show), std::move(close)};
}

// Shows at most one tutorial at a time, the first registered one that the campaign wants. It is
// cheap to call each frame, as it returns at once while a box is open; OnTutorialClosed calls it
// again to go on to the next.
void MetaMapBase::CheckTutorials()
{
    if (m_tutorialShowing || !m_tutorialsEnabled) return;
    CampaignInterface* campaign = MetaMapCampaign();
    if (campaign == nullptr) return;
    auto due = m_tutorials.begin();
    while (due != m_tutorials.end() && !campaign->IsTutorialWanted(due->first)) ++due;
    if (due == m_tutorials.end()) return;

    // The number is copied because the show handler may change the table, after which the iterator
    // must not be used.
    const int32_t tutorial = due->first;
    // Set before the campaign and the show handler are called, so that a check made from inside
    // them cannot open a second box.
    m_tutorialShowing = true;
    m_currentTutorial = tutorial;
    campaign->OnTutorialShown(tutorial);
    // A copy: the show handler may register tutorials anew.
    if (TutorialShowHandler show = due->second.show) show();

    const int32_t army = campaign->GetPlayerArmy();
    PlayTutorialSpeech(army, tutorial);
    const LocString title = campaign->GetTutorialArmyText(army, tutorial);
    const LocString text = campaign->GetTutorialText(tutorial);
    if (!ShowTutorialMessageBox(tutorial, title, text, [this](int32_t answer) { OnTutorialClosed(answer); })) {
        // No box to answer: the tutorial counts as seen (the campaign was
        // told) and the screen goes on without it instead of waiting for a
        // close that cannot come.
        StopTutorialSpeech();
        m_tutorialShowing = false;
    }
}

void MetaMapBase::OnTutorialClosed(int32_t answer)
{
    StopTutorialSpeech();
    if (CampaignInterface* campaign = MetaMapCampaign()) campaign->OnTutorialAnswered(answer);
    // Looked up again by number, since the table may have changed while the box was open. If the
    // entry is gone, only its close handler is skipped.
    const auto registered = m_tutorials.find(m_currentTutorial);
    if (registered != m_tutorials.end()) {
        // Called through a copy, so the handler may replace or clear its own entry while it runs.
        if (TutorialCloseHandler close = registered->second.close) close(answer);
    }
    // Cleared only after the close handler, which could otherwise start the next tutorial before
    // this one is finished.
    m_tutorialShowing = false;
    CheckTutorials();
}

// Speech is optional: with no campaign, sound manager, loaded sound data or matching patch the
// channel stays invalid, and the box is shown in silence.
void MetaMapBase::PlayTutorialSpeech(int32_t army, int32_t tutorial)
{
    m_speechChannel = se::ChannelHandle::Invalid;
    CampaignInterface* campaign = MetaMapCampaign();
    se::SoundManagerInterface* sound = se::SoundManagerInterface::Instance();
    if (campaign == nullptr || sound == nullptr) return;
    const char* name = campaign->GetTutorialSpeechName(army, tutorial);
    const std::string file = std::string(kSpeechFolder) + (name != nullptr ? name : "");
    if (!se::Interface::GetLoadSoundData() || !se::Interface::SoundPatchExists(file.c_str())) return;
    const se::SoundPatchRef patch = sound->GetSoundPatch(file.c_str());
    if (patch) m_speechChannel = sound->Play2D(patch, nullptr, 0.0f);
}

void MetaMapBase::StopTutorialSpeech()
{
    if (!m_speechChannel.IsValid()) return;
    if (se::SoundManagerInterface* sound = se::SoundManagerInterface::Instance())
        sound->StopChannel(m_speechChannel, 0.0f);
    // Forgotten after the stop, so that a second call returns early instead of addressing a
    // channel no longer owned here.
    m_speechChannel = se::ChannelHandle::Invalid;
}

// ---- music playlists --------------------------------------------------------

void MetaMapBase::PlayMusicPlaylist(const char* fileName)
{
    const std::string file = fileName != nullptr ? fileName : "";
    PlaylistState& state = Playlist();
    // The playlist already running goes on without a break, whatever the letter case of its name;
    // a different name, or any name after a stop, loads anew.
    if (state.playing && StrEqualsNoCase(state.name.c_str(), file.c_str())) return;
    if (ApplicationServices* app = ApplicationServices::Instance()) {
        // Emptied before loading, so that entries of the former playlist do not stay in the one
        // shared music list.
        app->ClearPlaylist(se::SoundManagerInterface::kMusicPlaylist);
        app->LoadPlaylist(se::SoundManagerInterface::kMusicPlaylist, file.c_str());
        app->StartPlaylist(se::SoundManagerInterface::kMusicPlaylist);
    }
    state.playing = true;
    state.name = file;
}

void MetaMapBase::StopMusicPlaylist()
{
    PlaylistState& state = Playlist();
    // Only music started through PlayMusicPlaylist is stopped; a playlist started elsewhere is
    // left alone.
    if (!state.playing) return;
    if (ApplicationServices* app = ApplicationServices::Instance()) {
        app->ClearPlaylist(se::SoundManagerInterface::kMusicPlaylist);
    }
    state.playing = false;
    state.name.clear();
}

void MetaMapBase::PlayCampaignMapPlaylist()
{
    PlayMusicPlaylist(kCampaignMapPlaylist);
}

void MetaMapBase::PlayFrontEndPlaylist()
{
    PlayMusicPlaylist(GetFrontEndPlaylistName().c_str());
}

void MetaMapBase::PlayVictoryPlaylist()
{
    PlayMusicPlaylist(GetVictoryPlaylistName().c_str());
}

std::string MetaMapBase::GetFrontEndPlaylistName()
{
    LuaConfig* config = GameInfoServices::Get().GetCurrentProfileConfig();
    // Without a profile the race is the empty string, and the lookup by race decides what is
    // played.
    return GetFrontEndPlaylistForRace(config ? ReadProfileRace(*config) : std::string());
}

std::string MetaMapBase::GetVictoryPlaylistForRace(const std::string& race)
{
    static const std::map<std::string, std::string> kPlaylists = {
        {"skarrow_race", "Data:SoundPlaylistVictory_Skarrow.lua"},
        {"ithrel_race", "Data:SoundPlaylistVictory_Ithrel.lua"},
        {"tessar_race", "Data:SoundPlaylistVictory_Tessar.lua"},
        {"ossuan_race", "Data:SoundPlaylistVictory_Ossuan.lua"},
        {"gorrak_race", "Data:SoundPlaylistVictory_Gorrak.lua"},
        {"valkorin_race", "Data:SoundPlaylistVictory_Valkorin.lua"},
        {"qelar_race", "Data:SoundPlaylistVictory_Qelar.lua"},
    };
    // The match is exact, letter case included: "ithrel_race" finds its own playlist, while
    // "Ithrel_Race", an unknown race or an empty name gets the default one.
    const auto found = kPlaylists.find(race);
    return found != kPlaylists.end() ? found->second : std::string(kDefaultPlaylist);
}

std::string MetaMapBase::GetVictoryPlaylistName()
{
    CampaignInterface* campaign = MetaMapCampaign();
    const char* race = campaign != nullptr ? campaign->GetPlayerRaceName() : nullptr;
    // A missing campaign or race becomes an empty name, which is not in the table and so gives the
    // default playlist.
    return GetVictoryPlaylistForRace(race != nullptr ? race : "");
}

bool MetaMapBase::IsMusicPlaylistPlaying()
{
    return Playlist().playing;
}

// Refers to the shared record itself, so the text changes with the next start or stop; a caller
// that needs the old name has to copy it.
const std::string& MetaMapBase::GetMusicPlaylistName()
{
    return Playlist().name;
}

bool MetaMapBase::IsEnterOrSpace(const Plat::InputEvent& event)
{
    // The two keys are looked up by name at the first event and kept, so later events cost only
    // the comparisons.
    if (!m_leaveKeysKnown) {
        m_enterKey = Plat::Input::GetComboKeyFromName("enter");
        m_spaceKey = Plat::Input::GetComboKeyFromName("space");
        m_leaveKeysKnown = true;
    }
    return Plat::Input::IsComboKeyPressed(m_enterKey, event) || Plat::Input::IsComboKeyPressed(m_spaceKey, event);
}
