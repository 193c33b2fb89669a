/*
 * Binds C++ functions into Lua for scripts and the developer console, and wires whole script
 * libraries into and out of the mission and global Lua states. BindFunctions fills the
 * "gameobj_game" library with a basic set, then a second set when IsDevMode holds. Functions that
 * need the game look it up on each call through RunningGame and keep no pointer to it; without one
 * they return a neutral value, print a line, throw a message or skip the game's part. The register
 * and unregister functions at the end work in pairs over shared name tables, so a name added to a
 * table is handled on both sides.
 */
#include "Src/GameObj/LLGameObj_Game.h"

#include "Engine/Script/GlobalLua.h"

#include "Cross/RenderAnim/AnimatorBlueprint.h"
#include "Engine/Loc/Localizer.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Script/LuaTypedBinding.h"
#include "Engine/Sim/Entity.h"
#include "Engine/Sim/LuaRulesProfiler.h"
#include "Engine/Sim/LuaSimBinding.h"
#include "Engine/Sim/Player.h"
#include "Engine/Sim/Squad.h"
#include "Engine/Sim/World.h"
#include "Engine/Sim/Zarv.h"
#include "Engine/Util/LogFile.h"
#include "Engine/Win/Format.h"
#include "Simulation/SimFactories.h"
#include "Src/GameObj/ApplicationServices.h"
#include "Src/GameObj/GameAI.h"
#include "Src/GameObj/GameLuaLinks.h"
#include "Src/GameObj/GameObj.h"
#include "Src/GameObj/GameObjChat.h"
#include "Src/GameObj/GameRecorder.h"
#include "Src/GameObj/SimulationController.h"
#include "Src/GameSetup/GameInfo.h"
#include "Src/GameSetup/GameInfoOnline.h"
#include "Src/GameSetup/ModInterface.h"
#include "Mods/ModApi/ModGameInterfaces.h"

#include <lua.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The developer's scripts of this library hand entities over as light
// userdata (nil for none), not by id as the mission scripts do.
struct ScriptEntityHandle {
    Entity* entity = nullptr;
};

// Teaches the binding layer to read a ScriptEntityHandle argument, the parameter type of
// "Misc_ReloadSimVisScript".
template <>
struct LuaBinding::ParmTraits<ScriptEntityHandle> {
    static constexpr const char* kTypeName = "unknown";
    // Nil counts as success with a null entity, so the bound function has to test for null itself.
    // Other types, full userdata included, return false and leave `value` untouched. Light
    // userdata carries no type of its own, so the script must pass a pointer that really is an
    // Entity.
    static bool Pop(ScriptEntityHandle& value, lua_State* state, int index)
    {
        if (lua_isnil(state, index)) {
            value.entity = nullptr;
            return true;
        }
        if (!lua_islightuserdata(state, index)) return false;
        value.entity = static_cast<Entity*>(lua_touserdata(state, index));
        return true;
    }
};

namespace {
// The mission-script state's libraries, in registration order.
const char* const kZarvLibraryNames[] = {
    "lualib_quon", "luacameralib", "luaanimatorlib", "lib_localizer", "Sound", LUALIB_DEBUGGER, "luanisletlib",
};
const char* const kGameMiscLibraryName = "game_misc";
} // namespace

