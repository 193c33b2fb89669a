/*
 * Shows the attack on one territory in a Flash sidebar and carries out the player's choice to
 * resolve the battle or to play it. Activation resets the shared screen state and then pushes the
 * campaign's figures to the movie. A button hides the sidebar and stores its work as the base
 * class's pending action, which runs when the exit animation reports its end or the timer runs
 * out. Resolving leaves m_victoryOpened set until the victory screen is gone, and this then turns
 * into a request to close that OnUpdate carries out. The campaign is looked up anew in each
 * deferred step, because time passes between the click and the action.
 */
#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapAutoResolveForm.h"

#include <string>
#include <vector>

#include "Engine/Debug/Debug.h"
#include "Engine/Loc/Localizer.h"
#include "Engine/Plat/Time.h"
#include "Engine/UI/ScreenManager.h"
#include "Mods/ModApi/CampaignInterface.h"
#include "Simulation/ScenarioInfo.h"
#include "Simulation/WorldManager.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapMapViewForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapReinforcementForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapMessageBoxForm.h"
#include "Src/GameObj/ApplicationServices.h"
#include "Src/GameSetup/GameEndState.h"
#include "Src/GameSetup/GameInfo.h"
#include "math/StringHash.h"

namespace {

// Turns a null from the campaign into an empty string, so the result can go to a "%s" argument or
// a std::string, neither of which accepts null.
const char* ResolveText(const char* text)
{
    return text != nullptr ? text : "";
}

} // namespace

MetaMapAutoResolve::MetaMapAutoResolve() : MetaMapBase(kScreenName) {}

// The handlers bound in OnCreate capture this object, so they have to be removed before it is
// gone.
MetaMapAutoResolve::~MetaMapAutoResolve()
{
    UnbindAndUnloadScreen(kScreenName);
}

void MetaMapAutoResolve::OnCreate(UI::Screen* screen)
{
    m_swf.Bind(screen, "Swf");
    // The reset runs on activation and on deactivation alike, so leaving the screen also drops a
    // waiting action. It has to come before Enter, which registers a tutorial that the reset would
    // wipe out again.
    screen->BindActivate([this](UI::Screen*, bool active) {
        ResetOnActivate();
        if (active) Enter();
    });
    // The window's flag; the screen counts as top-most again once the
    // victory screen it opened is gone, which OnUpdate notices.
    screen->BindTopMost(
        [this](UI::Screen* s, bool topMost) { OnTopMost(topMost && UI::ScreenManager::i().GetCurrentScreen() == s); });
    screen->BindUpdate([this](UI::Screen*, float dt, bool, bool) { OnUpdate(dt); });
    m_swf.BindButtonClicked("Resolve", [this](const std::string&) { Resolve(); });
    m_swf.BindButtonClicked("Play", [this](const std::string&) { StartBattle(); });
    // Usual trigger for the stored action. The countdown in UpdatePendingAction is the other one;
    // whichever comes first empties the action, so the second finds nothing to run.
    m_swf.BindEvent("OnSidebarExitEnd", [this](const std::string&) { RunPendingAction(); });
}

// ---- entering ---------------------------------------------------------------

