#pragma once
// The running game under the Zubr rules: creation of the simulation's
// world, players, entities and squads, the rules' world data, players
// joining and leaving, the result, the game UI's bookkeeping, the computer
// players, terrain types and scenario facts.
//
// The rules reach the game world through the program's simulation
// interface (SimEngineInterface::GetWorld); without one (a game made
// without a simulation) every world question answers "nothing".
#include "Engine/Sim/EntityGroup.h"
#include "Mods/ModApi/ModGameInterfaces.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CameraInterface;
class SelectionInterface;
class SimEngineInterface;
class TerrainAnimatorInterface;
class UIInterface;
class World;

namespace Zubr {

class Game;
class GameTally;
class Hud;
struct ScoreRecord;

class GameRules final : public GameRulesInterface {
public:
    // Neither is owned: the simulation interface is the program's, the
    // blueprints the library's loaded ones (name order); both outlive the
    // game.
    // `seatTeams`: the team of each playing seat of the game setup, in
    // order (empty: every seat plays for itself); `seatNames` the names of
    // the same seats (the post-game summary's; empty: the world's names).
    GameRules(SimEngineInterface* sim, const std::vector<const EntityBlueprint*>& blueprints,
              std::vector<int32_t> seatTeams = {}, std::vector<std::u16string> seatNames = {});
    ~GameRules() override;
    GameRules(const GameRules&) = delete;
    GameRules& operator=(const GameRules&) = delete;

    // "ZWLD" data chunk v2: u32 entities created | u32 squads created |
    // the tally of the summary (GameTally::Write; v1 has none, and the
    // tally stays as it is). The read throws on broken data.
    void ReadWorldExtras(Chunky& chunky) override;
    void WriteWorldExtras(Chunky& chunky) override;
    // A world whose units fight with the rules' stats (ZubrWorld.h), with a
    // new tally of the game for the post-game summary.
    std::unique_ptr<World> CreateWorld() override;
    std::unique_ptr<Player> CreatePlayer(int32_t playerId) override;
    std::unique_ptr<Entity> CreateEntity(uint32_t entityId, const EntityBlueprint* blueprint) override;
    std::unique_ptr<EntityController> CreateEntityController(Entity* entity) override;
    std::unique_ptr<Squad> CreateSquad(uint32_t squadId, const SquadBlueprint* blueprint) override;
    std::unique_ptr<SquadController> CreateSquadController(Squad* squad) override;
    // A player is its own ally; two players of the world are allies when
    // they are of one team.
    bool AreAllies(int32_t otherPlayerId, int32_t playerId) override;

    // The scenario brings its players: the index-th player of the world.
    // Past them a new player joins, with the next free id (from 1000).
    // Either way the player takes the seat's team: the setup's, or else the
    // index (everyone for himself).
    int32_t CreateSimPlayer(int32_t index) override;
    // The player is dead from now on and its units stop where they are;
    // its buildings stop producing.
    void KillSimPlayer(int32_t simPlayerId, uint32_t killType) override;
    bool IsBlueprintUsed(const EntityBlueprint* blueprint, std::vector<int32_t>* players) override;
    // Each loaded blueprint: name, id, speed and the rules' reach, damage
    // and hit chance; then the production lines, the population cap and
    // the time limit (ZubrWorld.h).
    void ComputeDataChecksum(CRCBlock& block) override;
    // Won: the world's game is over and the player is still alive.
    bool HasPlayerWon(int32_t simPlayerId) override;
    void GetWinText(LocString& out, int32_t simPlayerId) override;
    void GetLoseText(LocString& out, int32_t simPlayerId) override;
    void OnGameEnd() override;
    // Zubr missions need no script functions of their own.
    void RegisterScriptFunctions(Zarv& zarv) override;
    void InitScripts(Zarv& zarv) override;
    void ShutdownScripts(Zarv& zarv) override;
    // Kept and handed to the world (also to one made later), which pairs
    // the hand-to-hand fighters through it.
    void SetEntityMelee(EntityMeleeInterface* melee) override;
    void SetParticleTunables(ParticleTunablesInterface* tunables) override { m_particles = tunables; }
    void SetTerrainInterface(SimTerrain* terrain) override { m_terrain = terrain; }

    // Entities and squads created in this game, per kind (the rules' world
    // data).
    uint32_t GetEntitiesCreated() const { return m_entitiesCreated; }
    uint32_t GetSquadsCreated() const { return m_squadsCreated; }
    // Players created in this game, in order.
    const std::vector<int32_t>& GetPlayers() const { return m_players; }
    EntityMeleeInterface* GetEntityMelee() const { return m_melee; }
    ParticleTunablesInterface* GetParticleTunables() const { return m_particles; }
    SimTerrain* GetTerrainInterface() const { return m_terrain; }
    // Whether the game ended without a result (OnGameEnd).
    bool EndedWithoutResult() const { return m_endedWithoutResult; }
    // The tally of the last world made (null before the first).
    const GameTally* GetTally() const { return m_tally.get(); }
    // The post-game summary's figures, from the tally as its world last
    // captured it: the players created in this game, in order, each named
    // after its seat (or else as the world names it); the game's length;
    // and what decided it (the time limit, or else the last team standing,
    // the rules' "Annihilate"). A player is lost when dead, won when alive
    // at a decided game, else undecided.
    ScoreRecord MakeScoreRecord() const;

private:
    World* GetWorld() const;

