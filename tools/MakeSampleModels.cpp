// Writes the sample models of the default mod through the model writers:
// the model stream (".ghm") of each and, for the units, the blueprint
// stream (".ghe") with their motions, actions and events.
// Usage:
//   MakeSampleModels <data folder>     (e.g. Data/Zubr/Data)
// writes <data folder>/Art/EBPs/zubr_warrior, zubr_scout (units: a
// skeleton, a body hanging from the spine, five anims and motions "idle",
// "walk", "attack", "die" and "rear" (the attack's pose once), the actions
// "Default" and "idle" (idle), "move" (walk), "attack" and "die" as the
// simulation pushes them, the melee blows "Melee_Attack" (attack) and
// "Melee_Damage" (idle), "rear" for mission scripts, "frontend_ui" and
// "frontend_campaign" (idle) for the menus' scenes, "fontend_ui" (idle)
// for the army painter's preview and "default" (idle) for the race
// selection's model, a
// footstep event on walking and the events that start the sample effects;
// the warrior also has the army painter's camera "army_painter_camera",
// and both the war gear preview's camera "wargear_cam" and string clauses
// on the war gear's slots "head", "back" and "hand"),
// zubr_totem (a building that strikes from afar), zubr_tree (the maps'
// trees) and
// Environment/Skies/zubr_sky (the sky: a box around the camera),
// Art/UI/3D_Models/Main_Menu and Campaign_Menu (the menus' scenes: a stage
// with cameras and, for the campaign menu, the markers its models stand
// on), the sample campaign's map Zubr_Map with its territory overlays
// Territory_<name> and its planet zubr_plain; and the
// water set the maps use, Art/Scenarios/Textures/Water/GenericWaves
// (water_set.lua, four wave frames and six reflection faces).
//
// The units and the totem are team-coloured: their body shader (its flag
// set) draws a texture "Art/EBPs/<name>_body.tga" held in the model, beside
// which the tool writes the texture's default pattern
// "<name>_body_default.gtp" (a pale base picture; the lower half takes the
// player's primary colour, the upper half the secondary, a border the
// trim). The texture in the model is that pattern painted in the unit's own
// colours, which shows wherever no player's colours are made.
#include "Cross/RenderAnim/Anim.h"
#include "Cross/RenderAnim/AnimList.h"
#include "Cross/RenderAnim/BlueprintFile.h"
#include "Cross/RenderAnim/BoneList.h"
#include "Cross/RenderAnim/ClauseList.h"
#include "Cross/RenderAnim/EventData.h"
#include "Cross/RenderAnim/Image.h"
#include "Cross/RenderAnim/ImageFile.h"
#include "Cross/RenderAnim/Mesh.h"
#include "Cross/RenderAnim/MeshGroup.h"
#include "Cross/RenderAnim/Motion.h"
#include "Cross/RenderAnim/RenderModel.h"
#include "Cross/RenderAnim/RenderModelFile.h"
#include "Cross/RenderAnim/ShaderImp.h"
#include "Cross/RenderAnim/Texture.h"
#include "Cross/Vantix/Common/Vantix.h"
#include "Cross/Vantix/Common/vxInterfaces.h"
#include "Engine/File/FilePath.h"
#include "Engine/Util/Dictionary.h"
#include "Engine/MathBox/MathBox.h"
#include "Engine/Util/Inventory.h"
#include "Src/GameSetup/TeamColour.h"
#include "Src/GameSetup/TeamColourPattern.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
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

// The side of a team-coloured body's texture and pattern, in pixels.
constexpr uint32_t kBodyTextureSide = 32;
constexpr uint32_t kBodyTrimWidth = 3;

// A pixel's part of the body pattern: the border is trim, the upper half
// (the texture's rows run down) secondary, the rest primary.
TeamColour::ColourIndex BodyPart(uint32_t x, uint32_t y)
{
    const uint32_t last = kBodyTextureSide - 1;
    if (x < kBodyTrimWidth || y < kBodyTrimWidth || x > last - kBodyTrimWidth || y > last - kBodyTrimWidth)
        return TeamColour::Trim;
    return y < kBodyTextureSide / 2 ? TeamColour::Secondary : TeamColour::Primary;
}