void MetaMapAutoResolve::Enter()
{
    // The screen object is reused from one visit to the next, so flags and timer of an earlier
    // battle are cleared even if no campaign is found below.
    m_victoryOpened = false;
    m_closeOnNextUpdate = false;
    m_strikeTimer = 0.0f;
    SetTutorialsEnabled(true);
    // Both handlers are empty: CheckTutorials still shows the box when the campaign wants this
    // tutorial, but no extra work is done on show or close.
    RegisterTutorial(kEnterTutorial, {}, {});
    PlayCampaignMapPlaylist();
    CampaignInterface* campaign = MetaMapCampaign();
    if (campaign == nullptr) return;

    // The attacker is the owner of the territory the attack comes from, and the defender is the
    // owner of the territory under attack.
    const int32_t attacker = campaign->GetTerritoryOwner(campaign->GetAttackingTerritory());
    const int32_t defending = campaign->GetDefendingTerritory();
    const int32_t defender = campaign->GetTerritoryOwner(defending);
    const LocString attackerRace = campaign->GetArmyRaceName(attacker);

    m_swf.Invoke("_root.SetTerritoryIcon", "%s", ResolveText(campaign->GetTerritoryName(defending)));
    m_swf.Invoke("_root.SetAttackerCommanderIcon", "%s", ResolveText(campaign->GetArmyCommanderIcon(attacker)));
    m_swf.Invoke("_root.SetAttackerRace", "%ls", attackerRace);
    m_swf.Invoke("_root.SetAttackerProvinceName", "%ls", attackerRace);
    // One is added to the attacker's strength for display, so 4 is shown as 5; the defender's
    // strength below is sent as the campaign gives it.
    m_swf.Invoke("_root.SetAttackerMilitaryStrength", "%d", campaign->GetArmyMilitaryStrength(attacker) + 1);
    m_swf.Invoke("_root.SetDefenderCommanderIcon", "%s", ResolveText(campaign->GetArmyCommanderIcon(defender)));
    m_swf.Invoke("_root.SetDefenderProvinceName", "%ls", campaign->GetTerritoryDisplayName(defending));
    ShowBonus(*campaign, defending);
    m_swf.Invoke("_root.SetDefenderMilitaryStrength", "%d", campaign->GetTerritoryMilitaryStrength(defending));
    m_swf.Invoke("_root.SetDefenderPlanetaryRequisition", "%d", campaign->GetTerritoryRequisition(defending));
    m_swf.Invoke(
        campaign->IsAutoResolveDisabled(defending) ? "_root.ButtonResolveDisable" : "_root.ButtonResolveEnable", "");

    RefreshMap(*campaign);
    m_swf.Invoke("_root.SidebarShow", "");
    // Starts the countdown to the strike effect on the map view. It is set last, so without a
    // campaign it stays at zero and no strike is played; a show time of zero has the same effect.
    m_strikeTimer = campaign->GetAttackShowTime();
}

// Picks one bonus to show: a squad comes before an ability, and with neither the icon is hidden,
// which also removes one left from an earlier battle.
void MetaMapAutoResolve::ShowBonus(CampaignInterface& campaign, int32_t defending)
{
    LocString text;
    // A copy: the campaign's list is refilled by its next query.
    const std::vector<CampaignSquad> squads =
        campaign.GetTerritoryBonusSquads(campaign.GetPlayerArmy(), defending, text);
    if (!squads.empty()) {
        // Only the first squad is shown, even if the territory grants several. Its text comes from
        // the query above, which fills it through the last argument.
        const CampaignSquad& squad = squads.front();
        m_swf.Invoke("_root.SetBonusIconSquad", "%s %ls %ls", squad.icon, text,
                     campaign.GetSquadDescription(squad.squadId));
    } else if (campaign.HasTerritoryBonusAbility(defending)) {
        m_swf.Invoke(
            "_root.SetBonusIconAbility", "%s %ls %ls", ResolveText(campaign.GetTerritoryBonusAbilityIcon(defending)),
            campaign.GetTerritoryBonusAbilityName(defending), campaign.GetTerritoryBonusAbilityText(defending));
    } else {
        m_swf.Invoke("_root.HideBonusIcon", "");
    }
}

// Redraws the small map from nothing: the old icons and arrows are cleared first, because the
// calls that follow only add to what is there.
void MetaMapAutoResolve::RefreshMap(CampaignInterface& campaign)
{
    m_swf.Invoke("_root.SetPlanet", "%s", ResolveText(campaign.GetTerritoryPlanet(campaign.GetDefendingTerritory())));
    m_swf.Invoke("_root.ClearCommanderIcons", "");
    const int32_t player = campaign.GetPlayerArmy();
    for (int32_t army = 0; army < campaign.GetArmyCount(); ++army) {
        // Army numbers can have gaps, as an army may exist without taking part in this campaign.
        // Such an army gets neither an icon nor a stronghold state.
        if (!campaign.IsArmyInCampaign(army)) continue;
        const bool defeated = campaign.IsArmyDefeated(army);
        if (!defeated) {
            m_swf.Invoke("_root.SetTerritoryCommanderIcon", "%d, %s, %d", campaign.GetArmyTerritory(army),
                         ResolveText(campaign.GetArmyRace(army)), army == player ? 1 : 0);
        }
        // Sent for defeated armies too, with 0, so that their stronghold is marked as lost
        // although their commander has no icon.
        m_swf.Invoke("_root.SetArmyStrongholdState", "%d, %d", army, defeated ? 0 : 1);
    }

    m_swf.Invoke("_root.ClearArrows", "");
    // Arrows show moves the player can still make, so there are none outside the player's turn or
    // once the actions are used up, for example 2 used of 2 allowed. The arrows are already
    // cleared here, so returning early leaves none behind.
    if (!campaign.IsPlayerTurn() || campaign.GetPlayerActionsUsed() >= campaign.GetPlayerActionsAllowed()) return;
    const int32_t here = campaign.GetArmyTerritory(player);
    for (int32_t territory = 0; territory < campaign.GetTerritoryCount(); ++territory) {
        if (territory == here || !campaign.CanArmyReachTerritory(player, territory)) continue;
        // A reachable territory that the player does not own gets an attack arrow, and one of the
        // player's own gets a move arrow.
        m_swf.Invoke(campaign.GetTerritoryOwner(territory) != player ? "_root.ShowAttackArrow" : "_root.ShowMoveArrow",
                     "%d", territory);
    }
}

