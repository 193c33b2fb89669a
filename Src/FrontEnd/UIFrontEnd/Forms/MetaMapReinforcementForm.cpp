/*
 * Runs the campaign sidebar in which purchases for a territory are planned, then applied or taken
 * into battle. Entering reads the territory and the mode from the screen's custom data, and
 * BuildTabs copies the campaign's counts into item lists. Clicks change just those lists, and the
 * requisition is recalculated from them. Commit turns the differences into campaign calls, after
 * which the pending exit action prepares a battle or changes screens. The free functions before
 * the form fill map overlays and GameInfo from the campaign interface. The lists have to last
 * until Commit, since leaving the screen clears them.
 */
#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapReinforcementForm.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "Engine/Debug/Debug.h"
#include "Engine/Loc/Localizer.h"
#include "Engine/Plat/Time.h"
#include "Engine/UI/ScreenManager.h"
#include "Mods/ModApi/CampaignInterface.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapMapHistoryForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapMapViewForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapMessageBoxForm.h"
#include "Simulation/ScenarioInfo.h"
#include "Simulation/WorldManager.h"
#include "Src/GameObj/ApplicationServices.h"
#include "Src/GameSetup/GameInfo.h"
#include "Src/Lobby/Presence.h"
#include "math/StringHash.h"

namespace {

constexpr const char* kMapViewScreen = "MetaMapMapView";
// The icon slots are numbered 0 to 2. ShowTerritoryStatsBonusIcons fills them from the front and
// clears the rest.
constexpr int32_t kBonusIcons = 3;
// The notice that a battle cannot start.
constexpr uint32_t kBattleCannotStartText = 39020;

// The inventory buttons' three click kinds and their name prefixes.
enum ButtonKind : int32_t { kAdd = 0, kRemove = 1, kRecall = 2 };
constexpr const char* kButtonPrefixes[] = {"Add.Units", "Remove.Units", "Recall.Units"};
constexpr const char* kButtonStatusNames[] = {"AddButton", "RemoveButton", "RecallButton"};
constexpr const char* kIconPrefix = "Icon.Units";

// The index after a button name's prefix (-1 when there is none).
int32_t ButtonIndex(const std::string& name, const char* prefix)
{
    const size_t length = std::strlen(prefix);
    // A name that is only the prefix, without a number, counts as no match too.
    if (name.size() <= length || name.compare(0, length, prefix) != 0) return -1;
    int32_t index = 0;
    for (size_t i = length; i < name.size(); ++i) {
        // The limit is tested before the next digit is added, which keeps the number from
        // overflowing: 1000 followed by a 5 still gives 10005, but one more digit gives -1.
        // Callers therefore still have to check the index against their list.
        if (name[i] < '0' || name[i] > '9' || index > 1000) return -1;
        index = index * 10 + (name[i] - '0');
    }
    return index;
}

bool IsSquadItem(const MetaMapReinforcement::Item& item)
{
    // These kinds carry their id in item.squad and the remaining kinds in item.entity; the field
    // not in use holds -1.
    return item.kind == MetaMapReinforcement::kGarrison || item.kind == MetaMapReinforcement::kAttackSquads ||
           item.kind == MetaMapReinforcement::kDeepStrike;
}

std::string ItemBlueprintName(CampaignInterface& campaign, const MetaMapReinforcement::Item& item)
{
    const char* name =
        IsSquadItem(item) ? campaign.GetSquadBlueprintName(item.squad) : campaign.GetEntityBlueprintName(item.entity);
    return name != nullptr ? name : "";
}

MetaMapReinforcement::Item* FindSquadItem(std::vector<MetaMapReinforcement::Item>& list, int32_t squad)
{
    for (MetaMapReinforcement::Item& item : list) {
        // The pointer leads into the vector, so it must not be kept across a push_back, which may
        // move the items.
        if (item.squad == squad) return &item;
    }
    return nullptr;
}

} // namespace

// ---- shared campaign sidebar pieces ------------------------------------------

bool FindMissionScenario(CampaignInterface& campaign, int32_t territory, const char* mission, bool asMissions,
                         ScenarioInfo& found)
{
    // A null name is replaced so that both the comparison and the %s of the warning get a valid
    // string.
    if (mission == nullptr) mission = "";
    std::vector<ScenarioInfo> scenarios;
    GetWorldManager().ListSinglePlayerScenarios(scenarios, asMissions);
    for (const ScenarioInfo& scenario : scenarios) {
        if (StrEqualsNoCase(scenario.GetFileName(), mission)) {
            // The scenario is copied out because the list it sits in ends with this function.
            found.Assign(scenario);
            return true;
        }
    }
    // On failure `found` is left untouched. Both callers run this search before they change the
    // game description, so a missing map leaves that description as it was.
    dbWarningf(DB_CODE("GAME"),
               "Unknown mission file '%s' specified for territory '%s' - ensure it exists and is in the right "
               "directory.",
               mission, campaign.GetTerritoryName(territory) ? campaign.GetTerritoryName(territory) : "");
    return false;
}