// Writes the body pattern beside the texture and returns the texture: the
// pattern painted in the colours (primary, a lighter secondary, a darker
// trim), registered under the texture's name. Null on failure.
Inv::Resource* MakeBodyTexture(const std::string& texturePath, uint32_t colour)
{
    TeamColour::Pattern pattern;
    pattern.width = pattern.height = kBodyTextureSide;
    auto base = std::make_unique<ImageRGBA32>();
    base->Create(kBodyTextureSide, kBodyTextureSide, true);
    for (TeamColour::ColourIndex part : {TeamColour::Primary, TeamColour::Secondary, TeamColour::Trim}) {
        pattern.hasLayer[part] = true;
        pattern.layers[part].assign(size_t(kBodyTextureSide) * kBodyTextureSide, 0);
    }
    for (uint32_t y = 0; y < kBodyTextureSide; ++y) {
        for (uint32_t x = 0; x < kBodyTextureSide; ++x) {
            // A faint weave in the base shows through the paint's edges.
            const auto shade = static_cast<uint8_t>(((x + y) % 4 == 0) ? 200 : 230);
            base->At(x, y) = MathPrim::Colour::FromARGB(0xFF000000u | shade << 16 | shade << 8 | shade);
            pattern.layers[BodyPart(x, y)][size_t(y) * kBodyTextureSide + x] = ((x + y) % 4 == 0) ? 220 : 255;
        }
    }
    pattern.baseImage = std::move(base);
    char alias[FilePath::kMaxPath] = {}, folder[FilePath::kMaxPath] = {}, file[FilePath::kMaxPath] = {};
    FilePath::SplitPath(texturePath.c_str(), alias, folder, file, nullptr);
    const std::string patternPath = std::string(folder) + file + "_default";
    if (!TeamColour::SavePatternFile(patternPath.c_str(), pattern)) return nullptr;
    std::printf("wrote %s.gtp\n", patternPath.c_str());

    const auto scaled = [colour](uint32_t percent) {
        uint32_t out = 0xFF000000u;
        for (int shift = 0; shift <= 16; shift += 8) {
            const uint32_t c = std::min(255u, ((colour >> shift) & 0xFFu) * percent / 100u);
            out |= c << shift;
        }
        return out;
    };
    TeamColour::UnitCustomization own;
    own.SetColour(TeamColour::Primary, colour);
    own.SetColour(TeamColour::Secondary, scaled(160));
    own.SetColour(TeamColour::Trim, scaled(50));
    std::unique_ptr<Image> painted = TeamColour::ComposeTeamColourImage(texturePath.c_str(), own, nullptr, nullptr);
    if (!painted) return nullptr;
    std::unique_ptr<Texture> texture =
        Texture::CreateFromImage(TextureFormatOfImage(*painted), *painted, false, true, 0);
    if (!texture) return nullptr;
    texture->SetName(texturePath.c_str());
    return Inv::Warehouse::Instance().AddResource(std::move(texture), TextureTypeInfo::Instance());
}

// The team-coloured body shader: its flag marks it team-colourable, and its
// diffuse channel draws the body texture alone.
Inv::Resource* MakeBodyShader(const std::string& name, const std::string& texturePath, uint32_t colour)
{
    Inv::Resource* texture = MakeBodyTexture(texturePath, colour);
    if (!texture) return nullptr;
    auto shader = ShaderImp::CreateNew();
    shader->SetName(name.c_str());
    shader->SetChannelMode(0, 1);
    shader->SetChannelTexture(0, texture);
    shader->SetParamFlag(true);
    return Inv::Warehouse::Instance().AddResource(std::move(shader), ShaderTypeInfo::Instance());
}

// A mesh of boxes (24 vertices each: positions and normals per face, and
// with `mapped` texture coordinates spanning each face), one triangle list
// over all of them, drawn with the shader. Every face is wound the same way
// about its normal, outward, so a device that culls one winding keeps each
// face seen from outside; `inward` turns normals and windings in, for a box
// seen from inside (the sky).
Inv::Resource* MakeBoxMesh(const std::string& name, const std::vector<Box>& boxes, Inv::Resource* shader,
                           bool mapped = false, bool inward = false)
{
    std::vector<float> positions;
    std::vector<float> normals;
    std::vector<float> uvs;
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
                    n[axis] = (side != 0) != inward ? 1.0f : -1.0f; // outward, or in for `inward`
                    positions.insert(positions.end(), p, p + 3);
                    normals.insert(normals.end(), n, n + 3);
                    // Upright on a side (the texture's top row at the
                    // top), across the face otherwise.
                    const int up = (u == 1 || v == 1) ? 1 : v;
                    const int across = up == u ? v : u;
                    uvs.push_back(p[across] == box.max[across] ? 1.0f : 0.0f);
                    uvs.push_back(p[up] == box.max[up] ? 0.0f : 1.0f);
                }
                // Corners 0-1-2-3 turn from u to v, about +axis: kept for
                // a face whose normal points that way, reversed otherwise.
                const bool alongAxis = (side != 0) != inward;
                const uint16_t forward[6] = {0, 1, 2, 0, 2, 3};
                const uint16_t reversed[6] = {0, 2, 1, 0, 3, 2};
                for (uint16_t q : alongAxis ? forward : reversed) indices.push_back(static_cast<uint16_t>(first + q));
            }
        }
    }
    const int32_t count = static_cast<int32_t>(positions.size() / 3);
    auto mesh = std::make_unique<ra::Mesh>();
    mesh->SetName(name.c_str());
    mesh->SetGeometryValue(0, static_cast<int32_t>(indices.size() / 3));
    mesh->SetGeometryValue(1, static_cast<int32_t>(indices.size() / 3));
    const uint32_t format = 1u | 4u | (mapped ? 32u : 0u); // position, normal, first texture coordinates
    vx::VertexSet* vertices = vxCreateVertexSet();
    vertices->Create(&format, count, 0);
    vx::VertexSet::SetAttributeData(vertices, 0, positions.data(), 0, static_cast<uint16_t>(count));
    vx::VertexSet::SetAttributeData(vertices, 2, normals.data(), 0, static_cast<uint16_t>(count));
    if (mapped) vx::VertexSet::SetAttributeData(vertices, 5, uvs.data(), 0, static_cast<uint16_t>(count));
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

