/*
 * Loads configurations from a temporary folder and checks what can be read from them, what is
 * written back and what is logged when a file is missing or damaged. The usual path is to write
 * the ini files, call LoadConfigFiles, read through AppConfig's static functions and unload.
 * Local.ini is compared only after UnloadConfigFiles, because changed values reach the disk there.
 * The configuration, the working folder, the crash record path and the command line options are
 * global to the process, so tests that change them also put them back. The last test covers the
 * splitting of command lines and needs no configuration.
 */
#include "Src/GameSetup/AppConfig.h"

#include "Engine/Debug/Debug.h"
#include "Engine/Plat/Options.h"
#include "Engine/TestSupport/TempFolder.h"
#include "Src/GameSetup/AppSystemCommand.h"
#include "Src/GameSetup/DamagedFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace {

namespace stdfs = std::filesystem;
using namespace std::string_literals;

// The same keys carry different values per section, so a result tells which section answered:
// max_chatlines is 10 at the top and 25 in "lang:english", while consoleFont is missing at the top
// and differs in the two named sections.
const char* const kQuon = "consoleKey=F12\n"
                          "max_chatlines=10\n"
                          "[lang:english]\n"
                          "consoleFont=Mono_12\n"
                          "max_chatlines=25\n"
                          "distributionID=1234\n"
                          "[other]\n"
                          "consoleFont=Wrong_10\n";

// The value of "lang" selects the section "[lang:english]" of Quon.ini for the fallback lookups.
const char* const kRegions = "lang=english\n"
                             "UseTextureGlyphs=true\n"
                             "[mods]\n"
                             "zubr=english\n";

// A configuration folder of its own per test; the configuration is unloaded
// again whatever the test did.
class AppConfigTest : public ::testing::Test {
protected:
    // Runs before m_folder is destroyed, so a Local.ini saved here still has its folder. Many
    // tests have unloaded already, so a second unload must do no harm.
    void TearDown() override { UnloadConfigFiles(); }

    std::string Path(const char* file) const { return m_folder.File(file); }
    void Write(const char* file, const std::string& text) const { m_folder.Write(file, text); }
    std::string Read(const char* file) const { return m_folder.Read(file); }
    void WriteRequired() const
    {
        Write("Quon.ini", kQuon);
        Write("Regions.ini", kRegions);
    }
    std::string Folder() const { return m_dir.string(); }

    TempFolder m_folder{"appcfg"};
    // Initialised from m_folder, so it has to stay declared after it.
    const stdfs::path m_dir = m_folder.Path();
};

// A lookup asks the current section first and then "lang:" plus the language, and must leave the
// product ini's current section as it found it.
TEST_F(AppConfigTest, LanguageFallbackLeavesTheCurrentSection)
{
    WriteRequired();
    ASSERT_TRUE(LoadConfigFiles(Folder()));
    ASSERT_NE(AppConfig::Instance(), nullptr);
    EXPECT_STREQ(AppConfig::GetLanguage(), "english");
    EXPECT_STREQ(AppConfig::GetVersionString(), "1.3.3107442");

    char buf[256];
    int value = 0;
    // Current (unnamed) section first...
    ASSERT_TRUE(AppConfig::GetStringLang("consoleKey", buf, sizeof buf));
    EXPECT_STREQ(buf, "F12");
    EXPECT_TRUE(AppConfig::GetIntLang("max_chatlines", value));
    EXPECT_EQ(value, 10);
    // ... then "lang:english".
    ASSERT_TRUE(AppConfig::GetStringLang("consoleFont", buf, sizeof buf));
    EXPECT_STREQ(buf, "Mono_12");
    EXPECT_TRUE(AppConfig::GetIntLang("distributionID", value));
    EXPECT_EQ(value, 1234);
    // The two values just found came from "lang:english". Were that section still current, the
    // next lookup would start there instead of at the top.
    EXPECT_EQ(AppConfig::GetProductIni()->GetSection(), "");

    // The preset -1 shows that a failed lookup leaves the output value alone.
    value = -1;
    EXPECT_FALSE(AppConfig::GetIntLang("roomsUrlZUBR", value));
    EXPECT_EQ(value, -1);

    // From another current section the fallback returns to that one.
    ConfigFile& product = *AppConfig::GetProductIni();
    // "[other]" has a consoleFont of its own, which therefore wins over Mono_12. It has no
    // max_chatlines, so the answer is 25 from "lang:english" and not 10 from the unnamed section.
    product.SetSection("other");
    ASSERT_TRUE(AppConfig::GetStringLang("consoleFont", buf, sizeof buf));
    EXPECT_STREQ(buf, "Wrong_10");
    EXPECT_TRUE(AppConfig::GetIntLang("max_chatlines", value));
    EXPECT_EQ(value, 25);
    EXPECT_EQ(product.GetSection(), "other");
    // The three are the unnamed section, "lang:english" and "other".
    EXPECT_EQ(product.GetSectionCount(), 3u); // the lookups created nothing

    // Once unloaded, the accessors answer with null, false or an empty string, so callers may
    // still ask.
    UnloadConfigFiles();
    EXPECT_EQ(AppConfig::Instance(), nullptr);
    EXPECT_EQ(AppConfig::GetLocalIni(), nullptr);
    EXPECT_FALSE(AppConfig::GetStringLang("consoleKey", buf, sizeof buf));
    EXPECT_STREQ(AppConfig::GetLanguage(), "");
}

