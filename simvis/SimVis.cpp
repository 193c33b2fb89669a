#include "simvis/SimVis.h"

#include "Cross/RenderAnim/AnimList.h"
#include "Cross/RenderAnim/LightManager.h"
#include "Cross/RenderAnim/RenderModel.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Sim/Blueprint.h"
#include "Engine/Sim/Entity.h"
#include "Engine/Sim/RulesVisualHook.h"
#include "Engine/Sim/World.h"
#include "Engine/Util/AtExit.h"
#include "Engine/Win/AsciiText.h"
#include "Simulation/CameraManager.h"
#include "Simulation/TerrainCullGridLink.h"
#include "Simulation/TerrainHM.h"
#include "math/Prefetch.h"
#include "math/Quatf.h"
#include "simvis/SimVisAnimator.h"
#include "simvis/SimVisHandler.h"
#include "simvis/SimVisPickList.h"

#include <algorithm>
#include <string>
#include <utility>

namespace {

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

// Always-visible animators are widened this much, so their node reaches
// every cell in view.
constexpr float kAlwaysVisiblePad = 2000.0f;

Math::Vector3f LerpPoint(const Math::Vector3f& a, const Math::Vector3f& b, float t)
{
    return a + (b - a) * t;
}

// The uniform quadratic B-spline of three control values at t: the same
// three blends for points and orientations.
template <typename T, typename Blend>
T QuadraticBSpline(const T& older, const T& previous, const T& current, float t, Blend blend)
{
    const T a = blend(older, previous, (t + 1.0f) * 0.5f);
    const T b = blend(previous, current, t * 0.5f);
    return blend(a, b, t);
}

// Calls `visit` for every node of `nodes` that `others` lacks; both ascend.
template <typename Visit>
void ForEachMissing(const SimVisRenderList& nodes, const SimVisRenderList& others, Visit visit)
{
    auto other = others.begin();
    const std::less<> before;
    for (SimVisSceneGraphNode* node : nodes) {
        while (other != others.end() && before(*other, node)) ++other;
        if (other == others.end() || *other != node) visit(node);
    }
}

// The render terrain's way to SetWorldBounds of the current instance.
void SizeInstanceWorld(float minX, float minZ, float maxX, float maxZ, int32_t cellsX, int32_t cellsZ)
{
    if (SimVis* visuals = SimVis::Instance()) visuals->SetWorldBounds(minX, minZ, maxX, maxZ, cellsX, cellsZ);
}

// The walks over the dynamic nodes wait on memory more than they compute:
// thousands of animators, each with its entity, controller, play states
// and pose tables, lie scattered over the heap. At each place of a walk
// the node one step beyond the last stage is asked for, and the animator
// stages of the nodes `Stages` to one steps on, each stage reading only
// what the one before brought in, so the loads of the coming nodes overlap
// the work on this one. The walks that animate take every stage of what an
// update reads (SimVisAnimator::Prefetch); the light ones ask only for the
// lines they read, further on: the boxes and view tests the animator's
// transforms and volumes (SimVisAnimator::PrefetchBounds), the motion
// notifications its play states (SimVisAnimator::PrefetchNotifications).
// Asking for more would bring in lines the walk never reads, at thousands
// of animators each from memory. `nodeAt(k)` is the k-th node of the walk
// (null when it went), `count` the walk's length.
enum class WalkReads { Update, Bounds, Notifications };

template <int Stages, size_t Step, WalkReads Reads, typename NodeAt>
void PrefetchAhead(size_t place, size_t count, const NodeAt& nodeAt)
{
    constexpr size_t kNodeAhead = (Stages + 1) * Step;
    if (place + kNodeAhead < count) Math::PrefetchBytes(nodeAt(place + kNodeAhead), sizeof(SimVisAnimatorNode));
    for (int stage = 0; stage < Stages; ++stage) {
        const size_t at = place + static_cast<size_t>(Stages - stage) * Step;
        if (at >= count) continue;
        const SimVisSceneGraphNode* node = nodeAt(at);
        // A node struck out of the walk's list (it went) is not read.
        if (node == nullptr || node->GetKind() != SimVisSceneGraphNode::kAnimatorKind) continue;
        const SimVisAnimator& animator = static_cast<const SimVisAnimatorNode*>(node)->GetAnimator();
        if constexpr (Reads == WalkReads::Bounds)
            animator.PrefetchBounds();
        else if constexpr (Reads == WalkReads::Notifications)
            animator.PrefetchNotifications(stage);
        else
            animator.Prefetch(stage);
    }
}

// The walks that animate, and the light ones.
template <typename NodeAt>
void PrefetchForUpdate(size_t place, size_t count, const NodeAt& nodeAt)
{
    PrefetchAhead<4, 3, WalkReads::Update>(place, count, nodeAt);
}

template <typename NodeAt>
void PrefetchForTest(size_t place, size_t count, const NodeAt& nodeAt)
{
    PrefetchAhead<1, 8, WalkReads::Bounds>(place, count, nodeAt);
}

template <typename NodeAt>
void PrefetchForNotifications(size_t place, size_t count, const NodeAt& nodeAt)
{
    PrefetchAhead<4, 3, WalkReads::Notifications>(place, count, nodeAt);
}

} // namespace

