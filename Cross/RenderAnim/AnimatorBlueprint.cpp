#include "Cross/RenderAnim/AnimatorBlueprint.h"

#include "Engine/Debug/Debug.h"
#include "Engine/File/FilePath.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Script/LuaConfigSave.h"

#include <utility>

AnimatorBlueprint::AnimatorBlueprint(std::string modelPath)
    : m_modelPath(std::move(modelPath)), m_attributes(std::make_unique<LuaConfig>("simvis"))
{}

AnimatorBlueprint::~AnimatorBlueprint() = default;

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
