#pragma once
// The lobby's simulation of the GameSpy peer over the online client.
#include <cstdint>

namespace GSPeerSim {
// Stops automatch polling; nothing when none runs.
void AutoMatchStop();
// True while automatch polling runs.
bool IsAutoMatchActive();

// Which path the player took from the main menu (3 until one is taken):
// 2 is the online lobby, which the front end then returns to instead of the
// main menu.
inline constexpr int32_t kInOnlineLobby = 2;
int32_t GetOnlineLobbyState();
void SetOnlineLobbyState(int32_t state);
} // namespace GSPeerSim
