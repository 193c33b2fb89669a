#pragma once
// The computer player the game makes for a simulation player the rules
// library says it can run (AIInterface::CanCreateAIPlayer): it submits no
// commands and saves nothing, which every caller of an AI player accepts.
#include "Src/GameObj/AI/AIPlayer.h"

#include <memory>

class AIInterface;

class SubstituteAIPlayer final : public AIPlayer {
public:
    explicit SubstituteAIPlayer(int32_t playerId) : m_playerId(playerId) {}

    void Init(CommandInterface* commands, GameScreen* screen) override;
    void Shutdown() override {}
    int32_t GetPlayerID() const override { return m_playerId; }
    void SetAILevel(int32_t level) override { m_level = level; }
    void Update() override {}
    void OnRemoteToolMessage(const void* message, size_t size, void* reply, size_t replySize) override;
    void Save(Chunky&) override {}
    void Load(Chunky&) override {}
    void SetGameCallback(GameCallback callback) override { m_callback = std::move(callback); }

    int32_t GetAILevel() const { return m_level; }
    CommandInterface* GetCommands() const { return m_commands; }

private:
    int32_t m_playerId;
    int32_t m_level = 0;
    CommandInterface* m_commands = nullptr; // not owned
    GameScreen* m_screen = nullptr;         // not owned
    GameCallback m_callback;
};

// The player for the id, or null when there is no AI interface or it cannot
// run that player.
std::unique_ptr<AIPlayer> CreateAIPlayerFrom(AIInterface* ai, int32_t playerId);
