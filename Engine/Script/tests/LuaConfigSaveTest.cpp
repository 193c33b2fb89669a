// Loading data files (merging, sandbox, limits) and saving them back.
#include "Engine/Script/LuaConfigSave.h"

#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "Engine/Debug/Debug.h"
#include "Engine/File/FilePath.h"
#include "Engine/File/RamStream.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Script/LuaConfigHelpers.h"
#include "Engine/Script/LuaInternal.h"
#include "Engine/TestSupport/TempFolder.h"
#include "Engine/Script/tests/ScriptTestUtil.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

namespace {

// Compares doubles by their 64 stored bits, because == calls -0.0 and 0.0 equal and would miss a
// lost sign. Copying with memcpy is the defined way to read those bits; a pointer cast would break
// the aliasing rules.
uint64_t Bits(double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Walks the config with its own iterator. The count is taken before and after a failed load, so a
// stray entry shows up whatever its name is.
size_t CountEntries(const LuaConfig& config)
{
    size_t count = 0;
    for (auto it = config.IterateBegin(); it != config.IterateEnd(); ++it) ++count;
    return count;
}

// The file runs against its own writes: over starts as 1 in the config, the file sets it to 2, and
// sum reads that 2 to give 42, where the old value would have given 41.
TEST(LuaConfigLoad, KeysAbsentFromTheFileKeepTheirValues)
{
    LuaConfig config("");
    config.SetNumber("keep", 1);
    config.SetNumber("over", 1);
    ASSERT_TRUE(LoadText(config, "over = 2\nnew = 'three'\nlocal hidden = 4\nsum = over + 40\n"));
    EXPECT_EQ(config.GetNumber("keep"), 1);
    EXPECT_EQ(config.GetNumber("over"), 2);
    EXPECT_EQ(config.GetNumber("sum"), 42);
    // A local of the file ends with the chunk and must not turn into a config entry.
    EXPECT_EQ(config.GetType("hidden"), LuaConfig::TypeNil);
    std::string text;
    EXPECT_TRUE(config.GetString("new", text));
    EXPECT_EQ(text, "three");
}

// A file gives values in two ways: by assigning names and by returning a table. The returned table
// can carry keys that cannot stand on the left of a plain assignment, such as 'x y' or a number,
// and both sets land in the table entered at the time of the load.
TEST(LuaConfigLoad, LoadsIntoTheEnteredTableAndTakesAReturnedTable)
{
    LuaConfig config("");
    ASSERT_TRUE(config.PushTable("section"));
    ASSERT_TRUE(LoadText(config, "a = 1\nreturn { ['x y'] = 2, [1] = 'one' }\n"));
    EXPECT_EQ(config.GetNumber("a"), 1);
    EXPECT_EQ(config.GetNumber("x y"), 2);
    std::string one;
    // The file wrote the number 1 as the key; the config reaches the same entry by the name "1".
    EXPECT_TRUE(config.GetString("1", one));
    EXPECT_EQ(one, "one");
    config.PopTable();
    // Back at the top level the name is absent, so the load wrote into the section and not into
    // the globals as well.
    EXPECT_EQ(config.GetType("a"), LuaConfig::TypeNil);
}

// Every one of these fails to load and leaves the config as it was, even in
// a state that has every standard library open.
TEST(LuaConfigLoad, HostileDataFilesFailWithoutHarm)
{
    struct Case {
        const char* name;
        std::string text;
    };
    // The source cases assign leaked before they fail, so a load that wrote through to the config
    // as it ran would be caught. The bytecode case has an explicit length because it holds zero
    // bytes, at which a plain C string would end.
    const Case cases[] = {
        {"os.execute", "leaked = 1\nos.execute('touch /tmp/gravetide_pwned')"},
        {"io.open", "leaked = 1\nlocal f = io.open('/etc/passwd')"},
        {"require", "leaked = 1\nrequire('os')"},
        {"dofile", "leaked = 1\ndofile('/etc/passwd')"},
        {"loadfile", "leaked = 1\nloadfile('/etc/passwd')"},
        {"loadstring", "leaked = 1\nloadstring('x = 1')()"},
        {"load", "leaked = 1\nload(function() return nil end)"},
        {"string.dump", "leaked = 1\nx = string.dump(function() end)"},
        {"string method", "leaked = 1\nx = ('x'):rep(10)"},
        {"getfenv", "leaked = 1\nlocal g = getfenv(0)"},
        {"setfenv", "leaked = 1\nsetfenv(1, {})"},
        {"rawset", "leaked = 1\nrawset(_G, 'x', 1)"},
        {"_G", "leaked = 1\n_G.keep = 'changed'"},
        {"collectgarbage", "leaked = 1\ncollectgarbage('collect')"},
        {"package.loadlib", "leaked = 1\npackage.loadlib('libc.so.6', 'system')"},
        {"debug", "leaked = 1\ndebug.sethook()"},
        {"setmetatable", "leaked = 1\nsetmetatable({}, {})"},
        {"error", "leaked = 1\nerror('stop')"},
        {"infinite loop", "leaked = 1\nwhile true do end"},
        {"recursion", "leaked = 1\nlocal function f() return f() + 1 end\nf()"},
        {"syntax error", "leaked = 1\nx = {"},
        {"bytecode", std::string("\x1bLua\x51\x00\x01\x04\x08\x04\x08\x00", 12)},
    };
    // One config serves all the cases, so harm done by one file also shows in the checks of those
    // after it.
    LuaConfig config("");
    // With the libraries open, os, io and the rest do exist in this state. A file then fails
    // because the load keeps them from it, not because there was nothing to find.
    luaL_openlibs(config.GetState());
    lua_State* L = config.GetState();
    config.SetString("keep", "original");
    const size_t entries = CountEntries(config);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new sink for each case keeps the count of messages below to this one load.
        db::CaptureSink capture;
        EXPECT_FALSE(LoadText(config, c.text));
        EXPECT_EQ(config.GetType("leaked"), LuaConfig::TypeNil);
        std::string keep;
        EXPECT_TRUE(config.GetString("keep", keep));
        EXPECT_EQ(keep, "original");
        EXPECT_EQ(CountEntries(config), entries);
        // Has to be an ASSERT: the next line reads element 0, which an empty list does not have.
        ASSERT_EQ(capture.Texts().size(), 1u);
        // rfind with position 0 can only match at the very start, so this tests for a prefix
        // without searching the rest of the text.
        EXPECT_EQ(capture.Texts()[0].rfind("LUA -- Failed to load 'stream': ", 0), 0u) << capture.Texts()[0];
        // A failed load must take its error value and any half-built tables off the Lua stack
        // again, or they would pile up from one load to the next.
        EXPECT_EQ(lua_gettop(L), 0);
    }
    EXPECT_FALSE(std::filesystem::exists("/tmp/gravetide_pwned"));

    // The state's own scripts keep their libraries, string methods and
    // limits: none of the sandbox stays behind.
    EXPECT_TRUE(config.RunString("assert(('ab'):rep(2) == 'abab')\n"
                                 "local n = 0 for i = 1, 30000000 do n = n + 1 end"));
    // The hook and the byte limit belong to the whole state, so one left behind would go on to
    // stop scripts that have nothing to do with the load.
    EXPECT_EQ(lua_gethook(L), nullptr);
    EXPECT_EQ(config.GetStateData().byteLimit, 0u);
}

TEST(LuaConfigLoad, TheLimitsStopRunawayFilesPromptly)
{
    struct Case {
        const char* text;
        const char* reason;
    };
    // Each text runs into one limit well ahead of the other. The empty loop allocates nothing, so
    // only the instruction count grows. The second needs few instructions, but 8 bytes doubled 40
    // times would be 2^43 bytes, so memory gives out long before the loop ends.
    const Case cases[] = {
        {"while true do end", "instruction limit reached"},
        {"local s = 'xxxxxxxx' for i = 1, 40 do s = s .. s end", "data file stopped: memory limit reached"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        LuaConfig config("");
        db::CaptureSink capture;
        EXPECT_FALSE(LoadText(config, c.text));
        EXPECT_NE(config.GetLastError().find(c.reason), std::string::npos) << config.GetLastError();
    }
    // A file of plain data far larger than any real one still loads.
    std::string large = "t = {\n";
    // A line with a five-digit id is 28 bytes, which makes about 2.8 MB of source in all. Ids
    // count from 0 and Lua's list items from 1, so item 100000 holds id 99999.
    for (int i = 0; i < 100000; ++i) large += "{ id = " + std::to_string(i) + ", name = 'n' },\n";
    large += "}\n";
    LuaConfig config("");
    ASSERT_TRUE(LoadText(config, large));
    ASSERT_TRUE(config.PushTable("t"));
    ASSERT_TRUE(config.PushTable("100000"));
    EXPECT_EQ(config.GetNumber("id"), 99999);
}

// Returns an empty string if the file cannot be opened, so the caller has to check for that.
// Binary mode keeps the bytes as they are on disk.
std::string ReadFixture(const char* name)
{
    std::string text;
    const std::string path = std::string(GRAVETIDE_TEST_DATA) + "/" + name;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return text;
    char block[4096];
    // Appends only the bytes read, as the last block is usually a short one; a count of 0, at the
    // end or on a read error, ends the loop.
    for (size_t got; (got = std::fread(block, 1, sizeof block, file)) > 0;) text.append(block, got);
    std::fclose(file);
    return text;
}

// Strings longer than 32 bytes that differ only in bytes Lua 5.1's string
// hash skips share one chain of the string table: each new one walks all the
// others, in C, between two instructions or inside the compiler.
std::string CollidingLiterals(int count)
{
    constexpr char kDigits[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // For 100 bytes the hash steps by (100 >> 5) + 1 = 4 and reads indices 99, 95 and so on down
    // to 3. The three digits put in front sit at indices 0 to 2, so they make the strings differ
    // without changing the hash. Another tail length would move the indices that are read.
    const std::string tail(97, 'x'); // 100 bytes: the hash reads every fourth from the end
    std::string text = "t = {\n";
    // Writes i in base 62 with the lowest digit first: 63 gives "bba". Three digits tell 62^3 =
    // 238328 strings apart; a higher count would repeat earlier ones, which Lua stores once and
    // which would add no length to the chain.
    for (int i = 0; i < count; ++i) {
        text += '"';
        text += kDigits[i % 62];
        text += kDigits[(i / 62) % 62];
        text += kDigits[(i / (62 * 62)) % 62];
        text += tail + "\",\n";
    }
    return text + "}\n";
}

// Far more work than a millisecond holds on any machine, in three forms the
// time limit must catch: instructions alone, long C work between two
// instructions (the fault input: 45,000 colliding strings built at run
// time), and long C work in the compiler (colliding literals), where no
// instruction runs at all.
TEST(LuaConfigLoad, TheTimeLimitStopsWorkBetweenInstructionsAndWhileCompiling)
{
    struct Case {
        const char* name;
        std::string text;
    };
    const std::string colliding = ReadFixture("CollidingStrings.lua");
    // A fixture that could not be opened reads as empty, and an empty text gives the clock nothing
    // to stop. Ending here points at the fixture rather than at the time limit.
    ASSERT_FALSE(colliding.empty());
    const Case cases[] = {
        {"instructions", "while true do end"},
        {"strings built", colliding},
        // Ends in a syntax error: only a stop inside the compiler reads
        // as the time limit.
        {"strings compiled", CollidingLiterals(20000) + "x = = 1\n"},
    };
    LuaConfigSave::Limits limits;
    limits.instructions = 0; // only the clock can stop these
    limits.time = std::chrono::milliseconds(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LuaConfig config("");
        config.SetString("keep", "original");
        db::CaptureSink capture;
        RamStream stream(c.text.data(), c.text.size());
        EXPECT_FALSE(LuaConfigSave::LoadLua(config, stream, limits));
        // The words "data file" tell this stop from one by a script's call budget, which reads
        // "script stopped".
        EXPECT_NE(config.GetLastError().find("data file stopped: time limit reached"), std::string::npos)
            << config.GetLastError();
        ASSERT_EQ(capture.Texts().size(), 1u);
        EXPECT_EQ(capture.Texts()[0].rfind("LUA -- Failed to load 'stream': ", 0), 0u) << capture.Texts()[0];
        EXPECT_EQ(Global(config, "keep"), "original");
        EXPECT_EQ(config.GetType("t"), LuaConfig::TypeNil);
        // A load cut short leaves by the error path, which has to put back the hook and the budget
        // depth just as a normal end does.
        EXPECT_EQ(lua_gethook(config.GetState()), nullptr);
        EXPECT_EQ(config.GetStateData().budgetDepth, 0);
    }
    // The default limits hold a real file to nothing of this.
    LuaConfig config("");
    ASSERT_TRUE(LoadText(config, "t = { 'one', 'two' }\n"));
    EXPECT_EQ(config.GetType("t"), LuaConfig::TypeTable);
}

// --- Saving ------------------------------------------------------------------------

// A config holding everything awkward the writer must survive.
void FillAwkward(LuaConfig& config)
{
    config.SetString("quote", "say \"hi\" \\ back\\slash");
    config.SetString("controls", "line\nbreak\r\ttab\x01\x1f\x7f end");
    // The length of 9 counts both zero bytes, the last one included; without it the string would
    // end after "nul".
    config.SetString("nul", std::string("nul\0byte\0", 9));
    // Valid UTF-8 followed by bytes that are not, so the writer cannot rely on text being well
    // formed. The literal is split because a \x escape takes every hex digit after it, and the "e"
    // would join the 9F.
    config.SetString("bytes", "Gr\xC3\xBC\xC3\x9F"
                              "e \xFF\xFE\x80");
    // Holds a comment opener and closing brackets of two levels, which would end a long-bracket
    // string early if the writer chose that form without looking at the content.
    config.SetString("brackets", "]] --[[ comment ]==]");
    // A writer that shortened the escape to \1 would produce \123 here, which Lua reads as the
    // single character "{". All three digits are needed when a digit follows.
    config.SetString("digits", "\x01"
                               "23"); // \001 followed by digits
    config.SetString("empty", "");
    config.SetNumber("tenth", 0.1);
    // Lua 5.1's own conversion keeps 14 significant digits, too few to read this back as the same
    // double, so the writer needs more.
    config.SetNumber("third", 1.0 / 3.0);
    config.SetNumber("denormal", 4.9406564584124654e-324);
    config.SetNumber("max", DBL_MAX);
    config.SetNumber("minneg", -DBL_MIN);
    config.SetNumber("odd", 9007199254740993.0 - 1.0 + 2.0); // 2^53 + 2
    // Printed as they are, infinities and NaN come out as words such as inf, which Lua would read
    // as the name of a variable. They need another form in the file.
    config.SetNumber("inf", INFINITY);
    config.SetNumber("ninf", -INFINITY);
    config.SetNumber("nan", NAN);
    config.SetNumber("big", 1e300);
    config.SetNumber("negzero", -0.0);
    config.SetNumber("zero", 0.0);
    config.SetBoolean("yes", true);
    config.SetBoolean("no", false);
    // "end = 1" does not parse, so this key has to be written in brackets and quotes, as do the
    // keys with a space, with a leading digit or with no characters.
    config.SetNumber("end", 1); // reserved word as a key
    config.SetNumber("with space", 2);
    config.SetNumber("1x", 3);
    config.SetNumber("", 4);
    config.SetString("1", "top-level array item");
    config.PushTable("nested");
    config.SetString("1", "a");
    config.SetString("2", "b");
    // With no entry 3, items 1 and 2 can be written by position but this one needs its key, or it
    // would reload as item 3.
    config.SetString("4", "after a gap");
    config.SetNumber("-1", -1);
    config.SetNumber("0.5", 0.5);
    config.SetNumber("1e+20", 20);
    config.PushTable("deeper");
    config.SetBoolean("flag", true);
    config.PushTable("deepest");
    // Three tables were entered, so three pops are needed; one too few would leave the caller
    // inside "nested" and its save would hold that table alone.
    config.PopTable(); // stays empty
    config.PopTable();
    config.PopTable();
    // Adds functions under a plain name, in a nested table and under a fractional key; the writer
    // has to skip them all. ASSERT_TRUE returns from the function it stands in, which is why this
    // helper is void.
    ASSERT_TRUE(config.RunString("fn = function() end  nested.fn = print or fn  nested[2.75] = fn"));
}

// Saves in each layout, reloads, and saves the reload in the reference layout to compare the
// bytes. Equal text alone would also result if the writer dropped the same value both times, so
// chosen values are then checked one by one.
TEST(LuaConfigSave, EveryLayoutReloadsToTheSameValues)
{
    LuaConfig original("");
    FillAwkward(original);
    const std::string reference = SaveText(original, true, true);
    EXPECT_EQ(reference.find('\x7f'), std::string::npos);
    // Keeps the file plain ASCII whatever the strings hold. Bytes from 0x80 up fail on either kind
    // of char: they are negative where it is signed and above 0x7f where it is not.
    for (char c : reference) EXPECT_TRUE(c == '\n' || c == '\t' || (c >= 0x20 && c < 0x7f)) << int(c);

    // The two low bits of layout are the two flags, so 0 to 3 covers every pairing; 3 is the
    // layout of the reference itself.
    for (int layout = 0; layout < 4; ++layout) {
        SCOPED_TRACE(layout);
        bool saved = false;
        const std::string text = SaveText(original, layout & 1, layout & 2, &saved);
        ASSERT_TRUE(saved);
        LuaConfig reloaded("");
        ASSERT_TRUE(LoadText(reloaded, text)) << text;
        EXPECT_EQ(SaveText(reloaded, true, true), reference) << "same data, same bytes";

        std::string s;
        ASSERT_TRUE(reloaded.GetString("nul", s));
        EXPECT_EQ(s, std::string("nul\0byte\0", 9));
        ASSERT_TRUE(reloaded.GetString("bytes", s));
        EXPECT_EQ(s, "Gr\xC3\xBC\xC3\x9F"
                     "e \xFF\xFE\x80");
        ASSERT_TRUE(reloaded.GetString("controls", s));
        EXPECT_EQ(s, "line\nbreak\r\ttab\x01\x1f\x7f end");
        ASSERT_TRUE(reloaded.GetString("digits", s));
        EXPECT_EQ(s, "\x01"
                     "23");
        for (const char* name :
             {"tenth", "third", "denormal", "max", "minneg", "odd", "inf", "ninf", "big", "negzero", "zero"}) {
            SCOPED_TRACE(name);
            EXPECT_EQ(Bits(reloaded.GetNumber(name)), Bits(original.GetNumber(name)));
        }
        // NaN is kept out of the bit comparison: it only has to come back as some NaN, and ==
        // would be false even against itself.
        EXPECT_TRUE(std::isnan(reloaded.GetNumber("nan")));
        EXPECT_EQ(reloaded.GetNumber("end"), 1);
        EXPECT_EQ(reloaded.GetNumber(""), 4);
        EXPECT_EQ(reloaded.GetType("fn"), LuaConfig::TypeNil) << "functions are not data";
        ASSERT_TRUE(reloaded.PushTable("nested"));
        EXPECT_TRUE(reloaded.GetString("4", s));
        EXPECT_EQ(s, "after a gap");
        EXPECT_EQ(reloaded.GetNumber("1e+20"), 20);
        EXPECT_EQ(reloaded.GetType("3"), LuaConfig::TypeNil);
        EXPECT_EQ(reloaded.GetType("deeper"), LuaConfig::TypeTable);
        reloaded.PopTable();
    }
}

// Pins the exact text. Lua gives no fixed order when walking a table, so the keys must be sorted
// for equal data to give equal bytes; here number keys come before string keys.
TEST(LuaConfigSave, WritesAFixedText)
{
    LuaConfig config("");
    ASSERT_TRUE(LoadText(config, "name = 'Ann'  volume = 0.75  on = true\n"
                                 "colour = { r = 255, g = 128, b = 0 }\n"
                                 "list = { 'a', 'b', [4] = 'd', x = { } }\n"
                                 "return { ['odd key'] = 1, [3] = 'three' }\n"));
    // Items 1 and 2 stand by position, while 4 carries its key because 3 is absent. Top-level keys
    // that cannot be assigned as a name, 3 and "odd key", go into a closing return table, which
    // the loader merges back.
    EXPECT_EQ(SaveText(config, true, true), "colour = {\n"
                                            "\tb = 0,\n"
                                            "\tg = 128,\n"
                                            "\tr = 255,\n"
                                            "}\n"
                                            "list = {\n"
                                            "\t\"a\",\n"
                                            "\t\"b\",\n"
                                            "\t[4] = \"d\",\n"
                                            "\tx = {},\n"
                                            "}\n"
                                            "name = \"Ann\"\n"
                                            "on = true\n"
                                            "volume = 0.75\n"
                                            "return {\n"
                                            "\t[3] = \"three\",\n"
                                            "\t[\"odd key\"] = 1,\n"
                                            "}\n");
    // With both flags off each table takes one line and list items spell out their keys; order and
    // values stay the same.
    EXPECT_EQ(SaveText(config, false, false), "colour = { b = 0, g = 128, r = 255 }\n"
                                              "list = { [1] = \"a\", [2] = \"b\", [4] = \"d\", x = {} }\n"
                                              "name = \"Ann\"\n"
                                              "on = true\n"
                                              "volume = 0.75\n"
                                              "return { [3] = \"three\", [\"odd key\"] = 1 }\n");
}

TEST(LuaConfigSave, SavesTheEnteredTableOnly)
{
    LuaConfig config("");
    config.SetNumber("outside", 1);
    config.PushTable("profile");
    config.SetString("name", "Bo");
    // Neither the outer entry nor the name "profile" appears, so to restore this text into the
    // same place the caller must enter that table before loading.
    EXPECT_EQ(SaveText(config, true, true), "name = \"Bo\"\n");
    config.PopTable();
}

TEST(LuaConfigSave, CyclesAreLeftOutAndTooDeepNestingFails)
{
    LuaConfig config("");
    // One cycle leads straight back and the other through an inner table, so comparing a table
    // with its direct parent alone would not catch both. Only the closing entry is dropped, which
    // leaves inner as an empty table, and the save still succeeds.
    ASSERT_TRUE(config.RunString("t = { a = 1 }  t.self = t  t.inner = { back = t }"));
    db::CaptureSink capture;
    bool saved = false;
    const std::string text = SaveText(config, false, true, &saved);
    EXPECT_TRUE(saved);
    EXPECT_EQ(text, "t = { a = 1, inner = {} }\n");
    EXPECT_TRUE(capture.Contains("LUA -- SaveLua left out 'self': the table contains itself"));
    EXPECT_TRUE(capture.Contains("LUA -- SaveLua left out 'back': the table contains itself"));

    // The deepest nesting the writer accepts still reads back.
    LuaConfig deep("");
    // deep is the first table and the loop adds one for each i from 2 to 64, which makes 64 levels
    // with v in the innermost.
    ASSERT_TRUE(deep.RunString("local t = {} deep = t for i = 2, 64 do t.n = {} t = t.n end t.v = 1"));
    const std::string deepest = SaveText(deep, true, true, &saved);
    EXPECT_TRUE(saved);
    LuaConfig reloaded("");
    EXPECT_TRUE(LoadText(reloaded, deepest));

    // Walks down to the innermost table and adds a 65th level, one past what the writer accepts.
    ASSERT_TRUE(deep.RunString("local t = deep while t.n do t = t.n end t.n = {}"));
    // Drops the two messages about cycles, so that the count below covers this failure alone.
    capture.Clear();
    EXPECT_EQ(SaveText(deep, true, true, &saved), "") << "nothing is written on failure";
    EXPECT_FALSE(saved);
    EXPECT_EQ(capture.Texts().size(), 1u);
}

TEST(LuaConfigSave, AStreamThatTakesNoBytesFails)
{
    LuaConfig config("");
    config.SetNumber("x", 1);
    // C++ has no arrays of length zero, so the block has one byte and the view over it is given a
    // size of 0.
    const char block[1] = {};
    auto readOnly = RamStream::CreateView(block, 0);
    db::CaptureSink capture;
    EXPECT_FALSE(LuaConfigSave::SaveLua(config, true, true, *readOnly));
    EXPECT_EQ(capture.Texts().size(), 1u);
}

// --- Paths through the file library ----------------------------------------------

class LuaConfigFiles : public ::testing::Test {
protected:
    // The output alias points at a folder that does not exist yet, so the first save through it
    // has to create it. If an ASSERT fails here, the test body is skipped but TearDown still runs.
    void SetUp() override
    {
        ASSERT_TRUE(FilePath::AddAlias("ScriptOut", "out", 100, FilePathHD::Create(m_folder.string().c_str(), 3)));
        ASSERT_TRUE(FilePath::AddAlias("ScriptData", "data", 100, FilePathHD::Create(GRAVETIDE_TEST_DATA, 1)));
    }
    // Aliases are registered through static calls and would outlive the fixture, so each test
    // takes its own away before the next one adds them again. This runs before the members are
    // destroyed, while the temporary folder object still exists.
    void TearDown() override
    {
        FilePath::RemoveAlias("ScriptOut", "out");
        FilePath::RemoveAlias("ScriptData", "data");
    }
    // Must be declared before m_folder: members are initialised in the order of declaration, and
    // m_folder is built from this one.
    TempFolder m_temp{"script"};
    const std::filesystem::path m_folder = m_temp / "out"; // made by the first save
};

TEST_F(LuaConfigFiles, LoadsAndSavesThroughAliases)
{
    LuaConfig config("");
    ASSERT_TRUE(LuaConfigSave::LoadLua(config, "ScriptData:Sample.lua"));
    ASSERT_TRUE(config.PushTable("team_colours"));
    ASSERT_TRUE(config.PushTable("1"));
    uint32_t red = 0;
    EXPECT_TRUE(LCGetULong(config, "r", red));
    EXPECT_EQ(red, 200u);
    // Both tables must be left before saving, because a save writes the entered table only and
    // would otherwise hold just the first colour.
    config.PopTable();
    config.PopTable();

    // Neither the output folder nor "profiles" inside it exists yet, so this save has to make both
    // levels.
    ASSERT_TRUE(LuaConfigSave::SaveLua(config, true, true, "ScriptOut:profiles/profile.lua"));
    ASSERT_TRUE(LuaConfigSave::SaveLua(config, true, true, "ScriptOut:profile.lua"));
    LuaConfig reloaded("");
    ASSERT_TRUE(LuaConfigSave::LoadLua(reloaded, "ScriptOut:profile.lua"));
    EXPECT_EQ(SaveText(reloaded, true, true), SaveText(config, true, true));
    EXPECT_TRUE(std::filesystem::exists(m_folder / "profile.lua"));
    // No file under the temporary name may remain beside the target once a save has succeeded.
    EXPECT_FALSE(std::filesystem::exists(m_folder / "profile.lua.tmp"));

    // Saving over an existing file replaces it whole.
    LuaConfig small("");
    small.SetNumber("only", 1);
    ASSERT_TRUE(LuaConfigSave::SaveLua(small, true, true, "ScriptOut:profile.lua"));
    LuaConfig again("");
    ASSERT_TRUE(LuaConfigSave::LoadLua(again, "ScriptOut:profile.lua"));
    // The earlier file held more than this one line; anything left of it would show up here as
    // extra keys or make the load fail.
    EXPECT_EQ(SaveText(again, true, true), "only = 1\n");
}

TEST_F(LuaConfigFiles, AMissingOrBrokenFileFailsWithAReason)
{
    LuaConfig config("");
    config.SetNumber("kept", 5);
    db::CaptureSink capture;
    EXPECT_FALSE(LuaConfigSave::LoadLua(config, "ScriptData:Missing.lua"));
    EXPECT_TRUE(capture.Contains("LUA -- Failed to load 'ScriptData:Missing.lua': the file cannot be opened"));
    EXPECT_FALSE(LuaConfigSave::LoadLua(config, "ScriptData:Broken.lua"));
    // The path appears twice: first from the loader's own message, then from Lua, which names the
    // chunk and the line where compiling stopped.
    EXPECT_TRUE(capture.Contains("LUA -- Failed to load 'ScriptData:Broken.lua': "
                                 "ScriptData:Broken.lua:3: unfinished string near ''oops'"))
        << ::testing::PrintToString(capture.Texts());
    EXPECT_EQ(config.GetNumber("kept"), 5);
    // An unfinished string is found while compiling, so no statement of the file runs, not even
    // those ahead of the broken line.
    EXPECT_EQ(config.GetType("before"), LuaConfig::TypeNil);
}

} // namespace
