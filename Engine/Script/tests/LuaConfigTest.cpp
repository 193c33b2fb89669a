// LuaConfig names, tables, iteration and the typed LC* accessors.
#include "Engine/Script/LuaConfig.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Engine/Debug/Debug.h"
#include "Engine/Script/LuaConfigHelpers.h"
#include "Engine/Script/tests/ScriptTestUtil.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace {

// Exercises LuaConfig through small Lua texts: a test loads or runs one, enters tables with
// PushTable, reads or writes by name in the innermost open table, and leaves again with PopTable.
// Pushes and pops have to pair up, because the tables open at that moment decide where the next
// name is looked up. The TypedAccess fixture hands its tests a fresh config loaded with
// kTypedData, on which the LC* getters and setters are tried, with sentinel values showing that a
// refused read leaves its output alone. Names collects the names of one iteration in the order
// they come.
std::vector<std::string> Names(const LuaConfig& config)
{
    std::vector<std::string> names;
    for (auto it = config.IterateBegin(); it != config.IterateEnd(); ++it) names.push_back(it.GetName());
    return names;
}

TEST(LuaConfig, NestedTablesAndArraysResolveInTheInnermostTable)
{
    LuaConfig config("");
    ASSERT_TRUE(LoadText(config, "player = { name = 'Ann', stats = { hp = 10 }, items = { 'sword', 'shield' } }\n"
                                 "count = 3\n"));
    EXPECT_EQ(config.GetType("player"), LuaConfig::TypeTable);
    // Until the matching pop, names are looked up in player and no longer among the globals.
    ASSERT_TRUE(config.PushTable("player"));
    char name[16] = {};
    EXPECT_TRUE(config.GetString("name", name, sizeof name));
    EXPECT_STREQ(name, "Ann");
    EXPECT_EQ(config.GetType("count"), LuaConfig::TypeNil) << "globals are not visible inside a table";
    ASSERT_TRUE(config.PushTable("stats"));
    EXPECT_EQ(config.GetNumber("hp"), 10);
    EXPECT_TRUE(config.PopTable());
    // This resolves in player only because stats has been left. With stats still open, PushTable
    // would create an empty items table inside it and the reads below would find nothing.
    ASSERT_TRUE(config.PushTable("items"));
    std::string item;
    // Array entries are reached by their index written as text, and Lua's table constructor counts
    // from 1.
    EXPECT_TRUE(config.GetString("1", item));
    EXPECT_EQ(item, "sword");
    EXPECT_TRUE(config.GetString("2", item));
    EXPECT_EQ(item, "shield");
    EXPECT_EQ(config.GetType("3"), LuaConfig::TypeNil);
    // The depth counts open tables: player and items make 2, as stats was popped before.
    EXPECT_EQ(config.GetTableDepth(), 2u);
    EXPECT_TRUE(config.PopTable());
    EXPECT_TRUE(config.PopTable());
    EXPECT_EQ(config.GetNumber("count"), 3);
    db::CaptureSink capture;
    EXPECT_FALSE(config.PopTable()) << "nothing entered";
}

TEST(LuaConfig, PushTableCreatesMissingTablesAndProtectsOtherValues)
{
    LuaConfig config("");
    // Nothing has been loaded into this config, so the push succeeds only by creating settings.
    ASSERT_TRUE(config.PushTable("settings"));
    config.SetNumber("volume", 0.5);
    ASSERT_TRUE(config.PushTable("keys"));
    config.SetString("1", "jump");
    config.PopTable();
    config.PopTable();
    EXPECT_EQ(config.GetType("settings"), LuaConfig::TypeTable);
    // Entering by the same name again has to find the table made above, not a new one, or volume
    // would be gone.
    ASSERT_TRUE(config.PushTable("settings"));
    EXPECT_EQ(config.GetNumber("volume"), 0.5);
    config.PopTable();

    // A scalar is not replaced: a detached table is entered instead, so the
    // push and pop still pair up and the value survives.
    config.SetNumber("level", 7);
    db::CaptureSink capture;
    EXPECT_FALSE(config.PushTable("level"));
    config.SetNumber("inner", 1);
    // The false result above does not mean that no pop is due: the depth went from 0 to 1 all the
    // same.
    EXPECT_EQ(config.GetTableDepth(), 1u);
    EXPECT_TRUE(config.PopTable());
    EXPECT_EQ(config.GetType("level"), LuaConfig::TypeNumber);
    EXPECT_EQ(config.GetNumber("level"), 7);
    // inner was written while the detached table was open, so it must not turn up among the
    // globals after the pop.
    EXPECT_EQ(config.GetType("inner"), LuaConfig::TypeNil);
}

