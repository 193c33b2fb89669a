// The animator library "luaanimatorlib": mission and cinematic scripts play
// and stop the model actions of entities, squads and groups, stage a
// synchronised kill between two entities, push and pop cinematic talk
// actions and switch the infantry offset of squads.
//
// While the library is attached to the mission scripts' event system every
// animation it starts hands a wait object to that system, so that a script
// event can wait until the animation has ended. A wait object listens on
// the animator through a token it owns: once the wait object is gone (the
// event system cancelled or dropped it) the listener finds the token
// expired and takes itself off at the next dispatch, never reaching the
// freed object. Entities are held by their animator's handle, which goes
// stale with the entity.
#include "Src/Lua/ScriptLibraries.h"

#include "Cross/RenderAnim/ActionSlot.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Script/LuaBinding.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Script/LuaTypedBinding.h"
#include "Engine/Sim/Blueprint.h"
#include "Engine/Sim/Entity.h"
#include "Engine/Sim/EntityAnimator.h"
#include "Engine/Sim/EntityUtil.h"
#include "Engine/Sim/EntityTransformOverride.h"
#include "Engine/Sim/LuaSimBinding.h"
#include "Engine/Sim/Squad.h"
#include "Engine/Sim/World.h"
#include "Engine/Sim/Zarv.h"
#include "Engine/Sim/ZarvEventSystem.h"
#include "Engine/Util/Dictionary.h"
#include "math/Matrix43f.h"
#include "math/Vector3f.h"
#include "simvis/SimVisAnimator.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace AnimatorLua {
namespace {

constexpr uint32_t kZarvChannel = DB_CODE("ZARV");

using AnimatorHandle = std::weak_ptr<SimVisAnimator* const>;

SimVisAnimator* Lock(const AnimatorHandle& handle)
{
    const std::shared_ptr<SimVisAnimator* const> held = handle.lock();
    return held ? *held : nullptr;
}

// Only the visuals' own animators have actions to play.
SimVisAnimator* AnimatorOf(const Entity* entity)
{
    return entity ? dynamic_cast<SimVisAnimator*>(entity->GetAnimator()) : nullptr;
}

SimVisAnimator* AnimatorWithAction(const Entity* entity, const char* action)
{
    SimVisAnimator* animator = AnimatorOf(entity);
    return animator && animator->FindAction(action) != -1 ? animator : nullptr;
}

const char* BlueprintName(const Entity& entity)
{
    return entity.GetBlueprint() ? entity.GetBlueprint()->GetName().c_str() : "";
}

ZarvEventSystem* Events()
{
    Zarv* zarv = LuaAnimatorLib::GetEventSystem();
    return zarv ? &zarv->GetEventSystem() : nullptr;
}

// Holds the victim of a synchronised kill where the kill placed it for as
// long as the two are attached: the simulation's moves of the victim do not
// show meanwhile.
class SyncHold final : public EntityTransformOverride {
public:
    explicit SyncHold(const Math::Matrix43f& transform) : m_transform(transform) {}
    void Step(float seconds) override { (void)seconds; }
    const Math::Matrix43f& GetTransform() const override { return m_transform; }
    bool AllowsControl() const override { return false; }
    void Set(const Math::Matrix43f& transform) { m_transform = transform; }

private:
    Math::Matrix43f m_transform;
};

// The victim is held at `placed`, where the kill puts it.
void AttachEntities(SimVisAnimator& victim, const Math::Matrix43f& placed)
{
    victim.SetTransformOverride(std::make_unique<SyncHold>(placed), true);
}

// Only the hold of a kill goes: an override installed since (a body thrown
// by the death) stays.
void DetachEntities(SimVisAnimator* victim)
{
    if (victim && dynamic_cast<SyncHold*>(victim->GetTransformOverride())) victim->SetTransformOverride(nullptr, true);
}

void SetVisualTransform(SimVisAnimator& animator, const Math::Matrix43f& transform)
{
    animator.SetRenderTransform(transform);
    if (auto* hold = dynamic_cast<SyncHold*>(animator.GetTransformOverride())) hold->Set(transform);
}

// What a wait object's listener reaches it by: expired once the wait
// object is destroyed (the animator then drops the listener at its next
// dispatch; until then the listener does nothing).
template <class Wait>
std::function<bool(int)> ListenerOf(const std::shared_ptr<Wait* const>& token)
{
    std::weak_ptr<Wait* const> weak = token;
    return [weak](int code) {
        const std::shared_ptr<Wait* const> wait = weak.lock();
        return wait ? (*wait)->OnActionEvent(code) : false;
    };
}

} // namespace

