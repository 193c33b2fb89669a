/*
 * Keeps a render model's mesh slices with counted references to their meshes and shaders, and
 * draws them under an animation pose. The slice list is sized first, then each slice gets its
 * value before its mesh, because SetSliceMesh reads the value while it gathers totals and
 * materials. Render walks the slices in order, and RenderSlice picks the transform from the skin
 * pairs, the link bone and the skeleton. CreateShadowCasters makes its leaves in the same slice
 * order, so a leaf's position is its slice index.
 */
#include "Cross/RenderAnim/MeshGroup.h"

#include "Cross/RenderAnim/AnimPose.h"
#include "Cross/RenderAnim/BoneList.h"
#include "Cross/RenderAnim/Mesh.h"
#include "Cross/RenderAnim/RenderModelInstance.h"
#include "Cross/RenderAnim/Shader.h"
#include "Cross/RenderAnim/ShadowVolume.h"
#include "Cross/Vantix/Common/Vantix.h"
#include "Engine/Util/Dictionary.h"
#include "math/Matrix44f.h"

namespace {

constexpr int32_t kModelViewStack = 1;
// Palette slot n is matrix stack n + 2, so slot 0 is stack 2, the one after the model-view stack.
constexpr int32_t kPaletteStackBase = 2;

void HoldResource(Inv::Resource*& slot, Inv::Resource* replacement)
{
    // The new reference is taken before the old one is dropped, so setting a slot to the holder it
    // already has cannot free it in between.
    if (replacement) replacement->AddRef();
    if (slot) slot->Release();
    slot = replacement;
}

// The bone's inverse bind transform followed by its posed transform.
Math::Matrix44f PosedBone(const BoneList& skeleton, const AnimPose& pose, int32_t bone)
{
    Math::Matrix44f m = Math::Matrix44f::FromMatrix43(skeleton.GetInverseBindTransform(bone));
    m.Multiply(Math::Matrix44f::FromMatrix43(pose.GetBoneTransform(bone)));
    return m;
}

} // namespace

MeshGroup::~MeshGroup()
{
    ResizeSlices(0);
    for (GroupMaterial& material : m_materials) HoldResource(material.shader, nullptr);
}

void MeshGroup::ResizeSlices(int32_t count)
{
    const size_t size = count > 0 ? static_cast<size_t>(count) : 0;
    // MeshSlice has no destructor that releases its mesh, so the dropped tail must be released
    // before the resize discards the pointers. A negative count acts as 0.
    for (size_t i = size; i < m_slices.size(); ++i) HoldResource(m_slices[i].mesh, nullptr);
    m_slices.resize(size);
}

int32_t MeshGroup::SetSliceMesh(int32_t index, Inv::Resource* mesh)
{
    MeshSlice& slice = GetSlice(index);
    HoldResource(slice.mesh, mesh);
    // The slice keeps a holder without data, but nothing is added to the totals or materials for
    // it.
    if (!mesh || !mesh->GetData()) return 0;
    const ra::Mesh& m = *mesh->GetDataAs<ra::Mesh>();
    m_totals[0] += m.GetGeometryValue(0);
    m_totals[1] += m.GetGeometryValue(1);
    const bool unnamed = slice.value == Dictionary::Key::INVALID.value;
    for (int32_t i = 0; i < m.GetMaterialCount(); ++i) {
        Inv::Resource* shader = m.GetMaterialShader(i);
        const Inv::NamedResource* object = shader ? shader->GetData() : nullptr;
        bool known = false;
        for (GroupMaterial& material : m_materials) {
            // Compares the shader objects and not the holders, so two holders of one shader share
            // a material. The flag is only ever raised: one slice with the invalid value sets it,
            // and later slices leave it set.
            if (material.shader && material.shader->GetData() == object) {
                if (unnamed) material.flag = true;
                known = true;
                break;
            }
        }
        if (known || !shader) continue;
        GroupMaterial added;
        HoldResource(added.shader, shader);
        added.flag = unnamed;
        // The copy in the list takes over the reference made above, since GroupMaterial releases
        // nothing when the local goes away.
        m_materials.push_back(added);
    }
    if (m.GetBoneLinkCount() > 0) m_hasBoneLinks = true;
    return m.GetBoneLinkCount();
}

void MeshGroup::ResizeSkinPairs(int32_t slice, int32_t count)
{
    // New pairs start as slot 0, bone 0. With a count of 0, RenderSlice treats the slice as plain
    // or linked.
    GetSlice(slice).skinPairs.resize(count > 0 ? static_cast<size_t>(count) : 0);
}

void MeshGroup::SetSkinPair(int32_t slice, int32_t pair, int32_t slot, int32_t bone)
{
    GetSlice(slice).skinPairs[static_cast<size_t>(pair)] = {slot, bone};
}

int32_t MeshGroup::FindSlice(uint32_t nameKey) const
{
    for (size_t i = 0; i < m_slices.size(); ++i)
        if (m_slices[i].nameKey == nameKey) return static_cast<int32_t>(i);
    return -1;
}

