#pragma once
// The game's owner of its computer players: one per game, from the game's
// network set-up to its end. It makes an AI player for each simulation
// player a computer controls, updates them once a frame and keeps their
// states in saved games.
//
// Saved-game chunks (inside the application-state folder, after "IGUI"):
//   "GAIL" folder v3 "Game AI"   one "GOAI" per AI player, in list order
//     "GOAI" folder v2           one "GAII" then one "GAIF"
//       "GAII" data v2 "AI ID"   the simulation player id, u32
//       "GAIF" folder v2 "AI Data"  what the AI player's Save writes
// A state read from a save waits until the AI player of its id is made;
// states nobody claims are freed with GameAI.
//
// With the command-line option "noai" the players are still made (so the
// computer slots keep their owners) but all at AI level 0. Main thread only.
#include "Mods/ModApi/AIPlayer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class AIInterface;
class AIRemoteToolManager;
class Chunky;
class ChunkyMemento;
class CommandInterface;
class GameScreen;
class Player;

class GameAI {
public:
    // Makes the AI player of a simulation player id; null when it cannot.
    using Factory = std::function<std::unique_ptr<AIPlayer>(int32_t playerId)>;

    // The callback is handed to every AI player. Without a factory the
    // players come from the rules library's AI interface.
    explicit GameAI(AIPlayer::GameCallback callback, Factory factory = {});
    ~GameAI();
    GameAI(const GameAI&) = delete;
    GameAI& operator=(const GameAI&) = delete;

    // True when an AI player was made for the player (none existed for its
    // id). A saved state for the id is restored instead of setting the level.
    bool CreateAIPlayer(const Player& player, int32_t aiLevel, CommandInterface* commands, GameScreen* screen);
    void RemoveAIPlayer(int32_t playerId);
    // Removes every AI player, the last made first.
    void RemoveAll();
    bool HasAIPlayer(int32_t playerId) const;
    AIPlayer* FindAIPlayer(int32_t playerId) const;
    size_t GetAIPlayerCount() const { return m_players.size(); }
    // The AI player at `index` in creation order.
    AIPlayer* GetAIPlayer(size_t index) const { return m_players.at(index).get(); }
    // The AI remote tool manager made for the option "useairemotetool", or
    // null.
    AIRemoteToolManager* GetRemoteTool() const { return m_remoteTool.get(); }

    // Once a frame: every AI player in creation order, then the AI remote
    // tool's connections.
    void Update();

    void Save(Chunky& writer) const;
    // Throws Chunky::Exception: type 5 for a "GAIL" of another version,
    // type 7 for broken data.
    void Load(Chunky& reader);
    // Saved states not yet given to an AI player.
    size_t GetSavedStateCount() const { return m_savedStates.size(); }

    bool IsEnabled() const { return m_enabled; }

    static constexpr uint32_t kListVersion = 3;
    static constexpr uint32_t kPlayerVersion = 2;

private:
    std::unique_ptr<AIPlayer> MakePlayer(int32_t playerId, CommandInterface* commands, GameScreen* screen);

    bool m_enabled = true;
    AIPlayer::GameCallback m_callback;
    Factory m_factory;
    std::vector<std::unique_ptr<AIPlayer>> m_players; // creation order
    std::vector<std::pair<uint32_t, std::unique_ptr<ChunkyMemento>>> m_savedStates;
    std::unique_ptr<AIRemoteToolManager> m_remoteTool; // the program's one, or null
};

// The rules library's computer player for the id; null without an AI
// interface or when the rules cannot run that player.
std::unique_ptr<AIPlayer> CreateAIPlayerFrom(AIInterface* ai, int32_t playerId);
