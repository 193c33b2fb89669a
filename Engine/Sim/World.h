#pragma once
// The simulated world: its players, entities and squads, all kept in id
// order (arrays sorted by id) so that every walk over them is the same on
// every machine, and the tick count.
//
// A lockstep frame: UnLockRandom, ExecuteCommand for each of the frame's
// commands in order, Simulate, LockRandom. The world's random generator may
// be drawn from only between UnLockRandom and LockRandom: a draw outside
// (which would make one machine's world differ from another's) is a fatal
// error. Identical commands on identical worlds give identical worlds.
//
// The world owns what is added to it. Entities and squads come from the
// program's factories (SimEngineInterface), which ask the game rules to
// create them; ids must be unique within their kind.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "Engine/Sim/IdIndex.h"
#include "Engine/Sim/IdOrderedMap.h"
#include "Engine/Sim/WorldCommand.h"
#include "Engine/Sim/Zarv.h"
#include "Engine/Util/Random.h"

class Chunky;
class EntityBlueprint;
class EntityFactory;
class EntityAnimator;
class EntityMeleeInterface;
class SquadFactory;
class WorldCommand;
class Entity;
class Player;
class SimTerrain;
class Squad;

// The players' standing as the match report reads it: one entry per
// player in world order (the first kMaxPlayers), the rest not in use.
struct PlayerStats {
    static constexpr size_t kMaxPlayers = 8;
    // Final states.
    static constexpr int32_t kPlaying = 0;
    static constexpr int32_t kLost = 4; // dead
    static constexpr int32_t kWon = 5;  // alive when the game was decided
    struct Entry {
        int32_t finalState = kPlaying;
        int32_t team = 0;
        int32_t inUse = 0;
        int32_t units = 0;     // entities owned
        int32_t resources = 0; // the player's stock
        int32_t simPlayerId = 0;
    };
    Entry entries[kMaxPlayers];
};

class World {
public:
    World();
    virtual ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // False (the player is destroyed) for a null player or a taken id.
    bool AddPlayer(std::unique_ptr<Player> player);
    // A scan of the ids the players were added under (a player's id never
    // changes): every decoded command looks its player up.
    Player* GetPlayerFromID(int32_t id) const
    {
        for (size_t i = 0; i < m_playerIds.size(); ++i)
            if (m_playerIds[i] == id) return m_players[i].get();
        return nullptr;
    }
    size_t GetPlayerCount() const { return m_players.size(); }
    // Players in the order they were added; null out of range.
    Player* GetPlayerAt(size_t index) const;

    // False (the object is destroyed) for null or a taken id.
    bool AddEntity(std::unique_ptr<Entity> entity);
    Entity* GetEntity(uint32_t id) const { return m_entityIndex.Find(id); }
    // Destroys the entity, detaching it from its owner and squad.
    bool DestroyEntity(uint32_t id);
    size_t GetEntityCount() const { return m_entities.size(); }

    bool AddSquad(std::unique_ptr<Squad> squad);
    Squad* GetSquad(uint32_t id) const { return m_squadIndex.Find(id); }
    // Of `count` ids at `ids` (4 bytes each in the machine's order, any
    // alignment), those of existing entities (squads), in order, to `known`
    // (which may be `ids`); returns how many. A decoded command looks all
    // of a target's ids up at once.
    size_t FilterKnownEntities(const void* ids, size_t count, uint32_t* known) const
    {
        return m_entityIndex.FilterKnown(ids, count, known);
    }
    size_t FilterKnownSquads(const void* ids, size_t count, uint32_t* known) const
    {
        return m_squadIndex.FilterKnown(ids, count, known);
    }
    // Whether all the ids name existing entities (squads), and if so
    // whether they strictly increase (IdIndex::AllKnown). Inline in the
    // decoder, which asks it for every target: as calls they saved and
    // restored registers around a few dozen instructions.
    [[gnu::always_inline]] bool KnowsAllEntities(const void* ids, size_t count, bool& increasing) const
    {
        return m_entityIndex.AllKnown(ids, count, increasing);
    }
    [[gnu::always_inline]] bool KnowsAllSquads(const void* ids, size_t count, bool& increasing) const
    {
        return m_squadIndex.AllKnown(ids, count, increasing);
    }
    // The entity and squad indexes as they stand, for a run of look-ups
    // that changes nothing (IdIndex::Snapshot): the decoder's receivers.
    IdIndex<Entity>::Snapshot SnapEntities() const { return m_entityIndex.Snap(); }
    IdIndex<Squad>::Snapshot SnapSquads() const { return m_squadIndex.Snap(); }
    // Destroys the squad; its members stay, without a squad.
    bool DestroySquad(uint32_t id);
    size_t GetSquadCount() const { return m_squads.size(); }
    // Walks in id order (the same on every machine).
    template <typename F>
    void ForEachEntity(F&& visit) const
    {
        for (const auto& entry : m_entities) visit(static_cast<const Entity&>(*entry.second));
    }
    template <typename F>
    void ForEachSquad(F&& visit) const
    {
        for (const auto& entry : m_squads) visit(static_cast<const Squad&>(*entry.second));
    }

