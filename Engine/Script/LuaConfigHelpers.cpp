/*
 * Moves single variables between a LuaConfig and fixed C++ types, refusing a value that does not
 * fit instead of letting a cast mangle it. Numeric reads put the raw value on the Lua stack for a
 * moment, test it as a double and only then narrow it; string reads and all writes go through the
 * config's own accessors. A getter assigns its output after its last check, so a caller can
 * preload a default and ignore the result. The LCRead functions build on these getters for
 * optional fields, telling an absent field (success) from an unusable one (failure with an error
 * text).
 */
#include "Engine/Script/LuaConfigHelpers.h"

#include <cfloat>
#include <cstdio>
#include <cmath>
#include <cstring>

#include "Engine/Debug/Debug.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Script/LuaInternal.h"
#include "Engine/Win/Text.h"

extern "C" {
#include <lua.h>
}

namespace {

// The value under name, kept on the stack while the object lives.
class ValueOnStack {
public:
    // Pushes the current table and then the value above it, so index -1 is the value for the
    // object's whole life. A null name reads as nil, which every getter treats as missing.
    ValueOnStack(const LuaConfig& config, const char* name) : m_state(config.GetState())
    {
        m_base = lua_gettop(m_state);
        config.PushCurrentTable();
        if (name != nullptr)
            LuaScript::PushRawValue(m_state, -1, name);
        else
            lua_pushnil(m_state);
    }
    // Drops the table and the value together by returning to the depth noted on entry, so an early
    // return in a getter leaves the stack balanced.
    ~ValueOnStack() { lua_settop(m_state, m_base); }
    ValueOnStack(const ValueOnStack&) = delete;
    ValueOnStack& operator=(const ValueOnStack&) = delete;

    int Type() const { return lua_type(m_state, -1); }
    // True for numeric strings as well, unlike a test of Type(), which tells "5" from 5.
    bool IsNumber() const { return lua_isnumber(m_state, -1) != 0; }
    double Number() const { return lua_tonumber(m_state, -1); }
    bool IsText() const { return Type() == LUA_TSTRING || Type() == LUA_TNUMBER; }
    // Call it only for a string or a number: for other types lua_tolstring gives null, which
    // std::string cannot take. The explicit length keeps embedded NUL bytes.
    std::string Text() const
    {
        size_t length = 0;
        const char* text = lua_tolstring(m_state, -1, &length); // converts our copy only
        return std::string(text, length);
    }

private:
    lua_State* m_state;
    int m_base;
};

bool ReadNumber(const LuaConfig& config, const char* name, double& out)
{
    ValueOnStack value(config, name);
    if (!value.IsNumber()) return false;
    out = value.Number();
    return true;
}

// Truncates toward zero; false when the result lies outside [low, high].
bool TruncateInRange(double value, double low, double high, double& out)
{
    // NaN needs its own test because both range comparisons below are false for it and would let
    // it through.
    if (std::isnan(value)) return false;
    const double whole = std::trunc(value);
    // The range is tested after truncation, so 2147483647.9 still fits an int32_t as 2147483647
    // while 2147483648 fails. Infinities fail here too. Callers rely on this before casting, as
    // casting an out-of-range double to an integer is undefined.
    if (whole < low || whole > high) return false;
    out = whole;
    return true;
}

// Exact decimal text of an unsigned value: digits only, no sign or space.
bool ParseDecimal(const std::string& text, uint64_t limit, uint64_t& out)
{
    // 20 digits is the length of UINT64_MAX, the largest limit in use.
    if (text.empty() || text.size() > 20) return false;
    uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        // Tests for overflow before multiplying. With limit 4294967295 and value 429496729, digit
        // 5 gives (limit - 5) / 10 = 429496729 and passes; digit 6 gives 429496728 and fails. The
        // limit must be at least 9, or limit - digit would wrap.
        if (value > (limit - digit) / 10) return false;
        value = value * 10 + digit;
    }
    out = value;
    return true;
}

// Decimal text is parsed digit by digit before Lua's number conversion is tried: as a double,
// "18446744073709551615" would round up to 2^64 and be refused.
bool ReadBigNumberSafe(const LuaConfig& config, const char* name, uint64_t limit, uint64_t& out)
{
    ValueOnStack value(config, name);
    if (value.Type() == LUA_TSTRING && ParseDecimal(value.Text(), limit, out)) return true;
    // Reached by plain numbers and by strings the parser refused. "1e3" is read here as 1000,
    // while digits beyond the limit fail again in the range test.
    if (!value.IsNumber()) return false;
    // 2^64 itself is the first double above the 64-bit range.
    const double high = limit == UINT64_MAX ? 18446744073709549568.0 : static_cast<double>(limit);
    double whole;
    if (!TruncateInRange(value.Number(), 0.0, high, whole)) return false;
    out = static_cast<uint64_t>(whole);
    return true;
}

} // namespace

