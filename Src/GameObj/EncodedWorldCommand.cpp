#include "Src/GameObj/EncodedWorldCommand.h"

#include "Engine/Debug/Debug.h"
#include "Engine/Plat/Time.h"
#include "Engine/Sim/Player.h"
#include "Engine/Sim/World.h"
#include "Engine/Sim/WorldCommand.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <typeinfo>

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
        // Up to a group's inline ids, inline moves.
        const size_t n = ids.size();
        const uint8_t* from = reinterpret_cast<const uint8_t*>(ids.data());
        if (n <= EntityGroup::kInlineIds)
            CopyFewIds(p, from, n);
        else
            std::memcpy(p, from, 4 * n);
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

// The targets from `first` (one of the command's) on, at p, every write
// checked against the format's longest encoding, then the length: the
// rest of an encoding whose fixed part, receivers and earlier targets lie
// from `begin` to p. A command that does not fit leaves by the refusal,
// which finds the reason in the order the format states its limits.
[[gnu::noinline]] size_t PutTargetsFrom(uint8_t* begin, uint8_t* p, const WorldCommand& command,
                                        const WorldCommandTarget* first)
{
    uint8_t* const end = begin + kEncodedWorldCommandMaxSize;
    const WorldCommandTarget* const last = command.GetTargets().data() + command.GetTargetCount();
    for (const WorldCommandTarget* it = first; it != last; ++it) {
        const WorldCommandTarget& target = *it;
        const uint8_t kind = target.GetKind() & 3;
        switch (kind) {
        case WorldCommandTarget::Kind_Position: {
            // Checked with the header byte: 6 more.
            if (end - p < 7) return RefuseEncoding(command);
            *p++ = kind;
            PutPosition(p, target.GetPosition());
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

// Any command, on any machine, in one pass. Out of line: it calls the
// player's id getter, and the usual path, which goes on here, calls nothing.
[[gnu::noinline]] size_t EncodeAny(uint8_t* const begin, const WorldCommand& command, uint32_t sendTime)
{
    const WorldCommandReceivers& receivers = command.GetReceivers();
    const size_t receiverCount = receivers.size();
    const size_t targetCount = command.GetTargetCount();
    // The fixed part, the receivers and one header byte per target.
    if (receiverCount > kEncodedWorldCommandMaxItems || targetCount > kEncodedWorldCommandMaxItems ||
        kEncodedWorldCommandMinSize + 5 * receiverCount + targetCount > kEncodedWorldCommandMaxSize)
        return RefuseEncoding(command);
    uint8_t* p = begin + 2;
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
    return PutTargetsFrom(begin, p, command, command.GetTargets().data());
}

#if defined(__SSE2__)
// The usual command, as every machine encodes it for every command of every
// frame: a few receivers and targets, id runs within a group's inline room,
// positions inside the format's range, players of the plain class. Within
// these limits the whole encoding, and the wide stores below that reach
// past what they must write, stay inside the buffer: no write is checked.
// The path calls nothing (a call would have the function save and restore
// registers on every encoding); anything else goes on by the general path,
// from the start or from the target where it is met, as a jump.
// Up to the computer players' largest waves of 64 units (and a player's
// selection as large), with room left for a dozen targets.
constexpr size_t kUsualReceivers = 64;
constexpr size_t kUsualTargets = 13;
constexpr size_t kUsualIds = EntityGroup::kInlineIds;
// An id target copies at most the whole inline room of a group: 48 bytes.
constexpr size_t kUsualIdBytes = 4 * kUsualIds;
static_assert(kEncodedWorldCommandMinSize + 5 * kUsualReceivers + kUsualTargets * (1 + kUsualIdBytes) <=
              kEncodedWorldCommandMaxSize);
static_assert(kUsualIds < kCountEscape && EntityGroup::IdList::static_capacity == kUsualIds &&
              SquadGroup::IdList::static_capacity == kUsualIds);

// A player whose id may be read without the virtual call: none, or one of
// exactly the class Player (a derived class may answer GetID its own way).
// The type's record is compared by address, which costs no call; were a
// program to hold two records of the class, its players would only take
// the general path.
inline bool IsPlainPlayer(const Player* player)
{
    return player == nullptr || &typeid(*player) == &typeid(Player);
}

inline uint16_t PlainPlayerID(const Player* player)
{
    // The hints here and in EncodeUsual lay the usual case out as the
    // straight line: each taken jump costs about as much as a few moves.
    if (player != nullptr) [[likely]]
        return static_cast<uint16_t>(player->Player::GetID());
    return static_cast<uint16_t>(Player::InvalidID);
}

// A position target as the general path writes it, at p, returning the
// end (two more bytes written past it are 0); null, with nothing written,
// when a coordinate is NaN or its tenths do not fit 32 bits. The tenths
// are truncated to 32 bits and the saturating pack to 16 bits is the
// clamp to the format's range; the conversion gives the one value
// INT32_MIN for NaN and for tenths out of its range, so that value
// (rarely a true one) goes to the general path.
template <bool Exact>
inline uint8_t* PutUsualPosition(uint8_t* p, const WorldPosition& position)
{
    // Written as a pair so that the compiler loads it whole (_mm_set1_pd
    // it builds from one double in two steps).
    const __m128d tenOnce = _mm_set_sd(10.0);
    const __m128d ten = _mm_unpacklo_pd(tenOnce, tenOnce);
    // x and y as one 8-byte load; z alone, so that the fourth lane is 0.
    const __m128 xy = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&position.x)));
    const __m128i xyTenths = _mm_cvttpd_epi32(_mm_mul_pd(_mm_cvtps_pd(xy), ten));
    const __m128i zTenths = _mm_cvttpd_epi32(_mm_mul_pd(_mm_cvtps_pd(_mm_load_ss(&position.z)), ten));
    const __m128i tenths = _mm_unpacklo_epi64(xyTenths, zTenths);
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(tenths, _mm_set1_epi32(INT32_MIN))) != 0) return nullptr;
    p[0] = WorldCommandTarget::Kind_Position;
    const __m128i packed = _mm_packs_epi32(tenths, tenths);
    if constexpr (Exact) {
        Put32(p + 1, static_cast<uint32_t>(_mm_cvtsi128_si32(packed)));
        Put16(p + 5, static_cast<uint16_t>(_mm_extract_epi16(packed, 2)));
    } else {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p + 1), packed);
    }
    return p + 7;
}

