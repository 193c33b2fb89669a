#pragma once
// The sample campaign of the plains, held in memory: two armies (the
// player's and one computer army), four territories joined by roads, a few
// squads, buildings and war gear items, stronghold nuggets, tutorials and
// movies. Story texts come from the mod's string tables (LoadTexts); a text
// whose table is not loaded shows as "$<id>".
//
// Rules the campaign screens rely on:
//  - an army reaches the territories next to the one it stands on; it
//    moves onto one it owns and attacks any other (one action a turn);
//  - a battle is won by the attacker whose strength (2 a warrior, 1 a
//    scout, 3 a totem) is above the territory's (its garrison and the army
//    standing on it); ties go to the defender. The winner takes or keeps
//    the territory, the loser loses its last squad; an army driven from a
//    territory falls back home, and an army without its home is defeated;
//  - after the player's turn the computer army makes one action: it attacks
//    a territory of the player next to it, else a free one, else it waits;
//  - a new turn adds each territory's requisition to its owner's army (up to
//    GetMaxRequisition).
// State goes into campaign saves in the data chunk "ZCMP" (layout beside
// SaveCampaignState) inside the world manager's "SGMM" folder.
#include "Mods/ModApi/ModGameInterfaces.h"

#include <array>
#include <string>
#include <vector>

namespace Zubr {

class Campaign final : public CampaignInterface {
public:
    static constexpr int32_t kInvalid = -1;
    static constexpr int32_t kArmyCount = 2;
    static constexpr int32_t kTerritoryCount = 4;
    static constexpr int32_t kSquadKinds = 2;  // 0 warrior, 1 scout
    static constexpr int32_t kEntityKinds = 1; // 0 totem
    static constexpr int32_t kWarGearCount = 4;

    Campaign() = default;
    ~Campaign() override;
    Campaign(const Campaign&) = delete;
    Campaign& operator=(const Campaign&) = delete;

    // Loads the mod's string tables of that folder for the story texts (a
    // second call replaces the first); Shutdown's UnloadTexts gives them
    // back.
    void LoadTexts(const std::string& folder);
    void UnloadTexts();

    // Campaign life.
    bool HasCampaign() override { return m_state.active; }
    // The plain's map is part of the mod: there whether or not a campaign
    // is in progress (the screens load its models when they are made).
    bool IsCampaignMapLoaded() override { return true; }
    bool ShouldResumeOnMap() override { return m_state.active && !m_state.outcomePending; }
    bool StartCampaign(int32_t army, int32_t difficulty) override;
    void EndCampaign() override;
    int32_t GetInvalidId() override { return kInvalid; }
    int32_t GetTurn() override { return m_state.turn; }
    int32_t GetCampaignProgress() override;
    CampaignStats GetCampaignStats() override;
    int32_t GetCampaignBattleValue() override { return m_state.battle.defending; }
    void SetBattleTerritory(int32_t territory) override;
    int32_t ResolveBattle(int32_t reserved1, int32_t reserved2) override;
    int32_t GetOpponentArmy() override;
    LocString GetBattleDescription(int32_t winner, int32_t loser, int32_t territory) override;
    bool ShouldLeaveToMainMenu() override { return m_state.active && IsArmyDefeated(m_state.player); }
    bool ShouldLeaveToCampaignMenu() override { return false; }

    void LoadCampaignState(Chunky& chunky) override;
    void SaveCampaignState(Chunky& chunky) override;
    bool PostLoad() override { return m_state.active; }

    // The battle being fought, as the game-end record keeps it for the
    // screens after it: the player's army and the opponent (the winner and
    // the loser once the result is known), the territory fought for and the
    // one attacked from; -1 each without a battle.
    int32_t GetBattleId1() override;
    int32_t GetBattleId2() override;
    int32_t GetBattleId3() override;
    int32_t GetBattleId4() override;
    int32_t GetResultId1(bool won) override;
    int32_t GetResultId2(bool won) override;
    void OnBattleAbandoned() override;
    void OnBattleResult(bool won, int32_t firstPlayerId) override;

