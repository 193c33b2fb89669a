#include "Cross/RenderAnim/BoneList.h"

namespace {

// Visit states of the parent-first pass.
constexpr uint8_t kUnvisited = 0;
constexpr uint8_t kOnPath = 1;
constexpr uint8_t kDone = 2;

} // namespace

BoneList::BoneList(int32_t count) : m_bones(count > 0 ? static_cast<size_t>(count) : 0)
{
    for (size_t i = 0; i < m_bones.size(); ++i) m_bones[i].index = static_cast<int32_t>(i);
}

int32_t BoneList::Find(uint32_t nameKey) const
{
    for (size_t i = 0; i < m_bones.size(); ++i)
        if (m_bones[i].nameKey == nameKey) return static_cast<int32_t>(i);
    return -1;
}

bool BoneList::SetParent(int32_t bone, int32_t parent)
{
    if (parent < -1 || parent >= GetCount() || parent == bone) return false;
    Bone(bone).parent = parent;
    return true;
}

bool BoneList::ComputeBindTransforms()
{
    // Parents first, whatever the list order: walk up from each bone to
    // the first parent already done, then compute back down that path. A
    // walk that meets its own path has found a loop; its last bone, whose
    // parent closes the loop, is computed as a root.
    const size_t count = m_bones.size();
    std::vector<uint8_t> state(count, kUnvisited);
    std::vector<int32_t> path;
    bool ok = true;
    for (size_t start = 0; start < count; ++start) {
        path.clear();
        int32_t bone = static_cast<int32_t>(start);
        while (bone >= 0 && state[static_cast<size_t>(bone)] == kUnvisited) {
            state[static_cast<size_t>(bone)] = kOnPath;
            path.push_back(bone);
            bone = m_bones[static_cast<size_t>(bone)].parent;
        }
        const bool loop = bone >= 0 && state[static_cast<size_t>(bone)] == kOnPath;
        ok = ok && !loop;
        for (size_t k = path.size(); k-- > 0;) {
            SkeletonBone& b = m_bones[static_cast<size_t>(path[k])];
            b.bindTransform = Math::Matrix43f::FromQuatTranslation(b.orientation, b.position);
            const bool root = b.parent < 0 || (loop && k + 1 == path.size());
            if (!root) b.bindTransform.Multiply(m_bones[static_cast<size_t>(b.parent)].bindTransform);
            b.inverseBindTransform = b.bindTransform;
            b.inverseBindTransform.InvertAffine();
            state[static_cast<size_t>(path[k])] = kDone;
        }
    }
    return ok;
}