// A squad or entity target's header byte and ids at p, returning the end;
// null, with nothing written, for more ids than a group's inline room, or
// a group with less room than that (one moved from gives its room away
// and grows again from nothing). The ids go in 16-byte moves, one for up
// to 4, three (the whole room) for more: the 48 bytes are there to read,
// and those past the run fall under what follows or past the end. With
// `Exact` only the run is read and written (so the room does not matter),
// and with `Bounded` also null when the target would pass `end`.
// Whether `bytes` more fit between p and `end`, as p + bytes against the
// end's address: one add and one compare with no length to work out (the
// addresses are far from the top of the address space).
inline bool FitsBefore(const uint8_t* p, const uint8_t* end, size_t bytes)
{
    return reinterpret_cast<uintptr_t>(p) + bytes <= reinterpret_cast<uintptr_t>(end);
}

template <bool Exact, bool Bounded = false>
inline uint8_t* PutUsualIds(uint8_t* p, const uint8_t* end, WorldCommandTarget::Kind kind,
                            const EntityGroup::IdList& ids)
{
    const size_t count = ids.size();
    if constexpr (Exact) {
        if (count > kUsualIds) return nullptr;
        if (Bounded && !FitsBefore(p, end, 1 + 4 * count)) return nullptr;
        p[0] = static_cast<uint8_t>(count << 2 | kind);
        CopyFewIds(p + 1, reinterpret_cast<const uint8_t*>(ids.data()), count);
        return p + 1 + 4 * count;
    }
    if (count > kUsualIds || ids.capacity() < kUsualIds) return nullptr;
    p[0] = static_cast<uint8_t>(count << 2 | kind);
    std::memcpy(p + 1, ids.data(), 16);
    if (count > 4) std::memcpy(p + 17, reinterpret_cast<const uint8_t*>(ids.data()) + 16, kUsualIdBytes - 16);
    return p + 1 + 4 * count;
}

