/*
 * Tests ModInterface against real module files and folders that the fixture writes to disk. Files
 * are written first, then Create sets the language and the manager scans the folder, after which
 * FindMod and GetModList answer from what it accepted. InitMod goes further and mounts one mod's
 * folders and archives, loads its strings and starts its rules, and ShutdownMod takes all that
 * down again. Results are read from the list, from captured trace lines and through path aliases
 * such as "Data:", while a recording archive service shows which archives were asked for.
 */
#include "Src/GameSetup/ModInterface.h"

#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/FilePath.h"
#include "Engine/Loc/Localizer.h"
#include "Engine/TestSupport/LogCapture.h"
#include "Engine/Util/ConfigFile.h"
#include "Engine/Win/DynamicLibrary.h"
#include "Src/GameSetup/AppInitMod.h"
#include "Src/GameSetup/tests/ModTestFixture.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <string>
#include <utility>
#include <vector>

namespace {

std::string ReadAliased(const char* path)
{
    ByteStreamProxy stream = FilePath::OpenStream(path, FilePath::Mode_Read);
    if (!stream) return "<none>";
    // The string gets its full size first, because Read copies straight into its buffer.
    std::string text(static_cast<size_t>(stream->GetLength()), '\0');
    stream->Read(text.data(), text.size());
    return text;
}

// Records what the mod manager asks of the archive manager.
class RecordingArchives : public ModArchiveService {
public:
    struct Mapping {
        std::string path;
        std::string name;
        // Stays 0 from loading until MapArchiveFilePath fills it in.
        int priority;
    };
    int32_t LoadArchive(const char* path, const char* name) override
    {
        // A path containing "missing" plays the archive that cannot be loaded. It is not recorded,
        // so it uses up no id.
        if (std::string(path).find("missing") != std::string::npos) return InvalidArchiveID;
        loaded.push_back({path, name, 0});
        // The id is the size after adding, so ids start at 1 and follow the load order.
        return static_cast<int32_t>(loaded.size());
    }
    bool MapArchiveFilePath(int32_t id, int priority) override
    {
        // Turns the id back into an index. Only ids handed out by LoadArchive may come in, since
        // nothing checks the range.
        loaded[id - 1].priority = priority;
        return true;
    }
    bool UnLoadArchive(int32_t id) override
    {
        // Only the id is noted. The loaded list stays whole, so it can still be compared after a
        // shutdown.
        unloaded.push_back(id);
        return true;
    }
    std::vector<Mapping> loaded;
    std::vector<int32_t> unloaded;
};

// ---------------------------------------------------------------------------
// Scanning the module files

TEST_F(ModTest, ScanAcceptsGoodModulesAndSkipsBrokenOrUnsafeOnes)
{
    // The one mod folder that exists. Nearly all cases name it, so a refusal there comes from the
    // fault under test and not from a missing folder.
    MakeFolder("ModGood");
    // 31 characters is the longest stem accepted, and 32 is the first one refused.
    const std::string stem31(31, 'm');
    const std::string stem32(32, 'm');
    struct Case {
        std::string file;
        std::string text;
        bool accepted;
        std::string line; // expected trace line (prefix) for a refused file
    };
    // Each refused file carries one fault, so its trace line can be matched to a single cause. The
    // long library name has 28 letters, which the added ".dll" brings to 32 characters.
    const std::vector<Case> cases = {
        {"good.module", ModuleText("Zubr", "ModGood"), true, ""},
        {stem31 + ".module", ModuleText("Zubr", "ModGood"), true, ""},
        {stem32 + ".module", ModuleText("Zubr", "ModGood"), false,
         "MOD -- (mod manager) Mod filename is too long! (max 31 chars)"},
        {"noversion.module", "UIName=x\nDescription=d\nDllName=Zubr\nPlayable=1\nModFolder=ModGood\n", false,
         "MOD -- (mod manager) Failed to read field from MOD definition file 'noversion.module'"},
        {"noplayable.module", "UIName=x\nDescription=d\nDllName=Zubr\nModFolder=ModGood\nModVersion=1\n", false,
         "MOD -- (mod manager) Failed to read field from MOD definition file 'noplayable.module'"},
        {"badversion.module", ModuleText("TestRulesBadVersion", "ModGood"), false,
         "MOD Manager -- Dll Interface Version does not match.  Exe needs version 3.1 and Dll is version 3.0 for "
         "MOD definition file 'badversion.module'"},
        {"noexport.module", ModuleText("TestRulesNoExport", "ModGood"), false,
         "MOD Manager -- Invalid DLL for MOD definition file 'noexport.module'!"},
        {"nolib.module", ModuleText("NoSuchRules", "ModGood"), false,
         "MOD -- (mod manager) Failed to load mod dll 'NoSuchRules.dll' from MOD definition file 'nolib.module' ("},
        {"nofolder.module", ModuleText("Zubr", "Missing"), false,
         "MOD -- (mod manager) Mod folder 'Missing' does not exist."},
        {"dllup.module", ModuleText("../Zubr", "ModGood"), false, "MOD -- (mod manager) Unsafe library name '../Zubr'"},
        {"dllabs.module", ModuleText("/tmp/Zubr", "ModGood"), false,
         "MOD -- (mod manager) Unsafe library name '/tmp/Zubr'"},
        {"dllsep.module", ModuleText("sub\\Zubr", "ModGood"), false,
         "MOD -- (mod manager) Unsafe library name 'sub\\Zubr'"},
        {"dlllong.module", ModuleText(std::string(28, 'z'), "ModGood"), false,
         "MOD -- (mod manager) Library name '" + std::string(28, 'z') + "' is too long"},
        {"folderup.module", ModuleText("Zubr", "..\\outside"), false,
         "MOD -- (mod manager) Unsafe path '..\\outside' in MOD definition file 'folderup.module'"},
        {"folderabs.module", ModuleText("Zubr", "/tmp"), false, "MOD -- (mod manager) Unsafe path '/tmp'"},
        {"dataup.module", ModuleText("Zubr", "ModGood", "DataFolder.1=Data\\..\\..\\etc\n"), false,
         "MOD -- (mod manager) Unsafe path 'Data\\..\\..\\etc' in MOD definition file 'dataup.module'"},
        {"archabs.module", ModuleText("Zubr", "ModGood", "ArchiveFile.1=/etc/passwd\n"), false,
         "MOD -- (mod manager) Unsafe path '/etc/passwd'"},
    };
    // All files are in place before the scan, so the good ones also show that a refused neighbour
    // does not stop it.
    for (const Case& c : cases) Write(c.file, c.text);

    // The sink has to exist before Create, because the refusals are traced during the scan.
    db::CaptureSink sink;
    ModInterface::Create("english", {});
    ModInterface& mods = *ModInterface::Instance();
    const std::vector<ModInfo>& list = mods.GetModList();

    size_t acceptedCount = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Cuts off the seven characters of ".module", since mods are looked up by the bare stem.
        const std::string stem = c.file.substr(0, c.file.size() - 7);
        EXPECT_EQ(mods.FindMod(stem.c_str()) != nullptr, c.accepted);
        if (c.accepted) ++acceptedCount;
        if (!c.accepted) {
            // Only the start of the line is compared. The line for a library that fails to load,
            // for example, goes on after the bracket with text this test does not fix.
            EXPECT_TRUE(HasLineStarting(sink, c.line)) << c.line;
        }
    }
    // Catches entries that match no case, which the lookups by name above would not notice.
    EXPECT_EQ(list.size(), acceptedCount);

