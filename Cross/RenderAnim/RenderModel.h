#pragma once
// RenderModel: the shared, loaded form of one model: its geometry (a
// MeshGroup), skeleton, markers (named attachment frames), cameras, the
// model's animation events, the mesh group's oriented box with the
// footprint taken from it, and a default pose. Model instances share one
// model through the warehouse (type "Render Model") and draw it with Render.
//
// Frames: markers first, then the bones, so frame index n + b is bone b of
// a model with n markers. The frame keys "root" (the first bone, else the
// first marker) and "random" (any frame) are understood by FindMarker.
//
// The model file readers construct a model, fill markers, cameras, events,
// skeleton and mesh group through the setters and build the default pose;
// the blueprint readers fill the anim list and the lists of the motion
// tree (modifiers, clauses, conditions, motions, actions) in place through
// the getters. Models built in memory (tools, tests) use the same calls.
//
// Ownership: the model owns its mesh group, skeleton, anim list, default
// pose, modifiers, clauses, conditions, motions and actions and holds its
// events. Actions point at motions and conditions, conditions at clauses,
// motions at modifiers and anim list entries: they go in that order. Indices must be in range (callers
// guarantee it); look-ups return -1. Main thread only.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Cross/RenderAnim/ActionSlot.h"
#include "Cross/RenderAnim/ClauseList.h"
#include "Cross/RenderAnim/EventList.h"
#include "Cross/RenderAnim/Modifier.h"
#include "Cross/RenderAnim/MotionTree.h"
#include "Engine/Util/BoundVolume.h"
#include "Engine/Util/Inventory.h"
#include "math/MathPrim.h"
#include "math/Matrix43f.h"

class AnimList;
class AnimPose;
class BoneList;
class MeshGroup;
class Texture;

struct ModelMarker {
    uint32_t nameKey = 1;
    Math::Matrix43f transform; // relative to the parent bone, if any
    uint32_t parentKey = 1;    // the parent bone's name key
    int32_t parentIndex = -1;  // resolved from the skeleton; -1 = none
};
static_assert(sizeof(ModelMarker) == 60, "a marker record is 60 bytes");

struct ModelCamera {
    uint32_t nameKey = 1;
    float position[3] = {0.0f, 0.0f, 0.0f};
    float extra[3] = {0.0f, 0.0f, 0.0f};
    float orientation[4] = {0.0f, 0.0f, 0.0f, 1.0f}; // quaternion x, y, z, w
    float fov = 1.0472f;                             // radians (60 degrees)
    float nearDistance = 0.1f;
    float farDistance = 1000.0f;
};

class RenderModel : public Inv::NamedResource {
public:
    RenderModel();
    ~RenderModel() override;

    MeshGroup* GetMeshGroup() { return m_meshGroup.get(); }
    const MeshGroup* GetMeshGroup() const { return m_meshGroup.get(); }
    // Replaces the group (the old one is deleted), copies its oriented box
    // into the box and footprint and gives it the model's skeleton. A
    // default pose built before is dropped (build it again).
    void SetMeshGroup(std::unique_ptr<MeshGroup> group);

    const BoneList* GetSkeleton() const { return m_skeleton.get(); }
    // Replaces the bones (the old list is freed) and resolves every
    // marker's parent bone. A default pose built before is dropped.
    void SetSkeleton(std::unique_ptr<BoneList> bones);
    int32_t GetBoneCount() const;

    // The anims the model plays, bound to its parts (built by the model
    // readers for this model); null until set.
    AnimList* GetAnimList() { return m_animList.get(); }
    const AnimList* GetAnimList() const { return m_animList.get(); }
    void SetAnimList(std::unique_ptr<AnimList> anims);

    // The motion tree's lists, empty at construction and filled in place.
    ra::ModifierList& GetModifierList() { return m_modifiers; }
    const ra::ModifierList& GetModifierList() const { return m_modifiers; }
    ra::ClauseList& GetClauseList() { return m_clauses; }
    const ra::ClauseList& GetClauseList() const { return m_clauses; }
    ConditionList& GetConditionList() { return m_conditions; }
    const ConditionList& GetConditionList() const { return m_conditions; }
    MotionTree& GetMotionTree() { return m_motionTree; }
    const MotionTree& GetMotionTree() const { return m_motionTree; }
    ActionSlotList& GetActionList() { return m_actions; }
    const ActionSlotList& GetActionList() const { return m_actions; }

    int32_t GetMarkerCount() const { return static_cast<int32_t>(m_markers.size()); }
    // Markers plus bones.
    int32_t GetFrameCount() const { return GetMarkerCount() + GetBoneCount(); }
    void ResizeMarkers(int32_t count);
    // Copies the record; the parent index is resolved when a skeleton exists.
    void SetMarker(int32_t index, const ModelMarker& marker);
    const ModelMarker& GetMarker(int32_t index) const { return m_markers[static_cast<size_t>(index)]; }

