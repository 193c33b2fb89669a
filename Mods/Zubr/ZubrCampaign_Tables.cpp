// What the campaign shows: names, texts, icons, lists and movies, from the
// tables of ZubrCampaignTables.h and the mod's string tables.
#include "Mods/Zubr/ZubrCampaign.h"

#include "Engine/Loc/Localizer.h"
#include "Engine/Win/AsciiText.h"
#include "Engine/Win/Text.h"
#include "Mods/Zubr/ZubrCampaignTables.h"
#include "Mods/Zubr/ZubrRace.h"

#include <algorithm>
#include <string_view>

namespace Zubr {
namespace {

// A story text; "$<id>" (with a trace line) while its table is not loaded.
LocString Text(uint32_t id)
{
    return Localizer::FormatText(id);
}

// The tables are plain arrays with no bounds check of their own, so an id has to pass here before
// it indexes kSquadTable. A territory's bonusSquad of -1, the table's mark for none, fails the
// first half and so needs no separate test.
bool IsSquad(int32_t squad)
{
    return squad >= 0 && squad < Campaign::kSquadKinds;
}

bool IsEntity(int32_t entity)
{
    return entity >= 0 && entity < Campaign::kEntityKinds;
}

// Also checks reward positions: GetWarGearRewardName and GetWarGearRewardText take a position that
// is an index into the same kWarGearTable.
bool IsItem(int32_t item)
{
    return item >= 0 && item < Campaign::kWarGearCount;
}

// The getters return lists by reference, so the empty answer must outlive the call. This one is
// shared by the getters that find nothing and lives until the program ends.
const std::vector<int32_t>& NoIds()
{
    static const std::vector<int32_t> none;
    return none;
}

} // namespace

// Parks a built string in m_name so that a plain pointer to it can be returned. The next Keep
// replaces the string, so a pointer from GetSoundName or GetTutorialSpeechName must be used or
// copied before either is called again.
const char* Campaign::Keep(std::string text)
{
    m_name = std::move(text);
    return m_name.c_str();
}

// --- Armies ------------------------------------------------------------------

const char* Campaign::GetArmyRace(int32_t army)
{
    return IsArmy(army) ? kArmyTable[army].race : "";
}

// The race is looked up by the army's own index, not by its name, so the rows of kArmyTable must
// stay in the same order as the races.
LocString Campaign::GetArmyRaceName(int32_t army)
{
    return IsArmy(army) ? LocString(Race(army).display) : LocString();
}

// Case does not matter in the match. A null race stops the loop before its first comparison and
// gives kInvalid, as an unknown name does.
int32_t Campaign::FindArmyByRace(const char* race)
{
    for (int32_t a = 0; a < kArmyCount && race; ++a) {
        if (Win::EqualsNoCase(kArmyTable[a].race, race)) return a;
    }
    return kInvalid;
}

const char16_t* Campaign::GetArmyPlayerName(int32_t army)
{
    return IsArmy(army) ? kArmyTable[army].playerName : u"";
}

const char* Campaign::GetArmyPlayerText(int32_t army)
{
    return IsArmy(army) ? kArmyTable[army].playerText : "";
}

const char16_t* Campaign::GetArmyForceName(int32_t army)
{
    return IsArmy(army) ? kArmyTable[army].forceName : u"";
}

uint32_t Campaign::GetArmyColour(int32_t army)
{
    return IsArmy(army) ? kArmyTable[army].colour : 0u;
}

const char* Campaign::GetArmyModelName(int32_t army)
{
    return IsArmy(army) ? kArmyTable[army].model : "";
}

uint32_t Campaign::GetArmyAmbientColour(int32_t army)
{
    return IsArmy(army) ? kArmyTable[army].ambient : 0u;
}

const char* Campaign::GetArmyPicture(int32_t army)
{
    return IsArmy(army) ? kArmyTable[army].picture : "";
}

// The same string is the commander's squad blueprint, which GetArmySquadEntries puts at the head
// of its list, so changing it in the table changes both the icon and that entry.
const char* Campaign::GetArmyCommanderIcon(int32_t army)
{
    return IsArmy(army) ? kArmyTable[army].commander : "";
}

const char* Campaign::GetArmyCommanderModel(int32_t army)
{
    return IsArmy(army) ? kArmyTable[army].commanderModel : "";
}

// Refills the shared m_squadList, which GetArmySquadEntries and GetTerritoryBonusSquads also fill,
// so the returned reference shows the new content after a call to any of them. Each owned squad
// gets its own entry: squads {0, 0, 1} give two warriors and one scout. Without an active campaign
// the list is empty.
const std::vector<CampaignSquad>& Campaign::GetArmySquads(int32_t army)
{
    m_squadList.clear();
    if (m_state.active && IsArmy(army)) {
        // The kinds index kSquadTable without a check, so the army's list may hold only kinds that
        // IsSquad accepts.
        for (const int32_t squad : m_state.armies[static_cast<size_t>(army)].squads) {
            m_squadList.push_back({kSquadTable[squad].blueprint, squad});
        }
    }
    return m_squadList;
}

// Calls GetArmySquads for its effect on m_squadList and then adds to that same list. The
// commander's entry carries kInvalid as its kind, so a caller must not use that entry's kind as a
// table index.
const std::vector<CampaignSquad>& Campaign::GetArmySquadEntries(int32_t army, int32_t)
{
    GetArmySquads(army);
    // The commander leads; its blueprint is not one of the purchase table's.
    if (IsArmy(army) && m_state.active) m_squadList.insert(m_squadList.begin(), {kArmyTable[army].commander, kInvalid});
    return m_squadList;
}

// Adds to the three values and does not reset them, so the caller sets their starting amounts.
// With statValues {2, 4} and three purchases the sum is 6, and the values grow by 6, 60 and 15.
// What was bought has no effect here, only how many, and the blueprint is ignored.
void Campaign::GetCommanderStats(const SquadBlueprint*, const std::vector<int32_t>& statValues,
                                 const std::vector<int32_t>& purchases, float& first, float& second, float& third)
{
    int32_t sum = 0;
    for (const int32_t value : statValues) sum += value;
    first += static_cast<float>(sum);
    second += 10.0f * static_cast<float>(sum);
    third += 5.0f * static_cast<float>(purchases.size());
}

// --- Map display -----------------------------------------------------------

const char* Campaign::GetComputerTurnRaceText1()
{
    return m_state.playerTurn ? "none" : GetArmyRace(OtherArmy(m_state.player));
}

const char* Campaign::GetComputerTurnRaceText2()
{
    if (m_state.playerTurn) return "none";
    return m_state.computerAttack ? "attack" : "move";
}

// The battle may have no valid defending territory even on the computer's turn, for instance when
// it only moves, so that case also reads "none".
const char* Campaign::GetComputerTurnRaceText3()
{
    if (m_state.playerTurn || !IsTerritory(m_state.battle.defending)) return "none";
    return GetTerritoryName(m_state.battle.defending);
}

// Builds the name from the lower-cased event. Both numbers are added as soon as one of them is not
// zero, so "Turn" with 0 and 2 gives "campaign_turn_0_2", while with 0 and 0 it is just
// "campaign_turn". A null event counts as an empty one.
const char* Campaign::GetSoundName(const char* event, int32_t first, int32_t second)
{
    std::string name = "campaign_";
    for (const char* c = event ? event : ""; *c; ++c) name += Win::ToLowerAscii(*c);
    if (first != 0 || second != 0) name += "_" + std::to_string(first) + "_" + std::to_string(second);
    return Keep(std::move(name));
}

// --- Territories -------------------------------------------------------------

int32_t Campaign::FindTerritory(const char* name)
{
    // The null test sits in the loop condition, so a null name falls through to kInvalid without
    // being compared.
    for (int32_t t = 0; t < kTerritoryCount && name; ++t) {
        if (Win::EqualsNoCase(kTerritoryTable[t].name, name)) return t;
    }
    return kInvalid;
}

const char* Campaign::GetTerritoryName(int32_t territory)
{
    return IsTerritory(territory) ? kTerritoryTable[territory].name : "";
}

LocString Campaign::GetTerritoryDisplayName(int32_t territory)
{
    return IsTerritory(territory) ? Text(kTerritoryTable[territory].display) : LocString();
}

LocString Campaign::GetTerritoryOwnerName(int32_t territory)
{
    // The territory is not checked here. What decides is whether the owner that comes back is an
    // army, and a territory held by nobody gives an empty name.
    const int32_t owner = GetTerritoryOwner(territory);
    return IsArmy(owner) ? LocString(kArmyTable[owner].forceName) : LocString();
}

// Unlike the other name getters, the fallback is the word "neutral" and not an empty string.
const char* Campaign::GetTerritoryRaceName(int32_t territory)
{
    const int32_t owner = GetTerritoryOwner(territory);
    return IsArmy(owner) ? kArmyTable[owner].race : "neutral";
}

int32_t Campaign::GetTerritoryRequisition(int32_t territory)
{
    return IsTerritory(territory) ? kTerritoryTable[territory].requisition : 0;
}

// Holds the same name that GetTerritoryPlanet gives for each valid territory, so change the two
// together.
const std::vector<std::string>& Campaign::GetMapExtraModels()
{
    static const std::vector<std::string> planets = {"zubr_plain"};
    return planets;
}

const char* Campaign::GetTerritoryPlanet(int32_t territory)
{
    return IsTerritory(territory) ? "zubr_plain" : "";
}

const char* Campaign::GetTerritoryModelName(int32_t territory)
{
    return IsTerritory(territory) ? kTerritoryTable[territory].model : "";
}

bool Campaign::HasWarpGate(int32_t territory)
{
    return IsTerritory(territory) && kTerritoryTable[territory].warpGate;
}

LocString Campaign::GetWarpGateName()
{
    return Text(kWarpGateName);
}

LocString Campaign::GetWarpGateText()
{
    return Text(kWarpGateText);
}

LocString Campaign::GetDisconnectedName()
{
    return Text(kDisconnectedName);
}

LocString Campaign::GetDisconnectedText()
{
    return Text(kDisconnectedText);
}

float Campaign::GetTerritoryRacePowerLevel(int32_t territory)
{
    return IsTerritory(territory) ? kTerritoryTable[territory].racePower : 0.0f;
}

// A power level above zero is the switch for the icon, the name and the text alike. In the present
// table only ridge, with 1.0, has one. An unknown territory has level 0 and so shows nothing.
const char* Campaign::GetRacePowerIcon(int32_t territory)
{
    return GetTerritoryRacePowerLevel(territory) > 0.0f ? "stones" : "";
}

LocString Campaign::GetRacePowerName(int32_t territory)
{
    return GetTerritoryRacePowerLevel(territory) > 0.0f ? Text(kStrongholdPowerName) : LocString();
}

LocString Campaign::GetRacePowerText(int32_t territory)
{
    return GetTerritoryRacePowerLevel(territory) > 0.0f ? Text(kStrongholdPowerText) : LocString();
}

// Covers both the range check and the null entry, which is why the icon, name and text getters
// below can index the table right after it.
bool Campaign::HasTerritoryBonusAbility(int32_t territory)
{
    return IsTerritory(territory) && kTerritoryTable[territory].bonusAbility != nullptr;
}

const char* Campaign::GetTerritoryBonusAbilityIcon(int32_t territory)
{
    return HasTerritoryBonusAbility(territory) ? kTerritoryTable[territory].bonusAbility : "";
}

LocString Campaign::GetTerritoryBonusAbilityName(int32_t territory)
{
    return HasTerritoryBonusAbility(territory) ? Text(kTributeName) : LocString();
}

LocString Campaign::GetTerritoryBonusAbilityText(int32_t territory)
{
    return HasTerritoryBonusAbility(territory) ? Text(kTributeText) : LocString();
}

// Clears the list and the text before any test, so an early return leaves nothing from a former
// call. Meadow has bonus squad 1 and gives the scout with its description; the other territories
// hold -1 and give an empty list. The army only has to be valid and does not change the result.
const std::vector<CampaignSquad>& Campaign::GetTerritoryBonusSquads(int32_t army, int32_t territory, LocString& text)
{
    m_squadList.clear();
    text = LocString();
    if (!IsArmy(army) || !IsTerritory(territory)) return m_squadList;
    const int32_t squad = kTerritoryTable[territory].bonusSquad;
    if (IsSquad(squad)) {
        m_squadList.push_back({kSquadTable[squad].blueprint, squad});
        text = GetSquadDescription(squad);
    }
    return m_squadList;
}

bool Campaign::IsAutoResolveDisabled(int32_t territory)
{
    return IsTerritory(territory) && kTerritoryTable[territory].autoResolveDisabled;
}

LocString Campaign::GetDefenderStrengthText(int32_t territory)
{
    if (!IsTerritory(territory)) return LocString();
    // This text is put together here and not read from a string table. The number is the
    // territory's current military strength, so a strength of 3 reads "Strength 3".
    return LocString(Win::Utf8ToUtf16("Strength " + std::to_string(GetTerritoryMilitaryStrength(territory))));
}

int32_t Campaign::GetTerritoryEnemyCount(int32_t territory)
{
    return IsTerritory(territory) ? kTerritoryTable[territory].enemies : 0;
}

// Packs difficulty, slot and defence into one number: difficulty 2, slot 1 and a non-zero defence
// give 20 + 1 + 100 = 121. The parts stay distinct only while slots are below 10, since slot 10 at
// difficulty 1 gives the same 20 as slot 0 at difficulty 2. The unnamed parameters have no effect.
int32_t Campaign::GetAiPlayerValue(int32_t army, int32_t slot, int32_t, int32_t, int32_t, int32_t defence)
{
    if (!IsArmy(army)) return 0;
    return 10 * m_state.difficulty + slot + (defence != 0 ? 100 : 0);
}

const char* Campaign::GetTerritoryMissionFile(int32_t territory)
{
    return IsTerritory(territory) ? kTerritoryTable[territory].mission : "";
}

const char* Campaign::GetTerritoryAttackMissionFile(int32_t territory)
{
    return GetTerritoryMissionFile(territory);
}

// Attack, alternate and normal missions share one file per territory, and UseAlternateMission
// answers false for every territory.
const char* Campaign::GetTerritoryAlternateMissionFile(int32_t territory)
{
    return GetTerritoryMissionFile(territory);
}

bool Campaign::UseAlternateMission(int32_t)
{
    return false;
}

bool Campaign::HasScriptedMission(int32_t)
{
    return false;
}

const std::vector<std::string>& Campaign::GetTerritoryWinConditions(int32_t territory)
{
    m_nameList.clear();
    if (IsTerritory(territory)) m_nameList.push_back("Annihilate");
    return m_nameList;
}

// m_textList is shared with the reward and nugget text getters below. A caller that needs two of
// these lists at once has to copy the first before asking for the second.
const std::vector<LocString>& Campaign::GetTerritoryHistory(int32_t territory)
{
    m_textList.clear();
    if (IsTerritory(territory)) m_textList.push_back(Text(kTerritoryTable[territory].history));
    return m_textList;
}

LocString Campaign::GetTerritoryDescription(int32_t territory)
{
    return IsTerritory(territory) ? Text(kTerritoryTable[territory].description) : LocString();
}

LocString Campaign::GetTerritoryHistoryNote(int32_t territory)
{
    return IsTerritory(territory) ? Text(kTerritoryTable[territory].note) : LocString();
}

// A territory has a nugget when it is the home of some army, which for the present table means
// ford (0) and ashfall (3).
bool Campaign::HasTerritoryNugget(int32_t territory)
{
    for (const CampaignArmyEntry& army : kArmyTable) {
        if (army.home == territory) return true;
    }
    return false;
}

// Army 0 has its home at ford, so it gets the nugget of ashfall (3) but not that of ford (0).
// Meadow and ridge are no army's home and give false for both armies.
bool Campaign::IsTerritoryNuggetFor(int32_t territory, int32_t army)
{
    // A stronghold tells its story to the army that takes it.
    return IsArmy(army) && HasTerritoryNugget(territory) && kArmyTable[army].home != territory;
}

// A territory's row has room for one bonus squad, so the count is 0 or 1.
int32_t Campaign::GetTerritorySquadRewardCount(int32_t army, int32_t territory)
{
    return IsArmy(army) && IsTerritory(territory) && IsSquad(kTerritoryTable[territory].bonusSquad) ? 1 : 0;
}

const std::vector<LocString>& Campaign::GetSquadRewardTexts(int32_t, int32_t territory)
{
    m_textList.clear();
    if (IsTerritory(territory) && IsSquad(kTerritoryTable[territory].bonusSquad)) {
        const int32_t squad = kTerritoryTable[territory].bonusSquad;
        // The name comes first and the description second, the same order GetAbilityRewardTexts
        // and GetStrongholdRewardTexts use.
        m_textList = {GetSquadName(squad), GetSquadDescription(squad)};
    }
    return m_textList;
}

const std::vector<LocString>& Campaign::GetAbilityRewardTexts(int32_t, int32_t territory)
{
    m_textList.clear();
    if (HasTerritoryBonusAbility(territory)) {
        m_textList = {GetTerritoryBonusAbilityName(territory), GetTerritoryBonusAbilityText(territory)};
    }
    return m_textList;
}

// The null test must come first, because a string_view may not be built from a null pointer. The
// match is exact, case included, and "reduced_costs" is the one ability with a name here; the
// others in kAbilities give an empty text.
LocString Campaign::GetAbilityName(const char* icon)
{
    return icon && std::string_view(icon) == "reduced_costs" ? Text(kTributeName) : LocString();
}

// Depends on the territory alone. The army is ignored, so unlike IsTerritoryNuggetFor this also
// answers for an army's own home.
const std::vector<LocString>& Campaign::GetStrongholdRewardTexts(int32_t, int32_t territory)
{
    m_textList.clear();
    if (HasTerritoryNugget(territory)) m_textList = {Text(kStrongholdPowerName), Text(kStrongholdPowerText)};
    return m_textList;
}

// --- Purchases ---------------------------------------------------------------

LocString Campaign::GetSquadName(int32_t squad)
{
    return IsSquad(squad) ? LocString(kSquadTable[squad].name) : LocString();
}

LocString Campaign::GetSquadDescription(int32_t squad)
{
    return IsSquad(squad) ? LocString(kSquadTable[squad].description) : LocString();
}

// Costs and limits are the same for each army, and the army is only checked. An unknown army or
// squad costs 0, so a caller cannot take 0 as proof that the squad exists.
int32_t Campaign::GetSquadCost(int32_t army, int32_t squad)
{
    return IsArmy(army) && IsSquad(squad) ? kSquadTable[squad].cost : 0;
}

int32_t Campaign::GetGarrisonSquadCost(int32_t army, int32_t squad)
{
    return IsArmy(army) && IsSquad(squad) ? kSquadTable[squad].garrisonCost : 0;
}

int32_t Campaign::GetSquadLimit(int32_t army, int32_t squad)
{
    return IsArmy(army) && IsSquad(squad) ? kSquadTable[squad].limit : 0;
}

const char* Campaign::GetSquadBlueprintName(int32_t squad)
{
    return IsSquad(squad) ? kSquadTable[squad].blueprint : "";
}

const char* Campaign::GetEntityBlueprintName(int32_t entity)
{
    return IsEntity(entity) ? kEntityTable[entity].blueprint : "";
}

LocString Campaign::GetEntityName(int32_t entity)
{
    return IsEntity(entity) ? LocString(kEntityTable[entity].name) : LocString();
}

LocString Campaign::GetEntityDescription(int32_t entity)
{
    return IsEntity(entity) ? LocString(kEntityTable[entity].description) : LocString();
}

int32_t Campaign::GetEntityCost(int32_t army, int32_t entity)
{
    return IsArmy(army) && IsEntity(entity) ? kEntityTable[entity].cost : 0;
}

int32_t Campaign::GetEntityLimit(int32_t army, int32_t entity)
{
    return IsArmy(army) && IsEntity(entity) ? kEntityTable[entity].limit : 0;
}

// The ids are written out by hand. A new row in kSquadTable needs its id added here as well, or
// this list will not offer it; the same holds for GetTerritoryEntityTypes and GetArmyWarGear with
// their tables.
const std::vector<int32_t>& Campaign::GetTerritorySquadTypes(int32_t army)
{
    static const std::vector<int32_t> kinds = {0, 1};
    return IsArmy(army) ? kinds : NoIds();
}

const std::vector<int32_t>& Campaign::GetTerritoryEntityTypes(int32_t army)
{
    static const std::vector<int32_t> kinds = {0};
    return IsArmy(army) ? kinds : NoIds();
}

// Reads the garrison of the running campaign, not the starting one in kTerritoryTable, and gives 0
// while no campaign is active.
int32_t Campaign::GetTerritorySquadCount(int32_t territory, int32_t squad)
{
    if (!m_state.active || !IsTerritory(territory) || !IsSquad(squad)) return 0;
    return m_state.territories[static_cast<size_t>(territory)].garrison[static_cast<size_t>(squad)];
}

int32_t Campaign::GetTerritoryEntityCount(int32_t territory, int32_t entity)
{
    if (!m_state.active || !IsTerritory(territory) || !IsEntity(entity)) return 0;
    return m_state.territories[static_cast<size_t>(territory)].buildings[static_cast<size_t>(entity)];
}

const std::vector<int32_t>& Campaign::GetDeepStrikeSquadTypes(int32_t army)
{
    return HasAbility(army, "deep_strike") ? GetTerritorySquadTypes(army) : NoIds();
}

// The deep strike list holds one element per squad, so the count is the number of repeats: {1, 1,
// 0} gives 2 for scouts. A kind that is not in the list gives 0, so the squad needs no range
// check.
int32_t Campaign::GetDeepStrikeCount(int32_t army, int32_t squad)
{
    if (!m_state.active || !IsArmy(army)) return 0;
    const std::vector<int32_t>& list = m_state.armies[static_cast<size_t>(army)].deepStrike;
    return static_cast<int32_t>(std::count(list.begin(), list.end(), squad));
}

// The limit of 2 holds per squad kind and is separate from the kind's own limit in kSquadTable.
// Without the ability it is 0.
int32_t Campaign::GetDeepStrikeLimit(int32_t army, int32_t squad)
{
    return HasAbility(army, "deep_strike") && IsSquad(squad) ? 2 : 0;
}

// Returns the campaign's own list and not a copy, so its content changes when the army's deep
// strike squads do.
const std::vector<int32_t>& Campaign::GetDeepStrikeSquads(int32_t army)
{
    return m_state.active && IsArmy(army) ? m_state.armies[static_cast<size_t>(army)].deepStrike : NoIds();
}

// Twice the normal price: 80 for a warrior and 50 for a scout. An unknown army or squad stays at 0
// through GetSquadCost.
int32_t Campaign::GetDeepStrikeCost(int32_t army, int32_t squad)
{
    return GetSquadCost(army, squad) * 2;
}

// Fills owned with a copy of the army's squads, repeats included, and buyable with each kind still
// below its limit. With four warriors and five scouts only scouts (1) are buyable, since the
// limits are 4 and 6. The price is not looked at here.
void Campaign::GetStartingSquads(int32_t army, int32_t, std::vector<int32_t>& owned, std::vector<int32_t>& buyable)
{
    owned.clear();
    buyable.clear();
    if (!m_state.active || !IsArmy(army)) return;
    const std::vector<int32_t>& squads = m_state.armies[static_cast<size_t>(army)].squads;
    owned = squads;
    for (int32_t s = 0; s < kSquadKinds; ++s) {
        if (std::count(squads.begin(), squads.end(), s) < GetSquadLimit(army, s)) buyable.push_back(s);
    }
}

// --- War gear and strongholds ----------------------------------------------

const std::vector<int32_t>& Campaign::GetOwnedWarGear()
{
    // The live list of the campaign state, which is not the same as the awarded list that
    // GetAwardedWarGearCount and IsWarGearAwarded read.
    return m_state.warGear;
}

const std::vector<int32_t>& Campaign::GetArmyWarGear(int32_t army)
{
    static const std::vector<int32_t> items = {0, 1, 2, 3};
    return IsArmy(army) ? items : NoIds();
}

// Items for the same place on the body share a clause. Horn Helm and Iron Horns both use "head"
// with "helm_off" as the unequipped choice, and differ only in the equipped one.
CampaignWarGearClauses Campaign::GetWarGearClauses(int32_t army, int32_t item)
{
    if (!IsArmy(army) || !IsItem(item)) return {};
    const CampaignWarGearEntry& entry = kWarGearTable[item];
    return {entry.clause, entry.equipped, entry.unequipped};
}

LocString Campaign::GetWarGearName(int32_t army, int32_t item)
{
    return IsArmy(army) && IsItem(item) ? LocString(kWarGearTable[item].name) : LocString();
}

const char* Campaign::GetWarGearIcon(int32_t army, int32_t item)
{
    return IsArmy(army) && IsItem(item) ? kWarGearTable[item].icon : "";
}

LocString Campaign::GetWarGearTitle(int32_t army, int32_t item)
{
    return GetWarGearName(army, item);
}

LocString Campaign::GetWarGearDescription(int32_t army, int32_t item)
{
    return IsArmy(army) && IsItem(item) ? LocString(kWarGearTable[item].description) : LocString();
}

// The fallback is 1.0 and not 0, so an unknown item counts as fully opaque.
float Campaign::GetWarGearOpacity(int32_t army, int32_t item)
{
    return IsArmy(army) && IsItem(item) ? kWarGearTable[item].opacity : 1.0f;
}

bool Campaign::GetWarGearCountsForStats(int32_t army, int32_t item)
{
    return IsArmy(army) && IsItem(item) && kWarGearTable[item].countsForStats;
}

// Both outputs are written in every case, so the caller need not set them first; an unknown army
// or item gives 0 and 0.
void Campaign::GetWarGearStatValues(int32_t army, int32_t item, int32_t& equipped, int32_t& unequipped)
{
    const bool known = IsArmy(army) && IsItem(item);
    equipped = known ? kWarGearTable[item].statEquipped : 0;
    unequipped = known ? kWarGearTable[item].statUnequipped : 0;
}

// The prerequisites are indices into kWarGearTable: Iron Horns (1) gives {0}, the Horn Helm.
// m_idList is shared with GetNuggetSpeechIds, so the next call to either replaces the result.
const std::vector<int32_t>& Campaign::GetWarGearPrerequisites(int32_t army, int32_t item)
{
    m_idList.clear();
    if (IsArmy(army) && IsItem(item)) m_idList.assign(kWarGearTable[item].prerequisites);
    return m_idList;
}

int32_t Campaign::GetAwardedWarGearCount()
{
    return static_cast<int32_t>(m_state.awarded.size());
}

bool Campaign::IsWarGearAwarded(int32_t position)
{
    return std::find(m_state.awarded.begin(), m_state.awarded.end(), position) != m_state.awarded.end();
}

LocString Campaign::GetWarGearRewardName(int32_t position)
{
    return IsItem(position) ? LocString(kWarGearTable[position].name) : LocString();
}

// Every valid position gets the same text; the position only decides whether there is one.
LocString Campaign::GetWarGearRewardText(int32_t position)
{
    return IsItem(position) ? Text(kWarGearRewardText) : LocString();
}

LocString Campaign::GetStrongholdPowerText(const char*)
{
    return Text(kStrongholdPowerText);
}

LocString Campaign::GetStrongholdPowerName(const char*)
{
    return Text(kStrongholdPowerName);
}

LocString Campaign::GetLockedStrongholdPowerText(const char*)
{
    return Text(kLockedPowerText);
}

LocString Campaign::GetLockedStrongholdPowerName(const char*)
{
    return Text(kLockedPowerName);
}

// --- Nuggets, tutorials, movies --------------------------------------------

const std::vector<LocString>& Campaign::GetNuggetTexts(int32_t nugget, int32_t army)
{
    m_textList.clear();
    // The nugget is the id of a stronghold's territory. An army asking about its own home, or
    // about a territory that is no home, gets an empty list.
    if (!IsTerritoryNuggetFor(nugget, army)) return m_textList;
    // The texts tell the event from the player's side. If the player's army takes the stronghold
    // there are two, 30340 and 30341; if the other army does, there is the single text for the
    // lost home.
    if (army == m_state.player) {
        for (const uint32_t id : kStrongholdTaken) m_textList.push_back(Text(id));
    } else {
        m_textList.push_back(Text(kHomeLost));
    }
    return m_textList;
}

// The reverse of the home column: ford (0) gives army 0, ashfall (3) gives army 1, and a territory
// that is no army's home gives kInvalid.
int32_t Campaign::GetNuggetDefeatedArmy(int32_t nugget)
{
    for (int32_t a = 0; a < kArmyCount; ++a) {
        if (kArmyTable[a].home == nugget) return a;
    }
    return kInvalid;
}

// The speech ids are the text ids themselves, in the order GetNuggetTexts lists them, so text and
// speech pair up by position. When the army is not the player's the list is empty, although
// GetNuggetTexts still gives one text.
const std::vector<int32_t>& Campaign::GetNuggetSpeechIds(int32_t nugget, int32_t army)
{
    m_idList.clear();
    if (IsTerritoryNuggetFor(nugget, army) && army == m_state.player) {
        for (const uint32_t id : kStrongholdTaken) m_idList.push_back(static_cast<int32_t>(id));
    }
    return m_idList;
}

const char* Campaign::GetNuggetMovieName(int32_t army)
{
    return IsArmy(army) ? "zubr_nugget_loop" : "";
}

// Army 0 with tutorial 9 gives "zubr_herd_tutorial_9". Tutorials without a text give an empty
// name, which keeps speech and text in step. The result goes through Keep and lasts until its next
// use.
const char* Campaign::GetTutorialSpeechName(int32_t army, int32_t tutorial)
{
    if (!IsArmy(army) || TutorialText(tutorial) == 0) return "";
    return Keep(std::string(kArmyTable[army].race) + "_tutorial_" + std::to_string(tutorial));
}

LocString Campaign::GetTutorialArmyText(int32_t army, int32_t tutorial)
{
    return IsArmy(army) && TutorialText(tutorial) != 0 ? Text(kTutorialTitle) : LocString();
}

LocString Campaign::GetTutorialText(int32_t tutorial)
{
    const uint32_t id = TutorialText(tutorial);
    return id != 0 ? Text(id) : LocString();
}

// Counted from the array, so an id added to kCampaignSubtitles also widens the index checks in the
// three getters below.
int32_t Campaign::GetCampaignMovieSubtitleCount()
{
    return static_cast<int32_t>(std::size(kCampaignSubtitles));
}

LocString Campaign::GetCampaignMovieSubtitle(int32_t index)
{
    return index >= 0 && index < GetCampaignMovieSubtitleCount() ? Text(kCampaignSubtitles[index]) : LocString();
}

float Campaign::GetCampaignMovieSubtitleStart(int32_t index)
{
    return index >= 0 && index < GetCampaignMovieSubtitleCount() ? kSubtitleSeconds * static_cast<float>(index) : 0.0f;
}

// The end of one subtitle is the start of the next: index 0 runs from 0 to 3 seconds and index 1
// from 3 to 6. An index out of range starts and ends at 0.
float Campaign::GetCampaignMovieSubtitleEnd(int32_t index)
{
    return index >= 0 && index < GetCampaignMovieSubtitleCount() ? kSubtitleSeconds * static_cast<float>(index + 1)
                                                                 : 0.0f;
}

// Fixed at 1, to match the getters below that accept index 0 alone. A second subtitle would need
// changes in each of them.
int32_t Campaign::GetCampaignEndMovieSubtitleCount()
{
    return 1;
}

LocString Campaign::GetCampaignEndMovieSubtitle(int32_t index)
{
    return index == 0 ? Text(kCampaignEndSubtitle) : LocString();
}

// The index does not matter here, because the one subtitle starts with the movie. For any other
// index the end is 0 too, which leaves a span of no length.
float Campaign::GetCampaignEndMovieSubtitleStart(int32_t)
{
    return 0.0f;
}

float Campaign::GetCampaignEndMovieSubtitleEnd(int32_t index)
{
    return index == 0 ? kSubtitleSeconds : 0.0f;
}

const char* Campaign::GetArmyMovieName(int32_t army)
{
    return IsArmy(army) ? kArmyTable[army].movie : "";
}

int32_t Campaign::GetArmyMovieSubtitleCount(int32_t army)
{
    return IsArmy(army) ? 1 : 0;
}

LocString Campaign::GetArmyMovieSubtitle(int32_t army, int32_t index)
{
    // IsArmy is tested before the table is read, so an unknown army gives an empty text and never
    // reaches the index.
    return IsArmy(army) && index == 0 ? Text(kArmyTable[army].movieSubtitle) : LocString();
}

float Campaign::GetArmyMovieSubtitleStart(int32_t, int32_t)
{
    return 0.0f;
}

float Campaign::GetArmyMovieSubtitleEnd(int32_t army, int32_t index)
{
    return IsArmy(army) && index == 0 ? kSubtitleSeconds : 0.0f;
}

const char* Campaign::GetArmyEndMovieName(int32_t army)
{
    return IsArmy(army) ? kArmyTable[army].endMovie : "";
}

int32_t Campaign::GetArmyEndMovieSubtitleCount(int32_t army)
{
    return IsArmy(army) ? 1 : 0;
}

LocString Campaign::GetArmyEndMovieSubtitle(int32_t army, int32_t index)
{
    return IsArmy(army) && index == 0 ? Text(kArmyTable[army].endMovieSubtitle) : LocString();
}

float Campaign::GetArmyEndMovieSubtitleStart(int32_t, int32_t)
{
    return 0.0f;
}

float Campaign::GetArmyEndMovieSubtitleEnd(int32_t army, int32_t index)
{
    return IsArmy(army) && index == 0 ? kSubtitleSeconds : 0.0f;
}

// Works from m_state.lastAttacker, so it must be called while that still names the attacker of the
// battle described. If the winner was the attacker the text is kBattleWon, otherwise kBattleHeld.
LocString Campaign::GetBattleDescription(int32_t winner, int32_t loser, int32_t territory)
{
    if (!IsTerritory(territory)) return LocString();
    const std::u16string place = GetTerritoryDisplayName(territory).text;
    // A winner or loser that is not an army becomes an empty string, so the sentence is still
    // formed, with a gap for the name.
    const std::u16string won = IsArmy(winner) ? kArmyTable[winner].forceName : u"";
    const std::u16string lost = IsArmy(loser) ? kArmyTable[loser].forceName : u"";
    // The attacker won and took the territory, or its holder kept it.
    const bool taken = IsArmy(winner) && winner == m_state.lastAttacker;
    // Both texts receive winner, place and loser in this order, so their placeholders in the
    // string table have to follow it.
    return Localizer::FormatText(taken ? kBattleWon : kBattleHeld, won, place, lost);
}

} // namespace Zubr
