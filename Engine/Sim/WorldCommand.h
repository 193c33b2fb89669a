#pragma once
// World commands: a player's order to the simulation. The game submits them
// through the simulation controller, which sends them to every machine in
// their encoded form; each machine rebuilds them against its own world and
// hands them to World::ExecuteCommand in the same order, so every world
// changes the same way.
//
// A command has a type, a parameter, flags, the issuing player (or none),
// receivers (the objects told to act) and targets (what they act on). What
// a type means is the rules' business; the stand-in world gives the types
// below a small meaning of its own (World::ExecuteCommand).
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "Engine/Sim/EntityGroup.h"

#include <boost/container/small_vector.hpp>

class Player;

// Command types the stand-in world carries out; any other type runs as a
// command without effect.
namespace WorldCommandType {
// Receivers (entities, squads' members, a player's entities) move to the
// first position target, or else to where the first existing entity of the
// first entity target stands, at their blueprint's speed (1 unit a tick
// when the blueprint gives none).
inline constexpr uint32_t Move = 1;
// Receivers forget their move orders and their attack targets. A Move
// order also ends an attack.
inline constexpr uint32_t Stop = 2;
// Receiver entities and squads, and the entities and squads of targets, are
// destroyed.
inline constexpr uint32_t Destroy = 3;
// The issuing player's resources grow by the parameter (as signed 32-bit);
// a player target receives them instead.
inline constexpr uint32_t GiveResources = 4;
// Every receiver entity (squad member, player's entity) is moved to a random point
// within `parameter` tenths of a world unit of where it stands, drawn from
// the world's random generator.
inline constexpr uint32_t Scatter = 5;
// The issuing player gives up; the game is over once the living players
// are all of one team (Player::GetTeam).
inline constexpr uint32_t Surrender = 6;
// Receivers fight the first existing entity of the first entity target, or
// else the first member of the first existing squad of a squad target (a
// receiver never fights itself). World::Simulate then has each attacker
// close in on its target and strike it once a frame with the world's
// attack stats (World::GetAttackStats) until one of them is gone.
inline constexpr uint32_t Attack = 7;
// Receivers that can make units of the blueprint whose id is the parameter
// (World::GetProductionPeriod above 0) start making them, one per period,
// for as long as their owner lives; one already making them goes on
// undisturbed. Receivers that cannot are left as they are. Parameter 0
// stops every receiver's production.
inline constexpr uint32_t Produce = 8;
} // namespace WorldCommandType

// An object a command is given to: kind and id. Kinds of the stand-in:
// 0 entity, 1 squad, 2 player (World::GetReceiverFromID).
struct WorldCommandReceiver {
    static constexpr uint8_t Kind_Entity = 0;
    static constexpr uint8_t Kind_Squad = 1;
    static constexpr uint8_t Kind_Player = 2;

    uint8_t kind = 0;
    uint32_t id = 0;

    friend bool operator==(const WorldCommandReceiver&, const WorldCommandReceiver&) = default;
};

// A point in the world as a command carries it: x, y and z in world units.
// The simulation library's own record, as entities keep their positions in
// plain floats: the library depends on no math library of the program.
struct WorldPosition {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    constexpr WorldPosition() = default;
    constexpr WorldPosition(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    friend bool operator==(const WorldPosition&, const WorldPosition&) = default;
};

// What a command acts on: a position, a player, squads or entities.
class WorldCommandTarget {
public:
    enum Kind : uint8_t { Kind_Position = 0, Kind_Player = 1, Kind_Squads = 2, Kind_Entities = 3 };

    explicit WorldCommandTarget(const WorldPosition& position) : m_kind(Kind_Position), m_position(position) {}
    // The player is not owned and must outlive the target; null is allowed
    // (no player).
    explicit WorldCommandTarget(Player* player) : m_kind(Kind_Player), m_player(player) {}
    explicit WorldCommandTarget(SquadGroup squads);
    explicit WorldCommandTarget(EntityGroup entities);
    // Squads (Kind_Squads) or else entities from `count` ids, each id once
    // in the order given (IdGroup::InsertAll).
    WorldCommandTarget(Kind kind, const uint32_t* ids, size_t count)
        : m_kind(kind == Kind_Squads ? Kind_Squads : Kind_Entities)
    {
        if (m_kind == Kind_Squads)
            m_squads.InsertAll(ids, count);
        else
            m_entities.InsertAll(ids, count);
    }

    // No squads (Kind_Squads) or else no entities yet, for FillIncreasing:
    // a decoder making a fresh command builds each target in place.
    struct EmptyOfKind {};
    WorldCommandTarget(EmptyOfKind, Kind kind) : m_kind(kind == Kind_Squads ? Kind_Squads : Kind_Entities) {}

