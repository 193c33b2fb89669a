#include "Src/GameObj/EncodedWorldCommand.h"

#include "Engine/Debug/Debug.h"
#include "Engine/Plat/Time.h"
#include "Engine/Sim/Player.h"
#include "Engine/Sim/World.h"
#include "Engine/Sim/WorldCommand.h"

#include <cmath>

namespace {

constexpr uint8_t kCountEscape = 63; // header count bits all set: a count byte follows

// Little-endian writes into a buffer sized beforehand; the size was computed
// from the same rules, so a write past the end is a bug, caught as one.
class Writer {
public:
    explicit Writer(std::vector<uint8_t>& out) : m_out(out) {}
    bool U8(uint8_t v) { return Put(v, 1); }
    bool U16(uint16_t v) { return Put(v, 2); }
    bool U32(uint32_t v) { return Put(v, 4); }
    size_t Position() const { return m_position; }

private:
    bool Put(uint32_t v, size_t bytes)
    {
        if (bytes > m_out.size() - m_position) return false;
        for (size_t i = 0; i < bytes; ++i) m_out[m_position++] = static_cast<uint8_t>(v >> (8 * i));
        return true;
    }
    std::vector<uint8_t>& m_out;
    size_t m_position = 0;
};

// Little-endian reads that never pass `end`.
class Reader {
public:
    Reader(const uint8_t* bytes, size_t size) : m_bytes(bytes), m_size(size) {}
    bool U8(uint8_t& v)
    {
        uint32_t w;
        if (!Get(w, 1)) return false;
        v = static_cast<uint8_t>(w);
        return true;
    }
    bool U16(uint16_t& v)
    {
        uint32_t w;
        if (!Get(w, 2)) return false;
        v = static_cast<uint16_t>(w);
        return true;
    }
    bool U32(uint32_t& v) { return Get(v, 4); }
    size_t Left() const { return m_size - m_position; }

private:
    bool Get(uint32_t& v, size_t bytes)
    {
        if (bytes > Left()) return false;
        v = 0;
        for (size_t i = 0; i < bytes; ++i) v |= static_cast<uint32_t>(m_bytes[m_position++]) << (8 * i);
        return true;
    }
    const uint8_t* m_bytes;
    size_t m_size;
    size_t m_position = 0;
};

size_t TargetItemCount(const WorldCommandTarget& target)
{
    switch (target.GetKind()) {
    case WorldCommandTarget::Kind_Squads: return target.GetSquads().size();
    case WorldCommandTarget::Kind_Entities: return target.GetEntities().size();
    default: return 0;
    }
}

size_t TargetSize(const WorldCommandTarget& target)
{
    const size_t count = TargetItemCount(target);
    const size_t header = count >= kCountEscape ? 2 : 1;
    switch (target.GetKind()) {
    case WorldCommandTarget::Kind_Position: return header + 6;
    case WorldCommandTarget::Kind_Player: return header + 2;
    default: return header + 4 * count;
    }
}

// Tenths of a world unit: times 10 in double precision, truncated toward
// zero. Beyond the format's range (-3276.8 .. 3276.7) the value is held at
// the nearest end rather than wrapped to the far side of the map; NaN is 0.
uint16_t EncodeCoordinate(float coordinate)
{
    const double tenths = std::trunc(static_cast<double>(coordinate) * 10.0);
    int32_t value = 0;
    if (tenths >= 32767.0)
        value = 32767;
    else if (tenths <= -32768.0)
        value = -32768;
    else if (tenths == tenths)
        value = static_cast<int32_t>(tenths);
    return static_cast<uint16_t>(value);
}

uint16_t LowPlayerID(const Player* player)
{
    return static_cast<uint16_t>(player ? player->GetID() : Player::InvalidID);
}

Player* PlayerFromWire(const World& world, uint16_t id)
{
    return world.GetPlayerFromID(static_cast<int32_t>(id));
}

// Why a command cannot be encoded, or null when it can; sets `size`.
const char* CheckLimits(const WorldCommand& command, size_t& size)
{
    if (command.GetReceiverCount() > kEncodedWorldCommandMaxItems) return "more than 255 receivers";
    if (command.GetTargetCount() > kEncodedWorldCommandMaxItems) return "more than 255 targets";
    size = kEncodedWorldCommandMinSize + 5 * command.GetReceiverCount();
    for (const WorldCommandTarget& target : command.GetTargets()) {
        if (TargetItemCount(target) > kEncodedWorldCommandMaxItems) return "more than 255 items in a target";
        size += TargetSize(target);
    }
    if (size > kEncodedWorldCommandMaxSize) return "longer than 1000 bytes";
    return nullptr;
}

} // namespace

bool EncodeWorldCommand(std::vector<uint8_t>& buffer, const WorldCommand& command)
{
    return EncodeWorldCommand(buffer, command, Plat::Time::GetTimeMilliseconds());
}