void StartCampaignSkirmishDescription(CampaignInterface& campaign, GameInfo& info, const ScenarioInfo& scenario,
                                      int32_t territory)
{
    info.Clear();
    info.SetGameType(GameType::Skirmish);
    info.SetCampaignBattle(true);
    info.SetCampaignValue(static_cast<uint32_t>(campaign.GetCampaignBattleValue()));
    info.ChangeScenario(scenario);
    // The seed is the clock's cycle count cut to 32 bits, so repeated battles on one territory do
    // not share a fixed seed.
    info.SetRandomSeed(static_cast<uint32_t>(Plat::Time::GetCycle()));
    // The defaults go in before the win conditions and the team type; applied later, they could
    // replace the campaign's own settings.
    info.SetDefaultOptions();
    info.SetWinConditionsByName(campaign.GetTerritoryWinConditions(territory));
    info.SetTeamType(TeamType::ChosenTeams, 0);
}

// The player army's campaign records in the local player's slot.
void SetLocalPlayerCampaignRecords(CampaignInterface& campaign, GameInfo& info)
{
    const int32_t local = info.GetLocalPlayerIndex();
    // Without a local player there is no slot to write to. Callers therefore set up the players
    // first and the records afterwards.
    if (local < 0) return;
    const auto index = static_cast<uint32_t>(local);
    info.SetPlayerMetaMapRatios(index, campaign.GetPlayerMapRatioA(), campaign.GetPlayerMapRatioB());
    info.SetPlayerMetaMapScale(index, campaign.GetPlayerMapScale());
    info.SetPlayerMetaMapValues(index, campaign.GetPlayerMapValue1(), campaign.GetPlayerMapValue2(),
                                campaign.GetPlayerMapValue3(), campaign.GetPlayerMapValue4());
    info.SetPlayerMetaMapText(index, campaign.GetArmyPlayerText(campaign.GetPlayerArmy()));
}

void ShowCampaignMapOverlay(UI::SwfWidget& swf, CampaignInterface& campaign, int32_t territory)
{
    const int32_t player = campaign.GetPlayerArmy();
    swf.Invoke("_root.SetPlanet", "%s", campaign.GetTerritoryPlanet(territory));
    swf.Invoke("_root.ClearCommanderIcons", "");
    const int32_t armies = campaign.GetArmyCount();
    for (int32_t a = 0; a < armies; ++a) {
        if (!campaign.IsArmyInCampaign(a)) continue;
        // A defeated army gets no commander icon, but its stronghold state is still sent, as 0.
        const bool defeated = campaign.IsArmyDefeated(a);
        if (!defeated) {
            swf.Invoke("_root.SetTerritoryCommanderIcon", "%d, %s, %d", campaign.GetArmyTerritory(a),
                       campaign.GetArmyRace(a), a == player ? 1 : 0);
        }
        swf.Invoke("_root.SetArmyStrongholdState", "%d, %d", a, defeated ? 0 : 1);
    }
    swf.Invoke("_root.ClearArrows", "");
    // The old arrows are cleared before this test, so outside the player's turn, or with the
    // actions used up (1 of 1, for example), the map shows none.
    if (!campaign.IsPlayerTurn() || campaign.GetPlayerActionsUsed() >= campaign.GetPlayerActionsAllowed()) return;
    const int32_t standing = campaign.GetArmyTerritory(player);
    const int32_t territories = campaign.GetTerritoryCount();
    for (int32_t t = 0; t < territories; ++t) {
        if (t == standing || !campaign.CanArmyReachTerritory(player, t)) continue;
        // The owner decides the arrow: a reachable territory of another army gets the attack
        // arrow, one of the player's own the move arrow.
        swf.Invoke(campaign.GetTerritoryOwner(t) != player ? "_root.ShowAttackArrow" : "_root.ShowMoveArrow", "%d", t);
    }
}

void ShowTerritoryStatsBonusIcons(UI::SwfWidget& swf, CampaignInterface& campaign, int32_t territory)
{
    // `k` is the next free slot, and the order of the checks below is their priority. A connected
    // territory with only an ability and a warp gate fills slots 0 and 1 and has slot 2 cleared.
    // One with an ability, bonus squads and race power has no room left for the last two icons.
    int32_t k = 0;
    auto show = [&](const std::string& icon, const LocString& text, const LocString& name) {
        swf.Invoke("_root.SetTerritoryStatsBonusIcon", "%d %s %ls %ls", k, icon, text, name);
        ++k;
    };
    // An icon name the campaign does not have is an empty one.
    const auto abilityIcon = [](const char* name) { return std::string("ability_icon_") + (name ? name : ""); };
    if (campaign.HasTerritoryBonusAbility(territory)) {
        show(abilityIcon(campaign.GetTerritoryBonusAbilityIcon(territory)),
             campaign.GetTerritoryBonusAbilityText(territory), campaign.GetTerritoryBonusAbilityName(territory));
    }
    if (k < kBonusIcons) {
        LocString text;
        // A copy: the next call of the interface may refill its list.
        const std::vector<CampaignSquad> squads =
            campaign.GetTerritoryBonusSquads(campaign.GetPlayerArmy(), territory, text);
        if (!squads.empty()) {
            // Only the first squad of the list gets an icon, however many there are.
            show(squads.front().icon, campaign.GetSquadDescription(squads.front().squadId),
                 campaign.GetSquadName(squads.front().squadId));
        }
    }
    if (k < kBonusIcons && campaign.GetTerritoryRacePowerLevel(territory) > 0.0f) {
        show(abilityIcon(campaign.GetRacePowerIcon(territory)), campaign.GetRacePowerText(territory),
             campaign.GetRacePowerName(territory));
    }
    if (k < kBonusIcons && campaign.HasWarpGate(territory)) {
        show("territory_icon_warp_gate", campaign.GetWarpGateText(), campaign.GetWarpGateName());
    }
    if (k < kBonusIcons && !campaign.IsTerritoryConnected(territory)) {
        show("territory_icon_disconnected", campaign.GetDisconnectedText(), campaign.GetDisconnectedName());
    }
    for (; k < kBonusIcons; ++k) swf.Invoke("_root.ClearTerritoryStatsBonusIcon", "%d", k);
}