    // Turns.
    bool IsPlayerTurn() override { return m_state.active && m_state.playerTurn; }
    int32_t GetPlayerActionsUsed() override { return m_state.actionsUsed; }
    int32_t GetPlayerActionsAllowed() override { return 1; }
    void BeginPlayerTurn() override;
    void EndPlayerTurn() override;
    void BeginArmyAction(int32_t army) override;
    bool MoveArmy(int32_t army, int32_t territory) override;
    bool NextComputerAction() override;
    bool IsComputerActionAttack() override { return m_state.computerAttack; }
    int32_t GetAttackingArmy() override { return m_state.battle.army; }
    int32_t GetAttackingTerritory() override { return m_state.battle.attacking; }
    int32_t GetDefendingTerritory() override { return m_state.battle.defending; }
    int32_t GetComputerActionWinner() override;
    int32_t GetDefendingTerritoryResult() override;
    int32_t GetAttackingTerritoryResult() override;
    void ApplyTerritoryResult(int32_t territory, int32_t owner) override;
    void FinishComputerAction(int32_t winner, int32_t reserved1, int32_t reserved2) override;
    void OnTerritorySelected(int32_t territory) override;

    // Map display.
    void SetOverlayMode(int32_t player, int32_t all) override;
    bool IsPlayerOverlayOn() override { return m_state.overlayPlayer; }
    bool IsAllOverlayOn() override { return m_state.overlayAll; }
    float GetComputerMoveShowTime() override { return 1.5f; }
    float GetAttackShowTime() override { return 2.0f; }
    float GetAttackWonShowTime() override { return 2.5f; }
    float GetAttackLostShowTime() override { return 2.5f; }
    float GetZoomOutTime(int32_t) override { return 1.0f; }
    const char* GetComputerTurnRaceText1() override;
    const char* GetComputerTurnRaceText2() override;
    const char* GetComputerTurnRaceText3() override;
    bool AreHintsEnabled() override { return m_state.hints; }
    const char* GetSoundName(const char* event, int32_t first, int32_t second) override;
    int32_t GetStartTerritory() override { return GetArmyTerritory(m_state.player); }
    // The plain's map (tools/MakeSampleModels): one overlay per territory
    // over a flat map, and the plain itself as the one planet.
    const char* GetMapModelName() override { return "Art/UI/3D_Models/Zubr_Map"; }
    const std::vector<std::string>& GetMapExtraModels() override;
    uint32_t GetMapAmbientColour() override { return 0xFF606070u; }
    CampaignDirection GetMapLightDirection() override { return {0.3f, -1.0f, -0.5f}; }
    uint32_t GetMapLightColour() override { return 0xFFFFF0E0u; }
    float GetSelectedPulsePeriod() override { return 1.5f; }
    uint32_t GetSelectedColour() override { return 0xFFFFE040u; }
    uint32_t GetHighlightColour() override { return 0xFFFFFFFFu; }
    uint32_t GetNeutralColour() override { return 0xFF808080u; }

