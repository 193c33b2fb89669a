/*
 * Files each node in the cull grid and keeps the two in step: construction inserts, SetBounds
 * moves, SetFlag reports always draw and destruction removes. These calls name the node by layer
 * and box, so its flags and stored box must match what the grid was last told. Animator nodes pass
 * view changes on to their animator, unless always draw holds them in view.
 */
#include "simvis/SimVisSceneGraph.h"

#include "Engine/Memory/MemoryPool.h"
#include "Simulation/CullGrid.h"
#include "math/Frustum.h"
#include "simvis/SimVisAnimator.h"

namespace {

MemoryPool* SceneNodePool()
{
    // Made on first use and shared by operator new and delete, so memory returns to the pool it
    // came from.
    static MemoryPool* pool = MemoryPoolObj("SceneGraphNodeMem", 1, 262144, false);
    return pool;
}

bool SameBox(const MathPrim::AABBf& a, const MathPrim::AABBf& b)
{
    return a.min.x == b.min.x && a.min.y == b.min.y && a.min.z == b.min.z && a.max.x == b.max.x && a.max.y == b.max.y &&
           a.max.z == b.max.z;
}

} // namespace

SimVisSceneGraphNode::SimVisSceneGraphNode(CullGrid& grid, int kind, bool isStatic)
    : m_grid(grid), m_kind(kind), m_flags(isStatic ? kStatic : 0u)
{
    // GetLayer reads m_flags, so the flags must be initialised before this call.
    m_grid.Insert(GetLayer(), GridObject(), m_box);
}

SimVisSceneGraphNode::~SimVisSceneGraphNode()
{
    m_grid.Remove(GetLayer(), GridObject(), m_box);
}

void SimVisSceneGraphNode::OnEnterView()
{
    if (HasFlag(kStaysOnceSeen)) SetFlag(kAlwaysDraw, true);
}

void SimVisSceneGraphNode::SetFlag(uint32_t flag, bool on)
{
    const uint32_t flags = on ? (m_flags | flag) : (m_flags & ~flag);
    // The XOR finds a real change, so setting always draw twice reports it once. The static bit
    // must not change here after filing, because GetLayer would then name a layer the node was not
    // filed in.
    const bool alwaysChanged = ((flags ^ m_flags) & kAlwaysDraw) != 0;
    m_flags = flags;
    if (alwaysChanged) m_grid.SetAlwaysIn(GetLayer(), GridObject(), m_box, on);
}

void SimVisSceneGraphNode::SetBounds(const MathPrim::AABBf& box)
{
    if (SameBox(box, m_box)) return;
    // Move takes both the old and the new box, so m_box may change only afterwards.
    m_grid.Move(GetLayer(), GridObject(), m_box, box);
    m_box = box;
}

void* SimVisAnimatorNode::operator new(size_t size)
{
    return MemPoolAlloc(SceneNodePool(), size);
}

void SimVisAnimatorNode::operator delete(void* memory)
{
    MemPoolFree(SceneNodePool(), memory);
}

SimVisAnimatorNode::SimVisAnimatorNode(CullGrid& grid, SimVisAnimator& animator, bool isStatic)
    : SimVisSceneGraphNode(grid, kAnimatorKind, isStatic), m_animator(animator)
{
    if ((m_animator.GetVisualFlags() & SimVisAnimator::Flag_AlwaysVisible) != 0) {
        SetFlag(kAlwaysDraw, true);
        m_animator.SetInView(true);
    }
}

void SimVisAnimatorNode::UpdateBounds()
{
    float box[6];
    m_animator.GetWorldBox(box);
    SetBounds(MathPrim::AABBf{{box[0], box[1], box[2]}, {box[3], box[4], box[5]}});
}

void SimVisAnimatorNode::OnEnterView()
{
    m_animator.SetInView(true);
    m_animator.SetEventsActive(true);
    m_animator.CatchUp();
    SimVisSceneGraphNode::OnEnterView();
}

void SimVisAnimatorNode::OnLeaveView()
{
    // Covers nodes that stay once seen too, since their first OnEnterView set always draw.
    if (HasFlag(kAlwaysDraw)) return;
    m_animator.SetInView(false);
    m_animator.SetEventsActive(false);
    m_animator.ChangeVisualFlags(0, SimVisAnimator::Flag_Drawn);
}

void SimVisAnimatorNode::TestVisibility(const Frustum& frustum, bool fogOff, bool& considered, bool& visible)
{
    considered = false;
    // Both results start false for the early return below, which also leaves the animator's
    // in-view state as it was.
    visible = false;
    // The simulation's entities carry no player-visibility word yet: every
    // entity counts as seen by the local player.
    if (!IsStatic() && !fogOff && (m_animator.GetVisualFlags() & SimVisAnimator::Flag_Unselectable) != 0) return;
    considered = true;
    const BoundVolume volume = m_animator.GetWorldBoundVolume();
    MathPrim::OBBf box;
    box.centre = {volume.boxCentre[0], volume.boxCentre[1], volume.boxCentre[2]};
    box.extents = {volume.boxExtents[0], volume.boxExtents[1], volume.boxExtents[2]};
    for (int i = 0; i < 3; ++i) box.axis[i] = {volume.boxAxes[i][0], volume.boxAxes[i][1], volume.boxAxes[i][2]};
    visible = frustum.IntersectsOBB(box);
    m_animator.SetInView(visible);
}
