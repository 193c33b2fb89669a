#pragma once
// The internet lobby's own handlers (LobbyGameSpy.h gives their order):
// - GameSpyInLobbyHandler: joining a room (a chat channel of the online
//   service), the game list from the service's advertisement search, game
//   list and download events of the library, and the friends list;
// - GameSpyGameSetupHandler: keeps its own description of the game this
//   machine hosts, leaves the online match when the player quits and
//   reports a departing player;
// - GameSpyPersistHandler: asks the leaderboard service for a player's
//   statistics (its leaderboard listener posts them) and for the news.
// Nothing here acts while automatch runs (GSPeerSim), except where noted.
// Main thread only.
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "Engine/GameSpy/GSPersistListener.h"
#include "Src/Lobby/LobbyGameSpy.h"
#include "Src/Lobby/LobbyGameSpyGameDescription.h"
#include "corvex/internal/core/OnlineRecords.h"

class CorvexLeaderboardListener;

// The game list's update from a search result, shared by the in-lobby
// handler and the advertisement listener: `games` (the list last posted)
// becomes the advertisements with an owner, each posted as added, and
// every game it held that is gone now is posted as removed.
void UpdateGameSpyGameList(Lobby& lobby, std::map<uint64_t, Corvex::MatchAdvertisementInfo>& games,
                           const Corvex::MatchAdvertisementInfo* first, size_t count);

class GameSpyInLobbyHandler final : public LobbyGameSpy::GameSpyHandler {
public:
    explicit GameSpyInLobbyHandler(Lobby& lobby) : GameSpyHandler(lobby) {}
    void OnOnlineEvent(const Corvex::Event& event) override;
    void HandleInputEvent(const LobbyInputEvent& event) override;
    bool IsExclusive() override { return false; }
    bool IsActive() override { return true; }
    void OnGameSpyEvent(const GameSpyEvent& event) override;

    // Leaves every joined room but the target; true when a join of the
    // target started (not when it was joined already or is unknown).
    bool JoinRoom(int32_t roomId);
    // The platform's immediate friends with their status texts, as one
    // LOE_Friend_List; without the platform the online service's friends
    // of the signed-in profile, online or offline by their presence
    // (nothing while signed out). At most kMaxListedFriends.
    static constexpr int kMaxListedFriends = 500;
    void PostFriendList();
    // LIE_FriendAddRemove through the online service: adding asks the
    // player to be friends, or accepts that player's own request; removing
    // ends a friendship or a request either way. Names match whatever
    // their letter case; nothing is sent while signed out.
    void ChangeFriend(bool add, const char16_t* name);
    // Posts the games of a search result: each listed game as added (again
    // for one listed before) and each game listed before but missing now
    // as removed, once. Advertisements without an owner are skipped; at
    // most kMaxListedGames are listed.
    void UpdateGames(const std::vector<Corvex::MatchAdvertisementInfo>& advertisements);
    size_t GetListedGameCount() const { return m_games.size(); }
    bool IsNewSearch() const { return m_newSearch; }

    static constexpr size_t kMaxListedGames = 512;

private:
    void StartSearch();
    void ReadCachedGames();
    void PostServiceFriendList();

    bool m_newSearch = true;
    std::map<uint64_t, Corvex::MatchAdvertisementInfo> m_games;
};

class GameSpyGameSetupHandler final : public LobbyGameSpy::GameSpyHandler {
public:
    explicit GameSpyGameSetupHandler(Lobby& lobby) : GameSpyHandler(lobby) {}
    // A departing peer (session event 3) is reported; a host migration (7)
    // and game data (4) refresh the description; a host or join result (1)
    // clears the match's start state and refreshes it while hosting. Other
    // kinds are not session events of the lobby and are ignored.
    void OnNetEvent(const Net::Event& event) override;
    void HandleInputEvent(const LobbyInputEvent& event) override;
    bool IsExclusive() override { return true; }
    bool IsActive() override { return true; }

    const LobbyGameSpyGameDescription& GetDescription() const { return m_description; }

private:
    // While no game runs and this machine hosts the online match.
    void RefreshDescription();
    void WriteDescription();

    LobbyGameSpyGameDescription m_description;
};

class GameSpyPersistHandler final : public LobbyGameSpy::GameSpyHandler, public GSPersistListener {
public:
    explicit GameSpyPersistHandler(Lobby& lobby);
    ~GameSpyPersistHandler() override;
    void HandleInputEvent(const LobbyInputEvent& event) override;
    bool IsExclusive() override { return false; }
    bool IsActive() override { return true; }
    void OnGameSpyEvent(const GameSpyEvent& event) override;

    // The statistics of the profile, posted by the leaderboard listener
    // when the service has them (at once when they are cached).
    void FetchStatistics(int64_t profileId);

    // The library's answers: the statistics (a GameSpyPlayerStats) are
    // posted as LOE_PlayerCompleteStats, with none when the flag is clear;
    // a news text as LOE_News only when the flag is set.
    void OnCompleteStats(bool ok, const void* statistics) override;
    void OnNews(bool ok, const char16_t* news) override;

private:
    std::unique_ptr<CorvexLeaderboardListener> m_leaderboard;
};