// Ends when the entity's action, set as its motion, has finished.
class AnimWaitObj final : public ZarvEventSystem::WaitObject {
public:
    AnimWaitObj(SimVisAnimator& animator, const char* action) : m_entity(animator.GetMeleeHandle()), m_action(action)
    {
        animator.AddActionListener(KeyFromName(action), ListenerOf(m_token), m_token);
    }
    bool IsDone() override { return m_done; }
    void Cancel() override
    {
        if (SimVisAnimator* animator = Lock(m_entity)) animator->ClearMotion(m_action.c_str());
    }
    bool OnActionEvent(int code)
    {
        if (code != 1) return true;
        m_done = true;
        return false;
    }

private:
    std::shared_ptr<AnimWaitObj* const> m_token = std::make_shared<AnimWaitObj* const>(this);
    AnimatorHandle m_entity;
    std::string m_action;
    bool m_done = false;
};

// Ends when the attacker's kill action has finished (the death action is
// not waited for); then the two are detached.
class SyncAnimWaitObj final : public ZarvEventSystem::WaitObject {
public:
    SyncAnimWaitObj(SimVisAnimator& attacker, SimVisAnimator& victim, const char* killAction, const char* deathAction)
        : m_attacker(attacker.GetMeleeHandle()), m_victim(victim.GetMeleeHandle()), m_killAction(killAction),
          m_deathAction(deathAction)
    {
        attacker.AddActionListener(KeyFromName(killAction), ListenerOf(m_token), m_token);
    }
    bool IsDone() override { return m_done; }
    // Also detaches the two: a cancelled kill must not hold the victim
    // where it was placed for the rest of the game.
    void Cancel() override
    {
        if (SimVisAnimator* attacker = Lock(m_attacker)) attacker->ClearMotion(m_killAction.c_str());
        SimVisAnimator* victim = Lock(m_victim);
        if (victim) victim->ClearMotion(m_deathAction.c_str());
        DetachEntities(victim);
    }
    bool OnActionEvent(int code)
    {
        if (code != 1) return true;
        m_done = true;
        DetachEntities(Lock(m_victim));
        return false;
    }

private:
    std::shared_ptr<SyncAnimWaitObj* const> m_token = std::make_shared<SyncAnimWaitObj* const>(this);
    AnimatorHandle m_attacker;
    AnimatorHandle m_victim;
    std::string m_killAction;
    std::string m_deathAction;
    bool m_done = false;
};

