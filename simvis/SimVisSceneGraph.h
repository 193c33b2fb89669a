#pragma once
// The scene graph of the simulation visuals: flat, one node per entity
// animator, each filed in SimVis's cull grid under its world box. Dynamic
// nodes (entities that move or animate) live in grid layer 3 and have their
// box refreshed every frame; static nodes live in layer 2 and keep the box
// they had when they were filed. Layers 0 and 1 belong to the decals.
//
// The frame update (SimVis::Update) asks the grid for the nodes in the
// cells inside the view volume and then asks each node whether it is
// considered and visible; the node in turn switches its animator's in-view
// state, its animation events and its catch-up.
//
// A node enters its grid layer when it is made and leaves it when it is
// deleted, so the grid never holds a deleted node; the grid (SimVis's)
// outlives every node. Nodes refer to their animators without owning them.
// Animator nodes come from the pool "SceneGraphNodeMem". Main thread only.
//
// Flag word of a node:
//   0x1      always draw: a candidate is drawn without a visibility test,
//            and leaving the view leaves it alone
//   0x10000  interpolate: the render transform is computed between ticks
//   0x20000  static: filed in grid layer 2 instead of 3
//   0x40000  stays once seen: the first entry into the view makes it always
//            drawn
#include <cstddef>
#include <cstdint>

#include "math/MathPrim.h"

class CullGrid;
class Frustum;
class SimVisAnimator;

class SimVisSceneGraphNode {
public:
    static constexpr uint32_t kAlwaysDraw = 0x1;
    static constexpr uint32_t kInterpolate = 0x10000;
    static constexpr uint32_t kStatic = 0x20000;
    static constexpr uint32_t kStaysOnceSeen = 0x40000;
    // Grid layers of the two kinds of node.
    static constexpr int kStaticLayer = 2;
    static constexpr int kDynamicLayer = 3;
    // The only kind this system makes.
    static constexpr int kAnimatorKind = 0;

    // Files the node (box all zero) in its layer of the grid, which must
    // outlive it.
    SimVisSceneGraphNode(CullGrid& grid, int kind, bool isStatic);
    // Takes the node out of its layer with its current box.
    virtual ~SimVisSceneGraphNode();
    SimVisSceneGraphNode(const SimVisSceneGraphNode&) = delete;
    SimVisSceneGraphNode& operator=(const SimVisSceneGraphNode&) = delete;

    // Stores the node's world box (through SetBounds).
    virtual void UpdateBounds() = 0;
    // The base sets always draw when the node stays once seen.
    virtual void OnEnterView();
    virtual void OnLeaveView() = 0;
    // `considered` false: the node is not a candidate at all this frame;
    // `visible`: it is drawn.
    virtual void TestVisibility(const Frustum& frustum, bool fogOff, bool& considered, bool& visible) = 0;

    // Moves the node in the grid when the box differs from the stored one
    // (nothing at all when all six values are equal), then stores it.
    void SetBounds(const MathPrim::AABBf& box);
    const MathPrim::AABBf& GetBounds() const { return m_box; }

    int GetKind() const { return m_kind; }
    uint32_t GetFlags() const { return m_flags; }
    bool HasFlag(uint32_t flag) const { return (m_flags & flag) != 0; }
    // The grid learns of always draw, so that its exact collection hands
    // such a node back from any visible cell without testing its box.
    void SetFlag(uint32_t flag, bool on);
    bool IsStatic() const { return HasFlag(kStatic); }
    int GetLayer() const { return IsStatic() ? kStaticLayer : kDynamicLayer; }
    // The address the grid files the node under.
    void* GridObject() { return this; }

private:
    CullGrid& m_grid;
    MathPrim::AABBf m_box;
    int m_kind;
    uint32_t m_flags;
};

// The node of one entity animator (kind 0).
class SimVisAnimatorNode final : public SimVisSceneGraphNode {
public:
    static void* operator new(size_t size);
    static void operator delete(void* memory);

    // An always-visible animator (its flag 0x100000) gives an always-drawn
    // node and is put in view at once.
    SimVisAnimatorNode(CullGrid& grid, SimVisAnimator& animator, bool isStatic);

    SimVisAnimator& GetAnimator() const { return m_animator; }
    bool GetInterpolate() const { return HasFlag(kInterpolate); }
    void SetInterpolate(bool interpolate) { SetFlag(kInterpolate, interpolate); }
    bool GetStaysOnceSeen() const { return HasFlag(kStaysOnceSeen); }
    void SetStaysOnceSeen(bool stays) { SetFlag(kStaysOnceSeen, stays); }
    // The node's place in SimVis's list of its kind (SimVis keeps it).
    size_t GetListIndex() const { return m_listIndex; }
    void SetListIndex(size_t index) { m_listIndex = index; }

    // The animator's world box.
    void UpdateBounds() override;
    // In view, events on, catch-up, then the base.
    void OnEnterView() override;
    // Unless always drawn: out of view, events off, and the animator
    // accumulates off-screen time again.
    void OnLeaveView() override;
    // Not considered while a dynamic node's animator is unselectable under
    // the fog of war; otherwise visible when the animator's bound volume
    // meets the view volume (the animator's in-view state follows).
    void TestVisibility(const Frustum& frustum, bool fogOff, bool& considered, bool& visible) override;

private:
    SimVisAnimator& m_animator; // the entity's
    size_t m_listIndex = 0;
};
