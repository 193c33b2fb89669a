/*
 * Moves single values between the Lua stack and C++ types for the typed bindings, and holds the
 * helpers their templates call. A reader checks what the stack slot holds and assigns its output
 * last, so a refused argument changes nothing. The integer readers share one check for range and
 * wholeness, and the wide-string reader accepts the table form its writer builds. A writer leaves
 * exactly one new value on top of the stack, which the check after each typed call depends on.
 */
#include "Engine/Script/LuaTypedBinding.h"

#include <cmath>
#include <cstring>

#include "Engine/Debug/Debug.h"
#include "Engine/Win/Text.h"

extern "C" {
#include <lua.h>
}

namespace LuaBinding {

namespace {

// How far an integer argument may lie from a whole number (the double
// epsilon): what arithmetic leaves on a whole number still passes.
constexpr double kIntegerTolerance = 2.220446049250313e-16;

// number truncated, when it lies strictly between low and high and within
// the tolerance of its truncation.
bool ReadWholeNumber(lua_State* state, int index, double low, double high, double& whole)
{
    if (!lua_isnumber(state, index)) return false;
    const double number = lua_tonumber(state, index);
    if (!(number > low && number < high)) return false; // also refuses NaN
    const double truncated = std::trunc(number);
    // Truncation goes toward zero, so only a small excess is forgiven: 1 + 2^-52 reads as 1, while
    // 1 - 2^-53 truncates to 0 and is refused. From 2 upward neighbouring doubles lie further
    // apart than the tolerance, so there the number must be exactly whole.
    if (std::fabs(number - truncated) > kIntegerTolerance) return false;
    whole = truncated;
    return true;
}

} // namespace

bool ParmTraits<bool>::Pop(bool& value, lua_State* state, int index)
{
    // lua_type gives the real type, where lua_isnumber would also accept "1". Nil and a missing
    // argument reach the default case and are refused, not read as false.
    switch (lua_type(state, index)) {
    case LUA_TBOOLEAN: value = lua_toboolean(state, index) != 0; return true;
    case LUA_TNUMBER: value = lua_tonumber(state, index) != 0; return true;
    default: return false;
    }
}

void ParmTraits<bool>::Push(lua_State* state, bool value)
{
    lua_pushboolean(state, value ? 1 : 0);
}

bool ParmTraits<float>::Pop(float& value, lua_State* state, int index)
{
    // lua_tonumber gives 0 for a value it cannot convert, so this test is what tells a failure
    // from a real zero.
    if (!lua_isnumber(state, index)) return false;
    value = static_cast<float>(lua_tonumber(state, index));
    return true;
}

void ParmTraits<float>::Push(lua_State* state, float value)
{
    lua_pushnumber(state, value);
}

bool ParmTraits<double>::Pop(double& value, lua_State* state, int index)
{
    if (!lua_isnumber(state, index)) return false;
    value = lua_tonumber(state, index);
    return true;
}

void ParmTraits<double>::Push(lua_State* state, double value)
{
    lua_pushnumber(state, value);
}

bool ParmTraits<int>::Pop(int& value, lua_State* state, int index)
{
    double whole = 0;
    // The bounds are exclusive and lie one beyond each end of the 32-bit range: 2147483647 passes,
    // 2147483648 does not, and the cast below cannot overflow.
    if (!ReadWholeNumber(state, index, -2147483649.0, 2147483648.0, whole)) return false;
    value = static_cast<int>(whole);
    return true;
}

void ParmTraits<int>::Push(lua_State* state, int value)
{
    lua_pushnumber(state, value);
}

bool ParmTraits<unsigned int>::Pop(unsigned int& value, lua_State* state, int index)
{
    double whole = 0;
    // -0.5 lies within these bounds but truncates to 0 with a difference of 0.5, so it is refused.
    if (!ReadWholeNumber(state, index, -1.0, 4294967296.0, whole)) return false;
    value = static_cast<unsigned int>(whole);
    return true;
}

void ParmTraits<unsigned int>::Push(lua_State* state, unsigned int value)
{
    lua_pushnumber(state, value);
}

bool ParmTraits<long>::Pop(long& value, lua_State* state, int index)
{
    int narrow = 0;
    // Going through int keeps the 32-bit range where long has 64 bits. The error still says
    // "long", because ReadArg takes the name from its own T.
    if (!ParmTraits<int>::Pop(narrow, state, index)) return false;
    value = narrow;
    return true;
}

void ParmTraits<long>::Push(lua_State* state, long value)
{
    // A Lua number is a double, which holds whole numbers exactly up to 2^53.
    lua_pushnumber(state, static_cast<double>(value));
}

bool ParmTraits<unsigned long>::Pop(unsigned long& value, lua_State* state, int index)
{
    unsigned int narrow = 0;
    if (!ParmTraits<unsigned int>::Pop(narrow, state, index)) return false;
    value = narrow;
    return true;
}

void ParmTraits<unsigned long>::Push(lua_State* state, unsigned long value)
{
    lua_pushnumber(state, static_cast<double>(value));
}

bool ParmTraits<const char*>::Pop(const char*& value, lua_State* state, int index)
{
    if (!lua_isstring(state, index)) return false;
    // A number is turned into a string in its own stack slot, so the argument itself is a string
    // afterwards.
    value = lua_tostring(state, index);
    return true;
}

void ParmTraits<const char*>::Push(lua_State* state, const char* value)
{
    lua_pushstring(state, value); // nil for a null text
}

bool ParmTraits<std::string>::Pop(std::string& value, lua_State* state, int index)
{
    if (!lua_isstring(state, index)) return false;
    size_t length = 0;
    // The length comes from Lua, not from a search for the terminator, so "a\0b" arrives as three
    // characters.
    const char* text = lua_tolstring(state, index, &length);
    value.assign(text, length);
    return true;
}

void ParmTraits<std::string>::Push(lua_State* state, const std::string& value)
{
    lua_pushlstring(state, value.data(), value.size());
}

namespace {

constexpr char kWideMetaField[] = "metatype";
constexpr char kWideMetaType[] = "wstring";

// The UTF-8 text of a wide-string argument at the absolute index, or null.
// Pushes what it looks up; the caller restores the top.
const char* WideStringText(lua_State* state, int index, size_t& length)
{
    if (lua_type(state, index) == LUA_TSTRING || lua_type(state, index) == LUA_TNUMBER) {
        lua_pushvalue(state, index); // a number is turned to text on the copy only
        return lua_tolstring(state, -1, &length);
    }
    if (lua_type(state, index) != LUA_TTABLE || !lua_getmetatable(state, index)) return nullptr;
    lua_pushstring(state, kWideMetaField);
    // The raw read runs no __index metamethod, so examining an argument cannot start script code.
    // The value replaces the key, with the metatable just below it.
    lua_rawget(state, -2);
    size_t typeLength = 0;
    const char* type = lua_type(state, -1) == LUA_TSTRING ? lua_tolstring(state, -1, &typeLength) : nullptr;
    // sizeof counts the terminator, hence the minus 1 (7 characters). The length is compared first
    // so that memcmp stays within both texts.
    if (type == nullptr || typeLength != sizeof kWideMetaType - 1 || std::memcmp(type, kWideMetaType, typeLength) != 0)
        return nullptr;
    lua_rawgeti(state, index, 1);
    const int textType = lua_type(state, -1);
    if (textType != LUA_TSTRING && textType != LUA_TNUMBER) return nullptr;
    // The element was pushed as a copy, so a number becomes text here while the table keeps its
    // number.
    return lua_tolstring(state, -1, &length);
}

} // namespace

bool ParmTraits<std::u16string>::Pop(std::u16string& value, lua_State* state, int index)
{
    const int top = lua_gettop(state);
    // WideStringText pushes values, which would shift a relative index. With three values on the
    // stack, -1 becomes 3; pseudo-indices do not depend on the top and stay as they are.
    if (index < 0 && index > LUA_REGISTRYINDEX) index = top + index + 1;
    size_t length = 0;
    const char* text = WideStringText(state, index, length);
    // The conversion must come before the top is restored: text made from a number may be held
    // only by the pushed copy, and Lua may collect it once that is gone.
    if (text != nullptr) value = Win::Utf8ToUtf16(std::string_view(text, length));
    lua_settop(state, top);
    return text != nullptr;
}

void ParmTraits<std::u16string>::Push(lua_State* state, const std::u16string& value)
{
    const std::string text = Win::Utf16ToUtf8(value);
    lua_createtable(state, 1, 0);
    lua_createtable(state, 0, 1);
    lua_pushstring(state, kWideMetaField);
    lua_pushstring(state, kWideMetaType);
    // With key and value pushed, the metatable is at -3. lua_setmetatable then pops it, which
    // leaves the new table on top to receive its element 1.
    lua_rawset(state, -3);
    lua_setmetatable(state, -2);
    lua_pushlstring(state, text.data(), text.size());
    lua_rawseti(state, -2, 1);
}

bool ParmTraits<LuaConfig::RefTable>::Pop(LuaConfig::RefTable& value, lua_State* state, int index)
{
    LuaConfig::RefTable table = LuaConfig::CreateRefTable(state, index);
    if (!table.IsValid()) return false;
    value = std::move(table);
    return true;
}

void ParmTraits<std::vector<std::string>>::Push(lua_State* state, const std::vector<std::string>& values)
{
    lua_createtable(state, static_cast<int>(values.size()), 0);
    int key = 1;
    for (const std::string& text : values) {
        lua_pushlstring(state, text.data(), text.size());
        // lua_rawseti pops the text, so the table is at -2 again after the next push. An empty
        // vector gives an empty table.
        lua_rawseti(state, -2, key++);
    }
}

namespace Detail {

// Lets the call template in the header read the top without the Lua headers.
int StackTop(lua_State* state)
{
    return lua_gettop(state);
}

void CheckStackOnReturn(lua_State* state, int before, int results)
{
    const int after = lua_gettop(state);
    // With 2 values before and 1 result expected, the top must be 3. A function that leaves extra
    // values fails here, and so does one that removes its arguments.
    if (after != before + results) Exception::ThrowInvalidStackOnReturn(before, results, after);
}

void* BoundVariable(lua_State* state)
{
    // Lua counts upvalues from 1, so this is the pointer BindVariable stored in upvalues[0].
    if (lua_type(state, lua_upvalueindex(1)) != LUA_TLIGHTUSERDATA) {
        dbFatalf("LUA -- Invalid LuaBinding Var stack ");
    }
    return lua_touserdata(state, lua_upvalueindex(1));
}

} // namespace Detail

void BindFunctions(LuaLibrary& library, LuaConfig& config, const Function* table, size_t count)
{
    if (table == nullptr) return;
    // The library must keep each handle, because a binding ends with its last handle.
    for (size_t i = 0; i < count; ++i) library.StoreLuaBindingObj(config, table[i].MakeObj(config));
}

} // namespace LuaBinding
