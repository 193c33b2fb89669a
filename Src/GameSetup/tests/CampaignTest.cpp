/*
 * Builds campaign lists from .CAMP files and checks the fields read, the files left out with their
 * log lines, and the Lua readers underneath. Files have to be in the data folder before a list is
 * built, since its construction searches and loads them. The capture sinks are likewise created
 * before the list, so that they see the messages of the load. One test uses the global list, which
 * the base fixture destroys, and another a local one.
 */
#include "Src/GameSetup/Campaign.h"

#include "Engine/Debug/Debug.h"
#include "Engine/Script/LuaConfig.h"
#include "Src/GameSetup/tests/CampaignTestSupport.h"

namespace {

class Campaigns : public CampaignFolderTest {};

TEST_F(Campaigns, FixtureReadWithAllFields)
{
    // Each line is an id, a tab and the text. "The first crossing", expected below as a
    // description, is not in this table and so has to come from the campaign file itself.
    Write("loc/english/c.loc", "4200\tThe Valley\n4201\tInto the valley\n4202\tFirst Crossing\n4203\tFact one\n");
    ASSERT_FALSE(Localizer::ResLoadFolder((m_dir / "loc/english").string().c_str()).empty());
    InstallFixtureCampaign(GRAVETIDE_TEST_DATA);
    // A mission whose scenario file does not exist is logged as an error; the count of 0 below
    // relies on these files.
    for (const char* s : {"valley_one", "valley_two", "valley_three"}) WriteScenario(s);

    db::CaptureSink sink;
    CreateCampaignList("zubr");
    CampaignList& list = *GetCampaignList();
    ASSERT_EQ(list.GetCount(), 1u);
    // The key is the file name in lower case without its extension, and the lookup ignores case.
    const Campaign* campaign = list.FindByName("VALLEY");
    ASSERT_NE(campaign, nullptr);
    EXPECT_STREQ(campaign->GetKey(), "valley");
    EXPECT_EQ(campaign->GetName().text, u"The Valley");
    EXPECT_EQ(campaign->GetIntroDescription().text, u"Into the valley");
    EXPECT_STREQ(campaign->GetIntroMovie(), "valley_intro");
    EXPECT_STREQ(campaign->GetMissionVideoFolder(), "movies/valley");
    ASSERT_EQ(campaign->GetMissionCount(), 3u);

    const CampaignMission& one = campaign->GetMission(0);
    EXPECT_EQ(one.name.text, u"First Crossing");
    EXPECT_EQ(one.description.text, u"The first crossing");
    ASSERT_EQ(one.facts.size(), 2u); // "4" follows a gap
    EXPECT_EQ(one.facts[0].text, u"Fact one");
    EXPECT_FLOAT_EQ(one.musicVolume, 1.0f);
    EXPECT_EQ(one.loadScreenText[1].text, u"Line two");
    EXPECT_TRUE(one.loadScreenText[0].empty());
    EXPECT_FLOAT_EQ(campaign->GetMission(1).musicVolume, 0.0f);
    EXPECT_TRUE(campaign->GetMission(1).skipBriefing);
    EXPECT_FLOAT_EQ(campaign->GetMission(2).musicVolume, -1.0f);
    EXPECT_TRUE(campaign->GetMission(2).lastMission);
    EXPECT_STREQ(campaign->GetMission(2).audio, "three_audio");

    EXPECT_EQ(campaign->FindMissionIndex("valley_two"), 1);
    int32_t c = -1, m = -1;
    // Scenario names are compared without regard to case as well; the two outputs are the
    // campaign's index and the mission's index within it.
    EXPECT_TRUE(list.FindMissionByScenario("VALLEY_THREE", c, m));
    EXPECT_EQ(c, 0);
    EXPECT_EQ(m, 2);
    EXPECT_FALSE(list.FindMissionByScenario("elsewhere", c, m));
    EXPECT_EQ(sink.Count("GAME -- Error: Campaign 'DATA:\\SCENARIOS\\SP\\Valley.CAMP': The scenario for mission "
                         "'valley_one' is missing!"),
              0u);
    // With one campaign, index 1 is just past the end. That is a fatal error, not a null result.
    EXPECT_THROW(list.GetCampaign(1), db::FatalError);
}

// Of the six files two are kept. Another mod's campaign, an empty mission list, a mission without
// skiptonextmission and text that is not valid Lua each leave a file out. A missing intro section
// or scenario file is only logged, and so is exceeding 64 missions: all 70 stay in the list.
TEST_F(Campaigns, FilesLeftOutOrKeptWithWarnings)
{
    struct File {
        const char* name;
        std::string text;
    };
    const File files[] = {
        {"a_other", Header("elsewhere") + Missions(1)},
        {"b_empty", Header() + "Missions = {}\n"},
        {"c_noskip", Header() + "Missions = { { name = 'x', mission_file = 'm0' } }\n"},
        {"d_nointro", "Name = 'T'\nModName = 'zubr'\nMissionVideoFolder = 'v'\n" + Missions(2)},
        {"e_seventy", Header() + Missions(70)},
        {"f_broken", "Name = "},
    };
    for (const File& f : files) Write(std::string("data/Scenarios/SP/") + f.name + ".CAMP", f.text);
    // Only m0 gets a file, so that m1 of "d_nointro" is reported as missing.
    WriteScenario("m0");

    db::CaptureSink sink;
    // The files say "zubr", so this also shows that mod names match without regard to case.
    CampaignList list("ZUBR");
    ASSERT_EQ(list.GetCount(), 2u);
    EXPECT_STREQ(list.GetCampaign(0).GetKey(), "d_nointro");
    EXPECT_EQ(list.GetCampaign(1).GetMissionCount(), 70u);
    const std::string folder = "DATA:\\SCENARIOS\\SP\\";
    EXPECT_TRUE(sink.Contains("GAME -- Warning: Skipping MOD 'elsewhere' campaign '" + folder + "a_other.CAMP'."));
    EXPECT_TRUE(sink.Contains("GAME -- Error: Campaign '" + folder + "b_empty.CAMP' does not contain any missions!"));
    EXPECT_TRUE(sink.Contains("GAME -- Warning: Unable to load campaign file '" + folder + "c_noskip.CAMP'."));
    EXPECT_TRUE(sink.Contains("GAME -- Warning: Campaign '" + folder +
                              "d_nointro.CAMP': the section CampaingIntro is missing!"));
    EXPECT_TRUE(sink.Contains("GAME -- Error: Campaign '" + folder +
                              "d_nointro.CAMP': The scenario for mission 'm1' is missing!"));
    EXPECT_TRUE(sink.Contains("Currently a maximum of 64 missions per campaign are supported"));
    EXPECT_TRUE(sink.Contains("GAME -- Warning: Unable to load campaign file '" + folder + "f_broken.CAMP'."));
    EXPECT_EQ(list.FindByName("a_other"), nullptr);
}

// The last argument of a reader says whether the variable is required: if so, a missing one throws
// with its name in the text, otherwise the reader returns false.
TEST_F(Campaigns, RequiredReaders)
{
    LuaConfig config;
    ASSERT_TRUE(config.RunString("t = {} s = 'text' b = true n = 3"));
    char text[LuaRead::kStringSize];
    bool flag = false;
    EXPECT_TRUE(LuaRead::ReadString(config, "s", text, true));
    EXPECT_FALSE(LuaRead::ReadString(config, "missing", text, false));
    try {
        LuaRead::ReadString(config, "missing", text, true);
        ADD_FAILURE();
    } catch (const LuaRead::Exception& e) {
        EXPECT_STREQ(e.what(), "missing variable 'missing'");
    }
    try {
        // "s" exists but is a string; for ReadTable that counts as a missing table.
        LuaRead::ReadTable(config, "s", true);
        ADD_FAILURE();
    } catch (const LuaRead::Exception& e) {
        EXPECT_STREQ(e.what(), "missing table 's'");
    }
    EXPECT_TRUE(LuaRead::ReadBool(config, "b", flag, true));
    EXPECT_TRUE(flag);
    EXPECT_TRUE(LuaRead::ReadTable(config, "t", true));
    // A successful ReadTable leaves the table open. The depth of 1 also shows that the failed read
    // above opened none.
    EXPECT_EQ(config.GetTableDepth(), 1u);
}

} // namespace
