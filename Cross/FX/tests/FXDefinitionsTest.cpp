/*
 * Covers the path of effect definitions from Lua text to types and back to text. The first tests
 * hand text straight to FXDefinitions::Parse through a memory stream, or call its name and path
 * helpers directly. The later ones write files into a temporary effects folder and let FXManager
 * find, replace, cache and save types. Prop and Effect assemble the Lua text, and captured log
 * lines show how often files were really read. The manager remembers both loaded types and failed
 * names, so several tests call Reset before they expect a changed file to be noticed.
 */
#include "Cross/FX/FXDefinitions.h"

#include "Cross/FX/FXCombo.h"
#include "Cross/FX/FXManager.h"
#include "Cross/FX/tests/FXTestStyle.h"
#include "Engine/Debug/Debug.h"
#include "Engine/File/FilePath.h"
#include "Engine/File/RamStream.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Script/LuaConfigSave.h"
#include "Engine/TestSupport/LogCapture.h"
#include "Engine/TestSupport/TempFolder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using fxtest::TestType;

// One property table of a definition file.
std::string Prop(const char* name, const char* type, const std::string& value)
{
    // The value is pasted in as raw Lua. A string therefore has to bring its own quotes, as in
    // "\"glow.tga\"", and a vector its braces.
    return std::string("{ name = \"") + name + "\", type = \"" + type + "\", value = " + value + " }";
}

std::string Effect(const char* name, const char* style, const std::string& properties)
{
    // The properties text goes in unchanged: several need ", " between them, and an empty string
    // gives an empty table, which is still a valid entry.
    return std::string("{ effect = \"") + name + "\", fx = { style = \"" + style + "\", properties = { " + properties +
           " } } }";
}

// A manager over a definition folder of the test's own (alias "data").
class FXDefinitionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // SavedTextIsFixed saves into this folder without writing a file first, so the folder is
        // made here for every test.
        m_folder.MakeFolder("ART/FX");
        ASSERT_TRUE(FilePath::AddAlias("data", "fxtest", 100, FilePathHD::Create(m_folder.Path().string().c_str(), 3)));
        fxtest::RegisterTestStyles(m_manager);
        m_manager.RegisterStyle(FXManager::Type::Style_Combo, &FXCombo::CreateType);
    }
    // Aliases are process-wide and would otherwise outlive the folder they point to.
    void TearDown() override { FilePath::RemoveAllAliases(); }

    void WriteFX(const std::string& name, const std::string& text) const { m_folder.Write("ART/FX/" + name, text); }
    std::string ReadFX(const std::string& name) const { return m_folder.Read("ART/FX/" + name); }
    // Counts attempts to read, not successes: a file that is absent or does not parse adds a line
    // too. The count hangs on the exact start of the log message.
    static size_t Loads(const db::CaptureSink& log) { return LinesStarting(log, "FX USAGE -- Loading FX").size(); }

    TempFolder m_folder{"fxdefs"};
    FXManager m_manager{false, false};
};

