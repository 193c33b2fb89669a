/*
 * Builds the visual side of an entity from a warehouse name: a counted render model, plus
 * attributes from the first Lua file that opens. A fetch runs from LoadAnimatorBlueprint or
 * FindAnimatorBlueprint through HoldAnimatorBlueprint to the warehouse, with the type info here
 * supplying name translation and loading. References are counted by hand, so whoever stores a
 * resource pointer pairs one AddRef with one Release.
 */
#include "Cross/RenderAnim/AnimatorBlueprint.h"

#include "Cross/RenderAnim/RenderModel.h"

#include "Engine/Debug/Debug.h"
#include "Engine/File/FilePath.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Script/LuaConfigHelpers.h"
#include "Engine/Script/LuaConfigSave.h"
#include "Engine/File/ByteStream.h"

#include <cstring>
#include <string>
#include <utility>

AnimatorBlueprint::AnimatorBlueprint(std::string modelPath) : m_modelPath(std::move(modelPath)) {}

AnimatorBlueprint::~AnimatorBlueprint()
{
    // Gives back the reference Create took; the pointer stays null when the warehouse had no
    // model.
    if (m_model) m_model->Release();
}

std::unique_ptr<AnimatorBlueprint> AnimatorBlueprint::Create(const char* resourceName)
{
    const std::string name = resourceName ? resourceName : "";
    auto blueprint = std::make_unique<AnimatorBlueprint>(name);
    blueprint->m_model = Inv::Warehouse::Instance().GetResource(name.c_str(), RenderModelTypeInfo::Instance());
    if (blueprint->m_model) blueprint->m_model->AddRef();
    // In "Art/EBPs/Tank" the last separator is at index 8, so the name starts at 9, "Tank". A name
    // without a separator is used whole.
    const size_t slash = name.find_last_of("/\\:");
    blueprint->SetName(slash == std::string::npos ? name.c_str() : name.c_str() + slash + 1);
    // The result is dropped on purpose: a blueprint without a readable attribute file is still
    // returned, with an empty map.
    LoadAttributes(*blueprint, name.c_str());
    return blueprint;
}

const RenderModel* AnimatorBlueprint::GetRenderModel() const
{
    // A held resource may have no data, so both are checked before the cast.
    return m_model && m_model->GetData() ? m_model->GetDataAs<RenderModel>() : nullptr;
}

const EventList* AnimatorBlueprint::GetEvents() const
{
    const RenderModel* model = GetRenderModel();
    return model ? &model->GetEvents() : nullptr;
}

bool AnimatorBlueprint::LoadAttributes(AnimatorBlueprint& blueprint, const char* name)
{
    const std::string modelFile = std::string("DATA:") + (name ? name : "") + ".SGM";
    // The buffers below hold kMaxPath characters including the terminator, so a name of exactly
    // that length is already too long.
    if (modelFile.size() >= FilePath::kMaxPath) return false; // no file of ours has such a name
    char drive[FilePath::kMaxPath];
    char folder[FilePath::kMaxPath];
    char file[FilePath::kMaxPath];
    // The .SGM ending is split off and dropped; only drive, folder and file name go into the
    // candidates.
    FilePath::SplitPath(modelFile.c_str(), drive, folder, file, nullptr);
    char own[FilePath::kMaxPath];
    char folderDefaults[FilePath::kMaxPath];
    FilePath::MakePath(own, drive, folder, file, "LUA");
    FilePath::MakePath(folderDefaults, drive, folder, "DefaultSimVisAttributes", "LUA");

    std::string path;
    ByteStreamProxy stream;
    for (const char* candidate :
         {static_cast<const char*>(own), static_cast<const char*>(folderDefaults), kDefaultAttributesPath}) {
        // The search ends at the first file that opens. If that one then fails to parse, the later
        // candidates are not tried.
        stream = FilePath::OpenStream(candidate, FilePath::Mode_Read);
        if (stream) {
            path = candidate;
            break;
        }
    }
    if (!stream) return false;

    LuaConfig attributes("simvis");
    // Parses into a separate config, so a failure returns before the blueprint's map has been
    // touched.
    if (!LuaConfigSave::LoadLua(attributes, *stream)) {
        dbWarningf(DB_CODE("ANIM"), "RENDER ANIM -- '%s': Unable to read the attributes '%s': %s", name ? name : "",
                   path.c_str(), attributes.GetLastError().c_str());
        return false;
    }
    GameAttributeMap& map = blueprint.m_attributes;
    // Cleared only after a good parse. On a reload, values missing from the new file disappear,
    // even when it has neither table.
    map.Clear();
    if (attributes.GetType("simvis_attributes") == LuaConfig::TypeTable) {
        // The look-ups inside the loop are relative to the pushed table. It must be popped before
        // the strings table is looked up, since that stands beside it, not within it.
        attributes.PushTable("simvis_attributes");
        for (auto it = attributes.IterateBegin(); it != attributes.IterateEnd(); ++it) {
            float value = 0.0f;
            // An entry that does not read as a number is skipped and the rest still load.
            if (LCGetFloat(attributes, it.GetName(), value)) map.SetFloat(it.GetName(), value);
        }
        attributes.PopTable();
    }
    if (attributes.GetType("simvis_attributes_strings") == LuaConfig::TypeTable) {
        attributes.PushTable("simvis_attributes_strings");
        for (auto it = attributes.IterateBegin(); it != attributes.IterateEnd(); ++it) {
            std::string value;
            if (LCGetString(attributes, it.GetName(), value)) map.SetString(it.GetName(), value.c_str());
        }
        attributes.PopTable();
    }
    blueprint.m_attributesPath = path;
    return true;
}

