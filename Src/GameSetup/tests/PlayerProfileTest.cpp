#include "Src/GameSetup/PlayerProfile.h"

#include "Engine/Debug/Debug.h"
#include "Engine/Script/LuaConfigHelpers.h"
#include "Engine/TestSupport/FileSizeLimit.h"
#include "Engine/Util/ConfigFile.h"
#include "Src/GameSetup/DamagedFile.h"
#include "Src/GameSetup/tests/ProfileTestSupport.h"

#include <filesystem>

namespace {

class PlayerProfiles : public ProfileFolderTest {
protected:
    void SetUp() override
    {
        ProfileFolderTest::SetUp();
        Write("data/DefProfile/Schemes/readme.txt", "default scheme folder");
        Write("data/DefProfile/keys.lua", "keys = 1\n");
    }
    std::unique_ptr<PlayerProfileMan> Manager(std::string* mod = nullptr)
    {
        auto man = std::make_unique<PlayerProfileMan>("Profiles", [this, mod] { return mod ? *mod : m_mod; });
        man->EnumerateProfiles();
        return man;
    }
    std::string m_mod = "zubr";
};

class RecordingObserver : public PlayerProfileMan::Observer {
public:
    bool OnProfileLoaded() override
    {
        events += "L";
        return accept;
    }
    void OnProfileSaving() override { events += "S"; }
    void OnProfileUnloading() override { events += "U"; }
    std::string events;
    bool accept = true;
};

TEST_F(PlayerProfiles, NameFileBytes)
{
    EXPECT_EQ(PlayerProfileMan::EncodeNameFile(u"Al"), (std::vector<uint8_t>{0xFF, 0xFE, 'A', 0, 'l', 0, 0}));
    // 25 characters are stored as 20: 2 * 20 + 3 bytes.
    EXPECT_EQ(PlayerProfileMan::EncodeNameFile(u"abcdefghijklmnopqrstuvwxy").size(), 43u);

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool ok;
        std::u16string expected;
    };
    const Case cases[] = {
        {"written form", {0xFF, 0xFE, 'A', 0, 'l', 0, 0}, true, u"Al"},
        {"empty name", {0xFF, 0xFE, 0}, true, u""},
        {"surrogate pair", {0xFF, 0xFE, 0x3D, 0xD8, 0x00, 0xDE, 0}, true, u"\U0001F600"},
        {"no mark", {0xFE, 0xFF, 'A', 0, 0}, false, u""},
        {"empty file", {}, false, u""},
        {"mark only", {0xFF, 0xFE}, false, u""},
        {"cut inside a unit", {0xFF, 0xFE, 'A', 0, 'B'}, false, u""},
        {"no zero byte", {0xFF, 0xFE, 'A', 0, 'B', 0, 'C'}, false, u""},
        {"bytes appended", {0xFF, 0xFE, 'A', 0, 0, 'x', 'y', 'z'}, false, u""},
        {"zero inside", {0xFF, 0xFE, 'A', 0, 0, 0, 'B', 0, 0}, false, u""},
        {"control character", {0xFF, 0xFE, 'A', 0, 0x07, 0, 0}, false, u""},
        {"lone high surrogate", {0xFF, 0xFE, 0x3D, 0xD8, 'A', 0, 0}, false, u""},
        {"lone low surrogate", {0xFF, 0xFE, 0x00, 0xDE, 0}, false, u""},
    };
    std::vector<uint8_t> tooLong = PlayerProfileMan::EncodeNameFile(u"abcdefghijklmnopqrst");
    tooLong.insert(tooLong.end() - 1, {'u', 0}); // 21 units
    char16_t kept[ProfileEntry::kNameSize] = u"kept";
    EXPECT_FALSE(PlayerProfileMan::DecodeNameFile(tooLong.data(), tooLong.size(), kept));
    EXPECT_EQ(std::u16string(kept), u"kept"); // unchanged on failure
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char16_t name[ProfileEntry::kNameSize];
        ASSERT_EQ(PlayerProfileMan::DecodeNameFile(c.bytes.data(), c.bytes.size(), name), c.ok);
        if (c.ok) {
            EXPECT_EQ(std::u16string(name), c.expected);
        }
    }
}