    // Lookup ignores case, while the stored name keeps the spelling of the file.
    const ModInfo* good = mods.FindMod("GOOD");
    ASSERT_NE(good, nullptr);
    EXPECT_STREQ(good->Name, "good");
    EXPECT_STREQ(good->Title, "Zubr: Emberfall Rules");
    // The module file says only "Zubr"; the extension is added by the manager.
    EXPECT_STREQ(good->DllName, "Zubr.dll");
    EXPECT_STREQ(good->ModVersion, "2.5");
    EXPECT_STREQ(good->LocaleFolder, "Locale\\english");
    // The texture fields are optional: a module without them is accepted and they stay empty.
    EXPECT_STREQ(good->TextureFE, "");
    EXPECT_STREQ(good->TextureIcon, "");
    EXPECT_EQ(std::u16string(good->UIName), u"Plain Name");
}

TEST_F(ModTest, ModuleListsLocalisedNameAndLanguageOverride)
{
    Write("ModA/Locale/french/a.loc", "30000\tUn nom bien trop long pour le champ du mod\n");
    // The display name "$30000" refers to the string with that id in the mod's own locale files,
    // here the one written to the French folder above.
    Write("moda.module", ModuleText("Zubr", "ModA",
                                    "TextureFE=ModA\\fe.tga\n"
                                    "DataFolder.1=One\nDataFolder.3=Three\n"
                                    "ArchiveFile.1=Arc\nRequiredMod.1=" +
                                        std::string(40, 'r') + "\n",
                                    "$30000"));
    ModLanguageOverride french;
    // The override matches the mod regardless of case. It beats the "english" given to Create, so
    // both the locale folder and the display name come out French.
    std::snprintf(french.ModName, sizeof french.ModName, "MODA");
    std::snprintf(french.Language, sizeof french.Language, "french");
    ModInterface::Create("english", {french});

    const ModInfo* mod = ModInterface::Instance()->FindMod("moda");
    ASSERT_NE(mod, nullptr);
    EXPECT_STREQ(mod->LocaleFolder, "Locale\\french");
    // The display name is the localised text, cut to 31 characters.
    EXPECT_EQ(std::u16string(mod->UIName), u"Un nom bien trop long pour le c");
    EXPECT_STREQ(mod->TextureFE, "ModA\\fe.tga");
    // Numbering stops at the first gap.
    EXPECT_EQ(mod->DataFolders, std::vector<std::string>{"One"});
    EXPECT_EQ(mod->ArchiveFiles, std::vector<std::string>{"Arc"});
    // The 40 letters are cut to 32. An overlong name of a required mod is shortened and does not
    // get the module refused.
    EXPECT_EQ(mod->RequiredMods, std::vector<std::string>{std::string(32, 'r')});
    // The string tables were only borrowed for the name.
    EXPECT_FALSE(Localizer::HasString(30000));
}