const AnimatorBlueprintTypeInfo& AnimatorBlueprintTypeInfo::Instance()
{
    static const AnimatorBlueprintTypeInfo type;
    return type;
}

const char* AnimatorBlueprintTypeInfo::GetTypeName() const
{
    return "Animator Blueprint";
}

void AnimatorBlueprintTypeInfo::TranslateName(char* dst, const char* src) const
{
    InvUtil::TranslateResourceName(dst, src, false, true);
}

bool AnimatorBlueprintTypeInfo::GetFlag() const
{
    return true;
}

std::unique_ptr<Inv::NamedResource> AnimatorBlueprintTypeInfo::CreateSubstitute(const char* /*name*/) const
{
    // Calls Create directly and ignores the requested name, so each failed name gets a blueprint
    // object of its own, made from the same model path.
    std::unique_ptr<AnimatorBlueprint> missing = AnimatorBlueprint::Create(AnimatorBlueprint::kMissingModel);
    if (!missing) dbFatalf("Unable to load Missing Model!");
    return missing;
}

std::unique_ptr<Inv::NamedResource> AnimatorBlueprintTypeInfo::LoadByName(const char* name) const
{
    // A name without a file part names no model.
    if (!name || !*name || name[std::strlen(name) - 1] == '/') return nullptr;
    return AnimatorBlueprint::Create(name);
}

AnimatorBlueprintTypeInfo::~AnimatorBlueprintTypeInfo() = default;

namespace {

// The holder takes its new blueprint before it lets go of the old one, so
// that refilling it with the one it holds never leaves that one unheld.
void HoldAnimatorBlueprint(Inv::Resource*& holder, const char* path)
{
    // Stays null without a path or a warehouse, so the code below then just empties the holder.
    Inv::Resource* found = nullptr;
    if (path && Inv::Warehouse::IsSetup())
        found = Inv::Warehouse::Instance().GetResource(path, AnimatorBlueprintTypeInfo::Instance());
    if (found) found->AddRef();
    if (holder) holder->Release();
    holder = found;
}

} // namespace

void LoadAnimatorBlueprint(Inv::Resource*& holder, const char* name)
{
    // Null must be caught before the concatenation, which needs a real string.
    if (!name) {
        HoldAnimatorBlueprint(holder, nullptr);
        return;
    }
    const std::string path = std::string(kEntityVisualFolder) + name;
    HoldAnimatorBlueprint(holder, path.c_str());
}

void FindAnimatorBlueprint(Inv::Resource*& holder, const char* name)
{
    // A null name passes straight through and empties the holder.
    HoldAnimatorBlueprint(holder, name);
}

void FlushAnimatorBlueprints()
{
    if (Inv::Warehouse::IsSetup()) Inv::Warehouse::Instance().Flush(AnimatorBlueprintTypeInfo::Instance());
}