bool SimVis::Create(bool developerMode)
{
    // The new instance is in place before the old one goes (as a reset
    // would do it).
    // An instance still alive when the program ends goes with it.
    static CallAtExit<&SimVis::Destroy> atExit;
    delete std::exchange(s_instance, new SimVis(developerMode));
    // Terrain cull grid: the render terrain sizes the current instance's
    // grid through SetWorldBounds, which makes room for the dynamic nodes
    // too.
    TerrainCullGridLink::Set(s_instance->GetCullGrid(), &SizeInstanceWorld);
    return s_instance != nullptr;
}

void SimVis::Destroy()
{
    delete std::exchange(s_instance, nullptr);
}

SimVis* SimVis::s_instance = nullptr;

SimVis::SimVis(bool developerMode)
    : m_developerMode(developerMode), m_dynamicChannel(StatGraph::ChannelCreate("simvis_dynamiccount")),
      m_staticChannel(StatGraph::ChannelCreate("simvis_staticcount")),
      m_offscreenChannel(StatGraph::ChannelCreate("simvis_offscreencount")),
      m_renderChannel(StatGraph::ChannelCreate("simvis_rendercount")),
      m_pickList(std::make_unique<SimVisPickList>(*this))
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
    m_renderList.clear();
    // The nodes leave the grid before it goes.
    m_dynamicWalk.Clear();
    m_dynamicNodes.clear();
    m_staticNodes.clear();
    m_cullGrid.reset();
    for (StatGraph::Handle channel : {m_dynamicChannel, m_staticChannel, m_offscreenChannel, m_renderChannel}) {
        StatGraph::ChannelDestroy(channel);
    }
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
    // A model that animates moves even where the entity does not.
    bool dynamic = hasDynamics;
    if (const RenderModel* model = animator->GetModelInstance().GetModel()) {
        const AnimList* anims = model->GetAnimList();
        dynamic = dynamic || (anims != nullptr && anims->GetCount() > 0);
    }
    const bool alwaysVisible = (animator->GetVisualFlags() & SimVisAnimator::Flag_AlwaysVisible) != 0;
    auto node = std::make_unique<AnimatorNode>(*m_cullGrid, *animator, !dynamic);
    node->SetStaysOnceSeen(staysOnceSeen || alwaysVisible);
    AnimatorNode& filed = *node;
    if (dynamic) {
        node->SetInterpolate(interpolate);
        const EntityBlueprint* blueprint = entity.GetBlueprint();
        animator->SetBoundsPadB(alwaysVisible ? kAlwaysVisiblePad : (blueprint ? blueprint->m_boundsRadius : 0.0f));
    } else {
        animator->SetBoundsPadB(0.0f);
    }
    NodeList& list = dynamic ? m_dynamicNodes : m_staticNodes;
    node->SetListIndex(list.size());
    m_nodeOf[animator] = node.get();
    if (dynamic) m_dynamicWalk.Add(node.get());
    list.push_back(std::move(node));
    filed.UpdateBounds();
    // A new node starts out of view, unless it is always drawn.
    filed.OnLeaveView();
}

