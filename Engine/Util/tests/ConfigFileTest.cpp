/*
 * Exercises ConfigFile against real files in a temporary folder, from parsing through editing to
 * saving. Most tests write exact bytes with WriteBytes, load them, select a section and then read
 * or change keys; the saving tests compare the result through ReadBytes or a second ConfigFile.
 * The selected section is state inside the object, so every key call depends on the SetSection or
 * Load before it. Output variables start with marker values, which shows whether a failed lookup
 * wrote to them.
 */
#include "Engine/Util/ConfigFile.h"

#include "Engine/Debug/Debug.h"
#include "Engine/TestSupport/TempFolder.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace stdfs = std::filesystem;

// Binary mode keeps "\r\n" and "\n" as given on every platform; the line-ending and byte-for-byte
// tests depend on it.
void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// Binary here too, so that a changed line ending is not hidden by translation. A file that cannot
// be opened reads as an empty string.
std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// One lookup in one small file. The value counts only when found is true; an empty section name
// means the keys ahead of the first header.
struct LookupCase {
    const char* name;
    const char* content;
    const char* section;
    const char* key;
    bool found;
    const char* value;
};

// Some rows turn on a single rule. In "repeated section continues" the header [A] resumes [a], so
// z is found under "a". In "unclosed header is text" the line "[t" opens no section, so k still
// belongs to s. Only the first '=' splits a line, which is why the url value keeps its later ones.
const LookupCase kLookups[] = {
    {"trimmed", "[s]\n  key  =  some value \t\n", "s", "key", true, "some value"},
    {"top-level key", "top=1\n[s]\nx=2\n", "", "top", true, "1"},
    {"top-level not in section", "top=1\n[s]\nx=2\n", "s", "top", false, ""},
    {"section and key case-blind", "[GLOBAL]\nScreenWidth=800\n", "global", "screenwidth", true, "800"},
    {"semicolon comment", "[s]\n;key=1\n", "s", "key", false, ""},
    {"hash comment", "[s]\n  # key=1\n", "s", "key", false, ""},
    {"value keeps later '='", "url=http://h/p?a=1&b=2\n", "", "url", true, "http://h/p?a=1&b=2"},
    {"value keeps ';'", "[s]\nk=a;b\n", "s", "k", true, "a;b"},
    {"crlf", "[s]\r\nk=v\r\n", "s", "k", true, "v"},
    {"empty value", "[s]\nk=\n", "s", "k", true, ""},
    {"first of repeated key", "[s]\nk=1\nk=2\n", "s", "k", true, "1"},
    {"repeated section continues", "[a]\nx=1\n[b]\ny=2\n[A]\nz=3\n", "a", "z", true, "3"},
    {"text after header", "[s] ; note\nk=v\n", "s", "k", true, "v"},
    {"line without '='", "[s]\njust text\n", "s", "just text", false, ""},
    {"empty key", "[s]\n=v\n", "s", "", false, ""},
    {"byte order mark", "\xEF\xBB\xBF[s]\nk=v\n", "s", "k", true, "v"},
    {"no final newline", "[s]\nk=v", "s", "k", true, "v"},
    {"unclosed header is text", "[s]\n[t\nk=v\n", "s", "k", true, "v"},
    {"missing section", "[s]\nk=v\n", "lang:english", "k", false, ""},
};

TEST(ConfigFile, ParsesLinesByTable)
{
    const TempFolder dir("cfg");
    const std::string path = dir.File("t.ini");
    for (const LookupCase& c : kLookups) {
        SCOPED_TRACE(c.name);
        WriteBytes(path, c.content);
        ConfigFile ini;
        ASSERT_TRUE(ini.Load(path));
        // The result is not checked, because the "missing section" row selects a section the file
        // lacks.
        ini.SetSection(c.section);
        // A failed lookup must leave the caller's default alone; an empty value that is found must
        // replace it.
        std::string value = "untouched";
        EXPECT_EQ(ini.GetString(c.key, value), c.found);
        EXPECT_EQ(value, c.found ? c.value : "untouched");
    }
}