TEST_F(PlayerProfiles, CreateListsAndNumbersAfterDeletion)
{
    auto man = Manager();
    EXPECT_TRUE(Exists("Profiles"));
    EXPECT_EQ(man->GetProfileCount(), 0u);
    ASSERT_TRUE(man->CreateProfile(u"One"));
    ASSERT_TRUE(man->CreateProfile(u"Two"));
    ASSERT_TRUE(man->CreateProfile(u"abcdefghijklmnopqrstuvwxy"));
    EXPECT_FALSE(man->CreateProfile(u"ONE")); // equal without regard to case
    EXPECT_EQ(Read("Profiles/Profile1/name.dat"), std::string("\xFF\xFEO\0n\0e\0\0", 9));

    ASSERT_TRUE(man->DeleteProfile(u"two"));
    EXPECT_FALSE(Exists("Profiles/Profile2"));
    EXPECT_FALSE(man->DeleteProfile(u"nobody"));
    ASSERT_TRUE(man->CreateProfile(u"Four"));
    EXPECT_TRUE(Exists("Profiles/Profile4/name.dat")); // 2 is not reused while 3 exists

    // A folder without a readable name.dat is not listed.
    Write("Profiles/Profile9/playercfg.lua", "x = 1\n");
    WriteBytes("Profiles/Profile8/name.dat", {'n', 0});
    auto again = Manager();
    ASSERT_EQ(again->GetProfileCount(), 3u);
    EXPECT_EQ(std::u16string(again->GetProfileEntry(0).name), u"One");
    EXPECT_EQ(std::u16string(again->GetProfileEntry(1).name), u"abcdefghijklmnopqrst");
    EXPECT_STREQ(again->GetProfileEntry(2).globalFolder, "Profile4");
    EXPECT_THROW(again->GetProfileEntry(3), std::out_of_range);
}

// A name file that is there but does not decode is kept aside, and the next
// profile made takes the folder with a fresh one.
TEST_F(PlayerProfiles, DamagedNameFileIsKeptAsideAndLogged)
{
    const std::string file = (std::filesystem::current_path() / "Profiles/Profile1/name.dat").string();
    const std::vector<uint8_t> damaged[] = {
        {0xFF, 0xFE, 'A', 0, 'l', 0, 0, 'g', 'a', 'r', 'b', 'a', 'g', 'e'}, // bytes appended
        {},                                                                 // empty
        {0x9C, 0x11, 0xF3, 0x00, 0x5A, 0x7E, 0x21},                         // random
    };
    for (const std::vector<uint8_t>& bytes : damaged) {
        SCOPED_TRACE(bytes.size());
        WriteBytes("Profiles/Profile1/name.dat", bytes);
        db::CaptureSink sink;
        auto man = Manager();
        EXPECT_EQ(man->GetProfileCount(), 0u);
        EXPECT_EQ(sink.Count("GAME -- Profile folder 'Profile1' has a damaged name file; the profile is not listed"),
                  1u);
        EXPECT_EQ(sink.Count("GAME -- '" + file + "' is damaged; kept it as '" + file +
                             ".damaged' and a fresh file takes its place"),
                  1u);
        EXPECT_FALSE(Exists("Profiles/Profile1/name.dat"));
        EXPECT_EQ(Read("Profiles/Profile1/name.dat.damaged"), std::string(bytes.begin(), bytes.end()));
        std::filesystem::remove("Profiles/Profile1/name.dat.damaged");
    }

    // One that cannot be kept aside stays as it is; a new profile goes to
    // the next number.
    const std::vector<uint8_t>& appended = damaged[0];
    WriteBytes("Profiles/Profile1/name.dat", appended);
    for (size_t n = 1; n <= kMaxDamagedCopies; ++n) {
        std::string name = "Profiles/Profile1/name.dat.damaged";
        if (n > 1) name.append(".").append(std::to_string(n));
        Write(name, "");
    }
    auto man = Manager();
    EXPECT_EQ(man->GetProfileCount(), 0u);
    ASSERT_TRUE(man->CreateProfile(u"New"));
    EXPECT_STREQ(man->GetProfileEntry(0).globalFolder, "Profile2");
    EXPECT_EQ(Read("Profiles/Profile1/name.dat"), std::string(appended.begin(), appended.end()));

    // Kept aside, the folder still holds what its profile left (its
    // configuration, its saves): a new profile gets a folder of its own and
    // takes nothing over.
    std::filesystem::remove_all("Profiles");
    WriteBytes("Profiles/Profile1/name.dat", appended);
    Write("Profiles/Profile1/playercfg.lua", "favourite = 7\n");
    Write("Profiles/Profile1/zubr/Saves/ford.sav", "saved");
    auto fresh = Manager();
    ASSERT_TRUE(fresh->CreateProfile(u"Al"));
    EXPECT_STREQ(fresh->GetProfileEntry(0).globalFolder, "Profile2");
    EXPECT_EQ(Read("Profiles/Profile2/name.dat"), std::string("\xFF\xFE"
                                                              "A\0l\0\0",
                                                              7));
    EXPECT_FALSE(Exists("Profiles/Profile2/playercfg.lua"));
    ASSERT_TRUE(fresh->SetCurrentProfile(&fresh->GetProfileEntry(0)));
    EXPECT_EQ(fresh->GetCurrentProfile()->GetConfig().GetType("favourite"), LuaConfig::TypeNil);
    fresh->SetCurrentProfile(nullptr);
    EXPECT_EQ(Read("Profiles/Profile1/playercfg.lua"), "favourite = 7\n");
    EXPECT_EQ(Read("Profiles/Profile1/zubr/Saves/ford.sav"), "saved");
    EXPECT_EQ(Read("Profiles/Profile1/name.dat.damaged"), std::string(appended.begin(), appended.end()));
}

