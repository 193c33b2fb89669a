// Writes the sample models of the default mod through the model writers:
// the model stream (".ghm") of each and, for the units, the blueprint
// stream (".ghe") with their motions, actions and events.
// Usage:
//   MakeSampleModels <data folder>     (e.g. Data/Zubr/Data)
// writes <data folder>/Art/EBPs/zubr_warrior, zubr_scout (units: a
// skeleton, a body hanging from the spine, two anims and motions "idle" and
// "walk", the actions "idle" and "move", a footstep event and the events
// that start the sample effects), zubr_totem (a
// building) and Environment/tree (a tree).
#include "Cross/RenderAnim/Anim.h"
#include "Cross/RenderAnim/AnimList.h"
#include "Cross/RenderAnim/BlueprintFile.h"
#include "Cross/RenderAnim/BoneList.h"
#include "Cross/RenderAnim/EventData.h"
#include "Cross/RenderAnim/Mesh.h"
#include "Cross/RenderAnim/MeshGroup.h"
#include "Cross/RenderAnim/Motion.h"
#include "Cross/RenderAnim/RenderModel.h"
#include "Cross/RenderAnim/RenderModelFile.h"
#include "Cross/RenderAnim/ShaderImp.h"
#include "Cross/Vantix/Common/Vantix.h"
#include "Cross/Vantix/Common/vxInterfaces.h"
#include "Engine/File/FilePath.h"
#include "Engine/Util/Dictionary.h"
#include "Engine/Util/Inventory.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Box {
    float min[3];
    float max[3];
};

// A shader of one colour, registered.
Inv::Resource* MakeColourShader(const std::string& name, uint32_t colour)
{
    auto shader = ShaderImp::CreateNew();
    shader->SetName(name.c_str());
    shader->SetChannelColour(0, colour);
    shader->SetChannelColour2(0, colour);
    return Inv::Warehouse::Instance().AddResource(std::move(shader), ShaderTypeInfo::Instance());
}

// A mesh of boxes (24 vertices each: positions and normals per face), one
// triangle list over all of them, drawn with the shader.
Inv::Resource* MakeBoxMesh(const std::string& name, const std::vector<Box>& boxes, Inv::Resource* shader)
{
    std::vector<float> positions;
    std::vector<float> normals;
    std::vector<uint16_t> indices;
    for (const Box& box : boxes) {
        for (int axis = 0; axis < 3; ++axis) {
            for (int side = 0; side < 2; ++side) {
                const int u = (axis + 1) % 3;
                const int v = (axis + 2) % 3;
                const uint16_t first = static_cast<uint16_t>(positions.size() / 3);
                for (int corner = 0; corner < 4; ++corner) {
                    float p[3];
                    p[axis] = side ? box.max[axis] : box.min[axis];
                    p[u] = (corner == 1 || corner == 2) ? box.max[u] : box.min[u];
                    p[v] = (corner >= 2) ? box.max[v] : box.min[v];
                    float n[3] = {0.0f, 0.0f, 0.0f};
                    n[axis] = side ? 1.0f : -1.0f;
                    positions.insert(positions.end(), p, p + 3);
                    normals.insert(normals.end(), n, n + 3);
                }
                const uint16_t quad[6] = {0, 1, 2, 0, 2, 3};
                for (uint16_t q : quad) indices.push_back(static_cast<uint16_t>(first + q));
            }
        }
    }
    const int32_t count = static_cast<int32_t>(positions.size() / 3);
    auto mesh = std::make_unique<ra::Mesh>();
    mesh->SetName(name.c_str());
    mesh->SetGeometryValue(0, static_cast<int32_t>(indices.size() / 3));
    mesh->SetGeometryValue(1, static_cast<int32_t>(indices.size() / 3));
    const uint32_t format = 1u | 4u; // position, normal
    vx::VertexSet* vertices = vxCreateVertexSet();
    vertices->Create(&format, count, 0);
    vx::VertexSet::SetAttributeData(vertices, 0, positions.data(), 0, static_cast<uint16_t>(count));
    vx::VertexSet::SetAttributeData(vertices, 2, normals.data(), 0, static_cast<uint16_t>(count));
    mesh->SetVertexSet(ra::Mesh::kMainVertexSet, vertices);
    mesh->ResizeMaterials(1);
    mesh->SetMaterialShader(0, shader);
    vx::PrimSet* primSet = vxCreatePrimSet();
    primSet->Create(vertices, nullptr, 0);
    primSet->SetIndexCount(static_cast<int32_t>(indices.size()));
    primSet->SetPrimitiveType(3);
    primSet->SetVertexRange(vertices->AddRange(0, static_cast<uint16_t>(count)));
    primSet->SetIndices(0, static_cast<int32_t>(indices.size()), indices.data());
    mesh->SetMaterialPrimSet(0, ra::Mesh::kMainVertexSet, primSet);
    BoundVolume bounds;
    for (int i = 0; i < 3; ++i) {
        float low = boxes[0].min[i], high = boxes[0].max[i];
        for (const Box& box : boxes) {
            low = std::min(low, box.min[i]);
            high = std::max(high, box.max[i]);
        }
        bounds.boxCentre[i] = bounds.sphereCentre[i] = 0.5f * (low + high);
        bounds.boxExtents[i] = 0.5f * (high - low);
        bounds.sphereRadius = std::max(bounds.sphereRadius, bounds.boxExtents[i] * 1.7320508f);
    }
    bounds.flags = BoundVolume::kHasVolume;
    mesh->SetBounds(bounds);
    return AddMeshToWarehouse(std::move(mesh));
}

