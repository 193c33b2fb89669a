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

// Slicing-by-16, as the shared math library's CRC-32 does it (this library
// sits below it): table 0 is the classic byte table of the reflected
// polynomial, table k advances a byte through k further zero bytes, so
// sixteen look-ups fold sixteen input bytes at once. The result is exactly
// the byte-at-a-time CRC.
using BlockCrcTables = std::array<std::array<uint32_t, 256>, 16>;

constexpr BlockCrcTables MakeBlockCrcTables()
{
    BlockCrcTables t{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[0][n] = c;
    }
    for (uint32_t n = 0; n < 256; ++n)
        for (size_t k = 1; k < 16; ++k) t[k][n] = (t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 0xFF];
    return t;
}
constexpr BlockCrcTables kBlockCrcTables = MakeBlockCrcTables();

inline uint32_t BlockLoad32LE(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Continues the CRC `crc` (0 to start) over `size` bytes.
uint32_t BlockCrcUpdate(uint32_t crc, const uint8_t* p, size_t size)
{
    const BlockCrcTables& t = kBlockCrcTables;
    uint32_t c = ~crc;
    for (; size >= 16; p += 16, size -= 16) {
        const uint32_t w0 = c ^ BlockLoad32LE(p);
        const uint32_t w1 = BlockLoad32LE(p + 4);
        const uint32_t w2 = BlockLoad32LE(p + 8);
        const uint32_t w3 = BlockLoad32LE(p + 12);
        c = t[15][w0 & 0xFF] ^ t[14][(w0 >> 8) & 0xFF] ^ t[13][(w0 >> 16) & 0xFF] ^ t[12][w0 >> 24] ^ t[11][w1 & 0xFF] ^
            t[10][(w1 >> 8) & 0xFF] ^ t[9][(w1 >> 16) & 0xFF] ^ t[8][w1 >> 24] ^ t[7][w2 & 0xFF] ^
            t[6][(w2 >> 8) & 0xFF] ^ t[5][(w2 >> 16) & 0xFF] ^ t[4][w2 >> 24] ^ t[3][w3 & 0xFF] ^
            t[2][(w3 >> 8) & 0xFF] ^ t[1][(w3 >> 16) & 0xFF] ^ t[0][w3 >> 24];
    }
    for (; size > 0; ++p, --size) c = t[0][(c ^ *p) & 0xFF] ^ (c >> 8);
    return ~c;
}

uint32_t FloatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

} // namespace

void CRCBlock::Clear()
{
    m_bytes.clear();
    m_entries.clear();
    m_labels.clear();
    m_crc = 0;
    m_crcDone = 0;
    m_text.clear();
    m_textReady = true;
}

uint32_t CRCBlock::GetCRC() const
{
    if (m_crcDone < m_bytes.size()) {
        m_crc = BlockCrcUpdate(m_crc, m_bytes.data() + m_crcDone, m_bytes.size() - m_crcDone);
        m_crcDone = m_bytes.size();
    }
    return m_crc;
}

void CRCBlock::PutValue(Kind kind, const char* literal, uint32_t labelAt, uint32_t value)
{
    const size_t at = m_bytes.size();
    const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                              static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    m_bytes.insert(m_bytes.end(), bytes, bytes + 4);
    m_entries.push_back({literal, labelAt, static_cast<uint32_t>(at), kind});
    m_textReady = false;
}

uint32_t CRCBlock::CopyLabel(const char* label, size_t size)
{
    const auto at = static_cast<uint32_t>(m_labels.size());
    m_labels.append(label, size).push_back('\0');
    return at;
}

void CRCBlock::AddUInt32(const char* label, uint32_t value)
{
    PutValue(Kind::UInt32, nullptr, CopyLabel(label, std::strlen(label)), value);
}

void CRCBlock::AddInt32(const char* label, int32_t value)
{
    PutValue(Kind::Int32, nullptr, CopyLabel(label, std::strlen(label)), static_cast<uint32_t>(value));
}