    // The program's factories (not owned; null to detach). Objects that a
    // command destroys go through them when set, so the program drops its
    // own records (visuals, the factory's index) first.
    void SetFactories(EntityFactory* entities, SquadFactory* squads)
    {
        m_entityFactory = entities;
        m_squadFactory = squads;
    }

    // The program's terrain (not owned; null to detach). The program sets
    // it once a scenario's terrain is built and clears it before the
    // terrain goes. With a terrain, moving entities follow its ground.
    void SetTerrain(SimTerrain* terrain) { m_terrain = terrain; }
    SimTerrain* GetTerrain() const { return m_terrain; }

    // One simulation frame: advances the tick; lets every entity with an
    // attack target fight (below); advances every production order (below);
    // moves every entity with a move order toward its target at its
    // blueprint's speed (on the terrain's ground when there is one), turned
    // to face its way; then has every entity's animator update its
    // transform and show what the entity does (ShowAction); last the
    // mission scripts: their rules run, then their waits are polled and
    // the events whose waits have ended go on (Zarv::GetEventSystem).
    //
    // Fighting, attacker by attacker in id order (or in an order drawn from
    // the random generator each frame when StrikesInRandomOrder): one whose
    // target is gone forgets it and stops; one farther from its target than
    // its reach walks toward it when its blueprint gives it a speed (an
    // entity that cannot move waits); one within reach stands and strikes:
    // the strike lands with the attacker's hit chance (one draw when it is
    // below 100) and takes its damage off the target's health. A target at
    // or below 0 health is destroyed (as the Destroy command does, and its
    // squad with it when it was the last member) before the next attacker's
    // turn. When the frame destroyed anything, the game is over once the
    // living players are all of one team.
    //
    // Production, producer by producer in id order: a producer of a living
    // owner adds a frame to its order; once the order's frames reach the
    // production period (GetProductionPeriod) the unit comes out beside it
    // (SpawnEntity), owned by the producer's owner, and the next one starts.
    // A unit the rules refuse to bring out yet stays due and is asked for
    // again the next frame.
    virtual void Simulate();

    // The actions the world shows on animators: "move" while an entity has
    // a move order, "attack" while it stands within reach of its attack
    // target, none otherwise (the animator's "Default" plays), and "die"
    // pushed on an entity struck down, just before it goes. Each change
    // pops the action shown before and pushes the new one, so the
    // animator's action stack always has the shown action on top.
    static constexpr const char* kMoveAction = "move";
    static constexpr const char* kAttackAction = "attack";
    static constexpr const char* kDieAction = "die";
    // The animator's target that names what a striker strikes.
    static constexpr const char* kStrikeTarget = "target";
    // What the entity's animator shows for its orders now.
    static const char* ActionFor(const Entity& entity);
    // Counts of the actions pushed on animators since the world was made,
    // by kind (move, attack, die): what a game showed, for its tests.
    struct ShownActionCounts {
        uint32_t move = 0;
        uint32_t attack = 0;
        uint32_t die = 0;
    };
    const ShownActionCounts& GetShownActionCounts() const { return m_shownActionCounts; }

    // How an entity fights: the distance from which it strikes (world
    // units, between positions), the health a strike takes (health is
    // 0..1) and the chance in percent that a strike lands. The game rules'
    // worlds override it; the stand-in's own is the same for every entity
    // and always lands.
    // `melee`: the strikes are hand to hand, shown as a fight of the two
    // (SetEntityMelee).
    struct AttackStats {
        float reach = 0.0f;
        float damage = 0.0f;
        uint32_t hitPercent = 100;
        bool melee = false;
    };
    static constexpr AttackStats kDefaultAttackStats{2.0f, 0.1f, 100, false};
    virtual AttackStats GetAttackStats(const Entity& attacker) const;
    // The visuals of hand-to-hand fights (not owned; null: none). While a
    // melee attacker strikes its target from within reach the two are
    // paired (BeginMelee on the attacker's animator with the target's);
    // the pair ends (EndMelee) when the attacker leaves reach, changes or
    // loses its target, or either goes. Nothing flows back: the pairing is
    // not part of the simulation's state and is not saved.
    void SetEntityMelee(EntityMeleeInterface* melee) { m_melee = melee; }
    EntityMeleeInterface* GetEntityMelee() const { return m_melee; }
    // The entity the attacker fights hand to hand; Invalid_Entity (0) when
    // none.
    uint32_t GetMeleeTarget(uint32_t attackerId) const;
    // Whether the strikes of a frame come in an order drawn from the random
    // generator (a shuffle of the attackers), so that no side strikes first
    // by its ids. The stand-in's own: id order.
    virtual bool StrikesInRandomOrder() const { return false; }

