#include "simvis/SimVis.h"

#include "Engine/Debug/Debug.h"
#include "Engine/Memory/MemoryPool.h"
#include "Engine/Sim/Blueprint.h"
#include "Engine/Sim/Entity.h"
#include "Engine/Sim/World.h"
#include "Engine/Win/AsciiText.h"
#include "simvis/SimVisAnimator.h"
#include "simvis/SimVisHandler.h"
#include "Simulation/CameraManager.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

MemoryPool* NodePool()
{
    static MemoryPool* pool = MemoryPoolObj("SceneGraphNodeMem", 1, 262144, false);
    return pool;
}

// A step or rate the clock can use: anything else counts as 0.
float ClockInput(float value)
{
    return std::isfinite(value) && value > 0.0f ? value : 0.0f;
}

std::unique_ptr<SimVis>& InstanceSlot()
{
    static std::unique_ptr<SimVis> instance;
    return instance;
}

} // namespace

void* SimVis::AnimatorNode::operator new(size_t size)
{
    return MemPoolAlloc(NodePool(), size);
}

void SimVis::AnimatorNode::operator delete(void* memory)
{
    MemPoolFree(NodePool(), memory);
}

SimVis::AnimatorNode::AnimatorNode(SimVisAnimator& animator, bool isStatic) : m_animator(animator), m_static(isStatic)
{}

SimVis::AnimatorNode::~AnimatorNode() = default;

bool SimVis::Create(bool developerMode)
{
    InstanceSlot().reset(new SimVis(developerMode));
    return InstanceSlot() != nullptr;
}

void SimVis::Destroy()
{
    InstanceSlot().reset();
}

SimVis* SimVis::Instance()
{
    return InstanceSlot().get();
}

SimVis::~SimVis()
{
    m_dynamicNodes.clear();
    m_staticNodes.clear();
}

SimVisAnimator* SimVis::AnimatorOf(const Entity& entity)
{
    return dynamic_cast<SimVisAnimator*>(entity.GetAnimator());
}

void SimVis::AddAnimator(Entity& entity, bool hasDynamics, bool interpolate, bool staysOnceSeen)
{
    SimVisAnimator* animator = AnimatorOf(entity);
    if (!animator || &animator->GetEntity() != &entity) {
        dbFatalf("SIMVIS -- Entity %u carries no animator of its own to file", entity.GetID());
        return;
    }
    // One node per animator: filing it again replaces the node.
    TakeNode(animator);
    animator->SetStatic(!hasDynamics);
    auto node = std::make_unique<AnimatorNode>(*animator, !hasDynamics);
    node->SetStaysOnceSeen(staysOnceSeen);
    if (hasDynamics) {
        node->SetInterpolate(interpolate);
        m_dynamicNodes.push_back(std::move(node));
    } else {
        m_staticNodes.push_back(std::move(node));
    }
}

std::unique_ptr<SimVis::AnimatorNode> SimVis::TakeNode(std::vector<std::unique_ptr<AnimatorNode>>& nodes,
                                                       const SimVisAnimator* animator)
{
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (&nodes[i]->GetAnimator() != animator) continue;
        std::unique_ptr<AnimatorNode> node = std::move(nodes[i]);
        nodes[i] = std::move(nodes.back());
        nodes.pop_back();
        return node;
    }
    return nullptr;
}

std::unique_ptr<SimVis::AnimatorNode> SimVis::TakeNode(const SimVisAnimator* animator)
{
    if (!animator) return nullptr;
    std::unique_ptr<AnimatorNode> node = TakeNode(m_dynamicNodes, animator);
    return node ? std::move(node) : TakeNode(m_staticNodes, animator);
}

void SimVis::RemoveAnimator(Entity& entity)
{
    if (!TakeNode(AnimatorOf(entity))) {
        const EntityBlueprint* blueprint = entity.GetBlueprint();
        dbFatalf("Unable to delete animator for entity '%s' (%d)!", blueprint ? blueprint->GetName().c_str() : "",
                 static_cast<int>(entity.GetID()));
    }
}

void SimVis::DropAnimator(const SimVisAnimator& animator)
{
    TakeNode(&animator);
}

const SimVis::AnimatorNode* SimVis::FindNode(const Entity& entity) const
{
    const SimVisAnimator* animator = AnimatorOf(entity);
    if (!animator) return nullptr;
    for (const auto* nodes : {&m_dynamicNodes, &m_staticNodes}) {
        for (const auto& node : *nodes) {
            if (&node->GetAnimator() == animator) return node.get();
        }
    }
    return nullptr;
}

void SimVis::Update(World* world, Player* localPlayer, float realStep, float tickRate)
{
    m_realStep = ClockInput(realStep);
    const float oldClock = m_animationClock;
    float fraction = m_tickFraction;
    if (world) {
        const float tick = kWorldTickSeconds;
        const float latest = static_cast<float>(world->GetGameTicks()) * tick;
        float clock = oldClock + m_realStep * ClockInput(tickRate) * tick;
        if (latest < clock) {
            clock = latest;
            fraction = 1.0f;
        } else if (clock < latest - tick) {
            clock = latest - tick;
            fraction = 0.0f;
        } else {
            fraction = (clock - (latest - tick)) / tick;
        }
        m_animationClock = clock;
    }
    m_animationStep = m_animationClock - oldClock;

    // A long hitch must not fling the camera: it moves at most 0.125 s.
    if (ra::CameraManager* cameras = ra::CameraManager::Instance()) cameras->Update(std::min(m_realStep, 0.125f));

    SimVisFrameContext context;
    context.world = world;
    context.player = localPlayer;
    context.animationStep = m_animationStep;
    context.realStep = m_realStep;
    // A handler may add or remove handlers while it runs: walk a copy. The
    // copy's storage is kept from frame to frame (taken out while in use, so
    // an update from inside a handler makes its own).
    std::vector<SimVisHandler*> handlers = std::move(m_walkedHandlers);
    handlers.assign(m_handlers.begin(), m_handlers.end());
    for (SimVisHandler* handler : handlers) handler->Update(context);
    m_walkedHandlers = std::move(handlers);

    // Kept only now: during the frame the previous frame's value holds.
    m_tickFraction = fraction;
}

void SimVis::AddHandler(SimVisHandler* handler)
{
    if (!handler) return;
    m_handlers.push_back(handler);
    std::stable_sort(m_handlers.begin(), m_handlers.end(),
                     [](const SimVisHandler* a, const SimVisHandler* b) { return a->GetOrder() < b->GetOrder(); });
}

void SimVis::RemoveHandler(SimVisHandler* handler)
{
    auto it = std::find(m_handlers.begin(), m_handlers.end(), handler);
    if (it != m_handlers.end()) m_handlers.erase(it);
}

SimVisHandler* SimVis::FindHandler(const char* name) const
{
    if (!name) return nullptr;
    for (SimVisHandler* handler : m_handlers) {
        if (Win::EqualsNoCase(handler->GetName(), name)) return handler;
    }
    return nullptr;
}

void SimVis::GetHandlerNames(std::vector<std::string>& names) const
{
    names.clear();
    for (const SimVisHandler* handler : m_handlers) names.emplace_back(handler->GetName());
}
