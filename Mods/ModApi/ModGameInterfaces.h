#pragma once
// The sub-interfaces of a game-rules library (see ModDllInterface.h): races,
// options and win conditions; the campaign; the running game with its rules,
// user interface, AI, terrain types and scenario facts; team colours; scores.
//
// Positions, counts and ids are 32-bit signed, option choices 32-bit
// unsigned. Names are narrow NUL-terminated texts owned by the library and
// valid while it stays loaded. Texts shown to the player are LocString.
// Each interface grows as the subsystems that call it are built; the program
// and the libraries always compile against this one header.
#include "Engine/Loc/LocString.h"
#include "Mods/ModApi/AIPlayer.h"
#include "Mods/ModApi/CampaignInterface.h" // the campaign (its own header: it is large)

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class Chunky;
class CommandInterface;
class CRCBlock;
class SimTerrain;
class Zarv;
class LuaConfig;
class EntityMeleeInterface;      // the game's melee visuals
class ParticleTunablesInterface; // the game's particle settings
class World;
class Player;
class Entity;
class RulesVisualHook; // Engine/Sim/RulesVisualHook.h
class Squad;
class EntityController;
class SquadController;
class EntityBlueprint;
class SquadBlueprint;
class EntityFilter;
class WorldCommandTarget;
namespace Plat {
struct InputEvent;
}

// Races, game options and win conditions.
class RaceInterface {
public:
    // The tutorial scenario's name; "" when the mod has none.
    virtual const char* GetTutorialScenarioName() = 0;

    virtual int32_t GetOptionCount() = 0;
    virtual int32_t GetOptionID(int32_t position) = 0;
    virtual void GetOptionName(int32_t optionId, LocString& out) = 0;
    virtual int32_t GetChoiceCount(int32_t optionId) = 0;
    // The choice a new game description starts the option with.
    virtual uint32_t GetDefaultChoice(int32_t optionId) = 0;
    virtual bool IsChoiceValid(int32_t optionId, uint32_t choice) = 0;
    virtual void GetChoiceText(int32_t optionId, uint32_t choice, LocString& out) = 0;

    // 0 AutoTeams, 1 FreeForAll, 2 ChosenTeams, 3 RandomTeams.
    virtual int32_t GetDefaultTeamMode() = 0;
    // Fills the (empty) list with the ids a new game description starts with.
    virtual void GetDefaultWinConditions(std::vector<int32_t>& ids) = 0;

    virtual int32_t GetWinConditionCount() = 0;
    // Null or "" for a position that holds no win condition.
    virtual const char* GetWinConditionName(int32_t position) = 0;
    virtual int32_t GetWinConditionID(int32_t position) = 0;
    // Always added to a game's list (the host may not change it).
    virtual bool IsWinConditionForced(int32_t position) = 0;
    virtual bool IsWinConditionExclusive(int32_t position) = 0;
    virtual bool IsWinConditionPrimary(int32_t position) = 0;
    virtual void GetWinConditionDisplayName(int32_t position, LocString& out) = 0;
    // Unknown id: a position whose name is null or "".
    virtual int32_t FindWinConditionByID(int32_t id) = 0;
    // Unknown name: -1 (not below the count, compared unsigned).
    virtual int32_t FindWinConditionByName(const char* name) = 0;

    virtual int32_t GetRaceCount() = 0;
    virtual void GetRaceDisplayName(int32_t position, LocString& out) = 0;
    // Unknown or empty name: -1 (not below the count, compared unsigned).
    virtual int32_t FindRaceByName(const char* name) = 0;
    // The key written into game descriptions, profiles and match records.
    virtual const char* GetRaceName(int32_t position) = 0;

protected:
    virtual ~RaceInterface() = default;
};

// AI players (creation and their script functions: the game session).
class AIInterface {
public:
    // A computer player for the simulation player; null when the rules
    // cannot run one for it. The caller owns the player and shuts it down
    // before deleting it.
    virtual std::unique_ptr<AIPlayer> CreateAIPlayer(int32_t simPlayerId) = 0;
    // The AI's developer functions in the global script state (developer
    // mode only); the defaults add nothing.
    virtual void RegisterLua(LuaConfig& config) { (void)config; }
    virtual void UnregisterLua(LuaConfig& config) { (void)config; }

protected:
    virtual ~AIInterface() = default;
};

// How a game's user interface starts when the game is a recording played
// back: then no user gives orders, and the recording's length is known.
struct GameUIPlaybackInfo {
    bool playingBack = false;
    uint32_t frameCount = 0; // frames of the recording; 0 unless playing back
};

