/*
 * Keeps a pyramid of boxes over a grid of patches and writes a visibility bit per patch by testing
 * the boxes against a frustum from the top down. Resize lays out the levels and their links,
 * SetLeafBounds fills level 0, Refit carries the boxes upwards and Cull reads them, and they have
 * to run in that order. The m_valid flag lets Refit skip work when no leaf has changed. Cull does
 * not look at the flag, so after a change the caller must call Refit first.
 */
#include "Simulation/PatchBoundsTree.h"

#include "math/BitGrid.h"
#include "math/Frustum.h"

#include <algorithm>

namespace {

// Halvings of n down to 1 (floor of log2 n; 0 for 0 and 1).
uint32_t BoundsHalvingsToOne(uint32_t n)
{
    // 13 goes to 6, 3 and 1, which counts 3.
    uint32_t count = 0;
    while (n > 1) {
        n >>= 1;
        ++count;
    }
    return count;
}

// Nodes of level `level` across `size` patches, rounded up so that the odd
// patch at the end still has a node above it.
uint32_t BoundsLevelSize(uint32_t size, uint32_t level)
{
    // Five patches make 3 nodes at level 1, (5 + 1) >> 1, and 2 at level 2, (5 + 3) >> 2. The sum
    // is 64-bit so that a very large size cannot wrap.
    return static_cast<uint32_t>((static_cast<uint64_t>(size) + (uint64_t{1} << level) - 1) >> level);
}

} // namespace

void PatchBoundsTree::Resize(uint32_t width, uint32_t height)
{
    // Destroys every node, so pointers obtained earlier from GetLevel or from the links are dead
    // after this.
    m_levels.clear();
    m_valid = false;
    // A grid less than two patches across in either direction halves to
    // nothing: no levels (the owner culls such a grid patch by patch).
    const uint32_t levelCount = std::min(BoundsHalvingsToOne(width), BoundsHalvingsToOne(height));
    if (levelCount == 0) return;
    m_levels.resize(levelCount);
    for (uint32_t l = 0; l < levelCount; ++l) {
        PatchBoundsLevel& level = m_levels[l];
        level.width = BoundsLevelSize(width, l);
        level.height = BoundsLevelSize(height, l);
        // Every node array gets its final size in this loop, before any link is made: the links
        // are raw addresses, and a later reallocation would leave them dangling.
        level.nodes.assign(static_cast<size_t>(level.width) * level.height, PatchBoundsNode{});
    }
    for (uint32_t l = levelCount - 1; l > 0; --l) {
        PatchBoundsLevel& parents = m_levels[l];
        PatchBoundsLevel& below = m_levels[l - 1];
        for (uint32_t b = 0; b < parents.height; ++b) {
            for (uint32_t a = 0; a < parents.width; ++a) {
                PatchBoundsNode& node = parents.At(a, b);
                // Bit 0 of k picks the column and bit 1 the row, so child 2 is (2a, 2b + 1).
                for (uint32_t k = 0; k < 4; ++k) {
                    const uint32_t column = 2 * a + (k & 1u);
                    const uint32_t row = 2 * b + (k >> 1);
                    // A level 5 columns wide has 3 parents above it; the last one covers columns 4
                    // and 5, and 5 does not exist, so that link stays null.
                    if (column >= below.width || row >= below.height) continue;
                    PatchBoundsNode& child = below.At(column, row);
                    node.children[k] = &child;
                    child.parent = &node;
                }
            }
        }
    }
}

const PatchBoundsLevel* PatchBoundsTree::GetLevel(uint32_t level) const
{
    // The pointer stays good only until the next Resize.
    return level < m_levels.size() ? &m_levels[level] : nullptr;
}

PatchBoundsLevel* PatchBoundsTree::GetLevel(uint32_t level)
{
    return level < m_levels.size() ? &m_levels[level] : nullptr;
}

