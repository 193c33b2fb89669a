#include "simvis/SimVis.h"

#include "Engine/Debug/Debug.h"
#include "Engine/Memory/MemoryPool.h"
#include "Engine/Sim/Blueprint.h"
#include "Engine/Sim/Entity.h"
#include "Engine/Sim/World.h"
#include "Engine/Util/AtExit.h"
#include "Engine/Win/AsciiText.h"
#include "Simulation/TerrainCullGridLink.h"
#include "simvis/SimVisAnimator.h"
#include "simvis/SimVisPickList.h"
#include "simvis/SimVisHandler.h"

#include <algorithm>
#include <utility>

namespace {

MemoryPool* NodePool()
{
    static MemoryPool* pool = MemoryPoolObj("SceneGraphNodeMem", 1, 262144, false);
    return pool;
}

// Marks a walk of the kept handler copy as under way until it ends (also
// when a handler throws).
class WalkGuard {
public:
    explicit WalkGuard(bool& walking) : m_walking(walking) { m_walking = true; }
    ~WalkGuard() { m_walking = false; }
    WalkGuard(const WalkGuard&) = delete;
    WalkGuard& operator=(const WalkGuard&) = delete;

private:
    bool& m_walking;
};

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
    // The new instance is in place before the old one goes (as a reset
    // would do it).
    // An instance still alive when the program ends goes with it.
    static CallAtExit<&SimVis::Destroy> atExit;
    delete std::exchange(s_instance, new SimVis(developerMode));
    // Terrain cull grid: the render terrain sizes the current instance's grid.
    TerrainCullGridLink::Set(s_instance->GetCullGrid());
    return s_instance != nullptr;
}

void SimVis::Destroy()
{
    delete std::exchange(s_instance, nullptr);
}

SimVis* SimVis::s_instance = nullptr;

SimVis::SimVis(bool developerMode) : m_developerMode(developerMode), m_pickList(std::make_unique<SimVisPickList>(*this))
{
    SetPickVisualList(m_pickList.get());
}

SimVis::~SimVis()
{
    // Only our own list is taken back (a replacing instance registers its
    // list before this one goes).
    if (GetPickVisualList() == m_pickList.get()) SetPickVisualList(nullptr);
    // Terrain cull grid: only our own grid is taken back (a replacing
    // instance registers its grid after this one is gone).
    if (TerrainCullGridLink::Get() == m_cullGrid.get()) TerrainCullGridLink::Set(nullptr);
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
    animator->StartDefaultAction();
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

const CameraDesc& SimVis::GetCamera() const
{
    const ra::CameraManager* cameras = ra::CameraManager::Instance();
    return cameras ? cameras->GetCamera() : m_defaultCamera;
}

SimVisFrameContext SimVis::MakeContext(World* world, Player* localPlayer) const
{
    SimVisFrameContext context;
    context.world = world;
    context.player = localPlayer;
    context.camera = &GetCamera();
    context.frustum = &m_frustum;
    context.animationStep = m_animationStep;
    context.realStep = m_realStep;
    return context;
}

void SimVis::UpdateCameraAndHandlers(World* world, Player* localPlayer)
{
    // A long hitch must not fling the camera: it moves at most 0.125 s.
    if (ra::CameraManager* cameras = ra::CameraManager::Instance()) cameras->Update(std::min(m_realStep, 0.125f));
    // The frame's view volume over the whole screen; the grid finds the
    // cells in it once for every client of the frame.
    Frustum::FromScreenRect(m_frustum, GetCamera(), MathPrim::Rect2f(0.0f, 1.0f, 0.0f, 1.0f));
    m_cullGrid->QueryFrustum(m_frustum);
    // Until the scene graph decides which animators are seen, every moving
    // one counts as drawn and advances each frame.
    for (const auto& node : m_dynamicNodes) {
        SimVisAnimator& animator = node->GetAnimator();
        animator.ApplyPendingUnhide();
        if (!(animator.GetVisualFlags() & SimVisAnimator::Flag_EventsOn)) animator.SetEventsActive(true);
        animator.CatchUp();
        animator.FrameUpdate(m_animationStep, 1.0f / kWorldTickSeconds, m_tickFraction, m_tickFraction);
    }

    // Without handlers (nor a kept copy to refresh) there is nothing to walk.
    if (!m_handlers.empty() || !m_walkedHandlers.empty()) {
        WalkHandlers(MakeContext(world, localPlayer), &SimVisHandler::Update);
    } else {
        // Both empty (a handler added and taken out again before a walk):
        // the copy matches the list, and later frames need not come here.
        m_handlersChanged = false;
        m_walkDue = false;
    }
}

void SimVis::Render(World* world, Player* localPlayer)
{
    if (m_handlers.empty() && m_walkedHandlers.empty()) return;
    WalkHandlers(MakeContext(world, localPlayer), &SimVisHandler::Render);
}

void SimVis::WalkHandlers(const SimVisFrameContext& context, void (SimVisHandler::*pass)(const SimVisFrameContext&))
{
    // A handler may add or remove handlers while it runs: the walk goes over
    // a copy of the list as it stood when the pass began. The copy is kept
    // and made again only after the list changed, so a frame copies
    // nothing; a pass from inside a handler walks a copy of its own.
    if (m_walking) {
        const std::vector<SimVisHandler*> handlers(m_handlers);
        for (SimVisHandler* handler : handlers) (handler->*pass)(context);
    } else {
        if (m_handlersChanged) {
            m_walkedHandlers.assign(m_handlers.begin(), m_handlers.end());
            m_handlersChanged = false;
            m_walkDue = !m_handlers.empty();
        }
        WalkGuard walking(m_walking);
        for (SimVisHandler* handler : m_walkedHandlers) (handler->*pass)(context);
    }
}

void SimVis::AddHandler(SimVisHandler* handler)
{
    if (!handler) return;
    m_handlers.push_back(handler);
    m_handlersChanged = true;
    m_walkDue = true;
    std::stable_sort(m_handlers.begin(), m_handlers.end(),
                     [](const SimVisHandler* a, const SimVisHandler* b) { return a->GetOrder() < b->GetOrder(); });
}

void SimVis::RemoveHandler(SimVisHandler* handler)
{
    auto it = std::find(m_handlers.begin(), m_handlers.end(), handler);
    if (it == m_handlers.end()) return;
    m_handlers.erase(it);
    m_handlersChanged = true;
    m_walkDue = true;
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
