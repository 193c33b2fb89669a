/*
 * Counts what loaded models are made of and writes the counts as CSV rows; it also owns the one
 * global manager object, which the dump does not consult. BlueprintDump takes the warehouse's
 * listing, looks up each blueprint by name and passes its model to WriteModelStats, which gets its
 * numbers from CountBlueprintModelStats. Resources are held with AddRef while their data is read
 * and released right after, so each such stretch must reach its Release.
 */
#include "Src/Lua/BlueprintManager.h"

#include "Cross/RenderAnim/Anim.h"
#include "Cross/RenderAnim/AnimList.h"
#include "Cross/RenderAnim/AnimatorBlueprint.h"
#include "Cross/RenderAnim/BoneList.h"
#include "Cross/RenderAnim/MeshGroup.h"
#include "Cross/RenderAnim/RenderModel.h"
#include "Cross/RenderAnim/Shader.h"
#include "Engine/Util/Dictionary.h"
#include "Engine/Util/Inventory.h"
#include "Engine/Util/LogFile.h"
#include "math/StringHash.h"

#include <cstdint>
#include <memory>
#include <string>

namespace {

// Null before Create and after Destroy. Instance hands out the bare pointer, which goes stale on
// Destroy or on a further Create.
std::unique_ptr<BlueprintManager> g_blueprintManager;

// Has to match the type name in the warehouse's listing, apart from case; otherwise the dump
// writes the header alone.
constexpr const char* kBlueprintTypeName = "Animator Blueprint";

// Whether some anim of the list drives the bone: the entry maps the bone to
// a channel of its anim and that channel's active byte is set. Maps and
// channels are checked against their sizes, as an entry may be a
// placeholder without anim.
bool IsBoneDriven(const AnimList& anims, int32_t bone)
{
    for (int32_t i = 0; i < anims.GetCount(); ++i) {
        const AnimListEntry& entry = anims.GetEntry(i);
        const Anim* anim = entry.GetAnim();
        // A map shorter than the skeleton says nothing about this bone, so the search moves on to
        // the next anim. The caller counts bones from 0, so only the upper end is checked.
        if (anim == nullptr || bone >= entry.GetBoneCount()) continue;
        const int32_t channel = entry.GetBoneMap(bone);
        if (channel < 0 || channel >= anim->GetBoneChannelCount()) continue;
        if (anim->GetBoneChannelActive(channel) != 0) return true;
    }
    return false;
}

// Whether the material's shader has a texture in one of the channels 1 to 5.
bool HasTexturedExtraChannel(const GroupMaterial& material)
{
    Inv::Resource* holder = material.shader;
    if (holder == nullptr) return false;
    // The reference keeps the shader's data in place while it is read. There is no return before
    // the Release, so the count stays balanced.
    holder->AddRef();
    bool textured = false;
    // The cast gives null for absent data as well as for data of another type; both count as
    // untextured.
    if (const auto* shader = dynamic_cast<const Shader*>(holder->GetData())) {
        for (int32_t channel = 1; channel <= 5 && !textured; ++channel) {
            textured = shader->GetChannelTexture(channel) != nullptr;
        }
    }
    holder->Release();
    return textured;
}

// The name as one CSV field.
std::string CsvField(const char* text)
{
    // A model may have no name; a null pointer must not reach the string constructor, so it
    // becomes an empty field.
    const std::string value = text ? text : "";
    if (value.find_first_of(",\"\r\n") == std::string::npos) return value;
    std::string quoted = "\"";
    for (char c : value) {
        // Doubles an inner quote: a"b,c is written as "a""b,c".
        if (c == '"') quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

} // namespace

void BlueprintManager::Create()
{
    // Calling this again replaces the manager: the new one is built first, then the old one is
    // deleted.
    g_blueprintManager = std::make_unique<BlueprintManager>();
}

void BlueprintManager::Destroy()
{
    g_blueprintManager.reset();
}

BlueprintManager* BlueprintManager::Instance()
{
    return g_blueprintManager.get();
}

void BlueprintManagerUnload()
{
    BlueprintManager::Destroy();
}

BlueprintModelStats CountBlueprintModelStats(const RenderModel& model)
{
    BlueprintModelStats stats;
    if (const MeshGroup* group = model.GetMeshGroup()) {
        stats.meshes = group->GetSliceCount();
        for (int32_t slice = 0; slice < group->GetSliceCount(); ++slice) {
            // The order of the tests matters, as a slice can have both skin pairs and a link bone.
            // Each slice lands in exactly one group, so skinned + linked + free equals meshes.
            if (group->GetSkinPairCount(slice) > 0) {
                ++stats.skinned;
            } else if (group->GetSliceBone(slice) != -1) {
                ++stats.linked;
            } else {
                ++stats.free;
            }
        }
        stats.lowPolys = group->GetPolygonTotal(0);
        stats.highPolys = group->GetPolygonTotal(1);
        stats.shaders = group->GetMaterialCount();
        for (int32_t material = 0; material < group->GetMaterialCount(); ++material) {
            if (HasTexturedExtraChannel(group->GetMaterial(material))) ++stats.multiChannelShaders;
        }
    }
    const AnimList* anims = model.GetAnimList();
    if (anims != nullptr) {
        for (int32_t i = 0; i < anims->GetCount(); ++i) {
            // An entry without a valid source key belongs to the model itself; any other key names
            // the file it came from.
            if (anims->GetEntry(i).GetSourceKey() == Dictionary::Key::INVALID.value) {
                ++stats.localAnims;
            } else {
                ++stats.xrefAnims;
            }
        }
    }
    if (const BoneList* skeleton = model.GetSkeleton()) {
        stats.bones = skeleton->GetCount();
        int driven = 0;
        if (anims != nullptr) {
            for (int32_t bone = 0; bone < skeleton->GetCount(); ++bone) {
                if (IsBoneDriven(*anims, bone)) ++driven;
            }
        }
        // Without an anim list nothing is driven and every bone counts as unused. With 40 bones of
        // which 32 are driven, the result is 8.
        stats.unusedBones = stats.bones - driven;
    }
    stats.markers = model.GetMarkerCount();
    return stats;
}

void WriteModelStats(const RenderModel& model, LogFile& file)
{
    const BlueprintModelStats s = CountBlueprintModelStats(model);
    // The arguments must keep the column order of kBlueprintDumpHeader, as nothing checks one
    // against the other. The quoted name is a temporary that lives until the call ends, so its
    // c_str() stays valid.
    file.printf("%s,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d", CsvField(model.GetName()).c_str(), s.meshes, s.skinned,
                s.linked, s.free, s.localAnims, s.xrefAnims, s.bones, s.unusedBones, s.markers, s.lowPolys, s.highPolys,
                s.shaders, s.multiChannelShaders);
}

void BlueprintDump()
{
    Inv::DumpInfo info;
    // Without a warehouse the listing stays empty, so no type is found below and Instance() is not
    // called again.
    if (Inv::Warehouse::IsSetup()) Inv::Warehouse::Instance().Dump(info);

    LogFile file;
    // Rows written to a file that did not open are dropped: the dump goes on.
    file.CreateWithName(LogFile::MakeFilename("blueprintdump", "csv").c_str(), true, false);
    file.printf("%s", kBlueprintDumpHeader);

    // Points into info.types, so the listing must not change while the rows are written.
    const Inv::DumpInfo::Type* blueprints = nullptr;
    for (const Inv::DumpInfo::Type& type : info.types) {
        if (StrEqualsNoCase(type.typeName.c_str(), kBlueprintTypeName)) {
            blueprints = &type;
            break;
        }
    }
    if (blueprints != nullptr) {
        const AnimatorBlueprintTypeInfo& type = AnimatorBlueprintTypeInfo::Instance();
        Inv::Warehouse& warehouse = Inv::Warehouse::Instance();
        for (const Inv::DumpInfo::Item& item : blueprints->resources) {
            // Found, never fetched: a dump must not load (or substitute) a
            // blueprint, and a hidden one is not the one its name would find.
            if (item.hidden) continue;
            Inv::Resource* holder = warehouse.FindNamedResource(item.name.c_str(), type);
            // Skipping here is balanced because no reference has been taken yet.
            if (holder == nullptr || holder->GetData() == nullptr) continue;
            holder->AddRef();
            const auto* blueprint = dynamic_cast<const AnimatorBlueprint*>(holder->GetData());
            // The model is a resource of its own, so it gets its own reference and is released
            // before the blueprint that names it.
            Inv::Resource* modelHolder = blueprint ? blueprint->GetModel() : nullptr;
            if (modelHolder != nullptr) {
                modelHolder->AddRef();
                if (const auto* model = dynamic_cast<const RenderModel*>(modelHolder->GetData())) {
                    WriteModelStats(*model, file);
                }
                modelHolder->Release();
            }
            holder->Release();
        }
    }
    file.Close();
}
