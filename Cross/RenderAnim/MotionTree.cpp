/*
 * Keeps the motions in one flat vector that is searched from the front by name key, so an index is
 * a plain position and shifts when an earlier motion is removed. Readers fill the tree through
 * GetOrCreate and call ResolveChildren afterwards, since a child may be named before its motion
 * exists.
 */
#include "Cross/RenderAnim/MotionTree.h"

#include "Cross/RenderAnim/LinkByName.h"

int32_t MotionTree::Find(Dictionary::Key name) const
{
    for (size_t i = 0; i < m_motions.size(); ++i)
        if (m_motions[i]->GetName() == name) return static_cast<int32_t>(i);
    return -1;
}

Motion& MotionTree::GetOrCreate(Dictionary::Key name)
{
    const int32_t found = Find(name);
    if (found >= 0) return *Get(found);
    auto motion = std::make_unique<Motion>();
    motion->SetName(name);
    m_motions.push_back(std::move(motion));
    return *m_motions.back();
}

void MotionTree::ResolveChildren()
{
    for (const std::unique_ptr<Motion>& motion : m_motions) {
        LinkByName(*motion, *this, &Motion::GetChildCount, &Motion::GetChild, &Motion::GetChildName, &Motion::SetChild,
                   &Motion::RemoveChild,
                   "RENDER ANIM -- Motion '%s' cannot be a child of motion '%s': it contains it, dropping it!");
    }
}

void MotionTree::Remove(int32_t index)
{
    const Motion* gone = Get(index);
    // No other motion may keep pointing at it.
    for (const std::unique_ptr<Motion>& motion : m_motions) {
        // Counts down so that removing entry j leaves the entries still to be tested in their
        // places.
        for (int32_t j = motion->GetChildCount() - 1; j >= 0; --j)
            if (motion->GetChild(j) == gone) motion->RemoveChild(j);
    }
    m_motions.erase(m_motions.begin() + index);
}

void MotionTree::Clear()
{
    m_motions.clear();
}
