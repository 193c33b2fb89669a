#include "simvis/SimVis.h"

#include "Engine/Debug/Debug.h"
#include "Engine/Memory/MemoryPool.h"
#include "Engine/Sim/Blueprint.h"
#include "Engine/Sim/Entity.h"
#include "simvis/SimVisAnimator.h"

#include <utility>

namespace {

MemoryPool* NodePool()
{
    static MemoryPool* pool = MemoryPoolObj("SceneGraphNodeMem", 1, 262144, false);
    return pool;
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

SimVis::AnimatorNode::AnimatorNode(std::unique_ptr<SimVisAnimator> animator, bool isStatic)
    : m_animator(std::move(animator)), m_static(isStatic)
{
}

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

void SimVis::AddAnimator(Entity& entity, std::unique_ptr<SimVisAnimator> animator, bool hasDynamics,
                         bool interpolate, bool staysOnceSeen)
{
    if (!animator || &animator->GetEntity() != &entity) {
        dbFatalf("SIMVIS -- Animator added for entity %u does not belong to it", entity.GetID());
        return;
    }
    // An entity has one animator: a node still filed under this entity's
    // address belongs to an entity destroyed without the factory (its world
    // went away) and is replaced.
    if (!TakeNode(m_dynamicNodes, entity)) TakeNode(m_staticNodes, entity);
    animator->SetStatic(!hasDynamics);
    auto node = std::make_unique<AnimatorNode>(std::move(animator), !hasDynamics);
    node->SetStaysOnceSeen(staysOnceSeen);
    if (hasDynamics) {
        node->SetInterpolate(interpolate);
        m_dynamicNodes.push_back(std::move(node));
    } else {
        m_staticNodes.push_back(std::move(node));
    }
}

std::unique_ptr<SimVis::AnimatorNode> SimVis::TakeNode(std::vector<std::unique_ptr<AnimatorNode>>& nodes,
                                                       const Entity& entity)
{
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (&nodes[i]->GetAnimator().GetEntity() != &entity) continue;
        std::unique_ptr<AnimatorNode> node = std::move(nodes[i]);
        nodes[i] = std::move(nodes.back());
        nodes.pop_back();
        return node;
    }
    return nullptr;
}

void SimVis::RemoveAnimator(Entity& entity)
{
    std::unique_ptr<AnimatorNode> node = TakeNode(m_dynamicNodes, entity);
    if (!node) node = TakeNode(m_staticNodes, entity);
    if (!node) {
        const EntityBlueprint* blueprint = entity.GetBlueprint();
        dbFatalf("Unable to delete animator for entity '%s' (%d)!", blueprint ? blueprint->GetName().c_str() : "",
                 static_cast<int>(entity.GetID()));
    }
}

const SimVis::AnimatorNode* SimVis::FindNode(const Entity& entity) const
{
    for (const auto* nodes : {&m_dynamicNodes, &m_staticNodes}) {
        for (const auto& node : *nodes) {
            if (&node->GetAnimator().GetEntity() == &entity) return node.get();
        }
    }
    return nullptr;
}
