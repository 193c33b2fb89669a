/*
 * Owns one blueprint per lower-cased name and lends out plain pointers to them, which stay valid
 * until Clear or the factory's end.
 */
#include "Engine/Sim/SquadBlueprintFactory.h"

#include "Engine/Sim/Blueprint.h"
#include "Engine/Win/AsciiText.h"

SquadBlueprintFactory::SquadBlueprintFactory() = default;
SquadBlueprintFactory::~SquadBlueprintFactory() = default;

SquadBlueprintFactory* SquadBlueprintFactory::Instance()
{
    static SquadBlueprintFactory factory;
    return &factory;
}

const SquadBlueprint* SquadBlueprintFactory::LoadBlueprint(const char* name, const char* sortText)
{
    if (!name || !*name) return nullptr;
    // The first load fixes the spelling, sort text and id: "GUARD" after "Guard" returns the same
    // blueprint, and its sortText is ignored.
    if (const SquadBlueprint* known = GetBlueprintByName(name)) return known;
    auto blueprint = std::make_unique<SquadBlueprint>(m_nextId++, name, sortText ? sortText : name);
    const SquadBlueprint* result = blueprint.get();
    m_byName.emplace(Win::ToLowerAscii(name), std::move(blueprint));
    return result;
}

const SquadBlueprint* SquadBlueprintFactory::GetBlueprintByName(const char* name) const
{
    if (!name) return nullptr;
    auto it = m_byName.find(Win::ToLowerAscii(name));
    return it == m_byName.end() ? nullptr : it->second.get();
}

void SquadBlueprintFactory::Clear()
{
    // Destroys the blueprints, so no squad may still use one.
    m_byName.clear();
    m_nextId = 1;
}
