/*
 * Plays the campaign's turns on the map, driven by the frame update. Enter prepares a visit;
 * OnUpdate then moves the map, runs a pending step, refreshes the sidebar and advances the
 * computer's turn. Buttons that leave hide the sidebar first and postpone the change of screen.
 * The selected territory feeds the statistics and buttons, a valid focus territory steers the map
 * for a tutorial, and a valid zoom territory keeps the arrows away until the zoom-out ends. Once
 * no rival holds its home, a chain of movies and credits ends the campaign.
 */
#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapMapViewForm.h"

#include <utility>

#include "Cross/FX/FXManager.h"
#include "Engine/Loc/Localizer.h"
#include "Engine/Sim/Blueprint.h"
#include "Engine/Sim/SquadBlueprintFactory.h"
#include "Engine/UI/ScreenManager.h"
#include "Mods/ModApi/CampaignInterface.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/CreditsForm.h"
#include "Src/FrontEnd/UIFrontEnd/Widgets/MetaMapMapViewWidget.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapMapHistoryForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapMovieForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapReinforcementForm.h"
#include "Src/GameObj/ApplicationServices.h"
#include "Src/Lobby/Presence.h"

namespace {

constexpr const char* kReinforcementScreen = "MetaMapReinforcement";
constexpr const char* kAutoResolveScreen = "MetaMapAutoResolve";
constexpr const char* kCommanderScreen = "MetaMapCommander";
constexpr const char* kMainMenuScreen = "MetaMapMainMenu";
// The application's front end starts again in this mode after the campaign.
constexpr int32_t kRestartFrontEndMode = 1;

} // namespace

MetaMapMapView::MetaMapMapView() : MetaMapBase(kScreenName) {}

MetaMapMapView::~MetaMapMapView()
{
    // The map's models go while its screen is still there.
    if (m_map != nullptr) {
        CampaignInterface* campaign = MetaMapCampaign();
        if (campaign != nullptr && campaign->IsCampaignMapLoaded()) m_map->Unload();
    }
    UnbindAndUnloadScreen(kScreenName);
    // The screen's callbacks use the map, so it is released only after they are unbound.
    m_map.reset();
    m_territoryButtons.clear();
}

void MetaMapMapView::OnCreate(UI::Screen* screen)
{
    m_screen = screen;
    m_swf.Bind(screen, "Swf");
    // A repeated OnCreate replaces the widget, so the old one gives up what it loaded first.
    if (m_map != nullptr) m_map->Unload();
    m_map = std::make_unique<MetaMapMapViewWidget>(screen, "customMapView", &m_swf);

    screen->BindActivate([this](UI::Screen* s, bool active) {
        ResetOnActivate();
        if (active) {
            Enter(s);
        } else {
            Leave();
        }
    });
    // The manager's flag is the window's; the map is top-most when it is
    // also the current screen (not under the reinforcement, history or
    // auto-resolve screen). OnTopMost acts only on a change.
    const auto topMostNow = [](UI::Screen* s, bool windowTopMost) {
        return windowTopMost && UI::ScreenManager::i().GetCurrentScreen() == s;
    };
    screen->BindTopMost([this, topMostNow](UI::Screen* s, bool topMost) { OnTopMost(topMostNow(s, topMost)); });
    // The top-most state is settled before OnUpdate, which relies on m_topMost to decide how much
    // of the frame to run.
    screen->BindUpdate([this, topMostNow](UI::Screen* s, float dt, bool, bool topMost) {
        OnTopMost(topMostNow(s, topMost));
        OnUpdate(dt);
    });
    screen->BindInput([this](UI::Screen*, const Plat::InputEvent& event) { return OnInput(event); });

    m_swf.BindButtonClicked("OverlayOff", [this](const std::string&) { SetOverlay(0, 0); });
    m_swf.BindButtonClicked("OverlayPlayer", [this](const std::string&) { SetOverlay(1, 0); });
    m_swf.BindButtonClicked("OverlayAll", [this](const std::string&) { SetOverlay(1, 1); });
    m_swf.BindButtonClicked("Attack", [this](const std::string&) { OpenReinforcement("attack"); });
    m_swf.BindButtonClicked("Reinforce", [this](const std::string&) { OpenReinforcement("reinforce"); });
    m_swf.BindButtonClicked("Inspect", [this](const std::string&) { OpenReinforcement("inspect"); });
    m_swf.BindButtonClicked("Move", [this](const std::string&) {
        CampaignInterface* campaign = MetaMapCampaign();
        if (campaign == nullptr) return;
        const int32_t army = campaign->GetPlayerArmy();
        // The action is opened before the army moves. The arrows are redrawn last, because they
        // start from the territory where the army now stands.
        campaign->BeginArmyAction(army);
        campaign->MoveArmy(army, m_selectedTerritory);
        RefreshArrows();
    });
    m_swf.BindButtonClicked("EndTurn", [this](const std::string&) { EndTurn(); });
    m_swf.BindButtonClicked("Commander", [this](const std::string&) { LeaveTo(kCommanderScreen, true); });
    m_swf.BindButtonClicked("Quit", [this](const std::string&) { LeaveTo(kMainMenuScreen, false); });
    m_swf.BindButtonClicked("History", [this](const std::string&) { OpenHistory(); });
    m_swf.BindButtonClicked("ToggleTerritory",
                            [this](const std::string&) { m_swf.Invoke("_root.ShowStatsTerritory", "%d", 1); });
    m_swf.BindButtonClicked("ToggleArmy", [this](const std::string&) { m_swf.Invoke("_root.ShowStatsArmy", "%d", 1); });
    m_swf.BindEvent("OnSidebarEnterEnd", [this](const std::string&) { OnSidebarEvent(); });
    m_swf.BindEvent("OnSidebarExitEnd", [this](const std::string&) { OnSidebarEvent(); });

    CampaignInterface* campaign = MetaMapCampaign();
    // Without a campaign -1 stands in for the invalid id, so none of the three territories starts
    // out as a real one.
    const int32_t invalid = campaign != nullptr ? campaign->GetInvalidId() : -1;
    m_selectedTerritory = invalid;
    m_zoomTerritory = invalid;
    m_focusTerritory = invalid;
    if (campaign != nullptr && campaign->IsCampaignMapLoaded()) m_map->Load();
}