// With `Exact`, nothing is written past the encoding's end (for a buffer
// sized to the encoding), at the cost of a few more moves. With `Bounded`
// (which implies `Exact`), nothing is written at or past `end` either: a
// command that would pass it, or is off the usual path, returns 0 instead
// of going on by the general path (whatever was written is then of no
// use). Without it `end` is not read. `MaxReceivers` lower than the usual
// limit leaves the receivers' loop out (see the vector overload).
template <bool Exact, bool Bounded = false, size_t MaxReceivers = kUsualReceivers>
size_t EncodeUsual(uint8_t* const begin, const uint8_t* const end, const WorldCommand& command, uint32_t sendTime)
{
    static_assert(Exact || !Bounded);
    static_assert(MaxReceivers <= kUsualReceivers);
    const size_t receiverCount = command.GetReceiverCount();
    const size_t targetCount = command.GetTargetCount();
    const Player* const player = command.GetPlayer();
    if (receiverCount > MaxReceivers || targetCount > kUsualTargets || !IsPlainPlayer(player)) [[unlikely]] {
        if constexpr (Bounded) return 0;
        return EncodeAny(begin, command, sendTime);
    }
    // The fixed part with the receivers; the target count byte is in it.
    if constexpr (Bounded) {
        if (static_cast<size_t>(end - begin) < kEncodedWorldCommandMinSize + 5 * receiverCount) [[unlikely]]
            return 0;
    }
    // Type, parameter, flags and reserved bytes as one block; the player
    // and the receiver count go over its free bytes.
    static_assert(offsetof(WorldCommandFixedFields, param) == 10 - 6 &&
                  offsetof(WorldCommandFixedFields, flags) == 14 - 6 &&
                  offsetof(WorldCommandFixedFields, reserved) == 17 - 6);
    std::memcpy(begin + 6, &command.GetFixedFields(), sizeof(WorldCommandFixedFields));
    Put32(begin + 2, sendTime);
    Put16(begin + 15, PlainPlayerID(player));
    begin[21] = static_cast<uint8_t>(receiverCount);
    uint8_t* p = begin + 22;
    // A receiver lies in the command as kind, 3 unused bytes and id; on
    // the wire as kind and id. Two at a time go as one 16-byte load and
    // one 16-byte store: the first kind stays, the first id and the second
    // kind move down 3 bytes and the second id 6, the other bytes masked
    // off; the 6 bytes past the two records fall under what is written
    // after them, so a pair is written only while the target count byte
    // lies at or beyond its end. Of the one or two left, all but the last
    // go as one 8-byte store (its 3 bytes past the record fall under the
    // next), the last (the usual command's only one) as its two fields.
    static_assert(offsetof(WorldCommandReceiver, id) == 4 && sizeof(WorldCommandReceiver) == 8);
    const uint8_t* const receivers = reinterpret_cast<const uint8_t*>(command.GetReceivers().data());
    if (receiverCount != 0) [[likely]] {
        size_t i = 0;
        if constexpr (MaxReceivers >= 3) {
            const __m128i firstKind = _mm_setr_epi8(-1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
            const __m128i firstIdSecondKind = _mm_setr_epi8(0, -1, -1, -1, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
            const __m128i secondId = _mm_setr_epi8(0, 0, 0, 0, 0, 0, -1, -1, -1, -1, 0, 0, 0, 0, 0, 0);
            auto pair = [&](const uint8_t* from, uint8_t* to) __attribute__((always_inline))
            {
                const __m128i two = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
                const __m128i packed =
                    _mm_or_si128(_mm_or_si128(_mm_and_si128(two, firstKind),
                                              _mm_and_si128(_mm_srli_si128(two, 3), firstIdSecondKind)),
                                 _mm_and_si128(_mm_srli_si128(two, 6), secondId));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(to), packed);
            };
            // As many pairs as leave one or two receivers: (n - 1) / 2;
            // two pairs a step.
            size_t pairs = (receiverCount - 1) / 2;
            i = 2 * pairs;
            const uint8_t* from = receivers;
            uint8_t* to = p;
            for (; pairs >= 2; pairs -= 2, from += 32, to += 20) {
                pair(from, to);
                pair(from + 16, to + 10);
            }
            if (pairs != 0) pair(from, to);
        }
        const size_t last = receiverCount - 1;
        if (i != last) {
            uint64_t packed = receivers[8 * i];
            uint32_t id;
            std::memcpy(&id, receivers + 8 * i + 4, 4);
            packed |= uint64_t{id} << 8;
            std::memcpy(p + 5 * i, &packed, 8);
        }
        p[5 * last] = receivers[8 * last];
        std::memcpy(p + 5 * last + 1, receivers + 8 * last + 4, 4);
    }
    p += 5 * receiverCount;
    *p++ = static_cast<uint8_t>(targetCount);
    // Counted down: no end pointer to work out (a target is 168 bytes).
    const WorldCommandTarget* target = command.GetTargets().data();
    for (size_t left = targetCount; left != 0; --left, ++target) {
        // Each kind tested for on its own (a chosen group would cost a
        // select), the player, the rarest, last.
        const WorldCommandTarget::Kind kind = target->GetKind();
        uint8_t* next = nullptr;
        if (kind == WorldCommandTarget::Kind_Position) {
            if (!Bounded || FitsBefore(p, end, 7)) next = PutUsualPosition<Exact>(p, target->GetPosition());
        } else if (kind == WorldCommandTarget::Kind_Entities) {
            next = PutUsualIds<Exact, Bounded>(p, end, kind, target->GetEntities().GetIDs());
        } else if (kind == WorldCommandTarget::Kind_Squads) {
            next = PutUsualIds<Exact, Bounded>(p, end, kind, target->GetSquads().GetIDs());
        } else if (IsPlainPlayer(target->GetPlayer()) && (!Bounded || FitsBefore(p, end, 3))) {
            *p = kind;
            Put16(p + 1, PlainPlayerID(target->GetPlayer()));
            next = p + 3;
        }
        if (next == nullptr) [[unlikely]] {
            if constexpr (Bounded) return 0;
            return PutTargetsFrom(begin, p, command, target);
        }
        p = next;
    }
    const size_t size = static_cast<size_t>(p - begin);
    Put16(begin, static_cast<uint16_t>(size));
    return size;
}
#endif

// The encoding at `begin`, which has room for the longest encoding, or
// (with `Exact`) for this command's; its length, or 0 when refused.
template <bool Exact>
inline size_t EncodeInto(uint8_t* begin, const WorldCommand& command, uint32_t sendTime)
{
#if defined(__SSE2__)
    if constexpr (std::endian::native == std::endian::little)
        return EncodeUsual<Exact>(begin, nullptr, command, sendTime);
#endif
    return EncodeAny(begin, command, sendTime);
}

} // namespace