void CRCBlock::AddFloat(const char* label, float value)
{
    PutValue(Kind::Float, nullptr, CopyLabel(label, std::strlen(label)), FloatBits(value));
}

void CRCBlock::AddBytes(const char* label, const void* data, size_t size)
{
    // The count is the entry's value; the bytes follow it.
    PutValue(Kind::Bytes, nullptr, CopyLabel(label, std::strlen(label)), static_cast<uint32_t>(size));
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    if (size > 0) m_bytes.insert(m_bytes.end(), bytes, bytes + size);
}

void CRCBlock::AddString(const char* label, const std::string& text)
{
    PutValue(Kind::String, nullptr, CopyLabel(label, std::strlen(label)), static_cast<uint32_t>(text.size()));
    m_bytes.insert(m_bytes.end(), text.begin(), text.end());
}

void CRCBlock::AddHeading(const std::string& heading)
{
    // A heading adds no bytes: `at` holds its length (it may hold a NUL).
    m_entries.push_back(
        {nullptr, CopyLabel(heading.data(), heading.size()), static_cast<uint32_t>(heading.size()), Kind::Heading});
    m_textReady = false;
}

void CRCBlock::AddHeadingId(Kind kind, const char* prefix, uint32_t id)
{
    m_entries.push_back({prefix, 0, id, kind});
    m_textReady = false;
}

const char* CRCBlock::LabelOf(const Entry& entry) const
{
    return entry.literal != nullptr ? entry.literal : m_labels.data() + entry.labelAt;
}

