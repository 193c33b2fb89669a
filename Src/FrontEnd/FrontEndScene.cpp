#include "Src/FrontEnd/FrontEndScene.h"

#include "Engine/Debug/Debug.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Script/LuaConfigHelpers.h"
#include "Mods/ModApi/ModGameInterfaces.h"
#include "Src/GameSetup/GameInfoServices.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr const char* kPlayerPreferences = "player_preferences";
constexpr const char* kPreferredRace = "veylin_race";
constexpr const char16_t* kPreferredForce = u"QEL'AR";
constexpr size_t kTextSize = 261; // 260 characters and a terminator

// The race a profile starts with: the preferred race when the rules have
// one of exactly that name, else their last race; empty without rules or
// races.
std::string DefaultRaceName(GameInfoServices& services)
{
    RaceInterface* races = services.GetRaceInterface();
    if (!races) return {};
    const int32_t count = races->GetRaceCount();
    std::string last;
    for (int32_t i = 0; i < count; ++i) {
        const char* name = races->GetRaceName(i);
        if (!name) continue;
        if (std::strcmp(name, kPreferredRace) == 0) return name;
        last = name;
    }
    return last;
}

// The army a race starts with; empty when the race has none.
std::u16string DefaultForceName(GameInfoServices& services, const std::string& race)
{
    std::vector<std::u16string> forces;
    services.CollectSchemesForRace(race, false, forces);
    for (const std::u16string& force : forces) {
        if (force == kPreferredForce) return force;
    }
    return forces.empty() ? std::u16string() : forces.front();
}

} // namespace

void UpdateFrontEndSceneRace()
{
    GameInfoServices& services = GameInfoServices::Get();
    LuaConfig* config = services.GetCurrentProfileConfig();
    if (!config) return;

    config->PushTable(kPlayerPreferences);
    char raceText[kTextSize] = {};
    std::string race;
    bool haveRace = LCGetString(*config, "race", raceText, sizeof raceText);
    if (haveRace) {
        race = raceText;
    } else {
        race = DefaultRaceName(services);
        // Storing an empty race would read as "random race" from now on.
        haveRace = !race.empty();
        if (haveRace) LCSetString(*config, "race", race);
    }

    // Without a race there is no army to choose from yet.
    char16_t forceText[kTextSize] = {};
    if (haveRace && !LCGetWString(*config, "force_name", forceText, kTextSize)) {
        const std::u16string force = DefaultForceName(services, race);
        if (force.empty()) {
            dbWarningf(DB_CODE("GDAT"), "Missing default ForceName for race (%s)", race.c_str());
        } else {
            LCSetWString(*config, "force_name", force);
        }
    }
    config->PopTable();
}