// The model over one mesh slice, hanging from `bone` (-1: none).
std::unique_ptr<RenderModel> MakeModel(const std::string& name, Inv::Resource* mesh, int32_t bone,
                                       std::unique_ptr<BoneList> skeleton)
{
    auto model = std::make_unique<RenderModel>();
    model->SetName(name.c_str());
    model->SetSkeleton(std::move(skeleton));
    auto group = std::make_unique<MeshGroup>();
    group->ResizeSlices(1);
    group->SetSliceName(0, KeyFromName(mesh->GetData()->GetName()).value);
    group->SetSliceValue(0, Dictionary::Key::INVALID.value);
    group->SetSliceBone(0, bone);
    group->SetSliceMesh(0, mesh);
    group->SetBounds(mesh->GetDataAs<ra::Mesh>()->GetBoundVolume());
    model->SetMeshGroup(std::move(group));
    model->SetAnimList(std::make_unique<AnimList>(*model));
    return model;
}

// An anim over the bones: the spine sways (idle) or bobs (walk).
Inv::Resource* MakeAnim(const std::string& name, const BoneList& bones, bool walk)
{
    auto anim = std::make_unique<Anim>();
    anim->SetName(name.c_str());
    anim->SetFrameCount(30);
    anim->SetDuration(1.0f);
    anim->ResizeBoneChannels(bones.GetCount());
    for (int32_t b = 0; b < bones.GetCount(); ++b) {
        anim->SetBoneChannelName(b, bones.GetNameKey(b));
        anim->SetBoneChannelActive(b, 1);
        auto positions = AnimStaticNew<PositionKeyArray>();
        auto rotations = AnimStaticNew<RotationKeyArray>();
        const Math::Vector3f rest = bones.GetPosition(b);
        for (int k = 0; k < 3; ++k) {
            const float t = 0.5f * static_cast<float>(k);
            const float lift = (b == 1 && walk && k == 1) ? 0.1f : 0.0f;
            positions->push_back(PositionKey{t, rest.x, rest.y + lift, rest.z});
            const float sway = (b == 1 && !walk && k == 1) ? 0.05f : 0.0f;
            rotations->push_back(RotationKey{t, 0.0f, 0.0f, sway, 1.0f});
        }
        anim->SetBonePositionKeys(b, std::move(positions));
        anim->SetBoneRotationKeys(b, std::move(rotations));
    }
    Inv::Resource* holder = nullptr;
    AddAnimToWarehouse(holder, std::move(anim));
    return holder;
}

