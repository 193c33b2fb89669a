#pragma once
// Typed reads and writes of one variable of a LuaConfig, resolved like the
// config's own accessors (innermost entered table, else the globals).
//
// Every LCGet* returns true and writes its output only when the variable is
// present and converts exactly to the asked type; otherwise it returns false
// and leaves the output alone:
//   - numbers: a Lua number, or a string that reads as one (Lua's own rule);
//     integers take the value truncated toward zero and fail when that does
//     not fit the type (negative numbers never fit an unsigned one); NaN
//     never converts to an integer; a float fails for finite values beyond
//     its range.
//   - bool: a boolean as it is, a number as true when not 0.
//   - strings: a string, or a number in Lua's text form; the text is cut to
//     the buffer (size - 1 units and a terminator), never inside a UTF-8
//     sequence or a UTF-16 surrogate pair. Wide strings are stored as UTF-8
//     and converted on the way in and out.
//
// Big-number-safe unsigned values are stored as decimal text ("4294967295"),
// so they keep every digit whatever the number type of the interpreter that
// reads the file (a single-precision one loses integers above 2^24, a double
// one above 2^53). The reader accepts that text (digits only, within range)
// and also a plain number that is a whole value in range, so a value once
// written with LCSetULong still reads.
#include <cstddef>
#include <cstdint>
#include <string>

class LuaConfig;

bool LCGetInt(const LuaConfig& config, const char* name, int32_t& out);
bool LCGetULong(const LuaConfig& config, const char* name, uint32_t& out);
bool LCGetULongBigNumberSafe(const LuaConfig& config, const char* name, uint32_t& out);
bool LCGetULongBigNumberSafe(const LuaConfig& config, const char* name, uint64_t& out);
bool LCGetFloat(const LuaConfig& config, const char* name, float& out);
bool LCGetDouble(const LuaConfig& config, const char* name, double& out);
// A float that must lie within [lowest, highest] (data a mod or a player
// ships: a value outside, infinite or not a number would reach arithmetic
// that cannot take it). Taken: true, out written. Missing: false, nothing
// said. Present but outside (or not a float): false, out left alone, and
// one line "<prefix> -- '<name>' (<value>) in '<file>' is outside <lowest>
// to <highest>: <out> is kept".
bool LCGetFloatInRange(const LuaConfig& config, const char* name, float& out, float lowest, float highest,
                       const char* prefix, const char* file);
bool LCGetBool(const LuaConfig& config, const char* name, bool& out);
bool LCGetString(const LuaConfig& config, const char* name, char* buffer, size_t size);
bool LCGetString(const LuaConfig& config, const char* name, std::string& out);
bool LCGetWString(const LuaConfig& config, const char* name, char16_t* buffer, size_t size);
bool LCGetWString(const LuaConfig& config, const char* name, std::u16string& out);

void LCSetInt(LuaConfig& config, const char* name, int32_t value);
void LCSetULong(LuaConfig& config, const char* name, uint32_t value);
void LCSetULongBigNumberSafe(LuaConfig& config, const char* name, uint32_t value);
void LCSetULongBigNumberSafe(LuaConfig& config, const char* name, uint64_t value);
void LCSetFloat(LuaConfig& config, const char* name, float value);
void LCSetDouble(LuaConfig& config, const char* name, double value);
void LCSetBool(LuaConfig& config, const char* name, bool value);
void LCSetString(LuaConfig& config, const char* name, const char* value);
void LCSetString(LuaConfig& config, const char* name, const std::string& value);
void LCSetWString(LuaConfig& config, const char* name, const char16_t* value);
void LCSetWString(LuaConfig& config, const char* name, const std::u16string& value);

// Reading the optional fields of a data file's table (screen files, movie
// files) with an error text for the file's report. Each leaves `out` as it
// was when the field is absent, and answers false with `error` when the
// field is there but unusable.
//   LCReadField: `present` says whether the field is there; false when it
//   is of another type than `type` (a LuaConfig type code).
bool LCReadField(const LuaConfig& config, const char* key, int type, bool& present, std::string& error);
bool LCReadBool(const LuaConfig& config, const char* key, bool& out, std::string& error);
// A number from 0 to 0xFFFFFFFF.
bool LCReadColour(const LuaConfig& config, const char* key, uint32_t& out, std::string& error);
// "rect": four numbers {left, right, top, bottom} within -limit..limit,
// left <= right and top <= bottom; `present` says whether it is there.
bool LCReadRect(LuaConfig& config, float (&edges)[4], float limit, bool& present, std::string& error);
// A text: `start`, "centre" (or "center") or `end`, read as 0, 1 or 2.
bool LCReadAlignment(const LuaConfig& config, const char* key, const char* start, const char* end, int32_t& out,
                     std::string& error);
