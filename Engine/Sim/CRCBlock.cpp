/*
 * Records state as a flat run of little-endian bytes, from which it derives both a CRC-32 and a
 * labelled text dump. The single-value adders go through PutValue, which appends the bytes, a copy
 * of the label and an entry, while AddWorld packs a whole world under one entry. GetCRC hashes
 * what was appended since it last ran, and GetText walks the entries and decodes the bytes again,
 * using AppendWorldText for a world. AddWorld and AppendWorldText share one layout, so a change to
 * the order in one must be made in the other.
 */
#include "Engine/Sim/CRCBlock.h"

#include "Engine/Debug/Debug.h"
#include "Engine/Sim/Blueprint.h"
#include "Engine/Sim/Entity.h"
#include "Engine/Sim/Player.h"
#include "Engine/Sim/Squad.h"
#include "Engine/Sim/World.h"
#include "Engine/Util/Crc32Fast.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace {

inline uint32_t BlockLoad32LE(const uint8_t* p)
{
    // Each byte is widened before its shift: a plain uint8_t would promote to int, and a high byte
    // of 0x80 or more shifted by 24 would reach the sign bit.
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Stores the lowest byte first whatever the host's byte order, so 0x12345678 becomes 78 56 34 12,
// and returns the position after it so that calls can be chained. The caller must have four bytes
// of room at `out`.
inline uint8_t* BlockPut32LE(uint8_t* out, uint32_t value)
{
    out[0] = static_cast<uint8_t>(value);
    out[1] = static_cast<uint8_t>(value >> 8);
    out[2] = static_cast<uint8_t>(value >> 16);
    out[3] = static_cast<uint8_t>(value >> 24);
    return out + 4;
}

// Continues the CRC `crc` (0 to start) over `size` bytes: the program's
// one fast CRC-32, so a block's value is the plain CRC-32 of its bytes.
uint32_t BlockCrcUpdate(uint32_t crc, const uint8_t* p, size_t size)
{
    return Crc32Fast(size, crc, p);
}

uint32_t FloatBits(float value)
{
    uint32_t bits;
    // Copying the bits keeps the value exact, with no rounding or conversion: 1.0f gives
    // 0x3F800000. It also means that 0.0f and -0.0f count as different.
    std::memcpy(&bits, &value, 4);
    return bits;
}

// The text's lines, one format for every way a value came in.
void AppendUnsignedLine(std::string& text, const char* label, uint32_t value)
{
    char line[16];
    std::snprintf(line, sizeof(line), "%u\n", value);
    text.append(label).append(" = ").append(line);
}

// The value arrives as its stored 32-bit word and is turned back to signed here, so 0xFFFFFFFF
// prints as -1.
void AppendSignedLine(std::string& text, const char* label, uint32_t value)
{
    char line[16];
    std::snprintf(line, sizeof(line), "%d\n", static_cast<int32_t>(value));
    text.append(label).append(" = ").append(line);
}

void AppendFloatLine(std::string& text, const char* label, uint32_t bits)
{
    float number;
    std::memcpy(&number, &bits, 4);
    // The bits too: two values that print alike may still differ.
    char line[64];
    // Nine significant digits are enough to tell any two finite floats apart; the bits also
    // separate NaNs, which can print the same with different payloads.
    std::snprintf(line, sizeof(line), "%.9g (0x%08X)\n", static_cast<double>(number), bits);
    text.append(label).append(" = ").append(line);
}

} // namespace

void CRCBlock::Clear()
{
    // Clearing a vector keeps its capacity, which is what lets a reused block fill up again
    // without new allocations.
    m_bytes.clear();
    m_entries.clear();
    m_labels.clear();
    m_flags.clear();
    m_crc = 0;
    // m_crcDone must go back to zero together with m_bytes, or GetCRC would skip the first bytes
    // of the next contents.
    m_crcDone = 0;
    m_text.clear();
    // The empty text is already right for an empty block, so there is nothing to rebuild.
    m_textReady = true;
}