// The functions live in a namespace of their own: the library's sources are
// compiled in shared batches.
namespace GameObjLua {
namespace {

// The longest display name a saved game keeps, and the size of the buffer
// that receives the file's base name.
constexpr size_t kSaveTitleLength = 256;
constexpr size_t kSaveNameSize = 256;
// A script's "switchplayer" and "Cpu_ControlLocalPlayer" hand the player the
// user leaves to the computer at this level.
constexpr int32_t kSwitchAILevel = 1;
// The reason code of a developer's kick-out, as the match service gets it.
constexpr int32_t kKickoutReasonCode = 10;

// Null both before the application services exist and while no game runs; callers need not tell
// the two apart.
GameObj* RunningGame()
{
    ApplicationServices* app = ApplicationServices::Instance();
    return app ? app->GetRunningGameObj() : nullptr;
}

bool IsDevMode()
{
    ApplicationServices* app = ApplicationServices::Instance();
    return app != nullptr && app->IsDevMode();
}

// Null whenever RunningGame is null, so one test in the caller covers a missing game and a missing
// controller.
SimulationController* RunningController()
{
    GameObj* game = RunningGame();
    return game ? game->GetSimulationController() : nullptr;
}

// Prints the text through the state's own "print" (the developer console
// shows what the global state prints). A failing print is dropped: the
// functions report through printed lines and never raise for them.
void LuaPrint(LuaConfig& config, const std::string& text)
{
    lua_State* state = config.GetState();
    // The stack height is remembered because three outcomes leave different things behind: a
    // non-function "print" stays on the stack, a failed call leaves its error message, and a
    // successful one leaves nothing. Restoring the height at the end covers them all.
    const int top = lua_gettop(state);
    lua_getglobal(state, "print");
    if (lua_isfunction(state, -1)) {
        // Pushed with its length, so text holding zero bytes reaches "print" whole.
        lua_pushlstring(state, text.data(), text.size());
        lua_pcall(state, 1, 0, 0);
    }
    lua_settop(state, top);
}

// Signature has to be spelled out at each call, since it cannot be deduced from a plain function
// or a lambda through std::function. It also fixes how the Lua arguments and the result are
// converted. The binding object is handed to the library, whose Unregister clears it again.
template <class Signature>
void Bind(LuaLibrary& library, LuaConfig& config, const char* name, std::function<Signature> function)
{
    library.StoreLuaBindingObj(config, LuaBinding::MakeObj<Signature>(config, name, std::move(function)));
}

// ---- always bound

void RulesProfilerActivate(bool on)
{
    LuaRulesProfiler::Activate(on);
}

bool RulesProfilerIsActive()
{
    return LuaRulesProfiler::IsRunning();
}

// Saves under the given title and returns the file's base name, or an empty string when there are
// no services or the save fails. A script can therefore test the result for emptiness; the printed
// line appears only on success.
std::string SaveGame(LuaConfig& config, const char* title)
{
    LocString wide = Localizer::String2LocString(title);
    // Counts characters of the converted text, not bytes of the script's string: a title of 300 is
    // cut to its first 256, and one of 256 stays whole.
    if (wide.size() > kSaveTitleLength) wide.text.resize(kSaveTitleLength);
    // The buffer outlives the call: its text is what the script gets back.
    static char s_fileName[kSaveNameSize];
    s_fileName[0] = '\0';
    ApplicationServices* app = ApplicationServices::Instance();
    if (app != nullptr && app->SaveRunningGame(wide.c_str(), s_fileName, sizeof(s_fileName))) {
        // Forces a terminator in the last place, so the name is at most 255 characters even if the
        // callee filled the whole buffer.
        s_fileName[sizeof(s_fileName) - 1] = '\0';
        LuaPrint(config, Win::Format("Savegame '%s' saved.", s_fileName));
    } else {
        // A failed save may have written part of a name; clearing it keeps the empty result a
        // reliable sign of failure.
        s_fileName[0] = '\0';
    }
    return s_fileName;
}

void AbortGame()
{
    if (GameObj* game = RunningGame()) game->AbortGame(false);
}

// Returns Player::InvalidID both without a game and in a game that has no local player yet.
int GetLocalPlayer()
{
    GameObj* game = RunningGame();
    const Player* player = game ? game->GetLocalPlayer() : nullptr;
    return player ? player->GetID() : Player::InvalidID;
}

// Joins all lines, each ended by a newline, and prints them in one call. Without a game the text
// is empty, and the print still happens.
void ListPlayers(LuaConfig& config)
{
    std::vector<std::string> lines;
    if (GameObj* game = RunningGame()) game->ListPlayers(lines);
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    LuaPrint(config, text);
}

// True in an online session and also while a recording plays back, even with no session active.
// Unlike its neighbours it throws without a game, so a script cannot mistake "no game yet" for
// "not a network game".
bool IsNetworkGame()
{
    GameObj* game = RunningGame();
    if (game == nullptr) LuaBinding::Exception::ThrowMessage("GameObj does not exist yet");
    const GameRecorder* recorder = game->GetGameRecorder();
    return IsNetworkSessionActive() || (recorder != nullptr && recorder->IsPlayingBack());
}

// ---- developer mode

void ZarvDoFile(const char* path)
{
    GameObj* game = RunningGame();
    World* world = game ? game->GetWorld() : nullptr;
    // Does nothing when no world runs; the script is not told.
    if (world != nullptr) world->GetZarv().LoadScript(path);
}

void ZarvDoString(const char* text)
{
    GameObj* game = RunningGame();
    World* world = game ? game->GetWorld() : nullptr;
    // The script state reports a failing text itself; the caller gets nothing.
    if (world != nullptr) world->GetZarv().GetState().RunString(text);
}

// Reloads the attributes of the blueprint's visual, not of the one entity passed in, from the
// model path the visual already holds. A null entity, a missing factory or a blueprint without a
// visual ends the call quietly.
void ReloadSimVisScript(ScriptEntityHandle handle)
{
    Entity* entity = handle.entity;
    if (entity == nullptr) return;
    EntityFactoryImp* factory = GetEntityFactory();
    AnimatorBlueprint* visual = factory ? factory->GetVisualBlueprint(entity->GetBlueprint()) : nullptr;
    if (visual != nullptr) AnimatorBlueprint::LoadAttributes(*visual, visual->GetModelPath().c_str());
}

// Hands the user another player by zero-based index. Both failures are thrown as messages to the
// script, and the world is tested first because the index check needs its player count.
void SwitchPlayer(unsigned long index)
{
    GameObj* game = RunningGame();
    World* world = game ? game->GetWorld() : nullptr;
    if (world == nullptr) LuaBinding::Exception::ThrowMessage("Can't switch local player if simulation is inactive");
    // With four players, 0 to 3 pass and 4 throws. A world can only have come from a game, so
    // `game` needs no test of its own below.
    if (index >= world->GetPlayerCount()) LuaBinding::Exception::ThrowMessage("Invalid index for player switching");
    // A refused switch is traced by the game; the script goes on.
    game->ChangeLocalPlayer(world->GetPlayerAt(index), kSwitchAILevel, false, 1);
}

void SetSimRate(float rate)
{
    if (SimulationController* controller = RunningController()) controller->SetSimRate(rate);
}

// A result of 0 can mean that no controller runs, not just a rate of zero.
float GetSimRate()
{
    SimulationController* controller = RunningController();
    return controller ? controller->GetSimRate() : 0.0f;
}

// Toggles: the request is the opposite of the current state.
void SetSimPause(LuaConfig& config)
{
    GameObj* game = RunningGame();
    if (game == nullptr) return;
    game->RequestPause(!game->IsPaused());
    // Reads the state again after the request, so the line reports what the game says it is, not
    // what was asked for.
    LuaPrint(config, Win::Format("Simulation is now %s", game->IsPaused() ? "paused" : "running"));
}

// The chat object decides here: without one the text is not sent and the script's state prints
// why.
void NetSay(LuaConfig& config, const char* text)
{
    GameObj* game = RunningGame();
    GameObjChat* chat = game ? game->GetChat() : nullptr;
    if (chat == nullptr) {
        LuaPrint(config, "netsay: no network session active");
        return;
    }
    chat->SendChat(false, Localizer::String2LocString(text).text);
}

// Checks run from the general to the particular: an active session, then the host role, then a
// peer of that id in the game's player list. Each failed check prints its own line and stops, so
// RemovePeer is reached only by the host and only for a listed peer.
void NetKickout(LuaConfig& config, unsigned long peer)
{
    NetworkSessionState* session = GetNetworkSessionState();
    if (session == nullptr || !IsNetworkSessionActive()) {
        LuaPrint(config, "kickout: no network session active");
        return;
    }
    if (!session->IsHost()) {
        LuaPrint(config, "kickout: only host can kickout");
        return;
    }
    // Scripts name a peer by the low half of its id.
    const uint64_t peerId = static_cast<uint32_t>(peer);
    GameObj* game = RunningGame();
    const GameInfo* info = game ? game->GetGameInfo() : nullptr;
    // Stays false when there is no game info, so that case ends in the same "can't find peer" line
    // as an unknown id.
    bool found = false;
    for (uint32_t i = 0; info != nullptr && i < info->GetPlayerCount() && !found; ++i) {
        const GameInfoPlayer& slot = info->GetPlayerConst(i);
        // A matching key alone is not enough: the slot must also be of one of these three types,
        // so a slot of another type that happens to hold the same key is passed over.
        const bool human =
            slot.type == PlayerType::Human || slot.type == PlayerType::Remote || slot.type == PlayerType::Observer;
        found = human && slot.peerKey == peerId;
    }
    if (!found) {
        LuaPrint(config, Win::Format("kickout: can't find peer %d", static_cast<int32_t>(peerId)));
        return;
    }
    session->RemovePeer(peerId, kKickoutReasonCode, "net_kickout");
}

// Writes one row for each squad that has no entities left, with the first script group found to
// hold it, its blueprint, its owner and a count. Without a world the file holds just the heading
// row.
void ListDespawns()
{
    static int s_fileNumber = 0;
    // Raised before the file is created, so the first call writes despawndump1.csv and a failed
    // creation still uses up its number.
    ++s_fileNumber;
    // Numbered by the run's own count, so each call writes a file of its own.
    const std::string name = Win::Format("despawndump%d.csv", s_fileNumber);
    LogFile file;
    if (!file.CreateWithName(name.c_str())) return;
    file.puts("sgroup, bp, player, entities");
    GameObj* game = RunningGame();
    World* world = game ? game->GetWorld() : nullptr;
    if (world != nullptr) {
        const auto& groups = world->GetZarv().GetSGroupManager().GetGroups();
        world->ForEachSquad([&](const Squad& squad) {
            if (!squad.GetEntities().empty()) return;
            // Points into the group table's own key once a match is found, which is enough because
            // the row is written before the lambda returns. A squad in no group gets an empty
            // first column; one in several groups is listed under the first in the table's order.
            const char* groupName = "";
            for (const auto& [groupKey, group] : groups) {
                if (group.Exists(squad.GetID())) {
                    groupName = groupKey.c_str();
                    break;
                }
            }
            const Player* owner = squad.GetOwner();
            const std::u16string ownerName = owner ? owner->GetName() : std::u16string();
            // Squads keep no group of despawned entities yet: none to count.
            file.printf("%s, %s, %S, %d", groupName, squad.GetBlueprintName(), ownerName.c_str(), 0);
        });
    }
    file.Close();
}

// Hands the local player to the computer. It refuses during a network session and when the AI
// manager is missing or disabled; otherwise the result is whatever ChangeLocalPlayer reports.
bool CpuControlLocalPlayer()
{
    if (IsNetworkSessionActive()) return false;
    GameObj* game = RunningGame();
    const GameAI* ai = game ? game->GetAIManager() : nullptr;
    if (ai == nullptr || !ai->IsEnabled()) return false;
    // Passes the current local player as the new one, so the user's seat stays the same;
    // SwitchPlayer calls the same method with a different player and the third argument false.
    return game->ChangeLocalPlayer(game->GetLocalPlayer(), kSwitchAILevel, true, 0);
}

// Passes the six values on in the order the script gave them; without a running controller they
// are dropped, not kept for a later one.
void SimSpeedControllerParameters(unsigned int sampleWindow, unsigned int minQueue, float maxPeriodFactor,
                                  float periodDownGain, float minPeriodFactor, float periodUpGain)
{
    if (SimulationController* controller = RunningController()) {
        controller->SetSpeedControllerParameters(static_cast<int32_t>(sampleWindow), static_cast<int32_t>(minQueue),
                                                 maxPeriodFactor, periodDownGain, minPeriodFactor, periodUpGain);
    }
}

void NetSetLatency(unsigned int latency)
{
    (void)latency;
}

} // namespace

// The always-bound functions, then those of developer mode, in this order.
void BindFunctions(LuaLibrary& library, LuaConfig& config)
{
    // The lambdas capture this pointer by value to print through the right state, so `config` must
    // outlive the bindings made here.
    LuaConfig* lc = &config;
    Bind<void(bool)>(library, config, "RulesProfiler_Activate", RulesProfilerActivate);
    Bind<bool()>(library, config, "RulesProfiler_IsActive", RulesProfilerIsActive);
    Bind<std::string(const char*)>(library, config, "save", [lc](const char* title) { return SaveGame(*lc, title); });
    Bind<void()>(library, config, "abortgame", AbortGame);
    Bind<int()>(library, config, "getlocalplayer", GetLocalPlayer);
    Bind<void()>(library, config, "listplayers", [lc] { ListPlayers(*lc); });
    Bind<bool()>(library, config, "isnetworkgame", IsNetworkGame);
    // Asked once, at registration. A later change of the mode neither adds nor removes functions
    // until the library is registered again.
    if (!IsDevMode()) return;

    Bind<void(const char*)>(library, config, "Zarv_DoFile", ZarvDoFile);
    Bind<void(const char*)>(library, config, "Zarv_DoString", ZarvDoString);
    Bind<void(ScriptEntityHandle)>(library, config, "Misc_ReloadSimVisScript", ReloadSimVisScript);
    Bind<void(unsigned long)>(library, config, "switchplayer", SwitchPlayer);
    Bind<void(float)>(library, config, "setsimrate", SetSimRate);
    Bind<float()>(library, config, "getsimrate", GetSimRate);
    Bind<void()>(library, config, "setsimpause", [lc] { SetSimPause(*lc); });
    Bind<void(const char*)>(library, config, "net_say", [lc](const char* text) { NetSay(*lc, text); });
    Bind<void(unsigned long)>(library, config, "net_kickout", [lc](unsigned long peer) { NetKickout(*lc, peer); });
    Bind<void()>(library, config, "listdespawns", ListDespawns);
    Bind<bool()>(library, config, "Cpu_ControlLocalPlayer", CpuControlLocalPlayer);
    Bind<void(unsigned int, unsigned int, float, float, float, float)>(library, config, "SimSpeedControllerParameters",
                                                                       SimSpeedControllerParameters);
    Bind<void(unsigned int)>(library, config, "NetSetLatency", NetSetLatency);
}

} // namespace GameObjLua