    // Armies.
    int32_t GetArmyCount() override { return kArmyCount; }
    int32_t GetPlayerArmy() override { return m_state.active ? m_state.player : kInvalid; }
    bool IsArmyInCampaign(int32_t army) override { return IsArmy(army); }
    bool IsArmyDefeated(int32_t army) override;
    bool IsArmyDefending(int32_t army, int32_t territory, int32_t reserved) override;
    const char* GetArmyRace(int32_t army) override;
    LocString GetArmyRaceName(int32_t army) override;
    int32_t FindArmyByRace(const char* race) override;
    const char16_t* GetArmyPlayerName(int32_t army) override;
    const char* GetArmyPlayerText(int32_t army) override;
    const char16_t* GetArmyForceName(int32_t army) override;
    const char* GetArmyPicture(int32_t army) override;
    const char* GetArmyCommanderIcon(int32_t army) override;
    uint32_t GetArmyColour(int32_t army) override;
    const char* GetArmyModelName(int32_t army) override;
    uint32_t GetArmyAmbientColour(int32_t army) override;
    float GetArmyExitTime(int32_t army) override { return IsArmy(army) ? 2.0f : 0.0f; }
    const std::vector<CampaignSquad>& GetArmySquads(int32_t army) override;
    const std::vector<CampaignSquad>& GetArmySquadEntries(int32_t army, int32_t territory) override;
    int32_t GetArmyRequisition(int32_t army) override;
    int32_t GetArmyRequisitionRate(int32_t army) override;
    int32_t GetMaxRequisition() override { return 500; }
    int32_t GetArmyMilitaryStrength(int32_t army) override;
    int32_t GetArmyTerritory(int32_t army) override;
    int32_t GetArmyHomeTerritory(int32_t army) override;
    bool CanArmyReachTerritory(int32_t army, int32_t territory) override;
    bool CanAttackTerritory(int32_t army, int32_t territory) override;
    bool CanMoveToTerritory(int32_t army, int32_t territory) override;
    bool HasAbility(int32_t army, const char* ability) override;
    bool IsAbilityNew(int32_t army, const char* ability) override;
    float GetReducedCostFactor(int32_t army) override;
    const char* GetPlayerRaceName() override { return GetArmyRace(GetPlayerArmy()); }
    const char* GetCommanderSquadName(int32_t army) override { return GetArmyCommanderIcon(army); }
    void GetCommanderStats(const SquadBlueprint* commander, const std::vector<int32_t>& statValues,
                           const std::vector<int32_t>& purchases, float& first, float& second, float& third) override;
    float GetPlayerMapRatioA() override { return 1.0f; }
    float GetPlayerMapRatioB() override { return 1.0f; }
    float GetPlayerMapScale() override { return 1.0f + 0.25f * static_cast<float>(m_state.difficulty); }
    int32_t GetPlayerMapValue1() override { return GetArmyRequisition(m_state.player); }
    int32_t GetPlayerMapValue2() override { return GetArmyMilitaryStrength(m_state.player); }
    int32_t GetPlayerMapValue3() override { return m_state.turn; }
    int32_t GetPlayerMapValue4() override { return m_state.difficulty; }

    // Territories.
    int32_t GetTerritoryCount() override { return kTerritoryCount; }
    bool IsValidTerritory(int32_t territory) override { return IsTerritory(territory); }
    int32_t FindTerritory(const char* name) override;
    const char* GetTerritoryName(int32_t territory) override;
    LocString GetTerritoryDisplayName(int32_t territory) override;
    int32_t GetTerritoryOwner(int32_t territory) override;
    LocString GetTerritoryOwnerName(int32_t territory) override;
    const char* GetTerritoryRaceName(int32_t territory) override;
    bool IsPlayerTerritory(int32_t territory) override;
    int32_t GetTerritoryMilitaryStrength(int32_t territory) override;
    int32_t GetTerritoryRequisition(int32_t territory) override;
    const char* GetTerritoryPlanet(int32_t territory) override;
    const char* GetTerritoryModelName(int32_t territory) override;
    bool IsTerritoryConnected(int32_t territory) override;
    bool HasWarpGate(int32_t territory) override;
    LocString GetWarpGateName() override;
    LocString GetWarpGateText() override;
    LocString GetDisconnectedName() override;
    LocString GetDisconnectedText() override;
    float GetTerritoryRacePowerLevel(int32_t territory) override;
    const char* GetRacePowerIcon(int32_t territory) override;
    LocString GetRacePowerName(int32_t territory) override;
    LocString GetRacePowerText(int32_t territory) override;
    bool HasTerritoryBonusAbility(int32_t territory) override;
    const char* GetTerritoryBonusAbilityIcon(int32_t territory) override;
    LocString GetTerritoryBonusAbilityName(int32_t territory) override;
    LocString GetTerritoryBonusAbilityText(int32_t territory) override;
    const std::vector<CampaignSquad>& GetTerritoryBonusSquads(int32_t army, int32_t territory,
                                                              LocString& text) override;
    bool IsAutoResolveDisabled(int32_t territory) override;
    LocString GetDefenderStrengthText(int32_t territory) override;
    int32_t GetTerritoryEnemyCount(int32_t territory) override;
    int32_t GetAiPlayerValue(int32_t army, int32_t slot, int32_t players, int32_t defending, int32_t attacking,
                             int32_t defence) override;
    const char* GetTerritoryMissionFile(int32_t territory) override;
    const char* GetTerritoryAttackMissionFile(int32_t territory) override;
    const char* GetTerritoryAlternateMissionFile(int32_t territory) override;
    bool UseAlternateMission(int32_t territory) override;
    bool HasScriptedMission(int32_t territory) override;
    const std::vector<std::string>& GetTerritoryWinConditions(int32_t territory) override;
    const std::vector<LocString>& GetTerritoryHistory(int32_t territory) override;
    LocString GetTerritoryDescription(int32_t territory) override;
    LocString GetTerritoryHistoryNote(int32_t territory) override;
    bool HasTerritoryNugget(int32_t territory) override;
    bool IsTerritoryNuggetFor(int32_t territory, int32_t army) override;
    int32_t GetTerritorySquadRewardCount(int32_t army, int32_t territory) override;
    const std::vector<LocString>& GetSquadRewardTexts(int32_t winner, int32_t territory) override;
    const std::vector<LocString>& GetAbilityRewardTexts(int32_t winner, int32_t territory) override;
    LocString GetAbilityName(const char* icon) override;
    const std::vector<LocString>& GetStrongholdRewardTexts(int32_t winner, int32_t territory) override;