// Local.ini is read and written through its "global" section, whose name is matched without regard
// to case: "[Global]" is reused and gets the new key at its own end, before "[extra]". Where there
// is no such section, "[global]" is appended after everything else. Keys above the first section
// do not count as global, hence the -1 for "top-level keys".
TEST_F(AppConfigTest, LocalIniKeepsEverySectionAndWritesToGlobal)
{
    struct Case {
        const char* name;
        const char* local; // null: no Local.ini
        const char* saved;
        int screenwidth; // -1: not readable from [global]
    };
    const Case cases[] = {
        {"Global and extra", "[Global]\nscreenwidth=800\n[extra]\nx=1\n",
         "[Global]\nscreenwidth=800\ntotal_matches=3\n[extra]\nx=1\n", 800},
        {"only user", "[user]\nscreenwidth=640\n", "[user]\nscreenwidth=640\n[global]\ntotal_matches=3\n", -1},
        {"top-level keys", "screenwidth=1\n", "screenwidth=1\n[global]\ntotal_matches=3\n", -1},
        {"missing", nullptr, "[global]\ntotal_matches=3\n", -1},
    };
    WriteRequired();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The unload of the previous round wrote a Local.ini, which the "missing" case would
        // otherwise read. Removing a file that does not exist is not an error.
        stdfs::remove(Path("Local.ini"));
        if (c.local) Write("Local.ini", c.local);
        ASSERT_TRUE(LoadConfigFiles(Folder()));
        ConfigFile* local = AppConfig::GetLocalIni();
        ASSERT_NE(local, nullptr);
        // The result of GetInt is not checked; -1 remains when the key is not found.
        int width = -1;
        local->GetInt("screenwidth", width);
        EXPECT_EQ(width, c.screenwidth);
        local->SetInt("total_matches", 3);
        UnloadConfigFiles();
        EXPECT_EQ(Read("Local.ini"), c.saved);
    }
}

