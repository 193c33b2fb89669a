#include "Engine/Sim/CRCBlock.h"

#include "Engine/Debug/Debug.h"
#include "Engine/Sim/Blueprint.h"
#include "Engine/Sim/Entity.h"
#include "Engine/Sim/Player.h"
#include "Engine/Sim/Squad.h"
#include "Engine/Sim/World.h"

#include <array>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace {

constexpr std::array<uint32_t, 256> MakeCrcTable()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}
constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

void PutLE(uint8_t* out, uint32_t value)
{
    for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

} // namespace

void CRCBlock::Add(const void* data, size_t size)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    uint32_t c = ~m_crc;
    for (size_t i = 0; i < size; ++i) c = kCrcTable[(c ^ bytes[i]) & 0xFFu] ^ (c >> 8);
    m_crc = ~c;
    m_byteCount += size;
}

void CRCBlock::AddUInt32(const char* label, uint32_t value)
{
    uint8_t bytes[4];
    PutLE(bytes, value);
    Add(bytes, 4);
    m_entries.push_back({Kind::UInt32, value, label, {}});
    m_textReady = false;
}

void CRCBlock::AddInt32(const char* label, int32_t value)
{
    uint8_t bytes[4];
    PutLE(bytes, static_cast<uint32_t>(value));
    Add(bytes, 4);
    m_entries.push_back({Kind::Int32, static_cast<uint32_t>(value), label, {}});
    m_textReady = false;
}

void CRCBlock::AddFloat(const char* label, float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    uint8_t bytes[4];
    PutLE(bytes, bits);
    Add(bytes, 4);
    m_entries.push_back({Kind::Float, bits, label, {}});
    m_textReady = false;
}

void CRCBlock::AddBytes(const char* label, const void* data, size_t size)
{
    uint8_t count[4];
    PutLE(count, static_cast<uint32_t>(size));
    Add(count, 4);
    Add(data, size);
    m_entries.push_back({Kind::Bytes, 0, label, std::string(static_cast<const char*>(data), size)});
    m_textReady = false;
}

void CRCBlock::AddString(const char* label, const std::string& text)
{
    uint8_t count[4];
    PutLE(count, static_cast<uint32_t>(text.size()));
    Add(count, 4);
    Add(text.data(), text.size());
    m_entries.push_back({Kind::String, 0, label, text});
    m_textReady = false;
}

void CRCBlock::AddHeading(const std::string& heading)
{
    m_entries.push_back({Kind::Heading, 0, heading, {}});
    m_textReady = false;
}

void CRCBlock::AddHeadingId(const char* prefix, uint32_t id)
{
    m_entries.push_back({Kind::HeadingId, id, prefix, {}});
    m_textReady = false;
}

const std::string& CRCBlock::GetText() const
{
    if (m_textReady) return m_text;
    m_text.clear();
    char line[64];
    for (const Entry& entry : m_entries) {
        switch (entry.kind) {
        case Kind::UInt32:
            std::snprintf(line, sizeof(line), "%u\n", entry.value);
            m_text.append(entry.label).append(" = ").append(line);
            break;
        case Kind::Int32:
            std::snprintf(line, sizeof(line), "%d\n", static_cast<int32_t>(entry.value));
            m_text.append(entry.label).append(" = ").append(line);
            break;
        case Kind::Float: {
            float value;
            std::memcpy(&value, &entry.value, 4);
            // The bits too: two values that print alike may still differ.
            std::snprintf(line, sizeof(line), "%.9g (0x%08X)\n", static_cast<double>(value), entry.value);
            m_text.append(entry.label).append(" = ").append(line);
            break;
        }
        case Kind::Bytes:
            m_text.append(entry.label).append(" =");
            for (const char byte : entry.data) {
                std::snprintf(line, sizeof(line), " %02X", static_cast<unsigned>(static_cast<uint8_t>(byte)));
                m_text.append(line);
            }
            m_text.append("\n");
            break;
        case Kind::String: m_text.append(entry.label).append(" = \"").append(entry.data).append("\"\n"); break;
        case Kind::Heading: m_text.append("[").append(entry.label).append("]\n"); break;
        case Kind::HeadingId:
            std::snprintf(line, sizeof(line), "%u", entry.value);
            m_text.append("[").append(entry.label).append(line).append("]\n");
            break;
        }
    }
    m_textReady = true;
    return m_text;
}