    // Frames the producer takes per unit of the blueprint; 0 when it cannot
    // make it (world command Produce ignores the order). The stand-in's
    // own: nothing produces.
    virtual uint32_t GetProductionPeriod(const Entity& producer, const EntityBlueprint& product) const;
    // The blueprint a Produce command names by id; the stand-in's own looks
    // it up in the program's blueprint factory.
    virtual const EntityBlueprint* FindProductBlueprint(uint32_t blueprintId) const;
    // Brings a unit the producer made into the world at the point, unowned
    // (the caller gives it the producer's owner); null when it cannot come
    // out now. The stand-in's own makes the entity itself (with the id
    // after the highest) when no program factory is attached, and none
    // otherwise: a rules world that runs with the program's factories
    // makes it through them.
    virtual Entity* SpawnEntity(const EntityBlueprint& blueprint, const Entity& producer, float x, float y, float z);
    uint32_t GetGameTicks() const { return m_ticks; }
    // Frames simulated so far (the tick count as a signed 32-bit number).
    int32_t GetFramesSimulated() const { return static_cast<int32_t>(m_ticks); }
    // After loading, before the first frame: makes this world the one the
    // checksum manager captures. At the end of the game: the counterpart.
    void SimulatePre();
    void SimulatePost();

    // Takes the command over and applies it in the current frame
    // (WorldCommand.h lists what the stand-in's types do). A null command
    // does nothing.
    void ExecuteCommand(std::unique_ptr<WorldCommand> command);
    // The same for a command the caller keeps (and may reuse afterwards).
    void ExecuteCommand(const WorldCommand& command);
    uint32_t GetExecutedCommandCount() const { return m_commandsExecuted; }
    // True when `newer`, once queued, makes `queued` pointless: both are
    // orders (Move, Stop, Attack) of the same player to the same receivers.
    bool CommandIsADuplicate(const WorldCommand& newer, const WorldCommand& queued) const;
    // A queued command that will not run; the caller keeps it. Cancelling
    // happens on one machine only, so it never touches simulated state.
    void CancelCommand(const WorldCommand& command);
    uint32_t GetCancelledCommandCount() const { return m_commandsCancelled; }

    // The object a command receiver names (an Entity, Squad or Player, by
    // the receiver kinds of WorldCommandReceiver); null when unknown.
    // Inline: the decoder asks it for every receiver.
    [[gnu::always_inline]] const void* GetReceiverFromID(uint8_t kind, uint32_t id) const
    {
        switch (kind) {
        case WorldCommandReceiver::Kind_Entity: return GetEntity(id);
        case WorldCommandReceiver::Kind_Squad: return GetSquad(id);
        case WorldCommandReceiver::Kind_Player: return GetPlayerFromID(static_cast<int32_t>(id));
        default: return nullptr;
        }
    }

    // The random generator of the simulation (see the top of this file).
    void UnLockRandom() { m_randomLocked = false; }
    void LockRandom() { m_randomLocked = true; }
    bool IsRandomLocked() const { return m_randomLocked; }
    void SetRandomSeed(uint32_t seed) { m_random.SetSeed(seed); }
    // A fatal error while locked.
    uint32_t RandomUInt32();
    // In [0, n); a fatal error while locked.
    int RandomMax(int n);
    const Random& GetRandom() const { return m_random; }

    // Set once the game has been decided; the controller runs no more
    // frames.
    bool IsGameOver() const { return m_gameOver; }
    void SetGameOver(bool over) { m_gameOver = over; }
    // Sets the game over when the world has two players or more and the
    // living ones (Player::IsPlayerDead) are all of one team, or none is
    // left. Commands and frames that can kill a player call it; so do the
    // rules when they take a player out.
    void CheckForGameOver();
    // The players' standing now (see PlayerStats).
    void GetCurrentPlayerStats(PlayerStats& out) const;

    // 0 normal, 1 high (option "sync_high"): how much the frame checksum
    // covers.
    void SetSyncCheckingLevel(int level) { m_syncLevel = level; }
    int GetSyncCheckingLevel() const { return m_syncLevel; }

