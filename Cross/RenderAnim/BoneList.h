#pragma once
// The bones of a model's skeleton as the renderer reads them: each bone's
// name key (KeyFromName), its bind transform and the matrix that takes a
// skinned vertex into the bone's space. The model owns the list; mesh
// groups and poses only read it. The skeleton readers of the model files
// fill it.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "math/Matrix43f.h"

struct Bone {
    uint32_t nameKey = 1;
    Math::Matrix43f bindTransform;
    Math::Matrix43f skinningMatrix;
};

class BoneList {
public:
    int32_t GetCount() const { return static_cast<int32_t>(m_bones.size()); }
    // Index of the first bone with that key, -1 when there is none.
    int32_t Find(uint32_t nameKey) const;

    void Resize(int32_t count) { m_bones.resize(count > 0 ? static_cast<size_t>(count) : 0); }
    Bone& operator[](int32_t index) { return m_bones[static_cast<size_t>(index)]; }
    const Bone& operator[](int32_t index) const { return m_bones[static_cast<size_t>(index)]; }

private:
    std::vector<Bone> m_bones;
};