// ---- entering and leaving ---------------------------------------------------

void MetaMapMapView::Enter(UI::Screen* screen)
{
    CampaignInterface* campaign = MetaMapCampaign();
    // Leave switches this off again; the two calls must stay paired.
    if (ApplicationServices* app = ApplicationServices::Instance()) app->SetClearBackBuffer(true);
    SetCampaignPresence(kPresence);
    // Each visit starts with tutorials off; the first plain select press in the player's turn
    // turns them on in OnInput.
    SetTutorialsEnabled(false);
    m_zoomedIn = false;
    // A campaign entered after an earlier one ended without a restart
    // starts with its sidebar live again.
    m_blackedOut = false;
    PlayCampaignMapPlaylist();
    if (campaign == nullptr) return;

    const bool player = campaign->IsPlayerOverlayOn();
    const bool all = campaign->IsAllOverlayOn();
    // The overlay of all armies counts only together with the player's. With player off and all
    // on, the movie shows "off", and the map is given (false, false) below to match.
    if (player && all) {
        m_swf.Invoke("_root.SetOverlayAll", "");
    } else if (player) {
        m_swf.Invoke("_root.SetOverlayPlayer", "");
    } else {
        m_swf.Invoke("_root.SetOverlayOff", "");
    }

    if (m_map != nullptr) {
        m_map->Activate();
        m_map->SetOverlay(player, player && all);
        // A nonzero number asks for the animated arrival: input is locked and FinishEnter waits
        // for kArrivalSeconds. The number is set back to 0 so that the next ordinary activation
        // takes the other branch, which jumps to the map's final state and finishes at once.
        if (screen->GetCustomDataInt() != 0) {
            m_map->PlayActionOnAll("die");
            // The arrival waits longer than a button's exit.
            SetPendingAction([this] { FinishEnter(); }, kArrivalSeconds);
            m_arrivalWait = true;
            SetScreenCustomData(kScreenName, 0);
            m_inputLocked = true;
        } else {
            m_map->FastForwardMap();
            FinishEnter();
        }
    }

    SetAiRace(false);
    // A computer action cut off by leaving must not go on with its old timers in this visit.
    m_actionTimer = 0.0f;
    m_strikePending = false;
    m_strikeTimer = 0.0f;

    m_selectedTerritory = campaign->GetStartTerritory();
    if (campaign->IsValidTerritory(m_selectedTerritory)) ShowStats();
    m_newTurn = true;

    BindTerritoryButtons(screen, *campaign);
    RegisterEnterTutorials(*campaign);
}

void MetaMapMapView::BindTerritoryButtons(UI::Screen* screen, CampaignInterface& campaign)
{
    // Both lists are rebuilt on every visit. An owner's position in its list is the territory's
    // number, which UpdateComputerTurn relies on when it compares owners.
    m_territoryButtons.clear();
    m_territoryOwners.clear();
    const int32_t count = campaign.GetTerritoryCount();
    for (int32_t i = 0; i < count; ++i) {
        m_territoryOwners.push_back(campaign.GetTerritoryOwner(i));
        const char* rawName = campaign.GetTerritoryName(i);
        const std::string name = rawName != nullptr ? rawName : "";
        auto button = std::make_unique<UI::Button>(screen, name.c_str());
        // The name is captured as a copy, so the handler does not depend on the campaign's pointer
        // staying valid.
        button->BindButtonClicked([this, name](const std::string&) { SelectTerritoryByName(name); });
        button->SetVisible(true);
        button->SetText(Localizer::String2LocString(name));
        m_territoryButtons.push_back(std::move(button));
        m_swf.BindButtonClicked(name.c_str(), [this](const std::string& clicked) { SelectTerritoryByName(clicked); });
        m_swf.BindButtonRollOver(name.c_str(), [this](const std::string& over) {
            CampaignInterface* c = MetaMapCampaign();
            // While the map is zoomed in, the pointer does not change the highlights.
            if (m_zoomedIn || c == nullptr || m_map == nullptr) return;
            m_map->HighlightTerritory(c->FindTerritory(over.c_str()));
        });
        m_swf.BindButtonRollOut(name.c_str(), [this](const std::string& out) {
            CampaignInterface* c = MetaMapCampaign();
            if (m_zoomedIn || c == nullptr || m_map == nullptr) return;
            m_map->UnhighlightTerritory(c->FindTerritory(out.c_str()));
        });
        if (m_map != nullptr) m_map->SetTerritoryRace(i);
    }
}

// Points the map at the player's lowest-numbered territory that passes the test. If territories 2
// and 5 are the player's and only 5 passes, the focus becomes 5; if none passes, it stays as it
// was.
template <class Test>
void MetaMapMapView::FocusFirstPlayerTerritory(Test test)
{
    CampaignInterface* campaign = MetaMapCampaign();
    if (campaign == nullptr) return;
    const int32_t army = campaign->GetPlayerArmy();
    const int32_t count = campaign->GetTerritoryCount();
    for (int32_t t = 0; t < count; ++t) {
        if (campaign->GetTerritoryOwner(t) == army && test(*campaign, t)) {
            m_focusTerritory = t;
            return;
        }
    }
}