// ---- the two ways out -------------------------------------------------------

void MetaMapAutoResolve::Resolve()
{
    m_swf.Invoke("_root.SidebarHide", "");
    if (CampaignInterface* campaign = MetaMapCampaign()) m_swf.PlaySound(campaign->GetSoundName("AutoResolve", 2, 12));
    // The battle is decided only when the action runs, after the sidebar has left, and not at the
    // click.
    SetPendingAction([this] {
        CampaignInterface* campaign = MetaMapCampaign();
        if (campaign == nullptr) return;
        const int32_t player = campaign->GetPlayerArmy();
        const int32_t opponent = campaign->GetOpponentArmy();
        ApplicationServices* app = ApplicationServices::Instance();
        GameEndState* end = app != nullptr ? app->GetAppGameEndState() : nullptr;
        if (end != nullptr) {
            // Both territories are recorded before ResolveBattle, so the record names the battle
            // as it was fought whatever the campaign changes when it decides it.
            end->SetDefendingTerritory(campaign->GetDefendingTerritory());
            end->SetAttackingTerritory(campaign->GetAttackingTerritory());
        }
        const int32_t winner = campaign->ResolveBattle(0, 0);
        // Any result other than the player's army counts as a defeat, and the opponent is then
        // recorded as the winner.
        const bool won = winner == player;
        if (end != nullptr) {
            end->SetPlayerWon(won);
            end->SetWinner(won ? player : opponent);
            end->SetLoser(won ? opponent : player);
        }
        ActivateScreenByName(kVictoryScreen, 0);
        // Set after the activation: a top-most change reported while the victory screen opens
        // finds the flag still false, and so cannot be taken for the return from it.
        m_victoryOpened = true;
    });
}

// The scenario is looked up before anything is written to the description, which is why a failure
// leaves it untouched. Slot 0 becomes the human, the next slots the attacker's computer players,
// and the remaining slots are closed.
bool MetaMapAutoResolve::FillBattleDescription(CampaignInterface& campaign, GameInfo& info)
{
    const int32_t defending = campaign.GetDefendingTerritory();
    const int32_t attacking = campaign.GetAttackingTerritory();
    ScenarioInfo scenario;
    if (!FindMissionScenario(campaign, defending, campaign.GetTerritoryMissionFile(defending), true, scenario)) {
        return false;
    }

    StartCampaignSkirmishDescription(campaign, info, scenario, defending);
    // Slot 0 is filled next, so a description without slots has to stop here; it still counts as
    // success.
    if (info.GetPlayerCount() == 0) return true;

    const int32_t player = campaign.GetPlayerArmy();
    info.ResetPlayer(0, PlayerType::Human);
    GameInfoPlayer& human = info.GetPlayer(0);
    const char16_t* humanName = campaign.GetArmyPlayerName(player);
    human.name = humanName != nullptr ? humanName : u"";
    human.race = ResolveText(campaign.GetPlayerRaceName());
    human.randomRace = false;
    human.campaignPlayer = true;
    SetLocalPlayerCampaignRecords(campaign, info);

    // One free team is taken for the whole enemy side, so that all computer players below are
    // allies. It is looked up after the human's slot is filled.
    const int32_t team = info.FindFreeTeam();
    const int32_t enemy = campaign.GetTerritoryOwner(attacking);
    const std::string enemyRace = ResolveText(campaign.GetTerritoryRaceName(attacking));
    const char16_t* enemyName = campaign.GetArmyPlayerName(enemy);
    // Counts the human as well. With 2 enemies this is 3, so slots 1 and 2 become computer players
    // and slots from 3 on are closed. Enemies beyond the description's slots are left out, as the
    // loop ends at its player count.
    const int32_t players = campaign.GetTerritoryEnemyCount(defending) + 1;
    for (uint32_t slot = 1; slot < info.GetPlayerCount(); ++slot) {
        if (static_cast<int32_t>(slot) >= players) {
            info.ResetPlayer(slot, PlayerType::Closed);
            continue;
        }
        info.ResetPlayer(slot, PlayerType::AI);
        GameInfoPlayer& computer = info.GetPlayer(slot);
        computer.name = enemyName != nullptr ? enemyName : u"";
        computer.race = enemyRace;
        computer.SetTeam(static_cast<uint32_t>(team));
        computer.campaignValue =
            campaign.GetAiPlayerValue(enemy, static_cast<int32_t>(slot), players, defending, attacking, 1);
        computer.campaignPlayer = true;
        info.SetPlayerMetaMapText(slot, campaign.GetArmyPlayerText(enemy));
    }
    // Runs after the loop, when every slot has its final type.
    info.NameComputerPlayers();
    return true;
}

