#pragma once
// Lua data files: loading one into a LuaConfig and writing a config's data
// back as a Lua data file.
//
// Loading. A data file is data, not a program: its chunk runs in a fresh,
// empty environment table, so it can build tables, strings, numbers and
// booleans (and use locals and arithmetic) but reaches no library at all: no
// os, io, package, debug, require, dofile, loadfile, load, loadstring,
// setfenv/getfenv, rawset, collectgarbage, and no string methods (the string
// metatable is set aside while the chunk runs). Precompiled chunks are
// refused (bytecode is not verified by the interpreter). The compiling and
// the run are bounded (Limits, a budget of LuaBudget.h): a chunk stops after
// kDataInstructionLimit instructions or kDataTimeLimit of wall-clock time,
// and the state may not grow by more than kDataMemoryLimit bytes meanwhile;
// the load then fails with "data file stopped: instruction limit reached"
// (time limit, memory limit). A chunk may also return a table; its entries count
// like global assignments (SaveLua writes keys that are not identifiers that
// way).
// Only after the chunk has run to its end are its globals (and the returned
// table's entries) copied into the config's current table (the innermost
// entered one, else the globals): a file that fails changes nothing, and a
// key the file does not set keeps its value. Copying assigns through the
// globals' bound variables (LuaConfig::BindVar), as a script would.
// Failures return false and trace "LUA -- <reason>".
//
// Saving. Writes the current table's numbers, strings, booleans and nested
// tables (functions, userdata and keys of other types are left out) as Lua
// source in the iteration order (numbers ascending, then strings), so equal
// data gives equal bytes and reloads to equal values:
//   - numbers in the shortest form that reads back as the same double
//     (%.15g to %.17g); infinities as 1/0 and -1/0, NaN as 0/0, and -0
//     as 1/(-1/0) (a literal -0 would share the constant 0);
//   - strings in double quotes with \\, \", \n, \r, \t and \ddd (three
//     digits) for every other control byte and every byte from 0x7F up, so
//     the file is plain ASCII;
//   - keys that are identifiers (and not reserved words) as name = ...,
//     others as ["..."] or [number]; top-level keys that are not identifiers
//     go into a returned table at the end of the file.
//   - readable (first flag): one entry per line, nested tables indented by a
//     tab per level; otherwise each top-level assignment on one line.
//   - positional arrays (second flag): the run of keys 1..n of each table is
//     written as positional items { a, b, c }; otherwise as [1] = a, ...
// A table reached again inside itself (a cycle) is left out with a trace;
// nesting deeper than kMaxSaveDepth fails the save, since the file could not
// be read back. The text is built whole before anything is written.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

class ByteStream;
class LuaConfig;

class LuaConfigSave {
public:
    static constexpr uint64_t kDataInstructionLimit = 50'000'000;
    static constexpr size_t kDataMemoryLimit = size_t(128) << 20;
    static constexpr std::chrono::milliseconds kDataTimeLimit{2000};
    static constexpr int kMaxSaveDepth = 64;

    // What loading one file may spend; 0 is no limit of that kind.
    struct Limits {
        uint64_t instructions = kDataInstructionLimit;
        size_t bytes = kDataMemoryLimit; // growth of the state
        std::chrono::milliseconds time = kDataTimeLimit;
    };

    // Reads the stream from its position to its end.
    static bool LoadLua(LuaConfig& config, ByteStream& stream);
    static bool LoadLua(LuaConfig& config, ByteStream& stream, const Limits& limits);
    // Opens path through the file library (aliases such as "Data:" work).
    static bool LoadLua(LuaConfig& config, const char* path);

    static bool SaveLua(LuaConfig& config, bool readable, bool positionalArrays, ByteStream& stream);
    // Writes through the file library (mode 2, create or replace). A failure
    // is logged with the path and the system's reason ("LUA -- SaveLua
    // cannot write '<path>': cannot write the temporary file: No space left
    // on device"), which also goes to `reason` when given.
    static bool SaveLua(LuaConfig& config, bool readable, bool positionalArrays, const char* path,
                        std::string* reason = nullptr);
};
