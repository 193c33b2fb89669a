// The library "luacameralib": mission scripts (and the developer console in
// developer mode) steer the player's game camera through the client camera
// the game attached (LuaCameraLib::Attach, kept in ScriptLibraries.cpp):
// glides and jumps to a point or a group, orbit, declination and distance,
// the default view, shakes, on-screen tests, the follow mode and the view
// through a camera of an entity's model.
//
// A glide that takes time hands a CameraWaitObj to the mission scripts'
// event system, which polls it once a frame: it ends when the camera's
// look-at point has come within kArrivedDistance of the glide's goal (the
// goal clamped to the map as the camera clamps it), when the camera was
// sent elsewhere meanwhile, or when the camera is gone (the game detached
// it). Either end puts the camera's slide scale back to 1.
//
// Script values: a point is a table {x =, y =, z =} (or {x, y, z}) of
// finite numbers; an entity or a squad is its id, found in the game
// camera's world; an entity or squad group is its name in the mission
// scripts' groups. Angles are in degrees and reach the camera in radians.
#include "Cross/RenderAnim/RenderModel.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Script/LuaTypedBinding.h"
#include "Engine/Sim/Blueprint.h"
#include "Engine/Sim/CameraInterface.h"
#include "Engine/Sim/Entity.h"
#include "Engine/Sim/EntityGroup.h"
#include "Engine/Sim/Squad.h"
#include "Engine/Sim/World.h"
#include "Engine/Sim/Zarv.h"
#include "Engine/Sim/ZarvEventSystem.h"
#include "Engine/Util/Dictionary.h"
#include "Simulation/CameraAttributes.h"
#include "Simulation/CameraCL.h"
#include "Simulation/CameraEffects.h"
#include "Simulation/CameraFollowEntity.h"
#include "Simulation/CameraGamePan.h"
#include "Simulation/CameraManager.h"
#include "Simulation/SelectionCL.h"
#include "Src/Lua/LuaVectorBinding.h"
#include "Src/Lua/ScriptLibraries.h"
#include "math/Frustum.h"
#include "math/MathPrim.h"
#include "math/Vector3f.h"
#include "simvis/AnimatorCameraPath.h"
#include "simvis/SimVisAnimator.h"

extern "C" {
#include <lua.h>
}

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The library's names live in a namespace of their own: the library's
// sources are compiled in shared batches.
namespace CameraLua {

// A point of the world, read from a table.
struct ScriptPoint {
    Math::Vector3f value{0.0f, 0.0f, 0.0f};
};
// An entity or a squad by id; found in the world once the call runs.
struct EntityId {
    uint32_t id = 0;
};
struct SquadId {
    uint32_t id = 0;
};
// A group of the mission scripts by name.
struct SGroupName {
    std::string name;
};
struct EGroupName {
    std::string name;
};

// Reads a whole number 0 .. 2^32 - 1 as an id.
inline bool PopId(uint32_t& id, lua_State* state, int index)
{
    unsigned int value = 0;
    if (!LuaBinding::ParmTraits<unsigned int>::Pop(value, state, index)) return false;
    id = value;
    return true;
}

inline bool PopName(std::string& name, lua_State* state, int index)
{
    if (lua_type(state, index) != LUA_TSTRING) return false;
    size_t length = 0;
    const char* text = lua_tolstring(state, index, &length);
    name.assign(text, length);
    return true;
}

} // namespace CameraLua

template <>
struct LuaBinding::ParmTraits<CameraLua::ScriptPoint> {
    static constexpr const char* kTypeName = "unknown";
    // A non-finite coordinate is refused: it would poison the camera's
    // goal for the rest of the game.
    static bool Pop(CameraLua::ScriptPoint& value, lua_State* state, int index)
    {
        return ParmTraits<Math::Vector3f>::Pop(value.value, state, index);
    }
};

template <>
struct LuaBinding::ParmTraits<CameraLua::EntityId> {
    static constexpr const char* kTypeName = "unknown";
    static bool Pop(CameraLua::EntityId& value, lua_State* state, int index)
    {
        return CameraLua::PopId(value.id, state, index);
    }
};

template <>
struct LuaBinding::ParmTraits<CameraLua::SquadId> {
    static constexpr const char* kTypeName = "unknown";
    static bool Pop(CameraLua::SquadId& value, lua_State* state, int index)
    {
        return CameraLua::PopId(value.id, state, index);
    }
};

