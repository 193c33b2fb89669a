#pragma once
// Blueprints: the shared, read-only description of a kind of entity or
// squad. Entities and squads point at theirs; the blueprint factories own
// them.
#include <cstdint>
#include <string>

class EntityBlueprint {
public:
    static constexpr uint32_t InvalidID = 0;

    EntityBlueprint(uint32_t id, std::string name) : m_id(id), m_name(std::move(name)) {}

    uint32_t GetID() const { return m_id; }
    const std::string& GetName() const { return m_name; }

    // Size of the model relative to its file (x, y, z).
    float m_scale[3] = {1.0f, 1.0f, 1.0f};
    // Radius of the bounds, right after the scale.
    float m_boundsRadius = 1.0f;
    // Ground speed in units per tick.
    float m_speed = 0.0f;
    // Half extents (x, y, z).
    float m_extents[3] = {0.5f, 0.5f, 0.5f};

private:
    uint32_t m_id;
    std::string m_name;
};

class SquadBlueprint {
public:
    static constexpr uint32_t InvalidID = 0;

    SquadBlueprint(uint32_t id, std::string name, std::string sortText = {})
        : m_id(id), m_name(std::move(name)), m_sortText(std::move(sortText))
    {}

    uint32_t GetID() const { return m_id; }
    const std::string& GetName() const { return m_name; }
    const std::string& GetSortText() const { return m_sortText; }

private:
    uint32_t m_id;
    std::string m_name;
    std::string m_sortText;
};
