#pragma once
// The visual side of an entity blueprint: its render model (the warehouse's
// "Render Model" of the same name, with the model's animation events) and
// the simulation-visual attributes that the simulation visuals read for it
// (GameAttributeMap.h).
//
// Attribute files are Lua data files, read through the sandboxed data
// loader (LuaConfigSave): the table "simvis_attributes" holds the numbers,
// "simvis_attributes_strings" the strings. The file of a blueprint is the
// first of these that opens, for the name "Art/EBPs/Tank":
//   "DATA:Art/EBPs/Tank.LUA"                       the model's own
//   "DATA:Art/EBPs/DefaultSimVisAttributes.LUA"    its folder's defaults
//   "Data:Art/EBPs/DefaultSimVisAttributes.LUA"    the shared defaults
// A file that reads replaces every attribute (both tables are emptied
// first); a broken one leaves the attributes as they were, with a warning;
// when none opens they stay as they were.
//
// Visual blueprints live in the warehouse (type "Animator Blueprint") under
// "Art/EBPs/" + the entity blueprint's name; the entity factory fetches each
// one once (LoadAnimatorBlueprint) and keeps it. A blueprint whose model
// does not load is still made, without model. Developers reload the
// attributes of a live blueprint with LoadAttributes and its model path.
// Main thread only.
#include "Cross/RenderAnim/GameAttributeMap.h"
#include "Engine/Util/Inventory.h"

#include <memory>
#include <string>

class EventList;
class RenderModel;

class AnimatorBlueprint final : public Inv::NamedResource {
public:
    // The shared attributes of folders without defaults of their own.
    static constexpr const char* kDefaultAttributesPath = "Data:Art/EBPs/DefaultSimVisAttributes.LUA";
    // The blueprint made when a name gives none.
    static constexpr const char* kMissingModel = "Art/EBPs/MissingModel";

    // A blueprint of the model path (as the entity blueprint names it,
    // without extension); nothing is read yet.
    explicit AnimatorBlueprint(std::string modelPath);
    ~AnimatorBlueprint() override; // releases the model

    // The blueprint of a warehouse name ("Art/EBPs/Tank"): holds the render
    // model of that name (loaded through the warehouse when needed), is
    // named after the last part of the name ("Tank") and has its attributes
    // read. Needs the warehouse.
    static std::unique_ptr<AnimatorBlueprint> Create(const char* resourceName);

    // Finds and reads the attribute file of the name (see above). False when
    // none opens or the one found does not read; the attributes are then
    // unchanged.
    static bool LoadAttributes(AnimatorBlueprint& blueprint, const char* name);

    const std::string& GetModelPath() const { return m_modelPath; }
    // The held model resource, its model and the model's events; null
    // without a model.
    Inv::Resource* GetModel() const { return m_model; }
    const RenderModel* GetRenderModel() const;
    const EventList* GetEvents() const;
    // The file the last successful read took ("" before any).
    const std::string& GetAttributesPath() const { return m_attributesPath; }
    const GameAttributeMap& GetAttributes() const { return m_attributes; }
    GameAttributeMap& GetAttributes() { return m_attributes; }

private:
    GameAttributeMap m_attributes;
    Inv::Resource* m_model = nullptr; // counted
    std::string m_modelPath;
    std::string m_attributesPath;
};

// The warehouse type "Animator Blueprint": names keep their case (file
// look-ups ignore it) so that a blueprint is named like its entity
// blueprint; loads with AnimatorBlueprint::Create, which always gives a
// blueprint for every name with a file part; the substitute for a name
// without one is the blueprint kMissingModel, and a program that cannot
// make even that stops with "Unable to load Missing Model!".
class AnimatorBlueprintTypeInfo final : public Inv::ResourceTypeInfo {
public:
    static const AnimatorBlueprintTypeInfo& Instance();

    const char* GetTypeName() const override;
    void TranslateName(char* dst, const char* src) const override;
    bool GetFlag() const override;
    std::unique_ptr<Inv::NamedResource> CreateSubstitute(const char* name) const override;
    std::unique_ptr<Inv::NamedResource> LoadByName(const char* name) const override;
    ~AnimatorBlueprintTypeInfo() override;
};

// The folder of the visual blueprints in the warehouse.
inline constexpr const char* kEntityVisualFolder = "Art/EBPs/";

// Fetches kEntityVisualFolder + name (the visual of an entity blueprint)
// as an animator blueprint, holds it with a reference and releases what
// the holder held before. The holder becomes null when there is no such
// resource, no name or no warehouse.
void LoadAnimatorBlueprint(Inv::Resource*& holder, const char* name);
// As LoadAnimatorBlueprint with the warehouse name as it stands (no folder
// in front).
void FindAnimatorBlueprint(Inv::Resource*& holder, const char* name);
// Destroys the animator blueprints that nothing holds (the game's start-up
// list, when it makes and when it unloads the world's blueprints); nothing
// without a warehouse.
void FlushAnimatorBlueprints();