TEST_F(ModTest, LoadingALibraryKeepsTheFloatingPointEnvironment)
{
    MakeFolder("Fp");
    Write("fp.module", ModuleText("TestRulesFp", "Fp"));
    const int rounding = std::fegetround();
    // If the process already rounded toward zero, a library that switched to that mode would go
    // unnoticed, so the comparisons below need another starting mode.
    ASSERT_NE(rounding, FE_TOWARDZERO);
    ModInterface::Create("english", {});
    EXPECT_EQ(ModInterface::Instance()->FindMod("fp"), nullptr); // no interface: refused after loading
    EXPECT_EQ(std::fegetround(), rounding);

    // The error text is optional, and null may be passed for it. The returned module belongs to
    // the caller, who frees it below.
    void* module = ModInterface::LoadLibraryBesideExe("TestRulesFp.dll", nullptr);
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(std::fegetround(), rounding);
    Win::FreeLibrary(module);

    std::string error;
    // A failed load returns null and also fills the error text.
    EXPECT_EQ(ModInterface::LoadLibraryBesideExe("NoSuchLibrary.dll", &error), nullptr);
    EXPECT_FALSE(error.empty());
}

TEST_F(ModTest, EmptyFolderKeepsTheListEmptyAndEveryLookupScansAgain)
{
    ModInterface::Create("english", {});
    ModInterface& mods = *ModInterface::Instance();
    EXPECT_TRUE(mods.GetModList().empty());
    // This lookup finds nothing and leaves the list empty, which is what lets the next one scan
    // the folder again.
    EXPECT_EQ(mods.FindMod("late"), nullptr);

    MakeFolder("Late");
    Write("late.module", ModuleText("Zubr", "Late"));
    // The file was written after Create, so finding it proves that FindMod scanned again.
    EXPECT_NE(mods.FindMod("late"), nullptr);
    // Once found, the list stays: a new file is not seen any more.
    MakeFolder("Later");
    Write("later.module", ModuleText("Zubr", "Later"));
    EXPECT_EQ(mods.FindMod("later"), nullptr);
}

// ---------------------------------------------------------------------------
// Path tokens