    // Purchases.
    LocString GetSquadName(int32_t squad) override;
    LocString GetSquadDescription(int32_t squad) override;
    int32_t GetSquadCost(int32_t army, int32_t squad) override;
    int32_t GetGarrisonSquadCost(int32_t army, int32_t squad) override;
    int32_t GetSquadLimit(int32_t army, int32_t squad) override;
    const char* GetSquadBlueprintName(int32_t squad) override;
    const char* GetEntityBlueprintName(int32_t entity) override;
    LocString GetEntityName(int32_t entity) override;
    LocString GetEntityDescription(int32_t entity) override;
    int32_t GetEntityCost(int32_t army, int32_t entity) override;
    int32_t GetEntityLimit(int32_t army, int32_t entity) override;
    const std::vector<int32_t>& GetTerritorySquadTypes(int32_t army) override;
    const std::vector<int32_t>& GetTerritoryEntityTypes(int32_t army) override;
    int32_t GetTerritorySquadCount(int32_t territory, int32_t squad) override;
    int32_t GetTerritoryEntityCount(int32_t territory, int32_t entity) override;
    const std::vector<int32_t>& GetDeepStrikeSquadTypes(int32_t army) override;
    int32_t GetDeepStrikeCount(int32_t army, int32_t squad) override;
    int32_t GetDeepStrikeLimit(int32_t army, int32_t squad) override;
    const std::vector<int32_t>& GetDeepStrikeSquads(int32_t army) override;
    int32_t GetDeepStrikeCost(int32_t army, int32_t squad) override;
    void GetStartingSquads(int32_t army, int32_t territory, std::vector<int32_t>& owned,
                           std::vector<int32_t>& buyable) override;
    bool BuySquad(int32_t squad) override;
    bool BuyTerritorySquad(int32_t territory, int32_t squad) override;
    bool BuyTerritoryEntity(int32_t territory, int32_t entity) override;
    bool RecallTerritorySquad(int32_t territory, int32_t squad) override;
    bool RecallTerritoryEntity(int32_t territory, int32_t entity) override;
    bool AddAttackEntity(int32_t entity) override;
    bool BuyDeepStrikeSquad(int32_t squad) override;
    void SetDeepStrikeSquads(int32_t squad, int32_t count, int32_t remaining) override;