const std::string& CRCBlock::GetText() const
{
    if (m_textReady) return m_text;
    m_text.clear();
    char line[64];
    for (const Entry& entry : m_entries) {
        const uint32_t value =
            entry.kind == Kind::Heading || entry.kind == Kind::HeadingId || entry.kind == Kind::HeadingInt
                ? entry.at
                : BlockLoad32LE(m_bytes.data() + entry.at);
        switch (entry.kind) {
        case Kind::UInt32:
            std::snprintf(line, sizeof(line), "%u\n", value);
            m_text.append(LabelOf(entry)).append(" = ").append(line);
            break;
        case Kind::Int32:
            std::snprintf(line, sizeof(line), "%d\n", static_cast<int32_t>(value));
            m_text.append(LabelOf(entry)).append(" = ").append(line);
            break;
        case Kind::Float: {
            float number;
            std::memcpy(&number, &value, 4);
            // The bits too: two values that print alike may still differ.
            std::snprintf(line, sizeof(line), "%.9g (0x%08X)\n", static_cast<double>(number), value);
            m_text.append(LabelOf(entry)).append(" = ").append(line);
            break;
        }
        case Kind::Bytes:
            m_text.append(LabelOf(entry)).append(" =");
            for (size_t i = 0; i < value; ++i) {
                std::snprintf(line, sizeof(line), " %02X", static_cast<unsigned>(m_bytes[entry.at + 4 + i]));
                m_text.append(line);
            }
            m_text.append("\n");
            break;
        case Kind::String:
            m_text.append(LabelOf(entry)).append(" = \"");
            m_text.append(reinterpret_cast<const char*>(m_bytes.data()) + entry.at + 4, value).append("\"\n");
            break;
        case Kind::Heading:
            m_text.append("[");
            if (entry.literal != nullptr)
                m_text.append(entry.literal);
            else
                m_text.append(m_labels, entry.labelAt, value);
            m_text.append("]\n");
            break;
        case Kind::HeadingId:
            std::snprintf(line, sizeof(line), "%u", value);
            m_text.append("[").append(entry.literal).append(line).append("]\n");
            break;
        case Kind::HeadingInt:
            std::snprintf(line, sizeof(line), "%d", static_cast<int32_t>(value));
            m_text.append("[").append(entry.literal).append(line).append("]\n");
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
    // time) enters. The labels are literals: kept as they are, not copied.
    auto u32 = [this](const char* label, uint32_t value) { PutValue(Kind::UInt32, label, 0, value); };
    auto i32 = [this](const char* label, int32_t value) {
        PutValue(Kind::Int32, label, 0, static_cast<uint32_t>(value));
    };
    auto f32 = [this](const char* label, float value) { PutValue(Kind::Float, label, 0, FloatBits(value)); };

    // Room for a typical world at once (members and fighters aside), so a
    // fresh block grows its buffers only a few times.
    const size_t perEntity = syncLevel >= 1 ? 23 : 9;
    const size_t values =
        6 + 6 * world.GetPlayerCount() + 1 + perEntity * world.GetEntityCount() + 1 + 5 * world.GetSquadCount();
    m_bytes.reserve(m_bytes.size() + 4 * values);
    m_entries.reserve(m_entries.size() + values + 1 + world.GetPlayerCount() + world.GetEntityCount() +
                      world.GetSquadCount());

    m_entries.push_back({"World", 0, 5, Kind::Heading});
    m_textReady = false;
    u32("ticks", world.GetGameTicks());
    u32("gameOver", world.IsGameOver() ? 1u : 0u);
    u32("randomSeed", world.GetRandom().GetSeed());
    u32("randomIndex", world.GetRandom().GetIndex());
    u32("playerCount", static_cast<uint32_t>(world.GetPlayerCount()));
    for (size_t i = 0; i < world.GetPlayerCount(); ++i) {
        const Player& player = *world.GetPlayerAt(i);
        AddHeadingId(Kind::HeadingInt, "Player ", static_cast<uint32_t>(player.GetID()));
        i32("id", player.GetID());
        i32("team", player.GetTeam());
        i32("resources", player.GetResources());
        u32("dead", player.IsPlayerDead() ? 1u : 0u);
        u32("entities", static_cast<uint32_t>(player.GetEntityIDs().size()));
        u32("squads", static_cast<uint32_t>(player.GetSquadIDs().size()));
    }
    u32("entityCount", static_cast<uint32_t>(world.GetEntityCount()));
    world.ForEachEntity([&](const Entity& entity) {
        AddHeadingId(Kind::HeadingId, "Entity ", entity.GetID());
        u32("id", entity.GetID());
        u32("blueprint", entity.GetBlueprint() ? entity.GetBlueprint()->GetID() : EntityBlueprint::InvalidID);
        i32("owner", entity.GetOwner() ? entity.GetOwner()->GetID() : Player::InvalidID);
        u32("squad", entity.GetSquad() ? entity.GetSquad()->GetID() : Squad::Invalid_Squad);
        const Entity::Transform& t = entity.GetTransform();
        f32("x", t[9]);
        f32("y", t[10]);
        f32("z", t[11]);
        f32("health", entity.GetHealth());
        // Only fighters add their target, so a world without fighting keeps
        // the checksum it always had.
        if (entity.GetAttackTarget() != Entity::Invalid_Entity) u32("attackTarget", entity.GetAttackTarget());
        if (syncLevel >= 1) {
            static const char* const kRows[9] = {"r0x", "r0y", "r0z", "r1x", "r1y", "r1z", "r2x", "r2y", "r2z"};
            for (int i = 0; i < 9; ++i) f32(kRows[i], t[i]);
            u32("state", entity.GetState());
            u32("moving", entity.HasMoveTarget() ? 1u : 0u);
            if (entity.HasMoveTarget()) {
                f32("targetX", entity.GetMoveTarget()[0]);
                f32("targetY", entity.GetMoveTarget()[1]);
                f32("targetZ", entity.GetMoveTarget()[2]);
            }
        }
    });
    u32("squadCount", static_cast<uint32_t>(world.GetSquadCount()));
    world.ForEachSquad([&](const Squad& squad) {
        AddHeadingId(Kind::HeadingId, "Squad ", squad.GetID());
        u32("id", squad.GetID());
        i32("owner", squad.GetOwner() ? squad.GetOwner()->GetID() : Player::InvalidID);
        u32("members", static_cast<uint32_t>(squad.GetEntities().size()));
        for (const Entity* member : squad.GetEntities()) u32("member", member->GetID());
        if (syncLevel >= 1) u32("state", squad.GetState());
    });
}
