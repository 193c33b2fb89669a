#pragma once
// The log-on tokens behind the account forms' "Remember me", as the online
// lobby provides them (GameSpyLogOnHandler) and the forms use them
// (Src/FrontEnd/UIFrontEnd/Forms/RememberedLogin.h). Main thread only.
#include <string>

class OnlineLoginTokens {
public:
    virtual ~OnlineLoginTokens() = default;
    // A fresh token for the account signed in under that nickname; empty
    // when the service gives none.
    virtual std::u16string IssueToken(const std::u16string& nickName) = 0;
    // The service forgets the token (logout with forget).
    virtual void RevokeToken(const std::u16string& token) = 0;
};

// Not owned; null withdraws it.
void SetOnlineLoginTokens(OnlineLoginTokens* tokens);
OnlineLoginTokens* GetOnlineLoginTokens();
