/*
 * Gives scripts the local player's id and index, named variables in the current player profile,
 * and changes to a player's team colour, colour switching and blueprint precaching. Register binds
 * the functions and stores the binding objects in the library, and Unregister clears them again.
 * The local player lookups start from the running game of ApplicationServices, the variable
 * functions from CurrentProfile. Both variable functions work in one table of the profile's
 * config, entered through EnteredTable. Several failures reach the script as a thrown LuaBinding
 * exception instead of a return value.
 */
#include "Src/Lua/ScriptLibraries.h"

#include <cstdint>

#include "Engine/Script/LuaBinding.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Script/LuaTypedBinding.h"
#include "Engine/Sim/LuaSimBinding.h"
#include "Engine/Sim/Player.h"
#include "Engine/Sim/World.h"
#include "Src/GameObj/ApplicationServices.h"
#include "Src/GameObj/GameObj.h"
#include "Src/GameSetup/GameInfo.h"
#include "Src/GameSetup/PlayerProfile.h"

namespace {

constexpr const char* kProfileVarTable = "CustomZarvVars";

GameObj* RunningGame()
{
    ApplicationServices* app = ApplicationServices::Instance();
    return app ? app->GetRunningGameObj() : nullptr;
}

// The local player, or the player of the description's local slot.
Player* LocalPlayer()
{
    GameObj* game = RunningGame();
    if (game == nullptr) return nullptr;
    if (Player* player = game->GetLocalPlayer()) return player;
    return game->GetLocalSimPlayer();
}

// Without a local player the script gets Player::InvalidID, where GetLocalPlayerIndex throws.
int GetLocalPlayerID()
{
    const Player* player = LocalPlayer();
    return player ? player->GetID() : Player::InvalidID;
}

int GetLocalPlayerIndex()
{
    const Player* player = LocalPlayer();
    if (player == nullptr || player->GetID() == Player::InvalidID) {
        LuaBinding::Exception::ThrowMessage("Could not find local player");
    }
    // RunningGame cannot be null here: LocalPlayer finds a player only through a running game.
    const World* world = RunningGame()->GetWorld();
    const size_t count = world ? world->GetPlayerCount() : 0;
    // The index is the player's place in the world's list, matched by id: with ids 1000, 1001,
    // 1002 and local id 1001 the loop stops at 1. Without a match it ends at count.
    size_t index = 0;
    while (index < count && world->GetPlayerAt(index)->GetID() != player->GetID()) ++index;
    return static_cast<int>(index);
}

// Throws instead of returning null, so callers use the reference without a check.
PlayerProfile& CurrentProfile()
{
    PlayerProfileMan* profiles = GetPlayerProfileMan();
    PlayerProfile* profile = profiles ? profiles->GetCurrentProfile() : nullptr;
    if (profile == nullptr) LuaBinding::Exception::ThrowMessage("There is no current profile selected");
    return *profile;
}

// Leaves the entered table on every path, also when an error unwinds.
class EnteredTable {
public:
    EnteredTable(LuaConfig& config, const char* name) : m_config(config) { m_config.PushTable(name); }
    EnteredTable(LuaConfig& config, const LuaConfig::RefTable& table) : m_config(config) { m_config.PushTable(table); }
    ~EnteredTable() { m_config.PopTable(); }
    EnteredTable(const EnteredTable&) = delete;
    EnteredTable& operator=(const EnteredTable&) = delete;

private:
    LuaConfig& m_config;
};

void SetVar(const char* name, const char* value)
{
    PlayerProfile& profile = CurrentProfile();
    {
        // The inner block pops the table before Save runs, so the config has left it when the
        // profile is saved.
        EnteredTable table(profile.GetConfig(), kProfileVarTable);
        profile.GetConfig().SetString(name, value);
    }
    profile.Save(); // a failed save keeps the value in memory and traces
}

void PlayerTeamColor(Player* player, const char* name)
{
    ApplicationServices* app = ApplicationServices::Instance();
    GameInfo* info = app ? app->GetAppGameInfo() : nullptr;
    // A player without a slot of the description has no colour to force.
    const int32_t slot = info ? info->FindPlayerBySimId(static_cast<uint64_t>(player->GetID())) : -1;
    // The sign is tested first: without a GameInfo the slot is -1, and the condition ends before
    // info is dereferenced.
    if (slot < 0 || static_cast<uint32_t>(slot) >= info->GetPlayerCount()) {
        LuaBinding::Exception::ThrowMessage("Player's team colour couldn't be forced '%s'", name);
    }
    info->GetPlayer(static_cast<uint32_t>(slot)).armyName = name;
}

void ForceAutoSwitchTeamColor(Player* player, bool on)
{
    if (player == nullptr) LuaBinding::Exception::ThrowMessage("Player's auto switch team colour couldn't be forced");
    player->SetAutoSwitchTeamColour(on);
}

void DoNotPrecache(Player* player, LuaConfig::RefTable blueprints)
{
    lua_State* context = LuaBinding::GetContext();
    LuaConfig* config = LuaConfig::GetLC(context);
    if (config == nullptr) config = LuaConfig::GetParentLC(context);
    if (config == nullptr) LuaBinding::Exception::ThrowMessage("Player_DoNotPrecache: Invalid EBPs table!");
    EnteredTable table(*config, blueprints);
    std::string name;
    // An error part way stops the loop, but names already handed to the player are not taken back.
    for (auto it = config->IterateBegin(); it != config->IterateEnd(); ++it) {
        if (it.GetType() != LuaConfig::TypeString || !config->GetString(it.GetName(), name)) {
            LuaBinding::Exception::ThrowMessage("Player_DoNotPrecache: Invalid EBPs table!");
        }
        if (!player->DoNotPrecache(name.c_str())) {
            LuaBinding::Exception::ThrowMessage("Player_DoNotPrecache: EBP '%s' does not exist!", name.c_str());
        }
    }
}

// Signature is given explicitly because it decides how the Lua arguments are read; it cannot be
// deduced from a lambda.
template <class Signature, class Function>
void Bind(LuaLibrary& library, LuaConfig& config, const char* name, Function function)
{
    library.StoreLuaBindingObj(config,
                               LuaBinding::MakeObj<Signature>(config, name, std::function<Signature>(function)));
}

} // namespace