bool PrepareCampaignScriptedMission(CampaignInterface& campaign, GameInfo& info, int32_t territory)
{
    const std::string mission = campaign.GetTerritoryAttackMissionFile(territory);
    ScenarioInfo scenario;
    if (!FindMissionScenario(campaign, territory, mission.c_str(), true, scenario)) return false;
    info.Clear();
    // A mission without players would start an empty description.
    if (!info.SetupSinglePlayerMission(scenario, false, 0)) return false;
    info.SetGameType(GameType::SinglePlayer);
    info.SetCampaignBattle(true);
    info.SetCampaignValue(static_cast<uint32_t>(campaign.GetCampaignBattleValue()));
    // The records follow SetupSinglePlayerMission because they are written to the local player's
    // slot, which has to exist by then.
    SetLocalPlayerCampaignRecords(campaign, info);
    return true;
}

bool PrepareCampaignComputerBattle(CampaignInterface& campaign, GameInfo& info, int32_t territory)
{
    const int32_t player = campaign.GetPlayerArmy();
    const std::string mission = campaign.UseAlternateMission(territory)
                                    ? campaign.GetTerritoryAlternateMissionFile(territory)
                                    : campaign.GetTerritoryAttackMissionFile(territory);
    ScenarioInfo scenario;
    if (!FindMissionScenario(campaign, territory, mission.c_str(), false, scenario)) return false;
    StartCampaignSkirmishDescription(campaign, info, scenario, territory);
    // Slot 0 is about to be used for the human player, so a map without slots is refused. By this
    // point `info` has already been refilled, unlike after the failed search above.
    if (info.GetPlayerCount() == 0) return false;

    info.ResetPlayer(0, PlayerType::Human);
    GameInfoPlayer& local = info.GetPlayer(0);
    local.name = campaign.GetArmyPlayerName(player);
    local.race = campaign.GetPlayerRaceName();
    local.randomRace = false;
    local.campaignPlayer = true;
    // Slot 0 is made human before this call, which looks up the local player and writes to that
    // slot.
    SetLocalPlayerCampaignRecords(campaign, info);

    // One free team is picked after the human's slot is set up and is then given to each computer
    // player, so they all fight on the same side.
    const int32_t team = info.FindFreeTeam();
    // The count includes the human. With two enemies it is 3: slots 1 and 2 become computer
    // players and slots from 3 up are closed. A map with fewer slots simply gets fewer enemies, as
    // the loop ends at the map's player count.
    const int32_t players = campaign.GetTerritoryEnemyCount(territory) + 1;
    const int32_t enemy = campaign.GetTerritoryOwner(territory);
    const std::string race = campaign.GetTerritoryRaceName(territory);
    const std::u16string enemyName = campaign.GetArmyPlayerName(enemy);
    const std::string enemyText = campaign.GetArmyPlayerText(enemy);
    for (uint32_t k = 1; k < info.GetPlayerCount(); ++k) {
        if (static_cast<int32_t>(k) >= players) {
            info.ResetPlayer(k, PlayerType::Closed);
            continue;
        }
        info.ResetPlayer(k, PlayerType::AI);
        GameInfoPlayer& computer = info.GetPlayer(k);
        computer.name = enemyName;
        computer.race = race;
        computer.randomRace = false;
        computer.SetTeam(static_cast<uint32_t>(team));
        computer.campaignValue = campaign.GetAiPlayerValue(enemy, static_cast<int32_t>(k), players, territory, -1, 0);
        computer.campaignPlayer = true;
        info.SetPlayerMetaMapText(k, enemyText.c_str());
    }
    info.NameComputerPlayers();
    return true;
}

// ---- the screen ----------------------------------------------------------------

MetaMapReinforcement::MetaMapReinforcement() : MetaMapBase(kScreenName) {}

MetaMapReinforcement::~MetaMapReinforcement()
{
    UnbindAndUnloadScreen(kScreenName);
}

const char* MetaMapReinforcement::GetTabTitleId(int32_t kind)
{
    // The titles are indexed by tab kind, so their order has to follow the kinds' values. A kind
    // out of range gives an empty id.
    static constexpr const char* kTitles[kTabKinds] = {"$3208034", "$3208035", "$673300", "$3005003", "$3900473"};
    return kind >= 0 && kind < kTabKinds ? kTitles[kind] : "";
}

const std::vector<MetaMapReinforcement::Item>& MetaMapReinforcement::GetItems(int32_t kind) const
{
    // The method returns a reference, so a kind out of range needs an empty list that outlives the
    // call.
    static const std::vector<Item> kNone;
    return kind >= 0 && kind < kTabKinds ? m_items[kind] : kNone;
}