void MetaMapAutoResolve::StartBattle()
{
    m_swf.Invoke("_root.SidebarHide", "");
    SetPendingAction([this] {
        CampaignInterface* campaign = MetaMapCampaign();
        ApplicationServices* app = ApplicationServices::Instance();
        GameInfo* info = app != nullptr ? app->GetAppGameInfo() : nullptr;
        // Without a campaign or a game description nothing happens, and the sidebar stays hidden.
        if (campaign == nullptr || info == nullptr) return;
        if (!FillBattleDescription(*campaign, *info)) {
            // Nothing starts; the player hears why and can still resolve
            // the battle (the sidebar comes back when the box closes).
            const std::string territory = ResolveText(campaign->GetTerritoryName(campaign->GetDefendingTerritory()));
            const LocString message = Localizer::String2LocString(
                "Unknown mission file '" +
                std::string(ResolveText(campaign->GetTerritoryMissionFile(campaign->GetDefendingTerritory()))) +
                "' specified for territory '" + territory + "'.");
            ShowCampaignMessageBox(message.text.c_str(), [this](int32_t) { m_swf.Invoke("_root.SidebarShow", ""); });
            return;
        }
        SetScreenCustomData(MetaMapMapView::kScreenName, 1);
        // This also deactivates the present screen, whose reset clears the pending action. The
        // running one survives because RunPendingAction has moved it into a local variable.
        UI::ScreenManager::i().DeactivateAllScreens();
        UI::ScreenManager::i().Flush();
        // Besides silencing the music this forgets the playlist's name, so a campaign screen shown
        // after the battle loads it again instead of taking it to be still playing.
        StopMusicPlaylist();
        if (app != nullptr) app->RequestGameStart();
    });
}

// ---- each frame -------------------------------------------------------------

void MetaMapAutoResolve::OnTopMost(bool topMost)
{
    // Being top-most matters only after the victory screen was opened; the change on first entry
    // must not close the screen. Clearing the flag makes each victory screen count once.
    if (!topMost || !m_victoryOpened) return;
    m_victoryOpened = false;
    m_closeOnNextUpdate = true;
}

void MetaMapAutoResolve::OnUpdate(float dt)
{
    // The victory screen leaves for the map (or a menu), which may then lie
    // over this screen: once it is gone this screen is back on top for the
    // purpose of closing.
    if (m_victoryOpened && !UI::ScreenManager::i().IsScreenActive(kVictoryScreen)) OnTopMost(true);
    // Comes after the victory check, so a victory screen opened by the action here is first tested
    // in the next update.
    UpdatePendingAction(dt);
    CheckTutorials();
    if (m_strikeTimer > 0.0f) {
        // Fires once: the effect plays in the frame that takes the timer to zero or below, and the
        // outer test then fails until Enter sets it again.
        m_strikeTimer -= dt;
        if (m_strikeTimer <= 0.0f) {
            if (MetaMapMapView* map = FindCampaignForm<MetaMapMapView>()) map->PlayStrikeEffect();
        }
    }
    // Last step of the update, so a return noticed at its top closes the screen in the same frame,
    // while one reported through the top-most handler waits for the next update.
    if (m_closeOnNextUpdate) {
        m_closeOnNextUpdate = false;
        DeactivateScreenByName(kScreenName);
    }
}