std::unique_ptr<SimVis::AnimatorNode> SimVis::TakeNode(const SimVisAnimator* animator)
{
    const auto found = m_nodeOf.find(animator);
    if (found == m_nodeOf.end()) return nullptr;
    AnimatorNode* taken = found->second;
    m_nodeOf.erase(found);
    NodeList& list = taken->IsStatic() ? m_staticNodes : m_dynamicNodes;
    const size_t index = taken->GetListIndex();
    std::unique_ptr<AnimatorNode> node = std::move(list[index]);
    if (index + 1 != list.size()) {
        list[index] = std::move(list.back());
        list[index]->SetListIndex(index);
    }
    list.pop_back();
    if (!node->IsStatic()) m_dynamicWalk.Strike(node.get());
    // No list of the frame may keep the address of a node about to go.
    StrikeNode(m_previousDynamic, m_previousGone, node.get());
    StrikeNode(m_visibleDynamic, m_visibleGone, node.get());
    std::erase(m_hiddenNodes, node.get());
    node->OnLeaveView();
    m_renderList.clear();
    return node;
}

void SimVis::StrikeNode(const SimVisRenderList& nodes, std::vector<uint8_t>& gone, const SimVisSceneGraphNode* node)
{
    const auto at = std::lower_bound(nodes.begin(), nodes.end(), node, std::less<>());
    if (at == nodes.end() || *at != node) return;
    const size_t place = static_cast<size_t>(at - nodes.begin());
    if (gone.size() < nodes.size()) gone.resize(nodes.size(), 0);
    if (gone[place] != 0) return;
    gone[place] = 1;
    ++m_holes;
}

void SimVis::CloseHoles()
{
    if (m_holes == 0) return;
    for (auto [nodes, gone] : {std::pair{&m_visibleDynamic, &m_visibleGone}, {&m_previousDynamic, &m_previousGone}}) {
        if (gone->empty()) continue;
        size_t kept = 0;
        for (size_t i = 0; i < nodes->size(); ++i) {
            if ((*gone)[i] == 0) (*nodes)[kept++] = (*nodes)[i];
        }
        nodes->resize(kept);
        gone->clear();
    }
    m_holes = 0;
}