namespace {

World* WorldOf(LuaConfig& config)
{
    return SimScriptWorld::Find(config.GetState());
}

SimVisAnimator& RequireAction(const Entity* entity, const char* action)
{
    SimVisAnimator* animator = AnimatorWithAction(entity, action);
    if (animator == nullptr)
        LuaBinding::Exception::ThrowMessage("Could not find animation %s in entity with blueprint %s", action,
                                            entity ? BlueprintName(*entity) : "");
    return *animator;
}

void Play(SimVisAnimator& animator, const char* action)
{
    animator.SetMotion(action);
    if (ZarvEventSystem* events = Events()) events->AddWaitObject(new AnimWaitObj(animator, action));
}

void PlayEntityAnim(Entity* entity, const char* action)
{
    Play(RequireAction(entity, action), action);
}

void StopEntityAnim(Entity* entity, const char* action)
{
    RequireAction(entity, action).ClearMotion(action);
}

void PlaySquadAnim(const Squad* squad, const char* action)
{
    for (const Entity* entity : squad->GetEntities()) {
        if (SimVisAnimator* animator = AnimatorWithAction(entity, action)) Play(*animator, action);
    }
}

void StopSquadAnim(const Squad* squad, const char* action)
{
    for (const Entity* entity : squad->GetEntities()) {
        if (SimVisAnimator* animator = AnimatorWithAction(entity, action)) animator->ClearMotion(action);
    }
}

std::vector<Entity*> SpawnedEntities(LuaConfig& config, const EGroup& group)
{
    World* world = WorldOf(config);
    return world ? group.GetSpawned(*world) : std::vector<Entity*>();
}

std::vector<Squad*> SpawnedSquads(LuaConfig& config, const SGroup& group)
{
    World* world = WorldOf(config);
    return world ? group.GetSpawned(*world) : std::vector<Squad*>();
}

// The first entity of the group's spawned squads, in order, with the
// action; none (and a warning) when no entity has it.
SimVisAnimator* FindSpawnedEntityWithAction(LuaConfig& config, const SGroup& group, const char* action)
{
    for (const Squad* squad : SpawnedSquads(config, group)) {
        for (const Entity* entity : squad->GetEntities()) {
            if (SimVisAnimator* animator = AnimatorWithAction(entity, action)) return animator;
        }
    }
    dbWarningfAux(kZarvChannel, "Could not find animation '%s' in any spawned squads in sgroup '%s'", action,
                  group.GetName().c_str());
    return nullptr;
}

// The victim at `distance` from the attacker along the ground line between
// them, at its own height, turned to face the attacker. Two entities on one
// spot have no line between them: the victim then stays where it is.
Math::Matrix43f SyncPlacement(const Entity& attacker, const Entity& victim, float distance)
{
    Math::Vector3f a;
    Math::Vector3f v;
    attacker.GetPosition(a.x, a.y, a.z);
    victim.GetPosition(v.x, v.y, v.z);
    const EntityUtil::GroundDirection dir = EntityUtil::GetDirToTarget(attacker, victim);
    const float t = distance - std::sqrt((v - a).LengthSquared());
    const Math::Vector3f target{v.x + t * dir.x, v.y, v.z + t * dir.z};
    Math::Matrix43f transform;
    Math::Matrix43f::LookAt(transform, target, a, {0.0f, 1.0f, 0.0f});
    return transform;
}

// A synchronised kill waits for the end of the attacker's kill action: the
// action must have a motion that ends (in it or in one of its nested
// actions), else the calling event would wait for ever.
void CheckNonLoopingMotion(const char* killAction, SimVisAnimator& attacker)
{
    const ActionSlot* kill = attacker.GetGameAction(KeyFromName(killAction), killAction);
    if (kill == nullptr || !kill->HasNonLoopingMotion())
        LuaBinding::Exception::ThrowMessage("Could not a find Non-Looping motion in action %s for %s.  Make sure "
                                            "animators have SP sync motions set to Non-Looping.",
                                            killAction, BlueprintName(attacker.GetEntity()));
}

void PlaySyncAnim(LuaConfig& config, const SGroup* attackers, const SGroup* victims, const char* killAction,
                  const char* deathAction, float distance)
{
    // A distance that is not a number would place the victim nowhere.
    if (!std::isfinite(distance)) throw LuaBinding::Exception("Anim_PlaySyncAnim - invalid distance value!");
    SimVisAnimator* attacker = FindSpawnedEntityWithAction(config, *attackers, killAction);
    SimVisAnimator* victim = FindSpawnedEntityWithAction(config, *victims, deathAction);
    if (attacker == nullptr || victim == nullptr) {
        dbWarningfAux(kZarvChannel, "Anim_PlaySyncAnim failed - no entity kill or death animation found");
        return;
    }
    // One entity cannot kill itself: its death would replace its kill, whose
    // end the wait is for, and the event would wait for ever.
    if (attacker == victim) {
        dbWarningfAux(kZarvChannel, "Anim_PlaySyncAnim failed - the attacker and the victim are one entity");
        return;
    }
    CheckNonLoopingMotion(killAction, *attacker);
    const Math::Matrix43f placed = SyncPlacement(attacker->GetEntity(), victim->GetEntity(), distance);
    AttachEntities(*victim, placed);
    attacker->SetMotion(killAction);
    victim->SetMotion(deathAction);
    SetVisualTransform(*victim, placed);
    if (ZarvEventSystem* events = Events())
        events->AddWaitObject(new SyncAnimWaitObj(*attacker, *victim, killAction, deathAction));
}

void PushNISAction(const Squad* squad, const char* action)
{
    for (const Entity* entity : squad->GetEntities()) {
        SimVisAnimator* animator = AnimatorOf(entity);
        if (animator == nullptr) continue;
        animator->SetCinematicCount(animator->GetCinematicCount() + 1);
        EntityAnimator::PushAction(animator, action, __FILE__, __LINE__);
    }
}

void PopNISAction(LuaConfig& config, const Squad* squad, const char* action)
{
    for (const Entity* entity : squad->GetEntities()) {
        SimVisAnimator* animator = AnimatorOf(entity);
        if (animator == nullptr) continue;
        if (animator->GetCinematicCount() > 0) {
            animator->PopAction(action);
            animator->SetCinematicCount(animator->GetCinematicCount() - 1);
            continue;
        }
        char line[260];
        std::snprintf(line, sizeof line,
                      "Zarv Warning -- Attempting to remove NIS action on animator '%s' that is not talking!",
                      BlueprintName(*entity));
        if (World* world = WorldOf(config))
            world->GetZarv().LogError(line);
        else
            dbTracef("%s", line);
    }
}

void EnableInfantryOffset(LuaConfig& config, const SGroup* group, bool enable)
{
    World* world = WorldOf(config);
    if (world == nullptr) return;
    const auto enableFor = [enable](const std::vector<Squad*>& squads) {
        for (const Squad* squad : squads) {
            for (const Entity* entity : squad->GetEntities()) {
                if (EntityAnimator* animator = entity ? entity->GetAnimator() : nullptr)
                    animator->EnableInfantrySway(enable);
            }
        }
    };
    enableFor(group->GetSpawned(*world));
    enableFor(group->GetDeSpawned(*world));
}

// Called from a mission event, these hold the event until what they
// started has ended.
constexpr const char* kWaitingFunctions[] = {"Anim_PlayEntityAnim", "Anim_PlayEGroupAnim", "Anim_PlaySquadAnim",
                                             "Anim_PlaySGroupAnim", "Anim_PlaySyncAnim"};

template <class Signature>
void Bind(LuaLibrary& library, LuaConfig& config, const char* name, std::function<Signature> function)
{
    library.StoreLuaBindingObj(config, LuaBinding::MakeObj<Signature>(config, name, std::move(function)));
}

} // namespace
} // namespace AnimatorLua