bool SaveModel(const RenderModel& model, const std::string& base, bool withBlueprint)
{
    bool ok = SaveRenderModel(("DATA:" + base + ".ghm").c_str(), model, false);
    if (ok && withBlueprint) ok = WriteModelBlueprint(("DATA:" + base + ".ghe").c_str(), model, false);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", base.c_str());
    return ok;
}

// The events that start the sample effects (Art/FX, MakeSampleEffects):
// a ring spreading on the ground as the idle motion starts, and dust at
// each footstep of the walk, left where it was kicked up (both placed at
// the root bone), and the scorch mark of combat (a dynamic decal).
void AddEffectEvents(RenderModel& model, const char* name)
{
    Inv::Resource* pulse = model.GetEvents().AddEvent((std::string(name) + "_pulse").c_str());
    Inv::Resource* dust = model.GetEvents().AddEvent((std::string(name) + "_dust").c_str());
    if (pulse) {
        pulse->GetDataAs<ra::EventData>()->AddParam("fx", "zubr_ring_pulse");
        pulse->GetDataAs<ra::EventData>()->AddParam("marker", "root");
        model.GetMotionTree().GetOrCreate(KeyFromName("idle")).AddEvent(pulse, 0.0f);
    }
    // The scorch mark a unit leaves where it fights: not fired by the idle
    // or walk motions; the combat actions name it.
    if (Inv::Resource* scorch = model.GetEvents().AddEvent((std::string(name) + "_scorch").c_str())) {
        ra::EventData& data = *scorch->GetDataAs<ra::EventData>();
        data.AddParam("decal", "art/decals/zubr_scorch");
        data.AddParam("decal_texel_size", "0.05");
        data.AddParam("decal_texel_size_delta", "0.01");
        data.AddParam("decal_random_rotation", "true");
        data.AddParam("decal_lifetime", "8");
        data.AddParam("decal_fade_in", "0.2");
        data.AddParam("decal_fade_out", "3");
    }
    if (dust) {
        ra::EventData& data = *dust->GetDataAs<ra::EventData>();
        data.AddParam("fx", "zubr_dust_puff");
        data.AddParam("marker", "root");
        data.AddParam("fx_orphan", "true");
        Motion& walk = model.GetMotionTree().GetOrCreate(KeyFromName("walk"));
        walk.AddEvent(dust, 0.25f);
        walk.AddEvent(dust, 0.75f);
    }
}