    int32_t GetCameraCount() const { return static_cast<int32_t>(m_cameras.size()); }
    void ResizeCameras(int32_t count);
    void SetCamera(int32_t index, const ModelCamera& camera) { m_cameras[static_cast<size_t>(index)] = camera; }
    const ModelCamera& GetCamera(int32_t index) const { return m_cameras[static_cast<size_t>(index)]; }
    // First camera with the key; -1 when none.
    int32_t FindCamera(uint32_t nameKey) const;

    // The frame of a name key: "root", "random", a marker, then a bone; -1
    // when there is none (always for a model without frames).
    int32_t FindMarker(uint32_t nameKey) const;
    uint32_t GetFrameKey(int32_t frame) const;
    // In model space: a marker under its parent bone's bind transform; a
    // bone's bind transform.
    Math::Matrix43f GetFrameTransform(int32_t frame) const;
    // A marker's own transform; the identity for a bone.
    Math::Matrix43f GetFrameLocalTransform(int32_t frame) const;
    // A marker's parent bone (-1 = none); a bone's own index.
    int32_t GetFrameParent(int32_t frame) const;
    // "root", "random", then every marker's name.
    void ListFrameNames(std::vector<std::string>& out) const;

    EventList& GetEvents() { return m_events; }
    const EventList& GetEvents() const { return m_events; }

    // Makes the default pose once: material channels from the shaders'
    // second colours, bones at their bind transforms.
    void BuildDefaultPose();
    const AnimPose* GetDefaultPose() const { return m_defaultPose.get(); }

    // Draws the mesh group under the pose (MeshGroup::Render); nothing
    // without a group.
    void Render(const AnimPose& pose, int32_t geometry, const Math::Matrix43f* view, const Texture* projected,
                float mapWidth, float mapHeight, bool shadowOnly) const;

    // The mesh group's bounds (empty without a group).
    const BoundVolume& GetBoundVolume() const;
    const MathPrim::OBBf& GetBox() const { return m_box; }
    // Half size along x, half size along z, centre x, centre z of the box.
    const float* GetFootprint() const { return m_footprint; }
    uint32_t GetFlag() const { return m_flag; }
    // The blueprint's footprint record replaces what the mesh group gave:
    // the setting, then half size x, half size z, centre x, centre z, and
    // (from its third version) the box.
    void SetFlag(uint32_t flag) { m_flag = flag; }
    void SetFootprint(const float footprint[4])
    {
        for (int i = 0; i < 4; ++i) m_footprint[i] = footprint[i];
    }
    void SetBox(const MathPrim::OBBf& box) { m_box = box; }

private:
    void ResolveMarker(ModelMarker& marker) const;

    std::unique_ptr<MeshGroup> m_meshGroup;
    std::unique_ptr<BoneList> m_skeleton;
    std::unique_ptr<AnimPose> m_defaultPose;
    std::unique_ptr<AnimList> m_animList;
    ra::ModifierList m_modifiers;
    ra::ClauseList m_clauses;
    ConditionList m_conditions;
    MotionTree m_motionTree;
    ActionSlotList m_actions;
    std::vector<ModelMarker> m_markers;
    std::vector<ModelCamera> m_cameras;
    EventList m_events;
    uint32_t m_flag = 1;
    float m_footprint[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    MathPrim::OBBf m_box;
};

// The warehouse type "Render Model": lower-case names with forward
// slashes; loads with the current model loader in a warehouse frame of the
// model's name; a model that does not load is replaced by
// "art/ebps/missingmodel" (null when that one does not load either).
class RenderModelTypeInfo final : public Inv::ResourceTypeInfo {
public:
    static constexpr const char* kMissingModel = "art/ebps/missingmodel";
    static const RenderModelTypeInfo& Instance();

    const char* GetTypeName() const override;
    std::unique_ptr<Inv::NamedResource> CreateSubstitute(const char* name) const override;
    std::unique_ptr<Inv::NamedResource> LoadByName(const char* name) const override;
    ~RenderModelTypeInfo() override;
};

// Whether a name read from a model file (a cross-referenced model or mesh)
// is a plain name under the data roots: not empty, shorter than the path
// limit, no alias or drive, no leading separator, no ".." component.
bool IsModelFileReference(const char* name);
// The current model loader (RenderModelFile.h): the legacy form while
// model blueprint loading is on, else the model and blueprint streams.
std::unique_ptr<RenderModel> LoadCurrentRenderModel(const char* name);

// Whether models load through the legacy form (off at start). Setting it
// sets the shader switch with it.
void SetModelBlueprintLoading(bool on);
bool GetModelBlueprintLoading();
