// The mission-script library's selection functions: the local player's
// selection and hotkey groups, no-build zones, the autosave and the
// campaign's next mission (lua/LuaQuon.h).
//
// Without a running game (or its selection controller) the selection
// functions find nothing selected and change nothing; the zone functions
// need the running game's mission scripting and raise "Game obj not
// initialized" without it. Every script error is raised before anything
// changes.
#include "Src/Lua/LuaQuon.h"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "Engine/Debug/Debug.h"
#include "Engine/Loc/Localizer.h"
#include "Engine/Sim/Entity.h"
#include "Engine/Sim/EntityGroup.h"
#include "Engine/Sim/Squad.h"
#include "Engine/Sim/World.h"
#include "Engine/Sim/Zarv.h"
#include "Simulation/SelectionCL.h"
#include "Src/GameObj/ApplicationServices.h"
#include "Src/GameSetup/Campaign.h"
#include "Src/GameSetup/CampaignState.h"
#include "Src/GameSetup/GameEndState.h"

namespace Quon {
namespace {

// Characters an autosave's display name keeps.
constexpr size_t kMaxAutosaveName = 63;
// The written file's name, as the application hands it back.
constexpr size_t kSaveNameBuffer = 260;

void CheckHotkeyNumber(int number)
{
    if (number < 0 || number > 9)
        LuaBinding::Exception::ThrowMessage("Cannot assign number %d to hotkey group.  Valid numbers are 0-9", number);
}

// Every entity of the group's squads that the world still has.
EntityGroup EntitiesOfSquads(const SGroup& squads)
{
    EntityGroup entities;
    const World* world = RunningWorld();
    if (world == nullptr) return entities;
    for (const Squad* squad : squads.GetSpawned(*world)) {
        for (const Entity* entity : squad->GetEntities()) entities.Insert(entity->GetID());
    }
    return entities;
}

// The group's first entity that the world still has (only that one).
EntityGroup FirstEntityOf(const EGroup& group)
{
    EntityGroup entities;
    const World* world = RunningWorld();
    if (world == nullptr) return entities;
    const std::vector<Entity*> spawned = group.GetSpawned(*world);
    if (!spawned.empty()) entities.Insert(spawned.front()->GetID());
    return entities;
}

// Stores the entities as hotkey group `number` through the selection, then
// gives the player back the selection they had.
void AssignHotkey(const EntityGroup& entities, int number)
{
    SelectionCL* selection = Selection();
    if (selection == nullptr) return;
    const EntityGroup previous = selection->GetSelection();
    selection->SetSelection(entities);
    selection->AssignHotkeyGroup(static_cast<uint32_t>(number));
    selection->SetSelection(previous);
}

Zarv& RequireZarv()
{
    Zarv* zarv = RunningGame() != nullptr ? RunningZarv() : nullptr;
    if (zarv == nullptr) LuaBinding::Exception::ThrowMessage("Game obj not initialized");
    return *zarv;
}

unsigned long AddNoBuildZone(const MarkerPoint& from, const MarkerPoint& to)
{
    // Written so that a corner that is not a number fails too.
    if (!(to.x > from.x) || !(to.z > from.z))
        LuaBinding::Exception::ThrowMessage("From position needs to be to the left and below the top position");
    const uint32_t id = RequireZarv().GetZoneManager().AddZone(from, to, ZoneManager::kNoBuildFlag);
    if (id == 0)
        LuaBinding::Exception::ThrowMessage("Parts or all of the  area over which zone is being created are already "
                                            "no build - overlap is not allowed");
    return id;
}

MarkerPoint ToMarkerPoint(const Math::Vector3f& position)
{
    return {position.x, position.y, position.z};
}

// The display name clipped to its first 63 characters; a character of two
// UTF-16 units is not cut in half.
std::u16string ClipAutosaveName(std::u16string name)
{
    if (name.size() <= kMaxAutosaveName) return name;
    dbWarningf(DB_CODE("GAME"), "Autosave name can have maximum %d characters.  The savename will be clipped",
               static_cast<int>(kMaxAutosaveName));
    size_t keep = kMaxAutosaveName;
    if (name[keep - 1] >= 0xD800 && name[keep - 1] <= 0xDBFF) --keep;
    name.resize(keep);
    return name;
}

} // namespace

void AssignHotkeySGroup(SGroup* squads, int number)
{
    CheckHotkeyNumber(number);
    AssignHotkey(EntitiesOfSquads(*squads), number);
}

void AssignHotkeyEGroup(EGroup* entities, int number)
{
    CheckHotkeyNumber(number);
    AssignHotkey(FirstEntityOf(*entities), number);
}

void GetSelectedEntities(EGroup* out)
{
    out->Clear();
    SelectionCL* selection = Selection();
    const World* world = RunningWorld();
    if (selection == nullptr || world == nullptr) return;
    for (uint32_t id : selection->GetSelection()) {
        const Entity* entity = world->GetEntity(id);
        if (entity != nullptr && entity->GetSquad() == nullptr) out->AddEntity(id);
    }
}

void GetSelectedSquads(SGroup* out)
{
    out->Clear();
    SelectionCL* selection = Selection();
    const World* world = RunningWorld();
    if (selection == nullptr || world == nullptr) return;
    for (uint32_t id : selection->GetSelection()) {
        const Entity* entity = world->GetEntity(id);
        if (entity != nullptr && entity->GetSquad() != nullptr) out->AddSquad(entity->GetSquad()->GetID());
    }
}

bool IsEntitySelected(Entity* entity)
{
    SelectionCL* selection = Selection();
    if (selection == nullptr || entity == nullptr) return false;
    for (uint32_t id : selection->GetSelection()) {
        if (id == entity->GetID()) return true;
    }
    return false;
}

bool IsSquadSelected(Squad* squad)
{
    if (squad == nullptr || squad->GetEntities().empty()) return false;
    return IsEntitySelected(squad->GetEntities().front());
}

void SelectSGroup(SGroup* squads)
{
    if (SelectionCL* selection = Selection()) selection->SetSelection(EntitiesOfSquads(*squads));
}

void SelectEGroup(EGroup* entities)
{
    if (SelectionCL* selection = Selection()) selection->SetSelection(FirstEntityOf(*entities));
}

void SelectionFocus()
{
    if (SelectionCL* selection = Selection()) selection->FocusCameraOnSelection();
}

unsigned long NoBuildZoneMarker(const char* fromMarker, const char* toMarker)
{
    const MarkerManager& markers = RequireZarv().GetMarkerManager();
    const MarkerPoint* from = markers.FindAnyMarkerFromName(fromMarker);
    if (from == nullptr) LuaBinding::Exception::ThrowMessage("Unknown marker '%s'", fromMarker);
    const MarkerPoint* to = markers.FindAnyMarkerFromName(toMarker);
    if (to == nullptr) LuaBinding::Exception::ThrowMessage("Unknown marker '%s'", toMarker);
    return AddNoBuildZone(*from, *to);
}

unsigned long NoBuildZonePosition(Math::Vector3f from, Math::Vector3f to)
{
    return AddNoBuildZone(ToMarkerPoint(from), ToMarkerPoint(to));
}

void NoBuildZoneRemove(unsigned long zoneId)
{
    // An id past the zones' range names no zone.
    if (zoneId == 0 || zoneId > std::numeric_limits<uint32_t>::max()) return;
    RequireZarv().GetZoneManager().RemoveZone(static_cast<uint32_t>(zoneId));
}

void Autosave(const std::u16string& name)
{
    if (RunningGame() == nullptr) LuaBinding::Exception::ThrowMessage("GameObj does not exist!");
    if (const Zarv* zarv = RunningZarv(); zarv != nullptr && zarv->IsAnyEventRunning())
        LuaBinding::Exception::ThrowMessage("Cannot save game while events are running!");
    ApplicationServices* app = ApplicationServices::Instance();
    const CampaignState* campaign = GetCampaignState();
    const GameInfo* info = app != nullptr ? app->GetAppGameInfo() : nullptr;
    if (campaign == nullptr || info == nullptr || !campaign->IsCampaignGame(*info)) {
        dbWarningf(DB_CODE("GAME"), "Cannot autosave missing when playing missions from the launcher");
        return;
    }
    const std::u16string title = ClipAutosaveName(Localizer::ConvertLocIDToString(name).text);
    // The first save of exactly that name (case counts) is written over.
    std::string replace;
    for (const ApplicationServices::MissionSave& save : app->ListMissionSaves()) {
        if (save.displayName == title) {
            replace = save.fileName;
            break;
        }
    }
    char written[kSaveNameBuffer] = {};
    if (!app->SaveRunningGameOver(title.c_str(), replace.empty() ? nullptr : replace.c_str(), written, sizeof written))
        LuaBinding::Exception::ThrowMessage("Error autosaving game");
    written[sizeof written - 1] = '\0';
    dbTracef("GAME - Autosave %s complete.", written);
}

void CampaignNextMission(const char* missionFile)
{
    if (missionFile == nullptr || *missionFile == '\0') LuaBinding::Exception::ThrowMessage("Filename cannot be empty");
    const CampaignState* state = GetCampaignState();
    if (state == nullptr)
        LuaBinding::Exception::ThrowMessage(
            "A campaign state has not been found - function can only be used with campaign games");
    const Campaign* campaign = state->GetCurrentCampaign();
    if (campaign == nullptr)
        LuaBinding::Exception::ThrowMessage(
            "There is no current campaign - function can only be used with campaign games");
    if (campaign->FindMissionIndex(missionFile) < 0)
        LuaBinding::Exception::ThrowMessage("Mission %s not found in current campaign", missionFile);
    ApplicationServices* app = ApplicationServices::Instance();
    if (GameEndState* end = app != nullptr ? app->GetAppGameEndState() : nullptr) end->SetNextMission(missionFile);
}

} // namespace Quon
