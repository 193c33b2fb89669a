#pragma once
// MeshGroup: the geometry of a render model. A list of mesh slices (each a
// warehouse mesh, a name key, a value from the model file, an optional
// bone the slice hangs from, and skin pairs binding matrix palette slots to
// bones), the distinct shaders of those meshes, the group's bounding
// volume and a scale applied after each slice's transform.
//
// Render draws the slices a pose shows through the device's model-view
// stack (stack 1): a plain slice under the current matrix, a linked slice
// under its bone's skinning matrix and posed transform, a skinned slice by
// loading each palette slot (stack slot + 2) with its bone's matrix.
// When the stencil shadow volumes exist, each shown slice builds its volume
// after its transform is current, and the manager's slice index follows
// every slice, shown or not.
//
// Ownership: mesh holders and material shader holders are add-referenced
// and released; the skeleton is the model's and outlives the group. Indices
// must be in range (callers guarantee it). Main thread only.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Engine/Util/BoundVolume.h"
#include "Engine/Util/Inventory.h"
#include "math/Matrix43f.h"
#include "math/Matrix44f.h"
#include "math/Vector3f.h"

class AnimPose;
class BoneList;
class RenderModelInstance;
class ShadowVolumeManager;
class Texture;

struct MeshSkinPair {
    int32_t slot = 0; // matrix palette slot
    int32_t bone = 0; // bone index
};

struct MeshSlice {
    Inv::Resource* mesh = nullptr; // a ra::Mesh holder, add-referenced
    uint32_t nameKey = 1;          // KeyFromName of the slice's name
    uint32_t value = 0;            // from the model file; the invalid key when none
    int32_t linkBone = -1;         // -1: none
    std::vector<MeshSkinPair> skinPairs;
};

struct GroupMaterial {
    Inv::Resource* shader = nullptr; // add-referenced
    bool flag = false;
};

class MeshGroup {
public:
    MeshGroup() = default;
    ~MeshGroup();
    MeshGroup(const MeshGroup&) = delete;
    MeshGroup& operator=(const MeshGroup&) = delete;

    int32_t GetSliceCount() const { return static_cast<int32_t>(m_slices.size()); }
    // Dropped slices release their meshes.
    void ResizeSlices(int32_t count);
    MeshSlice& GetSlice(int32_t index) { return m_slices[static_cast<size_t>(index)]; }
    const MeshSlice& GetSlice(int32_t index) const { return m_slices[static_cast<size_t>(index)]; }

    // Holds the mesh, adds its per-vertex-set values to the totals and its
    // shaders to the group's materials (a material of a slice without a
    // value gets the flag). Set the slice's value first. Returns the mesh's
    // bone-link count.
    int32_t SetSliceMesh(int32_t index, Inv::Resource* mesh);
    void SetSliceName(int32_t index, uint32_t nameKey) { GetSlice(index).nameKey = nameKey; }
    uint32_t GetSliceName(int32_t index) const { return GetSlice(index).nameKey; }
    void SetSliceValue(int32_t index, uint32_t value) { GetSlice(index).value = value; }
    uint32_t GetSliceValue(int32_t index) const { return GetSlice(index).value; }
    void SetSliceBone(int32_t index, int32_t bone) { GetSlice(index).linkBone = bone; }
    int32_t GetSliceBone(int32_t index) const { return GetSlice(index).linkBone; }
    int32_t GetSkinPairCount(int32_t slice) const { return static_cast<int32_t>(GetSlice(slice).skinPairs.size()); }
    void ResizeSkinPairs(int32_t slice, int32_t count);
    void SetSkinPair(int32_t slice, int32_t pair, int32_t slot, int32_t bone);
    // First slice with the name key; -1 when none.
    int32_t FindSlice(uint32_t nameKey) const;

    int32_t GetMaterialCount() const { return static_cast<int32_t>(m_materials.size()); }
    GroupMaterial& GetMaterial(int32_t index) { return m_materials[static_cast<size_t>(index)]; }
    const GroupMaterial& GetMaterial(int32_t index) const { return m_materials[static_cast<size_t>(index)]; }
    bool GetMaterialFlag(int32_t index) const { return GetMaterial(index).flag; }
    // First material whose shader has the name key; -1 when none.
    int32_t FindMaterial(uint32_t nameKey) const;

    const BoundVolume& GetBoundVolume() const { return m_bounds; }
    void SetBounds(const BoundVolume& bounds) { m_bounds = bounds; }
    void SetSkeleton(const BoneList* skeleton) { m_skeleton = skeleton; }
    bool HasBoneLinks() const { return m_hasBoneLinks; }
    // The polygon totals of the slices' meshes: 0 low detail, 1 high detail.
    int32_t GetPolygonTotal(int32_t index) const { return m_totals[index]; }
    const Math::Vector3f& GetScale() const { return m_scale; }

    // Gives the instance a shadow caster tree: a root with one leaf per
    // slice, in slice order, each leaf a caster of the shadow-volume manager
    // that builds volumes when the slice's mesh has shadow positions, faces
    // and edges. Does nothing without the manager.
    void CreateShadowCasters(RenderModelInstance& instance) const;

    // Draws the slices the pose shows (see above); with shadowOnly nothing
    // is drawn but the shadow volumes still follow the slices. A linked or skinned slice needs the skeleton.
    void Render(const AnimPose& pose, int32_t geometry, const Math::Matrix43f* view, const Texture* projected,
                float mapWidth, float mapHeight, bool shadowOnly);

private:
    void RenderSlice(const MeshSlice& slice, const AnimPose& pose, const Math::Matrix44f& scale, int32_t geometry,
                     const Math::Matrix43f* view, const Texture* projected, float mapWidth, float mapHeight,
                     bool shadowOnly, ShadowVolumeManager* shadows);

    const BoneList* m_skeleton = nullptr; // the model's
    bool m_hasBoneLinks = false;
    int32_t m_totals[2] = {0, 0};
    std::vector<MeshSlice> m_slices;
    std::vector<GroupMaterial> m_materials;
    BoundVolume m_bounds;
    Math::Vector3f m_scale{1.0f, 1.0f, 1.0f};
};
