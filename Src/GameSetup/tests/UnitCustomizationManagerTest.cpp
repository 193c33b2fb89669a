/*
 * Checks the manager that gathers colour schemes, badges and banners from the user's folders and
 * from the game data, lists them by race, and saves or deletes the user's schemes. Tests lay out
 * files first and then call Reload, which builds the lists the queries work from. A lookup by
 * force finds its entry in those lists but reads the scheme's file afresh, so a file can be gone
 * although its entry is still listed. User entries come before the game's own, and a user scheme
 * hides a preset with the same force name.
 */
#include "Src/GameSetup/UnitCustomizationManager.h"

#include "Engine/Debug/Debug.h"
#include "Src/GameSetup/tests/ProfileTestSupport.h"

namespace {

using namespace TeamColour;

class UnitCustomizations : public ProfileFolderTest {
protected:
    // The base set-up goes first, and the folders are made before aliases are pointed at them.
    // From then on PLAYER:, Badges: and Banners: paths end up inside the test's own folder.
    void SetUp() override
    {
        ProfileFolderTest::SetUp();
        for (const char* folder : {"player", "badges", "banners"}) MakeFolder(folder);
        FilePath::AddAlias("player", "current profile", 101,
                           FilePathHD::Create((m_dir / "player").string().c_str(), 3));
        FilePath::AddAlias("badges", "user badges", 100, FilePathHD::Create((m_dir / "badges").string().c_str(), 3));
        FilePath::AddAlias("banners", "user banners", 100, FilePathHD::Create((m_dir / "banners").string().c_str(), 3));
    }
    // The default colour is opaque, because loading a text file forces full alpha and a
    // translucent one would not compare equal afterwards.
    static UserChoice Choice(const char16_t* force, const char* race, uint32_t primary = 0xFF102030)
    {
        UserChoice c;
        c.GetLocalInfo().SetAssociatedRace(race);
        c.GetUnitCustomization().SetForceName(force);
        c.GetUnitCustomization().SetColour(Primary, primary);
        return c;
    }
    // Reduces a list to its force names in list order, so that comparisons cover the order as
    // well.
    static std::vector<std::u16string> Forces(const std::vector<UnitCustomizationManager::Scheme>& list)
    {
        std::vector<std::u16string> out;
        for (const auto& s : list) out.push_back(s.forceName);
        return out;
    }
    UnitCustomizationManager m_manager;
};

TEST_F(UnitCustomizations, SchemesOfUserAndPresets)
{
    // This preset and the user's Scheme_0 have the same force name but for case, and different
    // primary colours, so a later check can tell which of them was picked.
    ASSERT_TRUE(SaveUserChoice("valkorin/Red_Wolves", Choice(u"Red Wolves", "valkorin_race", 0xFF0000AA)));
    ASSERT_TRUE(SaveUserChoice("Iron", Choice(u"Iron Guard", "dunmar_race")));
    ASSERT_TRUE(SaveUserChoice("PLAYER:Schemes/Scheme_0", Choice(u"RED WOLVES", "valkorin_race", 0xFFAA0000)));
    ASSERT_TRUE(SaveUserChoice("PLAYER:Schemes/Scheme_2", Choice(u"Mine", "valkorin_race")));
    // One file with a syntax error and one without LocalInfo. Reload has to pass over both and
    // still load the rest, leaving two schemes on either side.
    Write("player/Schemes/Scheme_9.teamcolour", "broken = ");
    Write("data/Art/Team_Colours/nolocal.teamcolour", "UnitCustomization = {}\n");
    m_manager.Reload();
    ASSERT_EQ(m_manager.GetUserSchemes().size(), 2u);
    ASSERT_EQ(m_manager.GetPresetSchemes().size(), 2u);

    std::vector<UnitCustomizationManager::Scheme> list;
    // The race is matched without regard to case. The first flag asks for the user's schemes, the
    // second for presets.
    m_manager.CollectSchemesForRace(list, "VALKORIN_RACE", true, true);
    EXPECT_EQ(Forces(list), (std::vector<std::u16string>{u"RED WOLVES", u"Mine"})); // the preset is hidden
    // With the user's schemes left out, the preset is no longer hidden. A single entry also shows
    // that the call replaces the list's old content and does not append to it.
    m_manager.CollectSchemesForRace(list, "valkorin_race", false, true);
    EXPECT_EQ(Forces(list), (std::vector<std::u16string>{u"Red Wolves"}));
    // A null race stands for all races: the user's two schemes and Iron Guard make three, with the
    // Red Wolves preset still hidden.
    m_manager.CollectSchemesForRace(list, nullptr, true, true);
    EXPECT_EQ(list.size(), 3u);

    // The user's scheme wins, matched without regard to case.
    std::unique_ptr<UserChoice> found = m_manager.GetTeamColourForForce(u"Red Wolves");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->GetUnitCustomization().GetColour(Primary), 0xFFAA0000u);