void MetaMapMapView::RegisterEnterTutorials(CampaignInterface& campaign)
{
    // ResetOnActivate has removed the registrations of earlier visits.
    const auto unfocus = [this](int32_t) {
        if (CampaignInterface* c = MetaMapCampaign()) m_focusTerritory = c->GetInvalidId();
    };
    // The first function runs when a tutorial is shown and the second when it is done. Those that
    // point at a territory set m_focusTerritory, which OnUpdate prefers to the selection while it
    // is valid, and unfocus gives the map back to the selection.
    RegisterTutorial(0, {}, {});
    RegisterTutorial(
        1,
        [this] {
            if (CampaignInterface* c = MetaMapCampaign())
                m_focusTerritory = c->GetArmyHomeTerritory(c->GetPlayerArmy());
        },
        unfocus);
    RegisterTutorial(2, {}, {});
    if (campaign.GetCampaignProgress() != 0) {
        RegisterTutorial(14, {}, {});
        RegisterTutorial(18, {}, {});
    }
    const CampaignStats stats = campaign.GetCampaignStats();
    // A zero statistic leaves its tutorials out. The territory to show is searched for only when
    // the tutorial appears, so it reflects ownership at that moment.
    if (stats.values[1] != 0) {
        const auto show = [this] {
            FocusFirstPlayerTerritory(
                [](CampaignInterface& c, int32_t t) { return t != c.GetArmyHomeTerritory(c.GetPlayerArmy()); });
        };
        RegisterTutorial(6, show, unfocus);
        RegisterTutorial(7, show, unfocus);
    }
    if (stats.values[3] != 0) RegisterTutorial(8, {}, {});
    if (stats.values[5] != 0) {
        RegisterTutorial(
            17,
            [this] {
                FocusFirstPlayerTerritory([](CampaignInterface& c, int32_t t) { return !c.IsTerritoryConnected(t); });
            },
            unfocus);
    }
    if (stats.values[6] != 0 && !campaign.HasAbility(campaign.GetPlayerArmy(), "warp_gate")) {
        RegisterTutorial(
            16, [this] { FocusFirstPlayerTerritory([](CampaignInterface& c, int32_t t) { return c.HasWarpGate(t); }); },
            unfocus);
    }
}

void MetaMapMapView::FinishEnter()
{
    // The lock must go first, because RefreshArrows draws nothing while input is locked.
    m_inputLocked = false;
    if (m_map != nullptr) m_map->RefreshOverlay();
    CampaignInterface* campaign = MetaMapCampaign();
    if (campaign != nullptr && !campaign->IsValidTerritory(m_zoomTerritory)) {
        m_swf.Invoke("_root.SetOverlayEnabled", "%d, %d", 1, 1);
        RefreshArrows();
    }
    m_arrivalWait = false;
}

void MetaMapMapView::Leave()
{
    if (m_map != nullptr) m_map->Deactivate();
    if (FXManager* fx = FXManager::Instance()) fx->DestroyAllObjects();
    // With the list empty, the bounds test in UpdateComputerTurn skips the owner comparison until
    // BindTerritoryButtons fills it again.
    m_territoryOwners.clear();
    if (ApplicationServices* app = ApplicationServices::Instance()) app->SetClearBackBuffer(false);
    // A visit cut short (by the arrival or a zoom) leaves nothing running.
    m_arrivalWait = false;
    m_zoomOutRunning = false;
    m_inputLocked = false;
}

void MetaMapMapView::OnTopMost(bool topMost)
{
    if (topMost == m_topMost) return;
    // Stored before the early return, so that OnUpdate knows the state even when a tutorial or the
    // blackout keeps the sidebar untouched.
    m_topMost = topMost;
    if (!topMost || IsTutorialShowing() || m_blackedOut) return;
    CampaignInterface* campaign = MetaMapCampaign();
    if (campaign == nullptr) return;
    m_swf.Invoke(campaign->IsPlayerTurn() ? "_root.SidebarShow" : "_root.SidebarHide", "");
    // A valid zoom territory means that a screen opened from a zoomed map has just closed, so the
    // camera moves back out.
    if (campaign->IsValidTerritory(m_zoomTerritory)) ZoomOut();
}

void MetaMapMapView::OnSidebarEvent()
{
    // The arrival and the zoom-out end by their own timers: the sidebar's
    // animation must not cut a camera move short.
    if (m_arrivalWait || m_zoomOutRunning) return;
    RunPendingAction();
}

// ---- the frame --------------------------------------------------------------

bool MetaMapMapView::IsCampaignOver(CampaignInterface& campaign)
{
    const int32_t player = campaign.GetPlayerArmy();
    const int32_t invalid = campaign.GetInvalidId();
    const int32_t armies = campaign.GetArmyCount();
    for (int32_t army = 0; army < armies; ++army) {
        // Only rivals taking part can keep the campaign going, and only while they own their home.
        // With the player as army 0, army 1 without its home and army 2 not in the campaign, the
        // answer is true; it is also true when there are no rivals at all.
        if (army == player || !campaign.IsArmyInCampaign(army)) continue;
        const int32_t home = campaign.GetArmyHomeTerritory(army);
        if (home != invalid && campaign.GetTerritoryOwner(home) == army) return false;
    }
    return true;
}

