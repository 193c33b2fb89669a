#include "Src/GameObj/EncodedWorldCommand.h"

#include "Engine/Debug/Debug.h"
#include "Engine/Plat/Time.h"
#include "Engine/Sim/Player.h"
#include "Engine/Sim/World.h"
#include "Engine/Sim/WorldCommand.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace {

constexpr uint8_t kCountEscape = 63; // header count bits all set: a count byte follows

// Little-endian stores and loads at a pointer; the caller has checked the
// room. On a little-endian machine each is one unaligned move (a byte loop
// inside another loop is not always merged into one).
inline uint8_t* Put16(uint8_t* p, uint16_t v)
{
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(p, &v, 2);
    } else {
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>(v >> 8);
    }
    return p + 2;
}
inline uint8_t* Put32(uint8_t* p, uint32_t v)
{
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(p, &v, 4);
    } else {
        for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
    }
    return p + 4;
}
inline uint16_t Get16(const uint8_t* p)
{
    if constexpr (std::endian::native == std::endian::little) {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    } else {
        return static_cast<uint16_t>(p[0] | p[1] << 8);
    }
}
inline uint32_t Get32(const uint8_t* p)
{
    if constexpr (std::endian::native == std::endian::little) {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    } else {
        return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
               static_cast<uint32_t>(p[3]) << 24;
    }
}

// A run of ids, little-endian: on a little-endian machine the bytes are
// the ids' own.
uint8_t* PutIds(uint8_t* p, const EntityGroup::IdList& ids)
{
    if constexpr (std::endian::native == std::endian::little) {
        // A few ids go with inline moves; a library call costs more.
        const size_t n = ids.size();
        if (n <= 4) {
            for (size_t i = 0; i < n; ++i) std::memcpy(p + 4 * i, ids.data() + i, 4);
        } else {
            std::memcpy(p, ids.data(), 4 * n);
        }
        return p + 4 * n;
    } else {
        for (uint32_t id : ids) p = Put32(p, id);
        return p;
    }
}

// A target's items: its squads or entities. A target of one kind has an
// empty group of the other kind (and positions and players have none), so
// the sum needs no test of the kind.
size_t TargetItemCount(const WorldCommandTarget& target)
{
    return target.GetSquads().size() + target.GetEntities().size();
}

// Payload bytes of a target besides its ids, by kind.
constexpr uint8_t kTargetFixedBytes[4] = {6, 2, 0, 0};

size_t TargetSize(const WorldCommandTarget& target)
{
    const size_t count = TargetItemCount(target);
    const size_t header = count >= kCountEscape ? 2 : 1;
    return header + kTargetFixedBytes[target.GetKind() & 3] + 4 * count;
}