    // Makes this target the given one in place, keeping the room its
    // groups had (a decoder refilling a kept command allocates only for a
    // larger group than any before).
    void Assign(const WorldPosition& position)
    {
        Empty(Kind_Position);
        m_position = position;
    }
    void Assign(Player* player)
    {
        Empty(Kind_Player);
        m_player = player;
    }
    // As the constructor from ids.
    void Assign(Kind kind, const uint32_t* ids, size_t count)
    {
        Empty(kind == Kind_Squads ? Kind_Squads : Kind_Entities);
        if (m_kind == Kind_Squads)
            m_squads.InsertAll(ids, count);
        else
            m_entities.InsertAll(ids, count);
    }
    // The same from ids known to strictly increase, stored as
    // IdGroup::AssignIncreasing takes them.
    void AssignIncreasing(Kind kind, const void* ids, size_t count)
    {
        Empty(kind == Kind_Squads ? Kind_Squads : Kind_Entities);
        if (m_kind == Kind_Squads)
            m_squads.AssignIncreasing(ids, count);
        else
            m_entities.AssignIncreasing(ids, count);
    }

    // The group of a squad or entity target made from `count` ids known to
    // strictly increase, stored as IdGroup::AssignIncreasing takes them;
    // nothing else changes (a target just made of its kind).
    [[gnu::always_inline]] void FillIncreasing(const void* ids, size_t count)
    {
        if (m_kind == Kind_Squads)
            m_squads.AssignIncreasing(ids, count);
        else
            m_entities.AssignIncreasing(ids, count);
    }

    Kind GetKind() const { return m_kind; }
    // The getter of another kind returns an empty value (origin, null,
    // empty group).
    const WorldPosition& GetPosition() const { return m_position; }
    Player* GetPlayer() const { return m_player; }
    const SquadGroup& GetSquads() const { return m_squads; }
    const EntityGroup& GetEntities() const { return m_entities; }

    friend bool operator==(const WorldCommandTarget&, const WorldCommandTarget&) = default;

private:
    void Empty(Kind kind)
    {
        m_kind = kind;
        m_position = WorldPosition();
        m_player = nullptr;
        m_squads.Clear();
        m_entities.Clear();
    }

    Kind m_kind;
    WorldPosition m_position;
    Player* m_player = nullptr;
    SquadGroup m_squads;
    EntityGroup m_entities;
};

// A command's receivers and targets. The usual command (a few receivers,
// a target or two) keeps them inline, so that a command decoded from its
// bytes takes one heap block, its own.
using WorldCommandReceivers = boost::container::small_vector<WorldCommandReceiver, 4>;
using WorldCommandTargets = boost::container::small_vector<WorldCommandTarget, 2>;

// A command's own fields as its byte form carries them unchanged, laid
// out at the offsets they take there from the type on: the two free bytes
// stand where the form puts the player, the last where it puts the
// receiver count (all three stay 0). An encoder on a little-endian machine
// so moves the fields in one 16-byte copy instead of five loads and stores.
struct WorldCommandFixedFields {
    uint32_t type = 0;
    uint32_t param = 0;
    uint8_t flags = 0;
    std::array<uint8_t, 2> freeForPlayer{};
    std::array<uint8_t, 4> reserved{};
    uint8_t freeForReceiverCount = 0;

    friend bool operator==(const WorldCommandFixedFields&, const WorldCommandFixedFields&) = default;
};
static_assert(sizeof(WorldCommandFixedFields) == 16);

class WorldCommand {
public:
    // Copies the receivers and targets (the command owns its copies);
    // null arrays are allowed with a count of 0. The player is not owned.
    WorldCommand(uint32_t type, uint32_t param, uint8_t flags, Player* player, const WorldCommandReceiver* receivers,
                 size_t receiverCount, const WorldCommandTarget* targets, size_t targetCount);
    WorldCommand(uint32_t type, uint32_t param, uint8_t flags, Player* player,
                 std::vector<WorldCommandReceiver> receivers, std::vector<WorldCommandTarget> targets = {});
    // No receivers and no targets (yet).
    WorldCommand(uint32_t type, uint32_t param, uint8_t flags, Player* player)
        : m_fields{.type = type, .param = param, .flags = flags}, m_player(player)
    {}