// Advances one frame. The order matters: the end of the campaign stops everything else, the map
// keeps moving even under another screen, and the pending step runs before the sidebar is
// refreshed because it can change or end the campaign.
void MetaMapMapView::OnUpdate(float dt)
{
    CampaignInterface* campaign = MetaMapCampaign();
    if (campaign == nullptr || !campaign->HasCampaign()) return;
    if (IsCampaignOver(*campaign)) {
        // Once: the movie screen takes the top-most place at once.
        if (m_topMost && !m_blackedOut) BeginCampaignEnd();
        return;
    }
    if (m_map != nullptr) {
        if (campaign->IsValidTerritory(m_focusTerritory)) {
            m_map->UpdateMap(dt, m_focusTerritory, true);
        } else {
            m_map->UpdateMap(dt, m_selectedTerritory, false);
        }
    }
    if (!m_topMost) {
        m_swf.Invoke("_root.DeactivateTextToolTip", "");
        return;
    }
    UpdatePendingAction(dt);
    // The pending step may have left the campaign (the main menu, the end).
    campaign = MetaMapCampaign();
    if (campaign == nullptr || !campaign->HasCampaign()) return;
    RefreshRequisition(*campaign);
    RefreshActionButtons(*campaign);
    RefreshReinforceButton(*campaign);
    RefreshEndTurnButton(*campaign);
    if (m_selectedTerritory != campaign->GetInvalidId()) {
        m_swf.Invoke("_root.SetTerritoryStatsMilitaryStrength", "%d",
                     campaign->GetTerritoryMilitaryStrength(m_selectedTerritory));
    }
    if (campaign->IsPlayerTurn()) {
        // Arrows are redrawn once per turn here rather than in every frame; Enter and EndTurn set
        // the flag for the next player's turn.
        if (m_newTurn) {
            RefreshArrows();
            m_newTurn = false;
        }
        CheckTutorials();
    }
    // While zoomed in, the computer's turn stands still. It resumes when OnZoomOutDone clears the
    // flag.
    if (m_zoomedIn) return;
    UpdateComputerTurn(*campaign, dt);
}

// Advances the computer's turn by at most one step per frame. First it brings strengths and owners
// up to date, in the player's turn too. Then a running action is timed to its end, and only when
// nothing is running is the next action asked for.
void MetaMapMapView::UpdateComputerTurn(CampaignInterface& campaign, float dt)
{
    const int32_t count = campaign.GetTerritoryCount();
    for (int32_t i = 0; i < count; ++i) {
        if (m_map != nullptr) m_map->SetTerritoryStrength(i, campaign.GetTerritoryMilitaryStrength(i));
        const int32_t owner = campaign.GetTerritoryOwner(i);
        const auto index = static_cast<size_t>(i);
        // The race is set again only for a territory whose owner has changed since the last frame.
        if (index < m_territoryOwners.size() && owner != m_territoryOwners[index]) {
            m_territoryOwners[index] = owner;
            if (m_map != nullptr) m_map->SetTerritoryRace(i);
        }
    }

    // An attack passes through up to three stages: its arrow, a strike and the result. With a show
    // time of 2 and a dt of 0.5 the fourth update brings the timer to 0 and tries the strike in
    // the same frame. If the strike starts, the result waits another kStrikeSeconds; if not, it is
    // shown at once.
    if (m_actionTimer > 0.0f || m_strikeTimer > 0.0f || m_strikePending) {
        if (m_actionTimer > 0.0f) m_actionTimer -= dt;
        if (m_skipAnimations) {
            m_actionTimer = 0.0f;
            m_strikeTimer = 0.0f;
        }
        if (m_actionTimer > 0.0f) return;
        if (m_strikeTimer > 0.0f) {
            m_strikeTimer -= dt;
            if (m_strikeTimer > 0.0f) return;
        } else if (m_strikePending) {
            m_strikePending = false;
            if (PlayStrikeEffect()) {
                m_strikeTimer = kStrikeSeconds;
                return;
            }
        }
        ShowComputerResult(campaign);
        return;
    }

    if (campaign.IsPlayerTurn()) return;
    UI::Screen* current = UI::ScreenManager::i().GetCurrentScreen();
    // New actions start only while the map itself is the current screen, so the computer does not
    // play on beneath another one.
    if (current == nullptr || current->GetName() != kScreenName) return;

    const int32_t invalid = campaign.GetInvalidId();
    // True means that the computer has no further action, and the player's turn begins.
    if (campaign.NextComputerAction()) {
        StartPlayerTurn(campaign);
        return;
    }
    const int32_t target = campaign.GetDefendingTerritory();
    const int32_t player = campaign.GetPlayerArmy();
    if (target != -1 && campaign.GetTerritoryOwner(target) == player) {
        // An attack on the player: the auto-resolve screen takes it over.
        if (campaign.IsComputerActionAttack()) {
            if (!m_skipAnimations && m_map != nullptr) {
                m_map->ShowBattleArrow(campaign.GetAttackingTerritory(), target, invalid);
            }
            SetAiRace(true);
        }
        PlayCampaignSound("PlayerBeingAttacked", 0, 0);
        // ZoomIn sets m_zoomedIn, which keeps this method from running again until the
        // auto-resolve screen has closed and the zoom-out is over.
        ZoomIn(target);
        UI::ScreenManager::i().ActivateScreen(kAutoResolveScreen, 0);
        return;
    }
    if (campaign.IsComputerActionAttack()) {
        if (!m_skipAnimations) {
            if (m_map != nullptr) m_map->ShowBattleArrow(campaign.GetAttackingTerritory(), target, invalid);
            m_strikePending = true;
            PlayAttackSounds(campaign, campaign.GetAttackingTerritory(), "Attack");
        }
        // Set even when animations are skipped: the next update then cuts it to 0 and goes on to
        // the result, so a skipped attack still takes effect. Only the arrow, the strike and the
        // sounds are left out.
        m_actionTimer = campaign.GetAttackShowTime();
    } else {
        if (m_map != nullptr) m_map->ShowBattleArrow(invalid, invalid, invalid);
        m_actionTimer = campaign.GetComputerMoveShowTime();
    }
    SetAiRace(m_actionTimer > 0.0f);
}