bool LLGameObj_Game::Register(LuaConfig& config)
{
    GameObjLua::BindFunctions(*this, config);
    return true;
}

bool LLGameObj_Game::Unregister(LuaConfig& config)
{
    // Clears whatever was bound for this state, so it needs no second list of names and no
    // knowledge of the mode in force at registration.
    ClearLuaBindingObj(config);
    return true;
}

// Names come first and attachments second, so the libraries are in the state before the game's
// objects are linked to them. Without GameLuaLinks the names stay registered and nothing is
// attached. A null `world` is passed on, with a null event system.
void RegisterZarvLibraries(LuaConfig& config, World* world, void* cameraController)
{
    for (const char* name : kZarvLibraryNames) {
        config.RegisterLibrary(name);
    }
    GameLuaLinks* links = GameLuaLinks::Get();
    if (links == nullptr) return;
    Zarv* events = world ? &world->GetZarv() : nullptr;
    links->AttachCamera(cameraController, events);
    links->AttachAnimator(events);
    links->AttachNISlet(world, cameraController);
    links->AttachSound(world);
}

// Needs neither the world nor the camera, so it can run without them. The names are taken out even
// when GameLuaLinks is already gone.
void UnregisterZarvLibraries(LuaConfig& config)
{
    for (const char* name : kZarvLibraryNames) {
        config.DeRegisterLibrary(name);
    }
    GameLuaLinks* links = GameLuaLinks::Get();
    if (links == nullptr) return;
    links->DetachAnimator();
    links->DetachCamera();
    links->DetachNISlet();
    links->DetachSound();
}