template <>
struct LuaBinding::ParmTraits<CameraLua::SGroupName> {
    static constexpr const char* kTypeName = "unknown";
    static bool Pop(CameraLua::SGroupName& value, lua_State* state, int index)
    {
        return CameraLua::PopName(value.name, state, index);
    }
};

template <>
struct LuaBinding::ParmTraits<CameraLua::EGroupName> {
    static constexpr const char* kTypeName = "unknown";
    static bool Pop(CameraLua::EGroupName& value, lua_State* state, int index)
    {
        return CameraLua::PopName(value.name, state, index);
    }
};

namespace CameraLua {
namespace {

constexpr float kDegreesToRadians = 3.14159265358979323846f / 180.0f;

[[noreturn]] void NotInitialised()
{
    throw LuaBinding::Exception("LuaCameraLib not initialized properly");
}

// The attached client camera, or null. The game hands its camera over as
// its CameraInterface.
CameraCL* ClientCamera()
{
    void* attached = LuaCameraLib::GetCameraController();
    if (attached == nullptr) return nullptr;
    return dynamic_cast<CameraCL*>(static_cast<CameraInterface*>(attached));
}

// The client camera with both its inputs, or the not-initialised error.
CameraCL& RequireCamera()
{
    CameraCL* camera = ClientCamera();
    if (camera == nullptr || camera->GetGamePan() == nullptr || camera->GetFollowEntity() == nullptr) NotInitialised();
    return *camera;
}

bool HasCamera()
{
    CameraCL* camera = ClientCamera();
    return camera != nullptr && camera->GetGamePan() != nullptr && camera->GetFollowEntity() != nullptr;
}

const World* CameraWorld()
{
    CameraCL* camera = ClientCamera();
    return camera && camera->GetGamePan() ? camera->GetGamePan()->GetWorld() : nullptr;
}

ZarvEventSystem* EventSystem()
{
    Zarv* zarv = LuaCameraLib::GetEventSystem();
    return zarv ? &zarv->GetEventSystem() : nullptr;
}

} // namespace

// Waits for a glide of the game camera to a point or to a group's mean
// position. The cameras are not owned: each poll checks that the game
// still has them attached before it touches them.
class CameraWaitObj final : public ZarvEventSystem::WaitObject {
public:
    // How near (metres, on the ground) the look-at point must come.
    static constexpr float kArrivedDistance = 0.25f;

    CameraWaitObj(const Math::Vector3f& target, CameraGamePan* gamePan, CameraFollowEntity* follow)
        : m_target(target), m_gamePan(gamePan), m_follow(follow)
    {}
    CameraWaitObj(const EntityGroup& group, CameraGamePan* gamePan, CameraFollowEntity* follow)
        : m_groupMode(true), m_group(group), m_gamePan(gamePan), m_follow(follow)
    {
        AverageEntityPosition(gamePan->GetWorld(), m_group, m_target);
    }

    bool IsDone() override
    {
        if (!CamerasAttached()) return true; // nothing left to wait on or to put back
        bool done = false;
        if (m_groupMode) {
            // Nothing of the group left, or the follow mode ended by
            // another hand: the glide has nowhere to arrive.
            done = !AverageEntityPosition(m_gamePan->GetWorld(), m_group, m_target) || !m_follow->IsActive();
        }
        Math::Vector3f goal = m_target;
        m_gamePan->ClampToMap(goal);
        if (!done) {
            const Math::Vector3f& look = m_gamePan->GetCurrentTarget();
            const float arrived = DistanceSquared(goal, look);
            // Not a number: the distance never shrinks, so the wait ends.
            done = !(arrived > kArrivedDistance * kArrivedDistance);
        }
        if (!done && !m_groupMode) {
            // Sent elsewhere (the player's pan, another script): this goal
            // will not be reached.
            done = DistanceSquared(goal, m_gamePan->GetTarget()) > kArrivedDistance * kArrivedDistance;
        }
        if (done) Restore();
        return done;
    }

    void Cancel() override
    {
        if (!CamerasAttached()) return;
        m_gamePan->Snap();
        Restore();
    }

private:
    static float DistanceSquared(const Math::Vector3f& a, const Math::Vector3f& b)
    {
        const float dx = a.x - b.x;
        const float dz = a.z - b.z;
        return dx * dx + dz * dz;
    }

