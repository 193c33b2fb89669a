/*
 * Answers the menus' questions about armies, game options, win conditions and team colour previews
 * from constant tables. Armies and win conditions are addressed by position, which is the row's
 * index in its table, while an option's details are looked up by id, which GetOptionID supplies
 * for a position. Nothing here keeps state between calls, so the queries can come in any order. A
 * position or id outside the tables gets a neutral answer such as an empty text, zero, false, null
 * or -1.
 */
#include "Mods/Zubr/ZubrRace.h"

#include "Engine/Win/AsciiText.h"

#include <iterator>

namespace Zubr {
namespace {

// The row order is the army number that Races and TeamColours share, so a row inserted in the
// middle renumbers the armies after it.
const RaceEntry kRaces[] = {
    {"zubr_herd", u"Herd of the Zubr"},
    {"iron_march", u"Iron March"},
    {"ash_court", u"Ash Court"},
};

// Every army shows its colours on the sample's two units.
const TeamColourInterface::PreviewModel kPreviewModels[] = {
    {"zubr_warrior", u"Warrior"},
    {"zubr_scout", u"Scout"},
};

const char16_t* const kResourceChoices[] = {u"Low", u"Standard", u"High"};
const char16_t* const kSpeedChoices[] = {u"Slow", u"Normal", u"Fast"};
const char16_t* const kFogChoices[] = {u"Off", u"On"};

// The choice count must match the length of the array beside it, because the pointer carries no
// length. The default is an index into that array: fog of war has 2 choices and default 1, which
// is "On".
const OptionEntry kOptions[] = {
    {1, u"Starting resources", 3, 1, kResourceChoices},
    {2, u"Game speed", 3, 1, kSpeedChoices},
    {3, u"Fog of war", 2, 1, kFogChoices},
};

// Annihilate is the primary goal; ControlArea excludes the others when
// chosen; StrategicObjective counts beside Annihilate.
const WinConditionEntry kWinConditions[] = {
    {100, "Annihilate", u"Annihilate", false, false, true, true},
    {101, "ControlArea", u"Control Area", false, true, true, false},
    {102, "StrategicObjective", u"Strategic Objective", false, false, false, true},
};

// Taking the table by reference keeps its array type, so the size follows the rows; a bare pointer
// would not compile.
constexpr int32_t Count(const auto& table)
{
    return static_cast<int32_t>(std::size(table));
}

const OptionEntry* FindOption(int32_t id)
{
    for (const OptionEntry& option : kOptions) {
        if (option.id == id) return &option;
    }
    return nullptr;
}

const WinConditionEntry* WinCondition(int32_t position)
{
    return position >= 0 && position < Count(kWinConditions) ? &kWinConditions[position] : nullptr;
}

} // namespace

int32_t RaceCount()
{
    return Count(kRaces);
}

// Does no range check: the caller must have tested the position against RaceCount() first, as the
// TeamColours methods do.
const RaceEntry& Race(int32_t position)
{
    return kRaces[position];
}

// The menus offer the tutorial as a battle on the ford's map against one
// computer (the campaign's scripted tutorial is played from the campaign).
const char* Races::GetTutorialScenarioName()
{
    return "zubr_crossing";
}

int32_t Races::GetOptionCount()
{
    return Count(kOptions);
}

int32_t Races::GetOptionID(int32_t position)
{
    return position >= 0 && position < Count(kOptions) ? kOptions[position].id : -1;
}

void Races::GetOptionName(int32_t optionId, LocString& out)
{
    const OptionEntry* option = FindOption(optionId);
    out = LocString(option ? option->display : u"");
}

int32_t Races::GetChoiceCount(int32_t optionId)
{
    const OptionEntry* option = FindOption(optionId);
    return option ? option->choiceCount : 0;
}

// The 0 for an unknown option is also a real choice number, so only IsChoiceValid tells the two
// apart.
uint32_t Races::GetDefaultChoice(int32_t optionId)
{
    const OptionEntry* option = FindOption(optionId);
    return option ? option->defaultChoice : 0;
}

bool Races::IsChoiceValid(int32_t optionId, uint32_t choice)
{
    const OptionEntry* option = FindOption(optionId);
    return option && choice < static_cast<uint32_t>(option->choiceCount);
}

// The second lookup cannot give null, since IsChoiceValid holds only for an id that is in the
// table.
void Races::GetChoiceText(int32_t optionId, uint32_t choice, LocString& out)
{
    out = LocString(IsChoiceValid(optionId, choice) ? FindOption(optionId)->choices[choice] : u"");
}

int32_t Races::GetDefaultTeamMode()
{
    return 0; // teams are formed automatically
}

// Appends in table order without clearing, so ids already in the caller's list stay in front.
void Races::GetDefaultWinConditions(std::vector<int32_t>& ids)
{
    for (const WinConditionEntry& condition : kWinConditions) {
        if (condition.byDefault || condition.forced) ids.push_back(condition.id);
    }
}

int32_t Races::GetWinConditionCount()
{
    return Count(kWinConditions);
}

const char* Races::GetWinConditionName(int32_t position)
{
    const WinConditionEntry* condition = WinCondition(position);
    return condition ? condition->name : nullptr;
}

int32_t Races::GetWinConditionID(int32_t position)
{
    const WinConditionEntry* condition = WinCondition(position);
    return condition ? condition->id : -1;
}

bool Races::IsWinConditionForced(int32_t position)
{
    const WinConditionEntry* condition = WinCondition(position);
    return condition && condition->forced;
}

bool Races::IsWinConditionExclusive(int32_t position)
{
    const WinConditionEntry* condition = WinCondition(position);
    return condition && condition->exclusive;
}

bool Races::IsWinConditionPrimary(int32_t position)
{
    const WinConditionEntry* condition = WinCondition(position);
    return condition && condition->primary;
}

void Races::GetWinConditionDisplayName(int32_t position, LocString& out)
{
    const WinConditionEntry* condition = WinCondition(position);
    out = LocString(condition ? condition->display : u"");
}

// A miss gives the table's size, here 3, and not -1 as the lookup by name does;
// GetWinConditionName answers null for that position.
int32_t Races::FindWinConditionByID(int32_t id)
{
    for (int32_t i = 0; i < Count(kWinConditions); ++i) {
        if (kWinConditions[i].id == id) return i;
    }
    return Count(kWinConditions); // a position without a name
}

// Letter case is ignored, so "annihilate" finds position 0.
int32_t Races::FindWinConditionByName(const char* name)
{
    if (!name) return -1;
    for (int32_t i = 0; i < Count(kWinConditions); ++i) {
        if (Win::EqualsNoCase(kWinConditions[i].name, name)) return i;
    }
    return -1;
}

int32_t Races::GetRaceCount()
{
    return Count(kRaces);
}

void Races::GetRaceDisplayName(int32_t position, LocString& out)
{
    out = LocString(position >= 0 && position < Count(kRaces) ? kRaces[position].display : u"");
}

int32_t Races::FindRaceByName(const char* name)
{
    if (!name || !*name) return -1;
    for (int32_t i = 0; i < Count(kRaces); ++i) {
        if (Win::EqualsNoCase(kRaces[i].name, name)) return i;
    }
    return -1;
}

// An unknown position gives an empty string, never null, unlike GetWinConditionName.
const char* Races::GetRaceName(int32_t position)
{
    return position >= 0 && position < Count(kRaces) ? kRaces[position].name : "";
}

int32_t TeamColours::GetArmyCount()
{
    return RaceCount();
}

void TeamColours::GetArmyDisplayName(LocString& out, int32_t army)
{
    out = LocString(army >= 0 && army < RaceCount() ? Race(army).display : u"");
}

const char* TeamColours::GetArmyRace(int32_t army)
{
    return army >= 0 && army < RaceCount() ? Race(army).name : "";
}

int32_t TeamColours::GetPreviewModelCount(int32_t army)
{
    return army >= 0 && army < RaceCount() ? Count(kPreviewModels) : 0;
}

// An unknown army has a model count of 0, so the one test covers both arguments: army 3 with model
// 0 fails on 0 >= 0. The result points into the constant table and is not the caller's to free.
const TeamColourInterface::PreviewModel* TeamColours::GetPreviewModel(int32_t army, int32_t model)
{
    if (model < 0 || model >= GetPreviewModelCount(army)) return nullptr;
    return &kPreviewModels[model];
}

// Null is accepted, so GetPreviewModel's result can be passed on unchecked.
void TeamColours::GetPreviewModelName(LocString& out, const PreviewModel* model)
{
    out = LocString(model != nullptr ? model->displayName : u"");
}

} // namespace Zubr
