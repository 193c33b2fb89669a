#pragma once
// What a saved game keeps of the running mission scripts, so that a loaded
// game goes on as the saved one would have: the rules, each by the global
// name of its function with its interval and countdown in frames, and the
// scripts' saved variables, the global table MissionState (kTableName).
// No event is kept (see Zarv.h).
//
// The saved variables are plain values: booleans, numbers, strings (any
// bytes) and tables of them, keyed by booleans, numbers or strings, nested
// at most kMaxDepth tables deep. Functions, userdata, coroutines, a table
// within itself (a cycle) and deeper tables are refused: each is left out
// with a line in the mission-script error log and the rest is kept. A table
// reached twice without a cycle is kept twice (it loads as two tables).
// Metatables are not kept.
//
// Chunk "ZSCR" (data, version 1), inside the world's ZARV folder right
// after ZVAR; every number little-endian:
//   u32 rule count
//   per rule: u32 name length | name bytes | u32 interval | u32 countdown
//             (frames: 1 <= countdown <= interval <= kMaxIntervalFrames)
//   u32 value length | value bytes (the saved variables; none: length 0)
// A value is a u8 tag and its payload:
//   1 false, 2 true (no payload)
//   3 number: the IEEE-754 double's 64 bits
//   4 string: u32 length | bytes
//   5 table: u32 entry count | per entry: key value | value value
// Entries are written in key order (booleans, then numbers ascending, then
// strings by their bytes), so equal tables save byte-identical.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class Chunky;
struct lua_State;

struct ZarvSavedRule {
    std::string function; // the global name
    uint32_t interval = 1;
    uint32_t countdown = 1;
    friend bool operator==(const ZarvSavedRule&, const ZarvSavedRule&) = default;
};

class ZarvSavedState {
public:
    static constexpr const char* kTableName = "MissionState";
    static constexpr uint32_t kMaxDepth = 32;
    static uint32_t ChunkID();

    std::vector<ZarvSavedRule> rules;
    std::string variables; // an encoded value; empty: none saved

    bool IsEmpty() const { return rules.empty() && variables.empty(); }
    void Write(Chunky& chunky) const;
    // Replaces the content with the next ZSCR chunk's; throws
    // Chunky::Exception (type 7) on broken data, leaving the content as it
    // was.
    void Read(Chunky& chunky);

    // The value at `index` of the state, encoded; what is refused is left
    // out with a line in `errors` (a refused value itself gives "").
    static std::string EncodeValue(lua_State* state, int index, std::vector<std::string>& errors);
    // Throws Chunky::Exception (type 7) unless the bytes are one value as
    // above and nothing after it ("" is no value and passes).
    static void CheckValue(std::string_view bytes);
    // Pushes the value of bytes that passed CheckValue (nil for "").
    static void PushValue(lua_State* state, std::string_view bytes);
};