// A failed load logs one line, leaves no instance behind and does not touch Local.ini.
TEST_F(AppConfigTest, MissingRequiredFilesFailWithTheirLineAndKeepNothing)
{
    struct Case {
        const char* name;
        const char* quon;    // null: missing
        const char* regions; // null: missing
        const char* line;
    };
    // The last case does have a "lang" key, but under "[mods]", where it does not count.
    const Case cases[] = {
        {"no product ini", nullptr, kRegions, "GAME -- Failed to load 'Quon.ini'"},
        {"no regions ini", kQuon, nullptr, "GAME -- Failed to load 'Regions.ini'"},
        {"no lang", kQuon, "Lang_Code=en\n[mods]\nlang=english\n",
         "GAME -- Failed to load 'Regions.ini', missing 'lang'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both files go first, so that one left by the previous case cannot stand in for the one
        // that should be missing.
        stdfs::remove(Path("Quon.ini"));
        stdfs::remove(Path("Regions.ini"));
        if (c.quon) Write("Quon.ini", c.quon);
        if (c.regions) Write("Regions.ini", c.regions);
        Write("Local.ini", "[global]\nkeep=1\n");

        // A new sink for each case, so the count covers this load alone.
        db::CaptureSink capture;
        EXPECT_FALSE(LoadConfigFiles(Folder()));
        EXPECT_EQ(capture.Count(c.line), 1u);
        EXPECT_EQ(AppConfig::Instance(), nullptr);
        EXPECT_EQ(AppConfig::GetProductIni(), nullptr);
        EXPECT_EQ(Read("Local.ini"), "[global]\nkeep=1\n");
    }
}

// The flag is on by default: "False", "0" and a missing line all leave it on, and just the
// lower-case word turns it off.
TEST_F(AppConfigTest, OnlyExactLowerCaseFalseClearsTextureGlyphs)
{
    struct Case {
        const char* line;
        bool expected;
    };
    const Case cases[] = {
        {"UseTextureGlyphs=false\n", false}, {"UseTextureGlyphs = false \n", false}, // the ini trims values
        {"UseTextureGlyphs=False\n", true},  {"UseTextureGlyphs=FALSE\n", true},
        {"UseTextureGlyphs=0\n", true},      {"", true},
    };
    Write("Quon.ini", kQuon);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Write("Regions.ini", std::string("lang=english\n") + c.line);
        ASSERT_TRUE(LoadConfigFiles(Folder()));
        EXPECT_EQ(AppConfig::GetUseTextureGlyphs(), c.expected);
        UnloadConfigFiles();
    }
}

// A crash report written while the configuration is loaded names the language and the three ini
// files; one written after the unload must no longer list the files.
TEST_F(AppConfigTest, CrashReportsCarryLocaleAndFilesWhileLoaded)
{
    WriteRequired();
    Write("Local.ini", "[global]\n");
    const std::string record = Path("crash.txt");
    const std::string previousRecord = db::GetCrashRecordPath();
    db::SetCrashRecordPath(record);

    ASSERT_TRUE(LoadConfigFiles(Folder()));
    dbCrashRunBugReport("loaded", "", true);
    UnloadConfigFiles();
    dbCrashRunBugReport("unloaded", "", true);
    // Restored before the record is examined, so a failing ASSERT below cannot leave later tests
    // writing to this folder.
    db::SetCrashRecordPath(previousRecord);

    const std::string text = Read("crash.txt");
    // Both reports end up in the same record. Cutting it at the second heading keeps the
    // attachment lines of the first report from counting for the second.
    const size_t split = text.find("=== unloaded ===");
    // Needed before the cuts below: substr throws when it is given npos as its start.
    ASSERT_NE(split, std::string::npos);
    const std::string loaded = text.substr(0, split);
    const std::string unloaded = text.substr(split);
    EXPECT_NE(loaded.find("locale: english"), std::string::npos);
    for (const char* file : {"Quon.ini", "Regions.ini", "Local.ini"}) {
        // The line end belongs to the pattern, so a longer path that merely begins the same way
        // does not match.
        const std::string line = "attachment: " + Path(file) + "\n";
        EXPECT_NE(loaded.find(line), std::string::npos) << file;
        EXPECT_EQ(unloaded.find(line), std::string::npos) << file;
    }
}

// A Local.ini that cannot be read does not stop the load. The tests get an ini they can set values
// in, but the unload must not write it out.
TEST_F(AppConfigTest, UnreadableLocalIniIsNeverOverwritten)
{
    WriteRequired();
    stdfs::create_directory(Path("Local.ini")); // exists, cannot be read as a file
    db::CaptureSink capture;
    ASSERT_TRUE(LoadConfigFiles(Folder()));
    EXPECT_TRUE(capture.Contains("GAME -- Could not read 'Local.ini'; it will not be overwritten"));
    AppConfig::GetLocalIni()->SetInt("total_matches", 1);
    UnloadConfigFiles();
    EXPECT_TRUE(stdfs::is_directory(Path("Local.ini")));
}

