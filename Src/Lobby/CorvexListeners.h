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
#include <memory>

#include "corvex/internal/core/Listener.h"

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

// Advertisement events 0, 1 and 5 go to the lobby's online handlers.
class CorvexAdvertisementListener final : public Corvex::AdvertisementListener {
public:
    void OnEvent(const Corvex::Event& event) override;
};

// Automatch events 1, 7 and 8 go to the lobby; the others are traced.
class CorvexAutomatchListener final : public Corvex::AutomatchListener {
public:
    void OnEvent(const Corvex::Event& event) override;
};

// Chat events become the GameSpy lobby's chat events (with the GameSpy
// lobby); nothing without a lobby.
class CorvexChatListener final : public Corvex::ChatListener {
public:
    void OnEvent(const Corvex::Event& event) override;
};

// Every invitation event goes to the lobby.
class CorvexInvitationListener final : public Corvex::InvitationListener {
public:
    void OnEvent(const Corvex::Event& event) override;
};

// Party events of the current match: codes 0, 1, 4 and 6 go to the lobby.
class CorvexMatchListener final : public Corvex::PartyListener {
public:
    void OnEvent(const Corvex::Event& event) override;
};

// News results (code 2) for the lobby's news line.
class CorvexNewsListener final : public Corvex::NewsListener {
public:
    void OnEvent(const Corvex::Event& event) override;
};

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