bool CRCBlock::WriteText(const std::string& path) const
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    const std::string& text = GetText();
    if (file) file.write(text.data(), static_cast<std::streamsize>(text.size()));
    file.flush();
    if (!file) {
        dbTracef("SIM -- Cannot write checksum block to %s", path.c_str());
        return false;
    }
    return true;
}

void CRCBlock::AddWorld(const World& world, int syncLevel)
{
    // Every walk is in id order (players in the order added, which is the
    // same on every machine); nothing machine-dependent (pointers, wall
    // time) enters.
    AddHeading("World");
    AddUInt32("ticks", world.GetGameTicks());
    AddUInt32("gameOver", world.IsGameOver() ? 1u : 0u);
    AddUInt32("randomSeed", world.GetRandom().GetSeed());
    AddUInt32("randomIndex", world.GetRandom().GetIndex());
    AddUInt32("playerCount", static_cast<uint32_t>(world.GetPlayerCount()));
    for (size_t i = 0; i < world.GetPlayerCount(); ++i) {
        const Player& player = *world.GetPlayerAt(i);
        AddHeading("Player " + std::to_string(player.GetID()));
        AddInt32("id", player.GetID());
        AddInt32("team", player.GetTeam());
        AddInt32("resources", player.GetResources());
        AddUInt32("dead", player.IsPlayerDead() ? 1u : 0u);
        AddUInt32("entities", static_cast<uint32_t>(player.GetEntityIDs().size()));
        AddUInt32("squads", static_cast<uint32_t>(player.GetSquadIDs().size()));
    }
    AddUInt32("entityCount", static_cast<uint32_t>(world.GetEntityCount()));
    world.ForEachEntity([&](const Entity& entity) {
        AddHeadingId("Entity ", entity.GetID());
        AddUInt32("id", entity.GetID());
        AddUInt32("blueprint", entity.GetBlueprint() ? entity.GetBlueprint()->GetID() : EntityBlueprint::InvalidID);
        AddInt32("owner", entity.GetOwner() ? entity.GetOwner()->GetID() : Player::InvalidID);
        AddUInt32("squad", entity.GetSquad() ? entity.GetSquad()->GetID() : Squad::Invalid_Squad);
        const Entity::Transform& t = entity.GetTransform();
        AddFloat("x", t[9]);
        AddFloat("y", t[10]);
        AddFloat("z", t[11]);
        AddFloat("health", entity.GetHealth());
        // Only fighters add their target, so a world without fighting keeps
        // the checksum it always had.
        if (entity.GetAttackTarget() != Entity::Invalid_Entity) AddUInt32("attackTarget", entity.GetAttackTarget());
        if (syncLevel >= 1) {
            static const char* const kRows[9] = {"r0x", "r0y", "r0z", "r1x", "r1y", "r1z", "r2x", "r2y", "r2z"};
            for (int i = 0; i < 9; ++i) AddFloat(kRows[i], t[i]);
            AddUInt32("state", entity.GetState());
            AddUInt32("moving", entity.HasMoveTarget() ? 1u : 0u);
            if (entity.HasMoveTarget()) {
                AddFloat("targetX", entity.GetMoveTarget()[0]);
                AddFloat("targetY", entity.GetMoveTarget()[1]);
                AddFloat("targetZ", entity.GetMoveTarget()[2]);
            }
        }
    });
    AddUInt32("squadCount", static_cast<uint32_t>(world.GetSquadCount()));
    world.ForEachSquad([&](const Squad& squad) {
        AddHeadingId("Squad ", squad.GetID());
        AddUInt32("id", squad.GetID());
        AddInt32("owner", squad.GetOwner() ? squad.GetOwner()->GetID() : Player::InvalidID);
        AddUInt32("members", static_cast<uint32_t>(squad.GetEntities().size()));
        for (const Entity* member : squad.GetEntities()) AddUInt32("member", member->GetID());
        if (syncLevel >= 1) AddUInt32("state", squad.GetState());
    });
}