// Two kinds of damage are tried: control bytes with a NUL among them, and text that breaks off in
// the middle of a key without a line end. Either way the file is moved aside unchanged and the
// unload writes a new one holding only what was set since.
TEST_F(AppConfigTest, DamagedLocalIniIsKeptAsideAndWrittenFresh)
{
    WriteRequired();
    const std::string local = Path("Local.ini");
    // Two damages in a row: the second copy does not replace the first.
    const std::string damaged[] = {"\x01\x02garbage\0\n[global]\nscreenwidth=800\n"s,
                                   "[global]\nscreenwidth=640\nscreenhei"};
    // The first copy is named ".damaged", the next ".damaged.2"; numbering starts at 2.
    const std::string kept[] = {local + ".damaged", local + ".damaged.2"};
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        Write("Local.ini", damaged[i]);
        db::CaptureSink capture;
        ASSERT_TRUE(LoadConfigFiles(Folder()));
        EXPECT_EQ(capture.Count("GAME -- '" + local + "' is damaged; kept it as '" + kept[i] +
                                "' and a fresh file takes its place"),
                  1u);
        int width = -1;
        EXPECT_FALSE(AppConfig::GetLocalIni()->GetInt("screenwidth", width)); // nothing read from the damage
        AppConfig::GetLocalIni()->SetInt("total_matches", 3);
        UnloadConfigFiles();
        EXPECT_EQ(Read("Local.ini"), "[global]\ntotal_matches=3\n");
    }
    EXPECT_EQ(m_folder.Read("Local.ini.damaged"), damaged[0]);
    EXPECT_EQ(m_folder.Read("Local.ini.damaged.2"), damaged[1]);

    // With no free name left the damaged file stays and is not written over.
    for (size_t n = 3; n <= kMaxDamagedCopies; ++n) Write(("Local.ini.damaged." + std::to_string(n)).c_str(), "");
    // The rounds above took ".damaged" and ".damaged.2", and the loop filled the numbers from 3 to
    // kMaxDamagedCopies, so this load has no name left to move the file to.
    Write("Local.ini", damaged[1]);
    db::CaptureSink capture;
    ASSERT_TRUE(LoadConfigFiles(Folder()));
    EXPECT_TRUE(
        capture.Contains("GAME -- '" + local + "' is damaged and could not be kept aside; it will not be overwritten"));
    AppConfig::GetLocalIni()->SetInt("total_matches", 3);
    UnloadConfigFiles();
    EXPECT_EQ(Read("Local.ini"), damaged[1]);
    EXPECT_EQ(m_folder.Read("Local.ini.damaged"), damaged[0]);
}

TEST_F(AppConfigTest, WorkingFolderIsTheDefault)
{
    WriteRequired();
    const stdfs::path previous = stdfs::current_path();
    stdfs::current_path(m_dir);
    // Kept in a variable rather than asserted, because an ASSERT would return before the working
    // folder is put back.
    const bool loaded = LoadConfigFiles();
    UnloadConfigFiles();
    stdfs::current_path(previous);
    EXPECT_TRUE(loaded);
    // Nothing was set, yet the unload creates the file with an empty "[global]" section.
    EXPECT_EQ(Read("Local.ini"), "[global]\n");
}

