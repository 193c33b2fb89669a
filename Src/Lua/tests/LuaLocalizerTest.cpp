// The library "lib_localizer" called from Lua over a small string table:
// the texts it builds, the wide-text values it reads and returns, and the
// argument errors of its readers.
#include "Src/Lua/ScriptLibraries.h"

#include "Engine/Loc/Localizer.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/TestSupport/LogCapture.h"
#include "Engine/TestSupport/TempFolder.h"

#include <gtest/gtest.h>

extern "C" {
#include <lua.h>
#include <lualib.h>
}

#include <string>

namespace {

class LocalizerLibTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_strings.Write("lib.loc", "100\t<%1%>\n"
                                   "101\t%2%-%1%\n"
                                   "102\t%1%%2%%3%\n"
                                   "103\t%4%%3%%2%%1%\n"
                                   "110\t%1%:%2%:%3%\n");
        ASSERT_FALSE(Localizer::ResLoadFolder(m_strings.Path().string().c_str()).empty());
        ASSERT_TRUE(state.RegisterLibrary("lib_localizer"));
        // The checks' own helpers (assert, getmetatable, setmetatable).
        lua_State* lua = state.GetState();
        lua_pushcfunction(lua, luaopen_base);
        lua_pushstring(lua, "");
        lua_call(lua, 1, 0);
    }
    void TearDown() override
    {
        state.DeRegisterLibrary("lib_localizer");
        Localizer::ResUnloadAll();
    }
    // The UTF-8 text of the call's wide result, or "error: <message>".
    std::string Text(const std::string& call)
    {
        const std::string script = "local r = " + call +
                                   "\n"
                                   "assert(getmetatable(r).metatype == 'wstring')\n"
                                   "result = r[1]";
        if (!state.RunString(script.c_str(), false)) return "error: " + state.GetLastError();
        std::string text;
        EXPECT_TRUE(state.GetString("result", text));
        return text;
    }

    ScriptLibraries libraries;
    LuaConfig state{"zarv"};
    TempFolder m_strings{"lib_localizer"};
};

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST_F(LocalizerLibTest, BuildsTextsFromIdsArgumentsDurationsAndNumbers)
{
    struct Case {
        const char* call;
        const char* text;
    };
    const Case kCases[] = {
        {"Loc_FormatText1(100, 'a')", "<a>"},
        {"Loc_FormatText2(101, 'a', 'b')", "b-a"},
        {"Loc_FormatText3(102, 'a', 'b', 'c')", "abc"},
        {"Loc_FormatText4(103, 'a', 'b', 'c', 'd')", "dcba"},
        // A number reads as its text; an integral string reads as an id.
        {"Loc_FormatText1('100', 7)", "<7>"},
        // UTF-8 goes through UTF-16 and back unchanged.
        {"Loc_FormatText1(100, 'Z\xc3\xbcrich \xe2\x82\xac')", "<Z\xc3\xbcrich \xe2\x82\xac>"},
        // A result is an argument like any text.
        {"Loc_FormatText1(100, Loc_FormatText1(100, 'x'))", "<<x>>"},
        {"Loc_FormatText2(101, Loc_ConvertNumber(5), 'n')", "n-5"},
        // A missing id is the localiser's placeholder.
        {"Loc_FormatText1(999, 'a')", "$999"},
        {"Loc_FormatTime(110, 3725)", "1:02:05"},
        {"Loc_FormatTime(110, 59)", "0:00:59"},
        {"Loc_FormatTime(110, 0)", "0:00:00"},
        {"Loc_FormatTime(110, 360000)", "100:00:00"},
        // Each part truncated toward zero.
        {"Loc_FormatTime(110, -61)", "0:-1:-1"},
        {"Loc_FormatTime(110, 2147483647)", "596523:14:07"},
        {"Loc_ConvertNumber(0)", "0"},
        {"Loc_ConvertNumber(-2147483648)", "-2147483648"},
        {"Loc_ConvertNumber(3.0)", "3"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.call);
        EXPECT_EQ(Text(c.call), c.text);
    }
}

TEST_F(LocalizerLibTest, RefusesArgumentsItsReadersDoNotTake)
{
    struct Case {
        const char* call;
        const char* error; // the end of the script error
    };
    const Case kCases[] = {
        {"Loc_ConvertNumber(2.5)", "Invalid parameter 1 in call to 'Loc_ConvertNumber': int expected"},
        {"Loc_ConvertNumber('x')", "Invalid parameter 1 in call to 'Loc_ConvertNumber': int expected"},
        {"Loc_FormatTime(110, 1.5)", "Invalid parameter 2 in call to 'Loc_FormatTime': int expected"},
        {"Loc_FormatText1(100, {})", "Invalid parameter 2 in call to 'Loc_FormatText1': std::wstring expected"},
        {"Loc_FormatText1(100, nil)", "Invalid parameter 2 in call to 'Loc_FormatText1': std::wstring expected"},
        // Only the exact mark makes a table a wide text.
        {"Loc_FormatText1(100, setmetatable({'a'}, {metatype = 'wstrings'}))",
         "Invalid parameter 2 in call to 'Loc_FormatText1': std::wstring expected"},
        {"Loc_FormatText1(100, setmetatable({'a'}, {metatype = 'wstr'}))",
         "Invalid parameter 2 in call to 'Loc_FormatText1': std::wstring expected"},
        // A marked table without text carries nothing to read.
        {"Loc_FormatText1(100, setmetatable({{}}, {metatype = 'wstring'}))",
         "Invalid parameter 2 in call to 'Loc_FormatText1': std::wstring expected"},
        {"Loc_FormatText2(101, 'a', true)", "Invalid parameter 3 in call to 'Loc_FormatText2': std::wstring expected"},
        {"Loc_FormatText4(103, 'a', 'b', 'c')", "Invalid number of arguments in call to 'Loc_FormatText4'"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.call);
        const std::string text = Text(c.call);
        EXPECT_EQ(text.rfind("error: ", 0), 0u) << text;
        EXPECT_NE(text.find(c.error), std::string::npos) << text;
    }
    // A marked table built by the script reads like a returned one, and a
    // failed read leaves the stack as it was (the call after it works).
    EXPECT_EQ(Text("Loc_FormatText1(100, setmetatable({'w'}, {metatype = 'wstring'}))"), "<w>");
    EXPECT_TRUE(EndsWith(Text("Loc_FormatText1(100, {})"), "std::wstring expected"));
    EXPECT_EQ(Text("Loc_FormatText1(100, 'again')"), "<again>");
}

TEST_F(LocalizerLibTest, DeregisteringRemovesTheFunctions)
{
    state.DeRegisterLibrary("lib_localizer");
    EXPECT_FALSE(state.RunString("Loc_ConvertNumber(1)", false));
    ASSERT_TRUE(state.RegisterLibrary("lib_localizer"));
    EXPECT_EQ(Text("Loc_ConvertNumber(1)"), "1");
}

} // namespace
