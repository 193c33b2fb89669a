// The cinematic library "luanisletlib": mission scripts play the scenario's
// cinematic animations (camera, entity and squad paths, the screen fade)
// and wait for them from their events.
//
// Paths measure their place by distance along the path: a keyframe's time
// is its distance from the first key, and a start or end time is a start
// or stop distance. A path "holds at its end" while it plays paused there.
//
// Animations are remembered by id, never by pointer (the current camera
// path and every wait object): a scenario's table may go while a wait is
// pending, and a gone animation simply counts as not playing.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include <strings.h>

#include "Engine/Debug/Debug.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Script/LuaTypedBinding.h"
#include "Engine/Sim/LuaSimBinding.h"
#include "Engine/Sim/Squad.h"
#include "Engine/Sim/Entity.h"
#include "Engine/Sim/World.h"
#include "Engine/Sim/Zarv.h"
#include "Engine/Sim/ZarvEventSystem.h"
#include "Simulation/CameraAttributes.h"
#include "Simulation/CameraEffects.h"
#include "Simulation/CameraGamePan.h"
#include "Simulation/CameraNIS.h"
#include "Simulation/NISletAnim.h"
#include "Simulation/NISletFade.h"
#include "Simulation/NISletPathAnim.h"
#include "Src/Lua/ScriptLibraries.h"
#include "math/MathPrim.h"
#include "math/NumberParse.h"

extern "C" {
#include <lua.h>
}

namespace NISletLua {

// A colour from a script: a table {r = , g = , b = [, a = ]} of whole
// numbers 0 to 255 (alpha 255 when left out).
struct ScriptColour {
    MathPrim::Colour value;
};

} // namespace NISletLua

template <>
struct LuaBinding::ParmTraits<NISletLua::ScriptColour> {
    static constexpr const char* kTypeName = "unknown";
    static bool Pop(NISletLua::ScriptColour& colour, lua_State* state, int index)
    {
        if (lua_type(state, index) != LUA_TTABLE) return false;
        // The fields pushed below would shift a negative index, so it is made absolute first: with
        // 3 values on the stack, -1 becomes 3 - 1 + 1 = 3.
        const int table = index < 0 ? lua_gettop(state) + index + 1 : index;
        uint8_t* channels[] = {&colour.value.r, &colour.value.g, &colour.value.b, &colour.value.a};
        const char* names[] = {"r", "g", "b", "a"};
        for (int i = 0; i < 4; ++i) {
            lua_getfield(state, table, names[i]);
            const int type = lua_type(state, -1);
            // Only alpha (i == 3) may be missing; a nil r, g or b goes on to the number check and
            // fails there.
            if (type == LUA_TNIL && i == 3) {
                *channels[i] = 255;
            } else {
                uint8_t channel = 0;
                // The type test keeps out numeric strings, which lua_tonumber would convert.
                // Comparing the channel with the original number keeps out fractions: 12.5 equals
                // no uint8_t, so it is refused, not rounded.
                const bool ok = type == LUA_TNUMBER && TryNumberToInt<uint8_t>(lua_tonumber(state, -1), channel) &&
                                static_cast<double>(channel) == lua_tonumber(state, -1);
                if (!ok) {
                    // The failing path pops its field as well, so the stack is left as it was
                    // found.
                    lua_pop(state, 1);
                    return false;
                }
                *channels[i] = channel;
            }
            lua_pop(state, 1);
        }
        return true;
    }
};