// A name spelled exactly as the number would be written is tried as a numeric key first and as a
// string key second; another spelling is a string key only.
TEST(LuaConfig, NumericNamesAddressNumericKeysOnlyInCanonicalSpelling)
{
    LuaConfig config("");
    // With both 1 and '01' present, a lookup that merely parsed the digits would answer "one" for
    // "01" and be caught.
    ASSERT_TRUE(LoadText(config, "t = { [1] = 'one', ['01'] = 'zero-one', [0.5] = 'half', [-2] = 'minus', "
                                 "['7'] = 'text seven' }"));
    ASSERT_TRUE(config.PushTable("t"));
    struct Case {
        const char* name;
        const char* value; // null: nothing there
    };
    const Case cases[] = {
        {"1", "one"},        {"01", "zero-one"}, {"0.5", "half"},
        {"-2", "minus"},     {"1.0", nullptr}, // not canonical: the string key "1.0", absent
        {"7", "text seven"},                   // numeric 7 absent: falls back to the string key
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string value;
        // A null value in the table doubles as the expected false result.
        EXPECT_EQ(config.GetString(c.name, value), c.value != nullptr);
        if (c.value) {
            EXPECT_EQ(value, c.value);
        }
    }
    // "inf" and "nan" are names, not numbers: writing one replaces the
    // string key instead of adding a numeric one beside it.
    ASSERT_TRUE(config.RunString("t.inf = 'word'"));
    config.SetString("inf", "set");
    config.PopTable();
    // t[1/0] probes the numeric key infinity, which would hold "set" if the name had been
    // converted; t.inf reads the string key.
    ASSERT_TRUE(config.RunString("seen = t.inf  infinite = t[1/0]"));
    EXPECT_EQ(config.GetType("infinite"), LuaConfig::TypeNil);
    std::string seen;
    EXPECT_TRUE(config.GetString("seen", seen));
    EXPECT_EQ(seen, "set");
    config.PushTable("t");

    config.SetString("2", "two"); // a numeric key: extends the array
    config.PopTable();
    // Keys 1 and 2 give a length of 2. Had "2" been stored as a string key, the length would still
    // be 1.
    ASSERT_TRUE(config.RunString("n = #t"));
    EXPECT_EQ(config.GetNumber("n"), 2);

    config.PushTable("t");
    // Clearing follows the same fallback as reading: there is no numeric 7, so the string key '7'
    // is the one removed.
    config.ClearVariable("7");
    EXPECT_EQ(config.GetType("7"), LuaConfig::TypeNil);
    config.PopTable();
}

TEST(LuaConfig, IterationIsSortedNumbersThenStringsOverASnapshot)
{
    LuaConfig config("");
    ASSERT_TRUE(LoadText(config, "t = { 10, 20, 30, b = 1, a = 2, B = 3, [-1] = 4, [2.5] = 5, [100] = 6, "
                                 "['\\195\\169'] = 7, z = 8, [true] = 9 }"));
    ASSERT_TRUE(config.PushTable("t"));
    // Numbers are ordered by value, so 2.5 stands between 2 and 3 and 100 comes last, where text
    // order would put it before "2". Strings are ordered by unsigned byte: B (0x42) before a
    // (0x61), and the name starting with 0xC3 after z. The entry keyed by true has no place in the
    // walk, so twelve entries give eleven names.
    const std::vector<std::string> expected = {"-1", "1", "2", "2.5", "3", "100", "B", "a", "b", "z", "\xC3\xA9"};
    EXPECT_EQ(Names(config), expected);

    // Changing the table while walking it does not disturb the walk.
    std::vector<std::string> walked;
    for (auto it = config.IterateBegin(); it != config.IterateEnd(); ++it) {
        walked.push_back(it.GetName());
        // Each round removes the current entry and writes one the walk did not start with. Lua's
        // own next does not allow a new key to be assigned during a traversal; here the names were
        // gathered beforehand, so "added" never shows up.
        config.ClearVariable(it.GetName());
        config.SetNumber("added", 1);
    }
    EXPECT_EQ(walked, expected);
    config.PopTable();

    // The loaded text has no such table, so this push creates one, and a walk over it ends where
    // it begins.
    ASSERT_TRUE(config.PushTable("empty"));
    EXPECT_TRUE(config.IterateBegin() == config.IterateEnd());
    config.PopTable();
}

