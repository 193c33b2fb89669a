// The team colour and campaign data shipped in Data/ loads as the default
// run reads it.
#include "Engine/Debug/Debug.h"
#include "Src/GameSetup/Campaign.h"
#include "Src/GameSetup/TeamColourUIDefaults.h"
#include "Src/GameSetup/UnitCustomizationManager.h"
#include "Src/GameSetup/tests/CampaignTestSupport.h"

namespace {

// Runs against the shipped data folders instead of the made-up files other tests write, so an edit
// to that data can fail this test.
class BundledTeamColourData : public CampaignFolderTest {
protected:
    void SetUp() override
    {
        CampaignFolderTest::SetUp();
        // Clears the aliases left by the base set-up, so that "data" resolves only to the two
        // shipped folders added below.
        FilePath::RemoveAllAliases();
        const std::string data = GRAVETIDE_DATA_DIR;
        FilePath::AddAlias("data", "zubr", 500, FilePathHD::Create((data + "/Zubr/Data").c_str(), 1));
        FilePath::AddAlias("data", "engine", 150, FilePathHD::Create((data + "/Engine/Data").c_str(), 1));
        FilePath::AddAlias("player", "current profile", 101, FilePathHD::Create(m_dir.string().c_str(), 3));
    }
    void TearDown() override
    {
        // The defaults are reached through a global accessor and would otherwise outlive this
        // test.
        DestroyTeamColourUIDefaults();
        CampaignFolderTest::TearDown();
    }
};

TEST_F(BundledTeamColourData, LoadsWithoutComplaint)
{
    // Must exist before the first load, since the last check expects silence from all of the
    // loads.
    db::CaptureSink sink;
    ASSERT_TRUE(CreateTeamColourUIDefaults(nullptr));
    EXPECT_EQ(GetTeamColourUIDefaults()->GetColour(TeamColourUIDefaults::Enemy, TeamColourUIDefaults::Bright),
              0xFFFF503Cu);

    UnitCustomizationManager manager;
    manager.ReloadSchemes();
    std::vector<UnitCustomizationManager::Scheme> schemes;
    for (const char* race : {"zubr_herd", "iron_march", "ash_court"}) {
        // The vector is reused, so a size of 1 on each pass also requires the call to drop the
        // previous race's entries.
        manager.CollectSchemesForRace(schemes, race, true, true);
        EXPECT_EQ(schemes.size(), 1u) << race;
    }
    EXPECT_EQ(manager.GetTeamColourForForce(u"iron legion")->GetUnitCustomization().GetColour(TeamColour::Trim),
              0xFFD2D2D7u);

    CampaignList campaigns("zubr");
    ASSERT_EQ(campaigns.GetCount(), 1u);
    EXPECT_STREQ(campaigns.GetCampaign(0).GetKey(), "zubr_tutorial");
    // The message is evaluated only on failure, so front() is not reached when there are no lines.
    EXPECT_TRUE(sink.Lines().empty()) << sink.Texts().front();
}

} // namespace