void RegisterGameMiscLibrary(LuaConfig& config)
{
    config.RegisterLibrary(kGameMiscLibraryName);
}

void UnregisterGameMiscLibrary(LuaConfig& config)
{
    config.DeRegisterLibrary(kGameMiscLibraryName);
}

namespace {
// Used for both registering and deregistering in developer mode. "game_misc" is in this table too,
// apart from its own pair of functions above.
constexpr const char* kDeveloperGameLibraryNames[] = {"Sound",     "simvis",      "GameEngine",
                                                      "game_misc", "lualib_quon", "luacameralib"};
} // namespace

namespace {
// The current mod's AI interface, or null without a running mod game.
AIInterface* CurrentAIInterface()
{
    // Looked up afresh on each call, so registering and unregistering each see the interface that
    // is current at that moment.
    ModInterface* mods = ModInterface::Instance();
    return mods ? mods->GetAIInterface() : nullptr;
}
} // namespace

// `developerMode` governs the extra libraries and the mod's functions here, while BindFunctions
// asks IsDevMode itself for the contents of "gameobj_game"; the two should agree.
void RegisterGameLuaLibraries(bool developerMode, void* cameraController, Zarv* events)
{
    if (!GlobalLua::IsInitialized()) return;
    LuaConfig& state = GlobalLua::GetState();
    // The developer's lines name the running world's players.
    SimScriptWorld::Attach(state, events ? events->GetWorld() : nullptr);
    state.RegisterLibrary(LLGameObj_Game::kName);
    if (!developerMode) return;
    for (const char* name : kDeveloperGameLibraryNames) state.RegisterLibrary(name);
    if (GameLuaLinks* links = GameLuaLinks::Get()) links->AttachCamera(cameraController, events);
    ModInterface* mods = ModInterface::Instance();
    GameRulesInterface* rules = mods ? mods->GetGameRulesInterface() : nullptr;
    // The rules register before the AI, and their debug and cheat functions after it. Either
    // interface may be missing without holding back the other.
    if (rules != nullptr) rules->RegisterLua(state);
    if (AIInterface* ai = CurrentAIInterface()) ai->RegisterLua(state);
    if (rules != nullptr) {
        rules->RegisterDebugLua(state);
        rules->RegisterCheatLua(state);
    }
}

