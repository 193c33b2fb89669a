#pragma once
// The Zubr rules' computer player. Every few frames it sends its own units
// that have nothing to fight against the nearest enemy unit, with one
// Attack world command submitted as a human's order is. Everything it
// decides on comes from the world, so a saved game goes on as the original
// would; its own state is its level and the frame it last thought at.
//
// Enemies are the units of living players of another team. A unit that
// cannot walk (a totem) only takes a target within its reach.
#include "Mods/ModApi/AIPlayer.h"

#include <cstddef>
#include <cstdint>
#include <utility>

class CommandInterface;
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

    // `sim` (not owned, may be null: the player then does nothing) gives the
    // current world at each update.
    ZubrAIPlayer(int32_t playerId, SimEngineInterface* sim) : m_playerId(playerId), m_sim(sim) {}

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

    int32_t m_playerId;
    SimEngineInterface* m_sim;              // not owned
    CommandInterface* m_commands = nullptr; // not owned; between Init and Shutdown
    GameCallback m_callback;                // never needed: the player asks the user nothing
    int32_t m_level = 0;
    int32_t m_lastThought = -1;
};

} // namespace Zubr
