#pragma once
// The entity blueprints of the running mod, loaded from ".mgd" files.
//
// An ".mgd" file is a Lua data file that sets the table `blueprint`:
//   blueprint = {
//       id = 12,                      -- unique, 1 or more
//       name = "zubr_scout",          -- optional: the file's stem
//       speed = 0.25,                 -- units per tick (default 0)
//       scale = { 1, 1, 1 },          -- optional
//       bounds = 1.5,                 -- optional
//       extents = { 0.5, 1, 0.5 },    -- optional
//       ground_shape = "rectangle",   -- optional: "circle" (default) or "rectangle"
//       float_height = 0.5,           -- optional: the entity floats this high
//   }
// Loading the same file twice gives the same blueprint; a file without a
// valid id, or whose id or name another blueprint already has, is refused.
// An unknown ground shape is taken as a circle (with a trace line).
//
// A named singleton; main thread only.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class EntityBlueprint;

class EntityBlueprintFactory {
public:
    static EntityBlueprintFactory* Instance();

    // An aliased or operating-system path. Null (with a trace line) when the
    // file cannot be read or describes no valid blueprint.
    const EntityBlueprint* LoadBlueprint(const char* path);

    const EntityBlueprint* GetBlueprintByName(const char* name) const;
    const EntityBlueprint* GetBlueprintByID(uint32_t id) const;
    // In id order.
    std::vector<const EntityBlueprint*> GetAllBlueprints() const;

    // Forgets every blueprint (end of a mod; tests).
    void Clear();

    EntityBlueprintFactory();
    ~EntityBlueprintFactory();

private:
    std::map<uint32_t, std::unique_ptr<EntityBlueprint>> m_byId;
    std::map<std::string, uint32_t> m_byName;
    std::map<std::string, uint32_t> m_byPath;
};
