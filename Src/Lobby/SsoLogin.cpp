/*
 * Holds one sign-on record for the program's life: SetSsoLogin fills all of it, and the menu then
 * reads and clears the two flags separately. Clearing a flag leaves the texts in place; only
 * ResetSsoLogin empties them.
 */
#include "Src/Lobby/SsoLogin.h"

namespace {

constexpr int32_t kAccountStateAlwaysShow = 1;
constexpr int32_t kAccountStateNeverShow = 3;

struct SsoLoginState {
    std::string authText;
    std::string accountType;
    bool show = false;
    bool always = false;
};

// The login glue's one record, shared by the account listener and the main
// menu.
SsoLoginState& State()
{
    static SsoLoginState state;
    return state;
}

} // namespace

void SetSsoLogin(const std::string& authText, const std::string& accountType, int32_t accountState)
{
    SsoLoginState& state = State();
    state.authText = authText;
    state.accountType = accountType;
    // State 1 sets both flags, state 3 neither, and any other state, such as 0, sets only `show`.
    state.always = accountState == kAccountStateAlwaysShow;
    state.show = accountState != kAccountStateNeverShow;
}

bool GetSsoShowFlag()
{
    return State().show;
}

void ClearSsoShowFlag()
{
    State().show = false;
}

bool GetSsoAlwaysFlag()
{
    return State().always;
}

void ClearSsoAlwaysFlag()
{
    State().always = false;
}

const std::string& GetSsoAuthText()
{
    return State().authText;
}

const std::string& GetSsoAccountType()
{
    return State().accountType;
}

void ResetSsoLogin()
{
    State() = SsoLoginState();
}
