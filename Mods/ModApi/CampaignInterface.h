#pragma once
// The campaign map's logic, as the game-rules library of the active mod
// keeps it: armies, territories, turns, war gear, story texts, tutorials
// and movies. The campaign map screens only show it and pass the player's
// choices back.
//
// Reached through ModInterface::GetCampaignInterface at every use (callers
// keep no pointer); it exists only while a mod is loaded. Main thread only.
//
// Ids are ints: army ids 0..GetArmyCount()-1 (the player's GetPlayerArmy),
// territory ids 0..GetTerritoryCount()-1 (nugget ids are territory ids),
// tutorial ids, war gear ids, squad and entity ids of the library's own
// purchase tables (each squad entry carries the blueprint name the
// simulation's factories know it by). GetInvalidId stands for no army and
// no territory. Names (icons, files, races, sounds) are narrow texts owned
// by the interface and read at once; shown texts are LocString; player
// names wide NUL-terminated texts. Lists come back as references to
// containers the interface owns, valid until its next call: callers copy
// what they keep. Queries change nothing; commands change the campaign at
// once. An id out of range gives the empty answer (0, false, "", empty
// list) and a command with one changes nothing.
#include "Engine/Loc/LocString.h"

#include <cstdint>
#include <string>
#include <vector>

class Chunky;
class SquadBlueprint;

// A squad as a list shows it: its icon (the blueprint's name) and its id.
struct CampaignSquad {
    std::string icon;
    int32_t squadId = -1;

    bool operator==(const CampaignSquad&) const = default;
};

// The three texts that name a war gear item's place on the commander's
// model: the clause and its values when equipped and when not.
struct CampaignWarGearClauses {
    const char* clause = "";
    const char* equipped = "";
    const char* unequipped = "";
};

// A direction in the map's space.
struct CampaignDirection {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

// The seven campaign figures of GetCampaignStats: the first three are
// territories held, battles won and battles lost; the rest flag what the
// tutorials explain (2nd: more than the home held, 4th: a battle fought,
// 6th: a territory cut off, 7th: a warp gate held).
struct CampaignStats {
    static constexpr int32_t kCount = 7;
    int32_t values[kCount] = {};
};

class CampaignInterface {
public:
    // --- Campaign life.
    virtual bool HasCampaign() = 0;
    virtual bool IsCampaignMapLoaded() = 0;
    // A loaded campaign goes on on the map, rather than with the outcome of
    // the battle just played.
    virtual bool ShouldResumeOnMap() = 0;
    // Starts a new campaign led by the army at a difficulty (0..2); false
    // when the army is not in the campaign (nothing changes then).
    virtual bool StartCampaign(int32_t army, int32_t difficulty) = 0;
    virtual void EndCampaign() = 0;
    virtual int32_t GetInvalidId() = 0;
    virtual int32_t GetTurn() = 0;
    // How far the campaign is: the number of rival strongholds taken.
    virtual int32_t GetCampaignProgress() = 0;
    virtual CampaignStats GetCampaignStats() = 0;
    // The value a campaign battle carries in the game description.
    virtual int32_t GetCampaignBattleValue() = 0;
    // The player's army attacks that territory in the battle about to start.
    virtual void SetBattleTerritory(int32_t territory) = 0;
    // Resolves the current battle at once; the winning army (GetInvalidId
    // when a territory without an army held out).
    virtual int32_t ResolveBattle(int32_t reserved1, int32_t reserved2) = 0;
    // The player's opponent in the current battle.
    virtual int32_t GetOpponentArmy() = 0;
    virtual LocString GetBattleDescription(int32_t winner, int32_t loser, int32_t territory) = 0;
    virtual bool ShouldLeaveToMainMenu() = 0;
    virtual bool ShouldLeaveToCampaignMenu() = 0;

    // --- Campaign saves, inside their "SGMM" chunk; the post-load result is
    // handed back to the application's caller.
    virtual void LoadCampaignState(Chunky& chunky) = 0;
    virtual void SaveCampaignState(Chunky& chunky) = 0;
    virtual bool PostLoad() = 0;