    // War gear and strongholds.
    int32_t GetMaxWarGear() override { return 2; }
    const std::vector<int32_t>& GetOwnedWarGear() override;
    const std::vector<int32_t>& GetArmyWarGear(int32_t army) override;
    CampaignWarGearClauses GetWarGearClauses(int32_t army, int32_t item) override;
    LocString GetWarGearName(int32_t army, int32_t item) override;
    const char* GetWarGearIcon(int32_t army, int32_t item) override;
    LocString GetWarGearTitle(int32_t army, int32_t item) override;
    LocString GetWarGearDescription(int32_t army, int32_t item) override;
    float GetWarGearOpacity(int32_t army, int32_t item) override;
    bool GetWarGearCountsForStats(int32_t army, int32_t item) override;
    void GetWarGearStatValues(int32_t army, int32_t item, int32_t& equipped, int32_t& unequipped) override;
    const std::vector<int32_t>& GetWarGearPrerequisites(int32_t army, int32_t item) override;
    bool PurchaseWarGear(int32_t item) override;
    int32_t GetAwardedWarGearCount() override;
    int32_t GetWarGearCount() override { return kWarGearCount; }
    bool IsWarGearAwarded(int32_t position) override;
    LocString GetWarGearRewardName(int32_t position) override;
    LocString GetWarGearRewardText(int32_t position) override;
    const char* GetCommanderPreviewAction() override { return "idle"; }
    const char* GetCommanderPreviewModel() override { return GetArmyCommanderModel(GetPlayerArmy()); }
    const char* GetCommanderBackground() override { return "commander_background"; }
    const char* GetWarGearPreviewAction() override { return "idle"; }
    const char* GetWarGearPreviewModel() override { return GetArmyCommanderModel(GetPlayerArmy()); }
    const char* GetWarGearBackground() override { return "wargear_background"; }
    int32_t GetStrongholdCount() override { return kArmyCount; }
    int32_t GetStrongholdArmy(int32_t stronghold) override { return IsArmy(stronghold) ? stronghold : kInvalid; }
    LocString GetStrongholdPowerText(const char* icon) override;
    LocString GetStrongholdPowerName(const char* icon) override;
    LocString GetLockedStrongholdPowerText(const char* icon) override;
    LocString GetLockedStrongholdPowerName(const char* icon) override;

    // Nuggets, tutorials, movies.
    const std::vector<LocString>& GetNuggetTexts(int32_t nugget, int32_t army) override;
    int32_t GetNuggetDefeatedArmy(int32_t nugget) override;
    const std::vector<int32_t>& GetNuggetSpeechIds(int32_t nugget, int32_t army) override;
    const char* GetNuggetMovieName(int32_t army) override;
    bool IsTutorialWanted(int32_t tutorial) override;
    void OnTutorialShown(int32_t tutorial) override;
    void OnTutorialAnswered(int32_t answer) override;
    const char* GetTutorialSpeechName(int32_t army, int32_t tutorial) override;
    LocString GetTutorialArmyText(int32_t army, int32_t tutorial) override;
    LocString GetTutorialText(int32_t tutorial) override;
    const char* GetCampaignMovieName() override { return "zubr_campaign_intro"; }
    int32_t GetCampaignMovieSubtitleCount() override;
    LocString GetCampaignMovieSubtitle(int32_t index) override;
    float GetCampaignMovieSubtitleStart(int32_t index) override;
    float GetCampaignMovieSubtitleEnd(int32_t index) override;
    const char* GetCampaignEndMovieName() override { return "zubr_campaign_end"; }
    int32_t GetCampaignEndMovieSubtitleCount() override;
    LocString GetCampaignEndMovieSubtitle(int32_t index) override;
    float GetCampaignEndMovieSubtitleStart(int32_t index) override;
    float GetCampaignEndMovieSubtitleEnd(int32_t index) override;
    const char* GetArmyMovieName(int32_t army) override;
    int32_t GetArmyMovieSubtitleCount(int32_t army) override;
    LocString GetArmyMovieSubtitle(int32_t army, int32_t index) override;
    float GetArmyMovieSubtitleStart(int32_t army, int32_t index) override;
    float GetArmyMovieSubtitleEnd(int32_t army, int32_t index) override;
    const char* GetArmyEndMovieName(int32_t army) override;
    int32_t GetArmyEndMovieSubtitleCount(int32_t army) override;
    LocString GetArmyEndMovieSubtitle(int32_t army, int32_t index) override;
    float GetArmyEndMovieSubtitleStart(int32_t army, int32_t index) override;
    float GetArmyEndMovieSubtitleEnd(int32_t army, int32_t index) override;

