/*
 * Implements the whole race interface with neutral answers, so that a derived test class writes
 * only the methods it cares about. All counts are 0, so loops over them do not run, and no choice
 * is valid.
 */
#pragma once
// Rules that know nothing: no tutorial, options, win conditions or races.
// Tests derive from it and override what their case needs.
#include <cstdint>
#include <vector>

#include "Engine/Loc/LocString.h"
#include "Mods/ModApi/ModGameInterfaces.h"

class NullRaces : public RaceInterface {
public:
    const char* GetTutorialScenarioName() override { return ""; }
    int32_t GetOptionCount() override { return 0; }
    int32_t GetOptionID(int32_t) override { return 0; }
    // The text methods leave the caller's LocString as it was; they do not clear it.
    void GetOptionName(int32_t, LocString&) override {}
    int32_t GetChoiceCount(int32_t) override { return 0; }
    uint32_t GetDefaultChoice(int32_t) override { return 0; }
    bool IsChoiceValid(int32_t, uint32_t) override { return false; }
    void GetChoiceText(int32_t, uint32_t, LocString&) override {}
    int32_t GetDefaultTeamMode() override { return 0; }
    void GetDefaultWinConditions(std::vector<int32_t>&) override {}
    int32_t GetWinConditionCount() override { return 0; }
    const char* GetWinConditionName(int32_t) override { return ""; }
    int32_t GetWinConditionID(int32_t) override { return 0; }
    bool IsWinConditionForced(int32_t) override { return false; }
    bool IsWinConditionExclusive(int32_t) override { return false; }
    bool IsWinConditionPrimary(int32_t) override { return false; }
    void GetWinConditionDisplayName(int32_t, LocString&) override {}
    // Answers 0, not -1 as the name lookups do. With a win condition count of 0 that index is
    // still out of range, but a test that raises the count should override this too.
    int32_t FindWinConditionByID(int32_t) override { return 0; }
    int32_t FindWinConditionByName(const char*) override { return -1; }
    int32_t GetRaceCount() override { return 0; }
    void GetRaceDisplayName(int32_t, LocString&) override {}
    int32_t FindRaceByName(const char*) override { return -1; }
    const char* GetRaceName(int32_t) override { return ""; }
};
