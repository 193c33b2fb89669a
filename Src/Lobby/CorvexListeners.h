#pragma once
// The lobby's adapters of the online client's listeners. Each finds the
// application's current lobby (ApplicationServices::GetLobby) and hands it
// what it understands; without a lobby the event is dropped.
//
// The application creates the account listener after its global start-up
// and the other six in the step "Corvex Network" (invitation,
// advertisement, automatch, chat, match, news); the online manager must
// exist while they do.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "corvex/internal/core/Listener.h"
#include "corvex/internal/core/NetworkArray.h"
#include "corvex/internal/core/OnlineRecords.h"

class GameSpyPlayerStats;
class Lobby;
namespace Corvex {
struct MatchStats;
struct News;
} // namespace Corvex

namespace Net {
class Event;
}

// On a successful login: the first time in the process the application
// sends its computer configuration report; every time it receives the
// login's session text (ApplicationServices::SetMatchIdPrefix), and the
// login's token, account type and sign-on state are kept for the main
// menu's sign-on page (SsoLogin.h).
class CorvexAccountListener final : public Corvex::AccountListener {
public:
    void OnEvent(const Corvex::Event& event) override;
    // Whether the configuration report was asked for in this process.
    static bool HasReportedComputerConfig();
    // For tests: forget that the report was asked for.
    static void ResetReportedComputerConfig();
};

// Advertisement events 0, 1 and 5 go to the lobby's online handlers; a
// search result (code 2) updates the game list it keeps (the games last
// posted), with a lobby only.
class CorvexAdvertisementListener final : public Corvex::AdvertisementListener {
public:
    void OnEvent(const Corvex::Event& event) override;
    size_t GetListedGameCount() const { return m_games.size(); }

private:
    std::map<uint64_t, Corvex::MatchAdvertisementInfo> m_games;
};

// Automatch events 1, 7 and 8 go to the lobby; the others are traced.
class CorvexAutomatchListener final : public Corvex::AutomatchListener {
public:
    void OnEvent(const Corvex::Event& event) override;
};

// Chat events become the GameSpy events of chat, rooms and room members
// on the lobby (OnGameSpyEvent); nothing without a lobby. An event of
// another class than its code names is dropped.
class CorvexChatListener final : public Corvex::ChatListener {
public:
    void OnEvent(const Corvex::Event& event) override;
};

// Every invitation event goes to the lobby.
class CorvexInvitationListener final : public Corvex::InvitationListener {
public:
    void OnEvent(const Corvex::Event& event) override;
};

// Party events of the current match: codes 0, 1, 4 and 6 go to the lobby;
// after code 4 (the match's information changed) the internet lobby reads
// its game list again, unless automatch runs.
class CorvexMatchListener final : public Corvex::PartyListener {
public:
    void OnEvent(const Corvex::Event& event) override;
};

// News results (code 2): each cached news item goes to the lobby as
// LOE_News (PostCachedGameSpyNews).
class CorvexNewsListener final : public Corvex::NewsListener {
public:
    void OnEvent(const Corvex::Event& event) override;
};

// A player's statistics (leaderboard code 2 with result 0) go to the lobby
// as LOE_PlayerCompleteStats. The service's acceptance of a finished game's
// statistics report is kept for that game's post-game summary, which
// hears it as LOE_GameDataUploaded: at once while the summary shows, or
// when it opens (OnSummaryShown) if the acceptance came first.
class CorvexLeaderboardListener final : public Corvex::LeaderboardListener {
public:
    void OnEvent(const Corvex::Event& event) override;
    // The summary of the finished game opened: true once when the game's
    // report was accepted before; later acceptances go to the lobby at once.
    bool OnSummaryShown();
    // A new game starts: what was kept of the last one goes.
    void OnGameStarting();

private:
    bool m_reportAccepted = false;
    bool m_summaryShown = false;
};

// The name a profile is shown under beside its alias (its display name),
// the alias when it has none.
std::u16string GameSpyProfileSecondName(const Corvex::ProfileInfo& profile);
// The room join result the lobby reports for the chat service's: 0 joined,
// 2 gives 1, 3 gives 5, anything else 9.
int32_t GameSpyRoomJoinResult(int32_t serviceResult);

// The statistics record of a profile from the service's per-match-type
// records. The service's record holds, after its 64-bit stat group: the
// match type (the counter the favourite race is counted in), the rating,
// wins, losses, draws, games and place. Games, wins, draws and losses are
// summed over the records whose type is 0 or more; best is the highest
// rating and best second the highest place; the favourite race is the type
// counter (type 1 to 36, modulo 9) with the most games, each record
// counting its own games.
GameSpyPlayerStats GameSpyStatsFromRecords(const Corvex::ProfileInfo& profile,
                                           const NetworkArray<Corvex::MatchStats>& records);
// 0 to 5: how many of the win ratios 0.2, 0.4, 0.6 and 0.8 are reached,
// capped by the games played (5, 20, 40, 80 and 200 games for levels 1 to
// 5).
int32_t GameSpyPlayerLevel(int32_t games, int32_t wins);
// One news item as the lobby shows it: "<date>\n< <title> >\n<body>". A
// countdown item (third text exactly "countdown") puts the time left until
// its target (values[1], seconds) in place of "%1TIME%" in its title; the
// date is values[0] (seconds) in local time. At most kGameSpyNewsTextLength
// characters.
inline constexpr size_t kGameSpyNewsTextLength = 4095;
std::u16string GameSpyNewsText(const Corvex::News& item, int64_t now);
// The news the service has cached, one LOE_News each, to `lobby`.
void PostCachedGameSpyNews(Lobby& lobby);

// The match's session events as the lobby and the game read them:
// - game data (channel 11) and lobby data (channel 20) become
//   Net::GameDataEvent, the sender being the peer the session received the
//   message from (its profile id, when the match knows it, as second id);
// - a member's departure (match event 1) becomes Net::DestroyPeerEvent;
// - a host migration (match event 5) becomes Net::HostMigrationEvent.
// Lobby data goes to `lobbyRoute` alone (dropped without one): its tagged
// messages are no game messages, and a late one (the game start, a ready
// report) handed to the running game would be misread as one. Everything
// else goes to `route`, the application's router (TellanApp::DispatchNetEvent),
// which offers it to the lobby and the game.
// Made in the step "Corvex Network" with the other listeners; it creates
// the game-data channel, reliable and ordered.
class CorvexNetEventRouter final {
public:
    using Route = std::function<void(std::unique_ptr<Net::Event>)>;
    static constexpr uint8_t kLobbyDataChannel = 20;
    static constexpr uint8_t kGameDataChannel = 11;

    CorvexNetEventRouter(Route route, Route lobbyRoute);
    ~CorvexNetEventRouter();
    CorvexNetEventRouter(const CorvexNetEventRouter&) = delete;
    CorvexNetEventRouter& operator=(const CorvexNetEventRouter&) = delete;

    // The conversions, for the listeners and tests.
    void OnMessages(const Corvex::Event& event);
    void OnMatchEvent(const Corvex::Event& event);

private:
    class Messages;
    class Members;
    Route m_route;
    Route m_lobbyRoute;
    std::unique_ptr<Messages> m_messages;
    std::unique_ptr<Members> m_members;
};
