#pragma once
// The hierarchy of boxes over the render terrain's per-patch grid, culled
// against the view every frame so that a square of patches out of sight is
// rejected with one test.
//
// Levels: level 0 holds one node per patch; node (a, b) of level l is the
// parent of nodes (2a, 2b), (2a + 1, 2b), (2a, 2b + 1) and (2a + 1, 2b + 1)
// of level l - 1. The number of levels is the smaller of floor(log2 W) and
// floor(log2 H), so the top level stays at least two nodes across in its
// narrower direction (8 x 8 patches: 8 x 8, 4 x 4, 2 x 2; 16 x 8: 16 x 8,
// 8 x 4, 4 x 2).
//
// Grids that are not powers of two: level l is ceil(W / 2^l) x ceil(H / 2^l)
// nodes. Halving with truncation would leave the last column or row of an
// odd level without a parent, and culling, which starts at the top level,
// would never mark those patches visible: holes in the ground. Rounding up
// puts every patch under a top-level node; nodes on the far edges then have
// fewer than four children (the missing links are null). A grid less than
// two patches wide or deep (an empty one among them) has no levels: there
// is nothing to halve, and its owner culls it patch by patch.
//
// Bounds: the owner stores each leaf's box (SetLeafBounds), which marks the
// tree invalid; Refit rebuilds the boxes of the levels above, bottom-up,
// only when something changed. Main thread only.
#include "math/MathPrim.h"
#include "math/Vector3f.h"

#include <cstdint>
#include <vector>

class BitGrid;
class Frustum;

struct PatchBoundsNode {
    PatchBoundsNode* parent = nullptr;
    // (2a, 2b), (2a + 1, 2b), (2a, 2b + 1), (2a + 1, 2b + 1) of the level
    // below; null where the grid ends (and at level 0).
    PatchBoundsNode* children[4] = {};
    MathPrim::OBBf box;
    bool hasBounds = false;
};

struct PatchBoundsLevel {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<PatchBoundsNode> nodes; // row-major, column + row * width

    PatchBoundsNode& At(uint32_t column, uint32_t row) { return nodes[column + row * width]; }
    const PatchBoundsNode& At(uint32_t column, uint32_t row) const { return nodes[column + row * width]; }
};

class PatchBoundsTree {
public:
    PatchBoundsTree() = default;
    // Nodes link to each other by address: a copy would point into the
    // original. Moving keeps the node arrays where they are.
    PatchBoundsTree(const PatchBoundsTree&) = delete;
    PatchBoundsTree& operator=(const PatchBoundsTree&) = delete;
    PatchBoundsTree(PatchBoundsTree&&) noexcept = default;
    PatchBoundsTree& operator=(PatchBoundsTree&&) noexcept = default;

    // Replaces every level with fresh nodes over a W x H per-patch grid (no
    // bounds anywhere) and links each node to its children. The tree is
    // invalid afterwards.
    void Resize(uint32_t width, uint32_t height);

    uint32_t GetLevelCount() const { return static_cast<uint32_t>(m_levels.size()); }
    // Null for a level the tree does not have.
    const PatchBoundsLevel* GetLevel(uint32_t level) const;
    PatchBoundsLevel* GetLevel(uint32_t level);

    // Stores a patch's axis-aligned box (identity axes, centre and half
    // extents from the corners) and marks the tree for refit. A box whose
    // minimum exceeds its maximum (a mesh without vertices) leaves the leaf
    // without bounds. False, nothing changed, for a patch outside the grid.
    bool SetLeafBounds(uint32_t column, uint32_t row, const Math::Vector3f& min, const Math::Vector3f& max);

    // A leaf changed: the next Refit recomputes the levels above.
    void Invalidate() { m_valid = false; }
    bool IsValid() const { return m_valid; }
    // When invalid: every node above level 0 gets the axis-aligned box of
    // the corners of its children that have bounds, or no bounds when none
    // has; then the tree is valid.
    void Refit();

    // Walks the tree from the top level (row by row) and writes one bit per
    // patch into `visible` (sized like the per-patch grid):
    //  - a node without bounds is skipped and the bits under it keep their
    //    values;
    //  - a leaf sets its bit when the frustum meets its box, else clears it
    //    and counts as culled;
    //  - a higher node that the frustum misses clears the bits of every
    //    patch under it without counting them; one it meets visits its
    //    children (2a + 1, 2b + 1), (2a, 2b + 1), (2a, 2b), (2a + 1, 2b).
    // Refit first: the boxes above level 0 are read as they are. Returns the
    // number of leaves culled one by one; 0, nothing written, when the grid
    // sizes differ.
    uint32_t Cull(const Frustum& frustum, BitGrid& visible) const;

private:
    uint32_t CullNode(const Frustum& frustum, BitGrid& visible, uint32_t level, uint32_t column, uint32_t row) const;

    std::vector<PatchBoundsLevel> m_levels;
    bool m_valid = false;
};
