// The running game's lobby listener: only a lost connection reaches the
// game, once, after the listener left the lobby.
#include "Src/Lobby/GameObjLobbyListener.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "corvex/internal/core/Event.h"
#include "corvex/internal/core/NetworkManager.h"
#include "Src/Lobby/LobbyEvents.h"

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

TEST(GameObjLobbyListener, ForwardsTheGamesChannelsOnlyWhenAskedAndOnlyThose)
{
    std::vector<int> forwarded; // channels, in order
    auto forward = [&forwarded](const Corvex::MessageEvent& event) { forwarded.push_back(event.channel); };
    auto postEach = [] {
        for (const uint8_t channel : {uint8_t(254), uint8_t(11), uint8_t(251), uint8_t(20)}) {
            Corvex::PostEvent(Corvex::MessageEvent(channel));
        }
    };
    {
        // Without the online client there is nothing to forward from.
        GameObjLobbyListener listener(nullptr, nullptr, forward);
        EXPECT_FALSE(listener.ForwardsGameChannels());
    }
    Corvex::NetworkSettings settings;
    ASSERT_NE(Corvex::NetworkManager::Create(settings, 0, nullptr), nullptr);
    {
        GameObjLobbyListener silent(nullptr, nullptr);
        EXPECT_FALSE(silent.ForwardsGameChannels());
        postEach();
        EXPECT_TRUE(forwarded.empty());
    }
    {
        std::unique_ptr<Lobby> lobby = Lobby::Create(Lobby::kLAN);
        GameObjLobbyListener listener(
            lobby.get(), [](int32_t) {}, forward);
        EXPECT_TRUE(listener.ForwardsGameChannels());
        postEach();
        EXPECT_EQ(forwarded, (std::vector<int>{254, 251}));
        // The game goes on hearing its channels after the lobby is gone.
        lobby->PostOutputEvent(LobbyOutputEvent_Disconnected(1));
        postEach();
        EXPECT_EQ(forwarded, (std::vector<int>{254, 251, 254, 251}));
    }
    postEach();
    EXPECT_EQ(forwarded.size(), 4u);
    Corvex::NetworkManager::Destroy();
}

} // namespace