TEST_F(AppConfigTest, ShippedDataLoads)
{
    // Copies, so that the unload does not rewrite the checked-in Local.ini.
    const stdfs::path data = (stdfs::path(GRAVETIDE_TEST_DATA) / ".." / ".." / ".." / ".." / "Data").lexically_normal();
    // copy_file throws when a source is missing, so the test also fails if one of the three is no
    // longer shipped.
    for (const char* file : {"Quon.ini", "Regions.ini", "Local.ini"}) stdfs::copy_file(data / file, m_dir / file);
    ASSERT_TRUE(LoadConfigFiles(Folder()));
    EXPECT_STREQ(AppConfig::GetLanguage(), "english");
    EXPECT_TRUE(AppConfig::GetUseTextureGlyphs());

    // The "Console" step needs both keys.
    char buf[256];
    EXPECT_TRUE(AppConfig::GetStringLang("consoleKey", buf, sizeof buf));
    EXPECT_TRUE(AppConfig::GetStringLang("consoleFont", buf, sizeof buf));

    ConfigFile& regions = *AppConfig::GetRegionsIni();
    // GetKeyCount and GetKeyAt work on the current section, so "mods" has to be selected first.
    regions.SetSection("mods");
    std::string mod, language;
    ASSERT_EQ(regions.GetKeyCount(), 1u);
    ASSERT_TRUE(regions.GetKeyAt(0, mod, language));
    EXPECT_EQ(mod, "zubr");
    EXPECT_EQ(language, "english");

    int width = 0;
    std::string device;
    EXPECT_TRUE(AppConfig::GetLocalIni()->GetInt("screenwidth", width));
    EXPECT_TRUE(AppConfig::GetLocalIni()->GetString("screendevice", device));
    EXPECT_EQ(device, "Null");
}

} // namespace

namespace {

// Takes the list by value to put the program name in front, where argv[0] belongs: {"-nogtool"}
// becomes {"gravetide", "-nogtool"} with a count of 2. The options are global, so a test that
// calls this ends with Options::Shutdown.
void SetOptions(std::vector<const char*> argv)
{
    argv.insert(argv.begin(), "gravetide");
    Plat::Options::SetCommandLine(static_cast<int>(argv.size()), const_cast<char**>(argv.data()));
    Plat::Options::Setup();
}

// Without a Local.ini the step tries to start the graphics tool, returns false and leaves nothing
// loaded. With "-nogtool" the same folder loads.
TEST_F(AppConfigTest, ConfigStepWithoutLocalIniStartsTheGraphicsToolAndFails)
{
    WriteRequired();
    const stdfs::path previous = stdfs::current_path();
    stdfs::current_path(m_dir);
    // Spans both steps, so the count of 1 below also shows that the second step did not try to
    // start the tool.
    db::CaptureSink capture;

    SetOptions({});
    const bool withoutTool = LoadConfigStep();
    // Has to be sampled here, as the second step does load the configuration.
    const bool configLoaded = AppConfig::Instance() != nullptr;
    SetOptions({"-nogtool"});
    const bool withNoGTool = LoadConfigStep();
    stdfs::current_path(previous);
    // Saved where it was read, not in the folder the process is in now.
    UnloadConfigFiles();
    EXPECT_TRUE(stdfs::exists(m_dir / "Local.ini"));
    EXPECT_FALSE(stdfs::exists(previous / "Local.ini"));
    Plat::Options::Shutdown();

    EXPECT_FALSE(withoutTool);
    EXPECT_FALSE(configLoaded);
    EXPECT_TRUE(capture.Contains("APP -- Exiting to open Graphics config tool"));
    // No helper beside the test program: the start fails and says so.
    EXPECT_EQ(
        capture.Count("APP -- Error executing syscmd GraphicsConfig.exe -rungamevk through dlltie.dll (errcode:2)"),
        1u);
    EXPECT_TRUE(withNoGTool);
}

TEST(AppSystemCommand, SplitsWordsAndQuotedGroups)
{
    struct Case {
        const char* text;
        std::vector<std::string> words;
    };
    // Runs of blanks separate words; quotes keep blanks inside a word and are dropped themselves.
    // An empty pair of quotes is one empty word, while empty text gives none. ";" is an ordinary
    // character, since no shell is involved.
    const Case cases[] = {
        {"GraphicsConfig.exe -rungamevk", {"GraphicsConfig.exe", "-rungamevk"}},
        {"  a   b ", {"a", "b"}},
        {"patch \"C:/Program Files/x\" -q", {"patch", "C:/Program Files/x", "-q"}},
        {"a; rm -rf /", {"a;", "rm", "-rf", "/"}},
        {"\"\"", {""}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(SplitCommandLine(c.text), c.words);
    }
}

} // namespace
