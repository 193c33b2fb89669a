// The library "lib_localizer": mission scripts build localised texts from
// string ids, wide-text arguments, durations and numbers. The texts are the
// localiser's (Engine/Loc); this file only moves values between Lua and it.
//
// Wide text in Lua: a plain string (or number) is read as UTF-8; a value
// that an earlier call returned is a table whose metatable's "metatype" is
// "wstring", holding its UTF-8 text as element 1. Every result is such a
// table, so scripts pass results on unchanged and print result[1].
#include "Engine/Debug/Debug.h"
#include "Engine/Loc/Localizer.h"
#include "Engine/Script/LuaTypedBinding.h"
#include "Src/Lua/ScriptLibraries.h"
#include "math/TextConvert.h"

extern "C" {
#include <lua.h>
}

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

// The library's names live in a namespace of their own: the library's
// sources are compiled in shared batches.
namespace LocalizerLua {

// One wide-text argument or result of this library.
struct LocText {
    std::u16string text;
};

// The longest number text, terminator included ("-2147483648" needs 12).
constexpr size_t kNumberBuffer = 24;
// One part of a formatted duration, terminator included.
constexpr size_t kTimePartBuffer = 8;

} // namespace LocalizerLua

using LocalizerLua::LocText;

template <>
struct LuaBinding::ParmTraits<LocText> {
    static constexpr const char* kTypeName = "std::wstring";

    static bool Pop(LocText& value, lua_State* state, int index)
    {
        if (index < 0) index += lua_gettop(state) + 1;
        const int top = lua_gettop(state);
        const char* utf8 = nullptr;
        size_t length = 0;
        if (lua_type(state, index) == LUA_TSTRING || lua_type(state, index) == LUA_TNUMBER) {
            utf8 = lua_tolstring(state, index, &length);
        } else if (lua_istable(state, index) && IsWideTable(state, index)) {
            lua_rawgeti(state, index, 1);
            // A marked table without text carries nothing to read.
            if (lua_type(state, -1) == LUA_TSTRING || lua_type(state, -1) == LUA_TNUMBER) {
                utf8 = lua_tolstring(state, -1, &length);
            }
        }
        bool ok = false;
        // Text with an embedded zero stops there, as the conversion of a
        // C string does.
        if (utf8 != nullptr) ok = Convert(utf8, value);
        lua_settop(state, top);
        return ok;
    }

    static void Push(lua_State* state, const LocText& value)
    {
        if (value.text.size() > (std::numeric_limits<int32_t>::max() - 4) / 4) return;
        std::vector<char> utf8(4 * value.text.size() + 4);
        if (!WideToUtf8(value.text.c_str(), utf8.data(), static_cast<int32_t>(utf8.size()))) return;
        lua_createtable(state, 1, 0);
        lua_createtable(state, 0, 1);
        lua_pushstring(state, "wstring");
        lua_setfield(state, -2, "metatype");
        lua_setmetatable(state, -2);
        lua_pushstring(state, utf8.data());
        lua_rawseti(state, -2, 1);
    }

private:
    // The metatable's "metatype" is exactly "wstring" (a longer name fails).
    static bool IsWideTable(lua_State* state, int index)
    {
        if (!lua_getmetatable(state, index)) return false;
        lua_getfield(state, -1, "metatype");
        size_t length = 0;
        const char* type = lua_type(state, -1) == LUA_TSTRING ? lua_tolstring(state, -1, &length) : nullptr;
        const bool wide = type != nullptr && length == 7 && std::memcmp(type, "wstring", 8) == 0;
        lua_pop(state, 2);
        return wide;
    }

    static bool Convert(const char* utf8, LocText& value)
    {
        const size_t length = std::strlen(utf8);
        if (length >= static_cast<size_t>(std::numeric_limits<int32_t>::max())) return false;
        std::vector<char16_t> wide(length + 1);
        if (!Utf8ToWide(utf8, wide.data(), static_cast<int32_t>(wide.size()))) return false;
        value.text = wide.data();
        return true;
    }
};

namespace LocalizerLua {
namespace {

// Ids arrive as script integers; the string tables number them unsigned,
// so a negative id names no text (the localiser's placeholder shows it).
uint32_t TextId(int id)
{
    return static_cast<uint32_t>(id);
}

LocText Result(const LocString& text)
{
    return LocText{text.text};
}

LocText FormatText1(int id, LocText a1)
{
    return Result(Localizer::FormatText(TextId(id), a1.text));
}

LocText FormatText2(int id, LocText a1, LocText a2)
{
    return Result(Localizer::FormatText(TextId(id), a1.text, a2.text));
}

LocText FormatText3(int id, LocText a1, LocText a2, LocText a3)
{
    return Result(Localizer::FormatText(TextId(id), a1.text, a2.text, a3.text));
}

LocText FormatText4(int id, LocText a1, LocText a2, LocText a3, LocText a4)
{
    return Result(Localizer::FormatText(TextId(id), a1.text, a2.text, a3.text, a4.text));
}

// Hours, minutes and seconds of a duration, each truncated toward zero (a
// negative duration gives negative parts), into the text of the id.
LocText FormatTime(int id, int seconds)
{
    const float t = static_cast<float>(seconds);
    const int32_t hours = static_cast<int32_t>(t / 3600.0f);
    const float rest = t - static_cast<float>(hours) * 3600.0f;
    const int32_t minutes = static_cast<int32_t>(rest / 60.0f);
    // In 64 bits: the float hours of a huge duration may overshoot it.
    const int64_t left = int64_t{seconds} - int64_t{hours} * 3600 - int64_t{minutes} * 60;
    const int32_t secs = static_cast<int32_t>(left);
    char16_t h[kTimePartBuffer] = {};
    char16_t m[kTimePartBuffer] = {};
    char16_t s[kTimePartBuffer] = {};
    // A part that does not fit stays empty; the text is still formatted.
    Localizer::ConvertNumber2Localized(h, kTimePartBuffer, hours, u"%d");
    Localizer::ConvertNumber2Localized(m, kTimePartBuffer, minutes, u"%02d");
    Localizer::ConvertNumber2Localized(s, kTimePartBuffer, secs, u"%02d");
    return Result(Localizer::FormatText(TextId(id), h, m, s));
}

LocText ConvertNumber(int number)
{
    char16_t buffer[kNumberBuffer] = {};
    if (!Localizer::ConvertNumber2Localized(buffer, kNumberBuffer, number, u"%d")) {
        dbWarningf(DB_CODE("LOC"), "Error converting number");
        return LocText{};
    }
    return LocText{buffer};
}

const LuaBinding::Function kLocalizerTable[] = {
    {"Loc_FormatText1", &FormatText1}, {"Loc_FormatText2", &FormatText2}, {"Loc_FormatText3", &FormatText3},
    {"Loc_FormatText4", &FormatText4}, {"Loc_FormatTime", &FormatTime},   {"Loc_ConvertNumber", &ConvertNumber},
};

} // namespace
} // namespace LocalizerLua

bool LuaLocalizer::Register(LuaConfig& config)
{
    LuaBinding::BindFunctions(*this, config, LocalizerLua::kLocalizerTable);
    return true;
}

bool LuaLocalizer::Unregister(LuaConfig& config)
{
    return NamedScriptLibrary::Unregister(config);
}
