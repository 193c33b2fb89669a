// The running game's lobby listener: only a lost connection reaches the
// game, once, after the listener left the lobby.
#include "lobby/GameObjLobbyListener.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "lobby/LobbyEvents.h"

namespace {

TEST(GameObjLobbyListener, OnlyADisconnectionReachesTheGameAndOnlyOnce)
{
    std::unique_ptr<Lobby> lobby = Lobby::Create(Lobby::kLAN);
    std::vector<int32_t> reasons;
    std::unique_ptr<GameObjLobbyListener> listener;
    listener = std::make_unique<GameObjLobbyListener>(lobby.get(), [&](int32_t reason) {
        // Detached before the game hears of it.
        EXPECT_EQ(lobby->GetListenerCount(), 0u);
        EXPECT_EQ(listener->GetLobby(), nullptr);
        reasons.push_back(reason);
    });
    EXPECT_EQ(lobby->GetListenerCount(), 1u);

    // Other codes leave the game and the listener alone.
    lobby->PostOutputEvent(LobbyOutputEvent(LOE_PatchQueryResult));
    lobby->PostOutputEvent(LobbyOutputEvent_LobbySystemConnectionResult(1));
    lobby->PostOutputEvent(LobbyOutputEvent(0));
    EXPECT_TRUE(reasons.empty());
    EXPECT_EQ(listener->GetLobby(), lobby.get());

    lobby->PostOutputEvent(LobbyOutputEvent_Disconnected(3));
    lobby->PostOutputEvent(LobbyOutputEvent_Disconnected(4)); // not seen any more
    EXPECT_EQ(reasons, (std::vector<int32_t>{3}));

    // Detached, the listener outlives the lobby without touching it.
    lobby.reset();
    listener.reset();
}

TEST(GameObjLobbyListener, LeavesTheLobbyWithItselfAndNeedsNone)
{
    std::unique_ptr<Lobby> lobby = Lobby::Create(Lobby::kDirectConnection);
    int calls = 0;
    {
        GameObjLobbyListener listener(lobby.get(), [&calls](int32_t) { ++calls; });
        EXPECT_EQ(lobby->GetListenerCount(), 1u);
    }
    EXPECT_EQ(lobby->GetListenerCount(), 0u);

    // Without a lobby nothing is listened to; a disconnection record handed
    // over directly, even one without a reason, still reaches the game.
    GameObjLobbyListener alone(nullptr, [&calls](int32_t reason) { calls += 10 + reason; });
    alone.OnLobbyEvent(LobbyOutputEvent(LOE_Disconnected));
    EXPECT_EQ(calls, 10);
}

} // namespace