    db::CaptureSink sink;
    // An unknown force gives a blank choice and a warning, not null, so the caller still has
    // colours to work with.
    std::unique_ptr<UserChoice> fallback = m_manager.GetTeamColourForForce(u"Nobody");
    ASSERT_NE(fallback, nullptr);
    EXPECT_TRUE(fallback->GetUnitCustomization().Equals(UnitCustomization()));
    EXPECT_TRUE(sink.Contains("UnitCustomizationManager missing TeamColour for Force (Nobody)."));
    // No force at all (no profile yet) is the blank choice, without a warning.
    db::CaptureSink quiet;
    for (const char16_t* none : {static_cast<const char16_t*>(nullptr), u""}) {
        std::unique_ptr<UserChoice> blank = m_manager.GetTeamColourForForce(none);
        ASSERT_NE(blank, nullptr);
        EXPECT_TRUE(blank->GetUnitCustomization().Equals(UnitCustomization()));
    }
    EXPECT_TRUE(quiet.Lines().empty());

    // A scheme whose file vanished after the reload gives nothing.
    std::filesystem::remove(m_dir / "player/Schemes/Scheme_2.teamcolour");
    // The entry is still listed, so the lookup gets as far as the missing file and returns null.
    // That differs from an unknown force, which gives the blank choice.
    EXPECT_EQ(m_manager.GetTeamColourForForce(u"mine"), nullptr);
}

TEST_F(UnitCustomizations, SaveTakesTheFirstFreeNumberAndDeleteRemovesTheFile)
{
    ASSERT_TRUE(SaveUserChoice("PLAYER:Schemes/Scheme_0", Choice(u"A", "r")));
    ASSERT_TRUE(SaveUserChoice("PLAYER:Schemes/Scheme_2", Choice(u"B", "r")));
    m_manager.Reload();
    // Numbers 0 and 2 are taken, so the gap at 1 is used before 3.
    ASSERT_TRUE(m_manager.SaveUserScheme(Choice(u"New", "r")));
    EXPECT_TRUE(Exists("player/Schemes/Scheme_1.teamcolour"));
    // Saving an existing force overwrites its file.
    ASSERT_TRUE(m_manager.SaveUserScheme(Choice(u"b", "r", 0xFF777777)));
    EXPECT_EQ(m_manager.GetUserSchemes().size(), 3u);
    EXPECT_EQ(m_manager.GetTeamColourForForce(u"B")->GetUnitCustomization().GetColour(Primary), 0xFF777777u);

    // Deletion goes by force name without regard to case. The second attempt finds no entry and
    // returns false.
    EXPECT_TRUE(m_manager.DeleteUserScheme(Choice(u"NEW", "r")));
    EXPECT_FALSE(Exists("player/Schemes/Scheme_1.teamcolour"));
    EXPECT_FALSE(m_manager.DeleteUserScheme(Choice(u"NEW", "r")));
}

TEST_F(UnitCustomizations, BadgesAndBanners)
{
    WriteBytes("data/Art/Badges/valkorin/chapter.tga", Tga(64, 64, 0xFF112233));
    WriteBytes("data/Art/Badges/plain.tga", Tga(64, 64, 0xFF112233));
    // Has the same file name as the user's badge below; unlike schemes with equal names, both stay
    // listed.
    WriteBytes("data/Art/Badges/dunmar/mine.tga", Tga(64, 64, 0xFF112233));
    WriteBytes("badges/mine.tga", Tga(64, 64, 0xFF445566));
    // This badge and the wide banner have wrong dimensions and must not turn up in any list.
    WriteBytes("badges/small.tga", Tga(32, 32, 0xFF445566));
    WriteBytes("banners/flag.tga", Tga(64, 96, 0xFF445566));
    WriteBytes("banners/wide.tga", Tga(96, 64, 0xFF445566));
    WriteBytes("data/Art/Banners/valkorin/tall.tga", Tga(64, 96, 0xFF445566));
    m_manager.Reload();

    struct Expect {
        std::string name, folder;
        bool operator==(const UnitCustomizationManager::Insignia& i) const
        {
            return name == i.name && folder == i.folder;
        }
    };
    // A failed ASSERT leaves just the lambda, not the test; it is there to keep the loop from
    // indexing past the end of a shorter list.
    auto check = [](const std::vector<UnitCustomizationManager::Insignia>& got, const std::vector<Expect>& want) {
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i) {
            EXPECT_TRUE(want[i] == got[i]) << got[i].name << " | " << got[i].folder;
        }
    };
    std::vector<UnitCustomizationManager::Insignia> list;
    m_manager.CollectBadges(list, "Valkorin", true, true);
    // User files keep their alias and extension and have no folder, so a race filter does not drop
    // them. Game files are named by their path below the badge folder, without extension, and need
    // a folder that matches the race.
    check(list, {{"Badges:mine.tga", ""}, {"valkorin/chapter", "valkorin"}});
    m_manager.CollectBadges(list, nullptr, false, true);
    // Without a race, "plain" appears too, though it lies in no race folder. The expected order is
    // by name, not the order in which the files were written.
    check(list, {{"dunmar/mine", "dunmar"}, {"plain", ""}, {"valkorin/chapter", "valkorin"}});
    m_manager.CollectBadges(list, nullptr, true, true);
    EXPECT_EQ(list.size(), 4u);
    m_manager.CollectBanners(list, "valkorin", true, true);
    check(list, {{"Banners:flag.tga", ""}, {"valkorin/tall", "valkorin"}});
}

} // namespace