// Shows and applies the result of an attack; for any other action it only removes the arrow.
// Skipping drops the arrow, sounds and waiting time, but the results are applied either way.
void MetaMapMapView::ShowComputerResult(CampaignInterface& campaign)
{
    const int32_t invalid = campaign.GetInvalidId();
    if (!campaign.IsComputerActionAttack()) {
        if (m_map != nullptr) m_map->ShowBattleArrow(invalid, invalid, invalid);
        return;
    }
    const int32_t origin = campaign.GetAttackingTerritory();
    const int32_t target = campaign.GetDefendingTerritory();
    const int32_t winner = campaign.GetComputerActionWinner();
    if (!m_skipAnimations) {
        if (m_map != nullptr) m_map->ShowBattleArrow(origin, target, winner);
        // The attacker has won when the winner owns the territory the attack came from. This is
        // read before the results are applied to the territories below.
        const bool won = winner == campaign.GetTerritoryOwner(origin);
        PlayAttackSounds(campaign, origin, won ? "Win" : "Lose");
        m_swf.Invoke(won ? "_root.ShowWinArrow" : "_root.ShowLoseArrow", "%d", target);
        // While this new timer runs no further action is asked for, which keeps the result in
        // view.
        m_actionTimer = won ? campaign.GetAttackWonShowTime() : campaign.GetAttackLostShowTime();
    }
    campaign.ApplyTerritoryResult(target, campaign.GetDefendingTerritoryResult());
    // Both results are read from the current action, so FinishComputerAction has to come after
    // them.
    campaign.ApplyTerritoryResult(origin, campaign.GetAttackingTerritoryResult());
    campaign.FinishComputerAction(winner, 1, 0);
}

void MetaMapMapView::StartPlayerTurn(CampaignInterface& campaign)
{
    RegisterTutorial(11, {}, {});
    if (campaign.AreHintsEnabled()) {
        struct Hint {
            const char* ability;
            int32_t tutorial;
        };
        static constexpr Hint kHints[] = {
            {"reduced_costs", 20}, {"population_growth", 22},  {"roadway_seeds", 24},
            {"resurrection", 25},  {"ignore_supplylines", 26},
        };
        const int32_t army = campaign.GetPlayerArmy();
        for (const Hint& hint : kHints) {
            // A hint is registered only for an ability that is new to the player's army, and only
            // while hints are enabled.
            if (campaign.IsAbilityNew(army, hint.ability)) RegisterTutorial(hint.tutorial, {}, {});
        }
    }
    m_swf.Invoke("_root.SidebarShow", "");
    const int32_t invalid = campaign.GetInvalidId();
    if (m_map != nullptr) m_map->ShowBattleArrow(invalid, invalid, invalid);
    // A skip lasts for one computer turn; the next one plays its animations again unless skipped
    // anew.
    m_skipAnimations = false;
    SetAiRace(false);
    campaign.BeginPlayerTurn();
    if (campaign.IsValidTerritory(m_selectedTerritory)) ShowStats();
}

bool MetaMapMapView::OnInput(const Plat::InputEvent& event)
{
    // During the animated arrival every event is answered with true and does nothing else.
    if (m_inputLocked) return true;
    CampaignInterface* campaign = MetaMapCampaign();
    const bool press = event.kind == Plat::InputEventKind::Press;
    // Select presses also end here when there is no campaign or it is not the player's turn, so
    // they cannot switch the tutorials on below.
    if (press && event.key == kSelectCode && (campaign == nullptr || !campaign->IsPlayerTurn())) return true;
    if (!AreTutorialsEnabled() && press && event.key == kSelectCode && event.modifiers == 0) {
        SetTutorialsEnabled(true);
        CheckTutorials();
        // The press that turns the tutorials on is claimed only if one appears; otherwise false is
        // returned.
        return IsTutorialShowing();
    }
    if (press && event.key == kSkipCode && m_actionTimer > 0.0f) {
        m_skipAnimations = true;
        return true;
    }
    return false;
}

// ---- the sidebar's refreshes ------------------------------------------------

bool MetaMapMapView::HasMovesLeft(CampaignInterface& campaign)
{
    // With 2 actions allowed, 1 used gives true and 2 used gives false; outside the player's turn
    // the answer is false whatever the counts.
    return campaign.IsPlayerTurn() && campaign.GetPlayerActionsUsed() < campaign.GetPlayerActionsAllowed();
}

void MetaMapMapView::RefreshRequisition(CampaignInterface& campaign)
{
    const int32_t army = campaign.GetPlayerArmy();
    m_swf.Invoke("_root.SetPlanetaryRequisition", "%d", campaign.GetArmyRequisition(army));
    m_swf.Invoke("_root.SetPlanetaryRequisitionRate", "%d", campaign.GetArmyRequisitionRate(army));
}