    bool CamerasAttached() const
    {
        CameraCL* camera = ClientCamera();
        return camera != nullptr && camera->GetGamePan() == m_gamePan && camera->GetFollowEntity() == m_follow;
    }

    void Restore()
    {
        if (m_groupMode) {
            m_follow->StopFollowing();
            m_follow->SetActive(false);
        }
        m_gamePan->SetTargetSlideScale(1.0f);
    }

    bool m_groupMode = false;
    Math::Vector3f m_target{0.0f, 0.0f, 0.0f};
    EntityGroup m_group;
    CameraGamePan* m_gamePan;     // not owned; see CamerasAttached
    CameraFollowEntity* m_follow; // not owned; see CamerasAttached
};

namespace {

// After the goal is set: a jump, or a glide of that many seconds with a
// wait for its end. A glide time that is not a finite number, or a camera
// without a positive slide rate, jumps: a slide scale of zero, infinity or
// not a number would leave the camera where it is, or nowhere.
void FocusSteps(CameraCL& camera, float seconds, std::unique_ptr<CameraWaitObj> wait)
{
    CameraGamePan& gamePan = *camera.GetGamePan();
    const float rate = gamePan.GetSlideTargetRate();
    if (!(seconds > 0.0f) || !std::isfinite(seconds) || !(rate > 0.0f)) {
        gamePan.Snap();
        return;
    }
    gamePan.SetTargetSlideScale((1.0f / seconds) / rate);
    if (ZarvEventSystem* events = EventSystem()) events->AddWaitObject(wait.release());
}

void FocusOnTargetPos(ScriptPoint point, float seconds)
{
    if (!HasCamera()) return;
    CameraCL& camera = *ClientCamera();
    camera.GetGamePan()->SetTarget(point.value);
    FocusSteps(camera, seconds,
               std::make_unique<CameraWaitObj>(point.value, camera.GetGamePan(), camera.GetFollowEntity()));
}

void FocusOnGroup(CameraCL& camera, const EntityGroup& entities, float seconds)
{
    CameraFollowEntity& follow = *camera.GetFollowEntity();
    follow.Follow(entities, false);
    follow.SetActive(true);
    FocusSteps(camera, seconds, std::make_unique<CameraWaitObj>(entities, camera.GetGamePan(), &follow));
}

// The squads of a mission-script group that are in the world, in order.
std::vector<const Squad*> SpawnedSquads(const World* world, const std::string& name)
{
    std::vector<const Squad*> squads;
    Zarv* zarv = LuaCameraLib::GetEventSystem();
    if (world == nullptr || zarv == nullptr) return squads;
    const auto& groups = zarv->GetSGroupManager().GetGroups();
    const auto found = groups.find(name);
    if (found == groups.end()) return squads;
    for (uint32_t id : found->second.GetIds()) {
        if (const Squad* squad = world->GetSquad(id)) squads.push_back(squad);
    }
    return squads;
}

// The entities of the group's spawned squads, in order.
EntityGroup SquadGroupEntities(const World* world, const std::string& name)
{
    EntityGroup entities;
    for (const Squad* squad : SpawnedSquads(world, name)) {
        for (const Entity* entity : squad->GetEntities()) {
            if (entity != nullptr) entities.Insert(entity->GetID());
        }
    }
    return entities;
}

void FocusOnTargetSGroup(SGroupName group, float seconds)
{
    if (!HasCamera()) return;
    CameraCL& camera = *ClientCamera();
    const EntityGroup entities = SquadGroupEntities(CameraWorld(), group.name);
    if (entities.empty()) throw LuaBinding::Exception("LuaCameraLib: SGroup is empty, are all squads despawned?");
    FocusOnGroup(camera, entities, seconds);
}

void FocusOnTargetEGroup(EGroupName group, float seconds)
{
    if (!HasCamera()) return;
    CameraCL& camera = *ClientCamera();
    EntityGroup entities;
    const World* world = CameraWorld();
    Zarv* zarv = LuaCameraLib::GetEventSystem();
    if (world != nullptr && zarv != nullptr) {
        const auto& groups = zarv->GetEGroupManager().GetGroups();
        const auto found = groups.find(group.name);
        if (found != groups.end()) {
            for (uint32_t id : found->second.GetIds()) {
                if (world->GetEntity(id) != nullptr) entities.Insert(id);
            }
        }
    }
    if (entities.empty())
        throw LuaBinding::Exception("Camera_FocusOnTargetEGroup: EGroup is empty, are all entities despawned?");
    FocusOnGroup(camera, entities, seconds);
}

// To the calling script's output, through its own print.
void ScriptPrint(LuaConfig& config, const char* text)
{
    lua_State* state = config.GetState();
    const int top = lua_gettop(state);
    lua_getglobal(state, "print");
    if (lua_isfunction(state, -1)) {
        lua_pushstring(state, text);
        lua_pcall(state, 1, 0, 0);
    }
    lua_settop(state, top);
}

void Dump(LuaConfig& config)
{
    if (!HasCamera()) return;
    const CameraGamePan& gamePan = *ClientCamera()->GetGamePan();
    char line[256];
    auto print = [&config, &line] { ScriptPrint(config, line); };
    std::snprintf(line, sizeof line, "can declinate=%d", gamePan.IsDeclinationEnabled() ? 1 : 0);
    print();
    std::snprintf(line, sizeof line, "can orbit=%d", gamePan.IsOrbitEnabled() ? 1 : 0);
    print();
    std::snprintf(line, sizeof line, "fov=%f", static_cast<double>(gamePan.GetCamera().fov));
    print();
    std::snprintf(line, sizeof line, "declination=%f", static_cast<double>(gamePan.GetDeclination()));
    print();
    std::snprintf(line, sizeof line, "distance=%f", static_cast<double>(gamePan.GetDistance()));
    print();
    const Math::Vector3f& eye = gamePan.GetPosition();
    std::snprintf(line, sizeof line, "eye=%f,%f,%f", static_cast<double>(eye.x), static_cast<double>(eye.y),
                  static_cast<double>(eye.z));
    print();
    const Math::Vector3f& forward = gamePan.GetCamera().GetForward();
    std::snprintf(line, sizeof line, "look at=%f,%f,%f", static_cast<double>(forward.x), static_cast<double>(forward.y),
                  static_cast<double>(forward.z));
    print();
}

bool GetInputEnabled()
{
    return RequireCamera().IsInputEnabled();
}

void SetInputEnabled(bool enabled)
{
    RequireCamera().SetInputEnabled(enabled);
}

void DefaultView()
{
    CameraGamePan& gamePan = *RequireCamera().GetGamePan();
    gamePan.Snap();
    gamePan.DefaultOrientation();
}

void SetTarget(ScriptPoint point)
{
    CameraGamePan& gamePan = *RequireCamera().GetGamePan();
    gamePan.SetTarget(point.value);
    gamePan.Snap();
}

// Degrees from 0 to 360 (a value that is not a number is refused too).
bool IsDegrees(float value)
{
    return value >= 0.0f && value <= 360.0f;
}

void SetOrbit(float degrees)
{
    CameraGamePan& gamePan = *RequireCamera().GetGamePan();
    if (!IsDegrees(degrees)) throw LuaBinding::Exception("Camera_SetOrbit - invalid orbit value!");
    gamePan.SetOrbit(degrees * kDegreesToRadians);
    gamePan.Snap();
}

void SetDeclination(float degrees)
{
    CameraGamePan& gamePan = *RequireCamera().GetGamePan();
    if (!IsDegrees(degrees)) throw LuaBinding::Exception("Camera_SetDeclination - invalid declination value!");
    gamePan.SetDeclination(degrees * kDegreesToRadians);
    gamePan.Snap();
}

void SetDistance(float distance)
{
    CameraGamePan& gamePan = *RequireCamera().GetGamePan();
    // The camera clamps any number to its range; not a number it cannot.
    if (std::isnan(distance)) throw LuaBinding::Exception("Camera_SetDistance - invalid distance value!");
    gamePan.SetDistance(distance);
    gamePan.Snap();
}

const Entity& FindEntity(EntityId id, int argument, const char* function)
{
    const World* world = CameraWorld();
    const Entity* entity = world ? world->GetEntity(id.id) : nullptr;
    if (entity == nullptr) LuaBinding::Exception::ThrowInvalidParameters(argument, "unknown", function);
    return *entity;
}

// In view of the camera the manager computed last: false while the eye is
// inside the entity's box (the view from within is no view of it).
bool EntityOnScreen(const Entity& entity)
{
    const ra::CameraManager* cameras = ra::CameraManager::Instance();
    const auto* animator = dynamic_cast<const SimVisAnimator*>(entity.GetAnimator());
    if (cameras == nullptr || animator == nullptr) return false;
    const CameraDesc& view = cameras->GetCamera();
    Frustum frustum;
    Frustum::FromScreenRect(frustum, view, MathPrim::Rect2f(0.0f, 1.0f, 0.0f, 1.0f));
    float corners[6];
    animator->GetWorldBox(corners);
    MathPrim::OBBf box;
    box.SetFromCorners(Math::Vector3f(corners[0], corners[1], corners[2]),
                       Math::Vector3f(corners[3], corners[4], corners[5]));
    if (box.ContainsPoint(view.GetPosition())) return false;
    return frustum.IntersectsOBB(box);
}

bool IsEntityOnScreen(EntityId id)
{
    RequireCamera();
    return EntityOnScreen(FindEntity(id, 1, "Camera_IsEntityOnScreen"));
}

bool IsSquadOnScreen(SquadId id)
{
    const World* world = CameraWorld();
    const Squad* squad = world ? world->GetSquad(id.id) : nullptr;
    if (squad == nullptr) {
        // Without the camera there is no world to find the squad in.
        RequireCamera();
        LuaBinding::Exception::ThrowInvalidParameters(1, "unknown", "Camera_IsSquadOnScreen");
    }
    for (const Entity* entity : squad->GetEntities()) {
        if (entity == nullptr) continue;
        RequireCamera();
        if (EntityOnScreen(*entity)) return true;
    }
    return false;
}

bool IsInFollowMode()
{
    const CameraFollowEntity& follow = *RequireCamera().GetFollowEntity();
    return follow.IsActive() && follow.HasFocusedEntity();
}

// Greater than zero (a value that is not a number is refused too).
void RequirePositive(const char* what, float value)
{
    if (!(value > 0.0f))
        LuaBinding::Exception::ThrowMessage("Invalid %s %0.2f, must be greater than zero", what,
                                            static_cast<double>(value));
}

void Shake(ScriptPoint position, float timeSecs, float intensity, float radius, float falloff)
{
    RequireCamera();
    RequirePositive("timeSecs", timeSecs);
    RequirePositive("intensity", intensity);
    RequirePositive("radius", radius);
    RequirePositive("falloff", falloff);
    CameraEffects* effects = CameraEffects::Instance();
    ra::CameraEventShake* shake = effects ? effects->GetShake() : nullptr;
    if (shake != nullptr) shake->AddShake(timeSecs, position.value, intensity, radius, falloff);
}

// The index of the named camera of the entity's model; -1 when the entity
// has no model (no cameras to search) or the model no camera of that name.
int32_t FindModelCamera(const Entity& entity, const char* name)
{
    const auto* animator = dynamic_cast<const SimVisAnimator*>(entity.GetAnimator());
    const RenderModel* model = animator ? animator->GetModelInstance().GetModel() : nullptr;
    if (model == nullptr || name == nullptr) return -1;
    return model->FindCamera(KeyFromName(name).value);
}

AnimatorCameraPath* EntityCameraPath()
{
    AnimatorCameraPathManager* paths = AnimatorCameraPathManager::Instance();
    return paths ? paths->GetPath() : nullptr;
}

bool ActivateOn(const Entity& entity, const char* name, float shake)
{
    if (!(shake >= 0.0f && shake <= 1.0f))
        LuaBinding::Exception::ThrowMessage("Invalid shake amount %0.2f - it must be betwen 0-1.0!",
                                            static_cast<double>(shake));
    const int32_t index = FindModelCamera(entity, name);
    if (index < 0) {
        const EntityBlueprint* blueprint = entity.GetBlueprint();
        LuaBinding::Exception::ThrowMessage("'%s': Unable to find camera '%s'!",
                                            blueprint ? blueprint->GetName().c_str() : "", name);
    }
    // Without the game screen's entity camera there is nothing to switch to.
    AnimatorCameraPath* path = EntityCameraPath();
    if (path == nullptr) return false;
    path->SetWeight(KeyFromName("CameraEventShake"), shake);
    if (!path->SetEntity(&entity, index)) return false;
    path->SetActive(true);
    return true;
}

bool ActivateEntityCam(EntityId id, const char* name, float shake)
{
    RequireCamera();
    return ActivateOn(FindEntity(id, 1, "Camera_ActivateEntityCam"), name, shake);
}

bool SGActivateEntityCam(SGroupName group, const char* name, float shake)
{
    const World* world = CameraWorld();
    const Entity* chosen = nullptr;
    for (const Squad* squad : SpawnedSquads(world, group.name)) {
        for (const Entity* entity : squad->GetEntities()) {
            if (chosen == nullptr && entity != nullptr && FindModelCamera(*entity, name) >= 0) chosen = entity;
        }
    }
    RequireCamera();
    if (chosen == nullptr)
        LuaBinding::Exception::ThrowMessage("Could not find camera '%s' in sgroup '%s'!", name, group.name.c_str());
    return ActivateOn(*chosen, name, shake);
}

void DisableEntityCamera(float blendTime)
{
    RequireCamera();
    if (!(blendTime >= 0.0f))
        LuaBinding::Exception::ThrowMessage("Invalid blendTime %0.2f it must be greater or equal to zero!",
                                            static_cast<double>(blendTime));
    if (AnimatorCameraPath* path = EntityCameraPath()) {
        path->SetEntity(nullptr, -1);
        path->SetActive(false);
    }
}

bool DisableEntityCam(float blendTime)
{
    DisableEntityCamera(blendTime);
    return true;
}

void SGDisableEntityCam(float blendTime)
{
    DisableEntityCamera(blendTime);
}

constexpr const char* kGlides[] = {"Camera_FocusOnTargetPos", "Camera_FocusOnTargetSGroup",
                                   "Camera_FocusOnTargetEGroup"};

template <class Signature>
void Bind(LuaLibrary& library, LuaConfig& config, const char* name, std::function<Signature> function)
{
    library.StoreLuaBindingObj(config, LuaBinding::MakeObj<Signature>(config, name, std::move(function)));
}

} // namespace
} // namespace CameraLua

