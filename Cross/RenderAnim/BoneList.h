#pragma once
// BoneList: a model's skeleton in memory. One SkeletonBone per bone in file
// order: the bone's name key (KeyFromName), its own index, its rest position
// and orientation relative to its parent, the bind transform (rest frame in
// model space) and its affine inverse, which takes a skinned vertex or a
// slice's bounds into the bone's space.
//
// The skeleton readers create the list with its final size (bones numbered
// 0 to n-1), set each bone's name, position and orientation, link the
// parents and then run ComputeBindTransforms. The pose starts its bone
// slots from the bind transforms; meshes and the anim lists find bones by
// name.
//
// Parents are indices into the same list, so a copy of a list is a skeleton
// of its own. A parent may stand after its child in the file (the list has
// its final size when parents are linked): ComputeBindTransforms visits
// parents before their children whatever the order. A parent index outside
// the list, a bone as its own parent, or parents that loop back are refused
// (SetParent / ComputeBindTransforms return false) so that no bone ever
// hangs from a wild parent; the readers refuse such a file.
//
// Ownership: the render model owns its list; mesh groups, poses and anim
// lists only read it. Bone indices passed in must be in range (callers
// guarantee it) except where a result says otherwise. Main thread only.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "math/Matrix43f.h"
#include "math/Quatf.h"
#include "math/Vector3f.h"

struct SkeletonBone {
    uint32_t nameKey = 1; // the default key: no name yet
    int32_t index = -1;   // its place in the list, set when the list is made
    Math::Vector3f position;
    Math::Quatf orientation;
    Math::Matrix43f bindTransform;        // model space at rest
    Math::Matrix43f inverseBindTransform; // its affine inverse
    int32_t parent = -1;                  // index in the same list; -1 = root
};

class BoneList {
public:
    // count default bones numbered 0 to count-1 (none for count <= 0).
    explicit BoneList(int32_t count = 0);

    int32_t GetCount() const { return static_cast<int32_t>(m_bones.size()); }
    // The first (lowest) bone with that key; -1 when none has it.
    int32_t Find(uint32_t nameKey) const;

    // Links bone to parent (-1 = none). A parent outside the list or the
    // bone itself is refused: false, and the bone keeps its old link.
    bool SetParent(int32_t bone, int32_t parent);
    // The parent's index, -1 for a root.
    int32_t GetParent(int32_t bone) const { return Bone(bone).parent; }

    void SetNameKey(int32_t bone, uint32_t nameKey) { Bone(bone).nameKey = nameKey; }
    uint32_t GetNameKey(int32_t bone) const { return Bone(bone).nameKey; }
    void SetIndex(int32_t bone, int32_t index) { Bone(bone).index = index; }
    int32_t GetIndex(int32_t bone) const { return Bone(bone).index; }
    void SetPosition(int32_t bone, const Math::Vector3f& position) { Bone(bone).position = position; }
    const Math::Vector3f& GetPosition(int32_t bone) const { return Bone(bone).position; }
    void SetOrientation(int32_t bone, const Math::Quatf& orientation) { Bone(bone).orientation = orientation; }
    const Math::Quatf& GetOrientation(int32_t bone) const { return Bone(bone).orientation; }

    // Each bone's bind transform is its local transform (orientation, then
    // position) followed by its parent's bind transform; the inverse is the
    // affine inverse. Parents are computed before their children. False
    // when parents loop back: the bones of the loop are computed as roots,
    // so every transform is still defined.
    bool ComputeBindTransforms();
    const Math::Matrix43f& GetBindTransform(int32_t bone) const { return Bone(bone).bindTransform; }
    const Math::Matrix43f& GetInverseBindTransform(int32_t bone) const { return Bone(bone).inverseBindTransform; }

    const SkeletonBone& operator[](int32_t bone) const { return Bone(bone); }

private:
    SkeletonBone& Bone(int32_t bone) { return m_bones[static_cast<size_t>(bone)]; }
    const SkeletonBone& Bone(int32_t bone) const { return m_bones[static_cast<size_t>(bone)]; }

    std::vector<SkeletonBone> m_bones;
};
