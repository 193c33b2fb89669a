/*
 * Keeps a player's owned ids and the owner recorded in each entity or squad in agreement. Adding
 * takes the object from its previous owner first, then records both sides. Squad ids are erased at
 * once, while entity ids are only flagged by place and dropped together later, so the flags must
 * be closed before the array shifts.
 */
#include "Engine/Sim/Player.h"

#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Engine/Sim/Blueprint.h"
#include "Engine/Sim/Entity.h"
#include "Engine/Sim/EntityBlueprintFactory.h"
#include "Engine/Sim/Squad.h"

#include <algorithm>

namespace {

// Into the ascending ids unless there already; the usual new id is the
// highest so far.
void InsertId(std::vector<uint32_t>& ids, uint32_t id)
{
    if (ids.empty() || ids.back() < id) {
        ids.push_back(id);
        return;
    }
    // The last id is at least the new one here, so the search always finds a place. With 3, 7, 9,
    // adding 5 inserts before 7 and adding 7 changes nothing.
    const auto at = std::lower_bound(ids.begin(), ids.end(), id);
    if (*at != id) ids.insert(at, id);
}

// Whether the id was there.
bool EraseId(std::vector<uint32_t>& ids, uint32_t id)
{
    const auto at = std::lower_bound(ids.begin(), ids.end(), id);
    if (at == ids.end() || *at != id) return false;
    ids.erase(at);
    return true;
}

} // namespace

void Player::CloseGoneEntities() const
{
    // Ids 4, 7, 9 with flags 0, 1, 0 become 4, 9. The old flags stay behind until the next first
    // removal resets them.
    size_t kept = 0;
    for (size_t i = 0; i < m_entities.size(); ++i)
        if (m_goneFlags[i] == 0) m_entities[kept++] = m_entities[i];
    m_entities.resize(kept);
    m_entitiesGone = 0;
}

void Player::AddEntity(Entity& entity)
{
    if (Player* previous = entity.GetOwner(); previous && previous != this) previous->RemoveEntity(entity);
    // An id still flagged would count as present in InsertId and then vanish at the next close; an
    // insertion would also shift ids away from their flags.
    if (m_entitiesGone != 0) CloseGoneEntities();
    InsertId(m_entities, entity.GetID());
    entity.SetOwner(this);
    m_ownedAny = true;
}

void Player::RemoveEntity(Entity& entity)
{
    // Flagged ids keep their place, so the array stays sorted for this search.
    const auto at = std::lower_bound(m_entities.begin(), m_entities.end(), entity.GetID());
    if (at == m_entities.end() || *at != entity.GetID()) return;
    if (m_entitiesGone == 0) m_goneFlags.assign(m_entities.size(), 0);
    uint8_t& gone = m_goneFlags[static_cast<size_t>(at - m_entities.begin())];
    if (gone != 0) return; // removed already
    gone = 1;
    ++m_entitiesGone;
    // An owner set elsewhere in the meantime is left alone.
    if (entity.GetOwner() == this) entity.SetOwner(nullptr);
}

void Player::AddSquad(Squad& squad, bool withEntities)
{
    if (Player* previous = squad.GetOwner(); previous && previous != this) previous->RemoveSquad(squad);
    InsertId(m_squads, squad.GetID());
    squad.SetOwner(this);
    m_ownedAny = true;
    if (withEntities) {
        // Entities held by other players move over too; RemoveSquad has no such counterpart and
        // leaves them owned.
        for (Entity* entity : squad.GetEntities()) AddEntity(*entity);
    }
}

void Player::RemoveSquad(Squad& squad)
{
    if (EraseId(m_squads, squad.GetID()) && squad.GetOwner() == this) squad.SetOwner(nullptr);
}

// PLST v2: i32 team | u8 owned any | u8 killed | i32 resources (v1 ended
// before the resources).
void Player::SaveFull(Chunky& chunky) const
{
    chunky.WriteDataChunk(Chunky::MakeID("PLST"), 2);
    ByteStreamAdapter& out = chunky.GetAdapter();
    out.Write(m_team);
    out.Write(m_ownedAny);
    out.Write(m_killed);
    out.Write(m_resources);
    chunky.PopChunk();
}

void Player::LoadFull(Chunky& chunky)
{
    const Chunky::ChunkHeader header = chunky.ReadDataChunk(Chunky::MakeID("PLST"), 2);
    ByteStreamAdapter& in = chunky.GetAdapter();
    // Fields are read in the order SaveFull writes them.
    m_team = in.ReadInt32();
    m_ownedAny = in.ReadBool();
    m_killed = in.ReadBool();
    m_resources = header.GetVersion() >= 2 ? in.ReadInt32() : 0;
    chunky.PopChunk();
}

bool Player::DoNotPrecache(const char* blueprintName)
{
    const EntityBlueprintFactory* factory = EntityBlueprintFactory::Instance();
    const EntityBlueprint* blueprint =
        (factory != nullptr && blueprintName != nullptr) ? factory->GetBlueprintByName(blueprintName) : nullptr;
    // A null name or absent factory also ends here; excluding the same blueprint twice still
    // returns true.
    if (blueprint == nullptr) return false;
    m_noPrecache.insert(blueprint->GetID());
    return true;
}