// The name of the model's one slice.
uint32_t SliceKey(const RenderModel& model)
{
    return model.GetMeshGroup()->GetSliceName(0);
}

// What an anim does to the spine.
enum class Pose { Idle, Walk, Attack, Die };

// An anim over the bones: the spine sways (idle), bobs (walk), lunges
// forward (attack) or falls over backwards and stays down (die). It shows
// the model's one slice (`sliceKey`, its name) throughout: while a motion
// plays only its anims' visibility channels make slices visible.
Inv::Resource* MakeAnim(const std::string& name, const BoneList& bones, Pose pose, uint32_t sliceKey)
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
            const bool spine = b == 1;
            float lift = 0.0f, forward = 0.0f;
            float qx = 0.0f, qz = 0.0f, qw = 1.0f;
            switch (pose) {
            case Pose::Idle: qz = (spine && k == 1) ? 0.05f : 0.0f; break;
            case Pose::Walk: lift = (spine && k == 1) ? 0.1f : 0.0f; break;
            case Pose::Attack: forward = (spine && k == 1) ? 0.3f : 0.0f; break;
            case Pose::Die:
                // About the x axis: a quarter turn by the end (sin, cos of 45 degrees).
                if (spine && k > 0) {
                    qx = k == 1 ? -0.3826834f : -0.7071068f;
                    qw = k == 1 ? 0.9238795f : 0.7071068f;
                }
                break;
            }
            positions->push_back(PositionKey{t, rest.x, rest.y + lift, rest.z + forward});
            rotations->push_back(RotationKey{t, qx, 0.0f, qz, qw});
        }
        anim->SetBonePositionKeys(b, std::move(positions));
        anim->SetBoneRotationKeys(b, std::move(rotations));
    }
    anim->ResizeControlChannels(1);
    anim->SetControlChannelName(0, sliceKey);
    auto shown = AnimStaticNew<SmallScalarKeys>();
    shown->PushBack(ScalarKey{0.0f, 1.0f});
    ControlDesc visibility;
    visibility.kind = ControlDesc::kSliceVisibility;
    anim->SetControlChannel(0, visibility, std::move(shown));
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