bool LuaCameraLib::Register(LuaConfig& config)
{
    using namespace CameraLua;
    Bind<void(ScriptPoint, float)>(*this, config, "Camera_FocusOnTargetPos", FocusOnTargetPos);
    Bind<void(SGroupName, float)>(*this, config, "Camera_FocusOnTargetSGroup", FocusOnTargetSGroup);
    Bind<void(EGroupName, float)>(*this, config, "Camera_FocusOnTargetEGroup", FocusOnTargetEGroup);
    Bind<void()>(*this, config, "Camera_Dump", [&config] { Dump(config); });
    Bind<bool()>(*this, config, "Camera_GetInputEnabled", GetInputEnabled);
    Bind<void(bool)>(*this, config, "Camera_SetInputEnabled", SetInputEnabled);
    Bind<void()>(*this, config, "Camera_DefaultView", DefaultView);
    Bind<void(ScriptPoint)>(*this, config, "Camera_SetTarget", SetTarget);
    Bind<void(float)>(*this, config, "Camera_SetOrbit", SetOrbit);
    Bind<void(float)>(*this, config, "Camera_SetDistance", SetDistance);
    Bind<void(float)>(*this, config, "Camera_SetDeclination", SetDeclination);
    Bind<bool(EntityId)>(*this, config, "Camera_IsEntityOnScreen", IsEntityOnScreen);
    Bind<bool(SquadId)>(*this, config, "Camera_IsSquadOnScreen", IsSquadOnScreen);
    Bind<bool()>(*this, config, "Camera_IsInFollowMode", IsInFollowMode);
    Bind<void(ScriptPoint, float, float, float, float)>(*this, config, "Camera_Shake", Shake);
    Bind<bool(EntityId, const char*, float)>(*this, config, "Camera_ActivateEntityCam", ActivateEntityCam);
    Bind<bool(float)>(*this, config, "Camera_DisableEntityCam", DisableEntityCam);
    Bind<bool(SGroupName, const char*, float)>(*this, config, "Camera_SGActivateEntityCam", SGActivateEntityCam);
    Bind<void(float)>(*this, config, "Camera_SGDisableEntityCam", SGDisableEntityCam);
    // A glide started from a mission event holds the event until the camera
    // has arrived.
    for (const char* name : kGlides) ZarvEventSystem::MakeWaiting(config.GetState(), name);
    return true;
}

bool LuaCameraLib::Unregister(LuaConfig& config)
{
    for (const char* name : CameraLua::kGlides) config.ClearVariable(name); // the waiting wrappers
    return NamedScriptLibrary::Unregister(config);
}
