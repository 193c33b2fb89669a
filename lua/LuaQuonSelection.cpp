// The mission-script library's selection functions: the local player's
// selection and hotkey groups, no-build zones, the autosave and the
// campaign's next mission (lua/LuaQuon.h).
#include "lua/LuaQuon.h"

namespace Quon {

void AssignHotkeySGroup(SGroup*, int) {}
void AssignHotkeyEGroup(EGroup*, int) {}
void GetSelectedEntities(EGroup*) {}
void GetSelectedSquads(SGroup*) {}
bool IsSquadSelected(Squad*)
{
    return false;
}
bool IsEntitySelected(Entity*)
{
    return false;
}
void SelectSGroup(SGroup*) {}
void SelectEGroup(EGroup*) {}
void SelectionFocus() {}
unsigned long NoBuildZoneMarker(const char*, const char*)
{
    return 0;
}
unsigned long NoBuildZonePosition(Math::Vector3f, Math::Vector3f)
{
    return 0;
}
void NoBuildZoneRemove(unsigned long) {}
void Autosave(const std::u16string&) {}
void CampaignNextMission(const char*) {}

} // namespace Quon
