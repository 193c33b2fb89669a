#pragma once
// MotionTree: a render model's motions (Motion.h), each under its own name
// key, in creation order. The motion-tree readers find or create motions by
// name while reading (a second chunk of one name adds to the same motion)
// and link the child motions of the random groups by name afterwards
// (ResolveChildren).
//
// Linking drops a child entry that names no motion of the tree, silently,
// and one that would make the motions contain each other (a motion naming
// itself or one of its ancestors), with a warning on channel ANIM: a cycle
// would never end the walks over children.
//
// Ownership: the tree owns its motions (from "AnimStatic"); actions and play
// states point at them and must go first. Indices must be in range
// (callers guarantee it); look-ups give -1 when none. Main thread only.
#include "Cross/RenderAnim/AnimMemory.h"
#include "Cross/RenderAnim/Motion.h"
#include "Engine/Util/Dictionary.h"

#include <cstdint>
#include <memory>

class MotionTree {
public:
    MotionTree() = default;
    ~MotionTree() { Clear(); }
    MotionTree(const MotionTree&) = delete;
    MotionTree& operator=(const MotionTree&) = delete;

    int32_t GetCount() const { return static_cast<int32_t>(m_motions.size()); }
    Motion* Get(int32_t index) const { return m_motions[static_cast<size_t>(index)].get(); }
    // Index of the first motion with the key; -1 when none.
    int32_t Find(Dictionary::Key name) const;
    // The motion with the key; a new one (its initial values) appended when
    // none.
    Motion& GetOrCreate(Dictionary::Key name);
    // Links every unlinked child entry of every motion to the motion of its
    // name; see the header comment for the entries that are dropped.
    void ResolveChildren();
    // Destroys motion i and closes the gap; the child entries of other
    // motions that were linked to it are removed with it.
    void Remove(int32_t index);
    // Destroys every motion.
    void Clear();

private:
    AnimStaticVector<std::unique_ptr<Motion>> m_motions;
};
