/*
 * Implements the campaign interface with fixed answers, so that a test double needs to write only
 * the calls its test is about. Each query returns the plainest value of its type: false, 0, an
 * empty text, a value-initialised struct or a reference to a shared empty list. Commands do
 * nothing, and those that answer with a bool answer false. No state is kept, so no call changes
 * what a later one returns and no order of calls is needed. The answers do not follow from one
 * another either: a double that overrides one query must also override those that have to agree
 * with it, such as a count and the lookups by index.
 */
#pragma once
// A campaign that answers nothing and changes nothing: a test double
// derives from it and overrides only what its test asks of the campaign
// (lists the sample campaign cannot hold, answers a test must steer).
#include <cstdint>
#include <string>
#include <vector>

#include "Mods/ModApi/CampaignInterface.h"

// Each function is marked override, so a signature that changes in the interface stops the build
// here and does not leave a stray function that nobody calls.
class NullCampaign : public CampaignInterface {
public:
    ~NullCampaign() override = default;

    // With this false, code that first asks for a campaign may never reach the other calls. A
    // double meant to be played on usually starts by overriding it.
    bool HasCampaign() override { return false; }
    bool IsCampaignMapLoaded() override { return false; }
    bool ShouldResumeOnMap() override { return false; }
    // Refuses to start whatever the arguments are. The parameters are left unnamed here and below
    // because no answer depends on them.
    bool StartCampaign(int32_t, int32_t) override { return false; }
    void EndCampaign() override {}
    // The invalid id is 0, the same value the id queries below return, so code that compares them
    // with it reads their answers as none. A double that changes this to -1 turns those zeros into
    // what looks like a real army or territory, and has to override them as well.
    int32_t GetInvalidId() override { return 0; }
    int32_t GetTurn() override { return 0; }
    int32_t GetCampaignProgress() override { return 0; }
    // The empty braces value-initialise the struct, so fields without an initialiser of their own
    // are zero and not left undefined.
    CampaignStats GetCampaignStats() override { return {}; }
    int32_t GetCampaignBattleValue() override { return 0; }
    void SetBattleTerritory(int32_t) override {}
    // Returns 0 without deciding anything, so a test that needs a winner has to supply one.
    int32_t ResolveBattle(int32_t, int32_t) override { return 0; }
    int32_t GetOpponentArmy() override { return 0; }
    LocString GetBattleDescription(int32_t, int32_t, int32_t) override { return {}; }
    bool ShouldLeaveToMainMenu() override { return false; }
    bool ShouldLeaveToCampaignMenu() override { return false; }
    // Reads nothing from the chunk and leaves it where it was. The save below writes nothing, so
    // the two match, but a test of the file's contents needs both overridden.
    void LoadCampaignState(Chunky&) override {}
    void SaveCampaignState(Chunky&) override {}
    // Answers false like the other bool calls, so a double used in a load that should succeed must
    // return true here.
    bool PostLoad() override { return false; }
    int32_t GetBattleId1() override { return 0; }
    int32_t GetBattleId2() override { return 0; }
    int32_t GetBattleId3() override { return 0; }
    int32_t GetBattleId4() override { return 0; }
    void OnBattleAbandoned() override {}
    // The result is dropped. A double that wants to know whether a battle was reported has to
    // record the arguments itself.
    void OnBattleResult(bool, int32_t) override {}
    bool IsPlayerTurn() override { return false; }
    int32_t GetPlayerActionsUsed() override { return 0; }
    // Allowed and used are both 0, so a test of used against allowed finds no action left. To let
    // the player act, override this with more than the used count.
    int32_t GetPlayerActionsAllowed() override { return 0; }
    void BeginPlayerTurn() override {}
    void EndPlayerTurn() override {}
    void BeginArmyAction(int32_t) override {}
    bool MoveArmy(int32_t, int32_t) override { return false; }
    // False on the first call, so a loop that runs for as long as there is a next action ends at
    // once. A double that returns true must turn false at some point or such a loop does not
    // finish.
    bool NextComputerAction() override { return false; }
    bool IsComputerActionAttack() override { return false; }
    int32_t GetAttackingArmy() override { return 0; }
    int32_t GetAttackingTerritory() override { return 0; }
    int32_t GetDefendingTerritory() override { return 0; }
    int32_t GetComputerActionWinner() override { return 0; }
    int32_t GetDefendingTerritoryResult() override { return 0; }
    int32_t GetAttackingTerritoryResult() override { return 0; }
    void ApplyTerritoryResult(int32_t, int32_t) override {}
    void FinishComputerAction(int32_t, int32_t, int32_t) override {}
    void OnTerritorySelected(int32_t) override {}
    // The mode is not remembered: both overlay queries below go on answering false after it has
    // been set.
    void SetOverlayMode(int32_t, int32_t) override {}
    bool IsPlayerOverlayOn() override { return false; }
    bool IsAllOverlayOn() override { return false; }
    // This and the times after it are zero, so a wait measured against them is over at once. Code
    // that divides by one of them to get a progress needs an override above zero.
    float GetComputerMoveShowTime() override { return 0.0f; }
    float GetAttackShowTime() override { return 0.0f; }
    float GetAttackWonShowTime() override { return 0.0f; }
    float GetAttackLostShowTime() override { return 0.0f; }
    float GetZoomOutTime(int32_t) override { return 0.0f; }
    // Text queries return an empty literal, not a null pointer. It lasts for the whole program, so
    // a caller may read it or keep the pointer. An override must likewise point at something that
    // outlives the call, for instance a string member of the double.
    const char* GetComputerTurnRaceText1() override { return ""; }
    const char* GetComputerTurnRaceText2() override { return ""; }
    const char* GetComputerTurnRaceText3() override { return ""; }
    bool AreHintsEnabled() override { return false; }
    const char* GetSoundName(const char*, int32_t, int32_t) override { return ""; }
    int32_t GetStartTerritory() override { return 0; }
    const char* GetMapModelName() override { return ""; }
    // Returned by reference, so an override must refer to a list that outlives the call. A member
    // of the double will do; a local vector would dangle.
    const std::vector<std::string>& GetMapExtraModels() override { return Empty<std::string>(); }
    // The colour queries return 0 in every channel, alpha included if the colour has one.
    uint32_t GetMapAmbientColour() override { return 0; }
    // Value-initialised as well, so a test of lighting should give a direction of its own and not
    // count on a usable one here.
    CampaignDirection GetMapLightDirection() override { return {}; }
    uint32_t GetMapLightColour() override { return 0; }
    // Zero is no usable length for a cycle: code that divides the time by it gets infinity or
    // not-a-number, so a test that draws a selection needs a positive period.
    float GetSelectedPulsePeriod() override { return 0.0f; }
    uint32_t GetSelectedColour() override { return 0; }
    uint32_t GetHighlightColour() override { return 0; }
    uint32_t GetNeutralColour() override { return 0; }
    // With no armies, a loop over them does not run at all. A double that raises the count must
    // also answer the queries by army index for each index below it.
    int32_t GetArmyCount() override { return 0; }
    // Returns 0 although the count is 0, so this is not the index of an army that exists.
    int32_t GetPlayerArmy() override { return 0; }
    bool IsArmyInCampaign(int32_t) override { return false; }
    bool IsArmyDefeated(int32_t) override { return false; }
    bool IsArmyDefending(int32_t, int32_t, int32_t) override { return false; }
    const char* GetArmyRace(int32_t) override { return ""; }
    LocString GetArmyRaceName(int32_t) override { return {}; }
    // Gives 0 for any race, so the answer does not show whether the race was found.
    int32_t FindArmyByRace(const char*) override { return 0; }
    // Names that carry 16-bit text return an empty 16-bit literal, again not null.
    const char16_t* GetArmyPlayerName(int32_t) override { return u""; }
    const char* GetArmyPlayerText(int32_t) override { return ""; }
    const char16_t* GetArmyForceName(int32_t) override { return u""; }
    const char* GetArmyPicture(int32_t) override { return ""; }
    const char* GetArmyCommanderIcon(int32_t) override { return ""; }
    uint32_t GetArmyColour(int32_t) override { return 0; }
    const char* GetArmyModelName(int32_t) override { return ""; }
    uint32_t GetArmyAmbientColour(int32_t) override { return 0; }
    float GetArmyExitTime(int32_t) override { return 0.0f; }
    // Shares its empty list with the other queries that return squads, so two of them give
    // references to the same object. Callers can read it but not add to it.
    const std::vector<CampaignSquad>& GetArmySquads(int32_t) override { return Empty<CampaignSquad>(); }
    const std::vector<CampaignSquad>& GetArmySquadEntries(int32_t, int32_t) override { return Empty<CampaignSquad>(); }
    int32_t GetArmyRequisition(int32_t) override { return 0; }
    int32_t GetArmyRequisitionRate(int32_t) override { return 0; }
    // The limit is 0, like the amounts held, so code that shows the amount as a share of the limit
    // needs this overridden.
    int32_t GetMaxRequisition() override { return 0; }
    int32_t GetArmyMilitaryStrength(int32_t) override { return 0; }
    int32_t GetArmyTerritory(int32_t) override { return 0; }
    int32_t GetArmyHomeTerritory(int32_t) override { return 0; }
    // False for each pair of arguments, even for an army and the territory it stands on. Reaching,
    // attacking and moving are three separate answers, so a double that allows a move may need
    // more than one of them.
    bool CanArmyReachTerritory(int32_t, int32_t) override { return false; }
    bool CanAttackTerritory(int32_t, int32_t) override { return false; }
    bool CanMoveToTerritory(int32_t, int32_t) override { return false; }
    bool HasAbility(int32_t, const char*) override { return false; }
    bool IsAbilityNew(int32_t, const char*) override { return false; }
    // A zero factor, not a neutral one: a caller that multiplies a cost of 100 by it gets 0.
    // Return 1 where costs should stay as they are.
    float GetReducedCostFactor(int32_t) override { return 0.0f; }
    const char* GetPlayerRaceName() override { return ""; }
    const char* GetCommanderSquadName(int32_t) override { return ""; }
    // The three floats are passed by reference and left as they were. A caller that has not set
    // them first reads undefined values, so a double used there should assign all three.
    void GetCommanderStats(const SquadBlueprint*, const std::vector<int32_t>&, const std::vector<int32_t>&, float&,
                           float&, float&) override
    {}
    float GetPlayerMapRatioA() override { return 0.0f; }
    float GetPlayerMapRatioB() override { return 0.0f; }
    float GetPlayerMapScale() override { return 0.0f; }
    int32_t GetPlayerMapValue1() override { return 0; }
    int32_t GetPlayerMapValue2() override { return 0; }
    int32_t GetPlayerMapValue3() override { return 0; }
    int32_t GetPlayerMapValue4() override { return 0; }
    // The count is 0 and the check below refuses each id, 0 included, so the two agree that there
    // is no territory.
    int32_t GetTerritoryCount() override { return 0; }
    bool IsValidTerritory(int32_t) override { return false; }
    // Returns 0 for any name. Passing that on to IsValidTerritory gives false, which tells a
    // caller that nothing was found.
    int32_t FindTerritory(const char*) override { return 0; }
    const char* GetTerritoryName(int32_t) override { return ""; }
    LocString GetTerritoryDisplayName(int32_t) override { return {}; }
    // The owner is 0, and so is the player's army, yet IsPlayerTerritory answers false. Code that
    // compares the two ids takes a territory for the player's own, while code that asks directly
    // does not, so a double should settle both together.
    int32_t GetTerritoryOwner(int32_t) override { return 0; }
    LocString GetTerritoryOwnerName(int32_t) override { return {}; }
    const char* GetTerritoryRaceName(int32_t) override { return ""; }
    bool IsPlayerTerritory(int32_t) override { return false; }
    int32_t GetTerritoryMilitaryStrength(int32_t) override { return 0; }
    int32_t GetTerritoryRequisition(int32_t) override { return 0; }
    const char* GetTerritoryPlanet(int32_t) override { return ""; }
    const char* GetTerritoryModelName(int32_t) override { return ""; }
    bool IsTerritoryConnected(int32_t) override { return false; }
    // The name and text of the gate are separate queries without a territory, so they stay empty
    // in a double that overrides only this one.
    bool HasWarpGate(int32_t) override { return false; }
    LocString GetWarpGateName() override { return {}; }
    LocString GetWarpGateText() override { return {}; }
    LocString GetDisconnectedName() override { return {}; }
    LocString GetDisconnectedText() override { return {}; }
    float GetTerritoryRacePowerLevel(int32_t) override { return 0.0f; }
    const char* GetRacePowerIcon(int32_t) override { return ""; }
    LocString GetRacePowerName(int32_t) override { return {}; }
    LocString GetRacePowerText(int32_t) override { return {}; }
    // Answering true here leaves the icon, name and text below empty, so a test that shows the
    // ability must supply those too.
    bool HasTerritoryBonusAbility(int32_t) override { return false; }
    const char* GetTerritoryBonusAbilityIcon(int32_t) override { return ""; }
    LocString GetTerritoryBonusAbilityName(int32_t) override { return {}; }
    LocString GetTerritoryBonusAbilityText(int32_t) override { return {}; }
    const std::vector<CampaignSquad>& GetTerritoryBonusSquads(int32_t, int32_t, LocString&) override
    {
        // Only the list is answered. The text passed by reference keeps the value the caller gave
        // it.
        return Empty<CampaignSquad>();
    }
    bool IsAutoResolveDisabled(int32_t) override { return false; }
    LocString GetDefenderStrengthText(int32_t) override { return {}; }
    int32_t GetTerritoryEnemyCount(int32_t) override { return 0; }
    int32_t GetAiPlayerValue(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) override { return 0; }
    // The mission files are empty texts and not null, so a caller looking for a file should test
    // the length and not the pointer.
    const char* GetTerritoryMissionFile(int32_t) override { return ""; }
    const char* GetTerritoryAttackMissionFile(int32_t) override { return ""; }
    const char* GetTerritoryAlternateMissionFile(int32_t) override { return ""; }
    // False, so a caller that chooses by this stays with the ordinary file. Overriding it makes
    // sense only together with the alternate file name above.
    bool UseAlternateMission(int32_t) override { return false; }
    bool HasScriptedMission(int32_t) override { return false; }
    // An empty list, so code that takes the first win condition without asking for the size needs
    // an override.
    const std::vector<std::string>& GetTerritoryWinConditions(int32_t) override { return Empty<std::string>(); }
    const std::vector<LocString>& GetTerritoryHistory(int32_t) override { return Empty<LocString>(); }
    LocString GetTerritoryDescription(int32_t) override { return {}; }
    LocString GetTerritoryHistoryNote(int32_t) override { return {}; }
    bool HasTerritoryNugget(int32_t) override { return false; }
    bool IsTerritoryNuggetFor(int32_t, int32_t) override { return false; }
    int32_t GetTerritorySquadRewardCount(int32_t, int32_t) override { return 0; }
    // The reward texts come from their own query and not from the count above, so raising one does
    // not fill the other.
    const std::vector<LocString>& GetSquadRewardTexts(int32_t, int32_t) override { return Empty<LocString>(); }
    const std::vector<LocString>& GetAbilityRewardTexts(int32_t, int32_t) override { return Empty<LocString>(); }
    LocString GetAbilityName(const char*) override { return {}; }
    const std::vector<LocString>& GetStrongholdRewardTexts(int32_t, int32_t) override { return Empty<LocString>(); }
    LocString GetSquadName(int32_t) override { return {}; }
    LocString GetSquadDescription(int32_t) override { return {}; }
    // Costs are 0 here, but the Buy calls below still return false, so a purchase that looks free
    // is refused all the same.
    int32_t GetSquadCost(int32_t, int32_t) override { return 0; }
    int32_t GetGarrisonSquadCost(int32_t, int32_t) override { return 0; }
    // Limit and count are both 0, so a check of count below limit fails and there is room for
    // nothing.
    int32_t GetSquadLimit(int32_t, int32_t) override { return 0; }
    LocString GetEntityName(int32_t) override { return {}; }
    LocString GetEntityDescription(int32_t) override { return {}; }
    int32_t GetEntityCost(int32_t, int32_t) override { return 0; }
    int32_t GetEntityLimit(int32_t, int32_t) override { return 0; }
    // No types are listed, which matches the zero counts below. A double that lists a type should
    // also answer its count, name, cost and limit, as each of these is asked separately.
    const std::vector<int32_t>& GetTerritorySquadTypes(int32_t) override { return Empty<int32_t>(); }
    const std::vector<int32_t>& GetTerritoryEntityTypes(int32_t) override { return Empty<int32_t>(); }
    int32_t GetTerritorySquadCount(int32_t, int32_t) override { return 0; }
    int32_t GetTerritoryEntityCount(int32_t, int32_t) override { return 0; }
    const std::vector<int32_t>& GetDeepStrikeSquadTypes(int32_t) override { return Empty<int32_t>(); }
    int32_t GetDeepStrikeCount(int32_t, int32_t) override { return 0; }
    int32_t GetDeepStrikeLimit(int32_t, int32_t) override { return 0; }
    const std::vector<int32_t>& GetDeepStrikeSquads(int32_t) override { return Empty<int32_t>(); }
    int32_t GetDeepStrikeCost(int32_t, int32_t) override { return 0; }
    // The two lists are neither filled nor cleared, so whatever the caller had in them stays
    // there. Lists that come in empty go out empty.
    void GetStartingSquads(int32_t, int32_t, std::vector<int32_t>&, std::vector<int32_t>&) override {}
    // Refuses, as do the other purchases and recalls. A double that accepts one must also change
    // the counts itself if its test reads them back.
    bool BuySquad(int32_t) override { return false; }
    bool BuyTerritorySquad(int32_t, int32_t) override { return false; }
    bool BuyTerritoryEntity(int32_t, int32_t) override { return false; }
    bool RecallTerritorySquad(int32_t, int32_t) override { return false; }
    bool RecallTerritoryEntity(int32_t, int32_t) override { return false; }
    bool AddAttackEntity(int32_t) override { return false; }
    bool BuyDeepStrikeSquad(int32_t) override { return false; }
    // The squads are not stored: GetDeepStrikeSquads goes on returning the empty list.
    void SetDeepStrikeSquads(int32_t, int32_t, int32_t) override {}
    int32_t GetMaxWarGear() override { return 0; }
    const std::vector<int32_t>& GetOwnedWarGear() override { return Empty<int32_t>(); }
    // The owned list and the list of each army are separate answers that both come out empty. A
    // double that gives an army an item should consider whether the owned list must show it too.
    const std::vector<int32_t>& GetArmyWarGear(int32_t) override { return Empty<int32_t>(); }
    CampaignWarGearClauses GetWarGearClauses(int32_t, int32_t) override { return {}; }
    LocString GetWarGearName(int32_t, int32_t) override { return {}; }
    const char* GetWarGearIcon(int32_t, int32_t) override { return ""; }
    LocString GetWarGearTitle(int32_t, int32_t) override { return {}; }
    LocString GetWarGearDescription(int32_t, int32_t) override { return {}; }
    // Zero opacity draws an item fully transparent where the value is used as it stands, so a test
    // of visible icons should return 1.
    float GetWarGearOpacity(int32_t, int32_t) override { return 0.0f; }
    bool GetWarGearCountsForStats(int32_t, int32_t) override { return false; }
    // Both numbers keep what the caller put in them, as with the commander's stats, so they must
    // be set before the call or assigned by an override.
    void GetWarGearStatValues(int32_t, int32_t, int32_t&, int32_t&) override {}
    // An empty list reads as having no prerequisites, so a caller that checks them one by one
    // finds nothing missing. The purchase below is refused nonetheless.
    const std::vector<int32_t>& GetWarGearPrerequisites(int32_t, int32_t) override { return Empty<int32_t>(); }
    bool PurchaseWarGear(int32_t) override { return false; }
    int32_t GetAwardedWarGearCount() override { return 0; }
    // The total and the awarded count are both 0 and IsWarGearAwarded is false for each index, so
    // the three agree until one of them is overridden.
    int32_t GetWarGearCount() override { return 0; }
    bool IsWarGearAwarded(int32_t) override { return false; }
    LocString GetWarGearRewardName(int32_t) override { return {}; }
    LocString GetWarGearRewardText(int32_t) override { return {}; }
    const char* GetCommanderPreviewAction() override { return ""; }
    const char* GetCommanderPreviewModel() override { return ""; }
    const char* GetCommanderBackground() override { return ""; }
    const char* GetWarGearPreviewAction() override { return ""; }
    const char* GetWarGearPreviewModel() override { return ""; }
    const char* GetWarGearBackground() override { return ""; }
    // No strongholds, so a loop over them does nothing. The texts below are looked up by a string
    // and stay empty however large this count is made.
    int32_t GetStrongholdCount() override { return 0; }
    int32_t GetStrongholdArmy(int32_t) override { return 0; }
    LocString GetStrongholdPowerText(const char*) override { return {}; }
    LocString GetStrongholdPowerName(const char*) override { return {}; }
    LocString GetLockedStrongholdPowerText(const char*) override { return {}; }
    LocString GetLockedStrongholdPowerName(const char*) override { return {}; }
    const std::vector<LocString>& GetNuggetTexts(int32_t, int32_t) override { return Empty<LocString>(); }
    int32_t GetNuggetDefeatedArmy(int32_t) override { return 0; }
    // Empty like the nugget's texts. The two lists are independent, so a double that pairs speech
    // with text has to keep their lengths equal itself.
    const std::vector<int32_t>& GetNuggetSpeechIds(int32_t, int32_t) override { return Empty<int32_t>(); }
    const char* GetNuggetMovieName(int32_t) override { return ""; }
    // False for each tutorial, which keeps code that asks first from showing one. The two
    // notifications below store nothing, so a double that returns true goes on returning true
    // after the tutorial was shown, unless it records that itself.
    bool IsTutorialWanted(int32_t) override { return false; }
    void OnTutorialShown(int32_t) override {}
    void OnTutorialAnswered(int32_t) override {}
    const char* GetTutorialSpeechName(int32_t, int32_t) override { return ""; }
    LocString GetTutorialArmyText(int32_t, int32_t) override { return {}; }
    LocString GetTutorialText(int32_t) override { return {}; }
    const char* GetCampaignMovieName() override { return ""; }
    // With a count of 0 the subtitle queries below need not be asked. A double that returns 2 must
    // answer text, start and end for indices 0 and 1; left alone, each subtitle is empty and runs
    // from 0 to 0.
    int32_t GetCampaignMovieSubtitleCount() override { return 0; }
    LocString GetCampaignMovieSubtitle(int32_t) override { return {}; }
    float GetCampaignMovieSubtitleStart(int32_t) override { return 0.0f; }
    float GetCampaignMovieSubtitleEnd(int32_t) override { return 0.0f; }
    const char* GetCampaignEndMovieName() override { return ""; }
    // Separate from the opening movie's count, so a double with subtitles in both movies overrides
    // two sets of queries.
    int32_t GetCampaignEndMovieSubtitleCount() override { return 0; }
    LocString GetCampaignEndMovieSubtitle(int32_t) override { return {}; }
    float GetCampaignEndMovieSubtitleStart(int32_t) override { return 0.0f; }
    float GetCampaignEndMovieSubtitleEnd(int32_t) override { return 0.0f; }
    const char* GetArmyMovieName(int32_t) override { return ""; }
    // Counted for each army on its own. The subtitle queries after it take two numbers, so an
    // override has to tell armies apart as well as subtitles.
    int32_t GetArmyMovieSubtitleCount(int32_t) override { return 0; }
    LocString GetArmyMovieSubtitle(int32_t, int32_t) override { return {}; }
    float GetArmyMovieSubtitleStart(int32_t, int32_t) override { return 0.0f; }
    float GetArmyMovieSubtitleEnd(int32_t, int32_t) override { return 0.0f; }
    const char* GetArmyEndMovieName(int32_t) override { return ""; }
    int32_t GetArmyEndMovieSubtitleCount(int32_t) override { return 0; }
    LocString GetArmyEndMovieSubtitle(int32_t, int32_t) override { return {}; }
    float GetArmyEndMovieSubtitleStart(int32_t, int32_t) override { return 0.0f; }
    float GetArmyEndMovieSubtitleEnd(int32_t, int32_t) override { return 0.0f; }

protected:
    // The empty list a query of a list answers.
    template <class T>
    static const std::vector<T>& Empty()
    {
        // One list for each element type, built on the first call and kept until the program ends,
        // so the references handed out above stay valid after their call returns. A plain local
        // would be destroyed on return. It is const because all doubles share it, and a change
        // through one would show in the others.
        static const std::vector<T> none;
        return none;
    }
};