bool LCGetInt(const LuaConfig& config, const char* name, int32_t& out)
{
    double number, whole;
    if (!ReadNumber(config, name, number) || !TruncateInRange(number, INT32_MIN, INT32_MAX, whole)) return false;
    out = static_cast<int32_t>(whole);
    return true;
}

bool LCGetULong(const LuaConfig& config, const char* name, uint32_t& out)
{
    double number, whole;
    if (!ReadNumber(config, name, number) || !TruncateInRange(number, 0.0, UINT32_MAX, whole)) return false;
    out = static_cast<uint32_t>(whole);
    return true;
}

bool LCGetULongBigNumberSafe(const LuaConfig& config, const char* name, uint32_t& out)
{
    uint64_t value;
    if (!ReadBigNumberSafe(config, name, UINT32_MAX, value)) return false;
    out = static_cast<uint32_t>(value);
    return true;
}

bool LCGetULongBigNumberSafe(const LuaConfig& config, const char* name, uint64_t& out)
{
    return ReadBigNumberSafe(config, name, UINT64_MAX, out);
}

bool LCGetFloat(const LuaConfig& config, const char* name, float& out)
{
    double number;
    if (!ReadNumber(config, name, number)) return false;
    // Infinities and NaN pass through to the caller; only finite values too large for a float are
    // refused, since narrowing those is undefined.
    if (std::isfinite(number) && std::fabs(number) > FLT_MAX) return false;
    out = static_cast<float>(number);
    return true;
}

bool LCGetDouble(const LuaConfig& config, const char* name, double& out)
{
    return ReadNumber(config, name, out);
}

bool LCGetFloatInRange(const LuaConfig& config, const char* name, float& out, float lowest, float highest,
                       const char* prefix, const char* file)
{
    double number;
    if (!ReadNumber(config, name, number)) return false;
    // Written so that NaN fails too.
    if (number >= double(lowest) && number <= double(highest)) {
        // The comparison was made in double, so a value just above the highest is not first
        // rounded into range. The bounds are floats themselves, so rounding to the nearest float
        // here cannot leave them.
        out = static_cast<float>(number);
        return true;
    }
    dbTracef("%s -- '%s' (%g) in '%s' is outside %g to %g: %g is kept", prefix ? prefix : "LUA", name ? name : "",
             number, file ? file : "", double(lowest), double(highest), double(out));
    return false;
}

// Tests the type itself because GetBoolean answers false both for a stored false and for a missing
// value. Strings are refused, even numeric ones such as "1".
bool LCGetBool(const LuaConfig& config, const char* name, bool& out)
{
    ValueOnStack value(config, name);
    if (value.Type() == LUA_TBOOLEAN) {
        out = config.GetBoolean(name);
        return true;
    }
    if (value.Type() == LUA_TNUMBER) {
        out = value.Number() != 0;
        return true;
    }
    return false;
}

bool LCGetString(const LuaConfig& config, const char* name, char* buffer, size_t size)
{
    return config.GetString(name, buffer, size);
}

bool LCGetString(const LuaConfig& config, const char* name, std::string& out)
{
    return config.GetString(name, out);
}

bool LCGetWString(const LuaConfig& config, const char* name, char16_t* buffer, size_t size)
{
    if (buffer == nullptr || size == 0) return false;
    std::u16string text;
    if (!LCGetWString(config, name, text)) return false;
    size_t cut = text.size() < size - 1 ? text.size() : size - 1;
    // Drops a high surrogate whose partner would be cut off. With size 4 and a text of two letters
    // and one surrogate pair, cut starts at 3, unit 2 is the high half, and only the two letters
    // are copied.
    if (cut < text.size() && cut > 0 && text[cut - 1] >= 0xD800 && text[cut - 1] <= 0xDBFF) --cut;
    std::memcpy(buffer, text.data(), cut * sizeof(char16_t));
    buffer[cut] = u'\0';
    return true;
}

bool LCGetWString(const LuaConfig& config, const char* name, std::u16string& out)
{
    std::string text;
    if (!config.GetString(name, text)) return false;
    out = Win::Utf8ToUtf16(text);
    return true;
}

void LCSetInt(LuaConfig& config, const char* name, int32_t value)
{
    config.SetNumber(name, value);
}

void LCSetULong(LuaConfig& config, const char* name, uint32_t value)
{
    config.SetNumber(name, value);
}

void LCSetULongBigNumberSafe(LuaConfig& config, const char* name, uint32_t value)
{
    config.SetString(name, std::to_string(value));
}