void MetaMapMapView::RefreshActionButtons(CampaignInterface& campaign)
{
    const int32_t t = m_selectedTerritory;
    const int32_t army = campaign.GetPlayerArmy();
    const bool movesLeft = HasMovesLeft(campaign);
    // One of three states is shown. On the player's own territory "Move" flashes if the army can
    // go there and is disabled if not. An enemy territory offers "Attack" only if it can be
    // attacked and a move is left. Everything else, such as an attackable territory with no moves
    // left, offers "Inspect".
    if (campaign.IsPlayerTerritory(t)) {
        m_swf.Invoke("_root.SetButtonAttackHidden", "");
        m_swf.Invoke("_root.SetButtonInspectHidden", "");
        m_swf.Invoke(movesLeft && campaign.CanMoveToTerritory(army, t) ? "_root.SetButtonMoveFlashing"
                                                                       : "_root.SetButtonMoveDisabled",
                     "");
    } else if (campaign.CanAttackTerritory(army, t) && movesLeft) {
        m_swf.Invoke("_root.SetButtonMoveHidden", "");
        m_swf.Invoke("_root.SetButtonInspectHidden", "");
        m_swf.Invoke("_root.SetButtonAttackFlashing", "");
    } else {
        m_swf.Invoke("_root.SetButtonAttackHidden", "");
        m_swf.Invoke("_root.SetButtonMoveHidden", "");
        m_swf.Invoke("_root.SetButtonInspectFlashing", "");
    }
}

void MetaMapMapView::RefreshReinforceButton(CampaignInterface& campaign)
{
    const bool own =
        campaign.IsPlayerTurn() && campaign.GetTerritoryOwner(m_selectedTerritory) == campaign.GetPlayerArmy();
    m_swf.Invoke(own ? "_root.SetButtonReinforceEnabled" : "_root.SetButtonReinforceDisabled", "");
}

void MetaMapMapView::RefreshEndTurnButton(CampaignInterface& campaign)
{
    // The button flashes once the player has used up the allowed actions, and is merely enabled
    // before that.
    m_swf.Invoke(HasMovesLeft(campaign) ? "_root.SetButtonEndTurnEnabled" : "_root.SetButtonEndTurnFlashing", "");
}

void MetaMapMapView::RefreshArrows()
{
    if (m_map == nullptr) return;
    // The old arrows go before any test, so with no moves left, input locked or the map zoomed in,
    // the result is a map without arrows.
    m_map->ClearAttackArrows();
    CampaignInterface* campaign = MetaMapCampaign();
    if (campaign == nullptr || !HasMovesLeft(*campaign) || m_inputLocked ||
        campaign->IsValidTerritory(m_zoomTerritory)) {
        return;
    }
    const int32_t army = campaign->GetPlayerArmy();
    const int32_t from = campaign->GetArmyTerritory(army);
    const int32_t count = campaign->GetTerritoryCount();
    for (int32_t i = 0; i < count; ++i) {
        if (i == from || !campaign->CanArmyReachTerritory(army, i)) continue;
        // The second argument is true for a territory the player does not own, which tells an
        // attack from a move.
        m_map->ShowArrow(i, campaign->GetTerritoryOwner(i) != army);
    }
}

// ---- statistics ---------------------------------------------------------------

void MetaMapMapView::ShowStats()
{
    CampaignInterface* campaign = MetaMapCampaign();
    if (campaign == nullptr || !campaign->IsValidTerritory(m_selectedTerritory)) return;
    ShowTerritoryStats(*campaign, m_selectedTerritory);
    const int32_t owner = campaign->GetTerritoryOwner(m_selectedTerritory);
    // The army's statistics are shown only where the owner's army stands, and only if that army is
    // undefeated. Elsewhere the territory's own are shown and switching between the two is
    // disabled.
    if (owner != campaign->GetInvalidId() && !campaign->IsArmyDefeated(owner) &&
        campaign->GetArmyTerritory(owner) == m_selectedTerritory) {
        ShowArmyStats(*campaign, m_selectedTerritory);
        m_swf.Invoke("_root.EnableStatsTransitions", "");
        m_swf.Invoke("_root.ShowStatsArmy", "%d", 0);
    } else {
        m_swf.Invoke("_root.DisableStatsTransitions", "");
        m_swf.Invoke("_root.ShowStatsTerritory", "%d", 0);
    }
}

void MetaMapMapView::ShowTerritoryStats(CampaignInterface& campaign, int32_t t)
{
    m_swf.Invoke("_root.SetTerritoryStatsIcon", "%s", campaign.GetTerritoryName(t));
    m_swf.Invoke("_root.SetTerritoryStatsName", "%ls", campaign.GetTerritoryDisplayName(t));
    m_swf.Invoke("_root.SetTerritoryStatsOwner", "%s %ls", campaign.GetTerritoryRaceName(t),
                 campaign.GetTerritoryOwnerName(t));
    m_swf.Invoke("_root.SetTerritoryStatsMilitaryStrength", "%d", campaign.GetTerritoryMilitaryStrength(t));
    m_swf.Invoke("_root.SetTerritoryStatsPlanetaryRequisition", "%d", campaign.GetTerritoryRequisition(t));

    ShowTerritoryStatsBonusIcons(m_swf, campaign, t);

    if (m_map != nullptr) m_map->MarkSelectedTerritory(m_selectedTerritory);
    campaign.OnTerritorySelected(m_selectedTerritory);
    if (campaign.GetArmyTerritory(campaign.GetPlayerArmy()) == m_selectedTerritory) RefreshArrows();
}