    // Makes this a command of the given type, parameter, flags and player
    // with no receivers, no targets and zero reserved bytes, keeping the
    // room it had: a command reused for decode after decode allocates only
    // when it meets a larger one.
    void Reset(uint32_t type, uint32_t param, uint8_t flags, Player* player)
    {
        m_fields = {.type = type, .param = param, .flags = flags};
        m_player = player;
        m_receivers.clear();
        m_targets.clear();
    }

    // Reset for a decoder that refills the command: the receivers stay
    // until ReceiverSlots hands them out and KeepReceivers keeps the ones
    // refilled; the targets stay (with their room) until TargetSlot hands
    // them out for Assign and KeepTargets drops the ones not refilled.
    // Until then the command's receivers and targets are unspecified.
    void ResetForRefill(uint32_t type, uint32_t param, uint8_t flags, Player* player)
    {
        m_fields = {.type = type, .param = param, .flags = flags};
        m_player = player;
    }
    // The target at `index` (at most GetTargetCount()), made when missing,
    // for WorldCommandTarget::Assign.
    WorldCommandTarget& TargetSlot(size_t index)
    {
        if (index < m_targets.size()) return m_targets[index];
        return NewTarget();
    }
    // Drops the targets from `count` on.
    void KeepTargets(size_t count)
    {
        if (count < m_targets.size())
            m_targets.erase(m_targets.begin() + static_cast<std::ptrdiff_t>(count), m_targets.end());
    }

    // Building a command in place, item by item (the decoder of the byte
    // form): Reserve first when the counts are known.
    void Reserve(size_t receiverCount, size_t targetCount)
    {
        m_receivers.reserve(receiverCount);
        m_targets.reserve(targetCount);
    }
    void AddReceiver(const WorldCommandReceiver& receiver) { m_receivers.push_back(receiver); }
    // Room for `count` receivers written in place by a decoder: the first
    // of them (those already there are unspecified from then on; a command
    // refilled with as many as before keeps its receivers' room without
    // writing them twice). KeepReceivers then keeps as many as were filled.
    WorldCommandReceiver* ReceiverSlots(size_t count)
    {
        m_receivers.resize(count);
        return m_receivers.data();
    }
    void KeepReceivers(size_t count)
    {
        if (count < m_receivers.size()) m_receivers.resize(count);
    }
    // Makes the target in place from WorldCommandTarget's arguments (inline
    // in the caller: a decoder adds each target this way).
    template <typename... Args>
    [[gnu::always_inline]] void AddTarget(Args&&... args)
    {
        m_targets.emplace_back(std::forward<Args>(args)...);
    }
    // A squad (Kind_Squads) or else entity target from `count` ids known to
    // strictly increase (WorldCommandTarget::FillIncreasing). Made empty,
    // which the container's emplace takes inline, and then filled: made from
    // the ids at once, the construction went out of line as a call.
    [[gnu::always_inline]] void AddIncreasingTarget(WorldCommandTarget::Kind kind, const void* ids, size_t count)
    {
        m_targets.emplace_back(WorldCommandTarget::EmptyOfKind{}, kind).FillIncreasing(ids, count);
    }

    uint32_t GetType() const { return m_fields.type; }
    uint32_t GetParam() const { return m_fields.param; }
    uint8_t GetFlags() const { return m_fields.flags; }
    Player* GetPlayer() const { return m_player; }

    // Four bytes the rules use as they like. As a number they read little-
    // endian: SetReserved(0x04030201) stores the bytes 1, 2, 3, 4.
    uint32_t GetReserved() const;
    void SetReserved(uint32_t reserved);
    const std::array<uint8_t, 4>& GetReservedBytes() const { return m_fields.reserved; }
    void SetReservedBytes(const std::array<uint8_t, 4>& bytes) { m_fields.reserved = bytes; }
    // Type, parameter, flags and reserved bytes together.
    const WorldCommandFixedFields& GetFixedFields() const { return m_fields; }

    size_t GetReceiverCount() const { return m_receivers.size(); }
    const WorldCommandReceiver& GetReceiverAt(size_t index) const { return m_receivers.at(index); }
    const WorldCommandReceivers& GetReceivers() const { return m_receivers; }
    size_t GetTargetCount() const { return m_targets.size(); }
    const WorldCommandTarget& GetTargetAt(size_t index) const { return m_targets.at(index); }
    const WorldCommandTargets& GetTargets() const { return m_targets; }

    friend bool operator==(const WorldCommand&, const WorldCommand&) = default;

private:
    // A target added at the end (out of line: the growth path).
    WorldCommandTarget& NewTarget();

    WorldCommandFixedFields m_fields;
    Player* m_player;
    WorldCommandReceivers m_receivers;
    WorldCommandTargets m_targets;
};
