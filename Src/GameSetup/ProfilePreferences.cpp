// What the player last chose, kept in the current profile's Lua table:
//   player_preferences        { race, force_name }   the local player
//   ai_preferences<N>         { race, force_name }   the computer in seat N
//   <mod>_game_preferences    { win_conditions = { win_condition1 = { id }, ... },
//                               options = { option0 = { id, choice }, ... },
//                               team_type, num_teams }
// "race" is "" for a random race. Ids and choices are big-number-safe
// unsigned values.
#include "Src/GameSetup/GameInfo.h"

#include "Engine/Debug/Debug.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Script/LuaConfigHelpers.h"
#include "Mods/ModApi/ModGameInterfaces.h"
#include "Src/GameSetup/GameInfoServices.h"

#include <cstdio>

namespace {

constexpr const char* kPlayerPreferences = "player_preferences";
// Capacity, in char16_t units, of the buffer that takes a stored force_name.
constexpr size_t kForceNameSize = 32;

// The seat index goes in as it is, counted from 0: seat 2 gives "ai_preferences2". The longest key
// takes 14 characters, 10 digits and the terminator, 25 of the 32 bytes.
std::string AiPreferencesKey(uint32_t index)
{
    char key[32];
    std::snprintf(key, sizeof key, "ai_preferences%u", index);
    return key;
}

// A null mod name gives "_game_preferences". Saving and loading both build the key here, so they
// agree on it.
std::string GamePreferencesKey(const char* modName)
{
    return std::string(modName ? modName : "") + "_game_preferences";
}

// Enters the table held by key; false (nothing entered) when it holds none.
bool PushIfTable(LuaConfig& config, const char* key)
{
    // The type is tested before the push, so a false answer leaves the config at its level; after
    // a true one the caller owes exactly one PopTable.
    if (config.GetType(key) != LuaConfig::TypeTable) return false;
    config.PushTable(key);
    return true;
}

} // namespace

// Writes into whichever table the caller has pushed. For a random race only "race" is written, so
// a force_name stored earlier stays in the table.
void GameInfo::WritePlayerPreferenceTable(LuaConfig& config, const GameInfoPlayer& player) const
{
    if (player.randomRace) {
        LCSetString(config, "race", "");
        return;
    }
    LCSetString(config, "race", player.race);
    const std::u16string force =
        player.teamColour ? GameInfoServices::Get().GetForceName(*player.teamColour) : std::u16string();
    LCSetWString(config, "force_name", force);
}

void GameInfo::SavePlayerPreferences(uint32_t index) const
{
    if (index >= GetPlayerCount()) return;
    LuaConfig* config = GameInfoServices::Get().GetCurrentProfileConfig();
    if (!config) return;
    const GameInfoPlayer& player = m_players[index];
    std::string key;
    // A human goes to the one shared table whatever the seat, so saving a second human seat
    // overwrites the first. A computer player's table depends on the seat, and other seat types
    // store nothing.
    if (player.type == PlayerType::Human) {
        key = kPlayerPreferences;
    } else if (player.type == PlayerType::AI) {
        key = AiPreferencesKey(index);
    } else {
        return;
    }
    config->PushTable(key.c_str());
    WritePlayerPreferenceTable(*config, player);
    config->PopTable();
}

void GameInfo::LoadPlayerPreferences(uint32_t index, bool local, bool useStored)
{
    if (index >= GetPlayerCount()) return;
    LuaConfig* config = GameInfoServices::Get().GetCurrentProfileConfig();
    if (!config) return;
    // Here the caller's flag picks the table, not the seat's type as in SavePlayerPreferences.
    const std::string key = local ? std::string(kPlayerPreferences) : AiPreferencesKey(index);
    config->PushTable(key.c_str());
    ApplyPlayerPreferences(*config, index, useStored);
    config->PopTable();
}

// Expects the preference table to be pushed already. With useStored, race and team colour come
// from that table; without it the seat keeps its race and gets the colour of the race's first
// scheme.
void GameInfo::ApplyPlayerPreferences(LuaConfig& config, uint32_t index, bool useStored)
{
    CheckIndex(index);
    GameInfoPlayer& seat = m_players[index];
    std::string race = seat.race;
    if (useStored) {
        // Cleared so that the seat's present race cannot pass for a stored one.
        race.clear();
        LCGetString(config, "race", race);
    }
    GameInfoServices& services = GameInfoServices::Get();
    RaceInterface* races = services.GetRaceInterface();
    if (!races) return;
    const int32_t position = races->FindRaceByName(race.c_str());
    // One unsigned comparison rejects both ends: a position of -1 becomes 4294967295, which is
    // past the race count. The seat is still unchanged at this point.
    if (static_cast<uint32_t>(position) >= static_cast<uint32_t>(races->GetRaceCount())) return;
    seat.race = race;
    seat.randomRace = false;
    if (useStored) {
        char16_t force[kForceNameSize] = {};
        LCGetWString(config, "force_name", force, kForceNameSize);
        seat.teamColour = services.GetTeamColourForForce(force);
        return;
    }
    // When the race has no scheme, the seat keeps the team colour it had.
    std::vector<std::u16string> schemes;
    services.CollectSchemesForRace(seat.race, false, schemes);
    if (!schemes.empty()) seat.teamColour = services.GetTeamColourForForce(schemes.front());
}