const char* LuaGameMisc::GetVar(const char* name)
{
    // The text is held in a member because the script binding gets a bare pointer: it outlives
    // this call and lasts until the next one clears it.
    m_varResult.clear();
    PlayerProfile& profile = CurrentProfile();
    EnteredTable table(profile.GetConfig(), kProfileVarTable);
    // A missing name is stored empty (saved with the profile's next save).
    if (!profile.GetConfig().GetString(name, m_varResult)) profile.GetConfig().SetString(name, "");
    return m_varResult.c_str();
}

bool LuaGameMisc::Register(LuaConfig& config)
{
    Bind<int()>(*this, config, "Tut_GetLocalPlayerIndex", GetLocalPlayerIndex);
    Bind<int()>(*this, config, "Misc_GetLocalPlayerID", GetLocalPlayerID);
    Bind<void(const char*, const char*)>(*this, config, "PlayerProfile_SetVar", SetVar);
    // The lambda holds `this`, so the library has to outlive the binding.
    Bind<const char*(const char*)>(*this, config, "PlayerProfile_GetVar",
                                   [this](const char* name) { return GetVar(name); });
    Bind<void(Player*, const char*)>(*this, config, "Misc_PlayerTeamColor", PlayerTeamColor);
    Bind<void(Player*, bool)>(*this, config, "Misc_ForceAutoSwitchTeamColor", ForceAutoSwitchTeamColor);
    Bind<void(Player*, LuaConfig::RefTable)>(*this, config, "Player_DoNotPrecache", DoNotPrecache);
    return true;
}

bool LuaGameMisc::Unregister(LuaConfig& config)
{
    ClearLuaBindingObj(config);
    return true;
}