    // --- The battle being fought, as the game session asks: its four ids
    // (-1 each when the map holds none) and how it ended: abandoned (no
    // result), or a result (won) with the simulation id of the battle
    // world's first player.
    virtual int32_t GetBattleId1() = 0;
    virtual int32_t GetBattleId2() = 0;
    virtual int32_t GetBattleId3() = 0;
    virtual int32_t GetBattleId4() = 0;
    virtual void OnBattleAbandoned() = 0;
    virtual void OnBattleResult(bool won, int32_t firstPlayerId) = 0;
    // The battle's first two ids as they stand once the battle ended with
    // that result (a campaign whose ids do not depend on it keeps them).
    virtual int32_t GetResultId1(bool won)
    {
        (void)won;
        return GetBattleId1();
    }
    virtual int32_t GetResultId2(bool won)
    {
        (void)won;
        return GetBattleId2();
    }

    // --- Turns. The player's turn allows GetPlayerActionsAllowed actions
    // (BeginArmyAction uses one). After EndPlayerTurn the computer armies
    // act one action at a time: each NextComputerAction moves on to the
    // next (a move is made at once; an attack waits for its result) and
    // answers true when none is left, so the player's turn may begin.
    virtual bool IsPlayerTurn() = 0;
    virtual int32_t GetPlayerActionsUsed() = 0;
    virtual int32_t GetPlayerActionsAllowed() = 0;
    virtual void BeginPlayerTurn() = 0;
    virtual void EndPlayerTurn() = 0;
    virtual void BeginArmyAction(int32_t army) = 0;
    // False (nothing moves) unless CanMoveToTerritory.
    virtual bool MoveArmy(int32_t army, int32_t territory) = 0;
    virtual bool NextComputerAction() = 0;
    virtual bool IsComputerActionAttack() = 0;
    // The current battle (a computer attack, or the player's after
    // SetBattleTerritory); GetDefendingTerritory is -1 without one.
    virtual int32_t GetAttackingArmy() = 0;
    virtual int32_t GetAttackingTerritory() = 0;
    virtual int32_t GetDefendingTerritory() = 0;
    virtual int32_t GetComputerActionWinner() = 0;
    // The owners the two territories have once the attack is over.
    virtual int32_t GetDefendingTerritoryResult() = 0;
    virtual int32_t GetAttackingTerritoryResult() = 0;
    virtual void ApplyTerritoryResult(int32_t territory, int32_t owner) = 0;
    virtual void FinishComputerAction(int32_t winner, int32_t reserved1, int32_t reserved2) = 0;
    virtual void OnTerritorySelected(int32_t territory) = 0;

    // --- Map display.
    virtual void SetOverlayMode(int32_t player, int32_t all) = 0;
    virtual bool IsPlayerOverlayOn() = 0;
    virtual bool IsAllOverlayOn() = 0;
    virtual float GetComputerMoveShowTime() = 0;
    virtual float GetAttackShowTime() = 0;
    virtual float GetAttackWonShowTime() = 0;
    virtual float GetAttackLostShowTime() = 0;
    virtual float GetZoomOutTime(int32_t territory) = 0;
    // The computer action on show, in three words (race, what, where).
    virtual const char* GetComputerTurnRaceText1() = 0;
    virtual const char* GetComputerTurnRaceText2() = 0;
    virtual const char* GetComputerTurnRaceText3() = 0;
    virtual bool AreHintsEnabled() = 0;
    // The sound of an event ("AutoResolve", "MapZoomIn", "<race>_Win"...)
    // with its two numbers.
    virtual const char* GetSoundName(const char* event, int32_t first, int32_t second) = 0;
    virtual int32_t GetStartTerritory() = 0;
    // The 3D map: the map model (with its cameras and a marker
    // "mrkr_<territory>_cmd" per territory), the extra models shown over it
    // (one per planet, named as GetTerritoryPlanet names them, found under
    // "Art/UI/3D_Models/"), its light and the colours of the territory
    // overlays. Colours are 32-bit values whose bytes, from the lowest, are
    // blue, green, red and alpha. The selected territory pulses from its
    // owner's colour to the selected colour over the period (seconds).
    virtual const char* GetMapModelName() = 0;
    virtual const std::vector<std::string>& GetMapExtraModels() = 0;
    virtual uint32_t GetMapAmbientColour() = 0;
    virtual CampaignDirection GetMapLightDirection() = 0;
    virtual uint32_t GetMapLightColour() = 0;
    virtual float GetSelectedPulsePeriod() = 0;
    virtual uint32_t GetSelectedColour() = 0;
    virtual uint32_t GetHighlightColour() = 0;
    // A territory whose owner the overlay does not show.
    virtual uint32_t GetNeutralColour() = 0;

