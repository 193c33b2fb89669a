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
    // The shape the entity takes on the ground (its selection outline): a
    // circle, or a rectangle for buildings and the like. Its sizes are the
    // model's ground rectangle.
    enum GroundShape : int32_t { GroundShape_Circle = 0, GroundShape_Rectangle = 1 };
    int32_t m_groundShape = GroundShape_Circle;
    // Entities of a floating kind (boats, hovering craft) get ground dynamics
    // that float this high over the surface.
    bool m_floats = false;
    float m_floatHeight = 0.0f;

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
