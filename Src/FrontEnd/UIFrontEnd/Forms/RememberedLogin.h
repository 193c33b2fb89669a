#pragma once
// "Remember me" of the online account forms: what is kept is a log-on token
// the online service issued for the account (revocable), never the
// password. The token lives in a file of its own that only the user may
// read (mode 0600), written under a temporary name and moved into place;
// the profile's "password" entry is always kept empty, and a plain-text
// password an older profile holds is removed when it is read.
//
// The online lobby provides the tokens (OnlineLoginTokens, registered once
// a log-on through it has succeeded), from the service's
// "/game/login/issueToken" and "/game/login/revokeToken" calls: it asks for
// a token before it reports a log-on as done, so that IssueToken can answer
// at once. A
// remembered log-on sends the token in the password field of
// LIE_Initialise: the service's "/game/login/login" takes a token of the
// account in place of its password. Main thread only.
#include <string>

#include "Src/Lobby/OnlineLoginTokens.h"

class LuaConfig;

// The file's real path: "player:online_login.token" unless set (tests).
// An empty text restores the default.
void SetRememberedLoginPath(const std::string& path);
std::string GetRememberedLoginPath();

// The token kept for that nickname; empty for none.
std::u16string ReadRememberedToken(const std::u16string& nickName);
// Asks the lobby for a token and keeps it for the nickname; false when none
// was issued or the file could not be written (nothing is kept then).
bool RememberLogin(const std::u16string& nickName);
// Revokes a kept token and deletes the file.
void ForgetRememberedLogin();

// Reads "player_info"'s "password" of the profile and empties it when it
// holds a plain-text password (saved by an older version); the old value is
// returned so that this one log-on can still use it.
std::u16string TakeProfilePassword(LuaConfig& profile);
