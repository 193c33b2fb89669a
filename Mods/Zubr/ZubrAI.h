#pragma once
// The Zubr rules' computer player. Every few frames it decides, and sends
// what it decided as a few world commands submitted as a human's orders
// are:
//  - Produce: each of its buildings that can make a unit of the rules'
//    production table and makes nothing starts making it;
//  - Attack: when an enemy comes within kAlertRadius of its first building
//    or of an idle walker (or it has no building left), its idle units (no
//    target) that may fight go for the nearest enemy unit; a unit that
//    cannot walk (a totem) only takes a target within its reach. Otherwise
//    its idle walkers set out in waves against the enemy building nearest
//    to its first building: once kWaveSize + kHomeGuard of them are idle,
//    all but kHomeGuard go; a walker nearer that building than home goes
//    on at once. With no enemy building left, every idle walker goes for
//    the nearest enemy unit;
//  - Move: the idle walkers that stay gather at the rally point,
//    kRallyDistance from its first building toward the enemy nearest to it.
// Everything it decides on comes from the world, so a saved game goes on as
// the original would; its own state is its level and the frame it last
// thought at.
//
// Enemies are the units of living players of another team.
#include "Mods/ModApi/AIPlayer.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class CommandInterface;
class EntityBlueprint;
class GameScreen;
class Player;
class SimEngineInterface;
class World;

namespace Zubr {

class ZubrAIPlayer final : public AIPlayer {
public:
    // Frames between two decisions (one second at the default rate).
    static constexpr int32_t kThinkPeriod = 8;
    // Receivers of one command: keeps it well inside a frame's share of a
    // sync command; the rest wait for the next decision.
    static constexpr size_t kMaxReceivers = 64;
    // Idle walkers that set out together.
    static constexpr size_t kWaveSize = 8;
    // Idle walkers that stay home when a wave sets out.
    static constexpr size_t kHomeGuard = 3;
    // World units around the first building and an idle walker within
    // which an enemy is fought at once.
    static constexpr float kAlertRadius = 6.0f;
    static constexpr float kRallyDistance = 10.0f;

    // `sim` (not owned, may be null: the player then does nothing) gives the
    // current world at each update; `blueprints` (not owned, may be null:
    // the player then produces nothing) are the loaded ones, which the
    // production table names.
    ZubrAIPlayer(int32_t playerId, SimEngineInterface* sim,
                 const std::vector<const EntityBlueprint*>* blueprints = nullptr)
        : m_playerId(playerId), m_sim(sim), m_blueprints(blueprints)
    {}

    void Init(CommandInterface* commands, GameScreen* screen) override;
    void Shutdown() override;
    int32_t GetPlayerID() const override { return m_playerId; }
    // Level 0 (or below) gives no orders at all.
    void SetAILevel(int32_t level) override { m_level = level; }
    int32_t GetAILevel() const { return m_level; }
    void Update() override;
    // The player has nothing to report: the reply is cleared.
    void OnRemoteToolMessage(const void* message, size_t size, void* reply, size_t replySize) override;
    // "ZAIS" data chunk v1: i32 level | i32 frame last thought at (-1: none).
    // The load throws Chunky::Exception on a missing or broken chunk.
    void Save(Chunky& writer) override;
    void Load(Chunky& reader) override;
    void SetGameCallback(GameCallback callback) override { m_callback = std::move(callback); }

private:
    void Think(World& world, Player& self);
    void Produce(World& world, Player& self);
    void Fight(World& world, Player& self);

    int32_t m_playerId;
    SimEngineInterface* m_sim;                               // not owned
    const std::vector<const EntityBlueprint*>* m_blueprints; // not owned
    CommandInterface* m_commands = nullptr;                  // not owned; between Init and Shutdown
    GameCallback m_callback;                                 // never needed: the player asks the user nothing
    int32_t m_level = 0;
    int32_t m_lastThought = -1;
};

} // namespace Zubr