// A profile that cannot be made, or saved, says so with the system's reason
// and leaves nothing half-made behind. (A read-only folder is not testable
// with the rights the tests may run with: a file in the way and a file-size
// limit stand for it and for a full disk.)
TEST_F(PlayerProfiles, FailedCreatesAndSavesSayWhy)
{
    auto man = Manager();
    const std::string profiles = (std::filesystem::current_path() / "Profiles").string();
    // A file where the profile's folder would go is no free number: the
    // next one is taken.
    Write("Profiles/Profile1", "not a folder");
    ASSERT_TRUE(man->CreateProfile(u"One"));
    EXPECT_STREQ(man->GetProfileEntry(0).globalFolder, "Profile2");

    // A full disk while saving: the profile's line names the profile and
    // the system's reason, and the old file stays.
    ASSERT_TRUE(man->SetCurrentProfile(&man->GetProfileEntry(0)));
    ASSERT_TRUE(man->GetCurrentProfile()->Save());
    const std::string before = Read("Profiles/Profile2/playercfg.lua");
    LCSetString(man->GetCurrentProfile()->GetConfig(), "note", std::string(4096, 'x'));
    {
        const FileSizeLimit limit(1024);
        db::CaptureSink sink;
        EXPECT_FALSE(man->GetCurrentProfile()->Save());
        EXPECT_TRUE(sink.Contains("LUA -- SaveLua cannot write 'globalplayer:playercfg.lua': cannot write the "
                                  "temporary file: File too large"))
            << testing::PrintToString(sink.Texts());
        EXPECT_TRUE(sink.Contains("GAME -- Failed to save player profile One: cannot write the temporary file: "
                                  "File too large"));
    }
    EXPECT_EQ(Read("Profiles/Profile2/playercfg.lua"), before);
    EXPECT_FALSE(Exists("Profiles/Profile2/playercfg.lua.tmp"));
    man->UnloadProfile();

    // A name file that cannot be written (a full disk): the folder made for
    // it goes again.
    {
        const FileSizeLimit limit(4);
        db::CaptureSink sink;
        EXPECT_FALSE(man->CreateProfile(u"Two"));
        EXPECT_TRUE(sink.Contains("GAME -- Failed to create player profile Two: cannot write '" + profiles +
                                  "/Profile3/name.dat': cannot write the temporary file: File too large"))
            << testing::PrintToString(sink.Texts());
    }
    EXPECT_FALSE(Exists("Profiles/Profile3"));

    // No folder can be made below a file.
    std::filesystem::remove_all("Profiles");
    Write("Profiles", "not a folder");
    {
        db::CaptureSink sink;
        EXPECT_FALSE(man->CreateProfile(u"Two"));
        EXPECT_TRUE(sink.Contains("GAME -- Failed to create player profile Two: cannot make the folder '" + profiles +
                                  "/Profile3': Not a directory"))
            << testing::PrintToString(sink.Texts());
    }
    EXPECT_EQ(man->GetProfileCount(), 1u);
}

