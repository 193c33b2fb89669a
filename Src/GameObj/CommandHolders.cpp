/*
 * Keeps a table from player to holding peer and tests commands against it. Judge goes through the
 * named player, then the receivers, then the targets, and returns at the first refusal, so its
 * text gives only the first reason met. Holds is the test behind all three: it looks up the
 * owner's id and compares peers. An id the world cannot resolve is passed over, so Judge decides
 * whose things a command touches, not whether they exist.
 */
#include "Src/GameObj/CommandHolders.h"

#include "Engine/Sim/Entity.h"
#include "Engine/Sim/Player.h"
#include "Engine/Sim/Squad.h"
#include "Engine/Sim/World.h"
#include "Engine/Sim/WorldCommand.h"

void CommandHolders::SetHolder(int32_t playerId, uint32_t peer)
{
    // Nobody is stored as a missing entry, which keeps GetCount to the players that have a holder.
    if (peer == kNobody) {
        m_holders.erase(playerId);
    } else {
        m_holders[playerId] = peer;
    }
}

uint32_t CommandHolders::GetHolder(int32_t playerId) const
{
    const auto found = m_holders.find(playerId);
    return found == m_holders.end() ? kNobody : found->second;
}

bool CommandHolders::Holds(uint32_t peer, const Player* player) const
{
    // GetHolder also answers kNobody for a player without an entry, so without the kNobody test a
    // peer key of 0 would hold every such player.
    return player != nullptr && peer != kNobody && GetHolder(player->GetID()) == peer;
}

const char* CommandHolders::Judge(const WorldCommand& command, uint32_t peer, const World& world) const
{
    // A command that names no player (or one the world does not know) acts
    // for nobody by its player; its receivers still decide below.
    if (command.GetPlayer() != nullptr && !Holds(peer, command.GetPlayer())) return "names a player it does not hold";

    // One member owned by a player the peer does not hold fails the whole squad; a squad without
    // members is decided by its owner alone.
    auto squadHeld = [&](const Squad& squad) {
        if (!Holds(peer, squad.GetOwner())) return false;
        for (const Entity* member : squad.GetEntities()) {
            if (!Holds(peer, member->GetOwner())) return false;
        }
        return true;
    };

    for (const WorldCommandReceiver& receiver : command.GetReceivers()) {
        switch (receiver.kind) {
        case WorldCommandReceiver::Kind_Entity:
            // A null entity is skipped, while an entity with a null owner is refused, because
            // Holds is false for a null player.
            if (const Entity* entity = world.GetEntity(receiver.id); entity && !Holds(peer, entity->GetOwner()))
                return "orders a unit of a player it does not hold";
            break;
        case WorldCommandReceiver::Kind_Squad:
            if (const Squad* squad = world.GetSquad(receiver.id); squad && !squadHeld(*squad))
                return "orders a squad of a player it does not hold";
            break;
        case WorldCommandReceiver::Kind_Player:
            if (const Player* player = world.GetPlayerFromID(static_cast<int32_t>(receiver.id));
                player && !Holds(peer, player))
                return "orders a player it does not hold";
            break;
        default: break;
        }
    }

    // Targets are what a command acts on, anyone's, but for two types that
    // act on them as on their own: GiveResources changes a player target's
    // stock (by a signed amount), Destroy destroys its targets.
    const bool gives = command.GetType() == WorldCommandType::GiveResources;
    const bool destroys = command.GetType() == WorldCommandType::Destroy;
    for (const WorldCommandTarget& target : command.GetTargets()) {
        switch (target.GetKind()) {
        case WorldCommandTarget::Kind_Player:
            if (gives && target.GetPlayer() != nullptr && !Holds(peer, target.GetPlayer()))
                return "gives to a player it does not hold";
            break;
        case WorldCommandTarget::Kind_Entities:
            if (!destroys) break;
            for (const uint32_t id : target.GetEntities()) {
                if (const Entity* entity = world.GetEntity(id); entity && !Holds(peer, entity->GetOwner()))
                    return "destroys a unit of a player it does not hold";
            }
            break;
        case WorldCommandTarget::Kind_Squads:
            if (!destroys) break;
            for (const uint32_t id : target.GetSquads()) {
                if (const Squad* squad = world.GetSquad(id); squad && !squadHeld(*squad))
                    return "destroys a squad of a player it does not hold";
            }
            break;
        default: break;
        }
    }
    // A command with no player, no receivers and no checked targets ends here too and is accepted.
    return nullptr;
}
