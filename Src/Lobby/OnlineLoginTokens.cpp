/*
 * Keeps one program-wide pointer to the token provider, null until one is set.
 */
#include "Src/Lobby/OnlineLoginTokens.h"

namespace {

OnlineLoginTokens* g_onlineLoginTokens = nullptr;

} // namespace

void SetOnlineLoginTokens(OnlineLoginTokens* tokens)
{
    g_onlineLoginTokens = tokens;
}

OnlineLoginTokens* GetOnlineLoginTokens()
{
    return g_onlineLoginTokens;
}