bool MakeUnit(const char* name, float height, uint32_t colour)
{
    const std::string base = std::string("Art/EBPs/") + name;
    const std::string key = std::string("art/ebps/") + name;
    auto bones = std::make_unique<BoneList>(3);
    const char* names[3] = {"root", "spine", "head"};
    for (int32_t b = 0; b < 3; ++b) bones->SetNameKey(b, KeyFromName(names[b]).value);
    bones->SetParent(1, 0);
    bones->SetParent(2, 1);
    bones->SetPosition(1, {0.0f, 0.5f * height, 0.0f});
    bones->SetPosition(2, {0.0f, 0.4f * height, 0.0f});
    bones->ComputeBindTransforms();
    const BoneList& skeleton = *bones;
    Inv::Resource* shader = MakeColourShader(key + "/body", colour);
    const float w = 0.25f * height;
    Inv::Resource* mesh = MakeBoxMesh(key + "/body",
                                      {{{-w, -0.5f * height, -w}, {w, 0.3f * height, w}},
                                       {{-0.6f * w, 0.3f * height, -0.6f * w}, {0.6f * w, 0.5f * height, 0.6f * w}}},
                                      shader);
    std::unique_ptr<RenderModel> model = MakeModel(key, mesh, 1, std::move(bones));
    model->ResizeMarkers(1);
    ModelMarker weapon;
    weapon.nameKey = KeyFromName("weapon").value;
    weapon.parentKey = KeyFromName("spine").value;
    weapon.transform.m[3][0] = w;
    model->SetMarker(0, weapon);

    // Two anims, two motions, two actions and a footstep event on walking.
    Inv::Resource* step = model->GetEvents().AddEvent((std::string(name) + "_footstep").c_str());
    if (step) step->GetDataAs<ra::EventData>()->AddParam("sound", "footstep");
    const char* motions[2] = {"idle", "walk"};
    const char* actions[2] = {"idle", "move"};
    for (int m = 0; m < 2; ++m) {
        Inv::Resource* anim = MakeAnim(key + "/" + motions[m], skeleton, m == 1);
        auto entry = std::make_unique<AnimListEntry>(skeleton.GetCount(), 0, 0);
        entry->SetAnim(anim);
        anim->Release();
        const int32_t index = model->GetAnimList()->Add(std::move(entry), true);
        Motion& motion = model->GetMotionTree().GetOrCreate(KeyFromName(motions[m]));
        motion.SetLoopingMode(1);
        motion.AddAnim(&model->GetAnimList()->GetEntry(index));
        if (m == 1 && step) {
            motion.AddEvent(step, 0.25f);
            motion.AddEvent(step, 0.75f);
        }
        ActionSlot& action = model->GetActionList().AddNew();
        action.SetName(KeyFromName(actions[m]));
        action.AddMotion(&motion, 3, nullptr);
    }
    AddEffectEvents(*model, name);
    model->GetAnimList()->RebuildAnimatedShaders();
    return SaveModel(*model, base, true);
}

bool MakeStatic(const char* base, const std::vector<Box>& boxes, uint32_t colour)
{
    std::string key = base;
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    Inv::Resource* shader = MakeColourShader(key + "/body", colour);
    Inv::Resource* mesh = MakeBoxMesh(key + "/body", boxes, shader);
    std::unique_ptr<RenderModel> model = MakeModel(key, mesh, -1, nullptr);
    return SaveModel(*model, base, false);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: MakeSampleModels <data folder>\n");
        return 2;
    }
    const std::filesystem::path root = argv[1];
    std::filesystem::create_directories(root / "Art" / "EBPs" / "Environment");
    if (!FilePath::AddAlias("data", "sample models", 100, FilePathHD::Create(root.string().c_str(), 3))) {
        std::fprintf(stderr, "cannot use %s\n", argv[1]);
        return 1;
    }
    vx::DriverDesc null;
    null.name = "Null";
    vxOpenDevice(&null);
    Inv::Warehouse::Setup();
    bool ok = MakeUnit("zubr_warrior", 2.0f, 0xFF8A5A2Bu);
    ok = MakeUnit("zubr_scout", 1.6f, 0xFF6B8E23u) && ok;
    ok = MakeStatic("Art/EBPs/zubr_totem",
                    {{{-1.0f, 0.0f, -1.0f}, {1.0f, 0.5f, 1.0f}}, {{-0.3f, 0.5f, -0.3f}, {0.3f, 4.0f, 0.3f}}},
                    0xFF704214u) &&
         ok;
    ok = MakeStatic("Art/EBPs/Environment/tree",
                    {{{-0.2f, 0.0f, -0.2f}, {0.2f, 2.0f, 0.2f}}, {{-1.2f, 2.0f, -1.2f}, {1.2f, 4.5f, 1.2f}}},
                    0xFF2E6B30u) &&
         ok;
    Inv::Warehouse::Shutdown();
    vxDestroyDevice();
    return ok ? 0 : 1;
}