bool PatchBoundsTree::SetLeafBounds(uint32_t column, uint32_t row, const Math::Vector3f& min, const Math::Vector3f& max)
{
    if (m_levels.empty() || column >= m_levels[0].width || row >= m_levels[0].height) return false;
    PatchBoundsNode& leaf = m_levels[0].At(column, row);
    // A NaN in any coordinate fails these comparisons too, so the leaf ends up without bounds. Its
    // old box is left in place but is not read while hasBounds is false.
    leaf.hasBounds = min.x <= max.x && min.y <= max.y && min.z <= max.z;
    if (leaf.hasBounds) leaf.box.SetFromCorners(min, max);
    m_valid = false;
    return true;
}

void PatchBoundsTree::Refit()
{
    if (m_valid) return;
    // Starts at level 1 and goes up, so the children's boxes are already final when a parent reads
    // them. With no levels the loop does nothing and the tree simply becomes valid.
    for (size_t l = 1; l < m_levels.size(); ++l) {
        for (PatchBoundsNode& node : m_levels[l].nodes) {
            bool any = false;
            Math::Vector3f lo;
            Math::Vector3f hi;
            for (const PatchBoundsNode* child : node.children) {
                if (child == nullptr || !child->hasBounds) continue;
                Math::Vector3f corners[8];
                // Taking all eight corners gives a correct enclosing box whatever the axes of the
                // child's box are.
                child->box.GetCorners(corners);
                for (const Math::Vector3f& p : corners) {
                    if (!any) {
                        // The first corner seeds both extremes, so no artificial starting values
                        // are needed.
                        lo = hi = p;
                        any = true;
                        continue;
                    }
                    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
                    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
                }
            }
            node.hasBounds = any;
            if (any) node.box.SetFromCorners(lo, hi);
        }
    }
    m_valid = true;
}

uint32_t PatchBoundsTree::Cull(const Frustum& frustum, BitGrid& visible) const
{
    if (m_levels.empty()) return 0;
    const PatchBoundsLevel& leaves = m_levels[0];
    // The bits are addressed by leaf column and row, so a grid of another size cannot be written.
    if (visible.GetWidth() != static_cast<int32_t>(leaves.width) ||
        visible.GetHeight() != static_cast<int32_t>(leaves.height) || visible.WordCount() == 0)
        return 0;
    const uint32_t top = GetLevelCount() - 1;
    uint32_t culled = 0;
    for (uint32_t b = 0; b < m_levels[top].height; ++b)
        for (uint32_t a = 0; a < m_levels[top].width; ++a) culled += CullNode(frustum, visible, top, a, b);
    return culled;
}

uint32_t PatchBoundsTree::CullNode(const Frustum& frustum, BitGrid& visible, uint32_t level, uint32_t column,
                                   uint32_t row) const
{
    const PatchBoundsLevel& grid = m_levels[level];
    if (column >= grid.width || row >= grid.height) return 0; // past the far edge of a rounded-up level
    const PatchBoundsNode& node = grid.At(column, row);
    // The box of such a node is unset or left over from earlier bounds, so this check has to come
    // before the frustum test.
    if (!node.hasBounds) return 0;
    const bool seen = frustum.IntersectsOBB(node.box);
    if (level == 0) {
        visible.SetBit(static_cast<int32_t>(column), static_cast<int32_t>(row), seen);
        return seen ? 0 : 1;
    }
    if (!seen) {
        // The square of patches under this node, cut where the grid ends.
        const uint32_t span = 1u << level;
        // At level 2 a node spans 4 patches: column 2 covers 8 to 11, and on a grid 11 wide the
        // loop stops after 10.
        const uint32_t x1 = std::min(m_levels[0].width, (column + 1) * span);
        const uint32_t z1 = std::min(m_levels[0].height, (row + 1) * span);
        for (uint32_t z = row * span; z < z1; ++z)
            for (uint32_t x = column * span; x < x1; ++x)
                visible.SetBit(static_cast<int32_t>(x), static_cast<int32_t>(z), false);
        return 0;
    }
    const uint32_t a = 2 * column;
    const uint32_t b = 2 * row;
    // C++ does not fix the order in which these four calls run. Each writes only the bits of its
    // own patches, so the result is the same in any order.
    return CullNode(frustum, visible, level - 1, a + 1, b + 1) + CullNode(frustum, visible, level - 1, a, b + 1) +
           CullNode(frustum, visible, level - 1, a, b) + CullNode(frustum, visible, level - 1, a + 1, b);
}