TEST(LuaConfig, TypeCodesOfGetTypeAndTheIterator)
{
    LuaConfig config("");
    ASSERT_TRUE(LoadText(config, "t = { b = false, f = function() end, n = 1, s = 'x', t = {} }"));
    ASSERT_TRUE(config.PushTable("t"));
    // The pairs are listed in name order because that is the order the walk delivers.
    const std::vector<std::pair<std::string, int>> expected = {
        {"b", LuaConfig::TypeBoolean}, {"f", LuaConfig::TypeFunction}, {"n", LuaConfig::TypeNumber},
        {"s", LuaConfig::TypeString},  {"t", LuaConfig::TypeTable},
    };
    std::vector<std::pair<std::string, int>> walked;
    for (auto it = config.IterateBegin(); it != config.IterateEnd(); ++it) {
        walked.emplace_back(it.GetName(), it.GetType());
        // A name from the iterator also works for a lookup in the open table, and both routes have
        // to agree on the type code.
        EXPECT_EQ(config.GetType(it.GetName()), it.GetType());
    }
    EXPECT_EQ(walked, expected);
    EXPECT_EQ(config.GetType("missing"), LuaConfig::TypeNil);
}

// --- Typed accessors ---------------------------------------------------------------

const char kTypedData[] = "i = 42  neg = -7  frac = 2.9  negfrac = -2.9  big = 5000000000  umax = 4294967295\n"
                          "s = 'hello'  ns = '12'  t = {}  yes = true  no = false  zero = 0  huge = 1e300  nan = 0/0\n"
                          "w = 'Gr\\195\\188\\195\\159e'  smile = 'a\\240\\159\\152\\128'\n";

class TypedAccess : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs on data that did
    // not load.
    void SetUp() override { ASSERT_TRUE(LoadText(config, kTypedData)); }
    LuaConfig config{""};
};

TEST_F(TypedAccess, IntegersConvertOnlyWhenPresentNumericAndInRange)
{
    struct Case {
        const char* name;
        bool ok;
        // 64 bits wide, so that one column can hold the expected results of both the signed and
        // the unsigned getter.
        int64_t value;
    };
    // Fractions are cut toward zero: 2.9 gives 2 and -2.9 gives -2, not -3. The string '12'
    // converts while 'hello' does not, and neither true nor NaN counts as an integer.
    const Case ints[] = {
        {"i", true, 42},   {"neg", true, -7}, {"frac", true, 2},     {"negfrac", true, -2},
        {"big", false, 0}, {"s", false, 0},   {"ns", true, 12},      {"t", false, 0},
        {"yes", false, 0}, {"nan", false, 0}, {"missing", false, 0},
    };
    for (const Case& c : ints) {
        SCOPED_TRACE(c.name);
        // No case expects this number, so a failed read that stored anything, even 0, is noticed.
        int32_t out = -12345;
        EXPECT_EQ(LCGetInt(config, c.name, out), c.ok);
        EXPECT_EQ(out, c.ok ? c.value : -12345);
    }
    // Values outside the range are refused, not wrapped: -7 must not become 4294967289, nor
    // 5000000000 become 705032704.
    const Case ulongs[] = {
        {"i", true, 42}, {"neg", false, 0}, {"umax", true, 4294967295LL}, {"big", false, 0}, {"s", false, 0},
    };
    for (const Case& c : ulongs) {
        SCOPED_TRACE(c.name);
        uint32_t out = 777;
        EXPECT_EQ(LCGetULong(config, c.name, out), c.ok);
        EXPECT_EQ(out, c.ok ? static_cast<uint32_t>(c.value) : 777u);
    }
}

TEST_F(TypedAccess, FloatsDoublesAndBooleans)
{
    float f = -1.0f;
    EXPECT_TRUE(LCGetFloat(config, "frac", f));
    // Exact comparison works because narrowing the double 2.9 gives the same float as the literal.
    EXPECT_EQ(f, 2.9f);
    f = -1.0f;
    EXPECT_FALSE(LCGetFloat(config, "huge", f)) << "beyond float range";
    EXPECT_FALSE(LCGetFloat(config, "s", f));
    // One check serves both refusals above: neither the too large number nor the string touched f.
    EXPECT_EQ(f, -1.0f);
    double d = 0;
    EXPECT_TRUE(LCGetDouble(config, "huge", d));
    EXPECT_EQ(d, 1e300);
    EXPECT_FALSE(LCGetDouble(config, "t", d));
    // The failed table read leaves the result of the read before it in place.
    EXPECT_EQ(d, 1e300);

    struct Case {
        const char* name;
        bool ok;
        bool value;
    };
    // Zero reads as false here, unlike in Lua's own conditions, where the number 0 counts as true.
    // Strings and tables are refused whatever they hold.
    const Case bools[] = {
        {"yes", true, true}, {"no", true, false}, {"i", true, true},         {"zero", true, false},
        {"s", false, false}, {"t", false, false}, {"missing", false, false},
    };
    for (const Case& c : bools) {
        SCOPED_TRACE(c.name);
        // The two outputs start with opposite values, so a refused read that stored either true or
        // false would change one of them.
        bool out = true;
        bool untouched = false;
        EXPECT_EQ(LCGetBool(config, c.name, out), c.ok);
        EXPECT_EQ(LCGetBool(config, c.name, untouched), c.ok);
        if (c.ok) {
            EXPECT_EQ(out, c.value);
        } else {
            EXPECT_TRUE(out);
            EXPECT_FALSE(untouched);
        }
    }
}

