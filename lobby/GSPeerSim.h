#pragma once
// The lobby's simulation of the GameSpy peer over the online client.
namespace GSPeerSim {
// Stops automatch polling; nothing when none runs.
void AutoMatchStop();
// True while automatch polling runs.
bool IsAutoMatchActive();
} // namespace GSPeerSim