    SimEngineInterface* m_sim;                               // not owned; may be null
    const std::vector<const EntityBlueprint*>& m_blueprints; // not owned
    std::vector<int32_t> m_seatTeams;
    std::vector<std::u16string> m_seatNames;
    std::map<int32_t, size_t> m_seatOfPlayer; // CreateSimPlayer's index per player
    std::shared_ptr<GameTally> m_tally;       // shared with the world it was made for
    std::vector<int32_t> m_players;
    uint32_t m_entitiesCreated = 0;
    uint32_t m_squadsCreated = 0;
    EntityMeleeInterface* m_melee = nullptr;          // not owned
    ParticleTunablesInterface* m_particles = nullptr; // not owned
    SimTerrain* m_terrain = nullptr;                  // not owned
    bool m_endedWithoutResult = false;
};

// The game's events reach the UI through itself: it keeps the players whose
// peers left, in the order they left, for its HUD to name.
// The Zubr user interface draws nothing of its own; for a user who only
// watches (a game of computers, a replay, an observer's seat) it keeps the
// camera on the fighting: every kActionCheckSeconds it looks for the first
// fighter (the lowest id of an entity whose attack target lives) and
// follows it, its target and every other fighter within kActionRadius of
// it, unless the camera follows exactly these already. While nobody fights
// the camera stays where it is. Once the user has commanded a player of
// the game (SetLocalPlayer or a loaded state not observing, since the last
// Initialize) the camera is the player's: it stays where the player puts
// it, however the fighting moves, also after the player's defeat. A
// context order (the player's right click) sends the
// selected units: to a point, or onto an entity or squad; onto one of the
// local player's own they move to it, onto anyone else's they attack it.
// The map's trees are terrain objects: one of kTreeEvents at every marker
// "tree_N" of the world, made when the UI is initialised and removed at its
// shutdown. They are visuals only; the simulation knows nothing of them.
// The HUD (ZubrHud.h) is made at Initialize on the game screen's widget
// screen, when the program handed its widget library over and the screen
// exists, and goes at Shutdown; the rules use no input of their own.
// Every unit of the rules' unit table carries a health bar (a continuous bar decorator
// of colour kHealthBarColour, always shown), made when the unit is created
// or, for those that exist before, when the UI is initialised, and given
// the unit's health (full health 1) every update; anything else (the map's
// trees) cannot be selected.
class GameUI final : public GameUIInterface, private GameUIEventSink {
public:
    static constexpr float kActionCheckSeconds = 2.0f;
    static constexpr float kActionRadius = 40.0f;
    static constexpr const char* kTreeEvents = "art/events/zubr_tree";
    static constexpr const char* kTreeMarkerPrefix = "tree_";
    // The animator's decorator kinds and styles: 0 a continuous bar; style 1
    // drawn always (2 when selected or hovered, 3 when hovered).
    static constexpr int32_t kHealthBarKind = 0;
    static constexpr int32_t kHealthBarStyle = 1;
    static constexpr int32_t kHealthBarColour = 0;
    static constexpr float kHealthBarHeight = 0.5f;

    // The simulation interface is the program's (not owned; may be null:
    // then the camera is never moved).
    explicit GameUI(SimEngineInterface* sim = nullptr);
    ~GameUI() override;
    GameUI(const GameUI&) = delete;
    GameUI& operator=(const GameUI&) = delete;

    void OnEntityCreated(Entity* entity) override;
    void OnSquadCreated(Squad* squad) override;
    void Initialize(int32_t zero, CommandInterface* controller, void* gameScreen, void* modMessage, void* selection,
                    void* camera, void* sound, void* terrainAnimator, void* ghostManager, const char* screenName,
                    const GameUIPlaybackInfo& playback) override;
    void Shutdown() override;
    // "ZGUI" data chunk v1: i32 local player id (-1: none) | u8 observer |
    // i32 value. A folder without it leaves the state as it is.
    void SaveState(Chunky& chunky) override;
    void LoadState(Chunky& chunky) override;
    void SetLocalPlayer(Player* player, bool observer, int32_t value) override;
    GameUIEventSink* GetEventSink() override { return this; }
    void Update(float dt) override;
    void DoContextOrder(const WorldCommandTarget& target) override;
    void SetScreenManager(void* screens) override { m_screens = screens; }
    void OnCinematic(bool started) override;
    void OnInputDisabled(bool disabled) override;
    // Escape pressed over the world (what the program did not use) opens
    // the pause dialog.
    bool HandleInput(const Plat::InputEvent& event) override;

    // The entities of the first fight of the world (see above); empty when
    // nobody fights.
    static EntityGroup FindAction(const World& world);
    CameraInterface* GetCamera() const { return m_camera; }

