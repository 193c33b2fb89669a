#include "Engine/Sim/Entity.h"

#include "Engine/Sim/Controller.h"

Entity::Entity(uint32_t id, const EntityBlueprint* blueprint) : m_id(id), m_blueprint(blueprint) {}

Entity::~Entity() = default;

void Entity::SetPosition(float x, float y, float z)
{
    m_transform[9] = x;
    m_transform[10] = y;
    m_transform[11] = z;
}

void Entity::GetPosition(float& x, float& y, float& z) const
{
    x = m_transform[9];
    y = m_transform[10];
    z = m_transform[11];
}

void Entity::SetController(std::unique_ptr<EntityController> controller)
{
    m_controller = std::move(controller);
}