// Hashes just the tail that m_crcDone has not reached yet: with 8 bytes already hashed and 4 added
// since, the pass covers those 4 and continues from the stored CRC. This relies on hashed bytes
// staying as they are, so new data may be appended but old data not edited. Though const, it
// updates mutable members, so concurrent calls on one block need outside locking.
uint32_t CRCBlock::GetCRC() const
{
    if (m_crcDone < m_bytes.size()) {
        m_crc = BlockCrcUpdate(m_crc, m_bytes.data() + m_crcDone, m_bytes.size() - m_crcDone);
        m_crcDone = m_bytes.size();
    }
    return m_crc;
}

void CRCBlock::PutValue(Kind kind, const char* label, uint32_t value)
{
    // Offsets are stored instead of pointers because m_labels and m_bytes may move when they grow.
    const auto labelAt = static_cast<uint32_t>(m_labels.size());
    // The closing NUL lets GetText use the stored offset as a C string.
    m_labels.append(label).push_back('\0');
    const auto at = static_cast<uint32_t>(m_bytes.size());
    uint8_t bytes[4];
    BlockPut32LE(bytes, value);
    m_bytes.insert(m_bytes.end(), bytes, bytes + 4);
    m_entries.push_back({labelAt, at, kind});
    // Adding a value makes the cached text stale; the CRC needs no such flag, since GetCRC
    // compares sizes.
    m_textReady = false;
}

void CRCBlock::AddUInt32(const char* label, uint32_t value)
{
    PutValue(Kind::UInt32, label, value);
}

void CRCBlock::AddInt32(const char* label, int32_t value)
{
    PutValue(Kind::Int32, label, static_cast<uint32_t>(value));
}

void CRCBlock::AddFloat(const char* label, float value)
{
    PutValue(Kind::Float, label, FloatBits(value));
}

void CRCBlock::AddBytes(const char* label, const void* data, size_t size)
{
    // The count is the entry's value; the bytes follow it.
    PutValue(Kind::Bytes, label, static_cast<uint32_t>(size));
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    // The bytes must come directly after the count, since GetText looks for them at `at` + 4. With
    // a size of zero `data` is not used and may be null.
    if (size > 0) m_bytes.insert(m_bytes.end(), bytes, bytes + size);
}

// The length goes into the CRC ahead of the characters, so adding "ab" then "c" gives other bytes
// than "a" then "bc", though the joined characters are equal.
void CRCBlock::AddString(const char* label, const std::string& text)
{
    PutValue(Kind::String, label, static_cast<uint32_t>(text.size()));
    m_bytes.insert(m_bytes.end(), text.begin(), text.end());
}

void CRCBlock::AddHeading(const std::string& heading)
{
    // A heading adds no bytes: `at` holds its length (it may hold a NUL).
    const auto labelAt = static_cast<uint32_t>(m_labels.size());
    m_labels.append(heading).push_back('\0');
    m_entries.push_back({labelAt, static_cast<uint32_t>(heading.size()), Kind::Heading});
    m_textReady = false;
}