void MetaMapMapView::ShowArmyStats(CampaignInterface& campaign, int32_t t)
{
    const int32_t army = campaign.GetTerritoryOwner(t);
    const char* rawIcon = campaign.GetArmyCommanderIcon(army);
    const std::string icon = rawIcon != nullptr ? rawIcon : "";
    // Stays -1 when there is no factory or no blueprint of that name; the texts are then asked for
    // with -1.
    int32_t commander = -1;
    if (SquadBlueprintFactory* factory = SquadBlueprintFactory::Instance()) {
        if (const SquadBlueprint* blueprint = factory->GetBlueprintByName(icon.c_str())) {
            commander = static_cast<int32_t>(blueprint->GetID());
        }
    }
    m_swf.Invoke("_root.SetArmyStatsCommanderIcon", "%s, %ls, %ls", icon, campaign.GetSquadDescription(commander),
                 campaign.GetSquadName(commander));
    m_swf.Invoke("_root.SetArmyStatsArmyName", "%ls", campaign.GetArmyPlayerName(army));
    // A copy: the interface may reuse its list for the texts asked below.
    const std::vector<CampaignSquad> squads = campaign.GetArmySquads(army);
    int32_t i = 0;
    for (; i < kArmySquadIcons && static_cast<size_t>(i) < squads.size(); ++i) {
        const CampaignSquad& squad = squads[static_cast<size_t>(i)];
        m_swf.Invoke("_root.SetArmyStatsSquadIcon", "%d, %s, %ls, %ls", i, squad.icon,
                     campaign.GetSquadDescription(squad.squadId), campaign.GetSquadName(squad.squadId));
    }
    // Hides the slots left over, or squads of an army shown earlier would remain: with 3 squads,
    // slots 0 to 2 are filled and the rest are hidden.
    for (; i < kArmySquadIcons; ++i) m_swf.Invoke("_root.HideArmyStatsSquadIcon", "%d", i);
}

void MetaMapMapView::SelectTerritoryByName(const std::string& name)
{
    CampaignInterface* campaign = MetaMapCampaign();
    if (m_zoomedIn || campaign == nullptr || !campaign->IsPlayerTurn()) return;
    // The selection is replaced even when the name matches no valid territory; only the statistics
    // are guarded by the test that follows.
    m_selectedTerritory = campaign->FindTerritory(name.c_str());
    if (campaign->IsValidTerritory(m_selectedTerritory)) ShowStats();
    const auto unfocus = [this](int32_t) {
        if (CampaignInterface* c = MetaMapCampaign()) m_focusTerritory = c->GetInvalidId();
    };
    RegisterTutorial(
        3,
        [this] {
            if (CampaignInterface* c = MetaMapCampaign()) m_focusTerritory = c->GetArmyTerritory(c->GetPlayerArmy());
        },
        unfocus);
    const int32_t army = campaign->GetPlayerArmy();
    if (campaign->IsAbilityNew(army, "warp_gate")) RegisterTutorial(27, {}, {});
    // Needs all four at once: a new ability, the player's own territory, auto-resolve disabled
    // there and hints enabled.
    if (campaign->IsAbilityNew(army, "deep_strike") && campaign->IsPlayerTerritory(m_selectedTerritory) &&
        campaign->IsAutoResolveDisabled(m_selectedTerritory) && campaign->AreHintsEnabled()) {
        RegisterTutorial(21, {}, {});
    }
}

// ---- zoom ---------------------------------------------------------------------

void MetaMapMapView::ZoomIn(int32_t territory)
{
    if (m_map != nullptr) m_map->ZoomPlanet(territory, true);
    // Set before RefreshArrows, which sees a valid zoom territory and leaves the map without
    // arrows.
    m_zoomTerritory = territory;
    m_zoomedIn = true;
    m_swf.Invoke("_root.SetOverlayEnabled", "%d, %d", 0, 1);
    PlayCampaignSound("MapZoomIn", 0, 0);
    RefreshArrows();
}

// Starts the camera's way back and leaves the rest to OnZoomOutDone, after the time the campaign
// gives for the selected territory, or 0 without a campaign. Until then the zoom territory stays
// valid, which keeps the arrows off.
void MetaMapMapView::ZoomOut()
{
    CampaignInterface* campaign = MetaMapCampaign();
    if (m_map != nullptr) m_map->ZoomPlanet(m_zoomTerritory, false);
    PlayCampaignSound("MapZoomOut", 0, 0);
    SetPendingAction([this] { OnZoomOutDone(); },
                     campaign != nullptr ? campaign->GetZoomOutTime(m_selectedTerritory) : 0.0f);
    // Tells OnSidebarEvent not to run the pending step when the sidebar's animation ends before
    // the camera has arrived.
    m_zoomOutRunning = true;
}

void MetaMapMapView::OnZoomOutDone()
{
    CampaignInterface* campaign = MetaMapCampaign();
    // Must be invalid before RefreshArrows, which otherwise would return without drawing any
    // arrow.
    m_zoomTerritory = campaign != nullptr ? campaign->GetInvalidId() : -1;
    m_zoomedIn = false;
    m_swf.Invoke("_root.SetOverlayEnabled", "%d, %d", 1, 1);
    RefreshArrows();
    m_zoomOutRunning = false;
}

// ---- buttons --------------------------------------------------------------------

void MetaMapMapView::OpenReinforcement(const char* mode)
{
    m_swf.Invoke("_root.SidebarHide", "");
    // Territory and mode are copied at the click, so the postponed step opens what was chosen
    // then. Both are written to the reinforcement screen before it is activated.
    const int32_t territory = m_selectedTerritory;
    const std::string text = mode;
    SetPendingAction([territory, text] {
        SetScreenCustomData(kReinforcementScreen, territory);
        SetScreenCustomDataText(kReinforcementScreen, text.c_str());
        ActivateScreenByName(kReinforcementScreen, 0);
    });
    ZoomIn(m_selectedTerritory);
}