void MetaMapReinforcement::OnCreate(UI::Screen* screen)
{
    m_swf.Bind(screen, "Swf");
    screen->BindActivate([this](UI::Screen* s, bool active) {
        ResetOnActivate();
        if (active) {
            Enter(*s);
        } else {
            Leave();
        }
    });
    screen->BindUpdate([this](UI::Screen*, float frameTime, bool, bool) {
        UpdatePendingAction(frameTime);
        CheckTutorials();
    });
    screen->BindTopMost([this](UI::Screen*, bool topMost) {
        // The entrance plays only when the screen changes from covered to topmost, not on each
        // report. Enter resets m_topMost, so a new showing counts as such a change. Coming back
        // from the history screen does too, which brings in the sidebar that "History" had sent
        // out.
        const bool became = topMost && !m_topMost;
        m_topMost = topMost;
        if (became) m_swf.Invoke("_root.OnScreenEnter", "");
    });
    m_swf.BindButtonClicked("Quit", [this](const std::string&) { Exit(false, false); });
    m_swf.BindButtonClicked("Back", [this](const std::string&) { Exit(false, false); });
    // Both buttons lead to the same method; the mode set in Enter decides what is applied, not the
    // button.
    m_swf.BindButtonClicked("Attack", [this](const std::string&) { Commit(); });
    m_swf.BindButtonClicked("Reinforce", [this](const std::string&) { Commit(); });
    m_swf.BindButtonClicked("History", [this](const std::string&) { Exit(false, true); });
    m_swf.BindButtonClicked("TabNext", [this](const std::string&) { ChangeTab(1); });
    m_swf.BindButtonClicked("TabPrev", [this](const std::string&) { ChangeTab(-1); });
    m_swf.BindButtonRollOver("CommanderIcon", [this](const std::string&) { OnCommanderRollOver(); });
    m_swf.BindButtonRollOut("CommanderIcon", [this](const std::string&) { OnRollOut(); });
    // Exit stores the screen change as a pending action, and this event runs it once the sidebar
    // has moved out.
    m_swf.BindEvent("OnSidebarExitEnd", [this](const std::string&) { RunPendingAction(); });
    for (int32_t i = 0; i < kInventoryButtons; ++i) {
        const std::string number = std::to_string(i);
        for (int32_t which = kAdd; which <= kRecall; ++which) {
            const std::string name = kButtonPrefixes[which] + number;
            // `which` is captured by value because the loop variable is gone by the time a click
            // arrives. The slot is read back from the button's name: "Add.Units7" gives 7.
            m_swf.BindButtonClicked(name.c_str(), [this, which](const std::string& button) {
                OnInventoryButton(ButtonIndex(button, kButtonPrefixes[which]), which);
            });
        }
        const std::string icon = kIconPrefix + number;
        m_swf.BindButtonRollOver(
            icon.c_str(), [this](const std::string& button) { OnIconRollOver(ButtonIndex(button, kIconPrefix)); });
        m_swf.BindButtonRollOut(icon.c_str(), [this](const std::string&) { OnRollOut(); });
    }
}

void MetaMapReinforcement::Leave()
{
    // Enter calls this as well, so a showing starts with empty lists even if no deactivation came
    // before it. Mode, territory and the exit flags are not touched here.
    for (std::vector<Item>& list : m_items) list.clear();
    m_tabs.clear();
    m_currentTab = 0;
}

void MetaMapReinforcement::Enter(UI::Screen& screen)
{
    SetCampaignPresence("Reinforcement Screen");
    m_topMost = false;
    // The custom data carries two values: the number is the territory and the string is the mode.
    // A string other than "attack" or "inspect" means reinforce.
    m_territory = screen.GetCustomDataInt();
    m_commitOnExit = false;
    m_historyOnExit = false;
    Leave();
    const std::string_view mode = screen.GetCustomDataString();
    if (mode == "attack") {
        m_mode = kAttack;
        m_swf.Invoke("_root.SetScreenMode", "%s", "attack");
        m_swf.Invoke("_root.SetButtonAttackFlashing", "");
        m_swf.Invoke("_root.SetButtonBackHidden", "");
        m_swf.Invoke("_root.SetButtonCancelEnabled", "");
    } else if (mode == "inspect") {
        m_mode = kInspect;
        m_swf.Invoke("_root.SetLeftSidebarEnabled", "%d", 0);
        // The inspect layout is the attack layout.
        m_swf.Invoke("_root.SetScreenMode", "%s", "attack");
        m_swf.Invoke("_root.SetButtonAttackHidden", "");
        m_swf.Invoke("_root.SetButtonBackFlashing", "");
        m_swf.Invoke("_root.SetButtonCancelHidden", "");
    } else {
        m_swf.Invoke("_root.SetScreenMode", "%s", "reinforce");
        m_mode = kReinforce;
    }
    CampaignInterface* campaign = MetaMapCampaign();
    // Without a campaign no tabs are built; CurrentList then returns null and the inventory
    // buttons do nothing.
    if (campaign == nullptr) return;
    ShowCampaignMapOverlay(m_swf, *campaign, m_territory);
    BuildTabs(*campaign);
    ShowTerritoryStats(*campaign);
    // These calls depend on their order: the requisition is summed from the lists that BuildTabs
    // filled, and RefreshInventory compares prices with that sum to enable the buttons.
    RefreshRequisition();
    RefreshInventory();
    RefreshTab();
}