TEST_F(PlayerProfiles, DeleteReportsAFolderThatStays)
{
    namespace stdfs = std::filesystem;
    auto man = Manager();
    // A profile whose folder was replaced by a file cannot be listed for
    // deletion: failure, and the entry goes.
    ASSERT_TRUE(man->CreateProfile(u"Gone"));
    stdfs::remove_all(m_dir / "Profiles/Profile1");
    Write("Profiles/Profile1", "not a folder");
    EXPECT_FALSE(man->DeleteProfile(u"Gone"));
    EXPECT_EQ(man->GetProfileCount(), 0u);
}

TEST_F(PlayerProfiles, DeleteReportsAFolderItMayNotEmpty)
{
    namespace stdfs = std::filesystem;
    auto man = Manager();
    ASSERT_TRUE(man->CreateProfile(u"Locked"));
    Write("Profiles/Profile1/sub/file.txt", "x");
    // A folder we may not change cannot be emptied.
    stdfs::permissions(m_dir / "Profiles/Profile1/sub", stdfs::perms::owner_write, stdfs::perm_options::remove);
    const bool canStillWrite = [&] {
        std::ofstream probe(m_dir / "Profiles/Profile1/sub/probe");
        return bool(probe);
    }();
    if (canStillWrite) {
        stdfs::permissions(m_dir / "Profiles/Profile1/sub", stdfs::perms::owner_all);
        GTEST_SKIP() << "running with rights that ignore folder permissions";
    }
    EXPECT_FALSE(man->DeleteProfile(u"Locked"));
    EXPECT_EQ(man->GetProfileCount(), 0u); // the entry goes all the same
    stdfs::permissions(m_dir / "Profiles/Profile1/sub", stdfs::perms::owner_all);
}

TEST_F(PlayerProfiles, LoadSwitchSaveAndObservers)
{
    auto man = Manager();
    RecordingObserver observer;
    man->AddObserver(&observer);
    man->AddObserver(&observer);
    ASSERT_TRUE(man->CreateProfile(u"One"));
    ASSERT_TRUE(man->CreateProfile(u"Two"));

    {
        // A new profile has no settings file yet: nothing is wrong, nothing is said.
        db::CaptureSink fresh;
        ASSERT_TRUE(man->SetCurrentProfile(&man->GetProfileEntry(0)));
        for (const std::string& line : fresh.Texts()) EXPECT_EQ(line.find("Failed to load"), std::string::npos) << line;
    }
    EXPECT_EQ(observer.events, "L");
    EXPECT_STREQ(man->GetProfileEntry(0).playerFolder, "Profile1/zubr");
    EXPECT_EQ(Read("Profiles/Profile1/zubr/keys.lua"), "keys = 1\n"); // default profile copied
    EXPECT_TRUE(Exists("Profiles/Profile1/zubr/Schemes/readme.txt"));
    LuaConfig& config = man->GetCurrentProfile()->GetConfig();
    config.PushTable("player_preferences");
    EXPECT_EQ(config.GetType("campaign_played_order"), LuaConfig::TypeBoolean);
    config.PopTable();
    LCSetInt(config, "favourite", 7);

    // Switching saves the first profile before it goes.
    ASSERT_TRUE(man->SetCurrentProfile(&man->GetProfileEntry(1)));
    EXPECT_EQ(observer.events, "LSUL");
    EXPECT_NE(Read("Profiles/Profile1/playercfg.lua").find("favourite = 7"), std::string::npos);
    EXPECT_EQ(std::u16string(man->GetCurrentProfileName()), u"Two");

    // A refusing observer undoes the load.
    observer.accept = false;
    observer.events.clear();
    db::CaptureSink sink;
    EXPECT_FALSE(man->SetCurrentProfile(&man->GetProfileEntry(0)));
    EXPECT_EQ(observer.events, "SULU");
    EXPECT_FALSE(man->HasCurrentProfile());
    EXPECT_TRUE(sink.Contains("GAME -- Failed to switch to player profile One"));
    EXPECT_FALSE(FilePath::HasAliasNamed("player"));

    // Deleting the current profile unloads it without saving.
    observer.accept = true;
    ASSERT_TRUE(man->SetCurrentProfile(&man->GetProfileEntry(1)));
    observer.events.clear();
    ASSERT_TRUE(man->DeleteProfile(u"Two"));
    EXPECT_EQ(observer.events, "U");
    EXPECT_FALSE(man->HasCurrentProfile());
}

