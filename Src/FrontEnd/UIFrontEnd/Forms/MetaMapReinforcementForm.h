#pragma once
// The reinforcement screen "MetaMapReinforcement" (entry 14 of the front
// end's table): a sidebar over the campaign map in which the player, for one
// territory, buys or recalls its garrison and buildings ("reinforce"),
// chooses the squads that go into an attack on it ("attack"), or only looks
// at it ("inspect"). The map view names the territory in the screen's
// integer custom data and the mode in its text custom data before it
// activates the screen.
//
// Items show in up to five tabs of at most kInventoryButtons buttons. The
// counts change only on the screen until the player commits ("Attack" or
// "Reinforce"): then the campaign is told, the exit animation plays, and in
// attack mode the battle for the territory is prepared in the application's
// game description (the territory's scripted mission, or a battle against
// computer players) and the application is asked to start it.
//
// The requisition on show is what the commit would leave: buys cost their
// price, and a recall gives back half of it only where the commit really
// recalls (the garrison and buildings of a reinforcement); a lowered count
// the commit ignores shows no refund. A reinforcement applies its recalls
// before its buys, so the buys that the shown requisition allows are paid
// with what the recalls give back.
//
// Registered with the screen manager: it binds in OnCreate and its
// destructor unbinds and unloads its screen. Main thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "Engine/UI/SwfWidget.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapBase.h"

class CampaignInterface;
class GameInfo;
class ScenarioInfo;

class MetaMapReinforcement final : public MetaMapBase {
public:
    static constexpr const char* kScreenName = "MetaMapReinforcement";
    static constexpr int32_t kInventoryButtons = 12;
    static constexpr int32_t kTabKinds = 5;

    enum Mode : int32_t { kAttack = 0, kReinforce = 1, kInspect = 2 };
    // Tab kinds: the garrison and the buildings of a reinforcement, the
    // attack force and its forward base, and the deep strike squads.
    enum Kind : int32_t { kGarrison = 0, kBuildings = 1, kAttackSquads = 2, kForwardBase = 3, kDeepStrike = 4 };

    struct Item {
        int32_t entity = -1; // the campaign's entity id; invalid for a squad
        int32_t squad = -1;  // the campaign's squad id; invalid for an entity
        int32_t atEntry = 0;
        int32_t current = 0;
        int32_t maximum = 0;
        int32_t kind = 0;
    };

    MetaMapReinforcement();
    ~MetaMapReinforcement() override;

    void OnCreate(UI::Screen* screen) override;

    int32_t GetMode() const { return m_mode; }
    int32_t GetTerritory() const { return m_territory; }
    int32_t GetRequisition() const { return m_requisition; }
    const std::vector<int32_t>& GetTabs() const { return m_tabs; }
    int32_t GetCurrentTab() const { return m_currentTab; }
    const std::vector<Item>& GetItems(int32_t kind) const;

    // The tab titles' localisation ids, by kind.
    static const char* GetTabTitleId(int32_t kind);

private:
    void OnActivate(bool active);
    void Enter(UI::Screen& screen);
    void Leave();
    void BuildTabs(CampaignInterface& campaign);
    void ShowTerritoryStats(CampaignInterface& campaign);
    int32_t GetItemCost(CampaignInterface& campaign, const Item& item) const;
    // Whether the commit recalls what the item's lowered count gives up.
    bool CommitAppliesRecall(const Item& item) const;
    void RefreshRequisition();
    void RefreshInventory();
    void RefreshTab();
    void ChangeTab(int32_t step);
    std::vector<Item>* CurrentList();
    void OnInventoryButton(int32_t button, int32_t which);
    void OnIconRollOver(int32_t button);
    void OnCommanderRollOver();
    void OnRollOut();
    void Commit();
    void Exit(bool commit, bool history);
    void OnSidebarExitEnd();

    UI::SwfWidget m_swf;
    int32_t m_territory = -1;
    int32_t m_requisition = 0;
    int32_t m_mode = kReinforce;
    bool m_commitOnExit = false;
    bool m_historyOnExit = false;
    bool m_topMost = false;
    std::vector<int32_t> m_tabs;
    int32_t m_currentTab = 0;
    std::vector<Item> m_items[kTabKinds];
};

// The campaign map's overlay around a territory, as the campaign sidebars
// show it: the territory's planet, every army's commander icon and
// stronghold state, and the player's attack and move arrows while the
// player has an action left.
void ShowCampaignMapOverlay(UI::SwfWidget& swf, CampaignInterface& campaign, int32_t territory);
// The territory statistics' bonus icons (at most three: the territory's
// ability, the player army's first bonus squad, the race power, the warp
// gate and the cut-off state, in that order), then the unused icons
// cleared.
void ShowTerritoryStatsBonusIcons(UI::SwfWidget& swf, CampaignInterface& campaign, int32_t territory);

// The battle for the territory in the game description: the territory's
// scripted mission, or a battle against the territory owner's computer
// players on the territory's map. False, with the warning "Unknown mission
// file ...", when the mission names no single-player scenario (the
// description may then be cleared).
bool PrepareCampaignScriptedMission(CampaignInterface& campaign, GameInfo& info, int32_t territory);
bool PrepareCampaignComputerBattle(CampaignInterface& campaign, GameInfo& info, int32_t territory);
// The single-player scenario (or mission, asMissions) whose file name is
// the mission's, ignoring case; false, with the warning "Unknown mission
// file ...", when there is none.
bool FindMissionScenario(CampaignInterface& campaign, int32_t territory, const char* mission, bool asMissions,
                         ScenarioInfo& found);
// A campaign battle's skirmish on the scenario, from a clean description:
// the campaign's battle value, a new seed, the default options, the
// territory's win conditions and chosen teams; the seats are the caller's.
void StartCampaignSkirmishDescription(CampaignInterface& campaign, GameInfo& info, const ScenarioInfo& scenario,
                                      int32_t territory);
// The local seat's campaign records (map ratios, scale, values and the
// player army's text); nothing without a local seat.
void SetLocalPlayerCampaignRecords(CampaignInterface& campaign, GameInfo& info);