TEST(ConfigFile, TellsDamagedTextFromIniText)
{
    struct Case {
        const char* name;
        std::string content;
        bool damaged;
    };
    // The contents holding NUL bytes are built with an explicit length, 9 and 8, because a plain
    // literal would end at the first NUL. The "\x7F" literal stands apart from "ELF" because E is
    // a hex digit and would otherwise join the escape.
    const Case cases[] = {
        {"sections, keys, remarks", "; note\n# note\n\n[s] ; x\nk=v\n\tt = a=b\n", false},
        {"crlf, bom, no final newline", "\xEF\xBB\xBF[s]\r\nk=v\r\nx=1", false},
        {"empty file", "", false},
        {"text beyond ASCII", "[s]\nname=J\xC3\xBCrgen \xE9\n", false},
        {"cut inside a key", "[global]\nscreenwidth=800\nscreenhei", true},
        {"cut inside a header", "[glo", true},
        {"empty key", "[s]\n=v\n", true},
        {"a NUL", std::string("[s]\nk=v\0\n", 9), true},
        {"other data",
         "\x7F"
         "ELF\x02\x01\x01",
         true},
        {"written by a UTF-16 editor", std::string("\xFF\xFE[\0s\0]\0", 8), true},
    };
    const TempFolder dir("cfg");
    const std::string path = dir.File("t.ini");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(path, c.content);
        ConfigFile ini;
        // Load succeeds for damaged text as well: it reports only whether the file could be read,
        // and the caller has to ask HasDamagedText about the content.
        ASSERT_TRUE(ini.Load(path));
        EXPECT_EQ(ini.HasDamagedText(), c.damaged);
    }
    // The next Load judges its own text.
    ConfigFile ini;
    WriteBytes(path, "junk\n");
    ASSERT_TRUE(ini.Load(path));
    EXPECT_TRUE(ini.HasDamagedText());
    WriteBytes(path, "[s]\nk=v\n");
    ASSERT_TRUE(ini.Load(path));
    EXPECT_FALSE(ini.HasDamagedText());
}

TEST(ConfigFile, GetIntIsStrict)
{
    struct Case {
        const char* text;
        bool ok;
        int value;
    };
    // The whole value must be one decimal number, with an optional sign and blanks around it. The
    // range is tested at both edges: 2147483647 is accepted and 2147483648, one more, is refused
    // rather than wrapped or clamped.
    const Case cases[] = {
        {"12", true, 12},          {"-5", true, -5},
        {"+7", true, 7},           {" 42 ", true, 42},
        {"12x", false, 0},         {"", false, 0},
        {"0x10", false, 0},        {"-", false, 0},
        {"1 2", false, 0},         {"2147483647", true, INT_MAX},
        {"2147483648", false, 0},  {"-2147483648", true, INT_MIN},
        {"-2147483649", false, 0}, {"99999999999999999999999", false, 0},
    };
    const TempFolder dir("cfg");
    const std::string path = dir.File("t.ini");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        WriteBytes(path, std::string("k=") + c.text + "\n");
        ConfigFile ini;
        ASSERT_TRUE(ini.Load(path));
        // A value no case expects, so a refused text that still wrote a 0 would be caught.
        int value = -77;
        EXPECT_EQ(ini.GetInt("k", value), c.ok);
        EXPECT_EQ(value, c.ok ? c.value : -77);
    }
}

TEST(ConfigFile, CharBufferTruncatesAndTerminates)
{
    const TempFolder dir("cfg");
    WriteBytes(dir.File("t.ini"), "k=abcdef\n");
    ConfigFile ini;
    ASSERT_TRUE(ini.Load(dir.File("t.ini")));
    // Filled with non-zero characters, so the terminator has to come from GetString. Four bytes
    // hold three characters and the NUL: "abcdef" becomes "abc", and the call still returns true
    // because the key exists.
    char buf[4] = {'x', 'x', 'x', 'x'};
    EXPECT_TRUE(ini.GetString("k", buf, sizeof buf));
    EXPECT_STREQ(buf, "abc");
    char none[1] = {'q'};
    EXPECT_TRUE(ini.GetString("k", none, 0)); // nothing written
    EXPECT_EQ(none[0], 'q');
    // A missing key leaves the buffer as the earlier call filled it.
    EXPECT_FALSE(ini.GetString("missing", buf, sizeof buf));
    EXPECT_STREQ(buf, "abc");
}

TEST(ConfigFile, UneditedFileSavesByteForByte)
{
    const TempFolder dir("cfg");
    // Mixes what a rewrite would tend to tidy up: a byte order mark, both line endings, odd
    // spacing, a line that is no key, a repeated key and a last line without an ending.
    const std::string content = "\xEF\xBB\xBF; product settings\r\n"
                                "top = 1\r\n"
                                "\r\n"
                                "  [Global]   ; the user's\n"
                                "ScreenWidth= 1024 \n"
                                "# old=2\n"
                                "garbage line\n"
                                "k=1\n"
                                "k=2\n"
                                "[extra]\n"
                                "tail=x";
    WriteBytes(dir.File("in.ini"), content);
    ConfigFile ini;
    ASSERT_TRUE(ini.Load(dir.File("in.ini")));
    ASSERT_TRUE(ini.Save(dir.File("out.ini")));
    EXPECT_EQ(ReadBytes(dir.File("out.ini")), content);
}