void LCSetULongBigNumberSafe(LuaConfig& config, const char* name, uint64_t value)
{
    config.SetString(name, std::to_string(value));
}

void LCSetFloat(LuaConfig& config, const char* name, float value)
{
    config.SetNumber(name, value);
}

void LCSetDouble(LuaConfig& config, const char* name, double value)
{
    config.SetNumber(name, value);
}

void LCSetBool(LuaConfig& config, const char* name, bool value)
{
    config.SetBoolean(name, value);
}

void LCSetString(LuaConfig& config, const char* name, const char* value)
{
    config.SetString(name, value);
}

void LCSetString(LuaConfig& config, const char* name, const std::string& value)
{
    config.SetString(name, value);
}

void LCSetWString(LuaConfig& config, const char* name, const char16_t* value)
{
    // Null removes the variable, whereas an empty string is stored as a value.
    if (value == nullptr) {
        config.ClearVariable(name);
        return;
    }
    config.SetString(name, Win::Utf16ToUtf8(value));
}

void LCSetWString(LuaConfig& config, const char* name, const std::u16string& value)
{
    config.SetString(name, Win::Utf16ToUtf8(value));
}

bool LCReadField(const LuaConfig& config, const char* key, int type, bool& present, std::string& error)
{
    const int found = config.GetType(key);
    present = found != LuaConfig::TypeNil;
    // Types must match exactly, so a numeric string does not pass for a number. On success the
    // error text is left as it was.
    if (!present || found == type) return true;
    error = std::string("'") + key + "' is of the wrong type";
    return false;
}

bool LCReadBool(const LuaConfig& config, const char* key, bool& out, std::string& error)
{
    bool present = false;
    if (!LCReadField(config, key, LuaConfig::TypeBoolean, present, error)) return false;
    if (present) out = config.GetBoolean(key);
    return true;
}

bool LCReadColour(const LuaConfig& config, const char* key, uint32_t& out, std::string& error)
{
    bool present = false;
    if (!LCReadField(config, key, LuaConfig::TypeNumber, present, error)) return false;
    if (present && !LCGetULong(config, key, out)) {
        error = std::string("'") + key + "' is no colour (0 to 0xFFFFFFFF)";
        return false;
    }
    return true;
}

// The config is not const because the table is entered for the reads. LCReadField has already
// confirmed that "rect" is a table, so PushTable neither creates one nor enters a detached
// substitute.
bool LCReadRect(LuaConfig& config, float (&edges)[4], float limit, bool& present, std::string& error)
{
    if (!LCReadField(config, "rect", LuaConfig::TypeTable, present, error)) return false;
    if (!present) return true;
    float read[4] = {};
    bool ok = true;
    config.PushTable("rect");
    for (int i = 0; i < 4 && ok; ++i) {
        const std::string key = std::to_string(i + 1);
        // The comparison with limit also rejects NaN, which LCGetFloat lets through and which the
        // edge order test further down would not catch.
        ok = config.GetType(key.c_str()) == LuaConfig::TypeNumber && LCGetFloat(config, key.c_str(), read[i]) &&
             std::fabs(read[i]) <= limit;
    }
    // The loop ends through ok instead of returning, so this pop always matches the push and the
    // caller's current table is restored before any error is reported.
    config.PopTable();
    if (!ok) {
        char bound[32];
        std::snprintf(bound, sizeof bound, "%g", static_cast<double>(limit));
        error = std::string("'rect' needs four numbers {left, right, top, bottom} within -") + bound + ".." + bound;
        return false;
    }
    // Equal edges are accepted, so an empty rectangle is valid. {10, 20, 30, 5} fails because top
    // 30 is greater than bottom 5.
    if (read[0] > read[1] || read[2] > read[3]) {
        error = "'rect' has its edges out of order (left <= right, top <= bottom)";
        return false;
    }
    // Copied only once all four values have passed, so a failure never leaves edges half written.
    for (int i = 0; i < 4; ++i) edges[i] = read[i];
    return true;
}

bool LCReadAlignment(const LuaConfig& config, const char* key, const char* start, const char* end, int32_t& out,
                     std::string& error)
{
    bool present = false;
    if (!LCReadField(config, key, LuaConfig::TypeString, present, error)) return false;
    if (!present) return true;
    std::string word;
    LCGetString(config, key, word);
    // Words are matched exactly, including case. Both start and end must be non-null, as they are
    // compared and also quoted in the error.
    if (word == start) {
        out = 0;
    } else if (word == "centre" || word == "center") {
        out = 1;
    } else if (word == end) {
        out = 2;
    } else {
        error = std::string("'") + key + "' is none of " + start + ", centre, " + end;
        return false;
    }
    return true;
}