namespace NISletLua {
namespace {

constexpr float kTwoPi = 6.2831855f;

// Register publishes these values as script globals, and SGroup_WaitForCount gets one back as a
// plain number. The underlying type matches that bound argument, unsigned long.
enum CountType : unsigned long { CT_Equal = 0, CT_LessThanEqual = 1, CT_GreaterThanEqual = 2 };

// The current camera path by id; 0 is none (ids start at 1).
bool g_hasCurrent = false;
// Counts only while g_hasCurrent is true: CurrentPath clears the flag alone when the path is gone
// and leaves the old id here.
uint32_t g_currentId = 0;

NISletAnim* AnimById(uint32_t id)
{
    NISletAnimManager* manager = NISletAnimManager::Instance();
    return manager ? manager->FindById(id) : nullptr;
}

// Looks the path up by id on each call, so callers get a path that still exists, or null. Being
// current does not depend on playing: a path held at its end stays current until a blendout, a cut
// to another path or ForgetCurrentPath changes that.
CameraAnim* CurrentPath()
{
    if (!g_hasCurrent) return nullptr;
    auto* path = dynamic_cast<CameraAnim*>(AnimById(g_currentId));
    // Gone with its table: no path is current any more.
    if (path == nullptr) g_hasCurrent = false;
    return path;
}

void SetCurrentPath(CameraAnim* path)
{
    g_hasCurrent = path != nullptr;
    g_currentId = path ? path->GetID() : 0;
}

// Tests both flags because a held path still reports IsPlaying; a wait that looked at IsPlaying
// alone would not end on a path that holds.
bool IsHeld(const NISletAnim& animation)
{
    return animation.IsPlaying() && animation.IsPaused();
}

void SetCameraNISActive(bool active)
{
    CameraNISManager* manager = CameraNISManager::Instance();
    if (CameraNIS* camera = manager ? manager->GetCameraNIS() : nullptr) camera->SetActive(active);
}

ra::CameraBlend* Blend()
{
    CameraEffects* effects = CameraEffects::Instance();
    return effects ? effects->GetBlend() : nullptr;
}

void SetBlendActive(bool active)
{
    if (ra::CameraBlend* blend = Blend()) blend->SetActive(active);
}

// Gives 0 for an index out of range, FindKeyframe's -1 included. That is also the distance of the
// first key, so callers that must tell the two apart test the index themselves.
float KeyTime(PathAnim& path, int index)
{
    if (index < 0 || static_cast<size_t>(index) >= path.GetPath().GetKeyCount()) return 0.0f;
    return path.GetPath().GetKeyLength(static_cast<size_t>(index));
}

// An index out of range, such as FindKeyframe's -1, leaves the path where it is.
void JumpToKeyframe(PathAnim& path, int index)
{
    if (index >= 0 && static_cast<size_t>(index) < path.GetPath().GetKeyCount())
        path.JumpToKey(static_cast<size_t>(index));
}

// ---- wait objects

class SGroupCountWaitObj final : public ZarvEventSystem::WaitObject {
public:
    // The group is kept by name and looked up at each check, so it may disappear in the meantime.
    // It then counts as 0 spawned squads, which also meets a wait for CT_Equal with count 0.
    SGroupCountWaitObj(World& world, std::string group, uint32_t count, unsigned long type)
        : m_world(world), m_group(std::move(group)), m_count(count), m_type(type)
    {}
    bool IsDone() override
    {
        const SGroup* group = m_world.GetZarv().GetSGroupManager().Find(m_group);
        const auto n = static_cast<uint32_t>(group ? group->GetSpawned(m_world).size() : 0);
        switch (m_type) {
        case CT_Equal: return n == m_count;
        case CT_LessThanEqual: return n <= m_count;
        case CT_GreaterThanEqual: return n >= m_count;
        default: return false;
        }
    }
    void Cancel() override {}

private:
    World& m_world; // owns the event system that owns this wait
    std::string m_group;
    uint32_t m_count;
    unsigned long m_type;
};

class PathAnimKeyframeWaitObj final : public ZarvEventSystem::WaitObject {
public:
    // The key's distance is taken once, here. With an index of -1 it is 0, which a path at
    // distance 0 or more has already reached, so such a wait ends at its first check.
    PathAnimKeyframeWaitObj(PathAnim& path, int index)
        : m_time(KeyTime(path, index)), m_index(index), m_id(path.GetID())
    {}
    bool IsDone() override
    {
        // With a key at distance 40 the wait ends once the path is at 40 or beyond. A path that is
        // gone or no longer plays ends it too, since it would not reach the key any more.
        auto* path = dynamic_cast<PathAnim*>(AnimById(m_id));
        return path == nullptr || !path->IsPlaying() || m_time <= path->GetDistance();
    }
    void Cancel() override
    {
        auto* path = dynamic_cast<PathAnim*>(AnimById(m_id));
        // Only a camera path is moved on to the awaited key; cancelling a wait on an entity or
        // squad path leaves that path alone.
        if (path != nullptr && path->GetKind() == PathAnim::Kind_Camera) JumpToKeyframe(*path, m_index);
    }

private:
    float m_time;
    int m_index;
    uint32_t m_id;
};

class NISletWaitObj final : public ZarvEventSystem::WaitObject {
public:
    // heldCounts says whether playing but paused means finished. MovePathStart passes true,
    // because its paths may hold at their end; the fade passes false, so a paused fade keeps its
    // wait pending.
    NISletWaitObj(const NISletAnim& animation, bool heldCounts) : m_id(animation.GetID()), m_heldCounts(heldCounts) {}
    bool IsDone() override
    {
        const NISletAnim* animation = AnimById(m_id);
        if (animation == nullptr || !animation->IsPlaying()) return true;
        return m_heldCounts && IsHeld(*animation);
    }
    void Cancel() override {}

private:
    uint32_t m_id;
    bool m_heldCounts;
};

class CameraAnimWaitObj final : public ZarvEventSystem::WaitObject {
public:
    // endIndex is the key the path was told to stop at; it is kept only for Cancel, which jumps
    // there.
    CameraAnimWaitObj(const CameraAnim& path, int endIndex) : m_id(path.GetID()), m_endIndex(endIndex) {}
    bool IsDone() override
    {
        const NISletAnim* path = AnimById(m_id);
        return path == nullptr || !path->IsPlaying() || IsHeld(*path);
    }
    // Brings the path to its end key, stops it if it still plays and switches the cinematic camera
    // off, the last even when the path is gone. The current path is not cleared here, so a later
    // CPath_Blendout can still find it.
    void Cancel() override
    {
        if (auto* path = dynamic_cast<CameraAnim*>(AnimById(m_id))) {
            JumpToKeyframe(*path, m_endIndex);
            if (path->IsPlaying()) path->Stop();
        }
        SetCameraNISActive(false);
    }

private:
    uint32_t m_id;
    int m_endIndex;
};

class CameraBlendOutWaitObj final : public ZarvEventSystem::WaitObject {
public:
    // This check has a side effect: when it finds the blend done, or no blend at all, it switches
    // the blend input off before it reports the end.
    bool IsDone() override
    {
        ra::CameraBlend* blend = Blend();
        if (blend != nullptr && !blend->IsDone()) return false;
        SetBlendActive(false);
        return true;
    }
    void Cancel() override { SetBlendActive(false); }
};

// ---- shared steps

World& Attached()
{
    World* world = LuaNISletLib::GetWorld();
    // The camera controller is required although only the world is returned, so callers are
    // refused until both are set. The return below relies on ThrowMessage not coming back.
    if (world == nullptr || LuaNISletLib::GetCameraController() == nullptr)
        LuaBinding::Exception::ThrowMessage("LuaNISlet is not initialized properly");
    return *world;
}

// Takes ownership of the wait at once: if Attached throws, the unique_ptr deletes it. release() is
// evaluated after Attached has returned, and from then on the event system has the object.
void AddWait(ZarvEventSystem::WaitObject* wait)
{
    std::unique_ptr<ZarvEventSystem::WaitObject> owned(wait);
    Attached().GetZarv().GetEventSystem().AddWaitObject(owned.release());
}

PathAnim& FindPath(const char* name)
{
    NISletAnimManager* manager = NISletAnimManager::Instance();
    NISletAnim* animation = manager ? manager->FindByName(name) : nullptr;
    // An animation of another type found under this name is reported like an unknown name.
    auto* path =
        animation && animation->GetType() == NISletAnim::Type_Path ? dynamic_cast<PathAnim*>(animation) : nullptr;
    if (path == nullptr) LuaBinding::Exception::ThrowMessage("Path anim with name %s does not exist!", name);
    return *path;
}

CameraAnim& FindCameraPath(const char* name)
{
    PathAnim& path = FindPath(name);
    auto* camera = path.GetKind() == PathAnim::Kind_Camera ? dynamic_cast<CameraAnim*>(&path) : nullptr;
    if (camera == nullptr) LuaBinding::Exception::ThrowMessage("Camera path anim with name %s does not exist!", name);
    return *camera;
}

// Entity and squad paths share the class MoveAnim and differ by kind: `object` true asks for
// Kind_Object (the EPath functions), false for Kind_Move (the SPath functions). A path of the
// other kind throws, so SPath_Start cannot run an entity path.
MoveAnim& FindMovePath(const char* name, bool object)
{
    PathAnim& path = FindPath(name);
    const int32_t kind = object ? PathAnim::Kind_Object : PathAnim::Kind_Move;
    auto* move = path.GetKind() == kind ? dynamic_cast<MoveAnim*>(&path) : nullptr;
    if (move == nullptr) {
        if (object) LuaBinding::Exception::ThrowMessage("Object anim with name %s does not exist!", name);
        LuaBinding::Exception::ThrowMessage("Move anim with name %s does not exist!", name);
    }
    return *move;
}

// ---- camera paths

void CPathStart(const char* name, const char* startFrame, const char* endFrame)
{
    Attached();
    if (CameraAnim* current = CurrentPath())
        LuaBinding::Exception::ThrowMessage("camera anim %s already playing.  only one anim can be started at a time!",
                                            current->GetName());
    // Looked up before the cinematic camera takes the screen: an unknown
    // path leaves the player's view alone.
    CameraAnim& path = FindCameraPath(name);
    SetCameraNISActive(true);
    // Holding keeps the path playing but paused on its last view, so a later cut or blendout has a
    // view to start from. CameraAnimWaitObj counts the hold as the end, so the calling event goes
    // on meanwhile.
    path.SetHoldAtEnd(true);
    const int end = LuaNISletLib::StartPathAnim(path, startFrame, endFrame);
    AddWait(new CameraAnimWaitObj(path, end));
    SetCurrentPath(&path);
}

void CPathCutToPath(const char* name, const char* startFrame, const char* endFrame)
{
    Attached();
    CameraAnim& path = FindCameraPath(name);
    CameraAnim* current = CurrentPath();
    if (current == nullptr)
        LuaBinding::Exception::ThrowMessage("Cannot cut to camera anim %s unless one has already been started!",
                                            path.GetName());
    // Checked before anything changes: a cut that cannot name its end
    // would leave a current path no wait object follows, and the calling
    // event would never learn of its end.
    if (LuaNISletLib::FindKeyframe(path, endFrame) < 0)
        LuaBinding::Exception::ThrowMessage("Could not find end keyframe index");
    path.SetHoldAtEnd(true);
    int end = -1;
    if (&path == current) {
        // A path held at its end is still paused, so the pause is lifted before the same path is
        // started again with its new range.
        if (IsHeld(path)) path.Resume(false);
        end = LuaNISletLib::StartPathAnim(path, startFrame, endFrame);
    } else {
        // After a successful TakeOver no Play call is made; only the range is set here. A start
        // that names no key gives distance 0, and the end key was already checked above. If
        // TakeOver fails, the path is started in the ordinary way.
        if (path.TakeOver(current)) {
            const int start = LuaNISletLib::FindKeyframe(path, startFrame);
            path.SetStartDistance(start >= 0 ? KeyTime(path, start) : 0.0f);
            end = LuaNISletLib::FindKeyframe(path, endFrame);
            path.SetStopDistance(end >= 0 ? KeyTime(path, end) : -1.0f);
        } else {
            end = LuaNISletLib::StartPathAnim(path, startFrame, endFrame);
        }
        // Comes after the start because StartPathAnim may throw: the path that was current then
        // stays current.
        SetCurrentPath(&path);
    }
    AddWait(new CameraAnimWaitObj(path, end));
}

void CPathCutToPoint(const char* name, const char* frame)
{
    Attached();
    CameraAnim& path = FindCameraPath(name);
    CameraAnim* current = CurrentPath();
    if (current == nullptr)
        LuaBinding::Exception::ThrowMessage("Cannot cut to camera anim %s unless one has already been started!",
                                            path.GetName());
    const int key = LuaNISletLib::FindKeyframe(path, frame);
    if (key == -1)
        LuaBinding::Exception::ThrowMessage("keyframe(%s) does not exist in anim(%s)", frame ? frame : "",
                                            path.GetName());
    // On the current path a cut to a point is only a jump; its start and stop distances and its
    // wait stay as they were.
    if (&path == current) {
        JumpToKeyframe(path, key);
        return;
    }
    path.SetHoldAtEnd(true);
    // Start and end are the same key, which StartPathAnim accepts because it refuses only an end
    // before the start. Unlike CPathCutToPath this adds no wait, so the calling event runs on.
    if (!path.TakeOver(current)) LuaNISletLib::StartPathAnim(path, frame, frame);
    JumpToKeyframe(path, key);
    SetCurrentPath(&path);
}

// Hands the view back to the game camera from the pose where a camera path
// left it: over `seconds` by the blend input, or at once.
void BlendCameraToGame(const SimTerrain* terrain, const ra::CameraPose& from, float seconds)
{
    CameraNISManager* manager = CameraNISManager::Instance();
    CameraGamePan* pan = manager ? manager->GetGamePan() : nullptr;
    ra::CameraBlend* blend = Blend();
    if (pan == nullptr || blend == nullptr) return;
    const CameraAttributes& attributes = pan->GetAttributes();
    // The eye is lowered by the ground height setting before the ground under the view is looked
    // for: a path at y 30 with a setting of 2 searches from 28.
    const Math::Vector3f eye{from.x, from.y - attributes.Get(CamAttr_DistGroundHeight), from.z};
    const CameraGamePan::GroundPoint ground = CameraGamePan::GroundPointUnderView(
        eye, from.declination, from.orbit, attributes.Get(CamAttr_DefaultDistance), terrain);
    if (seconds > 0.0f) {
        // A timed blend ends in the game camera's reset view at the ground point, not in the
        // path's angles. The pan is placed and snapped first and its pose read afterwards, so the
        // blend's target is where the game camera now stands.
        pan->SetTarget(ground.point);
        pan->ResetView(ground.point);
        pan->Snap();
        ra::CameraPose to;
        to.x = pan->GetPosition().x;
        to.y = pan->GetPosition().y;
        to.z = pan->GetPosition().z;
        to.orbit = pan->GetOrbit();
        to.declination = pan->GetDeclination();
        blend->Start(from, to, seconds);
        return;
    }
    // The game camera orbits a point on the ground: it takes over the
    // path's last view when that looks at the ground within its reach.
    pan->SetTarget(ground.point);
    if (ground.found) {
        pan->SetDeclination(from.declination);
        pan->SetOrbit(from.orbit);
        pan->SetDistance(ground.distance);
    } else {
        pan->ResetView(ground.point);
    }
    pan->Snap();
    // Both poses are the same and the time is 0, since the pan has been placed already. A negative
    // `seconds` takes this way as well.
    blend->Start(from, from, 0.0f);
}

void CPathBlendout(float seconds)
{
    World& world = Attached();
    CameraAnim* current = CurrentPath();
    if (current == nullptr)
        LuaBinding::Exception::ThrowMessage(
            "Cannot blendout camera path!  A path must be started to be able to blendout.");
    // A blend that never ends would hold the calling event for good.
    if (!std::isfinite(seconds)) seconds = 0.0f;
    // The pose is copied while the path still stands at its last view, before it is stopped below.
    // WrapAngle brings the three angles into a single turn, 0 to two pi.
    ra::CameraPose pose;
    pose.x = current->GetPosition().x;
    pose.y = current->GetPosition().y;
    pose.z = current->GetPosition().z;
    pose.orbit = LuaNISletLib::WrapAngle(current->GetRotation());
    pose.declination = LuaNISletLib::WrapAngle(current->GetDeclination());
    pose.roll = LuaNISletLib::WrapAngle(current->GetRoll());
    // Stopped for good: a path held at its end leaves instead of holding
    // again.
    current->SetHoldAtEnd(false);
    if (current->IsPaused()) current->Resume(false);
    current->Stop();
    // The cinematic camera lets go first, then the game camera is placed and the blend started,
    // and only then is the blend input switched on. CameraBlendOutWaitObj switches it off again.
    SetCameraNISActive(false);
    BlendCameraToGame(world.GetTerrain(), pose, seconds);
    SetBlendActive(true);
    AddWait(new CameraBlendOutWaitObj());
    // From here on CPath_IsPlaying gives false and CPath_Start accepts a new path, even while the
    // blend is still running.
    SetCurrentPath(nullptr);
}

bool CPathIsPlaying()
{
    Attached();
    // Also true while the path is held at its end, because it is still the current one.
    return CurrentPath() != nullptr;
}

// ---- entity and squad paths

void MovePathStart(MoveAnim& path, const EntityGroup& entities, float speed, bool finishAtEnd, const char* startFrame,
                   const char* endFrame)
{
    path.SetGroup(entities);
    // Multiplying by the frame rate turns a speed per frame into one per second. The 0 that
    // EPath_Start and SPath_Start pass stays 0.
    path.OverrideSpeed(static_cast<float>(ZarvEventSystem::kFramesPerSecond) * speed);
    path.SetHoldAtEnd(!finishAtEnd);
    // The wait keeps only the path's id, so it can be added before the path starts. It ends both
    // for a path that finishes and for one that holds at its end.
    AddWait(new NISletWaitObj(path, true));
    LuaNISletLib::StartPathAnim(path, startFrame, endFrame);
}

void EPathStartEx(const char* name, const char* startFrame, const char* endFrame, EGroup* group, float speed,
                  bool finishAtEnd)
{
    World& world = Attached();
    MoveAnim& path = FindMovePath(name, true);
    EntityGroup entities;
    for (const Entity* entity : group->GetSpawned(world)) entities.Insert(entity->GetID());
    // Checked before MovePathStart, so an empty group leaves the path's own group, speed and hold
    // setting unchanged.
    if (entities.empty())
        LuaBinding::Exception::ThrowMessage("Cannot animate empty egroup %s on path %s", group->GetName().c_str(),
                                            name);
    MovePathStart(path, entities, speed, finishAtEnd, startFrame, endFrame);
}

void SPathStartEx(const char* name, const char* startFrame, const char* endFrame, SGroup* group, float speed,
                  bool finishAtEnd)
{
    World& world = Attached();
    MoveAnim& path = FindMovePath(name, false);
    EntityGroup entities;
    for (const Squad* squad : group->GetSpawned(world)) {
        for (const Entity* entity : squad->GetEntities()) {
            // Null entries in a squad's list are skipped; squads that yield no entity at all are
            // refused below just like an empty group.
            if (entity != nullptr) entities.Insert(entity->GetID());
        }
    }
    if (entities.empty())
        LuaBinding::Exception::ThrowMessage("There were no squads found in sgroup %s", group->GetName().c_str());
    MovePathStart(path, entities, speed, finishAtEnd, startFrame, endFrame);
}

void PathFinish(const char* name, bool object)
{
    Attached();
    MoveAnim& path = FindMovePath(name, object);
    // A held path passes this test too, as it still reports IsPlaying. For a path that is not
    // playing the script gets a warning in the log, not an error.
    if (path.IsPlaying()) {
        path.Stop();
        return;
    }
    dbWarningf(DB_CODE("ZARV"),
               object ? "Entity path %s must be playing to be call finish"
                      : "Squad path %s must be playing to be call finish",
               name);
}

bool PathIsPlaying(const char* name, bool object)
{
    Attached();
    const MoveAnim& path = FindMovePath(name, object);
    return path.IsPlaying() || IsHeld(path);
}

void PathKeyframeWait(const char* name, const char* frame)
{
    Attached();
    PathAnim& path = FindPath(name);
    // An unknown frame is not an error here: its index of -1 gives the wait a distance of 0 and
    // makes its Cancel do nothing.
    AddWait(new PathAnimKeyframeWaitObj(path, LuaNISletLib::FindKeyframe(path, frame)));
}

// ---- the screen fade

FadeAnim& RequireFade()
{
    FadeAnim* fade = FadeAnim::Instance();
    if (fade == nullptr) LuaBinding::Exception::ThrowMessage("FadeAnim is not initialized");
    return *fade;
}

void FadeStartColour(float seconds, MathPrim::Colour colour, bool fadeIn)
{
    Attached();
    FadeAnim& fade = RequireFade();
    // Also refuses a time that is not a number or infinite: the fade would
    // never end.
    if (!(seconds >= 0.0f) || !std::isfinite(seconds))
        LuaBinding::Exception::ThrowMessage("Invalid fade time.  Must be greater than zero");
    // A running fade is stopped before its duration, alphas and colour are replaced.
    if (fade.IsPlaying()) fade.Stop();
    fade.SetDuration(seconds);
    // Fading in runs alpha from 1 to 0, fading out from 0 to 1. A fade out requested when alpha is
    // already 1 leaves the start and end alphas as they were last set.
    if (fadeIn) {
        fade.SetStartAlpha(1.0f);
        fade.SetEndAlpha(0.0f);
    } else if (fade.GetAlpha() != 1.0f) {
        fade.SetStartAlpha(0.0f);
        fade.SetEndAlpha(1.0f);
    }
    fade.SetColour(colour.ToARGB());
    AddWait(new NISletWaitObj(fade, false));
    fade.Play(NISletPlayRequest{});
}

bool FadeIsFading()
{
    Attached();
    return RequireFade().IsPlaying();
}

// The count is read as a 32-bit whole number already.
void SGroupWaitForCount(SGroup* group, unsigned long count, unsigned long type)
{
    // Any other type has to be refused here: SGroupCountWaitObj answers false to it at each check,
    // so the calling event would not go on.
    if (type != CT_Equal && type != CT_LessThanEqual && type != CT_GreaterThanEqual)
        LuaBinding::Exception::ThrowMessage(
            "Invalid countType.  Use CT_Equal, CT_GreaterThanEqual, or CT_LessThanEqual");
    World* world = LuaNISletLib::GetWorld();
    // Registered only while a game is attached; without one there is no
    // event system to wait in.
    if (world == nullptr) LuaBinding::Exception::ThrowMessage("LuaNISlet is not initialized properly");
    AddWait(new SGroupCountWaitObj(*world, group->GetName(), static_cast<uint32_t>(count), type));
}

// Signature names the script's argument types, so overloads with lambdas convert to the right
// std::function. The library stores the binding object.
template <class Signature>
void Bind(LuaLibrary& library, LuaConfig& config, const char* name, std::function<Signature> function)
{
    library.StoreLuaBindingObj(config, LuaBinding::MakeObj<Signature>(config, name, std::move(function)));
}

// After these the calling event waits for the wait object each adds.
constexpr const char* kWaitingFunctions[] = {
    "CPath_Start", "CPath_CutToPath",   "CPath_Blendout", "EPath_StartEx",   "EPath_Start",        "SPath_StartEx",
    "SPath_Start", "Path_KeyframeWait", "Fade_Start",     "Fade_StartColor", "SGroup_WaitForCount"};

} // namespace
} // namespace NISletLua