int32_t MeshGroup::FindMaterial(uint32_t nameKey) const
{
    for (size_t i = 0; i < m_materials.size(); ++i) {
        const Inv::Resource* holder = m_materials[i].shader;
        if (holder && holder->GetData() && holder->GetDataAs<Shader>()->GetNameKey() == nameKey)
            return static_cast<int32_t>(i);
    }
    return -1;
}

void MeshGroup::CreateShadowCasters(RenderModelInstance& instance) const
{
    ShadowVolumeManager* shadows = ShadowVolumeManager::Instance();
    if (!shadows) return;
    auto* root = new ShadowCasterNode{ShadowCasterNode::kRoot, {}, nullptr};
    // The instance holds the tree first so that a failure below frees it.
    instance.SetCasterTree(root, this);
    // With the room reserved, push_back does not reallocate, so it cannot fail while a new leaf is
    // still outside the tree.
    root->children.reserve(m_slices.size());
    for (int32_t i = 0; i < GetSliceCount(); ++i) {
        const MeshSlice& slice = m_slices[static_cast<size_t>(i)];
        const ra::Mesh* mesh = slice.mesh && slice.mesh->GetData() ? slice.mesh->GetDataAs<ra::Mesh>() : nullptr;
        const bool hasVolume =
            mesh && !mesh->ShadowPositions().empty() && !mesh->ShadowEdges().empty() && !mesh->ShadowFaces().empty();
        // A slice without a volume still gets a leaf, which keeps child i matched to slice i. If
        // the second of three meshes has no shadow edges, the states are volume, none, volume.
        auto* leaf = new ShadowCasterNode{ShadowCasterNode::kLeaf, {}, shadows->AddCaster(&instance, i)};
        shadows->SetCasterState(leaf->caster, hasVolume ? ShadowCaster::kStateVolume : ShadowCaster::kStateNone);
        root->children.push_back(leaf);
    }
}

void MeshGroup::Render(const AnimPose& pose, int32_t geometry, const Math::Matrix43f* view, const Texture* projected,
                       float mapWidth, float mapHeight, bool shadowOnly)
{
    ShadowVolumeManager* shadows = ShadowVolumeManager::Instance();
    if (shadows) shadows->ResetSlice();
    const Math::Matrix44f scale = Math::Matrix44f::MakeScale(m_scale);
    for (int32_t i = 0; i < GetSliceCount(); ++i) {
        if (pose.IsSliceShown(i))
            RenderSlice(m_slices[static_cast<size_t>(i)], pose, scale, geometry, view, projected, mapWidth, mapHeight,
                        shadowOnly, shadows);
        // Stands outside the shown test: if a hidden slice 1 did not advance the manager, slice 2
        // would build its volume as slice 1.
        if (shadows) shadows->NextSlice();
    }
}

void MeshGroup::RenderSlice(const MeshSlice& slice, const AnimPose& pose, const Math::Matrix44f& scale,
                            int32_t geometry, const Math::Matrix43f* view, const Texture* projected, float mapWidth,
                            float mapHeight, bool shadowOnly, ShadowVolumeManager* shadows)
{
    vxPushMatrix(kModelViewStack);
    // A linked slice without a skeleton falls in here too and is drawn with the scale alone.
    if (slice.skinPairs.empty() && (slice.linkBone < 0 || !m_skeleton)) {
        vxMultMatrix(kModelViewStack, &scale.m[0][0]);
    } else if (slice.skinPairs.empty()) {
        Math::Matrix44f m = PosedBone(*m_skeleton, pose, slice.linkBone);
        m.Multiply(scale);
        vxMultMatrix(kModelViewStack, &m.m[0][0]);
    } else if (m_skeleton) {
        Math::Matrix44f modelView;
        // Read once before the loop, because each palette matrix must carry the whole chain of
        // bone, scale and model-view; vxLoadMatrix replaces a stack's top and does not multiply
        // into it.
        vxGetMatrix(kModelViewStack, &modelView.m[0][0]);
        for (const MeshSkinPair& pair : slice.skinPairs) {
            Math::Matrix44f m = PosedBone(*m_skeleton, pose, pair.bone);
            m.Multiply(scale);
            m.Multiply(modelView);
            vxLoadMatrix(pair.slot + kPaletteStackBase, &m.m[0][0]);
        }
    }
    // Runs before the mesh test and regardless of shadowOnly, while this slice's matrices are
    // still current.
    if (shadows) shadows->BuildVolume(view);
    if (!shadowOnly && slice.mesh && slice.mesh->GetData())
        slice.mesh->GetDataAs<ra::Mesh>()->Draw(geometry, view, projected, mapWidth, mapHeight);
    // Restores only the model-view stack; the palette stacks keep what this slice loaded.
    vxPopMatrix(kModelViewStack);
}
