/*
 * Answers the lobby's requests for player statistics and news, and tells the leaderboard listener
 * when a game starts and when its summary opens. Requests by name or for the local player are
 * first resolved to a profile id, and FetchStatistics then posts the record if the online client
 * has it at hand. The remaining methods turn library events and replies into the lobby's output
 * events.
 */
#include "Src/Lobby/GameSpyLobbyHandlers.h"

#include "Src/Lobby/CorvexListeners.h"
#include "Src/Lobby/GameSpyEvent.h"
#include "Src/Lobby/GameSpyPlayerStats.h"
#include "Src/Lobby/OnlineMatchContext.h"
#include "corvex/internal/core/LeaderboardRecords.h"
#include "corvex/internal/core/NetworkInterfaces.h"
#include "corvex/internal/core/NetworkManager.h"
#include "corvex/internal/core/SocialRecords.h"

GameSpyPersistHandler::GameSpyPersistHandler(Lobby& lobby)
    : GameSpyHandler(lobby), m_leaderboard(std::make_unique<CorvexLeaderboardListener>())
{}

GameSpyPersistHandler::~GameSpyPersistHandler() = default;

void GameSpyPersistHandler::FetchStatistics(int64_t profileId)
{
    Corvex::NetworkManager* manager = Corvex::NetworkManager::Instance();
    if (manager == nullptr) return;
    Corvex::UserStats stats;
    // What is not cached yet comes later as the leaderboard's event.
    if (manager->GetLeaderboardInterface().GetUserStats(profileId, stats)) {
        // Reached only when the client already has the statistics; otherwise nothing is posted
        // from here, and the caller gets no sign of the difference.
        const GameSpyPlayerStats record = GameSpyStatsFromRecords(stats.profile, stats.stats);
        PostOutputEvent(LobbyOutputEvent_PlayerCompleteStats(&record));
    }
}

void GameSpyPersistHandler::HandleInputEvent(const LobbyInputEvent& event)
{
    Corvex::AccountInterface* account = OnlineMatchContext::Get().GetAccountInterface();
    switch (event.GetCode()) {
    case LIE_LoadPlayerStats: {
        Corvex::LocalProfileInfo profile;
        if (account != nullptr && account->GetLocalProfile(profile)) FetchStatistics(profile.profile.profileId);
        break;
    }
    case LIE_GetOtherPlayerStats: {
        const char16_t* name = static_cast<const LobbyInputEvent_GetOtherPlayerStats&>(event).name;
        int64_t id = -1;
        // An unknown name, or a lookup that succeeds but leaves the id at -1, ends the request
        // without an output event.
        if (account != nullptr && name != nullptr && account->GetProfileIDByName(Corvex::WideString(name), id) &&
            id != -1) {
            FetchStatistics(id);
        }
        break;
    }
    case LIE_GetPlayerCompleteStats: {
        const auto& ask = static_cast<const LobbyInputEvent_GetPlayerCompleteStats&>(event);
        if (ask.name == nullptr) break;
        int64_t id = static_cast<int64_t>(ask.profile);
        // A profile with all bits set means that no id was given, so the name is looked up. Any
        // other value is used directly and needs no account interface, though a null name has
        // already ended the request.
        if (ask.profile == ~uint64_t{0}) {
            if (account == nullptr || !account->GetProfileIDByName(Corvex::WideString(ask.name), id) || id == -1) break;
        }
        FetchStatistics(id);
        break;
    }
    case LIE_GetNews: PostCachedGameSpyNews(GetLobby()); break;
    case LIE_Back2FE:
        // The post-game summary opened: it shows whether the game's
        // statistics reached the service.
        if (m_leaderboard->OnSummaryShown()) PostOutputEvent(LobbyOutputEvent(LOE_GameDataUploaded));
        break;
    case LIE_GameStarting: m_leaderboard->OnGameStarting(); break;
    default: break;
    }
}

void GameSpyPersistHandler::OnGameSpyEvent(const GameSpyEvent& event)
{
    if (event.type != GSE_PlayerStats) return;
    // The library's statistics event carries a single value: a record with
    // that id and nothing else.
    GameSpyPlayerStats record;
    // The other fields keep their defaults, so the posted record shows a rating of 1000 and counts
    // of 0.
    record.id = event.values[0];
    PostOutputEvent(LobbyOutputEvent_PlayerStats(&record));
}

// A failed reply is still posted, with a null record, so listeners must test the pointer. OnNews
// differs: it posts nothing on failure.
void GameSpyPersistHandler::OnCompleteStats(bool ok, const void* statistics)
{
    PostOutputEvent(
        LobbyOutputEvent_PlayerCompleteStats(ok ? static_cast<const GameSpyPlayerStats*>(statistics) : nullptr));
}

void GameSpyPersistHandler::OnNews(bool ok, const char16_t* news)
{
    if (ok) PostOutputEvent(LobbyOutputEvent_News(news));
}
