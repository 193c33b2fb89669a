#pragma once
// The lobby's adapters of the online client's listeners. Each finds the
// application's current lobby (ApplicationServices::GetLobby) and hands it
// what it understands; without a lobby the event is dropped.
//
// The application creates the account listener after its global start-up
// and the other six in the step "Corvex Network" (invitation,
// advertisement, automatch, chat, match, news); the online manager must
// exist while they do.
#include "corvex/internal/core/Listener.h"

// On a successful login: the first time in the process the application
// sends its computer configuration report; every time it receives the
// login's session text (ApplicationServices::SetMatchIdPrefix).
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