// The value encodings, read through a one-property file each.
TEST_F(FXDefinitionsTest, ValueEncodings)
{
    // The expected value is looked at only when ok is true, which is why the refused rows leave it
    // empty.
    struct Case {
        const char* name;
        const char* type;
        std::string value;
        bool ok;
        FXValue expected;
    };
    // These small makers wrap the FXValue setters so that a table row can hold a finished value.
    auto f = [](float v) {
        FXValue x;
        x.SetFloat(v);
        return x;
    };
    auto b = [](bool v) {
        FXValue x;
        x.SetBool(v);
        return x;
    };
    auto i = [](int32_t v) {
        FXValue x;
        x.SetInt(v);
        return x;
    };
    auto colour = [](uint32_t argb) {
        FXValue x;
        x.SetColour(MathPrim::Colour::FromARGB(argb));
        return x;
    };
    auto vec = [](float x, float y, float z) {
        FXValue v;
        v.SetVector({x, y, z});
        return v;
    };
    auto floats = [](FXTimeFloats keys) {
        FXValue v;
        v.SetTimeFloats(std::move(keys));
        return v;
    };
    auto vectors = [](FXTimeVectors keys) {
        FXValue v;
        v.SetTimeVectors(std::move(keys));
        return v;
    };
    auto colours = [](FXTimeColours keys) {
        FXValue v;
        v.SetTimeColours(std::move(keys));
        return v;
    };
    auto text = [](const char* s) {
        FXValue v;
        v.SetString(s);
        return v;
    };
    // Colours are written red, green, blue, alpha: {255, 128, 1, 64} is FF, 80, 01 and 40 in hex,
    // so 0x40FF8001. Each channel is cut to an integer and keeps its low eight bits: 256 becomes
    // 0, 255.9 becomes 255 and -1 becomes 255. Time floats are read as pairs, so the fifth number
    // of {0, 1, 0.5, 2, 1} is dropped. An empty list is refused for time floats but accepted for
    // time vectors and time colours. Strings are cut to 4095 characters, not refused.
    const Case cases[] = {
        {"float", "VARTYPE_FLOAT", "0.25", true, f(0.25f)},
        {"float from text", "VARTYPE_FLOAT", "\"x\"", false, {}},
        {"bool half", "VARTYPE_BOOL", "0.5", true, b(true)},
        {"bool zero", "VARTYPE_BOOL", "0", true, b(false)},
        {"int truncated", "VARTYPE_INT", "-2.7", true, i(-2)},
        {"int beyond 32 bits", "VARTYPE_INT", "1e12", false, {}},
        {"vector", "VARTYPE_VECTOR3", "{1, 2, 3}", true, vec(1, 2, 3)},
        {"vector of four", "VARTYPE_VECTOR3", "{1, 2, 3, 4}", false, {}},
        {"vector with a gap", "VARTYPE_VECTOR3", "{[1] = 1, [2] = 2, [4] = 4}", false, {}},
        {"vector not a table", "VARTYPE_VECTOR3", "3", false, {}},
        {"string", "VARTYPE_STRING", "\"spark.tga\"", true, text("spark.tga")},
        {"string cut", "VARTYPE_STRING", "\"" + std::string(5000, 'x') + "\"", true,
         text(std::string(4095, 'x').c_str())},
        {"colour", "VARTYPE_COLOUR", "{255, 128, 1, 64}", true, colour(0x40FF8001)},
        {"colour low bits", "VARTYPE_COLOUR", "{256, 255.9, -1, 0}", true, colour(0x0000FFFF)},
        {"colour of three", "VARTYPE_COLOUR", "{1, 2, 3}", false, {}},
        {"colour infinite", "VARTYPE_COLOUR", "{1/0, 2, 3, 4}", false, {}},
        {"time floats", "VARTYPE_ARRAY_TIMEFLOAT", "{0, 1, 0.5, 2, 1}", true, floats({{0, 1}, {0.5f, 2}})},
        {"time floats empty", "VARTYPE_ARRAY_TIMEFLOAT", "{}", false, {}},
        {"time vectors", "VARTYPE_ARRAY_TIMEVECTOR3", "{entry_00 = {0, 1, 2, 3}, entry_01 = {1, 4, 5, 6}}", true,
         vectors({{0, {1, 2, 3}}, {1, {4, 5, 6}}})},
        {"time vectors empty", "VARTYPE_ARRAY_TIMEVECTOR3", "{}", true, vectors({})},
        {"time vectors short entry", "VARTYPE_ARRAY_TIMEVECTOR3", "{entry_00 = {0, 1, 2}}", false, {}},
        {"time vectors not a table", "VARTYPE_ARRAY_TIMEVECTOR3", "{entry_00 = 5}", false, {}},
        {"time colours", "VARTYPE_ARRAY_TIMECOLOUR", "{entry_00 = {0, 1, 2, 3, 4}}", true,
         colours({{0, MathPrim::Colour::FromARGB(0x04010203)}})},
        {"time colours empty", "VARTYPE_ARRAY_TIMECOLOUR", "{}", true, colours({})},
        {"unknown type", "VARTYPE_DOUBLE", "1", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh configuration for each case, so that no global set by an earlier file can be
        // found by a later one.
        LuaConfig config("");
        // Uses the short form of a file, a single global fx table without an fxtypes list.
        const std::string file = "fx = { style = \"STYLE_RING\", properties = { " + Prop("p", c.type, c.value) + " } }";
        RamStream stream(reinterpret_cast<const uint8_t*>(file.data()), file.size());
        // Checked apart from Parse, so that a slip in the Lua text of a case is not taken for a
        // refused value. Even {1/0, 2, 3, 4} is valid Lua and gets through here.
        ASSERT_TRUE(LuaConfigSave::LoadLua(config, stream)) << config.GetLastError();
        FXDefinitionList list;
        // An ASSERT and not an EXPECT, because the lines below call front() on the list, which is
        // undefined when it is empty.
        ASSERT_EQ(FXDefinitions::Parse(config, list), c.ok);
        if (!c.ok) continue;
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list.front().style, 1);
        ASSERT_EQ(list.front().properties.size(), 1u);
        EXPECT_EQ(list.front().properties[0].name, "p");
        EXPECT_EQ(list.front().properties[0].value, c.expected);
    }
}

