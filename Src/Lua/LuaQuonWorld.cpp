// The mission-script library's world functions: effect events on the
// terrain, persistent bodies, minimap pings, what lies under the mouse,
// the player's recent input and camera use, the local player's switch and
// the simulation rate (lua/LuaQuon.h).
#include "Src/Lua/LuaQuon.h"

#include <climits>
#include <cmath>

#include "Cross/RenderAnim/EventFile.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Plat/Input.h"
#include "Engine/Plat/Time.h"
#include "Engine/Sim/Entity.h"
#include "Engine/Sim/SimTerrain.h"
#include "Engine/Sim/Squad.h"
#include "Engine/Sim/World.h"
#include "Engine/Sim/Zarv.h"
#include "Simulation/CameraCL.h"
#include "Simulation/CameraManager.h"
#include "Simulation/EntityPicking.h"
#include "Src/GameObj/ApplicationServices.h"
#include "Src/GameObj/GameObj.h"
#include "Src/GameObj/ZarvPersistentState.h"
#include "math/Vector2f.h"
#include "simvis/PersistentBodyManager.h"

namespace Quon {
namespace {

// The loaded world of the running game, or null.
World* LoadedWorld()
{
    GameObj* game = RunningGame();
    return game ? game->GetWorld() : nullptr;
}

// An effect is never buried: a position below the ground plays on it.
Math::Vector3f RaisedToGround(Math::Vector3f position)
{
    const World* world = LoadedWorld();
    const SimTerrain* terrain = world ? world->GetTerrain() : nullptr;
    if (terrain != nullptr) {
        const float ground = terrain->GetHeight(position.x, position.z);
        if (ground > position.y) position.y = ground;
    }
    return position;
}

// The event file's normal name, as the terrain animator knows it.
struct EventName {
    explicit EventName(const char* name) { EventFileName(text, name); }
    char text[kEventNameSize];
};

// Where the mouse points, in the current camera: false without a world or
// a camera manager.
bool CursorView(const World*& world, const CameraDesc*& camera, Math::Vector2f& cursor)
{
    world = LoadedWorld();
    const ra::CameraManager* cameras = ra::CameraManager::Instance();
    if (world == nullptr || cameras == nullptr) return false;
    camera = &cameras->GetCamera();
    const Plat::CursorPos position = Plat::Input::GetCursorPos();
    cursor = Math::Vector2f(position.x, position.y);
    return true;
}

bool CameraUsedWithin(CameraCL::Control control, float seconds)
{
    return RequireCamera().WasUsedWithin(control, seconds, Plat::Time::GetSeconds());
}

// "Recent" input for the idle queries: within the last second.
constexpr float kRecentInputSeconds = 1.0f;

} // namespace

// ---- effect events and bodies

void FXEvent(const char* name, Math::Vector3f position)
{
    ZarvPersistentState& state = RequirePersistentState();
    const EventName normal(name);
    state.PlayTerrainEvent(normal.text, RaisedToGround(position));
}

void FXEventSquad(const char* name, SGroup* squads)
{
    ZarvPersistentState& state = RequirePersistentState();
    const EventName normal(name);
    const World* world = LoadedWorld();
    if (world == nullptr || squads == nullptr) return;
    for (const Squad* squad : squads->GetSpawned(*world)) {
        for (const Entity* entity : squad->GetEntities()) {
            Math::Vector3f at;
            entity->GetPosition(at.x, at.y, at.z);
            state.PlayTerrainEvent(normal.text, RaisedToGround(at));
        }
    }
}

unsigned long FXEventLooping(const char* name, Math::Vector3f position)
{
    ZarvPersistentState& state = RequirePersistentState();
    const EventName normal(name);
    const int32_t id = state.AddTerrainEvent(normal.text, RaisedToGround(position));
    if (id <= 0) LuaBinding::Exception::ThrowMessage("Error creating world fx event '%s' - invalid event", name);
    return static_cast<unsigned long>(id);
}

void FXEventDestroy(unsigned long id)
{
    ZarvPersistentState& state = RequirePersistentState();
    // Ids are positive 32-bit numbers: a larger one names no event (cut to
    // 32 bits it would name another).
    if (id == 0 || id > static_cast<unsigned long>(INT_MAX)) return;
    state.RemoveTerrainEvent(static_cast<int32_t>(id));
}

void ClearPersistentBodies()
{
    if (PersistentBodyManager* bodies = PersistentBodyManager::Instance()) bodies->Clear();
}

// ---- minimap pings

int MinimapPing(const char* image, Math::Vector3f position, float seconds)
{
    ZarvPersistentState& state = RequirePersistentState();
    if (seconds < 0.0f) return state.AddMinimapPing(image, position.x, position.z);
    state.PlayTimedPing(image, position.x, position.z, seconds);
    return -1;
}

void StopMinimapPing(int id)
{
    RequirePersistentState().RemoveMinimapPing(id);
}

// ---- the mouse and the player's input

Entity* GetMouseOverEntity()
{
    const World* world = nullptr;
    const CameraDesc* camera = nullptr;
    Math::Vector2f cursor;
    if (!CursorView(world, camera, cursor)) return nullptr;
    return PickEntity(world, *camera, cursor, nullptr, true);
}

bool IsMouseOverEntity()
{
    return GetMouseOverEntity() != nullptr;
}

Math::Vector3f GetMouseOnTerrain()
{
    const World* world = nullptr;
    const CameraDesc* camera = nullptr;
    Math::Vector2f cursor;
    Math::Vector3f point(0.0f, 0.0f, 0.0f);
    if (!CursorView(world, camera, cursor) || !GroundPointUnderCursor(world, *camera, cursor, point))
        return Math::Vector3f(0.0f, 0.0f, 0.0f);
    return point;
}

bool DetectMouseInput()
{
    const ApplicationServices* app = ApplicationServices::Instance();
    return app != nullptr && app->GetSecondsSinceMouseInput() <= kRecentInputSeconds;
}

bool DetectKeyboardInput()
{
    const ApplicationServices* app = ApplicationServices::Instance();
    return app != nullptr && app->GetSecondsSinceKeyInput() <= kRecentInputSeconds;
}

// ---- the player's camera use

bool CameraHasZoomed(float seconds)
{
    return CameraUsedWithin(CameraCL::Control::Zoom, seconds);
}

bool CameraHasRotated(float seconds)
{
    CameraCL& camera = RequireCamera();
    const float now = Plat::Time::GetSeconds();
    return camera.WasUsedWithin(CameraCL::Control::Orbit, seconds, now) ||
           camera.WasUsedWithin(CameraCL::Control::Declination, seconds, now);
}

bool CameraHasPanned(float seconds)
{
    return CameraUsedWithin(CameraCL::Control::Pan, seconds);
}

bool CameraHasReset(float seconds)
{
    return CameraUsedWithin(CameraCL::Control::DefaultView, seconds);
}

// ---- game control

void SwitchToPlayer(Player* player, bool flag)
{
    // The game logs why it refused.
    GameObj* game = RunningGame();
    if (game == nullptr || !game->ChangeLocalPlayer(player, flag ? 1 : 0, false, 0))
        LuaBinding::Exception::ThrowMessage("Unable to switch to specified player!");
}

void SetSimRate(float rate)
{
    dbWarningf(DB_CODE("ZARV"), "Quon_SetSimRate function is being used. Do not use this function.");
    // A rate of 0 or below, or not a number, would give the controller a
    // frame period that is infinite, negative or not a number.
    if (!std::isfinite(rate) || rate <= 0.0f)
        LuaBinding::Exception::ThrowMessage("Quon_SetSimRate: the rate must be a positive number, not %g",
                                            static_cast<double>(rate));
    if (GameObj* game = RunningGame()) game->SetSimRate(rate);
}

} // namespace Quon
