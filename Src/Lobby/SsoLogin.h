#pragma once
// What the online account's last successful login leaves for the main
// menu's single-sign-on page: the login's authentication text and account
// type, and two flags. "Show" asks for the page unless the account is of
// state 3; "always" asks for it however often it was shown (state 1). The
// menu reads and clears the flags; a later login sets them again.
//
// The authentication text is a secret of the player's: never log it, nor an
// address made from it.
//
// Main thread only.
#include <cstdint>
#include <string>

void SetSsoLogin(const std::string& authText, const std::string& accountType, int32_t accountState);
bool GetSsoShowFlag();
void ClearSsoShowFlag();
bool GetSsoAlwaysFlag();
void ClearSsoAlwaysFlag();
const std::string& GetSsoAuthText();
const std::string& GetSsoAccountType();
// Forgets the login (flags cleared, texts empty): the state at start.
void ResetSsoLogin();
