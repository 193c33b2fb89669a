#pragma once
// The visual side of an entity blueprint: the path of its model and the
// simulation-visual attributes that the simulation visuals read for it. The
// attributes live in a Lua data file beside the model ("DATA:" + model path
// + ".lua"); a model without one takes the shared defaults.
//
// Made and cached by the entity factory (EntityFactoryImp::
// GetVisualBlueprint); developers reload the attributes of a running game
// with ReloadAttributes. Main thread only.
#include "Engine/Util/Inventory.h"

#include <memory>
#include <string>

class LuaConfig;

class AnimatorBlueprint final : public Inv::NamedResource {
public:
    // The shared attributes of models without a file of their own.
    static constexpr const char* kDefaultAttributesPath = "DATA:DefaultSimVisAttributes.lua";

    // A blueprint of the model path (as the entity blueprint names it,
    // without extension); nothing is read yet.
    explicit AnimatorBlueprint(std::string modelPath);
    ~AnimatorBlueprint() override;

    const std::string& GetModelPath() const { return m_modelPath; }
    // Reads the attributes again into a fresh state: the model's file, or the
    // defaults when it has none. False (the state left empty, traced) when
    // the file chosen does not read.
    bool ReloadAttributes();
    // The file the last reload read ("" before any).
    const std::string& GetAttributesPath() const { return m_attributesPath; }
    // The attributes of the last reload (empty before any).
    const LuaConfig& GetAttributes() const { return *m_attributes; }

private:
    std::string m_modelPath;
    std::string m_attributesPath;
    std::unique_ptr<LuaConfig> m_attributes;
};