// What the game tells the game UI while a match runs.
class GameUIEventSink {
public:
    // The peer of that simulation player left during play.
    virtual void OnPlayerLeft(int32_t simPlayerId) = 0;

protected:
    virtual ~GameUIEventSink() = default;
};

// The user-interface side of the running game.
// An option of the rules that the options popup shows as a controls row
// while a game runs: its texts, its kind (0 on/off, 1 low/medium/high), its
// current value and what puts a new value into effect.
struct GameUIOption {
    uint32_t nameId = 0;
    uint32_t toolTipId = 0;
    int32_t kind = 0;
    std::function<void(int32_t value)> setter;
    int32_t value = 0;
};

class GameUIInterface {
public:
    // The rules' options for the options popup; by default none.
    virtual void GetOptions(std::vector<GameUIOption>& out) { (void)out; }
    // Called by the factories once the object and its controller exist.
    virtual void OnEntityCreated(Entity* entity) = 0;
    virtual void OnSquadCreated(Squad* squad) = 0;

    // Binds the game UI to the running game once its screens exist. The
    // first value is always 0. `controller` takes the commands the UI
    // issues. The program's screen objects (game screen, mod message
    // queue, selection, camera, sound, terrain animator, ghost manager)
    // live above the rules' layer and arrive as opaque pointers; none is
    // owned and each may be null. They stay valid until Shutdown. The
    // terrain animator is a TerrainAnimatorInterface* (Engine/Sim).
    virtual void Initialize(int32_t zero, CommandInterface* controller, void* gameScreen, void* modMessage,
                            void* selection, void* camera, void* sound, void* terrainAnimator, void* ghostManager,
                            const char* screenName, const GameUIPlaybackInfo& playback) = 0;
    // Releases everything Initialize bound.
    virtual void Shutdown() = 0;
    // The UI's state in a saved game, inside the open "IGUI" folder. The
    // load throws Chunky::Exception on broken data.
    virtual void SaveState(Chunky& chunky) = 0;
    virtual void LoadState(Chunky& chunky) = 0;
    // The local user now plays (observer false) or watches the player; the
    // player is not owned and may be null.
    virtual void SetLocalPlayer(Player* player, bool observer, int32_t value) = 0;
    // The UI's functions in the global script state, from the "UI" step to
    // its unload; the defaults add nothing.
    virtual void RegisterLua(LuaConfig& config, bool developerMode)
    {
        (void)config;
        (void)developerMode;
    }
    virtual void UnregisterLua(LuaConfig& config, bool developerMode)
    {
        (void)config;
        (void)developerMode;
    }
    // The UI's receiver of the game's events; null when it takes none. Not
    // owned; valid while the UI is initialised.
    virtual GameUIEventSink* GetEventSink() { return nullptr; }
    // Once a frame of the running game, after the world's visuals (and so
    // the camera) have updated; real seconds. The default does nothing.
    virtual void Update(float dt) { (void)dt; }
    // Whether the local player may see the entity (the fog of war): the
    // camera follows, and the selection keeps, only entities it keeps. The
    // default keeps every entity.
    virtual bool IsEntityVisible(const Entity& entity)
    {
        (void)entity;
        return true;
    }
    // The rules' word on what the player may pick and select, for the
    // program's selection and context orders; null (the default) accepts
    // every entity. Not owned; valid while the UI is initialised.
    virtual EntityFilter* GetEntityFilter() { return nullptr; }
    // The player's context order (a right click) for the selected units at
    // the target: a point, or the entities or squad under the cursor. What
    // it means is the rules' own; they submit the world command through the
    // controller given to Initialize. The default orders nothing.
    virtual void DoContextOrder(const WorldCommandTarget& target) { (void)target; }
    // The cursor for what lies under it (the entity, the ground point as
    // x, y, z; each may be null): a cursor name, "" for the default cursor,
    // or null (the default) to leave the cursor as it is.
    virtual const char* GetCursorName(const Entity* entity, const float* groundPoint)
    {
        (void)entity;
        (void)groundPoint;
        return nullptr;
    }
    // What the rules add to the picture of the world (see
    // Engine/Sim/RulesVisualHook.h); null (the default) adds nothing and
    // shows the whole map through the fog of war. Not owned; valid while
    // the UI is initialised.
    virtual RulesVisualHook* GetRulesVisualHook() { return nullptr; }

