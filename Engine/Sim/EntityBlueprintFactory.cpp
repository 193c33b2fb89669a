/*
 * Turns Lua blueprint files into EntityBlueprint objects and keeps them for lookup by path, name
 * or id. LoadBlueprint answers from the path map when it can; otherwise it reads the file and
 * registers the result only if its id is valid and both id and name are free. The id map holds the
 * objects while the other two hold ids, so those lookups end in GetBlueprintByID. Names and paths
 * are lowercased when stored and when sought, so ASCII case does not matter.
 */
#include "Engine/Sim/EntityBlueprintFactory.h"

#include "Engine/Debug/Debug.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Script/LuaConfigHelpers.h"
#include "Engine/Script/LuaConfigSave.h"
#include "Engine/Sim/Blueprint.h"
#include "Engine/Win/AsciiText.h"

#include <algorithm>
#include <cmath>

namespace {

// The stem of the last component of a path ("Data:a/b/scout.mgd" -> "scout").
std::string Stem(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\:");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // Only the last dot counts: "scout.old.mgd" gives "scout.old".
    const size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// Reads up to three numbers of the array `name` of the current table.
void ReadTriple(LuaConfig& config, const char* name, float (&out)[3])
{
    if (config.GetType(name) != LuaConfig::TypeTable) return;
    config.PushTable(name);
    const char* keys[3] = {"1", "2", "3"};
    for (int i = 0; i < 3; ++i) {
        float value;
        // An element that cannot be read keeps what out held: 1, 1, 1 with only the first read as
        // 2 becomes 2, 1, 1.
        if (LCGetFloat(config, keys[i], value)) out[i] = value;
    }
    config.PopTable();
}

} // namespace

EntityBlueprintFactory::EntityBlueprintFactory() = default;
EntityBlueprintFactory::~EntityBlueprintFactory() = default;

EntityBlueprintFactory* EntityBlueprintFactory::Instance()
{
    static EntityBlueprintFactory factory;
    return &factory;
}

const EntityBlueprint* EntityBlueprintFactory::LoadBlueprint(const char* path)
{
    if (!path || !*path) return nullptr;
    const std::string key = Win::ToLowerAscii(path);
    // Only successes are registered, so a file that failed is read again on the next call.
    if (auto it = m_byPath.find(key); it != m_byPath.end()) return GetBlueprintByID(it->second);

    LuaConfig config("blueprint");
    if (!LuaConfigSave::LoadLua(config, path)) {
        dbTracef("SIM -- Could not read blueprint file '%s'", path);
        return nullptr;
    }
    if (config.GetType("blueprint") != LuaConfig::TypeTable) {
        dbTracef("SIM -- Blueprint file '%s' has no table 'blueprint'", path);
        return nullptr;
    }
    config.PushTable("blueprint");
    uint32_t id = EntityBlueprint::InvalidID;
    std::string name;
    // An id equal to InvalidID counts as missing; the rejection waits until the table is popped.
    const bool hasId = LCGetULong(config, "id", id) && id != EntityBlueprint::InvalidID;
    if (!LCGetString(config, "name", name) || name.empty()) name = Stem(path);
    auto blueprint = std::make_unique<EntityBlueprint>(id, name);
    LCGetFloat(config, "speed", blueprint->m_speed);
    LCGetFloat(config, "bounds", blueprint->m_boundsRadius);
    ReadTriple(config, "scale", blueprint->m_scale);
    ReadTriple(config, "extents", blueprint->m_extents);
    std::string shape;
    if (LCGetString(config, "ground_shape", shape)) {
        if (Win::ToLowerAscii(shape) == "rectangle")
            blueprint->m_groundShape = EntityBlueprint::GroundShape_Rectangle;
        else if (Win::ToLowerAscii(shape) != "circle")
            dbTracef("SIM -- Blueprint file '%s' has an unknown ground shape '%.64s': a circle", path, shape.c_str());
    }
    // A height that is not a number or endless floats nothing.
    blueprint->m_floats =
        LCGetFloat(config, "float_height", blueprint->m_floatHeight) && std::isfinite(blueprint->m_floatHeight);
    // The read may have left an infinity or NaN in the field, so a blueprint that does not float
    // gets a plain 0.
    if (!blueprint->m_floats) blueprint->m_floatHeight = 0.0f;
    config.PopTable();

    if (!hasId) {
        dbTracef("SIM -- Blueprint file '%s' has no valid id", path);
        return nullptr;
    }
    // Tested before the first insertion, so a rejected file changes none of the three maps. A
    // second file reusing id 7 yields null, not the blueprint loaded under 7.
    if (m_byId.count(id) || m_byName.count(Win::ToLowerAscii(name))) {
        dbTracef("SIM -- Blueprint '%s' (id %u) of file '%s' collides with a loaded one", name.c_str(), id, path);
        return nullptr;
    }
    // Taken now because the move into the map empties the local pointer.
    const EntityBlueprint* result = blueprint.get();
    m_byName.emplace(Win::ToLowerAscii(name), id);
    m_byPath.emplace(key, id);
    m_byId.emplace(id, std::move(blueprint));
    return result;
}

const EntityBlueprint* EntityBlueprintFactory::GetBlueprintByName(const char* name) const
{
    if (!name) return nullptr;
    auto it = m_byName.find(Win::ToLowerAscii(name));
    return it == m_byName.end() ? nullptr : GetBlueprintByID(it->second);
}

const EntityBlueprint* EntityBlueprintFactory::GetBlueprintByID(uint32_t id) const
{
    auto it = m_byId.find(id);
    return it == m_byId.end() ? nullptr : it->second.get();
}

std::vector<const EntityBlueprint*> EntityBlueprintFactory::GetAllBlueprints() const
{
    std::vector<const EntityBlueprint*> all;
    all.reserve(m_byId.size());
    for (const auto& entry : m_byId) all.push_back(entry.second.get());
    return all;
}

// Destroys the blueprints, so pointers handed out earlier, such as those entities keep, must not
// be used afterwards.
void EntityBlueprintFactory::Clear()
{
    m_byId.clear();
    m_byName.clear();
    m_byPath.clear();
}