// Builds the whole text again from the entries when something was added since the last call, and
// otherwise returns the cached string. The reference points at m_text, so its contents change when
// the block is cleared or the text is rebuilt.
const std::string& CRCBlock::GetText() const
{
    if (m_textReady) return m_text;
    m_text.clear();
    char line[8];
    for (const Entry& entry : m_entries) {
        const char* label = m_labels.data() + entry.labelAt;
        switch (entry.kind) {
        case Kind::UInt32: AppendUnsignedLine(m_text, label, BlockLoad32LE(&m_bytes[entry.at])); break;
        case Kind::Int32: AppendSignedLine(m_text, label, BlockLoad32LE(&m_bytes[entry.at])); break;
        case Kind::Float: AppendFloatLine(m_text, label, BlockLoad32LE(&m_bytes[entry.at])); break;
        case Kind::Bytes: {
            const uint32_t count = BlockLoad32LE(&m_bytes[entry.at]);
            m_text.append(label).append(" =");
            for (uint32_t i = 0; i < count; ++i) {
                // The cast matches %X; each byte takes three characters, so {1, 255} prints as "
                // 01 FF". A count of zero leaves just the label and the equals sign.
                std::snprintf(line, sizeof(line), " %02X", static_cast<unsigned>(m_bytes[entry.at + 4 + i]));
                m_text.append(line);
            }
            m_text.append("\n");
            break;
        }
        case Kind::String: {
            const uint32_t count = BlockLoad32LE(&m_bytes[entry.at]);
            m_text.append(label).append(" = \"");
            // The length is passed explicitly, so a NUL inside the string does not cut it short.
            // Characters are written as they are, without escaping.
            m_text.append(reinterpret_cast<const char*>(m_bytes.data()) + entry.at + 4, count).append("\"\n");
            break;
        }
        // Here `at` is the heading's length and not an offset into m_bytes.
        case Kind::Heading: m_text.append("[").append(label, entry.at).append("]\n"); break;
        case Kind::World:
        case Kind::WorldFull: AppendWorldText(entry); break;
        }
    }
    m_textReady = true;
    return m_text;
}

bool CRCBlock::WriteText(const std::string& path) const
{
    // Binary mode keeps line ends the same on every platform, so dumps from two machines can be
    // compared byte for byte.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    const std::string& text = GetText();
    if (file) file.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Flushing before the test brings out errors that buffering would hide until the file closes.
    // A failed open also ends up in the branch below, as the stream is then already in a failed
    // state.
    file.flush();
    if (!file) {
        dbTracef("SIM -- Cannot write checksum block to %s", path.c_str());
        return false;
    }
    return true;
}

// The world's values as AddWorld lays them out. Every walk is in id order
// (players in the order added, which is the same on every machine); nothing
// machine-dependent (pointers, wall time) enters.
void CRCBlock::AddBlueprint(const EntityBlueprint& blueprint)
{
    // The order of these calls is part of the checksum: moving, adding or dropping one changes the
    // CRC for the same data, so peers must run the same sequence.
    AddString("name", blueprint.GetName());
    AddUInt32("id", blueprint.GetID());
    AddFloat("speed", blueprint.m_speed);
    AddFloat("bounds", blueprint.m_boundsRadius);
    AddFloat("scale x", blueprint.m_scale[0]);
    AddFloat("scale y", blueprint.m_scale[1]);
    AddFloat("scale z", blueprint.m_scale[2]);
    AddUInt32("floats", blueprint.m_floats ? 1u : 0u);
    AddFloat("float height", blueprint.m_floatHeight);
}