    // The program's widget library (a UI::ScreenManager*, opaque like the
    // screen objects of Initialize), handed over before Initialize; null
    // once the game's screens go. A rules library carries its own copy of
    // the library's code, whose named manager is not the program's: the
    // HUD finds its screen (Initialize's screen name) through this one. Not
    // owned. The default keeps nothing.
    virtual void SetScreenManager(void* screens) { (void)screens; }
    // The game screen's notices: a cinematic started (true) or the screen
    // is back from one (false); the screen lost focus (another screen came
    // on top); the player's input was locked (true) or is free again.
    virtual void OnCinematic(bool started) { (void)started; }
    virtual void OnFocusLost() {}
    virtual void OnInputDisabled(bool disabled) { (void)disabled; }
    // Whether the rules show the mission scripts' intel events themselves
    // (the speaker's portrait name and the line) instead of the program's
    // overlay; the program then asks them to hide the line when it ends.
    virtual bool ShowsIntelEvents() { return false; }
    virtual void ShowIntelEvent(const char* portrait, const LocString& text)
    {
        (void)portrait;
        (void)text;
    }
    virtual void HideIntelEvent() {}
    // An input event over the world view that nothing of the program used:
    // true when the rules used it. The default uses none.
    virtual bool HandleInput(const Plat::InputEvent& event)
    {
        (void)event;
        return false;
    }

protected:
    virtual ~GameUIInterface() = default;
};

// The rules side of the running game.
class GameRulesInterface {
public:
    // The library's own world data ("XWLD" chunk of scenarios and saves).
    virtual void ReadWorldExtras(Chunky& chunky) = 0;
    virtual void WriteWorldExtras(Chunky& chunky) = 0;

    // New simulation objects; the caller owns them.
    virtual std::unique_ptr<World> CreateWorld() = 0;
    virtual std::unique_ptr<Player> CreatePlayer(int32_t playerId) = 0;
    // Null is a fatal error of the program's entity factory.
    virtual std::unique_ptr<Entity> CreateEntity(uint32_t entityId, const EntityBlueprint* blueprint) = 0;
    // The controller the entity factory sets with Entity::SetController.
    virtual std::unique_ptr<EntityController> CreateEntityController(Entity* entity) = 0;
    virtual std::unique_ptr<Squad> CreateSquad(uint32_t squadId, const SquadBlueprint* blueprint) = 0;
    virtual std::unique_ptr<SquadController> CreateSquadController(Squad* squad) = 0;

    virtual bool AreAllies(int32_t otherPlayerId, int32_t playerId) = 0;

    // The simulation player of the index-th playing slot (counted from 0);
    // its id, or Player::InvalidID when none can be made.
    virtual int32_t CreateSimPlayer(int32_t index) = 0;
    // Takes the player out of the game (its peer dropped), on every
    // machine at the same point of the game.
    virtual void KillSimPlayer(int32_t simPlayerId, uint32_t killType) = 0;
    // Whether the game uses the blueprint; when it does and `players` is
    // given, the ids of the players using it are added to it (ascending).
    virtual bool IsBlueprintUsed(const EntityBlueprint* blueprint, std::vector<int32_t>* players) = 0;
    // The rules' loaded data, which every machine of a game must share.
    virtual void ComputeDataChecksum(CRCBlock& block) = 0;

    // The result once the world says the game is over.
    virtual bool HasPlayerWon(int32_t simPlayerId) = 0;
    virtual void GetWinText(LocString& out, int32_t simPlayerId) = 0;
    virtual void GetLoseText(LocString& out, int32_t simPlayerId) = 0;
    // The game ends other than by the world's game over (abandoned, stopped).
    virtual void OnGameEnd() = 0;

    // The rules' mission-script functions, their set-up and tear-down, in
    // the world's script state.
    virtual void RegisterScriptFunctions(Zarv& zarv) = 0;
    virtual void InitScripts(Zarv& zarv) = 0;
    virtual void ShutdownScripts(Zarv& zarv) = 0;
    // The rules' functions in the global script state (developer mode
    // only): the main set, then two further sets (debugging and cheats),
    // taken out again by the two unregister operations. The defaults add
    // nothing.
    virtual void RegisterLua(LuaConfig& config) { (void)config; }
    virtual void RegisterDebugLua(LuaConfig& config) { (void)config; }
    virtual void RegisterCheatLua(LuaConfig& config) { (void)config; }
    virtual void UnregisterLua(LuaConfig& config) { (void)config; }
    virtual void UnregisterDebugLua(LuaConfig& config) { (void)config; }

    // The game's melee visuals, particle settings and the terrain editor's
    // simulation side; none is owned, each may be null (detached), and each
    // stays valid until replaced.
    virtual void SetEntityMelee(EntityMeleeInterface* melee) = 0;
    virtual void SetParticleTunables(ParticleTunablesInterface* tunables) = 0;
    virtual void SetTerrainInterface(SimTerrain* terrain) = 0;

protected:
    virtual ~GameRulesInterface() = default;
};