void MetaMapReinforcement::BuildTabs(CampaignInterface& campaign)
{
    const int32_t p = campaign.GetPlayerArmy();
    const int32_t t = m_territory;
    m_currentTab = 0;
    if (m_mode == kReinforce) {
        RegisterTutorial(12, {}, {});
        // The list is copied first so that the campaign calls in the loop body cannot change what
        // is being walked.
        for (const int32_t s : std::vector<int32_t>(campaign.GetTerritorySquadTypes(p))) {
            const int32_t n = campaign.GetTerritorySquadCount(t, s);
            // The entry count and the current count start out equal, which means that nothing is
            // planned yet. Every later cost and campaign call comes from the difference between
            // the two.
            m_items[kGarrison].push_back({-1, s, n, n, campaign.GetSquadLimit(p, s), kGarrison});
        }
        m_tabs.push_back(kGarrison);
        for (const int32_t e : std::vector<int32_t>(campaign.GetTerritoryEntityTypes(p))) {
            const int32_t n = campaign.GetTerritoryEntityCount(t, e);
            m_items[kBuildings].push_back({e, -1, n, n, campaign.GetEntityLimit(p, e), kBuildings});
        }
        m_tabs.push_back(kBuildings);
        // Here the deep strike tab needs a territory with auto-resolve disabled, while the attack
        // branch below tests for the opposite. In this mode the squads are bought; in an attack
        // they are assigned.
        if (campaign.IsAutoResolveDisabled(t) && campaign.HasAbility(p, "deep_strike")) {
            for (const int32_t s : std::vector<int32_t>(campaign.GetDeepStrikeSquadTypes(p))) {
                const int32_t n = campaign.GetDeepStrikeCount(p, s);
                m_items[kDeepStrike].push_back({-1, s, n, n, campaign.GetDeepStrikeLimit(p, s), kDeepStrike});
            }
            m_tabs.push_back(kDeepStrike);
        }
        return;
    }
    // Inspecting builds no tabs, so the inventory and tab refreshes return early in that mode.
    if (m_mode != kAttack) return;
    RegisterTutorial(4, {}, {});
    if (campaign.IsAbilityNew(p, "qelar_gun")) RegisterTutorial(23, {}, {});
    if (campaign.IsAbilityNew(p, "forward_base")) RegisterTutorial(19, {}, {});
    const std::string commander = campaign.GetArmyCommanderIcon(p);
    m_swf.Invoke("_root.SetCommanderIcon", "%s", commander);
    m_swf.Invoke("_root.SetRaceIcon", "%s", campaign.GetArmyRace(p));
    std::vector<int32_t> owned;
    std::vector<int32_t> buyable;
    campaign.GetStartingSquads(p, campaign.GetInvalidId(), owned, buyable);
    std::vector<Item>& force = m_items[kAttackSquads];
    // Each time an id occurs, one more squad of that type can be bought: the list 5, 5, 8 gives
    // squad 5 a maximum of 2 and squad 8 a maximum of 1, both with none at hand.
    for (const int32_t s : buyable) {
        if (Item* item = FindSquadItem(force, s)) {
            ++item->maximum;
        } else {
            force.push_back({-1, s, 0, 0, 1, kAttackSquads});
        }
    }
    for (const CampaignSquad& entry :
         std::vector<CampaignSquad>(campaign.GetArmySquadEntries(p, campaign.GetInvalidId()))) {
        // A squad already in the army raises all three counts. If squad 5 has a maximum of 2 from
        // the loop above and the army holds one, it becomes 1 at entry, 1 now and 3 at most, so
        // the two purchases remain possible.
        if (Item* item = FindSquadItem(force, entry.squadId)) {
            ++item->atEntry;
            ++item->current;
            ++item->maximum;
        } else if (entry.icon != commander) {
            // A squad that cannot be bought starts full, at 1 of 1, and a second one of its type
            // makes that 2 of 2. The entry with the commander's icon gets no item of its own here;
            // the commander has a separate icon in the movie.
            force.push_back({-1, entry.squadId, 1, 1, 1, kAttackSquads});
        }
    }
    m_tabs.push_back(kAttackSquads);
    if (campaign.HasAbility(p, "forward_base")) {
        for (const int32_t e : std::vector<int32_t>(campaign.GetTerritoryEntityTypes(p))) {
            m_items[kForwardBase].push_back({e, -1, 0, 0, campaign.GetEntityLimit(p, e), kForwardBase});
        }
        m_tabs.push_back(kForwardBase);
        // With no squads to show, the screen opens on the tab just added: two tabs give index 1.
        if (force.empty()) m_currentTab = static_cast<int32_t>(m_tabs.size()) - 1;
    }
    if (campaign.HasAbility(p, "deep_strike") && !campaign.IsAutoResolveDisabled(t)) {
        for (const int32_t s : std::vector<int32_t>(campaign.GetDeepStrikeSquads(p))) {
            // Repeated ids are counted as for the buyable squads: an id listed three times gives a
            // maximum of 3, with none assigned yet.
            if (Item* item = FindSquadItem(m_items[kDeepStrike], s)) {
                ++item->maximum;
            } else {
                m_items[kDeepStrike].push_back({-1, s, 0, 0, 1, kDeepStrike});
            }
        }
        m_tabs.push_back(kDeepStrike);
        // The deep strike tab opens first only if both tabs before it have nothing to offer.
        if (force.empty() && m_items[kForwardBase].empty()) m_currentTab = static_cast<int32_t>(m_tabs.size()) - 1;
    }
}