// The scorch mark a unit's blows leave under what it strikes (the target
// the world names "target"; where the target was, once it is gone): not
// fired by the idle or walk motions; the combat actions name it.
void AddScorchEvent(RenderModel& model, const char* name)
{
    Inv::Resource* scorch = model.GetEvents().AddEvent((std::string(name) + "_scorch").c_str());
    if (scorch == nullptr) return;
    ra::EventData& data = *scorch->GetDataAs<ra::EventData>();
    data.AddParam("decal", "art/decals/zubr_scorch");
    data.AddParam("decal_use_target", "true");
    data.AddParam("fx_target_group_name", "target");
    data.AddParam("decal_texel_size", "0.05");
    data.AddParam("decal_texel_size_delta", "0.01");
    data.AddParam("decal_random_rotation", "true");
    data.AddParam("decal_lifetime", "8");
    data.AddParam("decal_fade_in", "0.2");
    data.AddParam("decal_fade_out", "3");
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
    AddScorchEvent(model, name);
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

// The scorch mark is laid as the attack motion starts each swing: it marks
// the ground where the blow lands.
void AttachScorchEvent(RenderModel& model, const char* name)
{
    const int32_t index = model.GetEvents().Find(KeyFromName((std::string(name) + "_scorch").c_str()));
    if (index != -1)
        model.GetMotionTree().GetOrCreate(KeyFromName("attack")).AddEvent(model.GetEvents().GetItem(index), 0.0f);
}

// What a strike shows at the weapon as the attack motion starts. A unit that
// strikes from afar (the scout, the totem) throws a bolt, a beam from its weapon to
// what it strikes (the target the world names "target"), with a flash of
// light at the weapon; one that fights hand to hand (the warrior) leaves a
// streak behind its weapon as it swings.
void AddStrikeEvents(RenderModel& model, const char* name, bool ranged)
{
    Motion& attack = model.GetMotionTree().GetOrCreate(KeyFromName("attack"));
    if (!ranged) {
        if (Inv::Resource* swing = model.GetEvents().AddEvent((std::string(name) + "_swing").c_str())) {
            ra::EventData& data = *swing->GetDataAs<ra::EventData>();
            data.AddParam("fx", "zubr_shell_streak");
            data.AddParam("marker", "weapon");
            attack.AddEvent(swing, 0.0f);
        }
        return;
    }
    if (Inv::Resource* bolt = model.GetEvents().AddEvent((std::string(name) + "_bolt").c_str())) {
        ra::EventData& data = *bolt->GetDataAs<ra::EventData>();
        data.AddParam("fx", "zubr_lightning");
        data.AddParam("marker", "weapon");
        data.AddParam("fx_other", "target");
        data.AddParam("fx_target_group_name", "target");
        data.AddParam("fx_transform", "self_to_other");
        data.AddParam("fx_length", "distance");
        attack.AddEvent(bolt, 0.0f);
    }
    if (Inv::Resource* flash = model.GetEvents().AddEvent((std::string(name) + "_flash").c_str())) {
        ra::EventData& data = *flash->GetDataAs<ra::EventData>();
        data.AddParam("fx", "zubr_muzzle_light");
        data.AddParam("marker", "weapon");
        data.AddParam("fx_orphan", "true");
        attack.AddEvent(flash, 0.0f);
    }
}

bool MakeUnit(const char* name, float height, uint32_t colour, bool ranged)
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
    Inv::Resource* shader = MakeBodyShader(key + "/body", base + "_body.tga", colour);
    if (!shader) return false;
    const float w = 0.25f * height;
    Inv::Resource* mesh = MakeBoxMesh(key + "/body",
                                      {{{-w, -0.5f * height, -w}, {w, 0.3f * height, w}},
                                       {{-0.6f * w, 0.3f * height, -0.6f * w}, {0.6f * w, 0.5f * height, 0.6f * w}}},
                                      shader, true);
    std::unique_ptr<RenderModel> model = MakeModel(key, mesh, 1, std::move(bones));
    // Views of the unit from in front of it at the height of its chest,
    // turned half round to look back at it: the army painter's of the
    // warrior (4 away) and the war gear and commander screens' preview of
    // either ("wargear_cam", 2.5 heights away).
    const auto frontCamera = [height](const char* cameraName, float distance) {
        ModelCamera camera;
        camera.nameKey = KeyFromName(cameraName).value;
        camera.position[1] = 0.5f * height;
        camera.position[2] = distance;
        camera.extra[1] = 0.5f * height; // the point looked at
        camera.orientation[1] = 1.0f;
        camera.orientation[3] = 0.0f;
        camera.fov = 0.8f;
        camera.nearDistance = 0.2f;
        camera.farDistance = 100.0f;
        return camera;
    };
    std::vector<ModelCamera> cameras;
    if (std::string(name) == "zubr_warrior") cameras.push_back(frontCamera("army_painter_camera", 4.0f));
    cameras.push_back(frontCamera("wargear_cam", 2.5f * height));
    model->ResizeCameras(static_cast<int32_t>(cameras.size()));
    for (size_t i = 0; i < cameras.size(); ++i) model->SetCamera(static_cast<int32_t>(i), cameras[i]);
    model->ResizeMarkers(1);
    ModelMarker weapon;
    weapon.nameKey = KeyFromName("weapon").value;
    weapon.parentKey = KeyFromName("spine").value;
    weapon.transform.m[3][0] = w;
    model->SetMarker(0, weapon);

    // Four anims and motions, the actions over them and a footstep event on
    // walking. "die" plays once and holds its end.
    Inv::Resource* step = model->GetEvents().AddEvent((std::string(name) + "_footstep").c_str());
    if (step) step->GetDataAs<ra::EventData>()->AddParam("sound", "footstep");
    struct MotionDef {
        const char* name;
        Pose pose;
        int32_t looping;
    };
    // "rear" is the attack's pose played once: a unit rears on a mission
    // script's cue and goes back to what it did.
    const MotionDef motions[5] = {{"idle", Pose::Idle, 1},
                                  {"walk", Pose::Walk, 1},
                                  {"attack", Pose::Attack, 1},
                                  {"die", Pose::Die, 2},
                                  {"rear", Pose::Attack, 0}};
    Motion* made[5] = {};
    for (int m = 0; m < 5; ++m) {
        Inv::Resource* anim = MakeAnim(key + "/" + motions[m].name, skeleton, motions[m].pose, SliceKey(*model));
        auto entry = std::make_unique<AnimListEntry>(skeleton.GetCount(), 0, 1);
        entry->SetAnim(anim);
        entry->SetControlMap(0, 0);
        anim->Release();
        const int32_t index = model->GetAnimList()->Add(std::move(entry), true);
        Motion& motion = model->GetMotionTree().GetOrCreate(KeyFromName(motions[m].name));
        motion.SetLoopingMode(motions[m].looping);
        motion.AddAnim(&model->GetAnimList()->GetEntry(index));
        if (motions[m].pose == Pose::Walk && step) {
            motion.AddEvent(step, 0.25f);
            motion.AddEvent(step, 0.75f);
        }
        made[m] = &motion;
    }
    struct ActionDef {
        const char* name;
        int motion;
    };
    // The melee visuals play the blows of a hand-to-hand fight as
    // "Melee_Attack" (striking) and "Melee_Damage" (taking one).
    // The menus' scenes play "frontend_ui" (main menu) and
    // "frontend_campaign" (campaign menu), the army painter's preview
    // "fontend_ui" (its own name for it) and the race selection's model
    // widget "default" (action names match case exactly): the unit idles
    // there.
    const ActionDef actions[12] = {
        {"idle", 0},         {"move", 1},         {"Default", 0}, {"attack", 2},      {"die", 3},
        {"Melee_Attack", 2}, {"Melee_Damage", 0}, {"rear", 4},    {"frontend_ui", 0}, {"frontend_campaign", 0},
        {"fontend_ui", 0},   {"default", 0}};
    for (const ActionDef& def : actions) {
        ActionSlot& action = model->GetActionList().AddNew();
        action.SetName(KeyFromName(def.name));
        action.AddMotion(made[def.motion], 3, nullptr);
    }
    // The war gear screens' preview sets the sample war gear's slots as
    // string variables; a clause on each slot (it holds more than its "off"
    // piece, which it starts with) gives every instance the variable.
    const std::pair<const char*, const char*> gearSlots[3] = {
        {"head", "helm_off"}, {"back", "cloak_off"}, {"hand", "staff_off"}};
    for (const auto& [slot, off] : gearSlots) {
        ra::Clause* clause = model->GetClauseList().FindOrCreate(KeyFromName((std::string(slot) + "_gear").c_str()),
                                                                 ra::VariableType_String);
        clause->SetVariable(KeyFromName(slot));
        clause->SetComparison(ra::Comparison_NotEqual);
        clause->SetStringValue(KeyFromName(off));
        clause->SetStringDefault(KeyFromName(off));
    }
    AddEffectEvents(*model, name);
    AttachScorchEvent(*model, name);
    AddStrikeEvents(*model, name, ranged);
    model->GetAnimList()->RebuildAnimatedShaders();
    return SaveModel(*model, base, true);
}