TEST_F(ModTest, PathTokensExpandWithTheDetailLevels)
{
    InstallBundledData();
    ModInterface::Create("english", {});
    ModInterface& mods = *ModInterface::Instance();

    // Before any mod start: texture 0, sound 0, model 1.
    EXPECT_EQ(mods.ExpandPathTokens("%TEXTURE-LEVEL%%SOUND-LEVEL%%MODEL-LEVEL%", ""), "FullFullMedium");

    ModDetailLevels levels;
    levels.Texture = 1;
    levels.Sound = 1;
    levels.Model = 0;
    // The levels take effect with the start of a mod. From here texture 1 expands to nothing,
    // sound 1 to "Med" and model 0 to "High".
    ASSERT_TRUE(mods.InitMod("zubr", levels, false, &BlueprintLoaderCallback));

    const char* locale = "Locale\\English";
    // Token names ignore case, and unknown ones vanish. A marker without a partner takes the rest
    // of the text as its name, so "abc%LOCALE" still expands and "abc%xyz" loses its tail. "%%%%"
    // is two empty names and leaves nothing.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Data%LOCALE%\\%MODEL-LEVEL%", "DataLocale\\English\\High"},
        {"a%texture-level%b", "ab"},
        {"%Sound-Level%", "Med"},
        {"x%NOSUCH%y", "xy"},
        {"abc%", "abc"},
        {"abc%LOCALE", "abcLocale\\English"},
        {"abc%xyz", "abc"},
        {"%%%%", ""},
        {"plain\\path", "plain\\path"},
    };
    for (const auto& [path, expected] : cases) EXPECT_EQ(mods.ExpandPathTokens(path, locale), expected) << path;
    // A value holding a marker is not expanded again (it could never end).
    EXPECT_EQ(mods.ExpandPathTokens("%LOCALE%!", "x%LOCALE%"), "x%LOCALE%!");

    levels.Sound = 3;
    levels.Model = 2;
    // A second start is refused while a mod is loaded, so the new levels need a shutdown first.
    ASSERT_TRUE(mods.ShutdownMod());
    ASSERT_TRUE(mods.InitMod("zubr", levels, false, &BlueprintLoaderCallback));
    // Sound level 3 has no folder name and expands to nothing, while model level 2 gives "Low".
    EXPECT_EQ(mods.ExpandPathTokens("[%SOUND-LEVEL%][%MODEL-LEVEL%]", locale), "[][Low]");
}

// ---------------------------------------------------------------------------
// Mounting a mod's archives and folders