void MetaMapReinforcement::ShowTerritoryStats(CampaignInterface& campaign)
{
    const int32_t t = m_territory;
    const int32_t owner = campaign.GetTerritoryOwner(t);
    if (m_mode == kReinforce) {
        m_swf.Invoke("_root.SetTerritoryStatsIcon", "%s", campaign.GetTerritoryName(t));
        m_swf.Invoke("_root.SetTerritoryStatsOwnerIcon", "%s", campaign.GetTerritoryRaceName(t));
    } else {
        // The commander's icon stands for a defending army or a territory with auto-resolve
        // disabled; otherwise the territory's race icon is sent.
        if (campaign.IsArmyDefending(owner, t, 0) || campaign.IsAutoResolveDisabled(t)) {
            m_swf.Invoke("_root.SetTerritoryStatsCommanderIcon", "%s", campaign.GetArmyCommanderIcon(owner));
        } else {
            m_swf.Invoke("_root.SetTerritoryStatsCommanderOwnerIcon", "%s", campaign.GetTerritoryRaceName(t));
        }
        m_swf.Invoke("_root.SetTerritoryStatsDefenderStrengthText", "%ls", campaign.GetDefenderStrengthText(t));
    }
    m_swf.Invoke("_root.SetTerritoryStatsName", "%ls", campaign.GetTerritoryDisplayName(t));
    m_swf.Invoke("_root.SetTerritoryStatsMilitaryStrength", "%d", campaign.GetTerritoryMilitaryStrength(t));
    m_swf.Invoke("_root.SetTerritoryStatsPlanetaryRequisition", "%d", campaign.GetTerritoryRequisition(t));
    ShowTerritoryStatsBonusIcons(m_swf, campaign, t);
}

int32_t MetaMapReinforcement::GetItemCost(CampaignInterface& campaign, const Item& item) const
{
    const int32_t p = campaign.GetPlayerArmy();
    int32_t cost = 0;
    switch (item.kind) {
    case kGarrison: cost = campaign.GetGarrisonSquadCost(p, item.squad); break;
    case kAttackSquads: cost = campaign.GetSquadCost(p, item.squad); break;
    // In an attack these squads cost nothing, because Commit only divides them into those that
    // take part and those that do not.
    case kDeepStrike: cost = m_mode == kReinforce ? campaign.GetDeepStrikeCost(p, item.squad) : 0; break;
    default: cost = campaign.GetEntityCost(p, item.entity); break;
    }
    if (campaign.HasAbility(p, "reduced_costs")) {
        // The cast drops the fraction: a cost of 75 with a factor of 0.5 becomes 37.
        cost = static_cast<int32_t>(static_cast<float>(cost) * campaign.GetReducedCostFactor(p));
    }
    return cost;
}

// Keeps the displayed requisition in line with Commit, whose recall loop covers these same two
// kinds in this same mode. A change to either has to be made in both.
bool MetaMapReinforcement::CommitAppliesRecall(const Item& item) const
{
    // Only a reinforcement recalls garrison squads and buildings; an attack
    // only adds to its force, and deep strike squads are only bought.
    return m_mode == kReinforce && (item.kind == kGarrison || item.kind == kBuildings);
}

void MetaMapReinforcement::RefreshRequisition()
{
    CampaignInterface* campaign = MetaMapCampaign();
    if (campaign == nullptr) return;
    // The sum is rebuilt from the army's stored requisition and from all lists, not only the open
    // tab, so purchases planned on one tab limit the others.
    int32_t requisition = campaign->GetArmyRequisition(campaign->GetPlayerArmy());
    for (const std::vector<Item>& list : m_items) {
        for (const Item& item : list) {
            const int32_t cost = GetItemCost(*campaign, item);
            if (item.current < item.atEntry) {
                // A recall gives back half the price, rounded down per unit before the
                // multiplication: going from 3 to 1 at a cost of 75 returns 2 * 37 = 74.
                if (CommitAppliesRecall(item)) requisition += (item.atEntry - item.current) * (cost / 2);
            } else if (item.current > item.atEntry) {
                // Only units above the entry count are paid for: going from 3 to 5 at a cost of 75
                // takes 150.
                requisition -= (item.current - item.atEntry) * cost;
            }
        }
    }
    m_requisition = requisition;
    // The cap applies to the displayed number alone. With 1200 available and a maximum of 1000 the
    // movie shows 1000, while the buttons are still judged by 1200.
    m_swf.Invoke("_root.SetRequisition", "%d", std::min(requisition, campaign->GetMaxRequisition()));
}

std::vector<MetaMapReinforcement::Item>* MetaMapReinforcement::CurrentList()
{
    if (m_tabs.empty() || m_currentTab < 0 || m_currentTab >= static_cast<int32_t>(m_tabs.size())) return nullptr;
    // m_currentTab is a position in m_tabs, not a kind. In an attack without a forward base, tab 1
    // leads to the kDeepStrike list.
    return &m_items[m_tabs[static_cast<size_t>(m_currentTab)]];
}

