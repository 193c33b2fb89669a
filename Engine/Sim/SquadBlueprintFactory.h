#pragma once
// The squad blueprints of the running mod, by name (compared without regard
// to case). The stand-in has no squad blueprint files: loading a name makes
// a blueprint of that name, with the next free id.
//
// A named singleton; main thread only.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

class SquadBlueprint;

class SquadBlueprintFactory {
public:
    static SquadBlueprintFactory* Instance();

    // The blueprint of that name, made when new; null for an empty name.
    const SquadBlueprint* LoadBlueprint(const char* name, const char* sortText = nullptr);
    const SquadBlueprint* GetBlueprintByName(const char* name) const;

    // Forgets every blueprint (end of a mod; tests).
    void Clear();

    SquadBlueprintFactory();
    ~SquadBlueprintFactory();

private:
    std::map<std::string, std::unique_ptr<SquadBlueprint>> m_byName;
    uint32_t m_nextId = 1;
};
