#include "lobby/Presence.h"

namespace {
// The last status text handed to the presence kit.
std::string g_currently;

void SetCurrently(const char* text)
{
    g_currently = text;
}
} // namespace

void SetPresenceLoadingGame()
{
    SetCurrently("Loading Game");
}

void SetPresenceInLanLobby()
{
    SetCurrently("In LAN Lobby");
}

void SetPresenceInDirectConnectLobby()
{
    SetCurrently("In Direct Connect Lobby");
}

const std::string& GetPresenceCurrently()
{
    return g_currently;
}
