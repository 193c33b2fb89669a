#pragma once
// A computer player that submits no commands and keeps no state: what every
// caller of an AI player must cope with.
#include "Mods/ModApi/AIPlayer.h"

#include <cstring>
#include <utility>

class SubstituteAIPlayer final : public AIPlayer {
public:
    explicit SubstituteAIPlayer(int32_t playerId) : m_playerId(playerId) {}

    void Init(CommandInterface* commands, GameScreen*) override { m_commands = commands; }
    void Shutdown() override {}
    int32_t GetPlayerID() const override { return m_playerId; }
    void SetAILevel(int32_t level) override { m_level = level; }
    void Update() override {}
    void OnRemoteToolMessage(const void*, size_t, void* reply, size_t replySize) override
    {
        // Nothing to tell the tool: an empty reply.
        if (reply && replySize > 0) std::memset(reply, 0, replySize);
    }
    void Save(Chunky&) override {}
    void Load(Chunky&) override {}
    void SetGameCallback(GameCallback callback) override { m_callback = std::move(callback); }

    int32_t GetAILevel() const { return m_level; }
    CommandInterface* GetCommands() const { return m_commands; }

private:
    int32_t m_playerId;
    int32_t m_level = 0;
    CommandInterface* m_commands = nullptr; // not owned
    GameCallback m_callback;
};
