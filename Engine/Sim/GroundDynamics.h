#pragma once
// The ground movement of an entity as the visual side reads it: whether
// the entity floats over the surface (boats, hovering craft) and how high.
// Entities of a blueprint that floats get one (Entity::GetGroundDynamics);
// the others have none.

class GroundDynamics {
public:
    GroundDynamics(bool floats, float floatHeight) : m_floats(floats), m_floatHeight(floatHeight) {}

    bool IsFloating() const { return m_floats; }
    // Height above the surface while floating.
    float GetFloatHeight() const { return m_floatHeight; }

private:
    bool m_floats;
    float m_floatHeight;
};