TEST_F(TypedAccess, StringsAreCutToTheBufferOnCharacterBoundaries)
{
    struct Case {
        const char* name;
        size_t size;
        bool ok;
        const char* value;
    };
    // The size includes the terminating null, and a cut text still counts as success. Size 3
    // leaves room for "he". For w, size 5 leaves four bytes, enough for "Gr" and the whole
    // two-byte letter; size 4 leaves three, and the letter is dropped rather than halved.
    const Case cases[] = {
        {"s", 16, true, "hello"},     {"s", 3, true, "he"},
        {"w", 4, true, "Gr"},                               // the two-byte u-umlaut does not fit after "Gr"
        {"w", 5, true, "Gr\xC3\xBC"}, {"i", 8, true, "42"}, // numbers read in Lua's text form
        {"t", 8, false, "untouched"}, {"missing", 8, false, "untouched"},
        {"s", 0, false, "untouched"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " size " + std::to_string(c.size));
        char buffer[16];
        // Shows that a refused read, also one with size 0, writes nothing, not even a terminator.
        std::strcpy(buffer, "untouched");
        EXPECT_EQ(LCGetString(config, c.name, buffer, c.size), c.ok);
        EXPECT_STREQ(buffer, c.value);
    }

    std::u16string wide;
    EXPECT_TRUE(LCGetWString(config, "w", wide));
    EXPECT_EQ(wide, u"Gr\u00FC\u00DFe");
    // Sizes count UTF-16 units here. The text is "a" plus a surrogate pair, three units, and the
    // terminator makes four; with room for three, the pair has to go as a whole.
    char16_t small[3];
    EXPECT_TRUE(LCGetWString(config, "smile", small, 3));
    EXPECT_EQ(std::u16string(small), u"a") << "a surrogate pair is never split";
    char16_t fits[4];
    EXPECT_TRUE(LCGetWString(config, "smile", fits, 4));
    EXPECT_EQ(std::u16string(fits), u"a\U0001F600");
}

TEST_F(TypedAccess, SettersWriteWhatTheGettersRead)
{
    LCSetInt(config, "si", -5);
    // Above 2147483647, so a path through a signed 32-bit integer would not bring it back.
    LCSetULong(config, "su", 4000000000u);
    // Widening a float to a double and narrowing it again is exact, which allows the plain
    // comparison below.
    LCSetFloat(config, "sf", 0.1f);
    LCSetDouble(config, "sd", 0.1);
    LCSetBool(config, "sb", true);
    // The length is passed explicitly, since a string built from the bare literal would stop at
    // the embedded zero. Lua strings carry their length, so all three bytes come back.
    LCSetString(config, "ss", std::string("a\0b", 3));
    LCSetWString(config, "sw", u"\u00E9t\u00E9");

    int32_t i = 0;
    uint32_t u = 0;
    float f = 0;
    double d = 0;
    bool b = false;
    std::string s;
    std::u16string w;
    EXPECT_TRUE(LCGetInt(config, "si", i));
    EXPECT_EQ(i, -5);
    EXPECT_TRUE(LCGetULong(config, "su", u));
    EXPECT_EQ(u, 4000000000u);
    EXPECT_TRUE(LCGetFloat(config, "sf", f));
    EXPECT_EQ(f, 0.1f);
    EXPECT_TRUE(LCGetDouble(config, "sd", d));
    EXPECT_EQ(d, 0.1);
    EXPECT_TRUE(LCGetBool(config, "sb", b));
    EXPECT_TRUE(b);
    EXPECT_TRUE(LCGetString(config, "ss", s));
    EXPECT_EQ(s, std::string("a\0b", 3));
    EXPECT_TRUE(LCGetWString(config, "sw", w));
    EXPECT_EQ(w, u"\u00E9t\u00E9");
}

