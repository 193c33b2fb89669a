#include "lobby/GSPeerSim.h"

namespace {
// Automatch polling runs from the automatch handler's start until a stop.
bool g_autoMatchActive = false;
} // namespace

void GSPeerSim::AutoMatchStop()
{
    g_autoMatchActive = false;
}

bool GSPeerSim::IsAutoMatchActive()
{
    return g_autoMatchActive;
}
