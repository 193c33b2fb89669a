#include "Engine/Sim/Player.h"

#include "Engine/Sim/Entity.h"
#include "Engine/Sim/Squad.h"

void Player::AddEntity(Entity& entity)
{
    if (Player* previous = entity.GetOwner(); previous && previous != this) previous->RemoveEntity(entity);
    m_entities.insert(entity.GetID());
    entity.SetOwner(this);
    m_ownedAny = true;
}

void Player::RemoveEntity(Entity& entity)
{
    if (m_entities.erase(entity.GetID()) && entity.GetOwner() == this) entity.SetOwner(nullptr);
}

void Player::AddSquad(Squad& squad, bool withEntities)
{
    if (Player* previous = squad.GetOwner(); previous && previous != this) previous->RemoveSquad(squad);
    m_squads.insert(squad.GetID());
    squad.SetOwner(this);
    m_ownedAny = true;
    if (withEntities) {
        for (Entity* entity : squad.GetEntities()) AddEntity(*entity);
    }
}

void Player::RemoveSquad(Squad& squad)
{
    if (m_squads.erase(squad.GetID()) && squad.GetOwner() == this) squad.SetOwner(nullptr);
}