// The totem: a building that strikes from afar. One bone, its two boxes
// (a base and a pole) hanging from it, the weapon marker at the top of the
// pole; it stands still in every motion ("idle" and "attack", the actions
// the simulation pushes over them, "die" standing as it is), and its strike
// throws a bolt with a flash and scorches the ground under what it strikes.
bool MakeTotem(uint32_t colour)
{
    const char* name = "zubr_totem";
    const std::string base = std::string("Art/EBPs/") + name;
    const std::string key = std::string("art/ebps/") + name;
    auto bones = std::make_unique<BoneList>(1);
    bones->SetNameKey(0, KeyFromName("root").value);
    bones->ComputeBindTransforms();
    const BoneList& skeleton = *bones;
    Inv::Resource* shader = MakeBodyShader(key + "/body", base + "_body.tga", colour);
    if (!shader) return false;
    Inv::Resource* mesh = MakeBoxMesh(
        key + "/body", {{{-1.0f, 0.0f, -1.0f}, {1.0f, 0.5f, 1.0f}}, {{-0.3f, 0.5f, -0.3f}, {0.3f, 4.0f, 0.3f}}}, shader,
        true);
    std::unique_ptr<RenderModel> model = MakeModel(key, mesh, 0, std::move(bones));
    model->ResizeMarkers(1);
    ModelMarker weapon;
    weapon.nameKey = KeyFromName("weapon").value;
    weapon.parentKey = KeyFromName("root").value;
    weapon.transform.m[3][1] = 4.0f;
    model->SetMarker(0, weapon);

    const char* motions[2] = {"idle", "attack"};
    Motion* made[2] = {};
    for (int m = 0; m < 2; ++m) {
        Inv::Resource* anim = MakeAnim(key + "/" + motions[m], skeleton, Pose::Idle, SliceKey(*model));
        auto entry = std::make_unique<AnimListEntry>(skeleton.GetCount(), 0, 1);
        entry->SetAnim(anim);
        entry->SetControlMap(0, 0);
        anim->Release();
        const int32_t index = model->GetAnimList()->Add(std::move(entry), true);
        Motion& motion = model->GetMotionTree().GetOrCreate(KeyFromName(motions[m]));
        motion.SetLoopingMode(1);
        motion.AddAnim(&model->GetAnimList()->GetEntry(index));
        made[m] = &motion;
    }
    const std::pair<const char*, int> actions[6] = {{"idle", 0}, {"Default", 0},     {"attack", 1},
                                                    {"die", 0},  {"frontend_ui", 0}, {"frontend_campaign", 0}};
    for (const auto& [action, motion] : actions) {
        ActionSlot& slot = model->GetActionList().AddNew();
        slot.SetName(KeyFromName(action));
        slot.AddMotion(made[motion], 3, nullptr);
    }
    AddScorchEvent(*model, name);
    AttachScorchEvent(*model, name);
    AddStrikeEvents(*model, name, true);
    model->GetAnimList()->RebuildAnimatedShaders();
    return SaveModel(*model, base, true);
}