TEST(ConfigFile, EditsKeepLayoutAndPlaceNewLines)
{
    const TempFolder dir("cfg");
    WriteBytes(dir.File("t.ini"), "[Global]\n"
                                  "ScreenWidth = 800\n"
                                  "; comment\n"
                                  "depth=32\n"
                                  "\n"
                                  "[other]\n"
                                  "a=1");
    ConfigFile ini;
    ASSERT_TRUE(ini.Load(dir.File("t.ini")));
    EXPECT_TRUE(ini.SetSection("global"));        // the file's section is named "Global"
    EXPECT_TRUE(ini.SetInt("screenwidth", 1280)); // keeps the file's spelling
    // The value is trimmed to "12". The new line goes after the section's last key, depth, and
    // before the blank line that separates it from [other].
    EXPECT_TRUE(ini.SetString("gamma", "  12 "));
    ini.SetSection("other");
    // The section's last line, "a=1", has no line ending, so one must be added first or the two
    // keys would run together.
    EXPECT_TRUE(ini.SetString("b", "two"));
    // No such section exists yet; setting a key in it creates the header at the end of the file.
    ini.SetSection("new");
    EXPECT_TRUE(ini.SetString("c", "3"));
    ASSERT_TRUE(ini.Save());
    EXPECT_EQ(ReadBytes(dir.File("t.ini")), "[Global]\n"
                                            "ScreenWidth = 1280\n"
                                            "; comment\n"
                                            "depth=32\n"
                                            "gamma=12\n"
                                            "\n"
                                            "[other]\n"
                                            "a=1\n"
                                            "b=two\n"
                                            "[new]\n"
                                            "c=3\n");

    // A fresh object shows that the edit reached the disk and can be found under other spellings
    // of section and key.
    ConfigFile again;
    ASSERT_TRUE(again.Load(dir.File("t.ini")));
    again.SetSection("GLOBAL");
    int width = 0;
    EXPECT_TRUE(again.GetInt("ScreenWidth", width));
    EXPECT_EQ(width, 1280);
}

// The loaded text uses "\r\n", so the added line must end the same way instead of with a bare
// "\n".
TEST(ConfigFile, NewLinesTakeTheFilesLineEnding)
{
    const TempFolder dir("cfg");
    WriteBytes(dir.File("t.ini"), "[s]\r\nk=1\r\n");
    ConfigFile ini;
    ASSERT_TRUE(ini.Load(dir.File("t.ini")));
    ini.SetSection("s");
    ini.SetString("n", "2");
    ASSERT_TRUE(ini.Save());
    EXPECT_EQ(ReadBytes(dir.File("t.ini")), "[s]\r\nk=1\r\nn=2\r\n");
}