// Tenths of a world unit: times 10 in double precision, truncated toward
// zero. Beyond the format's range (-3276.8 .. 3276.7) the value is held at
// the nearest end rather than wrapped to the far side of the map; NaN is 0.
uint16_t EncodeCoordinate(float coordinate)
{
    // Truncating first changes none of the comparisons below, and the
    // conversion to an integer truncates: no std::trunc call.
    const double tenths = static_cast<double>(coordinate) * 10.0;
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
    // Every byte is written below: a buffer reused for command after
    // command is neither cleared nor filled first.
    buffer.resize(size);
    uint8_t* p = buffer.data();
    const uint8_t* const end = p + size;
    // The fixed part and the receivers are inside `size` by its rules.
    p = Put16(p, static_cast<uint16_t>(size));
    p = Put32(p, sendTime);
    p = Put32(p, command.GetType());
    p = Put32(p, command.GetParam());
    *p++ = command.GetFlags();
    p = Put16(p, LowPlayerID(command.GetPlayer()));
    std::memcpy(p, command.GetReservedBytes().data(), 4);
    p += 4;
    *p++ = static_cast<uint8_t>(command.GetReceiverCount());
    for (const WorldCommandReceiver& receiver : command.GetReceivers()) {
        *p++ = receiver.kind;
        p = Put32(p, receiver.id);
    }
    *p++ = static_cast<uint8_t>(command.GetTargetCount());
    for (const WorldCommandTarget& target : command.GetTargets()) {
        // The size and the writes follow the same rules; a disagreement is
        // a bug, and a command with a wrong length must not travel.
        if (TargetSize(target) > static_cast<size_t>(end - p)) break;
        const uint8_t kind = target.GetKind();
        const size_t count = TargetItemCount(target);
        if (count >= kCountEscape) {
            *p++ = static_cast<uint8_t>(0xFC | kind);
            *p++ = static_cast<uint8_t>(count);
        } else {
            *p++ = static_cast<uint8_t>(count << 2 | kind);
        }
        switch (target.GetKind()) {
        case WorldCommandTarget::Kind_Position:
            p = Put16(p, EncodeCoordinate(target.GetPosition().x));
            p = Put16(p, EncodeCoordinate(target.GetPosition().y));
            p = Put16(p, EncodeCoordinate(target.GetPosition().z));
            break;
        case WorldCommandTarget::Kind_Player: p = Put16(p, LowPlayerID(target.GetPlayer())); break;
        case WorldCommandTarget::Kind_Squads: p = PutIds(p, target.GetSquads().GetIDs()); break;
        case WorldCommandTarget::Kind_Entities: p = PutIds(p, target.GetEntities().GetIDs()); break;
        }
    }
    if (p != end) {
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
    auto command = std::make_unique<WorldCommand>(0, 0, 0, nullptr);
    if (!DecodeWorldCommand(bytes, size, world, *command, sendTime)) return nullptr;
    return command;
}

bool DecodeWorldCommand(const uint8_t* bytes, size_t size, const World& world, WorldCommand& command,
                        uint32_t* sendTime)
{
    auto fail = [](const char* reason) {
        dbTracef("DecodeWorldCommand - malformed command - %s", reason);
        return false;
    };
    const uint16_t length = EncodedWorldCommandLength(bytes, size);
    if (length < kEncodedWorldCommandMinSize) return fail("length below the fixed part");
    if (length > size) return fail("length past the end of the bytes");

    // From here every read checks what is left before the encoding's end.
    const uint8_t* p = bytes;
    const uint8_t* const end = bytes + length;
    const uint32_t time = Get32(p + 2);
    const uint32_t type = Get32(p + 6);
    const uint32_t param = Get32(p + 10);
    const uint8_t flags = p[14];
    const uint16_t playerId = Get16(p + 15);
    std::array<uint8_t, 4> reserved{};
    std::memcpy(reserved.data(), p + 17, 4);
    p += 21;

    // The fixed part's 23 bytes hold the receiver count.
    const uint8_t receiverCount = *p++;
    if (static_cast<size_t>(end - p) < 5u * receiverCount) return fail("receivers past the end");
    if (p + 5u * receiverCount == end) return fail("target count past the end");
    const uint8_t targetCount = p[5u * receiverCount];

    command.Reset(type, param, flags, PlayerFromWire(world, playerId));
    // Each target takes a byte at least: no more room than the bytes allow.
    command.Reserve(receiverCount,
                    std::min<size_t>(targetCount, static_cast<size_t>(end - p) - 5u * receiverCount - 1));
    for (int i = 0; i < receiverCount; ++i, p += 5) {
        const WorldCommandReceiver receiver{p[0], Get32(p + 1)};
        if (world.GetReceiverFromID(receiver.kind, receiver.id)) command.AddReceiver(receiver);
    }
    ++p; // the target count

    uint32_t known[kEncodedWorldCommandMaxItems];
    for (int i = 0; i < targetCount; ++i) {
        if (p == end) return fail("target past the end");
        const uint8_t header = *p++;
        const uint8_t kind = header & 0x03;
        uint8_t count = static_cast<uint8_t>(header >> 2);
        if (count == kCountEscape) {
            if (p == end) return fail("target count byte past the end");
            count = *p++;
        }
        switch (kind) {
        case WorldCommandTarget::Kind_Position: {
            if (end - p < 6) return fail("position past the end");
            auto coordinate = [](uint16_t v) { return static_cast<float>(static_cast<int16_t>(v)) / 10.0f; };
            command.AddTarget(WorldPosition(coordinate(Get16(p)), coordinate(Get16(p + 2)), coordinate(Get16(p + 4))));
            p += 6;
            break;
        }
        case WorldCommandTarget::Kind_Player: {
            if (end - p < 2) return fail("player past the end");
            if (Player* player = PlayerFromWire(world, Get16(p))) command.AddTarget(player);
            p += 2;
            break;
        }
        default: {
            if (static_cast<size_t>(end - p) < 4u * count) return fail("target items past the end");
            // The ids the world knows, in order; the group drops repeats.
            size_t knownCount = 0;
            if (kind == WorldCommandTarget::Kind_Squads) {
                for (int k = 0; k < count; ++k, p += 4) {
                    const uint32_t id = Get32(p);
                    known[knownCount] = id;
                    knownCount += world.GetSquad(id) != nullptr;
                }
                command.AddTarget(WorldCommandTarget::Kind_Squads, known, knownCount);
            } else {
                for (int k = 0; k < count; ++k, p += 4) {
                    const uint32_t id = Get32(p);
                    known[knownCount] = id;
                    knownCount += world.GetEntity(id) != nullptr;
                }
                command.AddTarget(WorldCommandTarget::Kind_Entities, known, knownCount);
            }
            break;
        }
        }
    }

    command.SetReservedBytes(reserved);
    if (sendTime) *sendTime = time;
    return true;
}

uint16_t EncodedWorldCommandLength(const uint8_t* bytes, size_t size)
{
    if (!bytes || size < 2) return 0;
    return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}
