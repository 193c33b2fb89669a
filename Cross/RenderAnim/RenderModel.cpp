#include "Cross/RenderAnim/RenderModel.h"

#include "Cross/RenderAnim/AnimList.h"
#include "Cross/RenderAnim/AnimPose.h"
#include "Cross/RenderAnim/AnimRandom.h"
#include "Cross/RenderAnim/BoneList.h"
#include "Cross/RenderAnim/MeshGroup.h"
#include "Cross/RenderAnim/Shader.h"
#include "Cross/RenderAnim/LegacyShaderChunks.h"
#include "Cross/RenderAnim/ShaderFile.h"
#include "Engine/Debug/Debug.h"
#include "Engine/File/ByteStream.h"
#include "Engine/File/FilePath.h"
#include "Engine/Util/Dictionary.h"

#include <cstring>
#include <exception>
#include <stdexcept>
#include <utility>

namespace {

bool s_modelBlueprintLoading = false;

const BoundVolume& EmptyBounds()
{
    // One shared empty volume, so GetBoundVolume can return a reference when there is no mesh
    // group.
    static const BoundVolume empty;
    return empty;
}

uint32_t NameKey(const char* name)
{
    return KeyFromName(name).value;
}

} // namespace

RenderModel::RenderModel() = default;

RenderModel::~RenderModel()
{
    // Actions point at motions and conditions, conditions at clauses,
    // motions at modifiers and anim entries; the pose and the group read
    // the skeleton. Each goes before what it points at.
    m_actions.Clear();
    // This explicit order replaces the one the member declarations would give; a new member that
    // points at another has to be cleared before its target.
    m_motionTree.Clear();
    m_conditions.Clear();
    m_clauses.Clear();
    m_modifiers.Clear();
    m_animList.reset();
    m_defaultPose.reset();
    m_meshGroup.reset();
    m_skeleton.reset();
    m_events.Clear();
}

void RenderModel::SetMeshGroup(std::unique_ptr<MeshGroup> group)
{
    // A default pose is sized for the old group's materials and slices.
    m_defaultPose.reset();
    m_meshGroup = std::move(group);
    // The box and footprint go back to their defaults first, so removing the group with null
    // leaves no measurements of the old one.
    m_box = MathPrim::OBBf();
    for (float& value : m_footprint) value = 0.0f;
    if (!m_meshGroup) return;
    m_meshGroup->SetSkeleton(m_skeleton.get());
    const BoundVolume& bounds = m_meshGroup->GetBoundVolume();
    m_box.centre = {bounds.boxCentre[0], bounds.boxCentre[1], bounds.boxCentre[2]};
    m_box.extents = {bounds.boxExtents[0], bounds.boxExtents[1], bounds.boxExtents[2]};
    for (int i = 0; i < 3; ++i) m_box.axis[i] = {bounds.boxAxes[i][0], bounds.boxAxes[i][1], bounds.boxAxes[i][2]};
    // Half sizes along x and z, then the centre's x and z; the height is left out. Extents (2, 5,
    // 3) around centre (1, 5, 0) give 2, 3, 1, 0.
    m_footprint[0] = m_box.extents.x;
    m_footprint[1] = m_box.extents.z;
    m_footprint[2] = m_box.centre.x;
    m_footprint[3] = m_box.centre.z;
}

void RenderModel::SetSkeleton(std::unique_ptr<BoneList> bones)
{
    // A default pose holds the old bones' transforms.
    m_defaultPose.reset();
    m_skeleton = std::move(bones);
    // The assignment above has freed the old skeleton, so the group must be given the new pointer
    // before it is used again.
    if (m_meshGroup) m_meshGroup->SetSkeleton(m_skeleton.get());
    // Bone indices belong to one skeleton, so each marker looks its parent up again by key. With a
    // null skeleton they all become -1.
    for (ModelMarker& marker : m_markers) ResolveMarker(marker);
}

void RenderModel::SetAnimList(std::unique_ptr<AnimList> anims)
{
    m_animList = std::move(anims);
}

int32_t RenderModel::GetBoneCount() const
{
    return m_skeleton ? m_skeleton->GetCount() : 0;
}

void RenderModel::ResolveMarker(ModelMarker& marker) const
{
    marker.parentIndex = m_skeleton ? m_skeleton->Find(marker.parentKey) : -1;
}