TEST(ConfigFile, UnsafeKeysAndValuesCannotBreakTheFile)
{
    const TempFolder dir("cfg");
    ConfigFile ini;
    EXPECT_FALSE(ini.Load(dir.File("missing.ini")));
    ini.SetSection("s");
    // Each line-break character becomes one space, so the value stays on one line and "[evil]"
    // cannot become a header. The "\r\n" before x gives the two spaces expected below.
    EXPECT_TRUE(ini.SetString("k", "line1\n[evil]\r\nx=1"));
    // None of these would read back as the same key: '=' would split it early, '[' , ';' and '#'
    // would change the kind of line, a line break would cut it, and the outer blank would be
    // trimmed.
    for (const char* bad : {"", "a=b", "[x", ";c", "#c", "a\nb", " pad"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(ini.SetString(bad, "v"));
    }
    // The ']' inside the name would close the header early, so no key can be stored under it.
    ini.SetSection("bad]name");
    EXPECT_FALSE(ini.SetString("k", "v"));
    EXPECT_FALSE(ini.AddSection("x\ny"));

    ASSERT_TRUE(ini.Save()); // to the path the failed Load looked at
    ConfigFile back;
    ASSERT_TRUE(back.Load(dir.File("missing.ini")));
    // Only "s" was written: the refused names left no section behind.
    EXPECT_EQ(back.GetSectionCount(), 1u);
    back.SetSection("s");
    std::string value;
    EXPECT_TRUE(back.GetString("k", value));
    EXPECT_EQ(value, "line1 [evil]  x=1");
}

TEST(ConfigFile, MissingSectionReadsNothingAndStaysAbsent)
{
    const TempFolder dir("cfg");
    WriteBytes(dir.File("t.ini"), "k=v\n");
    ConfigFile ini;
    ASSERT_TRUE(ini.Load(dir.File("t.ini")));
    char prev[256] = "junk";
    // Returns false for a section that does not exist but selects it all the same, and hands back
    // the name selected before, here the empty one.
    EXPECT_FALSE(ini.SetSection("lang:english", prev, sizeof prev));
    EXPECT_STREQ(prev, "");
    std::string value;
    // The lookup does not fall back to the unnamed section, which does hold k.
    EXPECT_FALSE(ini.GetString("k", value));
    EXPECT_EQ(ini.GetKeyCount(), 0u);
    char shortPrev[4];
    // Passing the saved name back restores the earlier selection. The name being left,
    // "lang:english", is cut to three characters and a NUL to fit.
    EXPECT_TRUE(ini.SetSection(prev, shortPrev, sizeof shortPrev));
    EXPECT_STREQ(shortPrev, "lan");
    EXPECT_EQ(ini.GetSection(), "");
    // The one section is the unnamed one; selecting "lang:english" added nothing to the list or to
    // the saved file.
    EXPECT_EQ(ini.GetSectionCount(), 1u);
    ASSERT_TRUE(ini.Save());
    EXPECT_EQ(ReadBytes(dir.File("t.ini")), "k=v\n");
}

TEST(ConfigFile, ListsAndRemovesSectionsAndKeys)
{
    const TempFolder dir("cfg");
    WriteBytes(dir.File("t.ini"), "; header comment\n[mods]\nzubr=english\nother=french\n[B]\nx=1\n");
    ConfigFile ini;
    ASSERT_TRUE(ini.Load(dir.File("t.ini")));
    // The unnamed section holds only a comment: not listed.
    ASSERT_EQ(ini.GetSectionCount(), 2u);
    EXPECT_EQ(ini.GetSectionName(0), "mods");
    EXPECT_EQ(ini.GetSectionName(1), "B");
    // An index past the end gives an empty name, which is also the name of the unnamed section, so
    // loops should go by GetSectionCount.
    EXPECT_EQ(ini.GetSectionName(2), "");

    ini.SetSection("MODS");
    ASSERT_EQ(ini.GetKeyCount(), 2u);
    std::string key, value;
    ASSERT_TRUE(ini.GetKeyAt(1, key, value));
    EXPECT_EQ(key, "other");
    EXPECT_EQ(value, "french");
    EXPECT_FALSE(ini.GetKeyAt(2, key, value));

    EXPECT_TRUE(ini.RemoveSection("b"));
    EXPECT_FALSE(ini.RemoveSection("b"));
    ini.SetSection("");
    // With a key in it the unnamed section is now listed, and comes first. The count is 2 again
    // because [B] has gone. The key lands below the header comment and above [mods], since after
    // that header it would belong to mods.
    ini.SetString("top", "1");
    ASSERT_EQ(ini.GetSectionCount(), 2u);
    EXPECT_EQ(ini.GetSectionName(0), "");
    ASSERT_TRUE(ini.Save());
    EXPECT_EQ(ReadBytes(dir.File("t.ini")), "; header comment\ntop=1\n[mods]\nzubr=english\nother=french\n");
}

TEST(ConfigFile, FailedSaveLeavesTheOldFile)
{
    const TempFolder dir("cfg");
    const std::string path = dir.File("Local.ini");
    WriteBytes(path, "[global]\nk=old\n");
    ConfigFile ini;
    ASSERT_TRUE(ini.Load(path));
    ini.SetSection("global");
    ini.SetString("k", "new");
    // The temporary file cannot be created: a folder is in its way.
    stdfs::create_directory(path + ".tmp");
    // Must exist before Save, so that it receives the line that Save logs.
    db::CaptureSink capture;
    EXPECT_FALSE(ini.Save());
    // The line says why, in the system's words.
    EXPECT_TRUE(
        capture.Contains("CONFIG -- Failed to save '" + path + "': cannot create the temporary file: Is a directory"))
        << capture.Texts().back();
    // New text goes to the ".tmp" file first, so a failure there leaves the real file as it was.
    EXPECT_EQ(ReadBytes(path), "[global]\nk=old\n");
    stdfs::remove(path + ".tmp");
    // The edit survived the failed attempt, so saving again is enough once the obstacle has gone.
    EXPECT_TRUE(ini.Save());
    EXPECT_EQ(ReadBytes(path), "[global]\nk=new\n");
    EXPECT_FALSE(stdfs::exists(path + ".tmp"));
    EXPECT_FALSE(ini.Save(dir.File("no/such/folder/x.ini")));
}

TEST(ConfigFile, LoadReplacesContent)
{
    const TempFolder dir("cfg");
    WriteBytes(dir.File("a.ini"), "[a]\nk=1\n");
    ConfigFile ini;
    ASSERT_TRUE(ini.Load(dir.File("a.ini")));
    ini.SetSection("a");
    // A failed Load also empties the object and resets the selection, so nothing from a.ini can be
    // mistaken for the content of nope.ini.
    EXPECT_FALSE(ini.Load(dir.File("nope.ini")));
    EXPECT_EQ(ini.GetSectionCount(), 0u);
    EXPECT_EQ(ini.GetSection(), "");
    EXPECT_FALSE(ini.Load(dir.File(""))); // a folder
}

} // namespace
