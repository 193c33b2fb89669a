#pragma once
// The internet lobby's log-on: LIE_Initialise with a password (the account
// forms'; the set-up and join forms send it without one to name the local
// player, which is left alone here) signs the player on to the online
// service through the online client, creating the account first when the
// form asks for it, and the outcome goes back to the forms as
// LOE_LogInResult:
//
// | outcome                                         | code |
// | signed in                                       | 0    |
// | the service refused the name or password        | 2    |
// | the service could not be reached (no client...) | 3    |
// | the service did not answer in time              | 4    |
// | creation: the name is taken                     | 6    |
// | creation: the name is not allowed               | 7    |
// | creation: the account could not be made         | 8    |
//
// The password (or a remembered log-on token, which the service takes in
// its place) lives in the handler only until the login has been started.
// A signed-in account's first profile is selected (rooms, friends and
// matches are a profile's) before the log-on is reported.
// Before a log-on is reported as done a fresh token is asked of the
// service, so that "Remember me" (OnlineLoginTokens, which the handler is
// from its first log-on on) answers at once; a token nobody took is
// revoked when the next one comes or the handler goes.
//
// The first LIE_Think tells the connecting popup whether there is a lobby
// system to log on to (LOE_LobbySystemConnectionResult): 0 when the online
// client names a real service, else 1 (it cannot be reached). Main thread
// only.
#include <cstdint>
#include <memory>
#include <string>

#include "Src/Lobby/LobbyGameSpy.h"
#include "Src/Lobby/OnlineLoginTokens.h"

namespace Corvex {
class Event;
}

class GameSpyLogOnHandler final : public LobbyGameSpy::GameSpyHandler, public OnlineLoginTokens {
public:
    explicit GameSpyLogOnHandler(Lobby& lobby);
    ~GameSpyLogOnHandler() override;
    void HandleInputEvent(const LobbyInputEvent& event) override;
    bool IsExclusive() override { return false; }
    bool IsActive() override { return true; }

    std::u16string IssueToken(const std::u16string& nickName) override;
    void RevokeToken(const std::u16string& token) override;

    // The client's events, from the handler's own listener (public for it).
    void OnClientEvent(const Corvex::Event& event);
    bool IsLoggingOn() const { return m_step != Step::Idle; }

private:
    enum class Step { Idle, Creating, LoggingIn, Selecting, Token };
    void StartLogin();
    void SelectAccountProfile();
    void RequestToken();
    void Finish(int32_t code);
    void DropUntakenToken();

    struct Listening;
    std::unique_ptr<Listening> m_listening;
    // Shared with the token job's callback: reset when the handler goes.
    std::shared_ptr<GameSpyLogOnHandler*> m_self;
    Step m_step = Step::Idle;
    bool m_toldConnection = false;
    std::u16string m_nickName;
    std::u16string m_password;
    std::u16string m_tokenNick;
    std::u16string m_token;
};