TEST_F(PlayerProfiles, UnreadableConfigurationIsKeptAsideBeforeDefaultsAreSaved)
{
    auto man = Manager();
    ASSERT_TRUE(man->CreateProfile(u"One"));
    ASSERT_TRUE(man->SetCurrentProfile(&man->GetProfileEntry(0)));
    LCSetInt(man->GetCurrentProfile()->GetConfig(), "favourite", 7);
    man->SetCurrentProfile(nullptr);
    const std::string saved = Read("Profiles/Profile1/playercfg.lua");
    ASSERT_NE(saved.find("favourite = 7"), std::string::npos);

    const std::string file = (std::filesystem::current_path() / "Profiles/Profile1/playercfg.lua").string();
    // Cut short twice in a row: the second copy does not replace the first.
    const std::string damaged[] = {saved.substr(0, saved.size() / 2), "player_preferences = {"};
    const std::string kept[] = {file + ".damaged", file + ".damaged.2"};
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        Write("Profiles/Profile1/playercfg.lua", damaged[i]);
        db::CaptureSink sink;
        ASSERT_TRUE(man->SetCurrentProfile(&man->GetProfileEntry(0)));
        EXPECT_EQ(sink.Count("GAME -- '" + file + "' is damaged; kept it as '" + kept[i] +
                             "' and a fresh file takes its place"),
                  1u);
        EXPECT_EQ(man->GetCurrentProfile()->GetConfig().GetType("favourite"), LuaConfig::TypeNil);
        man->SetCurrentProfile(nullptr);
        // The defaults were saved and read back.
        LuaConfig reread;
        ASSERT_TRUE(reread.RunString(Read("Profiles/Profile1/playercfg.lua").c_str()));
        reread.PushTable("player_preferences");
        EXPECT_EQ(reread.GetType("campaign_played_order"), LuaConfig::TypeBoolean);
        reread.PopTable();
    }
    EXPECT_EQ(Read("Profiles/Profile1/playercfg.lua.damaged"), damaged[0]);
    EXPECT_EQ(Read("Profiles/Profile1/playercfg.lua.damaged.2"), damaged[1]);

    // With no free name left the file stays and the profile is not saved.
    for (size_t n = 3; n <= kMaxDamagedCopies; ++n)
        Write("Profiles/Profile1/playercfg.lua.damaged." + std::to_string(n), "");
    Write("Profiles/Profile1/playercfg.lua", damaged[1]);
    db::CaptureSink sink;
    ASSERT_TRUE(man->SetCurrentProfile(&man->GetProfileEntry(0)));
    man->SetCurrentProfile(nullptr);
    EXPECT_TRUE(sink.Contains("GAME -- Failed to save player profile One: its unreadable configuration file could "
                              "not be kept aside"));
    EXPECT_EQ(Read("Profiles/Profile1/playercfg.lua"), damaged[1]);
}

TEST_F(PlayerProfiles, DeleteUnloadsTheCurrentProfileNamedInAnotherCase)
{
    auto man = Manager();
    RecordingObserver observer;
    man->AddObserver(&observer);
    ASSERT_TRUE(man->CreateProfile(u"One"));
    ASSERT_TRUE(man->CreateProfile(u"Two"));
    ASSERT_TRUE(man->SetCurrentProfile(&man->GetProfileEntry(1)));
    observer.events.clear();

    // The name given finds "Two" without regard to case; the loaded "Two"
    // must go with its folder, not stay current behind aliases into it.
    ASSERT_TRUE(man->DeleteProfile(u"two"));
    EXPECT_FALSE(Exists("Profiles/Profile2"));
    EXPECT_EQ(observer.events, "U");
    EXPECT_FALSE(man->HasCurrentProfile());
    EXPECT_FALSE(FilePath::HasAliasNamed("player"));
    EXPECT_FALSE(FilePath::HasAliasNamed("globalplayer"));
}