void MetaMapMapView::EndTurn()
{
    m_zoomedIn = false;
    m_swf.Invoke("_root.SidebarHide", "");
    if (m_map != nullptr) m_map->ClearAttackArrows();
    RegisterTutorial(9, {}, {});
    // The turn ends only after the sidebar has gone. Setting m_newTurn makes OnUpdate draw fresh
    // arrows when the player's turn comes round again.
    SetPendingAction([this] {
        if (CampaignInterface* campaign = MetaMapCampaign()) campaign->EndPlayerTurn();
        m_newTurn = true;
    });
}

void MetaMapMapView::LeaveTo(const char* screen, bool zoomOut)
{
    if (zoomOut) m_zoomedIn = false;
    m_swf.Invoke("_root.SidebarHide", "");
    // Only the pointer is captured, so the name must outlive the delay; the callers pass constants
    // of this file.
    SetPendingAction([screen] {
        DeactivateScreenByName(kScreenName);
        ActivateScreenByName(screen, 0);
    });
}

void MetaMapMapView::OpenHistory()
{
    m_zoomedIn = false;
    m_swf.Invoke("_root.SidebarHide", "");
    // Fixed at the click, so a later change of selection does not alter which history opens.
    const int32_t territory = m_selectedTerritory;
    SetPendingAction([territory] {
        SetScreenCustomData(MetaMapTerritoryHistory::kScreenName, territory);
        ActivateScreenByName(MetaMapTerritoryHistory::kScreenName, 0);
    });
}

void MetaMapMapView::SetOverlay(int32_t player, int32_t all)
{
    // The first number decides alone when it is 0: (0, 0) is off, (1, 0) the player's overlay and
    // (1, 1) everyone's.
    m_swf.Invoke(player == 0 ? "_root.SetOverlayOff" : (all == 0 ? "_root.SetOverlayPlayer" : "_root.SetOverlayAll"),
                 "");
    if (m_map != nullptr) m_map->SetOverlay(player != 0, all != 0);
    if (CampaignInterface* campaign = MetaMapCampaign()) campaign->SetOverlayMode(player, all);
}

// ---- sounds and strikes -----------------------------------------------------------

void MetaMapMapView::PlayCampaignSound(const char* event, int32_t first, int32_t second)
{
    if (CampaignInterface* campaign = MetaMapCampaign()) m_swf.PlaySound(campaign->GetSoundName(event, first, second));
}

void MetaMapMapView::PlayAttackSounds(CampaignInterface& campaign, int32_t territory, const char* word)
{
    const char* race = campaign.GetTerritoryRaceName(territory);
    // The race "abc" and the word "Win" give the event "abc_Win"; a null race gives "_Win".
    const std::string name = std::string(race != nullptr ? race : "") + "_" + word;
    PlayCampaignSound(name.c_str(), 0, 0);
    PlayCampaignSound("AutoResolve", 2, 12);
}

void MetaMapMapView::SetAiRace(bool shown)
{
    CampaignInterface* campaign = MetaMapCampaign();
    if (!shown || campaign == nullptr) {
        // "none" in all three places stands for no race, used both to clear the display and when
        // there is no campaign.
        m_swf.Invoke("_root.SetAIRace", "%s, %s, %s", "none", "none", "none");
        return;
    }
    m_swf.Invoke("_root.SetAIRace", "%s, %s, %s", campaign->GetComputerTurnRaceText1(),
                 campaign->GetComputerTurnRaceText2(), campaign->GetComputerTurnRaceText3());
}

// Returns true only if the effect has really started, since the caller then delays the result by
// kStrikeSeconds. An army without the ability, an invalid target or a missing map gives false, and
// the result follows at once.
bool MetaMapMapView::PlayStrikeEffect()
{
    CampaignInterface* campaign = MetaMapCampaign();
    if (campaign == nullptr || !campaign->HasAbility(campaign->GetAttackingArmy(), "qelar_gun")) return false;
    const int32_t target = campaign->IsPlayerTurn() ? m_selectedTerritory : campaign->GetDefendingTerritory();
    if (target == campaign->GetInvalidId()) return false;
    PlayCampaignSound("qelar_gun", 0, 0);
    return m_map != nullptr && m_map->StartCannonEffect(target);
}

// ---- the end of the campaign --------------------------------------------------------

void MetaMapMapView::BeginCampaignEnd()
{
    StopMusicPlaylist();
    // Keeps OnUpdate from starting the ending a second time and OnTopMost from bringing the
    // sidebar back between the movies.
    m_blackedOut = true;
    m_swf.Invoke("_root.BlackOutScreen", "");
    CampaignInterface* campaign = MetaMapCampaign();
    const int32_t army = campaign != nullptr ? campaign->GetPlayerArmy() : -1;
    ShowArmyMovie([this](int32_t) { OnEndMovieDone(); }, true, army, false);
}

void MetaMapMapView::OnEndMovieDone()
{
    // Without the credits the flow goes on as if they had ended.
    if (!CreditsForm::ShowCredits([this](int32_t) { OnCreditsDone(); })) OnCreditsDone();
}

void MetaMapMapView::OnCreditsDone()
{
    // The last link of the chain: FinishCampaign runs only when this movie reports that it is
    // done.
    ShowCampaignMovie([this](int32_t) { FinishCampaign(); }, true, false);
}

void MetaMapMapView::FinishCampaign()
{
    // The campaign stays in place until here, because the steps before it still read from it; it
    // is ended before the restart is requested.
    if (CampaignInterface* campaign = MetaMapCampaign()) campaign->EndCampaign();
    if (ApplicationServices* app = ApplicationServices::Instance()) app->RequestRestart(kRestartFrontEndMode);
}