void RenderModel::ResizeMarkers(int32_t count)
{
    // A negative count empties the list; cast directly to size_t it would ask for a huge one.
    m_markers.resize(count > 0 ? static_cast<size_t>(count) : 0);
}

void RenderModel::SetMarker(int32_t index, const ModelMarker& marker)
{
    ModelMarker& stored = m_markers[static_cast<size_t>(index)];
    stored = marker;
    // Without a skeleton the caller's parentIndex is kept for now; SetSkeleton resolves it later.
    // The index is not checked and must be below the size set by ResizeMarkers.
    if (m_skeleton) ResolveMarker(stored);
}

void RenderModel::ResizeCameras(int32_t count)
{
    m_cameras.resize(count > 0 ? static_cast<size_t>(count) : 0);
}

int32_t RenderModel::FindCamera(uint32_t nameKey) const
{
    for (size_t i = 0; i < m_cameras.size(); ++i)
        if (m_cameras[i].nameKey == nameKey) return static_cast<int32_t>(i);
    return -1;
}

int32_t RenderModel::FindMarker(uint32_t nameKey) const
{
    const int32_t markers = GetMarkerCount();
    const int32_t count = GetFrameCount();
    if (count <= 0) return -1;
    // The two reserved names are tested before the markers, so a marker with the same key cannot
    // be found by name. "root" is the first bone's frame: with 3 markers and a skeleton it gives
    // 3.
    if (nameKey == NameKey("root")) return m_skeleton ? markers : 0;
    if (nameKey == NameKey("random")) return AnimRandom::GetMax(count);
    for (int32_t i = 0; i < markers; ++i)
        if (m_markers[static_cast<size_t>(i)].nameKey == nameKey) return i;
    if (!m_skeleton) return -1;
    const int32_t bone = m_skeleton->Find(nameKey);
    // Markers hide bones of the same name. Bone 2 behind 3 markers is frame 5.
    return bone < 0 ? -1 : markers + bone;
}

uint32_t RenderModel::GetFrameKey(int32_t frame) const
{
    const int32_t markers = GetMarkerCount();
    if (frame < markers) return GetMarker(frame).nameKey;
    // A frame past the markers needs a skeleton and a valid bone number; neither is checked here.
    return (*m_skeleton)[frame - markers].nameKey;
}

Math::Matrix43f RenderModel::GetFrameTransform(int32_t frame) const
{
    const int32_t markers = GetMarkerCount();
    if (frame >= markers) return (*m_skeleton)[frame - markers].bindTransform;
    const ModelMarker& marker = GetMarker(frame);
    Math::Matrix43f transform = marker.transform;
    // A marker's transform is relative to its parent bone, so the bone's bind transform is applied
    // to it. With an unresolved parent (-1) the marker's own transform is the result.
    if (marker.parentIndex >= 0 && marker.parentIndex < GetBoneCount())
        transform.Multiply((*m_skeleton)[marker.parentIndex].bindTransform);
    return transform;
}

Math::Matrix43f RenderModel::GetFrameLocalTransform(int32_t frame) const
{
    if (frame < GetMarkerCount()) return GetMarker(frame).transform;
    // A bone frame counts as attached to the bone itself without offset, matching GetFrameParent,
    // which returns that same bone and not its parent in the skeleton.
    return Math::Matrix43f::Identity();
}

int32_t RenderModel::GetFrameParent(int32_t frame) const
{
    const int32_t markers = GetMarkerCount();
    return frame < markers ? GetMarker(frame).parentIndex : frame - markers;
}

void RenderModel::ListFrameNames(std::vector<std::string>& out) const
{
    out.clear();
    out.emplace_back("root");
    out.emplace_back("random");
    for (const ModelMarker& marker : m_markers) {
        const char* name = NameFromKey(Dictionary::Key(marker.nameKey));
        // A key without a known name still adds an empty entry, so marker i stays at position i +
        // 2. Bones are not listed.
        out.emplace_back(name ? name : "");
    }
}