bool EncodeWorldCommand(std::vector<uint8_t>& buffer, const WorldCommand& command, uint32_t sendTime)
{
    size_t size = 0;
    if (const char* reason = CheckLimits(command, size)) {
        dbTracef("EncodeWorldCommand - command type %u cannot be encoded - %s", command.GetType(), reason);
        buffer.clear();
        return false;
    }
    buffer.assign(size, 0);
    Writer out(buffer);
    bool ok = out.U16(static_cast<uint16_t>(size)) && out.U32(sendTime) && out.U32(command.GetType()) &&
              out.U32(command.GetParam()) && out.U8(command.GetFlags()) && out.U16(LowPlayerID(command.GetPlayer()));
    for (uint8_t byte : command.GetReservedBytes()) ok = ok && out.U8(byte);
    ok = ok && out.U8(static_cast<uint8_t>(command.GetReceiverCount()));
    for (const WorldCommandReceiver& receiver : command.GetReceivers())
        ok = ok && out.U8(receiver.kind) && out.U32(receiver.id);
    ok = ok && out.U8(static_cast<uint8_t>(command.GetTargetCount()));
    for (const WorldCommandTarget& target : command.GetTargets()) {
        const uint8_t kind = target.GetKind();
        const size_t count = TargetItemCount(target);
        if (count >= kCountEscape)
            ok = ok && out.U8(static_cast<uint8_t>(0xFC | kind)) && out.U8(static_cast<uint8_t>(count));
        else
            ok = ok && out.U8(static_cast<uint8_t>(count << 2 | kind));
        switch (target.GetKind()) {
        case WorldCommandTarget::Kind_Position:
            ok = ok && out.U16(EncodeCoordinate(target.GetPosition().x)) &&
                 out.U16(EncodeCoordinate(target.GetPosition().y)) && out.U16(EncodeCoordinate(target.GetPosition().z));
            break;
        case WorldCommandTarget::Kind_Player: ok = ok && out.U16(LowPlayerID(target.GetPlayer())); break;
        case WorldCommandTarget::Kind_Squads:
            for (uint32_t id : target.GetSquads()) ok = ok && out.U32(id);
            break;
        case WorldCommandTarget::Kind_Entities:
            for (uint32_t id : target.GetEntities()) ok = ok && out.U32(id);
            break;
        }
    }
    if (!ok || out.Position() != size) {
        // The size and the writes follow the same rules; disagreement is a
        // bug, and a command with a wrong length must not travel.
        dbTracef("EncodeWorldCommand - command type %u cannot be encoded - %s", command.GetType(), "size mismatch");
        buffer.clear();
        return false;
    }
    return true;
}

std::unique_ptr<WorldCommand> DecodeWorldCommand(const std::vector<uint8_t>& bytes, const World& world,
                                                 uint32_t* sendTime)
{
    return DecodeWorldCommand(bytes.data(), bytes.size(), world, sendTime);
}

std::unique_ptr<WorldCommand> DecodeWorldCommand(const uint8_t* bytes, size_t size, const World& world,
                                                 uint32_t* sendTime)
{
    auto fail = [](const char* reason) -> std::unique_ptr<WorldCommand> {
        dbTracef("DecodeWorldCommand - malformed command - %s", reason);
        return nullptr;
    };
    const uint16_t length = EncodedWorldCommandLength(bytes, size);
    if (length < kEncodedWorldCommandMinSize) return fail("length below the fixed part");
    if (length > size) return fail("length past the end of the bytes");

    Reader in(bytes, length);
    uint16_t lengthField = 0, playerId = 0;
    uint32_t time = 0, type = 0, param = 0;
    uint8_t flags = 0;
    std::array<uint8_t, 4> reserved{};
    in.U16(lengthField);
    in.U32(time);
    in.U32(type);
    in.U32(param);
    in.U8(flags);
    in.U16(playerId);
    for (uint8_t& byte : reserved) in.U8(byte);

    uint8_t receiverCount = 0;
    if (!in.U8(receiverCount) || in.Left() < 5u * receiverCount) return fail("receivers past the end");
    std::vector<WorldCommandReceiver> receivers;
    for (int i = 0; i < receiverCount; ++i) {
        WorldCommandReceiver receiver;
        in.U8(receiver.kind);
        in.U32(receiver.id);
        if (world.GetReceiverFromID(receiver.kind, receiver.id)) receivers.push_back(receiver);
    }

    uint8_t targetCount = 0;
    if (!in.U8(targetCount)) return fail("target count past the end");
    std::vector<WorldCommandTarget> targets;
    for (int i = 0; i < targetCount; ++i) {
        uint8_t header = 0;
        if (!in.U8(header)) return fail("target past the end");
        const uint8_t kind = header & 0x03;
        uint8_t count = static_cast<uint8_t>(header >> 2);
        if (count == kCountEscape && !in.U8(count)) return fail("target count byte past the end");
        switch (kind) {
        case WorldCommandTarget::Kind_Position: {
            uint16_t x = 0, y = 0, z = 0;
            if (!(in.U16(x) && in.U16(y) && in.U16(z))) return fail("position past the end");
            auto coordinate = [](uint16_t v) { return static_cast<float>(static_cast<int16_t>(v)) / 10.0f; };
            targets.emplace_back(WorldPosition(coordinate(x), coordinate(y), coordinate(z)));
            break;
        }
        case WorldCommandTarget::Kind_Player: {
            uint16_t id = 0;
            if (!in.U16(id)) return fail("player past the end");
            if (Player* player = PlayerFromWire(world, id)) targets.emplace_back(player);
            break;
        }
        default: {
            if (in.Left() < 4u * count) return fail("target items past the end");
            SquadGroup squads;
            EntityGroup entities;
            for (int k = 0; k < count; ++k) {
                uint32_t id = 0;
                in.U32(id);
                if (kind == WorldCommandTarget::Kind_Squads && world.GetSquad(id)) squads.Insert(id);
                if (kind == WorldCommandTarget::Kind_Entities && world.GetEntity(id)) entities.Insert(id);
            }
            if (kind == WorldCommandTarget::Kind_Squads)
                targets.emplace_back(std::move(squads));
            else
                targets.emplace_back(std::move(entities));
            break;
        }
        }
    }

    auto command = std::make_unique<WorldCommand>(type, param, flags, PlayerFromWire(world, playerId),
                                                  std::move(receivers), std::move(targets));
    command->SetReservedBytes(reserved);
    if (sendTime) *sendTime = time;
    return command;
}

uint16_t EncodedWorldCommandLength(const uint8_t* bytes, size_t size)
{
    if (!bytes || size < 2) return 0;
    return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}