bool EncodeWorldCommand(std::vector<uint8_t>& buffer, const WorldCommand& command)
{
    return EncodeWorldCommand(buffer, command, Plat::Time::GetTimeMilliseconds());
}

namespace {

// The vector overload for any command: the vector sized from the limits'
// walk, which never reckons less than the encoders write (a target's count
// is that of both its groups), the encoding written straight into it, and
// the vector trimmed to it.
[[gnu::noinline]] bool EncodeIntoVector(std::vector<uint8_t>& buffer, const WorldCommand& command, uint32_t sendTime)
{
    size_t bound = 0;
    if (CheckLimits(command, bound) != nullptr) {
        RefuseEncoding(command);
        buffer.clear();
        return false;
    }
    buffer.resize(bound);
    const size_t size = EncodeInto<true>(buffer.data(), command, sendTime);
    buffer.resize(size);
    return size != 0;
}

#if defined(__SSE2__)

// The usual command written straight into the vector's bytes, each target
// checked against their end, and the vector trimmed to what was written;
// anything else (a refusal, a vector to grow, a command off the usual
// path) encoded again from the start out of line, as a jump. Encoding
// into a buffer of its own and copying the bytes over cost about as much
// again as the encoding (the copy reads bytes the encoder's narrower
// stores have only just written). Up to `MaxReceivers` receivers.
template <size_t MaxReceivers>
[[gnu::always_inline]] inline bool EncodeUsualIntoVector(std::vector<uint8_t>& buffer, const WorldCommand& command,
                                                         uint32_t sendTime)
{
    uint8_t* const begin = buffer.data();
    const size_t size = EncodeUsual<true, true, MaxReceivers>(begin, begin + buffer.size(), command, sendTime);
    if (size == 0) [[unlikely]]
        return EncodeIntoVector(buffer, command, sendTime);
    // A trim: the encoding lies within the vector's bytes. Not resize,
    // whose growth path (a call, never taken here) would have the
    // function save and restore registers on every encoding.
    buffer.erase(buffer.begin() + static_cast<std::ptrdiff_t>(size), buffer.end());
    return true;
}

// The fixed buffer's overload for an order to more than one receiver, as
// a jump, for the same reason as the vector's below.
[[gnu::noinline]] size_t EncodeOrderInto(uint8_t* begin, const WorldCommand& command, uint32_t sendTime)
{
    return EncodeUsual<false>(begin, nullptr, command, sendTime);
}

// An order to more than one receiver, as a jump: the receivers' loop,
// inside the overload below, had the usual command's path save and
// restore six registers instead of three.
[[gnu::noinline]] bool EncodeOrderIntoVector(std::vector<uint8_t>& buffer, const WorldCommand& command,
                                             uint32_t sendTime)
{
    return EncodeUsualIntoVector<kUsualReceivers>(buffer, command, sendTime);
}
#endif

} // namespace

