#include "Src/FrontEnd/FrontEndMode.h"

#include "Src/Lobby/GSPeerSim.h"

// The mode is the online lobby state the lobby's texts and the post-game
// summary read: one value, so the road back after a game and the summary's
// button always agree on where the player came from.
static_assert(FEM_Multiplayer == GSPeerSim::kInOnlineLobby);

void SetFrontEndMode(int32_t mode)
{
    GSPeerSim::SetOnlineLobbyState(mode);
}

int32_t GetFrontEndMode()
{
    return GSPeerSim::GetOnlineLobbyState();
}
