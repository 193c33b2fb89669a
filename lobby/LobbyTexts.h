#pragma once
// The localised texts the lobby's reports are shown with: each table turns
// a report's value into a string id, -1 for a value it has no text for.
#include <cstdint>

// The reason of a lost lobby connection (LOE_Disconnected).
int32_t LobbyDisconnectReasonText(int32_t reason);