void RenderModel::BuildDefaultPose()
{
    // An existing pose is kept; only the setters that reset it make a rebuild possible.
    if (m_defaultPose) return;
    m_defaultPose = std::make_unique<AnimPose>(*this);
    AnimPose& pose = *m_defaultPose;
    for (int32_t m = 0; m < pose.GetMaterialCount(); ++m) {
        const Inv::Resource* holder = m_meshGroup->GetMaterial(m).shader;
        const Shader* shader = holder && holder->GetData() ? holder->GetDataAs<Shader>() : nullptr;
        for (int32_t channel = 0; channel < AnimPose::kChannelsPerMaterial; ++channel) {
            // A material without a loaded shader gets 0 in every channel. Otherwise a colour of
            // 0x80FF4000 gives channel 4 the byte 0x80, about 0.502, and the other channels 0x40,
            // about 0.251.
            const uint32_t colour = shader ? shader->GetChannelColour2(channel) : 0u;
            // Channel 4 animates the opacity: its value is the alpha byte;
            // the others take the green byte.
            const uint32_t byte = channel == 4 ? colour >> 24 : (colour >> 8) & 0xFFu;
            pose.GetChannel(m, channel) = AnimChannelEntry{static_cast<float>(byte) / 255.0f, 0.0f, 0.0f, 1.0f, 1.0f};
        }
    }
    for (int32_t b = 0; b < pose.GetBoneCount(); ++b) pose.SetBoneTransform(b, (*m_skeleton)[b].bindTransform);
}

void RenderModel::Render(const AnimPose& pose, int32_t geometry, const Math::Matrix43f* view, const Texture* projected,
                         float mapWidth, float mapHeight, bool shadowOnly) const
{
    if (m_meshGroup) m_meshGroup->Render(pose, geometry, view, projected, mapWidth, mapHeight, shadowOnly);
}

const BoundVolume& RenderModel::GetBoundVolume() const
{
    return m_meshGroup ? m_meshGroup->GetBoundVolume() : EmptyBounds();
}

// --- the warehouse type -----------------------------------------------------

const RenderModelTypeInfo& RenderModelTypeInfo::Instance()
{
    static const RenderModelTypeInfo type;
    return type;
}

const char* RenderModelTypeInfo::GetTypeName() const
{
    return "Render Model";
}

namespace {

// Loads with the current loader; what the model loads on its way (meshes,
// shaders, textures) belongs to a warehouse frame of the model's name.
std::unique_ptr<Inv::NamedResource> LoadInFrame(const char* frameName, const char* modelName)
{
    char translated[Inv::kMaxResourceName];
    // The frame name is translated like a resource name, so the frame matches the name the model
    // is stored under.
    RenderModelTypeInfo::Instance().TranslateName(translated, frameName);
    Inv::Warehouse& warehouse = Inv::Warehouse::Instance();
    warehouse.PushFrame(translated);
    std::unique_ptr<RenderModel> model;
    try {
        model = LoadCurrentRenderModel(modelName);
    } catch (...) {
        // Each push needs its pop on this path too, or later resources would land in this model's
        // frame.
        warehouse.PopFrame();
        throw;
    }
    warehouse.PopFrame();
    return model;
}

} // namespace

std::unique_ptr<Inv::NamedResource> RenderModelTypeInfo::CreateSubstitute(const char* name) const
{
    return LoadInFrame(name, kMissingModel);
}

std::unique_ptr<Inv::NamedResource> RenderModelTypeInfo::LoadByName(const char* name) const
{
    return LoadInFrame(name, name);
}

RenderModelTypeInfo::~RenderModelTypeInfo() = default;

// --- names and switches ----------------------------------------------------

bool IsModelFileReference(const char* name)
{
    if (!name || !*name || std::strlen(name) >= FilePath::kMaxPath) return false;
    if (name[0] == '/' || name[0] == '\\' || std::strchr(name, ':')) return false;
    const char* part = name;
    while (*part) {
        const size_t length = std::strcspn(part, "/\\");
        // Only a whole part of two dots is refused: "a/../b" fails, while "a..b/c" passes because
        // its first part is four characters long.
        if (length == 2 && part[0] == '.' && part[1] == '.') return false;
        part += length;
        if (*part) ++part;
    }
    return true;
}

void SetModelBlueprintLoading(bool on)
{
    s_modelBlueprintLoading = on;
    // Shader loading is switched along with the model flag so that both follow the same setting;
    // the getter reports the model flag alone.
    SetLegacyShaderLoading(on);
}

bool GetModelBlueprintLoading()
{
    return s_modelBlueprintLoading;
}
