/*
 * Keeps both sides of membership in step: the squad's list and each entity's link back to its
 * squad. AddEntity and RemoveEntity change the two together, and the destructor clears the links
 * that remain, so members must still exist then. Saving covers the state word alone.
 */
#include "Engine/Sim/Squad.h"

#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Engine/Sim/Blueprint.h"
#include "Engine/Sim/Controller.h"
#include "Engine/Sim/Entity.h"

#include <algorithm>

Squad::Squad(uint32_t id, const SquadBlueprint* blueprint) : m_id(id), m_blueprint(blueprint) {}

Squad::~Squad()
{
    for (Entity* entity : m_entities) entity->SetSquad(nullptr);
}

const char* Squad::GetBlueprintName() const
{
    return m_blueprint ? m_blueprint->GetName().c_str() : "";
}

void Squad::AddEntity(Entity& entity)
{
    if (std::find(m_entities.begin(), m_entities.end(), &entity) != m_entities.end()) return;
    // The old squad lets go first, because its RemoveEntity clears the entity's link and would
    // otherwise wipe out the one set below.
    if (Squad* previous = entity.GetSquad(); previous && previous != this) previous->RemoveEntity(entity);
    m_entities.push_back(&entity);
    entity.SetSquad(this);
}

void Squad::RemoveEntity(Entity& entity)
{
    auto it = std::find(m_entities.begin(), m_entities.end(), &entity);
    if (it == m_entities.end()) return;
    // Closing the gap in place keeps the joining order that GetPosition sums in.
    m_entities.erase(it);
    entity.SetSquad(nullptr);
}

bool Squad::GetPosition(float& x, float& y, float& z) const
{
    // Leaves x, y and z untouched and avoids a division by zero.
    if (m_entities.empty()) return false;
    // Summed in member order, so every machine gets the same float result.
    float sx = 0, sy = 0, sz = 0;
    for (const Entity* entity : m_entities) {
        float ex, ey, ez;
        entity->GetPosition(ex, ey, ez);
        sx += ex;
        sy += ey;
        sz += ez;
    }
    const float count = static_cast<float>(m_entities.size());
    x = sx / count;
    y = sy / count;
    z = sz / count;
    return true;
}

void Squad::SetController(std::unique_ptr<SquadController> controller)
{
    m_controller = std::move(controller);
}

void Squad::SaveFull(Chunky& chunky) const
{
    chunky.WriteDataChunk(Chunky::MakeID("SQST"), 1);
    chunky.GetAdapter().Write(m_state);
    chunky.PopChunk();
}

void Squad::LoadFull(Chunky& chunky)
{
    // Must mirror SaveFull: the same chunk id, then one 32-bit word.
    chunky.ReadDataChunk(Chunky::MakeID("SQST"), 1);
    m_state = chunky.GetAdapter().ReadUInt32();
    chunky.PopChunk();
}
