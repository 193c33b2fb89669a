#pragma once
// The byte form of a WorldCommand, as it travels between machines and into
// recorded games. Self-delimiting, little-endian, no padding:
//
//   +0   u16  length of the whole encoding, these two bytes included
//   +2   u32  send time (the platform's millisecond timer at encoding)
//   +6   u32  type
//   +10  u32  parameter
//   +14  u8   flags
//   +15  u16  player: low 16 bits of the player's id (Player::InvalidID
//             when the command has none)
//   +17  4    reserved bytes, in order
//   +21  u8   receiver count n, then n x (u8 kind, u32 id)
//   ...  u8   target count m, then m targets:
//        header byte: bits 0-1 kind (0 position, 1 player, 2 squads,
//        3 entities), bits 2-7 the item count c when c < 63; for c >= 63
//        the bits are all set (0xFC | kind) and a second byte holds c.
//        kind 0: three s16 x, y, z in tenths of a world unit (coordinate
//                times 10 in double precision, truncated toward zero)
//        kind 1: u16 player id
//        kind 2/3: c x u32 squad or entity ids
//
// A command with no receivers and no targets takes 23 bytes; no encoding
// is longer than 1000 bytes.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// Complete for the inline overload below, which hands a command over.
#include "Engine/Sim/WorldCommand.h"

class World;

inline constexpr size_t kEncodedWorldCommandMinSize = 23;
inline constexpr size_t kEncodedWorldCommandMaxSize = 1000;
// Receivers, targets, and squads or entities within one target.
inline constexpr size_t kEncodedWorldCommandMaxItems = 255;

// Replaces the buffer's content with the command's encoding, stamped with
// the platform's current millisecond time, and returns true. A command the
// format cannot hold (more than 255 receivers, targets or items in one
// target, or an encoding longer than 1000 bytes) is refused: the trace line
// "EncodeWorldCommand - command type %u cannot be encoded - %s", an empty
// buffer and false.
bool EncodeWorldCommand(std::vector<uint8_t>& buffer, const WorldCommand& command);
// The same with a given send time (tests and tools that need fixed bytes).
bool EncodeWorldCommand(std::vector<uint8_t>& buffer, const WorldCommand& command, uint32_t sendTime);

// Room for the longest encoding, kept by a caller that encodes command
// after command: nothing to allocate or size.
using EncodedWorldCommandBuffer = std::array<uint8_t, kEncodedWorldCommandMaxSize>;
// The encoding with the given send time into the front of `out`; returns
// its length, or 0 for a command the format cannot hold (refused as above,
// with the same trace line; `out` then holds no encoding).
size_t EncodeWorldCommand(EncodedWorldCommandBuffer& out, const WorldCommand& command, uint32_t sendTime);

// Rebuilds a command from `size` bytes against the world: receivers,
// players, squads and entities the world does not know are left out (a
// player target naming an unknown player is dropped; squad and entity
// targets keep what is left, even nothing). The send time goes to
// *sendTime when given. Reads only inside [bytes, bytes + size) and only
// the encoding's own length; null, with a trace line, when the bytes are
// not a whole, well-formed command (a length below 23 or beyond `size`,
// or items running past the length). Never changes the world.
std::unique_ptr<WorldCommand> DecodeWorldCommand(const uint8_t* bytes, size_t size, const World& world,
                                                 uint32_t* sendTime = nullptr);
// The same into a command the caller keeps (WorldCommand::Reset, so a
// command reused from decode to decode keeps its room): true when decoded;
// on false the command's content is unspecified.
bool DecodeWorldCommand(const uint8_t* bytes, size_t size, const World& world, WorldCommand& command,
                        uint32_t* sendTime = nullptr);
inline std::unique_ptr<WorldCommand> DecodeWorldCommand(const std::vector<uint8_t>& bytes, const World& world,
                                                        uint32_t* sendTime = nullptr)
{
    return DecodeWorldCommand(bytes.data(), bytes.size(), world, sendTime);
}

// The length field at the start of an encoding: the step to the next
// command in a run of encoded commands. 0 when fewer than 2 bytes remain.
// A caller walking a run must still check the value against what remains
// (DecodeWorldCommand does).
inline uint16_t EncodedWorldCommandLength(const uint8_t* bytes, size_t size)
{
    if (!bytes || size < 2) return 0;
    return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}
