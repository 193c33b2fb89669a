#pragma once
// A drawn instance of a render model: the model, its pose, its light
// receiver and the shadow casters of its mesh slices.
//
// Shadows: the caster tree (a root with one leaf per mesh slice) is made by
// MeshGroup::CreateShadowCasters, which also records the group so that each
// caster can find its slice's mesh; Clear frees the tree and removes every
// caster from the shadow-volume manager. The manager only reads the
// instance. Display: a caster is shown when the second display flag is set,
// or when the instance is active and its pose shows the caster's slice.
//
// Owns its pose and its caster tree; the mesh group is the model's and
// outlives the instance. Main thread only.
#include "Cross/RenderAnim/AnimPose.h"
#include "Cross/RenderAnim/LightManager.h"

#include <cstdint>
#include <optional>

class MeshGroup;
class RenderModel;
class Texture;
struct ShadowCasterNode;
namespace Math {
struct Matrix43f;
}

class RenderModelInstance {
public:
    RenderModelInstance() = default;
    // Clear.
    ~RenderModelInstance();
    RenderModelInstance(const RenderModelInstance&) = delete;
    RenderModelInstance& operator=(const RenderModelInstance&) = delete;

    // Takes the model (not owned; it outlives the instance), makes the
    // pose for it and, when the shadow-volume manager exists, the casters
    // of its slices.
    void Init(const RenderModel& model);
    const RenderModel* GetModel() const { return m_model; }
    // Draws the model under the embedded pose (RenderModel::Render). With a
    // shadow-volume manager, a lit instance hands it its receiver and its
    // casters for the draw (an unlit one casts no shadow) and takes them
    // back afterwards. Nothing before Init.
    void Render(int32_t geometry, const Math::Matrix43f* view, const Texture* projected, float mapWidth,
                float mapHeight, bool shadowOnly);

    // Frees the caster tree depth first, removing each leaf's caster from
    // the shadow-volume manager (when it exists), and forgets the group.
    void Clear();

    // The embedded pose, made for the model's materials, slices and bones.
    void ResetPose(int32_t materialCount, int32_t sliceCount, int32_t boneCount);
    AnimPose* GetPose() { return m_pose ? &*m_pose : nullptr; }
    const AnimPose* GetPose() const { return m_pose ? &*m_pose : nullptr; }

    // LightManager::kInvalidId when the instance is unlit.
    uint32_t GetLightReceiver() const { return m_lightReceiver; }
    void SetLightReceiver(uint32_t receiver) { m_lightReceiver = receiver; }

    // Also the light receiver's active flag.
    bool IsActive() const { return m_active; }
    void SetActive(bool active) { m_active = active; }
    // Set by the entity animators: shows the casters whatever the pose says.
    bool IsDisplayed() const { return m_displayed; }
    void SetDisplayed(bool displayed) { m_displayed = displayed; }

    // Takes the tree (freeing one held before) made over the group's slices.
    void SetCasterTree(ShadowCasterNode* tree, const MeshGroup* group);
    const ShadowCasterNode* GetCasterTree() const { return m_casterTree; }
    const MeshGroup* GetShadowGroup() const { return m_shadowGroup; }

private:
    const RenderModel* m_model = nullptr; // not owned
    std::optional<AnimPose> m_pose;
    uint32_t m_lightReceiver = LightManager::kInvalidId;
    ShadowCasterNode* m_casterTree = nullptr; // owned
    const MeshGroup* m_shadowGroup = nullptr;
    bool m_active = false;
    bool m_displayed = false;
};