// Which entries of a file survive: a broken entry goes alone.
TEST_F(FXDefinitionsTest, BrokenEntriesAreDroppedOneByOne)
{
    struct Case {
        const char* name;
        std::string file;
        std::vector<std::string> entries;
    };
    const std::string ring = "STYLE_RING";
    // Entries are read by index from 1 up to the first hole, so with 1, 2 and 4 present "root>b"
    // is never reached. Style names must match in upper case, unlike effect names. One bad
    // property drops its whole entry but leaves the neighbours: the unnamed property costs "root"
    // and "root>a" stays. A global fx table yields one entry with an empty name.
    const Case cases[] = {
        {"stops at the first gap",
         "fxtypes = { [1] = " + Effect("root", "STYLE_RING", "") + ", [2] = " + Effect("root>a", "STYLE_RING", "") +
             ", [4] = " + Effect("root>b", "STYLE_RING", "") + " }",
         {"root", "root>a"}},
        {"no effect name",
         "fxtypes = { { fx = { style = \"STYLE_RING\", properties = {} } }, " + Effect("root>a", "STYLE_RING", "") +
             " }",
         {"root>a"}},
        {"style in lower case", "fxtypes = { " + Effect("root", "style_ring", "") + " }", {}},
        {"style out of the table", "fxtypes = { " + Effect("root", "STYLE_LASER", "") + " }", {}},
        {"properties not a table",
         "fxtypes = { { effect = \"root\", fx = { style = \"STYLE_RING\", properties = 3 } } }",
         {}},
        {"property not a table", "fxtypes = { " + Effect("root", "STYLE_RING", "5") + " }", {}},
        {"property without a name",
         "fxtypes = { " + Effect("root", "STYLE_RING", "{ type = \"VARTYPE_FLOAT\", value = 1 }") + ", " +
             Effect("root>a", "STYLE_RING", "") + " }",
         {"root>a"}},
        {"a global fx table", "fx = { style = \"STYLE_COMBO\", properties = {} }", {""}},
        {"nothing", "x = 1", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LuaConfig config("");
        RamStream stream(reinterpret_cast<const uint8_t*>(c.file.data()), c.file.size());
        ASSERT_TRUE(LuaConfigSave::LoadLua(config, stream)) << config.GetLastError();
        FXDefinitionList list;
        // Parse succeeds exactly when at least one entry survives, so a partly broken file still
        // counts as read.
        EXPECT_EQ(FXDefinitions::Parse(config, list), !c.entries.empty());
        std::vector<std::string> names;
        for (const FXDefinition& entry : list) names.push_back(entry.name);
        EXPECT_EQ(names, c.entries);
    }
}

TEST_F(FXDefinitionsTest, PathsAndNames)
{
    std::string path;
    // The extension is recognised in any case and added only when absent: "Sparks.LUA" stays as it
    // is and "sparks" gains ".lua".
    ASSERT_TRUE(FXDefinitions::MakePath(path, "DATA:ART/FX/", "Sparks.LUA"));
    EXPECT_EQ(path, "DATA:ART/FX/Sparks.LUA");
    ASSERT_TRUE(FXDefinitions::MakePath(path, "DATA:ART/FX/", "sparks"));
    EXPECT_EQ(path, "DATA:ART/FX/sparks.lua");
    // A path that grows too long fails and also clears the output. The variable still held the
    // path from the call before, so the empty string shows that nothing stale is left.
    EXPECT_FALSE(FXDefinitions::MakePath(path, "DATA:ART/FX/", std::string(300, 'a').c_str()));
    EXPECT_EQ(path, "");

    EXPECT_STREQ(FXDefinitions::StyleName(4), "STYLE_COMBO");
    // A number without a name gives an empty string and not a null pointer, which EXPECT_STREQ
    // would tell apart.
    EXPECT_STREQ(FXDefinitions::StyleName(7), "");
    EXPECT_STREQ(FXDefinitions::ValueTypeName(8), "VARTYPE_ARRAY_TIMECOLOUR");
    EXPECT_STREQ(FXDefinitions::ValueTypeName(-1), "");

    // Separators, a colon, an empty name and two dots in a row are refused. The dots count
    // anywhere, so "x..y" fails although it climbs nowhere; a single dot, as in "sparks_2.lua", is
    // allowed.
    for (const char* bad : {"", "../x", "a/b", "a\\b", "Data:x", "..", "x..y"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(FXDefinitions::IsPlainFileName(bad));
    }
    EXPECT_TRUE(FXDefinitions::IsPlainFileName("sparks_2.lua"));

    // Relative names below a top-level type t: its sub-effect s and s's u.
    TestType t, s, u;
    // The names are set in upper case, yet the paths below contain them in lower case.
    t.SetName("T");
    s.SetName("S");
    u.SetName("U");
    s.SetParent(&t);
    u.SetParent(&s);
    std::string name;
    // Without a parent the effect is the root itself, so its own name does not appear in the
    // result.
    ASSERT_TRUE(FXDefinitions::RelativeName(name, nullptr, nullptr, "t"));
    EXPECT_EQ(name, "root");
    ASSERT_TRUE(FXDefinitions::RelativeName(name, &t, nullptr, "s"));
    EXPECT_EQ(name, "root>s");
    ASSERT_TRUE(FXDefinitions::RelativeName(name, &s, nullptr, "u"));
    EXPECT_EQ(name, "root>s>u");
    // The third argument moves the root down: the direct child of that type becomes "root". With t
    // given, s is "root" and its child u is "root>u" instead of "root>s>u". The path then fits a
    // file that starts at s.
    ASSERT_TRUE(FXDefinitions::RelativeName(name, &t, &t, "s"));
    EXPECT_EQ(name, "root");
    ASSERT_TRUE(FXDefinitions::RelativeName(name, &s, &t, "u"));
    EXPECT_EQ(name, "root>u");
    // As with MakePath, a result that is too long is refused and not cut short.
    EXPECT_FALSE(FXDefinitions::RelativeName(name, &s, nullptr, std::string(600, 'x').c_str()));

    // Look-ups ignore case and shorten a path from its front.
    FXDefinitionList list(3);
    auto it = list.begin();
    (it++)->name = "first";
    (it++)->name = "ROOT>SPARKS";
    (it++)->name = "root>u";
    // With no parent the name is compared as it stands, without "root" in front.
    EXPECT_EQ(FXDefinitions::FindEntry(list, "FIRST", nullptr), list.begin());
    EXPECT_EQ(FXDefinitions::FindEntry(list, "sparks", &t), std::next(list.begin()));
    EXPECT_EQ(FXDefinitions::FindEntry(list, "u", &s), std::next(list.begin(), 2)); // root>s>u, then root>u
    // Once every shortened form has been tried the end iterator comes back, so callers must
    // compare before they dereference.
    EXPECT_EQ(FXDefinitions::FindEntry(list, "v", &s), list.end());
}

TEST_F(FXDefinitionsTest, TypesLoadOnceUnderAnyCase)
{
    // "Missing" is a property the style does not have. It is passed over and the rest of the entry
    // still loads.
    WriteFX("Spark.lua",
            "fxtypes = { " +
                Effect("root", "STYLE_RING",
                       Prop("Life", "VARTYPE_FLOAT", "2.5") + ", " + Prop("Missing", "VARTYPE_FLOAT", "1") + ", " +
                           Prop("Count", "VARTYPE_INT", "99") + ", " +
                           Prop("Texture", "VARTYPE_STRING", "\"Art\\\\Glow.lua\"")) +
                " }");
    db::CaptureSink log;
    FXManager::Type* mixed = m_manager.FindOrLoadType("SpArK");
    ASSERT_NE(mixed, nullptr);
    EXPECT_EQ(m_manager.FindOrLoadType("spark"), mixed);
    // The second look-up, in another case, is answered from the type table, so the file is read
    // once.
    EXPECT_EQ(Loads(log), 1u);
    EXPECT_STREQ(mixed->GetName(), "spark");
    EXPECT_EQ(mixed->GetStyle(), 1);
    auto* type = static_cast<TestType*>(mixed);
    EXPECT_EQ(type->life, 2.5f);
    EXPECT_EQ(type->count, 0); // refused by its limit: the default stays
    // After C++ and Lua unescaping the file holds Art\Glow.lua. Loading turns the backslash into a
    // slash and drops the extension.
    EXPECT_EQ(type->texture, "Art/Glow");
    EXPECT_EQ(type->GetManager(), &m_manager);
}

TEST_F(FXDefinitionsTest, MissingTypesBecomeTheDefaultEffect)
{
    db::CaptureSink log;
    // No "badfx" either: the table stays empty, and the missing default is
    // told once.
    EXPECT_EQ(m_manager.FindOrLoadType("nothing"), nullptr);
    // The repeated call checks that the failure is remembered: the message about the missing
    // default must not appear a second time.
    EXPECT_EQ(m_manager.FindOrLoadType("nothing"), nullptr);
    EXPECT_EQ(log.Count("FX -- Missing bad fx 'badfx'"), 1u);
    EXPECT_TRUE(m_manager.CreateFX("nothing").IsNull());
    FXManager::Statistics stats{};
    m_manager.GetStatistics(stats);
    // A failed name leaves no entry in the type table.
    EXPECT_EQ(stats[FXManager::Stat_Types], 0u);

    WriteFX("badfx.lua", "fxtypes = { " + Effect("root", "STYLE_RING", Prop("Life", "VARTYPE_FLOAT", "7")) + " }");
    m_manager.Reset(); // the files are looked at afresh
    log.Clear();
    // The second argument is free text for the warning, added after a line break and a tab. The
    // warning quotes the name as it was asked for, "Nothing", while the type itself is stored in
    // lower case.
    FXManager::Type* type = m_manager.FindOrLoadType("Nothing", "unit sparks.lua");
    ASSERT_NE(type, nullptr);
    EXPECT_STREQ(type->GetName(), "nothing");
    EXPECT_EQ(static_cast<TestType*>(type)->life, 7.0f);
    EXPECT_TRUE(
        log.Contains("FX -- type (Nothing) not found. Replacing it with default FX (badfx).\n\tunit sparks.lua"));
    // Known under the requested name from now on: no second warning.
    log.Clear();
    EXPECT_EQ(m_manager.FindOrLoadType("nothing"), type);
    EXPECT_TRUE(LinesStarting(log, "FX -- type").empty());
    EXPECT_FALSE(m_manager.CreateFX("nothing").IsNull());
}

// A file that does not read is read once per type table, however often its
// effect is started, and so is the missing default; releasing the table
// (a reload of the effects) tries again, and so does saving the file.
TEST_F(FXDefinitionsTest, AFileThatFailsIsReadOnceUntilTheTypesAreReleased)
{
    // The braces are never closed, so Lua itself rejects the file before any entry is looked at.
    WriteFX("broken.lua", "fx = { style = \"STYLE_RING\", properties = {");
    db::CaptureSink log;
    for (int i = 0; i < 50; ++i) EXPECT_TRUE(m_manager.CreateFX("broken").IsNull());
    EXPECT_EQ(Loads(log), 2u); // broken.lua and badfx.lua, once each
    // Only broken.lua gives a Lua error. The default effect is absent, not malformed, and is
    // reported by its own message.
    EXPECT_EQ(LinesStarting(log, "LUA -- Failed to load").size(), 1u);
    EXPECT_EQ(log.Count("FX -- Missing bad fx 'badfx'"), 1u);
    // A sub-effect naming it does not read it again either.
    WriteFX("holder.lua",
            "fx = { style = \"STYLE_COMBO\", properties = { " + Prop("Fx1", "VARTYPE_STRING", "\"broken\"") + " } }");
    // The holder loads even though its only member cannot be found and there is no default to take
    // its place.
    ASSERT_NE(m_manager.FindOrLoadType("holder"), nullptr);
    // Two reads from before plus holder.lua make 3; "broken" is answered from the remembered
    // failure.
    EXPECT_EQ(Loads(log), 3u);

    WriteFX("broken.lua", "fx = { style = \"STYLE_RING\", properties = {} }");
    // Rewriting the file is not enough, since the failure is remembered by name until the types
    // are released.
    m_manager.Reset();
    log.Clear();
    EXPECT_FALSE(m_manager.CreateFX("broken").IsNull());
    // The load now succeeds, so the default effect is not asked for and one read is all there is.
    EXPECT_EQ(Loads(log), 1u);

    // Saving over a file that failed makes it readable at once.
    WriteFX("other.lua", "not lua");
    // Asked for first on purpose, so that "other" is already remembered as failed when the save
    // below has to undo that.
    EXPECT_EQ(m_manager.FindOrLoadType("other"), nullptr);
    auto* type = m_manager.FindOrLoadType("broken");
    ASSERT_TRUE(m_manager.SaveTypeAs(type, "other"));
    EXPECT_NE(m_manager.FindOrLoadType("other"), nullptr);
}

TEST_F(FXDefinitionsTest, SubEffectsComeFromTheSameFileOrTheirOwn)
{
    WriteFX(
        "blast.lua",
        "fxtypes = { " +
            Effect("root", "STYLE_COMBO",
                   Prop("Fx2", "VARTYPE_STRING", "\"Sparks\"") + ", " + Prop("FX5", "VARTYPE_STRING", "\"smoke\"")) +
            ", " +
            Effect("ROOT>SPARKS", "STYLE_RING",
                   Prop("Life", "VARTYPE_FLOAT", "3") + ", " + Prop("Spawn", "VARTYPE_STRING", "\"ember\"")) +
            ", " + Effect("root>ember", "STYLE_SPRAY", Prop("Life", "VARTYPE_FLOAT", "4")) + " }");
    WriteFX("smoke.lua",
            "fx = { style = \"STYLE_RING\", properties = { " + Prop("Life", "VARTYPE_FLOAT", "5") + " } }");
    db::CaptureSink log;
    auto* blast = static_cast<FXCombo::Type*>(m_manager.FindOrLoadType("blast"));
    ASSERT_NE(blast, nullptr);
    // Sparks and ember are both served by entries of blast.lua, so only smoke costs a second read.
    EXPECT_EQ(Loads(log), 2u); // blast.lua, then smoke.lua for the member it lacks
    auto* sparks = static_cast<TestType*>(blast->GetMember(1));
    auto* smoke = static_cast<TestType*>(blast->GetMember(4));
    ASSERT_NE(sparks, nullptr);
    ASSERT_NE(smoke, nullptr);
    // A slot that no property names stays null, so code walking the members has to allow for gaps.
    EXPECT_EQ(blast->GetMember(0), nullptr);
    EXPECT_EQ(sparks->life, 3.0f);
    EXPECT_EQ(smoke->life, 5.0f);
    EXPECT_EQ(sparks->GetParent(), blast);
    // ember is root>sparks>ember, found as root>ember.
    auto* ember = static_cast<TestType*>(sparks->spawn.get());
    ASSERT_NE(ember, nullptr);
    EXPECT_EQ(ember->GetStyle(), 0);
    EXPECT_EQ(ember->life, 4.0f);
    // The full name follows the tree of parents, not the entry it was read from, so it includes
    // "sparks" although the entry is "root>ember".
    EXPECT_EQ(ember->GetFullName(), "blast>sparks>ember");
    // Sub-effects stay out of the table.
    FXManager::Statistics stats{};
    m_manager.GetStatistics(stats);
    // Only blast is counted. Smoke is left out too, even though it came from a file of its own.
    EXPECT_EQ(stats[FXManager::Stat_Types], 1u);

    // A member that no file provides names its owner in the warning.
    WriteFX("badfx.lua", "fx = { style = \"STYLE_RING\", properties = {} }");
    WriteFX("lone.lua",
            "fx = { style = \"STYLE_COMBO\", properties = { " + Prop("Fx1", "VARTYPE_STRING", "\"gone\"") + " } }");
    log.Clear();
    auto* lone = static_cast<FXCombo::Type*>(m_manager.FindOrLoadType("lone"));
    ASSERT_NE(lone, nullptr);
    ASSERT_NE(lone->GetMember(0), nullptr);
    EXPECT_STREQ(lone->GetMember(0)->GetName(), "gone");
    EXPECT_TRUE(log.Contains("FX -- type (gone) not found. Parent (lone). Replacing it with default FX (badfx)."));
}

// A sub-effect that names the file of an ancestor, directly or through
// another file, would load without end; the file being read is refused and
// the sub-effect falls back.
TEST_F(FXDefinitionsTest, FilesNamingTheirAncestorsAreRefused)
{
    WriteFX("loop_a.lua",
            "fx = { style = \"STYLE_COMBO\", properties = { " + Prop("Fx1", "VARTYPE_STRING", "\"loop_b\"") + " } }");
    WriteFX("loop_b.lua",
            "fx = { style = \"STYLE_COMBO\", properties = { " + Prop("Fx1", "VARTYPE_STRING", "\"loop_a\"") + " } }");
    // The default effect names itself as well.
    WriteFX("badfx.lua",
            "fx = { style = \"STYLE_COMBO\", properties = { " + Prop("Fx1", "VARTYPE_STRING", "\"badfx\"") + " } }");
    db::CaptureSink log;
    // The chain runs like this: loop_a asks for loop_b, loop_b asks for loop_a, which is still
    // being read and is refused. The default badfx is read in its place, asks for itself and is
    // refused as well. With no other fallback its slot stays empty and the recursion ends.
    auto* a = static_cast<FXCombo::Type*>(m_manager.FindOrLoadType("loop_a"));
    ASSERT_NE(a, nullptr);
    auto* b = static_cast<FXCombo::Type*>(a->GetMember(0));
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(b->GetName(), "loop_b");
    // loop_b's member loop_a: refused, then the default effect, whose own
    // member is refused in turn and stays empty.
    auto* fallback = static_cast<FXCombo::Type*>(b->GetMember(0));
    ASSERT_NE(fallback, nullptr);
    // The fallback is badfx under the requested name, so this "loop_a" is a different type from
    // the outer one.
    EXPECT_STREQ(fallback->GetName(), "loop_a");
    EXPECT_EQ(fallback->GetMember(0), nullptr);
    EXPECT_FALSE(LinesStarting(log, "FX -- 'DATA:ART/FX/loop_a.lua' is being read already").empty());
    // loop_a, loop_b and badfx are three files. The check is an upper bound, there to catch
    // reading that repeats without end.
    EXPECT_LE(Loads(log), 4u);
}

TEST_F(FXDefinitionsTest, SavedTypesLoadBackWithTheirSubEffects)
{
    // The entry uses each of the nine value encodings from the table above at least once, plus a
    // sub-effect, so a kind that is written differently from how it is read shows up in the
    // comparison below.
    WriteFX("source.lua", "fxtypes = { " +
                              Effect("root", "STYLE_RING",
                                     Prop("Life", "VARTYPE_FLOAT", "2.5") + ", " + Prop("Loop", "VARTYPE_BOOL", "1") +
                                         ", " + Prop("Count", "VARTYPE_INT", "3") + ", " +
                                         Prop("Offset", "VARTYPE_VECTOR3", "{1, -2, 0.5}") + ", " +
                                         Prop("Texture", "VARTYPE_STRING", "\"glow.tga\"") + ", " +
                                         Prop("Tint", "VARTYPE_COLOUR", "{10, 20, 30, 40}") + ", " +
                                         Prop("Size", "VARTYPE_ARRAY_TIMEFLOAT", "{0, 1, 1, 2}") + ", " +
                                         Prop("Path", "VARTYPE_ARRAY_TIMEVECTOR3", "{entry_00 = {0, 1, 2, 3}}") + ", " +
                                         Prop("Colours", "VARTYPE_ARRAY_TIMECOLOUR", "{entry_00 = {1, 4, 5, 6, 7}}") +
                                         ", " + Prop("Spawn", "VARTYPE_STRING", "\"Child\"")) +
                              ", " + Effect("root>child", "STYLE_SPRAY", Prop("Life", "VARTYPE_FLOAT", "9")) + " }");
    auto* source = static_cast<TestType*>(m_manager.FindOrLoadType("source"));
    ASSERT_NE(source, nullptr);
    ASSERT_TRUE(m_manager.SaveTypeAs(source, "copy"));
    const std::string saved = ReadFX("copy.lua");
    // Two entries, "root" and "root>child", properties keyed in table order.
    EXPECT_NE(saved.find("effect = \"root\""), std::string::npos) << saved;
    // The child is written into the same file under its path from the root, so the copy needs no
    // second file.
    EXPECT_NE(saved.find("effect = \"root>child\""), std::string::npos) << saved;
    EXPECT_NE(saved.find("property_00"), std::string::npos) << saved;
    EXPECT_NE(saved.find("style = \"STYLE_SPRAY\""), std::string::npos) << saved;

    // Loaded by name from the new file: this is a separate type, not the source under another
    // name.
    auto* copy = static_cast<TestType*>(m_manager.FindOrLoadType("copy"));
    ASSERT_NE(copy, nullptr);
    FXPropertyList expected, read;
    source->GetProperties(expected);
    copy->GetProperties(read);
    ASSERT_EQ(read.size(), expected.size());
    // Both lists are walked in step. The second iterator has no end check of its own and relies on
    // the sizes having been asserted equal.
    for (auto e = expected.begin(), r = read.begin(); e != expected.end(); ++e, ++r) {
        SCOPED_TRACE(e->name);
        EXPECT_EQ(r->value, e->value);
    }
    ASSERT_NE(copy->spawn, nullptr);
    EXPECT_EQ(static_cast<TestType*>(copy->spawn.get())->life, 9.0f);

    // SaveType writes under the type's own name.
    ASSERT_TRUE(m_manager.SaveType(copy));
    // Saving what was just loaded gives the same text byte for byte, so repeated saves do not
    // drift.
    EXPECT_EQ(ReadFX("copy.lua"), saved);
}

TEST_F(FXDefinitionsTest, SavesNeverLeaveTheEffectsFolder)
{
    WriteFX("good.lua", "fx = { style = \"STYLE_RING\", properties = {} }");
    FXManager::Type* good = m_manager.FindOrLoadType("good");
    ASSERT_NE(good, nullptr);
    // Names with separators, a colon, two dots in a row or nothing in them are refused before a
    // path is built from them. The last one, "a..b", shows that the dots need not stand at the
    // front.
    for (const char* name : {"../escape", "..\\escape", "sub/escape", "Data:escape", "", "..", "a..b"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(m_manager.SaveTypeAs(good, name));
    }
    EXPECT_FALSE(m_manager.SaveTypeAs(nullptr, "x"));
    EXPECT_FALSE(m_manager.SaveType(nullptr));
    // Seen from ART/FX, "../escape" would land in ART and "Data:escape" at the top of the folder,
    // so both places are checked.
    EXPECT_FALSE(m_folder.Exists("ART/escape.lua"));
    EXPECT_FALSE(m_folder.Exists("escape.lua"));
    // A type named with a separator (a name from data) is not saved either.
    good->SetName("../good");
    // SaveType takes the file name from the type, so that name needs the same check as one passed
    // in by the caller.
    EXPECT_FALSE(m_manager.SaveType(good));
}

// A small style for the fixed text: a curve, a colour and the common four.
class MiniType final : public TestType {
public:
    // Calls the base FXManager::Type version and skips TestType's, so that only these three
    // properties and the common four are saved. The order of the calls fixes the numbers
    // property_00 to property_06.
    void BuildProperties() override
    {
        AddProperty(std::make_unique<FXPropCurveFloat>("Size", "", &size, FXCurveLimit(0.0f, 10.0f)));
        AddProperty(std::make_unique<FXPropTimeColours>("Colours", "", &colours));
        AddProperty(std::make_unique<FXPropColour>("Tint", "", &tint));
        FXManager::Type::BuildProperties();
    }
};

TEST_F(FXDefinitionsTest, SavedTextIsFixed)
{
    // The type lives on the stack and is never added to the manager's table; for saving, a
    // manager, a name and built properties are enough.
    MiniType type;
    type.SetManager(&m_manager);
    type.SetName("Mini");
    type.BuildProperties();
    // Curve keys are saved as one flat list of time and value, so these two become 0, 1, 1, 2.5.
    type.size = {{0.0f, 1.0f}, {1.0f, 2.5f}};
    // Time first, then red, green, blue, alpha: 0x80FF0102 is saved as 0.5, 255, 1, 2, 128.
    type.colours = {{0.5f, MathPrim::Colour::FromARGB(0x80FF0102)}};
    type.tint = MathPrim::Colour::FromARGB(0x40102030);
    ASSERT_TRUE(m_manager.SaveType(&type));
    // The whole file: tabs, positional number lists, keys in their order.
    const std::string expected = R"(fxtypes = {
	{
		effect = "root",
		fx = {
			properties = {
				property_00 = {
					name = "Size",
					type = "VARTYPE_ARRAY_TIMEFLOAT",
					value = {
						0,
						1,
						1,
						2.5,
					},
				},
				property_01 = {
					name = "Colours",
					type = "VARTYPE_ARRAY_TIMECOLOUR",
					value = {
						entry_00 = {
							0.5,
							255,
							1,
							2,
							128,
						},
					},
				},
				property_02 = {
					name = "Tint",
					type = "VARTYPE_COLOUR",
					value = {
						16,
						32,
						48,
						64,
					},
				},
				property_03 = {
					name = "Detail_From",
					type = "VARTYPE_FLOAT",
					value = 0,
				},
				property_04 = {
					name = "Detail_To",
					type = "VARTYPE_FLOAT",
					value = 1,
				},
				property_05 = {
					name = "Hollow_Kin",
					type = "VARTYPE_BOOL",
					value = 0,
				},
				property_06 = {
					name = "No_Rotate",
					type = "VARTYPE_BOOL",
					value = 0,
				},
			},
			style = "STYLE_RING",
		},
	},
}
)";
    // The type was named "Mini", and the file is found in lower case.
    const std::string saved = ReadFX("mini.lua");
    // An exact comparison, so a change in indentation, number format or key order fails here even
    // if the file would still load.
    EXPECT_EQ(saved, expected);
    // And it reads back to the same values.
    FXDefinitionList list;
    ASSERT_TRUE(FXDefinitions::ReadFile(m_manager, "mini", list));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list.front().style, FXManager::Type::Style_Ring);
    // Three properties of the style and the four common ones make 7.
    ASSERT_EQ(list.front().properties.size(), 7u);
    FXTimeColours colours;
    ASSERT_TRUE(list.front().properties[1].value.GetTimeColours(colours));
    EXPECT_EQ(colours, type.colours);
}

} // namespace