void MetaMapReinforcement::RefreshInventory()
{
    std::vector<Item>* list = CurrentList();
    CampaignInterface* campaign = MetaMapCampaign();
    if (list == nullptr || campaign == nullptr) return;
    for (int32_t i = 0; i < kInventoryButtons; ++i) {
        if (i >= static_cast<int32_t>(list->size())) {
            // Slots past the end of the list get status 3, filled ones 0. Items beyond
            // kInventoryButtons are not sent to the movie.
            m_swf.Invoke("_root.SetInventoryWidgetStatus", "%d, %d", i, 3);
            continue;
        }
        const Item& item = (*list)[static_cast<size_t>(i)];
        const int32_t cost = GetItemCost(*campaign, item);
        m_swf.Invoke("_root.SetInventoryButtonDataCost", "%d, %d", i, cost);
        m_swf.Invoke("_root.SetInventoryButtonDataCounts", "%d, %d, %d", i, item.current, item.maximum);
        m_swf.Invoke("_root.SetInventoryWidgetStatus", "%d, %d", i, 0);
        // In the order of ButtonKind: add, remove, recall. Take 2 at entry and a maximum of 4. At
        // 3 the extra unit can be removed but nothing recalled; at 2 it is the other way round. At
        // 1 adding is allowed whatever the price, because it only takes back a recall.
        const bool enabled[] = {
            (m_requisition >= cost && item.current < item.maximum) ||
                item.current<item.atEntry, item.current> item.atEntry,
            item.current > 0 && item.current <= item.atEntry,
        };
        for (int32_t which = kAdd; which <= kRecall; ++which) {
            // The movie expects 0 for an enabled button and 1 for a disabled one.
            m_swf.Invoke("_root.SetInventoryButtonStatus", "%d, %d, %s", i, enabled[which] ? 0 : 1,
                         kButtonStatusNames[which]);
        }
        m_swf.Invoke("_root.SetInventoryButtonIcon", "%d, %s", i, ItemBlueprintName(*campaign, item));
    }
}

void MetaMapReinforcement::RefreshTab()
{
    // Guards the index into m_tabs below, which has no entries while inspecting.
    if (m_tabs.empty()) return;
    m_swf.Invoke(
        "_root.SetReinforceTabTitle", "%ls",
        Localizer::ConvertLocIDToString(std::string_view(GetTabTitleId(m_tabs[static_cast<size_t>(m_currentTab)]))));
    m_swf.Invoke("_root.SetReinforceTabsStatus", "%d", m_tabs.size() < 2 ? 1 : 0);
}

void MetaMapReinforcement::ChangeTab(int32_t step)
{
    const auto count = static_cast<int32_t>(m_tabs.size());
    if (count < 2) return;
    // Adding the count keeps the sum from going negative on a step back: from tab 0 of 3, a step
    // of -1 gives (0 - 1 + 3) % 3 = 2.
    m_currentTab = (m_currentTab + step + count) % count;
    RefreshTab();
    RefreshInventory();
}

void MetaMapReinforcement::OnInventoryButton(int32_t button, int32_t which)
{
    std::vector<Item>* list = CurrentList();
    // This also catches the -1 that ButtonIndex returns for a name it cannot read.
    if (list == nullptr || button < 0 || button >= static_cast<int32_t>(list->size())) return;
    Item& item = (*list)[static_cast<size_t>(button)];
    // The movie's button state is the rule; a click on a disabled button
    // (a movie out of step) changes nothing.
    CampaignInterface* campaign = MetaMapCampaign();
    if (campaign == nullptr) return;
    const int32_t cost = GetItemCost(*campaign, item);
    switch (which) {
    case kAdd:
        // The three conditions in this switch repeat those of `enabled` in RefreshInventory and
        // have to change together with them.
        if ((m_requisition >= cost && item.current < item.maximum) || item.current < item.atEntry) ++item.current;
        break;
    case kRemove:
        if (item.current > item.atEntry) --item.current;
        break;
    default:
        // Remove works above the entry count and recall at or below it, so a planned purchase has
        // to be removed before a unit from the entry count can be recalled.
        if (item.current > 0 && item.current <= item.atEntry) --item.current;
        break;
    }
    // The requisition comes first, since RefreshInventory reads the new value to decide which
    // items can still be afforded.
    RefreshRequisition();
    RefreshInventory();
}

void MetaMapReinforcement::OnIconRollOver(int32_t button)
{
    std::vector<Item>* list = CurrentList();
    CampaignInterface* campaign = MetaMapCampaign();
    if (list == nullptr || campaign == nullptr || button < 0 || button >= static_cast<int32_t>(list->size())) return;
    const Item& item = (*list)[static_cast<size_t>(button)];
    // The kind decides which id is valid, and with it whether the name and description come from
    // the squad or the entity calls.
    const bool squad = IsSquadItem(item);
    char16_t cost[32] = {};
    Localizer::ConvertNumber2Localized("%d", GetItemCost(*campaign, item), cost);
    m_swf.Invoke("_root.SetToolTip", "%ls, %ls, %ls %s",
                 squad ? campaign->GetSquadName(item.squad) : campaign->GetEntityName(item.entity),
                 static_cast<const char16_t*>(cost),
                 squad ? campaign->GetSquadDescription(item.squad) : campaign->GetEntityDescription(item.entity),
                 ItemBlueprintName(*campaign, item) + "_large");
}

void MetaMapReinforcement::OnCommanderRollOver()
{
    CampaignInterface* campaign = MetaMapCampaign();
    if (campaign == nullptr) return;
    const int32_t p = campaign->GetPlayerArmy();
    const std::string commander = campaign->GetArmyCommanderIcon(p);
    // The commander's squad id is the one its entry in the army carries.
    int32_t id = campaign->GetInvalidId();
    for (const CampaignSquad& entry : campaign->GetArmySquadEntries(p, campaign->GetInvalidId())) {
        // The commander is recognised by icon name, as in BuildTabs, and the first matching entry
        // is taken.
        if (entry.icon == commander) {
            id = entry.squadId;
            break;
        }
    }
    m_swf.Invoke("_root.SetToolTip", "%ls, %s, %ls %s", campaign->GetSquadName(id), "",
                 campaign->GetSquadDescription(id), commander + "_large");
}

void MetaMapReinforcement::OnRollOut()
{
    m_swf.Invoke("_root.HideToolTip", "");
    m_swf.Invoke("_root.DeactivateToolTip", "");
}

