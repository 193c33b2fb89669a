#include "Cross/RenderAnim/AnimatorBlueprint.h"

#include "Cross/RenderAnim/RenderModel.h"

#include "Engine/Debug/Debug.h"
#include "Engine/File/FilePath.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Script/LuaConfigSave.h"

#include <cstring>
#include <string>
#include <utility>

AnimatorBlueprint::AnimatorBlueprint(std::string modelPath)
    : m_modelPath(std::move(modelPath)), m_attributes(std::make_unique<LuaConfig>("simvis"))
{}

AnimatorBlueprint::~AnimatorBlueprint()
{
    if (m_model) m_model->Release();
}

std::unique_ptr<AnimatorBlueprint> AnimatorBlueprint::Create(const char* resourceName)
{
    const std::string name = resourceName ? resourceName : "";
    auto blueprint = std::make_unique<AnimatorBlueprint>(name);
    blueprint->m_model = Inv::Warehouse::Instance().GetResource(name.c_str(), RenderModelTypeInfo::Instance());
    if (blueprint->m_model) blueprint->m_model->AddRef();
    const size_t slash = name.find_last_of("/\\:");
    blueprint->SetName(slash == std::string::npos ? name.c_str() : name.c_str() + slash + 1);
    blueprint->ReloadAttributes();
    return blueprint;
}

const RenderModel* AnimatorBlueprint::GetRenderModel() const
{
    return m_model && m_model->GetData() ? m_model->GetDataAs<RenderModel>() : nullptr;
}

const EventList* AnimatorBlueprint::GetEvents() const
{
    const RenderModel* model = GetRenderModel();
    return model ? &model->GetEvents() : nullptr;
}

bool AnimatorBlueprint::ReloadAttributes()
{
    const std::string own = "DATA:" + m_modelPath + ".lua";
    m_attributesPath = FilePath::GetFileType(own.c_str()) == 1 ? own : std::string(kDefaultAttributesPath);
    // A fresh state: attributes the file no longer sets are gone.
    m_attributes = std::make_unique<LuaConfig>("simvis");
    if (LuaConfigSave::LoadLua(*m_attributes, m_attributesPath.c_str())) return true;
    dbTracef("SIMVIS -- '%s': cannot read the attributes '%s'", m_modelPath.c_str(), m_attributesPath.c_str());
    m_attributes = std::make_unique<LuaConfig>("simvis");
    return false;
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

std::unique_ptr<Inv::NamedResource> AnimatorBlueprintTypeInfo::LoadByName(const char* name) const
{
    // A name without a file part names no model.
    if (!name || !*name || name[std::strlen(name) - 1] == '/') return nullptr;
    return AnimatorBlueprint::Create(name);
}

AnimatorBlueprintTypeInfo::~AnimatorBlueprintTypeInfo() = default;

void LoadEntityVisualResource(Inv::Resource*& holder, const char* name)
{
    if (holder) holder->Release();
    holder = nullptr;
    if (!name || !Inv::Warehouse::IsSetup()) return;
    const std::string path = std::string(kEntityVisualFolder) + name;
    holder = Inv::Warehouse::Instance().GetResource(path.c_str(), AnimatorBlueprintTypeInfo::Instance());
    if (holder) holder->AddRef();
}