    // What the game session last reported of a battle (tests).
    enum class BattleEnd : uint8_t { None, Abandoned, Won, Lost };
    BattleEnd GetLastBattle() const { return m_state.lastBattle; }

    // The whole campaign state: what a save holds.
    struct ArmyState {
        int32_t territory = kInvalid;
        int32_t requisition = 0;
        std::vector<int32_t> squads; // squad kinds, in the order they joined
        int32_t attackEntities = 0;  // totems bought for the next attack
        std::vector<int32_t> deepStrike;
        bool operator==(const ArmyState&) const = default;
    };
    struct TerritoryState {
        int32_t owner = kInvalid;
        std::array<int32_t, kSquadKinds> garrison{};
        std::array<int32_t, kEntityKinds> buildings{};
        bool operator==(const TerritoryState&) const = default;
    };
    struct Battle {
        int32_t army = kInvalid; // the attacker
        int32_t attacking = kInvalid;
        int32_t defending = kInvalid;
        bool operator==(const Battle&) const = default;
    };
    struct State {
        bool active = false;
        int32_t player = kInvalid;
        int32_t difficulty = 0;
        int32_t turn = 0;
        bool playerTurn = false;
        int32_t actionsUsed = 0;
        bool computerActed = false; // this computer phase's action was given
        bool computerAttack = false;
        Battle battle;
        bool outcomePending = false; // a battle's outcome waits to be shown
        int32_t lastWinner = kInvalid;
        int32_t lastLoser = kInvalid;
        int32_t lastAttacker = kInvalid;
        int32_t battlesWon = 0;
        int32_t battlesLost = 0;
        bool overlayPlayer = true;
        bool overlayAll = false;
        bool hints = true;
        bool tutorialsOff = false;
        uint32_t tutorialsShown = 0;  // a bit per tutorial id below 32
        uint32_t abilitiesSeen = 0;   // a bit per ability of the table
        std::vector<int32_t> warGear; // owned by the player's army
        std::vector<int32_t> awarded; // by the last battle
        BattleEnd lastBattle = BattleEnd::None;
        std::array<ArmyState, kArmyCount> armies{};
        std::array<TerritoryState, kTerritoryCount> territories{};
        bool operator==(const State&) const = default;
    };
    const State& GetState() const { return m_state; }

private:
    static bool IsArmy(int32_t army) { return army >= 0 && army < kArmyCount; }
    static bool IsTerritory(int32_t territory) { return territory >= 0 && territory < kTerritoryCount; }
    static bool AreNeighbours(int32_t a, int32_t b);
    static const char* GetArmyCommanderModel(int32_t army);
    int32_t OtherArmy(int32_t army) const { return IsArmy(army) ? 1 - army : kInvalid; }
    int32_t BattleWinner();
    // Ends the current battle with that winner: owners, fall-backs, losses,
    // rewards and the figures.
    void FinishBattle(int32_t winner);
    void DriveOut(int32_t territory, int32_t keeper);
    bool Pay(int32_t army, int32_t cost);
    // A command ends the wait for a battle's outcome to be shown.
    void Acted() { m_state.outcomePending = false; }
    const char* Keep(std::string text);

    State m_state;
    std::vector<std::string> m_textFiles;
    // What list queries hand out.
    std::vector<CampaignSquad> m_squadList;
    std::vector<int32_t> m_idList;
    std::vector<LocString> m_textList;
    std::vector<std::string> m_nameList;
    std::string m_name;
};

} // namespace Zubr