bool MakeStatic(const char* base, const std::vector<Box>& boxes, uint32_t colour, bool inward = false)
{
    std::string key = base;
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    Inv::Resource* shader = MakeColourShader(key + "/body", colour);
    Inv::Resource* mesh = MakeBoxMesh(key + "/body", boxes, shader, false, inward);
    std::unique_ptr<RenderModel> model = MakeModel(key, mesh, -1, nullptr);
    return SaveModel(*model, base, false);
}

// A front-end scene model: a stage of boxes hanging from its one bone,
// the cameras it is viewed through and the markers where other models
// stand (at the given points on the stage). Its actions (and "Default")
// play a still motion that shows the stage.
struct SceneCamera {
    const char* name;
    float position[3];
    float pitch; // radians, down toward the stage
};
struct SceneMarker {
    const char* name;
    float position[3];
};
constexpr float kSceneCameraLoop = 8.0f;
constexpr float kSceneDolly = 1.5f;
bool MakeSceneModel(const char* base, const std::vector<Box>& boxes, uint32_t colour,
                    const std::vector<const char*>& actions, const std::vector<SceneCamera>& cameras,
                    const std::vector<SceneMarker>& markers)
{
    std::string key = base;
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto bones = std::make_unique<BoneList>(1);
    bones->SetNameKey(0, KeyFromName("root").value);
    bones->ComputeBindTransforms();
    const BoneList& skeleton = *bones;
    Inv::Resource* shader = MakeColourShader(key + "/stage", colour);
    Inv::Resource* mesh = MakeBoxMesh(key + "/stage", boxes, shader);
    std::unique_ptr<RenderModel> model = MakeModel(key, mesh, 0, std::move(bones));
    model->ResizeCameras(static_cast<int32_t>(cameras.size()));
    for (size_t i = 0; i < cameras.size(); ++i) {
        ModelCamera camera;
        camera.nameKey = KeyFromName(cameras[i].name).value;
        for (int k = 0; k < 3; ++k) camera.position[k] = cameras[i].position[k];
        // Turned half round about y to look along -z (toward the front the
        // scenes' background light falls on), then tipped down by the pitch.
        camera.orientation[1] = std::cos(0.5f * cameras[i].pitch);
        camera.orientation[2] = -std::sin(0.5f * cameras[i].pitch);
        camera.orientation[3] = 0.0f;
        camera.fov = 0.9f;
        camera.nearDistance = 0.5f;
        camera.farDistance = 200.0f;
        model->SetCamera(static_cast<int32_t>(i), camera);
    }
    model->ResizeMarkers(static_cast<int32_t>(markers.size()));
    for (size_t i = 0; i < markers.size(); ++i) {
        ModelMarker marker;
        marker.nameKey = KeyFromName(markers[i].name).value;
        marker.parentKey = KeyFromName("root").value;
        for (int k = 0; k < 3; ++k) marker.transform.m[3][k] = markers[i].position[k];
        model->SetMarker(static_cast<int32_t>(i), marker);
    }
    Inv::Resource* anim = MakeAnim(key + "/still", skeleton, Pose::Idle, SliceKey(*model));
    if (!cameras.empty()) {
        // The first camera's path: it moves in toward the stage by
        // kSceneDolly over half of kSceneCameraLoop seconds and back again.
        Anim& still = *anim->GetDataAs<Anim>();
        still.SetDuration(kSceneCameraLoop);
        still.SetFrameCount(static_cast<int32_t>(kSceneCameraLoop * 30.0f));
        still.ResizeCameraChannels(1);
        still.SetCameraChannelName(0, KeyFromName(cameras[0].name).value);
        auto path = AnimStaticNew<SmallPositionKeys>();
        const float* p = cameras[0].position;
        // Key times are fractions of the anim's duration.
        path->PushBack(PositionKey{0.0f, p[0], p[1], p[2]});
        path->PushBack(PositionKey{0.5f, p[0], p[1], p[2] - kSceneDolly});
        path->PushBack(PositionKey{1.0f, p[0], p[1], p[2]});
        still.SetCameraPositionKeys(0, std::move(path));
    }
    auto entry = std::make_unique<AnimListEntry>(skeleton.GetCount(), static_cast<int32_t>(cameras.size()), 1);
    entry->SetAnim(anim);
    entry->SetControlMap(0, 0);
    anim->Release();
    const int32_t index = model->GetAnimList()->Add(std::move(entry), true);
    Motion& motion = model->GetMotionTree().GetOrCreate(KeyFromName("still"));
    motion.SetLoopingMode(1);
    motion.AddAnim(&model->GetAnimList()->GetEntry(index));
    std::vector<const char*> names = actions;
    names.push_back("Default");
    for (const char* action : names) {
        ActionSlot& slot = model->GetActionList().AddNew();
        slot.SetName(KeyFromName(action));
        slot.AddMotion(&motion, 3, nullptr);
    }
    model->GetAnimList()->RebuildAnimatedShaders();
    return SaveModel(*model, base, true);
}

