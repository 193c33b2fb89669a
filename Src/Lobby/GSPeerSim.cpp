#include "Src/Lobby/GSPeerSim.h"

namespace {
// Automatch polling runs from the automatch handler's start until a stop.
bool g_autoMatchActive = false;
int32_t g_onlineLobbyState = 3;
} // namespace

void GSPeerSim::AutoMatchStop()
{
    g_autoMatchActive = false;
}

bool GSPeerSim::IsAutoMatchActive()
{
    return g_autoMatchActive;
}

int32_t GSPeerSim::GetOnlineLobbyState()
{
    return g_onlineLobbyState;
}

void GSPeerSim::SetOnlineLobbyState(int32_t state)
{
    g_onlineLobbyState = state;
}
