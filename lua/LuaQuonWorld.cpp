// The mission-script library's world functions: effect events on the
// terrain, persistent bodies, minimap pings, what lies under the mouse,
// the player's recent input and camera use, the local player's switch and
// the simulation rate (lua/LuaQuon.h).
#include "lua/LuaQuon.h"

namespace Quon {

void SwitchToPlayer(Player*, bool) {}
Entity* GetMouseOverEntity()
{
    return nullptr;
}
Math::Vector3f GetMouseOnTerrain()
{
    return Math::Vector3f(0.0f, 0.0f, 0.0f);
}
bool IsMouseOverEntity()
{
    return false;
}
bool DetectMouseInput()
{
    return false;
}
bool DetectKeyboardInput()
{
    return false;
}
int MinimapPing(const char*, Math::Vector3f, float)
{
    return -1;
}
void StopMinimapPing(int) {}
void SetSimRate(float) {}
bool CameraHasZoomed(float)
{
    return false;
}
bool CameraHasRotated(float)
{
    return false;
}
bool CameraHasPanned(float)
{
    return false;
}
bool CameraHasReset(float)
{
    return false;
}
void FXEvent(const char*, Math::Vector3f) {}
void FXEventSquad(const char*, SGroup*) {}
unsigned long FXEventLooping(const char*, Math::Vector3f)
{
    return 0;
}
void FXEventDestroy(unsigned long) {}
void ClearPersistentBodies() {}

} // namespace Quon