bool LuaAnimatorLib::Register(LuaConfig& config)
{
    using namespace AnimatorLua;
    LuaConfig* state = &config;
    Bind<void(Entity*, const char*)>(*this, config, "Anim_PlayEntityAnim", PlayEntityAnim);
    Bind<void(Entity*, const char*)>(*this, config, "Anim_StopEntityAnim", StopEntityAnim);
    Bind<void(EGroup*, const char*)>(*this, config, "Anim_PlayEGroupAnim", [state](EGroup* group, const char* action) {
        for (Entity* entity : SpawnedEntities(*state, *group)) PlayEntityAnim(entity, action);
    });
    Bind<void(EGroup*, const char*)>(*this, config, "Anim_StopEGroupAnim", [state](EGroup* group, const char* action) {
        for (Entity* entity : SpawnedEntities(*state, *group)) StopEntityAnim(entity, action);
    });
    Bind<void(Squad*, const char*)>(*this, config, "Anim_PlaySquadAnim", PlaySquadAnim);
    Bind<void(Squad*, const char*)>(*this, config, "Anim_StopSquadAnim", StopSquadAnim);
    Bind<void(SGroup*, const char*)>(*this, config, "Anim_PlaySGroupAnim", [state](SGroup* group, const char* action) {
        for (const Squad* squad : SpawnedSquads(*state, *group)) PlaySquadAnim(squad, action);
    });
    Bind<void(SGroup*, const char*)>(*this, config, "Anim_StopSGroupAnim", [state](SGroup* group, const char* action) {
        for (const Squad* squad : SpawnedSquads(*state, *group)) StopSquadAnim(squad, action);
    });
    Bind<void(SGroup*, SGroup*, const char*, const char*, float)>(
        *this, config, "Anim_PlaySyncAnim",
        [state](SGroup* attackers, SGroup* victims, const char* kill, const char* death, float distance) {
            PlaySyncAnim(*state, attackers, victims, kill, death, distance);
        });
    Bind<void(Squad*, const char*)>(*this, config, "Anim_PushNISAction", PushNISAction);
    Bind<void(Squad*, const char*)>(*this, config, "Anim_PopNISAction",
                                    [state](Squad* squad, const char* action) { PopNISAction(*state, squad, action); });
    Bind<void(SGroup*, bool)>(*this, config, "Anim_EnableInfantryOffset",
                              [state](SGroup* group, bool enable) { EnableInfantryOffset(*state, group, enable); });
    for (const char* name : kWaitingFunctions) ZarvEventSystem::MakeWaiting(config.GetState(), name);
    return true;
}

bool LuaAnimatorLib::Unregister(LuaConfig& config)
{
    for (const char* name : AnimatorLua::kWaitingFunctions) config.ClearVariable(name); // the waiting wrappers
    return NamedScriptLibrary::Unregister(config);
}
