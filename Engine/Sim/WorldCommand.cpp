/*
 * Builds commands and targets from the caller's arrays or vectors, and packs a command's four
 * reserved bytes into one number and back.
 */
#include "Engine/Sim/WorldCommand.h"

#include <iterator>

WorldCommandTarget::WorldCommandTarget(SquadGroup squads) : m_kind(Kind_Squads), m_squads(std::move(squads)) {}

WorldCommandTarget::WorldCommandTarget(EntityGroup entities) : m_kind(Kind_Entities), m_entities(std::move(entities)) {}

WorldCommand::WorldCommand(uint32_t type, uint32_t param, uint8_t flags, Player* player,
                           const WorldCommandReceiver* receivers, size_t receiverCount,
                           const WorldCommandTarget* targets, size_t targetCount)
    : m_fields{.type = type, .param = param, .flags = flags}, m_player(player)
{
    // A null array is skipped before its count is used, which leaves the list empty.
    if (receivers) m_receivers.assign(receivers, receivers + receiverCount);
    if (targets) m_targets.assign(targets, targets + targetCount);
}

WorldCommand::WorldCommand(uint32_t type, uint32_t param, uint8_t flags, Player* player,
                           std::vector<WorldCommandReceiver> receivers, std::vector<WorldCommandTarget> targets)
    : m_fields{.type = type, .param = param, .flags = flags}, m_player(player),
      m_receivers(receivers.begin(), receivers.end()),
      m_targets(std::make_move_iterator(targets.begin()), std::make_move_iterator(targets.end()))
{}

WorldCommandTarget& WorldCommand::NewTarget()
{
    // The origin is a placeholder that TargetSlot's caller replaces through Assign. Growing may
    // move the targets, so a reference to an earlier one may not survive this call.
    return m_targets.emplace_back(WorldPosition());
}

uint32_t WorldCommand::GetReserved() const
{
    // The bytes are widened before their shifts: as a promoted int, 0x80 shifted by 24 would reach
    // the sign bit.
    return static_cast<uint32_t>(m_fields.reserved[0]) | static_cast<uint32_t>(m_fields.reserved[1]) << 8 |
           static_cast<uint32_t>(m_fields.reserved[2]) << 16 | static_cast<uint32_t>(m_fields.reserved[3]) << 24;
}

void WorldCommand::SetReserved(uint32_t reserved)
{
    for (int i = 0; i < 4; ++i) m_fields.reserved[i] = static_cast<uint8_t>(reserved >> (8 * i));
}