TEST_F(TypedAccess, BigNumberSafeValuesAreStoredAsExactDecimalText)
{
    LCSetULongBigNumberSafe(config, "id", uint32_t{4294967295u});
    LCSetULongBigNumberSafe(config, "id64", uint64_t{18446744073709551615ull});
    LCSetULongBigNumberSafe(config, "odd64", uint64_t{9007199254740993ull}); // 2^53 + 1: no double holds it
    // Even a 32-bit value, which a double could hold, is kept as text.
    EXPECT_EQ(config.GetType("id"), LuaConfig::TypeString);

    // Going through saved text and a second config shows that the digits survive writing and
    // parsing, not just a stay in memory.
    LuaConfig reloaded("");
    ASSERT_TRUE(LoadText(reloaded, SaveText(config, true, true)));
    uint32_t id = 0;
    EXPECT_TRUE(LCGetULongBigNumberSafe(reloaded, "id", id));
    EXPECT_EQ(id, 4294967295u);
    uint64_t id64 = 0;
    EXPECT_TRUE(LCGetULongBigNumberSafe(reloaded, "id64", id64));
    EXPECT_EQ(id64, 18446744073709551615ull);
    // A detour through a double would give 9007199254740992. id64 still holds the previous result,
    // so the read has to overwrite it.
    EXPECT_TRUE(LCGetULongBigNumberSafe(reloaded, "odd64", id64));
    EXPECT_EQ(id64, 9007199254740993ull);

    struct Case {
        const char* text;
        bool ok;
        uint32_t value;
    };
    // Plain numbers are accepted as well as digit strings. 4294967296 is one past the 32-bit
    // maximum, and trailing letters spoil the whole string instead of being cut off.
    const Case cases[] = {
        {"x = 7", true, 7},      {"x = '123'", true, 123}, {"x = '4294967296'", false, 0}, {"x = '-1'", false, 0},
        {"x = '12x'", false, 0}, {"x = ''", false, 0},     {"x = -3", false, 0},           {"x = {}", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A fresh config for each case keeps an x from an earlier one out of the result.
        LuaConfig one("");
        ASSERT_TRUE(LoadText(one, c.text));
        uint32_t out = 99;
        EXPECT_EQ(LCGetULongBigNumberSafe(one, "x", out), c.ok);
        EXPECT_EQ(out, c.ok ? c.value : 99u);
    }
}

TEST(LuaConfig, GetLCFindsTheOwningConfigOnly)
{
    LuaConfig config("owner");
    EXPECT_EQ(LuaConfig::GetLC(config.GetState()), &config);
    // lua_newthread leaves the thread on the stack, which protects it from collection, so the
    // lookup has to come before the pop. A coroutine has its own lua_State but must lead to the
    // same config.
    lua_State* thread = lua_newthread(config.GetState());
    EXPECT_EQ(LuaConfig::GetLC(thread), &config);
    lua_pop(config.GetState(), 1);

    // A state created directly through the Lua API has no LuaConfig, and the lookup has to say so
    // with null.
    lua_State* foreign = luaL_newstate();
    EXPECT_EQ(LuaConfig::GetLC(foreign), nullptr);
    lua_close(foreign);
    EXPECT_EQ(LuaConfig::GetLC(nullptr), nullptr);
}

TEST(LuaConfig, RunStringReportsErrorsAndRefusesBytecode)
{
    LuaConfig config("");
    EXPECT_TRUE(config.RunString("x = 1 + 2"));
    EXPECT_EQ(config.GetNumber("x"), 3);
    db::CaptureSink capture;
    EXPECT_FALSE(config.RunString("x = = 1"));
    // Only a part is compared, as Lua puts the chunk name and line in front of the message.
    EXPECT_NE(config.GetLastError().find("unexpected symbol"), std::string::npos) << config.GetLastError();
    EXPECT_TRUE(capture.Contains("LUA -- " + config.GetLastError()));
    EXPECT_FALSE(config.RunString("error('quiet')", false));
    // This also proves that the quiet failure replaced the last error: the earlier text is in the
    // sink and would be found.
    EXPECT_FALSE(capture.Contains("LUA -- " + config.GetLastError()));
    // Escape followed by "Lua" is the signature by which Lua recognises a precompiled chunk.
    EXPECT_FALSE(config.RunString("\x1bLua\x51"));
    EXPECT_EQ(config.GetLastError(), "precompiled chunks are not accepted");
    // Neither the successful run nor the failed ones may leave a value behind on the Lua stack.
    EXPECT_EQ(lua_gettop(config.GetState()), 0);
}

} // namespace