// The usual command kept in a vector that already holds as many bytes as
// its encoding (a caller encoding command after command) goes without any
// call and without a walk of the counts ahead. On a cache line, as the
// fixed buffer's overload below, for the same reason.
[[gnu::aligned(64)]] bool EncodeWorldCommand(std::vector<uint8_t>& buffer, const WorldCommand& command,
                                             uint32_t sendTime)
{
#if defined(__SSE2__)
    if constexpr (std::endian::native == std::endian::little) {
        if (command.GetReceiverCount() > 1) [[unlikely]]
            return EncodeOrderIntoVector(buffer, command, sendTime);
        return EncodeUsualIntoVector<1>(buffer, command, sendTime);
    }
#endif
    return EncodeIntoVector(buffer, command, sendTime);
}

// Starts on a cache line: the usual path is a few dozen instructions with
// a handful of jumps, and where they fall against the processor's fetch
// windows moved its time by some 10% from one build to the next as
// unrelated code around it changed.
[[gnu::aligned(64)]] size_t EncodeWorldCommand(EncodedWorldCommandBuffer& out, const WorldCommand& command,
                                               uint32_t sendTime)
{
#if defined(__SSE2__)
    if constexpr (std::endian::native == std::endian::little) {
        if (command.GetReceiverCount() > 1) [[unlikely]]
            return EncodeOrderInto(out.data(), command, sendTime);
        return EncodeUsual<false, false, 1>(out.data(), nullptr, command, sendTime);
    }
#endif
    return EncodeInto<false>(out.data(), command, sendTime);
}

