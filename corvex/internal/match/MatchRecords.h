#pragma once
// What the match service puts on the wire beside the session's own
// messages, and the strict reading of a match address.
//
// Member record: every machine hands its own to the session as its custom
// data (Session::Host / Connect); the session shows it to the other
// members with the peer (NewPeerAcceptedEventEx::customData). Layout,
// little-endian:
//   u8  version (2)
//   i64 profile id
//   u8  flags (bit 0: asks for an observer's place)
//   u16 alias length in UTF-16 units (at most kMaxAliasLength)
//   u16 alias units
//   u8  game version length (at most kMaxGameVersionLength)
//   the game version's bytes, printable ASCII (0x20 to 0x7E)
// Nothing may follow. A record from a peer is read with every length
// checked before anything is taken from it. The game version is the text
// the lobby's host compares with its own before it gives the member a
// place; a record of version 1 (without it) is refused like any other.
#include <cstdint>
#include <string>

#include "corvex/internal/core/NetworkArray.h"

namespace Corvex {

struct MatchMemberRecord {
    static constexpr uint8_t kVersion = 2;
    static constexpr uint32_t kMaxAliasLength = 64;
    static constexpr uint32_t kMaxGameVersionLength = 31;
    // Everything but the alias units and the game version's bytes.
    static constexpr uint32_t kFixedSize = 1 + 8 + 1 + 2 + 1;

    int64_t profileId = -1;
    bool observer = false;
    std::u16string alias;
    std::string gameVersion;

    // The text as a record carries it: cut to kMaxGameVersionLength bytes,
    // every byte outside 0x20 to 0x7E made '?'.
    static std::string FitGameVersion(const std::string& text);

    // False (and `out` untouched) when the alias or the game version is
    // longer than allowed or the game version holds a byte it cannot carry.
    bool Write(NetworkArray<uint8_t>& out) const;
    // False (and this record untouched) for anything but one whole record.
    bool Read(const uint8_t* bytes, uint32_t length);
};

// Reads "a.b.c.d:port" or "localhost:port", port 1 to 65535, nothing
// around it; `out` becomes the address as the session takes it
// ("a.b.c.d:port"). False for any other text (null included), with `why`
// saying what is wrong and `out` untouched.
bool ParseMatchAddress(const char* text, std::string& out, std::string& why);

} // namespace Corvex