// Terrain types drawn by the terrain overlay and editor.
class TerrainTypeInterface {
public:
    virtual int32_t GetLayerCount() = 0;
    virtual int32_t GetTypeCount(int32_t layer) = 0;
    virtual uint8_t GetTypeCode(int32_t n, int32_t layer) = 0;
    // 0xAARRGGBB; false for an unknown code.
    virtual bool GetTypeColour(uint32_t& argb, uint8_t code, int32_t layer) = 0;
    virtual const char* GetTypeName(uint8_t code, int32_t layer) = 0;

protected:
    virtual ~TerrainTypeInterface() = default;
};

// Facts about the running scenario.
class ScenarioDataInterface {
public:
    // The maximum number of players of a single-player (false) or
    // multiplayer (true) scenario.
    virtual int32_t GetMaxPlayers(bool multiplayer) = 0;

protected:
    virtual ~ScenarioDataInterface() = default;
};

// The exclusive game interface: one per running game.
class ModGameInterface {
public:
    virtual AIInterface* GetAIInterface() = 0;
    virtual GameUIInterface* GetGameUIInterface() = 0;
    virtual GameRulesInterface* GetGameRulesInterface() = 0;
    virtual TerrainTypeInterface* GetTerrainOverlaySource() = 0;
    virtual ScenarioDataInterface* GetScenarioDataInterface() = 0;

protected:
    virtual ~ModGameInterface() = default;
};

// The armies shown on the team-colour screen.
class TeamColourInterface {
public:
    virtual int32_t GetArmyCount() = 0;
    virtual void GetArmyDisplayName(LocString& out, int32_t army) = 0;
    // The race name of the army.
    virtual const char* GetArmyRace(int32_t army) = 0;

    // One of the models the army's colours are previewed on.
    struct PreviewModel {
        const char* modelName; // below "Art/EBPs/", without extension
        const char16_t* displayName;
    };
    // An army out of range has no models; a model out of range is null.
    virtual int32_t GetPreviewModelCount(int32_t army) = 0;
    virtual const PreviewModel* GetPreviewModel(int32_t army, int32_t model) = 0;
    // The empty text for a null model.
    virtual void GetPreviewModelName(LocString& out, const PreviewModel* model) = 0;

protected:
    virtual ~TeamColourInterface() = default;
};

// The post-game summary's figures of the game that ended last: the game's
// length and how it was won, the players, and up to four tabs of up to seven
// columns of a number or a text per player. A player is a simulation player
// id; tabs and columns are indexes from 0. Questions about a tab, column or
// player the library does not know answer 0, false or an empty text.
class ScoreInterface {
public:
    // Column kinds.
    static constexpr int32_t kNumber = 0;
    static constexpr int32_t kText = 1;
    static constexpr int32_t kSecondText = 2;
    // Best rules: no highlight, the highest number is best; any other rule
    // means the lowest is.
    static constexpr int32_t kNoBest = 0;
    static constexpr int32_t kHighestBest = 1;
    static constexpr int32_t kLowestBest = 2;
    // Player results.
    static constexpr int32_t kUndecided = 0;
    static constexpr int32_t kLost = 4;
    static constexpr int32_t kWon = 5;

    // The game's length in whole seconds of game time.
    virtual int32_t GetGameTime() = 0;
    // What decided the game; empty when nothing did.
    virtual void GetWinCondition(LocString& out) = 0;
    virtual int32_t GetPlayerCount() = 0;
    // -1 out of range.
    virtual int32_t GetPlayerID(int32_t index) = 0;
    virtual int32_t GetPlayerResult(int32_t playerId) = 0;
    virtual void GetPlayerName(LocString& out, int32_t playerId) = 0;
    // True when a comes before b in the table (a strict order).
    virtual bool GetPlayerOrder(int32_t playerA, int32_t playerB) = 0;
    virtual int32_t GetTabCount() = 0;
    virtual void GetTabTitle(LocString& out, int32_t tab) = 0;
    virtual bool HasColumn(int32_t tab, int32_t column) = 0;
    virtual void GetColumnTitle(LocString& out, int32_t tab, int32_t column) = 0;
    virtual int32_t GetColumnKind(int32_t tab, int32_t column) = 0;
    virtual int32_t GetBestRule(int32_t tab, int32_t column) = 0;
    // The cell of a number column, of a text column, of a second-text column.
    virtual int32_t GetNumber(int32_t tab, int32_t column, int32_t playerId) = 0;
    virtual void GetText(LocString& out, int32_t tab, int32_t column, int32_t playerId) = 0;
    virtual void GetSecondText(LocString& out, int32_t tab, int32_t column, int32_t playerId) = 0;

protected:
    virtual ~ScoreInterface() = default;
};