// Works in two steps: it sizes m_bytes for the largest possible record, then writes through a raw
// pointer and trims the rest. For one player, two idle entities and no squads below level 1, room
// is made for 5 + 6 + 1 + 22 + 1 = 35 values (140 bytes), of which 29 (116 bytes) remain.
void CRCBlock::AddWorld(const World& world, int syncLevel)
{
    const bool full = syncLevel >= 1;
    const size_t players = world.GetPlayerCount();
    const size_t entities = world.GetEntityCount();
    size_t members = 0;
    // Squads differ in size, so their members are counted in a walk of their own before the buffer
    // is sized.
    world.ForEachSquad([&](const Squad& squad) { members += squad.GetEntities().size(); });
    // At most this many values: entities add an attack target when they
    // fight, their product and its progress when they produce and, at the
    // full level, a move target when they move.
    const size_t most =
        5 + 6 * players + 1 + entities * (full ? 25 : 11) + 1 + world.GetSquadCount() * (full ? 4 : 3) + members;

    // Both offsets are taken before the buffers grow, so several worlds or other values can share
    // one block.
    const size_t start = m_bytes.size();
    m_entries.push_back(
        {static_cast<uint32_t>(m_flags.size()), static_cast<uint32_t>(start), full ? Kind::WorldFull : Kind::World});
    m_textReady = false;
    // This is the last resize until the values are written: another one during the walks could
    // move the buffer and leave `out` dangling.
    m_bytes.resize(start + 4 * most);
    m_flags.reserve(m_flags.size() + entities);
    uint8_t* out = m_bytes.data() + start;

    out = BlockPut32LE(out, world.GetGameTicks());
    out = BlockPut32LE(out, world.IsGameOver() ? 1u : 0u);
    out = BlockPut32LE(out, world.GetRandom().GetSeed());
    out = BlockPut32LE(out, world.GetRandom().GetIndex());
    out = BlockPut32LE(out, static_cast<uint32_t>(players));
    for (size_t i = 0; i < players; ++i) {
        const Player& player = *world.GetPlayerAt(i);
        out = BlockPut32LE(out, static_cast<uint32_t>(player.GetID()));
        out = BlockPut32LE(out, static_cast<uint32_t>(player.GetTeam()));
        out = BlockPut32LE(out, static_cast<uint32_t>(player.GetResources()));
        out = BlockPut32LE(out, player.IsPlayerDead() ? 1u : 0u);
        out = BlockPut32LE(out, static_cast<uint32_t>(player.GetEntityIDs().size()));
        out = BlockPut32LE(out, static_cast<uint32_t>(player.GetSquadIDs().size()));
    }
    out = BlockPut32LE(out, static_cast<uint32_t>(entities));
    world.ForEachEntity([&](const Entity& entity) {
        out = BlockPut32LE(out, entity.GetID());
        // A missing blueprint, owner or squad still takes its word, filled with the invalid ID, so
        // the fields after it keep their places.
        out = BlockPut32LE(out, entity.GetBlueprint() ? entity.GetBlueprint()->GetID() : EntityBlueprint::InvalidID);
        out = BlockPut32LE(out,
                           static_cast<uint32_t>(entity.GetOwner() ? entity.GetOwner()->GetID() : Player::InvalidID));
        out = BlockPut32LE(out, entity.GetSquad() ? entity.GetSquad()->GetID() : Squad::Invalid_Squad);
        const Entity::Transform& t = entity.GetTransform();
        out = BlockPut32LE(out, FloatBits(t[9]));
        out = BlockPut32LE(out, FloatBits(t[10]));
        out = BlockPut32LE(out, FloatBits(t[11]));
        out = BlockPut32LE(out, FloatBits(entity.GetHealth()));
        // Only fighters add their target and only producers their order, so
        // a world without either keeps the checksum it always had.
        const bool fights = entity.GetAttackTarget() != Entity::Invalid_Entity;
        const bool produces = entity.GetProduct() != 0;
        // One flag byte is pushed per entity, even when it is zero, because AppendWorldText finds
        // it by the entity's index. The flags are not part of the CRC.
        m_flags.push_back(static_cast<uint8_t>((fights ? kFlagFights : 0) | (produces ? kFlagProduces : 0)));
        if (fights) out = BlockPut32LE(out, entity.GetAttackTarget());
        if (produces) {
            out = BlockPut32LE(out, entity.GetProduct());
            out = BlockPut32LE(out, entity.GetProductionProgress());
        }
        if (full) {
            for (int i = 0; i < 9; ++i) out = BlockPut32LE(out, FloatBits(t[i]));
            out = BlockPut32LE(out, entity.GetState());
            // This word is in the bytes themselves, so the reader learns from it whether three
            // coordinates follow and needs no flag.
            out = BlockPut32LE(out, entity.HasMoveTarget() ? 1u : 0u);
            if (entity.HasMoveTarget()) {
                for (int i = 0; i < 3; ++i) out = BlockPut32LE(out, FloatBits(entity.GetMoveTarget()[i]));
            }
        }
    });
    out = BlockPut32LE(out, static_cast<uint32_t>(world.GetSquadCount()));
    world.ForEachSquad([&](const Squad& squad) {
        out = BlockPut32LE(out, squad.GetID());
        out =
            BlockPut32LE(out, static_cast<uint32_t>(squad.GetOwner() ? squad.GetOwner()->GetID() : Player::InvalidID));
        out = BlockPut32LE(out, static_cast<uint32_t>(squad.GetEntities().size()));
        // The IDs follow in the order the squad holds its members, so that order affects the CRC
        // too.
        for (const Entity* member : squad.GetEntities()) out = BlockPut32LE(out, member->GetID());
        if (full) out = BlockPut32LE(out, squad.GetState());
    });
    // Cuts off the unused room. Without this the CRC would also cover the zeros left by the
    // resize, and GetByteCount would be too large.
    m_bytes.resize(static_cast<size_t>(out - m_bytes.data()));
}