namespace {

// A receiver into its slot as one 8-byte store: the kind byte, 3 bytes of
// 0 and the id.
[[gnu::always_inline]] inline void StoreReceiver(WorldCommandReceiver* slot, uint8_t kind, uint32_t id)
{
    static_assert(offsetof(WorldCommandReceiver, id) == 4 && sizeof(WorldCommandReceiver) == 8 &&
                  std::is_trivially_copyable_v<WorldCommandReceiver>);
    if constexpr (std::endian::native == std::endian::little) {
        const uint64_t packed = kind | uint64_t{id} << 32;
        std::memcpy(static_cast<void*>(slot), &packed, 8);
    } else {
        *slot = {kind, id};
    }
}

// Of `count` receiver records at p (5 bytes each, at least one byte of the
// encoding after them), the ones the world knows, in order, to `slots`;
// returns how many. Each goes to its own slot, kept when known: no growth
// check a receiver, one load of its record and one store. Out of line, on
// its own: inside the decoder the indexes' fields went to the stack and
// every receiver loaded them again; here they stay in registers (for the
// few receivers of the usual command the set-up cost more than it saves,
// so it is for more than those).
[[gnu::noinline]] size_t PutKnownReceivers(const uint8_t* p, size_t count, const World& world,
                                           WorldCommandReceiver* slots)
{
    const auto entities = world.SnapEntities();
    if constexpr (std::endian::native == std::endian::little) {
        // The usual order goes to units that all exist: entity receivers
        // all in the table of consecutive ids. One pass tells, without a
        // jump a receiver: each goes to its own slot, the kinds gather in
        // one flag and the presence bytes (read as Knows reads them) in
        // another. Anything else is done again below from the start.
        unsigned kinds = 0;
        unsigned present = 1;
        const uint8_t* at = p;
        for (size_t i = 0; i + 1 < count; ++i, at += 5) {
            uint64_t record;
            std::memcpy(&record, at, 8);
            const auto kind = static_cast<uint8_t>(record);
            const auto id = static_cast<uint32_t>(record >> 8);
            const uint32_t offset = id - entities.base;
            const bool inTable = offset < entities.size;
            kinds |= kind;
            present &= entities.present[inTable ? offset : entities.last] & static_cast<uint8_t>(inTable);
            StoreReceiver(slots + i, kind, id);
        }
        {
            const uint8_t kind = at[0];
            const uint32_t id = Get32(at + 1);
            const uint32_t offset = id - entities.base;
            const bool inTable = offset < entities.size;
            kinds |= kind;
            present &= entities.present[inTable ? offset : entities.last] & static_cast<uint8_t>(inTable);
            StoreReceiver(slots + count - 1, kind, id);
        }
        static_assert(WorldCommandReceiver::Kind_Entity == 0);
        if (kinds == 0 && present != 0) [[likely]]
            return count;
    }
    const auto squads = world.SnapSquads();
    size_t kept = 0;
    auto put = [&](uint8_t kind, uint32_t id) __attribute__((always_inline))
    {
        bool known;
        if (kind == WorldCommandReceiver::Kind_Entity) [[likely]]
            known = entities.Knows(id);
        else if (kind == WorldCommandReceiver::Kind_Squad)
            known = squads.Knows(id);
        else
            known = world.GetReceiverFromID(kind, id) != nullptr;
        StoreReceiver(slots + kept, kind, id);
        kept += known;
    };
    // Every record but the last has the next one's 5 bytes behind it: it
    // is read as 8 bytes, one load.
    const uint8_t* const last = p + 5 * (count - 1);
    for (; p != last; p += 5) {
        if constexpr (std::endian::native == std::endian::little) {
            uint64_t record;
            std::memcpy(&record, p, 8);
            put(static_cast<uint8_t>(record), static_cast<uint32_t>(record >> 8));
        } else {
            put(p[0], Get32(p + 1));
        }
    }
    put(p[0], Get32(p + 1));
    return kept;
}

// The decoder of both overloads. `Fresh`: the command is made into `out`
// (a std::unique_ptr<WorldCommand>) once the fixed part has been read, with
// its fields, so each target is built once at the end of the list, in
// place; otherwise `out` is a command whose targets are refilled, keeping
// their room.
template <bool Fresh, typename Out>
bool DecodeInto(const uint8_t* bytes, size_t size, const World& world, Out& out, uint32_t* sendTime)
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
    Player* const issuer = PlayerFromWire(world, playerId);
    WorldCommand* made;
    if constexpr (Fresh) {
        out = std::make_unique<WorldCommand>(type, param, flags, issuer);
        made = out.get();
    } else {
        out.ResetForRefill(type, param, flags, issuer);
        made = &out;
    }
    WorldCommand& command = *made;
    // The usual few receivers and targets fit in the command's inline
    // room; more take one allocation each, not one per growth step.
    if (receiverCount > command.GetReceivers().capacity() || targetCount > command.GetTargets().capacity())
        command.Reserve(receiverCount, targetCount);
    // A few receivers (the command's inline room) are looked up one by one,
    // more by PutKnownReceivers.
    // Each receiver goes to its own slot, kept when the world knows it.
    WorldCommandReceiver* const slots = command.ReceiverSlots(receiverCount);
    size_t keptReceivers = 0;
    if (receiverCount <= WorldCommandReceivers::static_capacity) {
        for (int i = 0; i < receiverCount; ++i, p += 5) {
            const uint8_t kind = p[0];
            const uint32_t id = Get32(p + 1);
            const bool known = world.GetReceiverFromID(kind, id) != nullptr;
            StoreReceiver(slots + keptReceivers, kind, id);
            keptReceivers += known;
        }
    } else {
        keptReceivers = PutKnownReceivers(p, receiverCount, world, slots);
        p += 5u * receiverCount;
    }
    command.KeepReceivers(keptReceivers);
    ++p; // the target count