    // --- Armies.
    virtual int32_t GetArmyCount() = 0;
    virtual int32_t GetPlayerArmy() = 0;
    virtual bool IsArmyInCampaign(int32_t army) = 0;
    virtual bool IsArmyDefeated(int32_t army) = 0;
    virtual bool IsArmyDefending(int32_t army, int32_t territory, int32_t reserved) = 0;
    virtual const char* GetArmyRace(int32_t army) = 0;
    virtual LocString GetArmyRaceName(int32_t army) = 0;
    // GetInvalidId for a race no army leads.
    virtual int32_t FindArmyByRace(const char* race) = 0;
    virtual const char16_t* GetArmyPlayerName(int32_t army) = 0;
    virtual const char* GetArmyPlayerText(int32_t army) = 0;
    virtual const char16_t* GetArmyForceName(int32_t army) = 0;
    virtual const char* GetArmyPicture(int32_t army) = 0;
    virtual const char* GetArmyCommanderIcon(int32_t army) = 0;
    // The army's colour on the map, and the race model of the race
    // selection with the ambient colour it is shown in.
    virtual uint32_t GetArmyColour(int32_t army) = 0;
    virtual const char* GetArmyModelName(int32_t army) = 0;
    virtual uint32_t GetArmyAmbientColour(int32_t army) = 0;
    virtual float GetArmyExitTime(int32_t army) = 0;
    virtual const std::vector<CampaignSquad>& GetArmySquads(int32_t army) = 0;
    // The army's squads with the commander's first.
    virtual const std::vector<CampaignSquad>& GetArmySquadEntries(int32_t army, int32_t territory) = 0;
    virtual int32_t GetArmyRequisition(int32_t army) = 0;
    virtual int32_t GetArmyRequisitionRate(int32_t army) = 0;
    virtual int32_t GetMaxRequisition() = 0;
    virtual int32_t GetArmyMilitaryStrength(int32_t army) = 0;
    virtual int32_t GetArmyTerritory(int32_t army) = 0;
    virtual int32_t GetArmyHomeTerritory(int32_t army) = 0;
    virtual bool CanArmyReachTerritory(int32_t army, int32_t territory) = 0;
    virtual bool CanAttackTerritory(int32_t army, int32_t territory) = 0;
    virtual bool CanMoveToTerritory(int32_t army, int32_t territory) = 0;
    virtual bool HasAbility(int32_t army, const char* ability) = 0;
    virtual bool IsAbilityNew(int32_t army, const char* ability) = 0;
    virtual float GetReducedCostFactor(int32_t army) = 0;
    virtual const char* GetPlayerRaceName() = 0;
    virtual const char* GetCommanderSquadName(int32_t army) = 0;
    // The commander's three statistics (in and out) from the chosen war
    // gear's values and the ids about to be bought.
    virtual void GetCommanderStats(const SquadBlueprint* commander, const std::vector<int32_t>& statValues,
                                   const std::vector<int32_t>& purchases, float& first, float& second,
                                   float& third) = 0;
    // The player's figures in a campaign battle's game description.
    virtual float GetPlayerMapRatioA() = 0;
    virtual float GetPlayerMapRatioB() = 0;
    virtual float GetPlayerMapScale() = 0;
    virtual int32_t GetPlayerMapValue1() = 0;
    virtual int32_t GetPlayerMapValue2() = 0;
    virtual int32_t GetPlayerMapValue3() = 0;
    virtual int32_t GetPlayerMapValue4() = 0;