// Reads back what AddWorld laid out, with its labels.
void CRCBlock::AppendWorldText(const Entry& entry) const
{
    const bool full = entry.kind == Kind::WorldFull;
    const uint8_t* in = m_bytes.data() + entry.at;
    // For a world entry labelAt is an index into m_flags, not into m_labels.
    const uint8_t* flags = m_flags.data() + entry.labelAt;
    std::string& text = m_text;
    // Holds `in` by reference, so each line printed through the helpers below moves the shared
    // read position on by one value.
    auto next = [&in] {
        const uint32_t value = BlockLoad32LE(in);
        in += 4;
        return value;
    };
    auto u32 = [&](const char* label) { AppendUnsignedLine(text, label, next()); };
    auto i32 = [&](const char* label) { AppendSignedLine(text, label, next()); };
    auto f32 = [&](const char* label) { AppendFloatLine(text, label, next()); };
    auto heading = [&](const char* prefix, bool isSigned, uint32_t id) {
        char number[16];
        if (isSigned)
            std::snprintf(number, sizeof(number), "%d", static_cast<int32_t>(id));
        else
            std::snprintf(number, sizeof(number), "%u", id);
        text.append("[").append(prefix).append(number).append("]\n");
    };

    text.append("[World]\n");
    u32("ticks");
    u32("gameOver");
    u32("randomSeed");
    u32("randomIndex");
    // Counts and IDs are peeked at without moving `in`; the labelled call that follows reads the
    // same word again and steps past it.
    const uint32_t players = BlockLoad32LE(in);
    u32("playerCount");
    for (uint32_t i = 0; i < players; ++i) {
        heading("Player ", true, BlockLoad32LE(in));
        i32("id");
        i32("team");
        i32("resources");
        u32("dead");
        u32("entities");
        u32("squads");
    }
    const uint32_t entities = BlockLoad32LE(in);
    u32("entityCount");
    for (uint32_t i = 0; i < entities; ++i) {
        heading("Entity ", false, BlockLoad32LE(in));
        u32("id");
        u32("blueprint");
        i32("owner");
        u32("squad");
        f32("x");
        f32("y");
        f32("z");
        f32("health");
        // The flags must be tested in the order the values were written, target before product, or
        // the labels would shift onto the wrong words.
        if ((flags[i] & kFlagFights) != 0) u32("attackTarget");
        if ((flags[i] & kFlagProduces) != 0) {
            u32("product");
            u32("productionProgress");
        }
        if (full) {
            static const char* const kRows[9] = {"r0x", "r0y", "r0z", "r1x", "r1y", "r1z", "r2x", "r2y", "r2z"};
            for (const char* row : kRows) f32(row);
            u32("state");
            // Peeked before it is printed, since it decides whether the three target values are
            // there to read.
            const bool moving = BlockLoad32LE(in) != 0;
            u32("moving");
            if (moving) {
                f32("targetX");
                f32("targetY");
                f32("targetZ");
            }
        }
    }
    const uint32_t squads = BlockLoad32LE(in);
    u32("squadCount");
    for (uint32_t i = 0; i < squads; ++i) {
        heading("Squad ", false, BlockLoad32LE(in));
        u32("id");
        i32("owner");
        const uint32_t members = BlockLoad32LE(in);
        u32("members");
        for (uint32_t m = 0; m < members; ++m) u32("member");
        if (full) u32("state");
    }
}