void GameInfo::SaveGamePreferences(const char* modName) const
{
    LuaConfig* config = GameInfoServices::Get().GetCurrentProfileConfig();
    if (!config) return;
    const std::string key = GamePreferencesKey(modName);
    // The entries are numbered, so the old table has to go first: saving two conditions over three
    // would otherwise leave win_condition3 behind.
    config->ClearVariable(key.c_str());
    config->PushTable(key.c_str());

    config->PushTable("win_conditions");
    for (size_t i = 0; i < m_winConditions.size(); ++i) {
        // Conditions are numbered from 1 and options from 0. The loader walks the entries without
        // parsing these names.
        const std::string name = "win_condition" + std::to_string(i + 1);
        config->PushTable(name.c_str());
        // A signed id is stored as unsigned and cast back on loading, so -1 travels as 4294967295.
        LCSetULongBigNumberSafe(*config, "id", static_cast<uint32_t>(m_winConditions[i]));
        config->PopTable();
    }
    config->PopTable();

    config->PushTable("options");
    for (size_t i = 0; i < m_options.size(); ++i) {
        const std::string name = "option" + std::to_string(i);
        config->PushTable(name.c_str());
        LCSetULongBigNumberSafe(*config, "id", static_cast<uint32_t>(m_options[i].id));
        LCSetULongBigNumberSafe(*config, "choice", m_options[i].choice);
        config->PopTable();
    }
    config->PopTable();

    LCSetInt(*config, "team_type", static_cast<int32_t>(m_teamType));
    LCSetULong(*config, "num_teams", m_numTeams);
    config->PopTable();
}

void GameInfo::LoadGamePreferences(const char* modName)
{
    LuaConfig* config = GameInfoServices::Get().GetCurrentProfileConfig();
    if (!config) return;
    const std::string key = GamePreferencesKey(modName);
    if (!PushIfTable(*config, key.c_str())) return;

    if (PushIfTable(*config, "win_conditions")) {
        std::vector<int32_t> ids;
        for (auto it = config->IterateBegin(); it != config->IterateEnd(); ++it) {
            const std::string name = it.GetName();
            config->PushTable(name.c_str());
            uint32_t id = 0;
            LCGetULongBigNumberSafe(*config, "id", id);
            config->PopTable();
            ids.push_back(static_cast<int32_t>(id));
        }
        // The stored conditions replace the whole list, unlike the options below, which are
        // merged.
        SetWinConditions(ids);
        config->PopTable();
    }

    if (PushIfTable(*config, "options")) {
        // Starts from the current options, so those the profile lacks keep their choice. Current
        // {1:0, 2:3} with stored {2:5, 7:1} gives {1:0, 2:5, 7:1}.
        std::vector<GameOption> options = m_options;
        for (auto it = config->IterateBegin(); it != config->IterateEnd(); ++it) {
            const std::string name = it.GetName();
            config->PushTable(name.c_str());
            uint32_t id = 0;
            uint32_t choice = 0;
            LCGetULongBigNumberSafe(*config, "id", id);
            LCGetULongBigNumberSafe(*config, "choice", choice);
            config->PopTable();
            bool replaced = false;
            for (GameOption& option : options) {
                if (option.id == static_cast<int32_t>(id)) {
                    option.choice = choice;
                    replaced = true;
                    break;
                }
            }
            if (!replaced) options.push_back({static_cast<int32_t>(id), choice});
        }
        SetOptions(options);
        config->PopTable();
    }

    int32_t teamType = 0;
    // Without a stored team_type, num_teams is not read either and both settings stay as they are.
    if (LCGetInt(*config, "team_type", teamType)) {
        uint32_t numTeams = 2;
        LCGetULong(*config, "num_teams", numTeams);
        // At most half the players, but never below 2, since the lower limit is applied last: with
        // 8 players a stored 6 becomes 4, and with 3 players the half is 1 and the result 2.
        const uint32_t half = GetPlayerCount() / 2;
        if (half < numTeams) numTeams = half;
        m_numTeams = numTeams < 2 ? 2 : numTeams;
        m_teamType = static_cast<TeamType>(teamType);
    }
    config->PopTable();
}
