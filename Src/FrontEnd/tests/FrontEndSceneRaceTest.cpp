/*
 * Checks that UpdateFrontEndSceneRace fills a missing race and army into the player's profile and
 * leaves chosen ones alone. The function takes no arguments: it gets at the profile, the rules and
 * the armies through GameInfoServices, so each test prepares the fixture's fake services, makes
 * the call and reads the result back out of the Lua profile. The profiles are locals of the tests
 * while the services belong to the fixture, so the pointer to a profile is cleared before that
 * profile goes.
 */
#include "Src/FrontEnd/FrontEndScene.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Engine/Debug/Debug.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Script/LuaConfigHelpers.h"
#include "Src/GameSetup/tests/GameInfoTestSupport.h"

namespace {

// What the profile's "player_preferences" hold; "<nil>" for a missing key.
struct Preferences {
    std::string race = "<nil>";
    std::u16string force = u"<nil>";
};

Preferences ReadPreferences(LuaConfig& config)
{
    // Each value is read into a local first, so a missing key leaves "<nil>" standing instead of
    // an empty string. The table pushed here is popped again, so a depth check after this call
    // shows what the update itself left open.
    Preferences p;
    config.PushTable("player_preferences");
    std::string race;
    if (LCGetString(config, "race", race)) p.race = race;
    std::u16string force;
    if (LCGetWString(config, "force_name", force)) p.force = force;
    config.PopTable();
    return p;
}

struct RaceCase {
    const char* name;
    const char* profile; // Lua run in the profile's table
    // The order matters: without "veylin_race" in the list the last entry is taken, so {"herd",
    // "march"} gives "march".
    std::vector<std::string> races;
    bool hasRules;
    // Both maps are keyed by race. For "court" the own "Mine" beats the preset "Gold", but for
    // "veylin_race" the preset "QEL'AR" beats the own "Mine".
    std::map<std::string, std::vector<std::u16string>> ownSchemes;
    std::map<std::string, std::vector<std::u16string>> presets;
    Preferences expected;
    bool warns;
};

class FrontEndSceneRace : public ::testing::Test {
protected:
    void SetUp() override { GameInfoServices::Set(&services); }
    void TearDown() override { GameInfoServices::Set(nullptr); }

    FakeServices services;
};

TEST_F(FrontEndSceneRace, FillsAMissingRaceAndForceAndKeepsChosenOnes)
{
    const std::vector<RaceCase> cases = {
        {"empty profile takes the preferred race and army",
         "",
         {"herd", "veylin_race", "court"},
         true,
         {{"veylin_race", {u"Mine"}}},
         {{"veylin_race", {u"Red", u"QEL'AR"}}},
         {"veylin_race", u"QEL'AR"},
         false},
        {"without the preferred race the last race, the first army",
         "",
         {"herd", "march"},
         true,
         {},
         {{"march", {u"Blue", u"Green"}}},
         {"march", u"Blue"},
         false},
        {"the preferred race's name must match exactly",
         "",
         {"VEYLIN_RACE", "court"},
         true,
         {},
         {{"court", {u"Gold"}}},
         {"court", u"Gold"},
         false},
        {"the player's own army comes before the presets",
         "",
         {"court"},
         true,
         {{"court", {u"Mine"}}},
         {{"court", {u"Gold"}}},
         {"court", u"Mine"},
         false},
        {"chosen race and army are kept",
         "player_preferences = { race = 'herd', force_name = 'Herders' }",
         {"herd", "veylin_race"},
         true,
         {},
         {{"herd", {u"QEL'AR"}}, {"veylin_race", {u"QEL'AR"}}},
         {"herd", u"Herders"},
         false},
        {"a chosen race gets its own army",
         "player_preferences = { race = 'herd' }",
         {"herd", "veylin_race"},
         true,
         {},
         {{"herd", {u"Hooves"}}, {"veylin_race", {u"QEL'AR"}}},
         {"herd", u"Hooves"},
         false},
        {"a chosen army without a race keeps the army",
         "player_preferences = { force_name = 'Herders' }",
         {"herd"},
         true,
         {},
         {{"herd", {u"Hooves"}}},
         {"herd", u"Herders"},
         false},
        {"a race without armies is logged and keeps no army", "", {"herd"}, true, {}, {}, {"herd", u"<nil>"}, true},
        {"without game rules nothing is written", "", {}, false, {}, {}, {"<nil>", u"<nil>"}, false},
    };
    // The fake services outlive each round, so every setting is assigned again here; one left out
    // would carry over from the case before.
    for (const RaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        LuaConfig profile("playercfg");
        ASSERT_TRUE(profile.RunString(c.profile));
        services.profileConfig = &profile;
        services.rules.races = c.races;
        services.hasRules = c.hasRules;
        services.ownSchemes = c.ownSchemes;
        services.presets = c.presets;
        db::CaptureSink log;

        UpdateFrontEndSceneRace();

        const Preferences p = ReadPreferences(profile);
        EXPECT_EQ(p.race, c.expected.race);
        EXPECT_EQ(p.force, c.expected.force);
        EXPECT_EQ(profile.GetTableDepth(), 0u);
        bool warned = false;
        // The text names "herd" outright, which works because the one case that expects the
        // warning has "herd" as its only race.
        for (const std::string& line : log.Texts()) {
            warned = warned || line.find("Missing default ForceName for race (herd)") != std::string::npos;
        }
        EXPECT_EQ(warned, c.warns);
        services.profileConfig = nullptr;
    }
}

TEST_F(FrontEndSceneRace, LaterCallFillsWhatTheFirstCouldNot)
{
    // Profiles load before the mod's rules at start-up: the race must still
    // be chosen once the rules are there, not be stored as "random".
    LuaConfig profile("playercfg");
    services.profileConfig = &profile;
    services.hasRules = false;
    UpdateFrontEndSceneRace();
    EXPECT_EQ(ReadPreferences(profile).race, "<nil>");

    // Only the rules flag and the presets change between the two calls. The race list is not set
    // in this test, so it is whatever FakeServices starts with.
    services.hasRules = true;
    services.presets = {{"court", {u"Gold"}}};
    UpdateFrontEndSceneRace();
    const Preferences p = ReadPreferences(profile);
    EXPECT_EQ(p.race, "court");
    EXPECT_EQ(p.force, u"Gold");
    services.profileConfig = nullptr;
}

TEST_F(FrontEndSceneRace, NothingWithoutAProfile)
{
    // There is no expectation after the call: returning without a crash is the whole check.
    services.profileConfig = nullptr;
    UpdateFrontEndSceneRace(); // must not touch anything
}

} // namespace