void MetaMapReinforcement::Commit()
{
    CampaignInterface* campaign = MetaMapCampaign();
    if (campaign != nullptr && m_mode == kAttack) {
        for (const int32_t kind : {kAttackSquads, kForwardBase}) {
            for (const Item& item : m_items[kind]) {
                // One call per unit above the entry count: 1 at entry and 3 now buys twice, and an
                // item with no increase is skipped.
                for (int32_t n = item.atEntry; n < item.current; ++n) {
                    if (kind == kAttackSquads) {
                        campaign->BuySquad(item.squad);
                    } else {
                        campaign->AddAttackEntity(item.entity);
                    }
                }
            }
        }
        for (const Item& item : m_items[kDeepStrike]) {
            // Sent for each item, including those with none chosen. With a maximum of 3 and 2
            // chosen, the campaign receives 2 and 1.
            campaign->SetDeepStrikeSquads(item.squad, item.current, item.maximum - item.current);
        }
        if (MetaMapMapView* map = FindCampaignForm<MetaMapMapView>()) map->PlayStrikeEffect();
    } else if (campaign != nullptr && m_mode == kReinforce) {
        // Recalls first: the buys the shown requisition allows may need what
        // the recalls give back.
        for (const int32_t kind : {kGarrison, kBuildings}) {
            for (const Item& item : m_items[kind]) {
                // One recall per unit below the entry count: 3 at entry and 1 now recalls twice.
                // An item that has grown does not enter this loop and is left to the next pass.
                for (int32_t n = item.current; n < item.atEntry; ++n) {
                    if (kind == kGarrison) {
                        campaign->RecallTerritorySquad(m_territory, item.squad);
                    } else {
                        campaign->RecallTerritoryEntity(m_territory, item.entity);
                    }
                }
            }
        }
        for (const int32_t kind : {kGarrison, kBuildings}) {
            for (const Item& item : m_items[kind]) {
                for (int32_t n = item.atEntry; n < item.current; ++n) {
                    if (kind == kGarrison) {
                        campaign->BuyTerritorySquad(m_territory, item.squad);
                    } else {
                        campaign->BuyTerritoryEntity(m_territory, item.entity);
                    }
                }
            }
        }
        for (const Item& item : m_items[kDeepStrike]) {
            // Deep strike squads have no recall pass; a count at or below the entry count makes no
            // call.
            for (int32_t n = item.atEntry; n < item.current; ++n) campaign->BuyDeepStrikeSquad(item.squad);
        }
    }
    Exit(true, false);
}

void MetaMapReinforcement::Exit(bool commit, bool history)
{
    // Both flags are stored before the exit starts, because OnSidebarExitEnd runs later and learns
    // only from them which way to leave.
    m_commitOnExit = commit;
    m_historyOnExit = history;
    m_swf.Invoke("_root.OnScreenExit", "");
    SetPendingAction([this] { OnSidebarExitEnd(); });
}

void MetaMapReinforcement::OnSidebarExitEnd()
{
    CampaignInterface* campaign = MetaMapCampaign();
    // Only a committed attack goes to battle. A committed reinforcement, "Back" and "History" all
    // continue below this block.
    if (m_mode == kAttack && m_commitOnExit) {
        ApplicationServices* app = ApplicationServices::Instance();
        GameInfo* info = app != nullptr ? app->GetAppGameInfo() : nullptr;
        if (campaign == nullptr || info == nullptr) return;
        const bool prepared = campaign->HasScriptedMission(m_territory)
                                  ? PrepareCampaignScriptedMission(*campaign, *info, m_territory)
                                  : PrepareCampaignComputerBattle(*campaign, *info, m_territory);
        if (!prepared) {
            // The battle cannot start (its map is missing): say so and bring
            // the screen back, rather than leave it without its sidebar.
            m_commitOnExit = false;
            // `back` ignores the answer it is given, so it can be both the box's completion and
            // the fallback. When there is no box the completion does not run, hence the direct
            // call with 0.
            const auto back = [this](int32_t) { m_swf.Invoke("_root.OnScreenEnter", ""); };
            if (!ShowCampaignMessageBox(Localizer::GetString(kBattleCannotStartText).text.c_str(), back)) back(0);
            return;
        }
        // The action begins only after the battle description is complete, so a battle that cannot
        // be prepared returns without getting here.
        campaign->BeginArmyAction(campaign->GetPlayerArmy());
        campaign->SetBattleTerritory(m_territory);
        // The map view runs its return-from-battle step when entered next.
        SetScreenCustomData(kMapViewScreen, 1);
        // The territory and the game description have been handed over by now, so the deactivation
        // may empty the item lists through Leave.
        DeactivateAllScreensAndFlush();
        StopMusicPlaylist();
        // `app` cannot be null here: without it `info` would be null and the method would have
        // returned.
        app->RequestGameStart();
        return;
    }
    if (m_historyOnExit) {
        // The flag is cleared so that it does not carry over. This screen is not deactivated on
        // this path, which keeps the planned purchases in the lists while the history is open.
        m_historyOnExit = false;
        SetScreenCustomData(MetaMapTerritoryHistory::kScreenName, m_territory);
        ActivateScreenByName(MetaMapTerritoryHistory::kScreenName, 0);
        return;
    }
    // The map view is activated before this screen is deactivated, so it has already been asked
    // for when the lists are cleared.
    ActivateScreenByName(kMapViewScreen, 0);
    DeactivateScreenByName(kScreenName);
}