    uint32_t known[kEncodedWorldCommandMaxItems];
    size_t kept = 0;
    // The next target, from WorldCommandTarget::Assign's arguments, taken
    // by value: the read position and counts stay in registers.
    auto put = [&](auto... args) __attribute__((always_inline))
    {
        if constexpr (Fresh)
            command.AddTarget(args...);
        else
            command.TargetSlot(kept++).Assign(args...);
    };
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
            put(DecodePosition(p));
            p += 6;
            break;
        }
        case WorldCommandTarget::Kind_Player: {
            if (end - p < 2) return fail("player past the end");
            if (Player* player = PlayerFromWire(world, Get16(p))) put(player);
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
                const void* const ids = p;
                const size_t idCount = count;
                if constexpr (Fresh)
                    command.AddIncreasingTarget(targetKind, ids, idCount);
                else
                    command.TargetSlot(kept++).AssignIncreasing(targetKind, ids, idCount);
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
            put(targetKind, static_cast<const uint32_t*>(known), knownCount);
            p += 4u * count;
            break;
        }
        }
    }
    if constexpr (!Fresh) command.KeepTargets(kept);

    command.SetReservedBytes(reserved);
    if (sendTime) *sendTime = time;
    return true;
}

} // namespace

std::unique_ptr<WorldCommand> DecodeWorldCommand(const uint8_t* bytes, size_t size, const World& world,
                                                 uint32_t* sendTime)
{
    std::unique_ptr<WorldCommand> command;
    if (!DecodeInto<true>(bytes, size, world, command, sendTime)) return nullptr;
    return command;
}

bool DecodeWorldCommand(const uint8_t* bytes, size_t size, const World& world, WorldCommand& command,
                        uint32_t* sendTime)
{
    return DecodeInto<false>(bytes, size, world, command, sendTime);
}
