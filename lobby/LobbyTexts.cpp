/*
 * Turns a disconnection reason into a text number: 11 gives 22026 + 8 = 22034, an unknown reason
 * -1.
 */
#include "lobby/LobbyTexts.h"

int32_t LobbyDisconnectReasonText(int32_t reason)
{
    switch (reason) {
    case 0: return 22025;
    case 1: return 22015;
    case 2: return 22024;
    default: break;
    }
    // Reasons 3 to 11 have consecutive texts.
    if (reason >= 3 && reason <= 11) return 22026 + (reason - 3);
    return -1;
}
