/*
 * Lets the player choose an army and carries that choice into a new campaign. Entering binds one
 * button per campaign army and makes a first selection; SelectRace keeps the picture, the 3D model
 * and m_selectedArmy in step. Start and Back both play an exit and leave the actual screen change
 * to a pending action. The selected index is also a state flag: -1 blocks Start and tells the
 * movie's exit event that it may run that action.
 */
#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapRaceSelectionForm.h"

#include <utility>

#include "Cross/FX/FXManager.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Plat/Options.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Script/LuaConfigHelpers.h"
#include "Mods/ModApi/CampaignInterface.h"
#include "Src/FrontEnd/UIFrontEnd/Widgets/MetaMapRaceSelectionWidget.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapMovieForm.h"
#include "Src/GameSetup/GameInfoServices.h"
#include "Src/GameSetup/PlayerProfile.h"
#include "Src/Lobby/Presence.h"

namespace {

constexpr const char* kRaceSelPreferences = "player_preferences";
constexpr const char* kRaceSelMapView = "MetaMapMapView";
constexpr const char* kRaceSelMainMenu = "MetaMapMainMenu";

void RaceSelDestroyEffects()
{
    if (FXManager* fx = FXManager::Instance()) fx->DestroyAllObjects();
}

// The first army of the campaign; GetInvalidId when it has none.
int32_t RaceSelFirstArmy(CampaignInterface& campaign)
{
    // Armies outside the campaign are passed over: if 0 and 1 are not in it and 2 is, the result
    // is 2.
    for (int32_t army = 0; army < campaign.GetArmyCount(); ++army) {
        if (campaign.IsArmyInCampaign(army)) return army;
    }
    return campaign.GetInvalidId();
}

const char* RaceSelText(const char* text)
{
    return text != nullptr ? text : "";
}

} // namespace

MetaMapRaceSelection::MetaMapRaceSelection() : MetaMapBase(kScreenName) {}

MetaMapRaceSelection::~MetaMapRaceSelection()
{
    // The race models go while their screen is still there.
    if (m_races != nullptr) {
        CampaignInterface* campaign = MetaMapCampaign();
        // The models are unloaded under the same condition that OnCreate uses to load them, a
        // loaded campaign map.
        if (campaign != nullptr && campaign->IsCampaignMapLoaded()) m_races->Unload();
    }
    m_raceButtons.Unbind();
    UnbindAndUnloadScreen(kScreenName);
    m_races.reset();
}

void MetaMapRaceSelection::OnCreate(UI::Screen* screen)
{
    m_screen = screen;
    m_swf.Bind(screen, "Swf");
    m_picture.Bind(screen, "artSelectedRace");
    // If OnCreate runs again, the earlier widget's models are unloaded before the widget is
    // replaced.
    if (m_races != nullptr) m_races->Unload();
    m_races = std::make_unique<MetaMapRaceSelectionWidget>(screen, "customRaceSelection");

    screen->BindActivate([this](UI::Screen*, bool active) { OnActivate(active); });
    screen->BindUpdate([this](UI::Screen*, float dt, bool, bool) {
        if (m_races != nullptr && m_races->GetModelCount() > 0) m_races->Update(dt);
        UpdatePendingAction(dt);
    });
    m_swf.BindButtonClicked("Start", [this](const std::string&) { OnStart(); });
    m_swf.BindButtonClicked("Back", [this](const std::string&) { OnBack(); });
    m_swf.BindUnrecognizedCommand([](UI::SwfWidget*, const std::string& command, const std::string& arguments) {
        dbTracef("Scaleform: Unrecognized Command: '%s', arguments: '%s'", command.c_str(), arguments.c_str());
    });
    // After "Start" the race model's exit runs for the army's own time: only
    // "Back" (which clears the selection) leaves on the movie's event.
    m_swf.BindEvent("OnScreenExitEnd", [this](const std::string&) {
        if (m_selectedArmy == -1) RunPendingAction();
    });

    CampaignInterface* campaign = MetaMapCampaign();
    if (campaign != nullptr && campaign->IsCampaignMapLoaded()) m_races->Load();
}

// ---- entering and leaving ---------------------------------------------------

void MetaMapRaceSelection::OnActivate(bool active)
{
    ResetOnActivate();
    if (active) {
        Enter();
        return;
    }
    // Without this reset, SelectRace would take the same army on the next entry for the current
    // one and return before setting its picture and model.
    m_selectedArmy = -1;
    RaceSelDestroyEffects();
}

