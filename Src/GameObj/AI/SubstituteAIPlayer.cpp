#include "Src/GameObj/AI/SubstituteAIPlayer.h"

#include "Mods/ModApi/ModGameInterfaces.h"

#include <cstring>

void SubstituteAIPlayer::Init(CommandInterface* commands, GameScreen* screen)
{
    m_commands = commands;
    m_screen = screen;
}

void SubstituteAIPlayer::OnRemoteToolMessage(const void*, size_t, void* reply, size_t replySize)
{
    // Nothing to tell the tool: an empty reply.
    if (reply && replySize > 0) std::memset(reply, 0, replySize);
}

std::unique_ptr<AIPlayer> CreateAIPlayerFrom(AIInterface* ai, int32_t playerId)
{
    // The null test comes first, so CanCreateAIPlayer is not called through a null pointer.
    if (!ai || !ai->CanCreateAIPlayer(playerId)) return nullptr;
    return std::make_unique<SubstituteAIPlayer>(playerId);
}