    // --- Territories.
    virtual int32_t GetTerritoryCount() = 0;
    virtual bool IsValidTerritory(int32_t territory) = 0;
    // GetInvalidId for an unknown name.
    virtual int32_t FindTerritory(const char* name) = 0;
    virtual const char* GetTerritoryName(int32_t territory) = 0;
    virtual LocString GetTerritoryDisplayName(int32_t territory) = 0;
    // The owning army, GetInvalidId for a territory nobody holds.
    virtual int32_t GetTerritoryOwner(int32_t territory) = 0;
    virtual LocString GetTerritoryOwnerName(int32_t territory) = 0;
    virtual const char* GetTerritoryRaceName(int32_t territory) = 0;
    virtual bool IsPlayerTerritory(int32_t territory) = 0;
    virtual int32_t GetTerritoryMilitaryStrength(int32_t territory) = 0;
    virtual int32_t GetTerritoryRequisition(int32_t territory) = 0;
    virtual const char* GetTerritoryPlanet(int32_t territory) = 0;
    virtual const char* GetTerritoryModelName(int32_t territory) = 0;
    // Linked to its owner's home through territories of the same owner.
    virtual bool IsTerritoryConnected(int32_t territory) = 0;
    virtual bool HasWarpGate(int32_t territory) = 0;
    virtual LocString GetWarpGateName() = 0;
    virtual LocString GetWarpGateText() = 0;
    virtual LocString GetDisconnectedName() = 0;
    virtual LocString GetDisconnectedText() = 0;
    virtual float GetTerritoryRacePowerLevel(int32_t territory) = 0;
    virtual const char* GetRacePowerIcon(int32_t territory) = 0;
    virtual LocString GetRacePowerName(int32_t territory) = 0;
    virtual LocString GetRacePowerText(int32_t territory) = 0;
    virtual bool HasTerritoryBonusAbility(int32_t territory) = 0;
    virtual const char* GetTerritoryBonusAbilityIcon(int32_t territory) = 0;
    virtual LocString GetTerritoryBonusAbilityName(int32_t territory) = 0;
    virtual LocString GetTerritoryBonusAbilityText(int32_t territory) = 0;
    // The squads holding the territory would give the army, with their text.
    virtual const std::vector<CampaignSquad>& GetTerritoryBonusSquads(int32_t army, int32_t territory,
                                                                      LocString& text) = 0;
    virtual bool IsAutoResolveDisabled(int32_t territory) = 0;
    virtual LocString GetDefenderStrengthText(int32_t territory) = 0;
    virtual int32_t GetTerritoryEnemyCount(int32_t territory) = 0;
    // A computer player's campaign value in a battle for the territory.
    virtual int32_t GetAiPlayerValue(int32_t army, int32_t slot, int32_t players, int32_t defending, int32_t attacking,
                                     int32_t defence) = 0;
    virtual const char* GetTerritoryMissionFile(int32_t territory) = 0;
    virtual const char* GetTerritoryAttackMissionFile(int32_t territory) = 0;
    virtual const char* GetTerritoryAlternateMissionFile(int32_t territory) = 0;
    virtual bool UseAlternateMission(int32_t territory) = 0;
    virtual bool HasScriptedMission(int32_t territory) = 0;
    virtual const std::vector<std::string>& GetTerritoryWinConditions(int32_t territory) = 0;
    virtual const std::vector<LocString>& GetTerritoryHistory(int32_t territory) = 0;
    virtual LocString GetTerritoryDescription(int32_t territory) = 0;
    virtual LocString GetTerritoryHistoryNote(int32_t territory) = 0;
    virtual bool HasTerritoryNugget(int32_t territory) = 0;
    virtual bool IsTerritoryNuggetFor(int32_t territory, int32_t army) = 0;
    virtual int32_t GetTerritorySquadRewardCount(int32_t army, int32_t territory) = 0;
    virtual const std::vector<LocString>& GetSquadRewardTexts(int32_t winner, int32_t territory) = 0;
    virtual const std::vector<LocString>& GetAbilityRewardTexts(int32_t winner, int32_t territory) = 0;
    virtual LocString GetAbilityName(const char* icon) = 0;
    virtual const std::vector<LocString>& GetStrongholdRewardTexts(int32_t winner, int32_t territory) = 0;