// Pass the same `developerMode` as at registration: after registering with true, a call with false
// returns early and leaves the developer libraries and the camera link in place.
void UnregisterGameLuaLibraries(bool developerMode)
{
    if (!GlobalLua::IsInitialized()) return;
    LuaConfig& state = GlobalLua::GetState();
    SimScriptWorld::Detach(state);
    state.DeRegisterLibrary(LLGameObj_Game::kName);
    if (!developerMode) return;
    for (const char* name : kDeveloperGameLibraryNames) state.DeRegisterLibrary(name);
    if (GameLuaLinks* links = GameLuaLinks::Get()) links->DetachCamera();
    ModInterface* mods = ModInterface::Instance();
    GameRulesInterface* rules = mods ? mods->GetGameRulesInterface() : nullptr;
    if (rules != nullptr) rules->UnregisterLua(state);
    if (AIInterface* ai = CurrentAIInterface()) ai->UnregisterLua(state);
    if (rules != nullptr) rules->UnregisterDebugLua(state);
}

// Here the mode is only handed on to the mod's UI; it does not decide whether the UI registers, as
// it does for the rules and the AI.
void RegisterGameUILua(bool developerMode)
{
    if (!GlobalLua::IsInitialized()) return;
    ModInterface* mods = ModInterface::Instance();
    if (GameUIInterface* ui = mods ? mods->GetGameUIInterface() : nullptr) {
        ui->RegisterLua(GlobalLua::GetState(), developerMode);
    }
}

void UnregisterGameUILua(bool developerMode)
{
    if (!GlobalLua::IsInitialized()) return;
    ModInterface* mods = ModInterface::Instance();
    // Asks for the UI again, so the mod interface must still be present at unload for its
    // functions to be taken out.
    if (GameUIInterface* ui = mods ? mods->GetGameUIInterface() : nullptr) {
        ui->UnregisterLua(GlobalLua::GetState(), developerMode);
    }
}
