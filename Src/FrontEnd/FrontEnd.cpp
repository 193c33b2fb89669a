#include "Src/FrontEnd/FrontEnd.h"

void MultiplayerMenuSetButtonFlag(int32_t which, bool flag)
{
    // The multiplayer menu screen is created with the post-mod forms of the
    // multiplayer front end; until it exists there is no button to set.
    (void)which;
    (void)flag;
}
