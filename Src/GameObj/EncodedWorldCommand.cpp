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

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
        // Up to a group's inline ids, inline moves (a library call costs
        // more): fewer than 4 one by one, else 16-byte moves, the last one
        // ending with the run (it may overlap the one before).
        const size_t n = ids.size();
        const uint8_t* from = reinterpret_cast<const uint8_t*>(ids.data());
        if (n < 4) {
            for (size_t i = 0; i < n; ++i) std::memcpy(p + 4 * i, from + 4 * i, 4);
        } else if (n <= 12) {
            uint8_t chunk[16];
            const size_t bytes = 4 * n;
            std::memcpy(chunk, from, 16);
            std::memcpy(p, chunk, 16);
            if (bytes > 32) {
                std::memcpy(chunk, from + 16, 16);
                std::memcpy(p + 16, chunk, 16);
            }
            std::memcpy(chunk, from + bytes - 16, 16);
            std::memcpy(p + bytes - 16, chunk, 16);
        } else {
            std::memcpy(p, from, 4 * n);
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
[[maybe_unused]] uint16_t EncodeCoordinate(float coordinate)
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

// A position's three coordinates as EncodeCoordinate gives them, at p.
// Where there are vector registers the three go together, without a
// branch: NaN is masked to 0, the range is held with min and max (exact in
// double precision) and the conversion truncates.
void PutPosition(uint8_t* p, const WorldPosition& position)
{
#if defined(__SSE2__)
    const __m128 xyz = _mm_setr_ps(position.x, position.y, position.z, 0.0f);
    const __m128d ten = _mm_set1_pd(10.0);
    const __m128d low = _mm_set1_pd(-32768.0);
    const __m128d high = _mm_set1_pd(32767.0);
    auto tenths = [&](__m128 two) {
        __m128d t = _mm_mul_pd(_mm_cvtps_pd(two), ten);
        t = _mm_and_pd(t, _mm_cmpord_pd(t, t));
        return _mm_cvttpd_epi32(_mm_min_pd(_mm_max_pd(t, low), high));
    };
    const __m128i values = _mm_unpacklo_epi64(tenths(xyz), tenths(_mm_movehl_ps(xyz, xyz)));
    const __m128i packed = _mm_packs_epi32(values, values);
    Put32(p, static_cast<uint32_t>(_mm_cvtsi128_si32(packed)));
    Put16(p + 4, static_cast<uint16_t>(_mm_extract_epi16(packed, 2)));
#else
    Put16(p, EncodeCoordinate(position.x));
    Put16(p + 2, EncodeCoordinate(position.y));
    Put16(p + 4, EncodeCoordinate(position.z));
#endif
}

// Tenths of a world unit back to a coordinate: the s16 as a float over
// 10 in float. The three divisions go as one vector division where there
// is one (each lane rounds as the scalar division does).
WorldPosition DecodePosition(const uint8_t* p)
{
#if defined(__SSE2__)
    const __m128i raw = _mm_set_epi32(0, static_cast<int16_t>(Get16(p + 4)), static_cast<int16_t>(Get16(p + 2)),
                                      static_cast<int16_t>(Get16(p)));
    alignas(16) float xyz[4];
    _mm_store_ps(xyz, _mm_div_ps(_mm_cvtepi32_ps(raw), _mm_set1_ps(10.0f)));
    return WorldPosition(xyz[0], xyz[1], xyz[2]);
#else
    auto coordinate = [](uint16_t v) { return static_cast<float>(static_cast<int16_t>(v)) / 10.0f; };
    return WorldPosition(coordinate(Get16(p)), coordinate(Get16(p + 2)), coordinate(Get16(p + 4)));
#endif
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

// The refusal of a command the one-pass encoder could not fit: the
// reason, as the format's limits are stated in order; 0.
size_t RefuseEncoding(const WorldCommand& command)
{
    size_t size = 0;
    const char* reason = CheckLimits(command, size);
    dbTracef("EncodeWorldCommand - command type %u cannot be encoded - %s", command.GetType(),
             reason != nullptr ? reason : "size mismatch");
    return 0;
}

} // namespace

bool EncodeWorldCommand(std::vector<uint8_t>& buffer, const WorldCommand& command)
{
    return EncodeWorldCommand(buffer, command, Plat::Time::GetTimeMilliseconds());
}

bool EncodeWorldCommand(std::vector<uint8_t>& buffer, const WorldCommand& command, uint32_t sendTime)
{
    EncodedWorldCommandBuffer bytes;
    const size_t size = EncodeWorldCommand(bytes, command, sendTime);
    buffer.assign(bytes.data(), bytes.data() + size);
    return size != 0;
}

size_t EncodeWorldCommand(EncodedWorldCommandBuffer& out, const WorldCommand& command, uint32_t sendTime)
{
    // One pass: every write is checked against the format's longest
    // encoding as it goes, and the length goes in last. A command that
    // does not fit leaves by the slow path below, which finds the reason
    // in the order the format states its limits.
    const WorldCommandReceivers& receivers = command.GetReceivers();
    const WorldCommandTargets& targets = command.GetTargets();
    const size_t receiverCount = receivers.size();
    const size_t targetCount = targets.size();
    uint8_t* const begin = out.data();
    uint8_t* const end = begin + kEncodedWorldCommandMaxSize;
    uint8_t* p = begin + 2;
    // The fixed part, the receivers and one header byte per target.
    if (receiverCount > kEncodedWorldCommandMaxItems || targetCount > kEncodedWorldCommandMaxItems ||
        kEncodedWorldCommandMinSize + 5 * receiverCount + targetCount > kEncodedWorldCommandMaxSize)
        return RefuseEncoding(command);
    p = Put32(p, sendTime);
    p = Put32(p, command.GetType());
    p = Put32(p, command.GetParam());
    *p++ = command.GetFlags();
    p = Put16(p, LowPlayerID(command.GetPlayer()));
    std::memcpy(p, command.GetReservedBytes().data(), 4);
    p += 4;
    *p++ = static_cast<uint8_t>(receiverCount);
    for (const WorldCommandReceiver& receiver : receivers) {
        *p++ = receiver.kind;
        p = Put32(p, receiver.id);
    }
    *p++ = static_cast<uint8_t>(targetCount);
    for (const WorldCommandTarget& target : targets) {
        const uint8_t kind = target.GetKind() & 3;
        switch (kind) {
        case WorldCommandTarget::Kind_Position: {
            // Checked above with the header byte: 6 more.
            if (end - p < 7) return RefuseEncoding(command);
            const WorldPosition& position = target.GetPosition();
            *p++ = kind;
            PutPosition(p, position);
            p += 6;
            break;
        }
        case WorldCommandTarget::Kind_Player:
            if (end - p < 3) return RefuseEncoding(command);
            *p++ = kind;
            p = Put16(p, LowPlayerID(target.GetPlayer()));
            break;
        default: {
            const EntityGroup::IdList& ids =
                kind == WorldCommandTarget::Kind_Squads ? target.GetSquads().GetIDs() : target.GetEntities().GetIDs();
            const size_t count = ids.size();
            if (count > kEncodedWorldCommandMaxItems ||
                static_cast<size_t>(end - p) < (count >= kCountEscape ? 2 : 1) + 4 * count)
                return RefuseEncoding(command);
            if (count >= kCountEscape) {
                *p++ = static_cast<uint8_t>(0xFC | kind);
                *p++ = static_cast<uint8_t>(count);
            } else {
                *p++ = static_cast<uint8_t>(count << 2 | kind);
            }
            p = PutIds(p, ids);
            break;
        }
        }
    }
    const size_t size = static_cast<size_t>(p - begin);
    Put16(begin, static_cast<uint16_t>(size));
    return size;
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

    // The targets are refilled in place: a command reused from decode to
    // decode keeps its targets' room, so a decode allocates nothing once it
    // has met commands as large.
    command.ResetForRefill(type, param, flags, PlayerFromWire(world, playerId));
    // The usual few receivers fit in the command's inline room.
    if (receiverCount > command.GetReceivers().capacity()) command.Reserve(receiverCount, 0);
    for (int i = 0; i < receiverCount; ++i, p += 5) {
        const WorldCommandReceiver receiver{p[0], Get32(p + 1)};
        if (world.GetReceiverFromID(receiver.kind, receiver.id)) command.AddReceiver(receiver);
    }
    ++p; // the target count

    uint32_t known[kEncodedWorldCommandMaxItems];
    size_t kept = 0;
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
            command.TargetSlot(kept++).Assign(DecodePosition(p));
            p += 6;
            break;
        }
        case WorldCommandTarget::Kind_Player: {
            if (end - p < 2) return fail("player past the end");
            if (Player* player = PlayerFromWire(world, Get16(p))) command.TargetSlot(kept++).Assign(player);
            p += 2;
            break;
        }
        default: {
            if (static_cast<size_t>(end - p) < 4u * count) return fail("target items past the end");
            const auto targetKind = static_cast<WorldCommandTarget::Kind>(kind);
            // The usual target names existing objects in id order: its ids
            // go into the group as they stand.
            bool increasing = false;
            const bool allKnown =
                std::endian::native == std::endian::little &&
                (kind == WorldCommandTarget::Kind_Squads ? world.KnowsAllSquads(p, count, increasing)
                                                         : world.KnowsAllEntities(p, count, increasing));
            if (allKnown && increasing) {
                command.TargetSlot(kept++).AssignIncreasing(targetKind, p, count);
                p += 4u * count;
                break;
            }
            // Otherwise the ids the world knows, in order; the group drops
            // repeats.
            size_t knownCount = count;
            if (allKnown) {
                std::memcpy(known, p, 4u * count);
            } else {
                const void* ids = p;
                if constexpr (std::endian::native != std::endian::little) {
                    for (int k = 0; k < count; ++k) known[k] = Get32(p + 4 * k);
                    ids = known;
                }
                knownCount = kind == WorldCommandTarget::Kind_Squads ? world.FilterKnownSquads(ids, count, known)
                                                                     : world.FilterKnownEntities(ids, count, known);
            }
            command.TargetSlot(kept++).Assign(targetKind, known, knownCount);
            p += 4u * count;
            break;
        }
        }
    }
    command.KeepTargets(kept);

    command.SetReservedBytes(reserved);
    if (sendTime) *sendTime = time;
    return true;
}