TEST_F(ModTest, OwnDataComesBeforeRequiredModsWithFoldersAboveArchives)
{
    InstallBundledData(); // the rules library needs the zubr blueprints
    // The same file name lies in several folders with different text, so the text read back tells
    // which folder was searched first.
    Write("Main/D1/shared.txt", "main-d1");
    Write("Main/D2/only2.txt", "main-d2");
    Write("Main/D2/base-and-d2.txt", "main-d2");
    Write("Main/movies/clip.txt", "main-movie");
    Write("Base/BD/shared.txt", "base");
    Write("Base/BD/base-and-d2.txt", "base");
    Write("Base/BD/only-base.txt", "base");
    // Two details are tried on the way: an archive named with a token and a foreign extension, and
    // a required mod written in capitals although its file is base.module.
    Write("main.module", ModuleText("Zubr", "Main",
                                    "ArchiveFile.1=First\nArchiveFile.2=%LOCALE%\\Second.zip\n"
                                    "DataFolder.1=D1\nDataFolder.2=D2\nRequiredMod.1=BASE\n"));
    // The first archive is the one RecordingArchives refuses, which must neither fail the start
    // nor stop the next archive.
    Write("base.module", ModuleText("Zubr", "Base", "ArchiveFile.1=missing\nArchiveFile.2=Third\nDataFolder.1=BD\n"));

    RecordingArchives archives;
    // Set before the mod starts, so that every archive request of InitMod reaches the recorder.
    ModInterface::SetArchiveService(&archives);
    ModInterface::Create("english", {});
    ModInterface& mods = *ModInterface::Instance();
    // Blueprints come from the bundled zubr folder through a folder of main.
    std::filesystem::copy(m_dir / "Zubr" / "Data", m_dir / "Main" / "D1", std::filesystem::copy_options::recursive);

    db::CaptureSink sink;
    ASSERT_TRUE(mods.InitMod("main", ModDetailLevels(), false, &BlueprintLoaderCallback));

    // Four archives are named and one fails, so three remain, those of the mod itself before those
    // of the mod it requires.
    ASSERT_EQ(archives.loaded.size(), 3u);
    EXPECT_EQ(archives.loaded[0].path, "Main\\First.sga");
    EXPECT_EQ(archives.loaded[0].name, "ModArchive_");
    EXPECT_EQ(archives.loaded[0].priority, 200);
    // The token became the locale folder, and ".zip" was replaced by ".sga".
    EXPECT_EQ(archives.loaded[1].path, "Main\\Locale\\english\\Second.sga");
    EXPECT_EQ(archives.loaded[1].priority, 199);
    EXPECT_EQ(archives.loaded[2].path, "Base\\Third.sga");
    // Priorities fall by one for each archive named, across both mods: 200, 199, 198 for the
    // failed one, then 197.
    EXPECT_EQ(archives.loaded[2].priority, 197); // "missing" took index 2 and failed
    EXPECT_TRUE(sink.Contains("MOD -- Warning: Failed to load archive 'Base\\missing.sga'"));

    // Folders count down from 500 in the same way, D1 at 500, D2 at 499 and BD at 498, so a
    // required mod can add files but not replace those of the main mod.
    EXPECT_EQ(ReadAliased("Data:shared.txt"), "main-d1");      // 500 over 498
    EXPECT_EQ(ReadAliased("Data:base-and-d2.txt"), "main-d2"); // 499 over 498
    EXPECT_EQ(ReadAliased("data:only-base.txt"), "base");
    // The module file does not list this folder; a mod's movies folder gets an alias of its own.
    EXPECT_EQ(ReadAliased("movies:clip.txt"), "main-movie");

    ASSERT_TRUE(mods.ShutdownMod());
    // Archives are released in the order they were loaded, and the failed one never had an id to
    // release.
    EXPECT_EQ(archives.unloaded, (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(ReadAliased("Data:shared.txt"), "<none>");
    EXPECT_EQ(ReadAliased("movies:clip.txt"), "<none>");
    EXPECT_EQ(mods.GetCurrentModInfo(), nullptr);
}

TEST_F(ModTest, MissingRequiredModFailsTheStartAndUndoesIt)
{
    InstallBundledData();
    // A copy of a module that can start plus one unknown requirement, so nothing else can be the
    // cause of the failure.
    Write("needy.module", Read("zubr.module") + "RequiredMod.1=ghost\n");
    ModInterface::Create("english", {});
    ModInterface& mods = *ModInterface::Instance();

    db::CaptureSink sink;
    EXPECT_FALSE(mods.InitMod("needy", ModDetailLevels(), false, &BlueprintLoaderCallback));
    EXPECT_TRUE(sink.Contains("MOD Manager -- Unable to find required MOD 'ghost'!"));
    EXPECT_FALSE(mods.IsModLoaded());
    EXPECT_EQ(mods.GetCurrentModInfo(), nullptr);
    // By the time the missing mod is noticed some steps may be done already, so strings, aliases
    // and the current mod must all be gone again.
    EXPECT_FALSE(Localizer::HasString(30000));
    EXPECT_FALSE(FilePath::HasAliasNamed("data"));
    // The manager is usable again.
    EXPECT_TRUE(mods.InitMod("zubr", ModDetailLevels(), false, &BlueprintLoaderCallback));
}

TEST_F(ModTest, UnknownModAndSecondStartAreRefused)
{
    InstallBundledData();
    ModInterface::Create("english", {});
    ModInterface& mods = *ModInterface::Instance();
    db::CaptureSink sink;
    EXPECT_FALSE(mods.InitMod("nosuch", ModDetailLevels(), false, &BlueprintLoaderCallback));
    EXPECT_EQ(mods.GetCurrentModInfo(), nullptr);
    ASSERT_TRUE(mods.InitMod("Zubr", ModDetailLevels(), false, &BlueprintLoaderCallback));
    // The trace shows the stored name "zubr", although the start was asked for with a capital
    // letter.
    EXPECT_TRUE(sink.Contains("MOD -- Initializing Mod zubr, 1.0"));
    // Even the same mod cannot start twice. The refusal leaves the running one alone, as the check
    // on the current mod below confirms.
    EXPECT_FALSE(mods.InitMod("zubr", ModDetailLevels(), false, &BlueprintLoaderCallback));
    EXPECT_TRUE(sink.Contains("MOD -- Mod DLL already initialized!"));
    EXPECT_STREQ(mods.GetCurrentModInfo()->Name, "zubr");
}

} // namespace