// The menus' scenes: a stage with a back wall (toward -z) and two pillars,
// seen from the front (+z; the race model of the main menu stands at the
// centre); the campaign menu's stage has two markers per side, the
// order's on the viewer's left and the disorder's on the right.
bool MakeFrontEndScenes()
{
    const std::vector<Box> stage = {{{-8.0f, -0.3f, -7.0f}, {8.0f, 0.0f, 3.0f}},
                                    {{-8.0f, 0.0f, -7.0f}, {8.0f, 6.0f, -6.0f}},
                                    {{-5.0f, 0.0f, -4.3f}, {-4.2f, 5.0f, -3.5f}},
                                    {{4.2f, 0.0f, -4.3f}, {5.0f, 5.0f, -3.5f}}};
    const std::vector<SceneCamera> mainCameras = {{"camera_front", {0.0f, 3.2f, 11.0f}, 0.16f},
                                                  {"camera_side", {2.0f, 3.0f, 10.5f}, 0.16f}};
    bool ok = MakeSceneModel("Art/UI/3D_Models/Main_Menu", stage, 0xFF9A8462u, {"frontend_ui"}, mainCameras, {});
    const std::vector<SceneCamera> campaignCameras = {{"camera_wide", {0.0f, 3.5f, 11.0f}, 0.2f}};
    const std::vector<SceneMarker> markers = {{"order_1", {-3.0f, 0.0f, -1.0f}},
                                              {"order_2", {-1.6f, 0.0f, -2.5f}},
                                              {"disorder_1", {3.0f, 0.0f, -1.0f}},
                                              {"disorder_2", {1.6f, 0.0f, -2.5f}}};
    ok = MakeSceneModel("Art/UI/3D_Models/Campaign_Menu", stage, 0xFF6A7484u, {"frontend_campaign"}, campaignCameras,
                        markers) &&
         ok;
    return ok;
}

// The sample campaign's map (Mods/Zubr): a flat plain seen from above at
// a slant, with the cannon marker "mrkr_<territory>_cmd" at the middle of
// each territory; one thin overlay model per territory (the map view tints
// each in its owner's colour), the four quarters of the plain; and the
// plain as its one planet, whose camera the map zooms through
// ("camera_in", "camera_out", played on the planet's territories too).
// The map's arrival plays "die" on all of them.
bool MakeCampaignMap()
{
    struct Territory {
        const char* model;
        const char* marker;
        float x0, z0, x1, z1;
    };
    const Territory territories[] = {
        {"Art/UI/3D_Models/Territory_Ford", "mrkr_ford_cmd", -6.0f, 0.1f, -0.1f, 4.0f},
        {"Art/UI/3D_Models/Territory_Meadow", "mrkr_meadow_cmd", 0.1f, 0.1f, 6.0f, 4.0f},
        {"Art/UI/3D_Models/Territory_Ridge", "mrkr_ridge_cmd", -6.0f, -4.0f, -0.1f, -0.1f},
        {"Art/UI/3D_Models/Territory_Ashfall", "mrkr_ashfall_cmd", 0.1f, -4.0f, 6.0f, -0.1f},
    };
    const std::vector<SceneCamera> mapCameras = {{"camera_map", {0.0f, 9.0f, 9.0f}, 0.75f}};
    std::vector<SceneMarker> markers;
    bool ok = true;
    for (const Territory& t : territories) {
        const float mid[3] = {0.5f * (t.x0 + t.x1), 0.05f, 0.5f * (t.z0 + t.z1)};
        markers.push_back({t.marker, {mid[0], mid[1], mid[2]}});
        ok = MakeSceneModel(t.model, {{{t.x0, 0.0f, t.z0}, {t.x1, 0.05f, t.z1}}}, 0xFFFFFFFFu,
                            {"default", "camera_in", "camera_out", "die"}, {}, {}) &&
             ok;
    }
    ok = MakeSceneModel("Art/UI/3D_Models/Zubr_Map", {{{-6.5f, -0.3f, -4.5f}, {6.5f, 0.0f, 4.5f}}}, 0xFF5E7A3Cu,
                        {"default", "die"}, mapCameras, markers) &&
         ok;
    const std::vector<SceneCamera> planetCameras = {{"camera_planet", {0.0f, 6.0f, 6.0f}, 0.75f}};
    ok = MakeSceneModel("Art/UI/3D_Models/zubr_plain", {{{-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}}}, 0xFF5E7A3Cu,
                        {"default", "camera_in", "camera_out", "die"}, planetCameras, {}) &&
         ok;
    return ok;
}