void SimVis::RemoveAnimator(Entity& entity)
{
    SimVisAnimator* animator = AnimatorOf(entity);
    if (animator) animator->ResetMotions();
    if (!TakeNode(animator)) {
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
    const auto found = m_nodeOf.find(AnimatorOf(entity));
    return found == m_nodeOf.end() ? nullptr : found->second;
}

SimVisAnimator* SimVis::FindAnimator(uint32_t entityId) const
{
    for (const NodeList* nodes : {&m_dynamicNodes, &m_staticNodes}) {
        for (const auto& node : *nodes) {
            if (node->GetAnimator().GetEntity().GetID() == entityId) return &node->GetAnimator();
        }
    }
    return nullptr;
}

void SimVis::SetWorldBounds(float minX, float minZ, float maxX, float maxZ, int32_t cellsX, int32_t cellsZ)
{
    m_cullGrid->SetBounds(minX, minZ, maxX, maxZ, cellsX, cellsZ);
    m_dynamicNodes.reserve(256);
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
    context.frustum = &m_view.Get();
    context.renderList = &m_renderList;
    context.animationStep = m_animationStep;
    context.realStep = m_realStep;
    context.eventRunning = m_eventRunning;
    return context;
}

void SimVis::Update(World* world, Player* localPlayer, float realStep, float tickRate)
{
    m_realStep = ClockInput(realStep);
    const float oldClock = m_animationClock;
    float fraction = m_tickFraction;
    if (world != nullptr) {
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
    // A long hitch must not fling the camera.
    if (ra::CameraManager* cameras = ra::CameraManager::Instance()) {
        cameras->Update(std::min(m_realStep, kMaxCameraStep));
    }
    UpdateFrame(world, localPlayer, fraction);
    // Kept only now: during the frame the previous frame's value holds.
    m_tickFraction = fraction;
}

void SimVis::UpdateFrame(World* world, Player* localPlayer, float fraction)
{
    m_dynamicCount = m_staticCount = m_offscreenCount = m_renderCount = 0;
    m_renderList.clear();
    CloseHoles();

    // The frame's view volume over the whole screen; the grid finds the
    // cells in it once for every client of the frame (the decals too).
    m_view.Update(GetCamera(), MathPrim::Rect2f(0.0f, 1.0f, 0.0f, 1.0f));
    // The lights are tested against the same volume.
    SetLightCullFrustum(m_view.Get());
    m_cullGrid->QueryFrustum(m_view.Get());
    // A cinematic may hold animators in cinematic mode while it runs.
    m_eventRunning = world != nullptr && world->GetZarv().IsAnyEventRunning();

    PrepareDynamicNodes(world);
    m_dynamicCandidates.Clear();
    m_staticCandidates.Clear();
    // Dynamic nodes: the grid's exact answer (boxes in view, always-drawn
    // nodes of visible cells); static ones are tested by their volume alone.
    m_cullGrid->CollectInView(SimVisSceneGraphNode::kDynamicLayer, m_dynamicCandidates);
    m_cullGrid->CollectVisible(SimVisSceneGraphNode::kStaticLayer, m_staticCandidates);
    // Without a render terrain nothing hides the map.
    const TerrainHM* terrain = RenderTerrainOf(world);
    TestCandidates(terrain == nullptr || terrain->IsFogOfWarOff());
    UpdateAnimators(world, fraction);
    if (m_developerMode) ReportDrawnToRules();

    SimVisFrameContext context = MakeContext(world, localPlayer);
    context.visibleDynamicNodes = &m_visibleDynamic;
    WalkHandlers(context, &SimVisHandler::Update);

    // Motion starts and stops reach their listeners once the frame's
    // animation has run.
    const auto hiddenAt = [this](size_t k) { return m_hiddenNodes[k]; };
    for (size_t i = 0; i < m_hiddenNodes.size(); ++i) {
        PrefetchForNotifications(i, m_hiddenNodes.size(), hiddenAt);
        m_hiddenNodes[i]->GetAnimator().FlushMotionNotifications();
    }
    const auto visibleAt = [this](size_t k) { return IsGone(m_visibleGone, k) ? nullptr : m_visibleDynamic[k]; };
    for (size_t i = 0; i < m_visibleDynamic.size(); ++i) {
        PrefetchForNotifications(i, m_visibleDynamic.size(), visibleAt);
        SimVisSceneGraphNode* node = visibleAt(i);
        if (node == nullptr || node->GetKind() != SimVisSceneGraphNode::kAnimatorKind) continue;
        SimVisAnimator& animator = static_cast<AnimatorNode*>(node)->GetAnimator();
        if (!animator.IsHidden()) animator.FlushMotionNotifications();
    }

    m_dynamicCount = static_cast<uint32_t>(m_visibleDynamic.size());
    m_renderCount = static_cast<uint32_t>(m_renderList.size());
    m_offscreenCount = m_dynamicCount + m_staticCount - m_renderCount;
    StatGraph::ChannelSubmit(m_dynamicChannel, static_cast<float>(m_dynamicCount));
    StatGraph::ChannelSubmit(m_staticChannel, static_cast<float>(m_staticCount));
    StatGraph::ChannelSubmit(m_offscreenChannel, static_cast<float>(m_offscreenCount));
    StatGraph::ChannelSubmit(m_renderChannel, static_cast<float>(m_renderCount));

    CloseHoles();
    std::swap(m_previousDynamic, m_visibleDynamic);
    m_visibleDynamic.clear();
}

const TerrainHM* SimVis::RenderTerrainOf(const World* world)
{
    const SimTerrain* terrain = world ? world->GetTerrain() : nullptr;
    if (!terrain) return nullptr;
    // The type as well as the address: a terrain replaced by one of another
    // kind that the heap put at the old one's address must not pass as it.
    const std::type_info* type = &typeid(*terrain);
    if (terrain != m_terrainSeen || type != m_terrainType) {
        m_terrainSeen = terrain;
        m_terrainType = type;
        m_renderTerrain = dynamic_cast<const TerrainHM*>(terrain);
    }
    return m_renderTerrain;
}

void SimVis::PrepareDynamicNodes(World* world)
{
    m_hiddenNodes.clear();
    m_dynamicWalk.BeginWalk();
    // In address order; a node that goes during the walk is passed over.
    const auto nodeAt = [this](size_t k) { return static_cast<AnimatorNode*>(m_dynamicWalk.At(k)); };
    for (size_t i = 0; i < m_dynamicWalk.Size(); ++i) {
        PrefetchForTest(i, m_dynamicWalk.Size(), nodeAt);
        AnimatorNode* node = nodeAt(i);
        if (node == nullptr) continue;
        SimVisAnimator& animator = node->GetAnimator();
        animator.ApplyPendingUnhide();
        animator.AccumulateOffscreenTime(m_animationStep);
        if (animator.IsHidden()) m_hiddenNodes.push_back(node);
        // A cinematic that ended without giving the animator back.
        if (animator.GetCinematicCount() > 0 && !m_eventRunning) {
            const EntityBlueprint* blueprint = animator.GetEntity().GetBlueprint();
            const std::string text =
                "Fatal Error -- NIS mode not removed from '" + (blueprint ? blueprint->GetName() : std::string()) + "'";
            // The mission scripts' error: their log, then their fatal error
            // (without a world there are no scripts; the trace keeps it).
            if (world) {
                world->GetZarv().LogError(text.c_str());
                world->GetZarv().FatalError(text.c_str());
            } else {
                dbTracef("%s", text.c_str());
            }
            animator.SetCinematicCount(0);
        }
        node->UpdateBounds();
    }
    m_dynamicWalk.EndWalk();
}

void SimVis::TestCandidates(bool fogOff)
{
    // The candidates come in ascending address order, so those that pass
    // are appended in that order.
    CloseHoles();
    m_visibleDynamic.clear();
    const Frustum& frustum = m_view.Get();
    const size_t candidates = m_dynamicCandidates.Size();
    const auto candidateAt = [this](size_t k) { return NodeOf(m_dynamicCandidates[k]); };
    for (size_t i = 0; i < candidates; ++i) {
        PrefetchForTest(i, candidates, candidateAt);
        SimVisSceneGraphNode* node = candidateAt(i);
        if (node->HasFlag(SimVisSceneGraphNode::kAlwaysDraw)) {
            m_renderList.push_back(node);
            m_visibleDynamic.push_back(node);
            continue;
        }
        bool considered = false, visible = false;
        node->TestVisibility(frustum, fogOff, considered, visible);
        if (!considered) continue;
        m_visibleDynamic.push_back(node);
        if (visible) m_renderList.push_back(node);
    }

    for (void* object : m_staticCandidates) {
        SimVisSceneGraphNode* node = NodeOf(object);
        if (node->HasFlag(SimVisSceneGraphNode::kAlwaysDraw)) {
            m_renderList.push_back(node);
            continue;
        }
        bool considered = false, visible = false;
        node->TestVisibility(frustum, fogOff, considered, visible);
        if (visible) {
            m_renderList.push_back(node);
            ++m_staticCount;
        }
    }

    // The grid's sets have served; what they hold is no longer needed.
    m_dynamicCandidates.Clear();
    m_staticCandidates.Clear();

    // Enter and leave: new candidates enter, then the last frame's that are
    // no longer candidates leave. Both lists ascend, so one walk of each
    // finds what the other lacks.
    CloseHoles();
    ForEachMissing(m_visibleDynamic, m_previousDynamic, [](SimVisSceneGraphNode* node) { node->OnEnterView(); });
    ForEachMissing(m_previousDynamic, m_visibleDynamic, [](SimVisSceneGraphNode* node) { node->OnLeaveView(); });
    CloseHoles();
    m_previousDynamic.clear();
}

void SimVis::UpdateAnimators(const World* world, float fraction)
{
    const float rate = 1.0f / kWorldTickSeconds;
    const uint32_t ticks = world ? world->GetGameTicks() : 0;
    const auto update = [&](AnimatorNode& node) {
        SimVisAnimator& animator = node.GetAnimator();
        if (node.GetInterpolate()) InterpolateTransform(animator, fraction);
        animator.FrameUpdate(m_animationStep, rate, fraction, m_tickFraction, ticks);
    };
    const auto visibleAt = [this](size_t k) { return IsGone(m_visibleGone, k) ? nullptr : m_visibleDynamic[k]; };
    for (size_t i = 0; i < m_visibleDynamic.size(); ++i) {
        PrefetchForUpdate(i, m_visibleDynamic.size(), visibleAt);
        SimVisSceneGraphNode* node = visibleAt(i);
        if (node == nullptr || node->GetKind() != SimVisSceneGraphNode::kAnimatorKind) continue;
        auto& animatorNode = static_cast<AnimatorNode&>(*node);
        if (!animatorNode.GetAnimator().IsHidden()) update(animatorNode);
    }
    // Hidden animators are updated whether in view or not.
    const auto hiddenAt = [this](size_t k) { return m_hiddenNodes[k]; };
    for (size_t i = 0; i < m_hiddenNodes.size(); ++i) {
        PrefetchForUpdate(i, m_hiddenNodes.size(), hiddenAt);
        update(*m_hiddenNodes[i]);
    }
}

Math::Matrix43f SimVis::BlendTicks(const Math::Matrix43f& older, const Math::Matrix43f& previous,
                                   const Math::Matrix43f& current, float t, bool normalControl)
{
    Math::Quatf qOlder, qPrevious, qCurrent, q;
    Math::Quatf::FromMatrix43(qPrevious, previous);
    Math::Quatf::FromMatrix43(qCurrent, current);
    Math::Vector3f position;
    if (normalControl) {
        Math::Quatf::FromMatrix43(qOlder, older);
        const auto slerp = [](const Math::Quatf& a, const Math::Quatf& b, float s) {
            Math::Quatf out;
            return Math::Quatf::Slerp(out, a, b, s);
        };
        q = QuadraticBSpline(qOlder, qPrevious, qCurrent, t, slerp);
        position =
            QuadraticBSpline(older.GetTranslation(), previous.GetTranslation(), current.GetTranslation(), t, LerpPoint);
    } else {
        Math::Quatf::Slerp(q, qPrevious, qCurrent, t);
        position = LerpPoint(previous.GetTranslation(), current.GetTranslation(), t);
    }
    return Math::Matrix43f::FromQuatTranslation(q, position);
}

void SimVis::InterpolateTransform(SimVisAnimator& animator, float t)
{
    animator.SetRenderTransform(BlendTicks(animator.GetOlderTransform(), animator.GetPreviousTransform(),
                                           animator.GetCurrentTransform(), t, animator.OverrideAllowsControl()));
}

void SimVis::Render(World* world, Player* localPlayer)
{
    SimVisFrameContext context = MakeContext(world, localPlayer);
    // Update moved this frame's candidates into the last frame's set.
    context.visibleDynamicNodes = &m_previousDynamic;
    WalkHandlers(context, &SimVisHandler::Render);
    if (RulesVisualHook* hook = GetRulesVisualHook()) hook->OnFrameRendered(m_animationStep);
}

void SimVis::PrecacheRulesVisuals()
{
    if (RulesVisualHook* hook = GetRulesVisualHook()) hook->PrecacheVisuals();
}

void SimVis::ReportDrawnToRules()
{
    RulesVisualHook* hook = GetRulesVisualHook();
    if (!hook) return;
    for (SimVisSceneGraphNode* node : m_renderList) {
        if (node->GetKind() != SimVisSceneGraphNode::kAnimatorKind) continue;
        const SimVisAnimator& animator = static_cast<AnimatorNode*>(node)->GetAnimator();
        const Math::Vector3f at = animator.GetRenderTransform().GetTranslation();
        const float position[3] = {at.x, at.y, at.z};
        const uint32_t flags = animator.GetVisualFlags();
        hook->OnEntityDrawn(animator.GetEntity(), position, (flags & SimVisAnimator::Flag_Selected) != 0,
                            (flags & SimVisAnimator::Flag_Hovered) != 0);
    }
}

void SimVis::WalkHandlers(const SimVisFrameContext& context, void (SimVisHandler::*pass)(const SimVisFrameContext&))
{
    // A handler may add or remove handlers while it runs: the walk goes over
    // a copy of the list as it stood when the pass began. The copy is kept
    // and made again only after the list changed, so a frame copies
    // nothing; a pass from inside a handler walks a copy of its own.
    if (m_walking) {
        const std::vector<SimVisHandler*> handlers(m_handlers);
        for (SimVisHandler* handler : handlers) {
            CloseHoles();
            (handler->*pass)(context);
        }
        return;
    }
    // Handlers read the frame's node lists whole: without holes.
    if (m_handlersChanged) {
        m_walkedHandlers.assign(m_handlers.begin(), m_handlers.end());
        m_handlersChanged = false;
    }
    WalkGuard walking(m_walking);
    for (SimVisHandler* handler : m_walkedHandlers) {
        CloseHoles();
        (handler->*pass)(context);
    }
}

void SimVis::AddHandler(SimVisHandler* handler)
{
    if (!handler) return;
    m_handlers.push_back(handler);
    m_handlersChanged = true;
    std::stable_sort(m_handlers.begin(), m_handlers.end(),
                     [](const SimVisHandler* a, const SimVisHandler* b) { return a->GetOrder() < b->GetOrder(); });
}

void SimVis::RemoveHandler(SimVisHandler* handler)
{
    auto it = std::find(m_handlers.begin(), m_handlers.end(), handler);
    if (it == m_handlers.end()) return;
    m_handlers.erase(it);
    m_handlersChanged = true;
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