    uint32_t GetEntitiesSeen() const { return m_entitiesSeen; }
    uint32_t GetSquadsSeen() const { return m_squadsSeen; }
    bool IsInitialized() const { return m_initialized; }
    CommandInterface* GetController() const { return m_controller; }
    const std::string& GetScreenName() const { return m_screenName; }
    const GameUIPlaybackInfo& GetPlayback() const { return m_playback; }
    int32_t GetLocalPlayerID() const { return m_localPlayerId; }
    bool IsObserver() const { return m_observer; }
    int32_t GetLocalPlayerValue() const { return m_localValue; }
    // Players whose peers left since Initialize.
    const std::vector<int32_t>& GetPlayersLeft() const { return m_playersLeft; }
    // The terrain objects of the map's trees (those the animator made).
    const std::vector<uint32_t>& GetTrees() const { return m_trees; }
    // A unit that carries a health bar: its decorator and the health it
    // shows (set again only when the unit's health changes).
    struct HealthBar {
        uint32_t entityId;
        int32_t decorator;
        float shown;
    };
    // Ascending entity ids, each once.
    const std::vector<HealthBar>& GetHealthBars() const { return m_healthBars; }
    // Null before Initialize, after Shutdown or without a screen to draw on.
    const Hud* GetHud() const { return m_hud.get(); }
    UIInterface* GetGameScreen() const { return m_gameScreen; }

private:
    void OnPlayerLeft(int32_t simPlayerId) override;
    void PlantTrees();
    void RemoveTrees();
    void AddEntityVisuals(Entity& entity);
    void UpdateHealthBars();

    uint32_t m_entitiesSeen = 0;
    uint32_t m_squadsSeen = 0;
    bool m_initialized = false;
    CommandInterface* m_controller = nullptr; // not owned; between Initialize and Shutdown
    std::string m_screenName;
    GameUIPlaybackInfo m_playback;
    int32_t m_localPlayerId = -1;
    bool m_observer = false;
    bool m_userPlayed = false; // the user commanded a player since Initialize
    int32_t m_localValue = 0;
    std::vector<int32_t> m_playersLeft;
    SimEngineInterface* m_sim = nullptr;       // not owned
    CameraInterface* m_camera = nullptr;       // not owned; between Initialize and Shutdown
    SelectionInterface* m_selection = nullptr; // not owned; between Initialize and Shutdown
    float m_sinceActionCheck = kActionCheckSeconds;
    TerrainAnimatorInterface* m_terrainAnimator = nullptr; // not owned; between Initialize and Shutdown
    std::vector<uint32_t> m_trees;
    std::vector<HealthBar> m_healthBars; // a flat walk a frame: no tree nodes to chase
    void* m_screens = nullptr;           // not owned; the program's UI::ScreenManager
    UIInterface* m_gameScreen = nullptr; // not owned; between Initialize and Shutdown
    std::unique_ptr<Hud> m_hud;
};

// Makes a ZubrAIPlayer for any player of the current world.
class AI final : public AIInterface {
public:
    // The blueprints (not owned, may be null) as ZubrAIPlayer takes them.
    explicit AI(SimEngineInterface* sim, const std::vector<const EntityBlueprint*>* blueprints = nullptr)
        : m_sim(sim), m_blueprints(blueprints)
    {}
    std::unique_ptr<AIPlayer> CreateAIPlayer(int32_t simPlayerId) override;

private:
    SimEngineInterface* m_sim;                               // not owned; may be null
    const std::vector<const EntityBlueprint*>* m_blueprints; // not owned; may be null
};

class TerrainTypes final : public TerrainTypeInterface {
public:
    int32_t GetLayerCount() override;
    int32_t GetTypeCount(int32_t layer) override;
    uint8_t GetTypeCode(int32_t n, int32_t layer) override;
    bool GetTypeColour(uint32_t& argb, uint8_t code, int32_t layer) override;
    const char* GetTypeName(uint8_t code, int32_t layer) override;
};

class ScenarioData final : public ScenarioDataInterface {
public:
    int32_t GetMaxPlayers(bool multiplayer) override;
};

class Game final : public ModGameInterface {
public:
    // Neither is owned (see GameRules).
    Game(SimEngineInterface* sim, const std::vector<const EntityBlueprint*>& blueprints,
         std::vector<int32_t> seatTeams = {}, std::vector<std::u16string> seatNames = {})
        : m_sim(sim), m_ai(sim, &blueprints), m_ui(sim),
          m_rules(sim, blueprints, std::move(seatTeams), std::move(seatNames))
    {}
    ~Game() override = default;

    AIInterface* GetAIInterface() override { return &m_ai; }
    GameUIInterface* GetGameUIInterface() override { return &m_ui; }
    GameRulesInterface* GetGameRulesInterface() override { return &m_rules; }
    TerrainTypeInterface* GetTerrainOverlaySource() override { return &m_terrain; }
    ScenarioDataInterface* GetScenarioDataInterface() override { return &m_scenario; }

    SimEngineInterface* GetSim() const { return m_sim; }

private:
    SimEngineInterface* m_sim;
    AI m_ai;
    GameUI m_ui;
    GameRules m_rules;
    TerrainTypes m_terrain;
    ScenarioData m_scenario;
};

} // namespace Zubr