    // --- Purchases. Costs are requisition; a purchase the army cannot pay
    // or that passes a limit is refused (false) and changes nothing.
    virtual LocString GetSquadName(int32_t squad) = 0;
    virtual LocString GetSquadDescription(int32_t squad) = 0;
    virtual int32_t GetSquadCost(int32_t army, int32_t squad) = 0;
    virtual int32_t GetGarrisonSquadCost(int32_t army, int32_t squad) = 0;
    virtual int32_t GetSquadLimit(int32_t army, int32_t squad) = 0;
    // The blueprint names the simulation's factories know a squad or an
    // entity of the purchase tables by ("" for an unknown id).
    virtual const char* GetSquadBlueprintName(int32_t squad)
    {
        (void)squad;
        return "";
    }
    virtual const char* GetEntityBlueprintName(int32_t entity)
    {
        (void)entity;
        return "";
    }
    virtual LocString GetEntityName(int32_t entity) = 0;
    virtual LocString GetEntityDescription(int32_t entity) = 0;
    virtual int32_t GetEntityCost(int32_t army, int32_t entity) = 0;
    virtual int32_t GetEntityLimit(int32_t army, int32_t entity) = 0;
    virtual const std::vector<int32_t>& GetTerritorySquadTypes(int32_t army) = 0;
    virtual const std::vector<int32_t>& GetTerritoryEntityTypes(int32_t army) = 0;
    virtual int32_t GetTerritorySquadCount(int32_t territory, int32_t squad) = 0;
    virtual int32_t GetTerritoryEntityCount(int32_t territory, int32_t entity) = 0;
    virtual const std::vector<int32_t>& GetDeepStrikeSquadTypes(int32_t army) = 0;
    virtual int32_t GetDeepStrikeCount(int32_t army, int32_t squad) = 0;
    virtual int32_t GetDeepStrikeLimit(int32_t army, int32_t squad) = 0;
    virtual const std::vector<int32_t>& GetDeepStrikeSquads(int32_t army) = 0;
    virtual int32_t GetDeepStrikeCost(int32_t army, int32_t squad) = 0;
    // The squads the army leads (owned) and those it may buy.
    virtual void GetStartingSquads(int32_t army, int32_t territory, std::vector<int32_t>& owned,
                                   std::vector<int32_t>& buyable) = 0;
    // The player's army buys a squad for itself / for its attack.
    virtual bool BuySquad(int32_t squad) = 0;
    virtual bool BuyTerritorySquad(int32_t territory, int32_t squad) = 0;
    virtual bool BuyTerritoryEntity(int32_t territory, int32_t entity) = 0;
    // Half the cost comes back.
    virtual bool RecallTerritorySquad(int32_t territory, int32_t squad) = 0;
    virtual bool RecallTerritoryEntity(int32_t territory, int32_t entity) = 0;
    virtual bool AddAttackEntity(int32_t entity) = 0;
    virtual bool BuyDeepStrikeSquad(int32_t squad) = 0;
    virtual void SetDeepStrikeSquads(int32_t squad, int32_t count, int32_t remaining) = 0;