TEST_F(PlayerProfiles, SecondModGetsItsOwnPlayerFolderAndSharesTheConfiguration)
{
    std::string mod = "zubr";
    auto man = Manager(&mod);
    ASSERT_TRUE(man->CreateProfile(u"One"));
    ASSERT_TRUE(man->SetCurrentProfile(&man->GetProfileEntry(0)));
    LCSetInt(man->GetCurrentProfile()->GetConfig(), "shared", 3);
    man->SetCurrentProfile(nullptr);
    mod = "other";
    ASSERT_TRUE(man->SetCurrentProfile(&man->GetProfileEntry(0)));
    EXPECT_TRUE(Exists("Profiles/Profile1/other/keys.lua"));
    EXPECT_TRUE(Exists("Profiles/Profile1/zubr/keys.lua"));
    int32_t shared = 0;
    EXPECT_TRUE(LCGetInt(man->GetCurrentProfile()->GetConfig(), "shared", shared));
    EXPECT_EQ(shared, 3);
}

TEST_F(PlayerProfiles, ChoiceInLocalIni)
{
    auto man = Manager();
    ASSERT_TRUE(man->CreateProfile(u"One"));
    ASSERT_TRUE(man->CreateProfile(u"Two"));
    ConfigFile ini;
    ini.Load((m_dir / "Local.ini").string());
    ini.SetSection("global");

    struct Case {
        const char* value;
        const char16_t* loaded; // null: none
    };
    const Case cases[] = {{"profile2", u"Two"}, {"Profile1", u"One"}, {"Profile7", nullptr}, {"", nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        ini.SetString("PlayerProfile", c.value);
        man->ReadChoiceFromIni(ini);
        if (!c.loaded) {
            EXPECT_FALSE(man->HasCurrentProfile());
            continue;
        }
        ASSERT_TRUE(man->HasCurrentProfile());
        EXPECT_EQ(std::u16string(man->GetCurrentProfileName()), c.loaded);
    }

    ASSERT_TRUE(man->SetCurrentProfile(&man->GetProfileEntry(1)));
    man->WriteChoiceToIni(ini);
    std::string value;
    EXPECT_TRUE(ini.GetString("PlayerProfile", value));
    EXPECT_EQ(value, "Profile2");
    man->SetCurrentProfile(nullptr);
    man->WriteChoiceToIni(ini);
    EXPECT_TRUE(ini.GetString("PlayerProfile", value));
    EXPECT_EQ(value, "");
}

TEST_F(PlayerProfiles, SoundVolumesReadClampedAndWrittenBack)
{
    LuaConfig config;
    ASSERT_TRUE(config.RunString("Sound = { VolumeMusic = 1.5, VolumeSfx = 0.25, VolumeVoice = -1 }"));
    const ProfileSoundVolumes v = ReadProfileSoundVolumes(config);
    EXPECT_FLOAT_EQ(v.music, 0.75f);
    EXPECT_FLOAT_EQ(v.sfx, 0.25f);
    EXPECT_FLOAT_EQ(v.voice, 0.75f);
    EXPECT_FLOAT_EQ(v.ambient, 0.75f);
    config.PushTable("Sound");
    EXPECT_DOUBLE_EQ(config.GetNumber("VolumeMusic"), 0.75);
    EXPECT_DOUBLE_EQ(config.GetNumber("VolumeVoice"), 0.75);
    EXPECT_DOUBLE_EQ(config.GetNumber("VolumeAmbient"), 0.75);
    EXPECT_DOUBLE_EQ(config.GetNumber("VolumeSfx"), 0.25);
    config.PopTable();

    LuaConfig empty;
    const ProfileSoundVolumes d = ReadProfileSoundVolumes(empty);
    EXPECT_FLOAT_EQ(d.music, 0.75f);
    EXPECT_EQ(empty.GetType("Sound"), LuaConfig::TypeTable);
}

// A profile is a file anybody may edit: the race and army the menus show
// are cut to their length, and absent ones are empty.
TEST_F(PlayerProfiles, RaceAndArmyAreReadCutToTheirLength)
{
    LuaConfig config;
    ASSERT_TRUE(config.RunString(
        ("player_preferences = { race = '" + std::string(1000, 'r') + "', force_name = 'Red Tide' }").c_str()));
    EXPECT_EQ(ReadProfileRace(config), std::string(kMaxPreferenceText, 'r'));
    EXPECT_EQ(ReadProfileForceName(config), u"Red Tide");
    ASSERT_TRUE(config.RunString(("player_preferences = { force_name = '" + std::string(300, 'f') + "' }").c_str()));
    EXPECT_EQ(ReadProfileRace(config), "");
    EXPECT_EQ(ReadProfileForceName(config), std::u16string(kMaxPreferenceText, u'f'));
}

} // namespace