// Finds a key by name first, ignoring case, and only then by number, so a key named "3" wins over
// the key at index 3. Gives -1 for null, empty or unknown text; callers decide whether that is an
// error.
int LuaNISletLib::FindKeyframe(PathAnim& path, const char* frame)
{
    if (frame == nullptr || frame[0] == '\0') return -1;
    const Path& keys = path.GetPath();
    const size_t count = keys.GetKeyCount();
    for (size_t i = 0; i < count; ++i) {
        PathKey key;
        if (!keys.GetKey(i, key)) continue;
        // Ends the fixed name buffer with a zero, so strcasecmp cannot read past it when the name
        // fills it completely.
        key.name.back() = '\0';
        if (strcasecmp(key.name.data(), frame) == 0) return static_cast<int>(i);
    }
    if (frame[0] < '0' || frame[0] > '9') return -1;
    // Reading stops at the first non-digit, so "12abc" means key 12. A number too large for the
    // type comes back as its maximum, fails the comparison with count and gives -1.
    const unsigned long long number = std::strtoull(frame, nullptr, 10);
    return number < count ? static_cast<int>(number) : -1;
}

// Turns the two frame names into distances and plays the path between them. With keys at distances
// 40 and 90 as start and end, the path runs from 40 to 90. Returns the end key's index, which
// camera callers hand to CameraAnimWaitObj.
int LuaNISletLib::StartPathAnim(PathAnim& path, const char* startFrame, const char* endFrame)
{
    using NISletLua::KeyTime;
    float startTime = 0.0f;
    // A start that names no key means the path's beginning, but the end must name one: -1 lies
    // below even the default start of 0, so the comparison below throws.
    float endTime = -1.0f;
    const int start = FindKeyframe(path, startFrame);
    if (start >= 0) startTime = KeyTime(path, start);
    const int end = FindKeyframe(path, endFrame);
    if (end >= 0) endTime = KeyTime(path, end);
    if (endTime < startTime)
        LuaBinding::Exception::ThrowMessage("startframe(%s) must be before endframe(%s) when playing anim(%s)",
                                            startFrame ? startFrame : "", endFrame ? endFrame : "", path.GetName());
    path.SetStartDistance(startTime);
    path.SetStopDistance(endTime);
    if (!path.Play(NISletPlayRequest{GetWorld(), {}}))
        LuaBinding::Exception::ThrowMessage("Error starting pathanim(%s)", path.GetName());
    return end;
}