// The sky: a box of half extents 100 x 100 around the eye (the terrain
// scales it to the scenario's sky radius), sky blue, its faces turned in
// towards the eye inside it.
bool MakeSky()
{
    return MakeStatic("Art/EBPs/Environment/Skies/zubr_sky", {{{-100.0f, -30.0f, -100.0f}, {100.0f, 120.0f, 100.0f}}},
                      0xFF87B5E0u, true);
}

// The water set "GenericWaves": four 16 x 16 frames of a ripple moving
// along x, and six 8 x 8 faces of sky blue fading to white at the horizon.
bool MakeWaterSet(const std::filesystem::path& root)
{
    const std::string folder = "Art/Scenarios/Textures/Water/GenericWaves/";
    std::filesystem::create_directories(root / folder);
    bool ok = true;
    for (int frame = 0; frame < 4; ++frame) {
        ImageRGBA32 wave;
        wave.Create(16, 16, true);
        for (uint32_t y = 0; y < 16; ++y) {
            for (uint32_t x = 0; x < 16; ++x) {
                const float phase = 6.2831853f * (static_cast<float>(x) + 4.0f * frame) / 16.0f;
                const auto shade = static_cast<uint8_t>(200.0f + 40.0f * std::sin(phase + 0.4f * y));
                MathPrim::Colour& pixel = wave.At(x, y);
                pixel.r = static_cast<uint8_t>(shade / 2);
                pixel.g = static_cast<uint8_t>(shade * 3 / 4);
                pixel.b = shade;
                pixel.a = 255;
            }
        }
        const std::string name = "DATA:" + folder + "wave" + std::to_string(frame) + ".tga";
        ok = SaveImageFile(name.c_str(), wave) && ok;
    }
    for (int face = 0; face < 6; ++face) {
        ImageRGBA32 sky;
        sky.Create(8, 8, true);
        for (uint32_t y = 0; y < 8; ++y) {
            for (uint32_t x = 0; x < 8; ++x) {
                const auto fade = static_cast<uint8_t>(face == 3 ? 255 : 135 + 15 * y); // face 3 looks down
                MathPrim::Colour& pixel = sky.At(x, y);
                pixel.r = fade;
                pixel.g = static_cast<uint8_t>(std::min(255, fade + 40));
                pixel.b = 255;
                pixel.a = 255;
            }
        }
        const std::string name = "DATA:" + folder + "sky" + std::to_string(face) + ".tga";
        ok = SaveImageFile(name.c_str(), sky) && ok;
    }
    std::ofstream set(root / folder / "water_set.lua", std::ios::binary);
    set << "-- The sample maps' water: a slow ripple, pale blue and half opaque.\n"
           "speed = 0.125\n"
           "colour = { 90, 140, 200, 160 }\n"
           "repeats = 0.05\n"
           "files = { \"wave0.tga\", \"wave1.tga\", \"wave2.tga\", \"wave3.tga\" }\n"
           "reflect = { \"sky0.tga\", \"sky1.tga\", \"sky2.tga\", \"sky3.tga\", \"sky4.tga\", \"sky5.tga\" }\n";
    ok = static_cast<bool>(set) && ok;
    std::printf("%s %swater_set.lua\n", ok ? "wrote" : "FAILED", folder.c_str());
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: MakeSampleModels <data folder>\n");
        return 2;
    }
    const std::filesystem::path root = argv[1];
    std::filesystem::create_directories(root / "Art" / "EBPs" / "Environment" / "Skies");
    std::filesystem::create_directories(root / "Art" / "UI" / "3D_Models");
    if (!FilePath::AddAlias("data", "sample models", 100, FilePathHD::Create(root.string().c_str(), 3))) {
        std::fprintf(stderr, "cannot use %s\n", argv[1]);
        return 1;
    }
    vx::DriverDesc null;
    null.name = "Null";
    vxOpenDevice(&null);
    MathBox::Initialize(true, MathBox::kVersion);
    Inv::Warehouse::Setup();
    bool ok = MakeUnit("zubr_warrior", 2.0f, 0xFF8A5A2Bu, false);
    ok = MakeUnit("zubr_scout", 1.6f, 0xFF6B8E23u, true) && ok;
    ok = MakeTotem(0xFF704214u) && ok;
    ok = MakeStatic("Art/EBPs/zubr_tree",
                    {{{-0.2f, 0.0f, -0.2f}, {0.2f, 2.0f, 0.2f}}, {{-1.2f, 2.0f, -1.2f}, {1.2f, 4.5f, 1.2f}}},
                    0xFF2E6B30u) &&
         ok;
    ok = MakeSky() && ok;
    ok = MakeFrontEndScenes() && ok;
    ok = MakeCampaignMap() && ok;
    ok = MakeWaterSet(root) && ok;
    Inv::Warehouse::Shutdown();
    MathBox::Shutdown();
    vxDestroyDevice();
    return ok ? 0 : 1;
}
