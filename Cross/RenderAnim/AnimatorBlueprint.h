#pragma once
// The visual side of an entity blueprint: its render model (the warehouse's
// "Render Model" of the same name, with the model's animation events) and
// the simulation-visual attributes that the simulation visuals read for it.
// The attributes live in a Lua data file beside the model ("DATA:" + model
// path + ".lua"); a model without one takes the shared defaults.
//
// Visual blueprints live in the warehouse (type "Animator Blueprint") under
// "Art/EBPs/" + the entity blueprint's name; the entity factory fetches each
// one once (LoadEntityVisualResource) and keeps it. A blueprint whose model
// does not load is still made, without model. Developers reload the
// attributes of a running game with ReloadAttributes. Main thread only.
#include "Engine/Util/Inventory.h"

#include <memory>
#include <string>

class EventList;
class LuaConfig;
class RenderModel;

class AnimatorBlueprint final : public Inv::NamedResource {
public:
    // The shared attributes of models without a file of their own.
    static constexpr const char* kDefaultAttributesPath = "DATA:DefaultSimVisAttributes.lua";

    // A blueprint of the model path (as the entity blueprint names it,
    // without extension); nothing is read yet.
    explicit AnimatorBlueprint(std::string modelPath);
    ~AnimatorBlueprint() override; // releases the model

    // The blueprint of a warehouse name ("Art/EBPs/Tank"): holds the render
    // model of that name (loaded through the warehouse when needed), is
    // named after the last part of the name ("Tank") and has its attributes
    // read. Needs the warehouse.
    static std::unique_ptr<AnimatorBlueprint> Create(const char* resourceName);

    const std::string& GetModelPath() const { return m_modelPath; }
    // The held model resource, its model and the model's events; null
    // without a model.
    Inv::Resource* GetModel() const { return m_model; }
    const RenderModel* GetRenderModel() const;
    const EventList* GetEvents() const;
    // Reads the attributes again into a fresh state: the model's file, or the
    // defaults when it has none. False (the state left empty, traced) when
    // the file chosen does not read.
    bool ReloadAttributes();
    // The file the last reload read ("" before any).
    const std::string& GetAttributesPath() const { return m_attributesPath; }
    // The attributes of the last reload (empty before any).
    const LuaConfig& GetAttributes() const { return *m_attributes; }

private:
    Inv::Resource* m_model = nullptr; // counted
    std::string m_modelPath;
    std::string m_attributesPath;
    std::unique_ptr<LuaConfig> m_attributes;
};

// The warehouse type "Animator Blueprint": names keep their case (file
// look-ups ignore it) so that a blueprint is named like its entity
// blueprint; loads with AnimatorBlueprint::Create, which always gives a
// blueprint, so there is no substitute.
class AnimatorBlueprintTypeInfo final : public Inv::ResourceTypeInfo {
public:
    static const AnimatorBlueprintTypeInfo& Instance();

    const char* GetTypeName() const override;
    void TranslateName(char* dst, const char* src) const override;
    bool GetFlag() const override;
    std::unique_ptr<Inv::NamedResource> LoadByName(const char* name) const override;
    ~AnimatorBlueprintTypeInfo() override;
};

// The folder of the visual blueprints in the warehouse.
inline constexpr const char* kEntityVisualFolder = "Art/EBPs/";

// Releases what the holder held, then fetches kEntityVisualFolder + name as
// an animator blueprint and holds it with a reference. The holder stays
// null when there is no such resource or no warehouse.
void LoadEntityVisualResource(Inv::Resource*& holder, const char* name);