    // The mission-scripting state.
    Zarv& GetZarv() { return m_zarv; }

    // Transform overrides: the program moves an entity's drawn transform in
    // place of the simulation (cinematic moves). The callback writes the
    // transform and returns whether the override stays; one per entity, a
    // new one replacing the old. Visual only: the entity's simulated
    // transform, the checksums and the saved state never see them.
    // The transform is an entity's (Entity::Transform: basis rows, then
    // the translation).
    using TransformOverride = std::function<bool(std::array<float, 12>&)>;
    void SetTransformOverride(uint32_t entityId, TransformOverride callback);
    bool HasTransformOverride(uint32_t entityId) const { return m_transformOverrides.count(entityId) != 0; }
    // The visual side's query: true with `out` written while the override
    // stays; an override that declines is dropped and false returned.
    bool ApplyTransformOverride(uint32_t entityId, std::array<float, 12>& out);

    // The world's own running state (saved games); the load throws
    // Chunky::Exception on broken data.
    void Save(Chunky& chunky) const;
    void Load(Chunky& chunky);
    // Called for every object once a world has been read from a file, after
    // all objects exist: re-links what refers to other objects.
    void RestoreEntity(Entity& entity);
    void RestoreSquad(Squad& squad);

protected:
    // The program's entity factory (null in a world without one).
    EntityFactory* GetEntityFactory() const { return m_entityFactory; }

private:
    std::vector<std::unique_ptr<Player>> m_players;
    std::vector<int32_t> m_playerIds; // GetID of each player, in the same order
    IdOrderedMap<std::unique_ptr<Entity>> m_entities;
    IdOrderedMap<std::unique_ptr<Squad>> m_squads;
    // The same objects by id in constant time (GetEntity, GetSquad).
    IdIndex<Entity> m_entityIndex;
    IdIndex<Squad> m_squadIndex;
    // SimulateCombat's list of the frame's attackers, kept for its room
    // only (empty between frames in all that matters; never saved): each
    // attacker's id, and for loading them ahead of its turn the lines it
    // reads of its entity and its target's id, as they were when the list
    // was made.
    struct CombatTurn {
        const void* struckPart;
        const void* ordersPart;
        uint32_t id;
        uint32_t target;
    };
    std::vector<CombatTurn> m_combatTurns;
    // The frame's producers in id order, listed by SimulateCombat's walk
    // for SimulateProduction (kept for its room as the attackers).
    std::vector<uint32_t> m_producerIds;
    // ExecuteCommand's room for dropping repeated actors (UniqueIds.h).
    std::vector<uint64_t> m_actorScratch;
    void MoveTowardTarget(Entity& entity);
    // Turns the entity (upright) to face the horizontal direction.
    static void FaceAlong(Entity& entity, float dx, float dz);
    // Pops the entity's shown action and pushes the one for its orders
    // when they differ.
    void ShowAction(Entity& entity, const char* action);
    // Names the entity's attack target to its animator while it strikes,
    // as the target kStrikeTarget (what events name in
    // "fx_target_group_name").
    void ShowTarget(Entity& entity, EntityAnimator& animator);
    ShownActionCounts m_shownActionCounts;
    void Scatter(Entity& entity, uint32_t radiusTenths);
    void DestroyReceiver(uint8_t kind, uint32_t id);
    // The fighting part of a frame; true when it destroyed something.
    bool SimulateCombat();
    // Pairs the attacker with the target for the melee visuals (ending an
    // earlier pair of the attacker's first).
    void PairMelee(Entity& attacker, const Entity& target);
    // Ends the attacker's pair, if any.
    void EndMeleeOf(uint32_t attackerId);
    void EndMelee(Entity& attacker);
    // The production part of a frame, after the fighting part.
    void SimulateProduction();

    EntityFactory* m_entityFactory = nullptr; // not owned
    SquadFactory* m_squadFactory = nullptr;   // not owned
    SimTerrain* m_terrain = nullptr;          // not owned

    // The melee visuals (not owned). The fights paired through them are
    // kept on the attackers (Entity::GetMeleeTarget).
    EntityMeleeInterface* m_melee = nullptr;
    uint32_t m_ticks = 0;
    Zarv m_zarv;
    Random m_random;
    bool m_randomLocked = true;
    bool m_gameOver = false;
    int m_syncLevel = 0;
    uint32_t m_commandsExecuted = 0;
    uint32_t m_commandsCancelled = 0;
    std::map<uint32_t, TransformOverride> m_transformOverrides;
};
