#include "Src/FrontEnd/FrontEnd.h"

void MultiplayerMenuSetButtonFlag(int32_t which, bool flag)
{
    // No multiplayer menu screen is made, so there is no button to set.
    (void)which;
    (void)flag;
}