// Brings an angle in radians into one turn. 7.0 becomes about 0.717; -1.0 stays -1.0 after fmod
// and becomes about 5.283 once two pi is added. A negative whole number of turns comes out as two
// pi, not 0.
float LuaNISletLib::WrapAngle(float angle)
{
    if (angle > 0.0f) return std::fmod(angle, NISletLua::kTwoPi);
    if (angle < 0.0f) return std::fmod(angle, -NISletLua::kTwoPi) + NISletLua::kTwoPi;
    return angle;
}

bool LuaNISletLib::Register(LuaConfig& config)
{
    using namespace NISletLua;
    config.SetNumber("CT_Equal", CT_Equal);
    config.SetNumber("CT_GreaterThanEqual", CT_GreaterThanEqual);
    config.SetNumber("CT_LessThanEqual", CT_LessThanEqual);
    using Text = const char*;
    LuaLibrary& self = *this;
    Bind<void(Text, Text, Text)>(self, config, "CPath_Start", CPathStart);
    Bind<void(Text, Text, Text)>(self, config, "CPath_CutToPath", CPathCutToPath);
    Bind<void(Text, Text)>(self, config, "CPath_CutToPoint", CPathCutToPoint);
    Bind<void(float)>(self, config, "CPath_Blendout", CPathBlendout);
    Bind<bool()>(self, config, "CPath_IsPlaying", CPathIsPlaying);
    Bind<void(Text, Text, Text, EGroup*, float, bool)>(self, config, "EPath_StartEx", EPathStartEx);
    // The short form passes speed 0 and finishAtEnd false, so the path holds at its end;
    // SPath_Start below does the same for squads.
    Bind<void(Text, Text, Text, EGroup*)>(
        self, config, "EPath_Start",
        [](Text name, Text start, Text end, EGroup* group) { EPathStartEx(name, start, end, group, 0.0f, false); });
    Bind<void(Text)>(self, config, "EPath_Finish", [](Text name) { PathFinish(name, true); });
    Bind<bool(Text)>(self, config, "EPath_IsPlaying", [](Text name) { return PathIsPlaying(name, true); });
    Bind<void(Text, Text, Text, SGroup*, float, bool)>(self, config, "SPath_StartEx", SPathStartEx);
    Bind<void(Text, Text, Text, SGroup*)>(
        self, config, "SPath_Start",
        [](Text name, Text start, Text end, SGroup* group) { SPathStartEx(name, start, end, group, 0.0f, false); });
    Bind<void(Text)>(self, config, "SPath_Finish", [](Text name) { PathFinish(name, false); });
    Bind<bool(Text)>(self, config, "SPath_IsPlaying", [](Text name) { return PathIsPlaying(name, false); });
    Bind<void(Text, Text)>(self, config, "Path_KeyframeWait", PathKeyframeWait);
    // The same fade as Fade_StartColor, with opaque black as the colour.
    Bind<void(float, bool)>(self, config, "Fade_Start", [](float seconds, bool fadeIn) {
        FadeStartColour(seconds, MathPrim::Colour::FromARGB(0xFF000000u), fadeIn);
    });
    Bind<void(float, ScriptColour, bool)>(
        self, config, "Fade_StartColor",
        [](float seconds, ScriptColour colour, bool fadeIn) { FadeStartColour(seconds, colour.value, fadeIn); });
    Bind<bool()>(self, config, "Fade_IsFading", FadeIsFading);
    Bind<void(SGroup*, unsigned long, unsigned long)>(self, config, "SGroup_WaitForCount", SGroupWaitForCount);
    // Runs after the binds, because it works on functions already registered under these names.
    // The list has to match the bound names exactly: a function that adds a wait but is not listed
    // would not hold its calling event.
    for (const char* name : kWaitingFunctions) ZarvEventSystem::MakeWaiting(config.GetState(), name);
    return true;
}

bool LuaNISletLib::Unregister(LuaConfig& config)
{
    // Cleared by name here, ahead of the library's own unregistering, as the globals under these
    // names are no longer the plain bound functions.
    for (const char* name : NISletLua::kWaitingFunctions) config.ClearVariable(name); // the waiting wrappers
    return NamedScriptLibrary::Unregister(config);
}

// Drops only the record of which path is current; the animation is neither stopped nor changed.
// CPath_Start then accepts a new path, while the cuts to a path or point and the blendout throw
// until one is started.
void LuaNISletLib::ForgetCurrentPath()
{
    NISletLua::SetCurrentPath(nullptr);
}
