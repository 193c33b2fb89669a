/*
 * Declares the row types of the Zubr rules' constant tables and the two interface implementations,
 * Races and TeamColours, that answer for them. Neither class declares a data member, so an
 * instance carries no state of its own. Win conditions, races and armies are addressed by
 * position, and the Find methods lead from an id or a name to a position. Options differ:
 * GetOptionID turns a position into an id, and the other option queries take that id.
 */
#pragma once
// The Zubr rules' tables: races, game options, win conditions, and the
// armies of the team-colour screen (one per race).
#include "Mods/ModApi/ModGameInterfaces.h"

namespace Zubr {

// Both texts are plain pointers the row does not own, so they must outlive it, as string literals
// do.
struct RaceEntry {
    const char* name; // the key stored in game descriptions
    const char16_t* display;
};

struct OptionEntry {
    int32_t id;
    const char16_t* display;
    int32_t choiceCount;
    uint32_t defaultChoice;
    // The pointer carries no length, so choiceCount has to match the number of texts it leads to.
    const char16_t* const* choices;
};

struct WinConditionEntry {
    int32_t id;
    const char* name;
    const char16_t* display;
    bool forced;
    bool exclusive;
    bool primary;
    bool byDefault;
};

int32_t RaceCount();
// A reference cannot stand for "none", so keep position within 0 to RaceCount() - 1.
const RaceEntry& Race(int32_t position);

class Races final : public RaceInterface {
public:
    const char* GetTutorialScenarioName() override;
    int32_t GetOptionCount() override;
    int32_t GetOptionID(int32_t position) override;
    void GetOptionName(int32_t optionId, LocString& out) override;
    int32_t GetChoiceCount(int32_t optionId) override;
    uint32_t GetDefaultChoice(int32_t optionId) override;
    bool IsChoiceValid(int32_t optionId, uint32_t choice) override;
    void GetChoiceText(int32_t optionId, uint32_t choice, LocString& out) override;
    int32_t GetDefaultTeamMode() override;
    void GetDefaultWinConditions(std::vector<int32_t>& ids) override;
    int32_t GetWinConditionCount() override;
    const char* GetWinConditionName(int32_t position) override;
    int32_t GetWinConditionID(int32_t position) override;
    bool IsWinConditionForced(int32_t position) override;
    bool IsWinConditionExclusive(int32_t position) override;
    bool IsWinConditionPrimary(int32_t position) override;
    void GetWinConditionDisplayName(int32_t position, LocString& out) override;
    int32_t FindWinConditionByID(int32_t id) override;
    int32_t FindWinConditionByName(const char* name) override;
    int32_t GetRaceCount() override;
    void GetRaceDisplayName(int32_t position, LocString& out) override;
    int32_t FindRaceByName(const char* name) override;
    const char* GetRaceName(int32_t position) override;
};

class TeamColours final : public TeamColourInterface {
public:
    int32_t GetArmyCount() override;
    // The output comes first here, whereas Races takes it last.
    void GetArmyDisplayName(LocString& out, int32_t army) override;
    const char* GetArmyRace(int32_t army) override;
    int32_t GetPreviewModelCount(int32_t army) override;
    const PreviewModel* GetPreviewModel(int32_t army, int32_t model) override;
    void GetPreviewModelName(LocString& out, const PreviewModel* model) override;
};

} // namespace Zubr