    // --- War gear (the player's army) and strongholds.
    virtual int32_t GetMaxWarGear() = 0;
    virtual const std::vector<int32_t>& GetOwnedWarGear() = 0;
    virtual const std::vector<int32_t>& GetArmyWarGear(int32_t army) = 0;
    virtual CampaignWarGearClauses GetWarGearClauses(int32_t army, int32_t item) = 0;
    virtual LocString GetWarGearName(int32_t army, int32_t item) = 0;
    virtual const char* GetWarGearIcon(int32_t army, int32_t item) = 0;
    virtual LocString GetWarGearTitle(int32_t army, int32_t item) = 0;
    virtual LocString GetWarGearDescription(int32_t army, int32_t item) = 0;
    virtual float GetWarGearOpacity(int32_t army, int32_t item) = 0;
    virtual bool GetWarGearCountsForStats(int32_t army, int32_t item) = 0;
    virtual void GetWarGearStatValues(int32_t army, int32_t item, int32_t& equipped, int32_t& unequipped) = 0;
    virtual const std::vector<int32_t>& GetWarGearPrerequisites(int32_t army, int32_t item) = 0;
    // False when the item is owned already, unknown, or its prerequisites
    // are not all owned.
    virtual bool PurchaseWarGear(int32_t item) = 0;
    // The war gear the last battle awarded (items by their position
    // 0..GetWarGearCount()-1).
    virtual int32_t GetAwardedWarGearCount() = 0;
    virtual int32_t GetWarGearCount() = 0;
    virtual bool IsWarGearAwarded(int32_t position) = 0;
    virtual LocString GetWarGearRewardName(int32_t position) = 0;
    virtual LocString GetWarGearRewardText(int32_t position) = 0;
    virtual const char* GetCommanderPreviewAction() = 0;
    virtual const char* GetCommanderPreviewModel() = 0;
    virtual const char* GetCommanderBackground() = 0;
    virtual const char* GetWarGearPreviewAction() = 0;
    virtual const char* GetWarGearPreviewModel() = 0;
    virtual const char* GetWarGearBackground() = 0;
    virtual int32_t GetStrongholdCount() = 0;
    virtual int32_t GetStrongholdArmy(int32_t stronghold) = 0;
    virtual LocString GetStrongholdPowerText(const char* icon) = 0;
    virtual LocString GetStrongholdPowerName(const char* icon) = 0;
    virtual LocString GetLockedStrongholdPowerText(const char* icon) = 0;
    virtual LocString GetLockedStrongholdPowerName(const char* icon) = 0;

    // --- Nuggets, tutorials, movies.
    virtual const std::vector<LocString>& GetNuggetTexts(int32_t nugget, int32_t army) = 0;
    virtual int32_t GetNuggetDefeatedArmy(int32_t nugget) = 0;
    virtual const std::vector<int32_t>& GetNuggetSpeechIds(int32_t nugget, int32_t army) = 0;
    virtual const char* GetNuggetMovieName(int32_t army) = 0;
    virtual bool IsTutorialWanted(int32_t tutorial) = 0;
    virtual void OnTutorialShown(int32_t tutorial) = 0;
    // The answer of the tutorial box last shown (0: no more tutorials).
    virtual void OnTutorialAnswered(int32_t answer) = 0;
    virtual const char* GetTutorialSpeechName(int32_t army, int32_t tutorial) = 0;
    virtual LocString GetTutorialArmyText(int32_t army, int32_t tutorial) = 0;
    virtual LocString GetTutorialText(int32_t tutorial) = 0;
    // Subtitle times are seconds from the movie's start.
    virtual const char* GetCampaignMovieName() = 0;
    virtual int32_t GetCampaignMovieSubtitleCount() = 0;
    virtual LocString GetCampaignMovieSubtitle(int32_t index) = 0;
    virtual float GetCampaignMovieSubtitleStart(int32_t index) = 0;
    virtual float GetCampaignMovieSubtitleEnd(int32_t index) = 0;
    virtual const char* GetCampaignEndMovieName() = 0;
    virtual int32_t GetCampaignEndMovieSubtitleCount() = 0;
    virtual LocString GetCampaignEndMovieSubtitle(int32_t index) = 0;
    virtual float GetCampaignEndMovieSubtitleStart(int32_t index) = 0;
    virtual float GetCampaignEndMovieSubtitleEnd(int32_t index) = 0;
    virtual const char* GetArmyMovieName(int32_t army) = 0;
    virtual int32_t GetArmyMovieSubtitleCount(int32_t army) = 0;
    virtual LocString GetArmyMovieSubtitle(int32_t army, int32_t index) = 0;
    virtual float GetArmyMovieSubtitleStart(int32_t army, int32_t index) = 0;
    virtual float GetArmyMovieSubtitleEnd(int32_t army, int32_t index) = 0;
    virtual const char* GetArmyEndMovieName(int32_t army) = 0;
    virtual int32_t GetArmyEndMovieSubtitleCount(int32_t army) = 0;
    virtual LocString GetArmyEndMovieSubtitle(int32_t army, int32_t index) = 0;
    virtual float GetArmyEndMovieSubtitleStart(int32_t army, int32_t index) = 0;
    virtual float GetArmyEndMovieSubtitleEnd(int32_t army, int32_t index) = 0;

protected:
    virtual ~CampaignInterface() = default;
};