void MetaMapRaceSelection::Enter()
{
    SetCampaignPresence(kPresence);
    m_swf.Invoke("_root.OnScreenEnter", "");
    if (m_races != nullptr) m_races->Activate();
    CampaignInterface* campaign = MetaMapCampaign();
    if (campaign == nullptr) return;

    // The race buttons are bound anew on each entry, through a proxy of
    // their own so that an earlier entry's bindings go first.
    m_raceButtons.Bind(m_screen, "Swf");
    for (int32_t army = 0; army < campaign->GetArmyCount(); ++army) {
        // The loop keeps the campaign's own army indices and skips those that take no part, so an
        // index here is not the position of a button.
        if (!campaign->IsArmyInCampaign(army)) continue;
        m_raceButtons.BindButtonClicked(RaceSelText(campaign->GetArmyRace(army)),
                                        [this](const std::string& race) { SelectRace(race); });
    }

    std::string race = PlayerProfile::GetStringOrDefault(kRaceSelPreferences, "race", "");
    if (!campaign->IsArmyInCampaign(campaign->FindArmyByRace(race.c_str()))) race = kFallbackRace;
    // A campaign without that army still opens on one of its own: else
    // nothing would be selected and "Start" would have no army to start.
    if (!campaign->IsArmyInCampaign(campaign->FindArmyByRace(race.c_str()))) {
        const int32_t first = RaceSelFirstArmy(*campaign);
        if (campaign->IsArmyInCampaign(first)) race = RaceSelText(campaign->GetArmyRace(first));
    }
    m_swf.Invoke("_root.SelectRace", "%s", race);
    // The form selects the race itself and does not wait for the movie to report a click. Should
    // the movie report one as well, SelectRace finds the army already selected and returns.
    SelectRace(race);
}

void MetaMapRaceSelection::SelectRace(const std::string& race)
{
    CampaignInterface* campaign = MetaMapCampaign();
    if (campaign == nullptr) return;
    const int32_t army = campaign->FindArmyByRace(race.c_str());
    // The test comes before anything is changed, so choosing the current army again leaves its
    // effects alone, and a race outside the campaign leaves the previous selection in place.
    if (army == m_selectedArmy || !campaign->IsArmyInCampaign(army)) return;
    RaceSelDestroyEffects();
    m_picture.SetTexture(RaceSelText(campaign->GetArmyPicture(army)));
    if (m_races != nullptr) m_races->SelectRace(army);
    m_selectedArmy = army;
}

// ---- buttons ----------------------------------------------------------------

void MetaMapRaceSelection::OnStart()
{
    CampaignInterface* campaign = MetaMapCampaign();
    if (campaign == nullptr || m_selectedArmy == -1) return;
    const int32_t army = m_selectedArmy;
    if (LuaConfig* config = GameInfoServices::Get().GetCurrentProfileConfig()) {
        const char16_t* force = campaign->GetArmyForceName(army);
        // The two writes land in the preferences table only between PushTable and PopTable, which
        // have to stay paired. Enter reads the same "race" key to preselect the army next time.
        // Without a profile config nothing is stored, but the campaign still starts.
        config->PushTable(kRaceSelPreferences);
        LCSetString(*config, "race", RaceSelText(campaign->GetArmyRace(army)));
        LCSetWString(*config, "force_name", force != nullptr ? force : u"");
        config->PopTable();
    }
    campaign->StartCampaign(army, m_difficulty);
    if (m_races != nullptr) m_races->ExitRace(army);
    m_swf.Invoke("_root.OnScreenExit", "");
    // The selection is kept while the exit runs, because LeaveToCampaign still needs the army for
    // its movie.
    SetPendingAction([this] { LeaveToCampaign(); }, campaign->GetArmyExitTime(army));
}

void MetaMapRaceSelection::OnBack()
{
    // With the selection cleared, a click on "Start" during the exit does nothing unless a race is
    // selected again.
    m_selectedArmy = -1;
    m_swf.Invoke("_root.OnScreenExit", "");
    SetPendingAction([this] {
        if (m_races != nullptr) m_races->Deactivate();
        DeactivateScreenByName(kScreenName);
        ActivateScreenByName(kRaceSelMainMenu, 0);
    });
}

// ---- the steps that leave ---------------------------------------------------

void MetaMapRaceSelection::LeaveToCampaign()
{
    if (m_races != nullptr) m_races->Deactivate();
    if (Plat::Options::Exist("nomovies")) {
        OpenCampaignMap();
        return;
    }
    // This screen is not deactivated until the completion opens the map, since a deactivation
    // resets m_selectedArmy. If there is no movie screen, the completion runs inside this call and
    // the map opens at once.
    ShowArmyMovie([this](int32_t) { OpenCampaignMap(); }, false, m_selectedArmy, true);
}

void MetaMapRaceSelection::OpenCampaignMap()
{
    // The custom data is set before the activation, so the map view can find it when it is
    // entered.
    SetScreenCustomData(kRaceSelMapView, 1);
    DeactivateScreenByName(kScreenName);
    ActivateScreenByName(kRaceSelMapView, 0);
}

// ---- the campaign main menu's hand-over -------------------------------------

void SetRaceSelectionDifficulty(int32_t difficulty)
{
    if (MetaMapRaceSelection* form = FindCampaignForm<MetaMapRaceSelection>()) form->SetDifficulty(difficulty);
}
