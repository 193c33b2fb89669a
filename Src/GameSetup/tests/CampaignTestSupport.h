/*
 * Base fixture for tests that need campaigns on disk, with helpers that write the files. A test
 * first writes scenarios and campaign files and then builds a campaign list, which reads them.
 * Header and Missions return Lua text that is joined, in that order, into one .CAMP file.
 */
#pragma once
// Scenario files and campaign definitions for the campaign tests.
#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Engine/File/RamStream.h"
#include "Simulation/ScenarioInfo.h"
#include "Simulation/WorldManager.h"
#include "Src/GameSetup/Campaign.h"
#include "Src/GameSetup/tests/ProfileTestSupport.h"

class CampaignFolderTest : public ProfileFolderTest {
protected:
    void SetUp() override
    {
        ProfileFolderTest::SetUp();
        // The acceptor is set on the global world manager, so TearDown has to clear it again. It
        // accepts every scenario, including these header-only files.
        GetWorldManager().SetScenarioAcceptor([](const char*) { return true; });
    }
    void TearDown() override
    {
        // The list goes before the acceptor and the folders it was built with.
        DestroyCampaignList();
        GetWorldManager().SetScenarioAcceptor(nullptr);
        ProfileFolderTest::TearDown();
    }

    // A single-player scenario file with only its header.
    void WriteScenario(const std::string& baseName) const
    {
        ScenarioInfo info;
        info.SetMaxPlayers(1);
        info.SetModName("zubr");
        info.SetScenarioType(ScenarioInfo::Type_SinglePlayer);
        RamStream stream;
        ByteStreamAdapter adapter(stream);
        {
            // The inner block ends the Chunky's life before the stream's bytes are copied out.
            Chunky chunky(adapter);
            chunky.WriteFolderChunk(Chunky::MakeID("SCEN"), 1);
            WorldManager::WriteScenarioHeader(chunky, info);
            chunky.PopChunk();
        }
        WriteBytes("data/Scenarios/SP/" + baseName + ".sgb",
                   std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetSize()));
    }
    // The campaign "Valley" of a test program's data folder.
    void InstallFixtureCampaign(const std::string& testData) const
    {
        MakeFolder("data/Scenarios/SP");
        std::filesystem::copy_file(testData + "/campaigns/Valley.CAMP", m_dir / "data/Scenarios/SP/Valley.CAMP");
    }
    // A campaign file of n missions named m0 .. m<n-1>.
    static std::string Missions(int n, const std::string& extra = "")
    {
        // extra is added to the last mission's table only and must bring its own leading comma, as
        // in ", last_mission = true".
        std::string text = "Missions = {\n";
        for (int i = 0; i < n; ++i) {
            text += "  { name = 'M" + std::to_string(i) + "', mission_file = 'm" + std::to_string(i) +
                    "', skiptonextmission = false" + (i == n - 1 ? extra : "") + " },\n";
        }
        return text + "}\n";
    }
    static std::string Header(const char* mod = "zubr")
    {
        return std::string("Name = 'Test'\nModName = '") + mod +
               "'\nMissionVideoFolder = 'v'\nCampaignIntro = { movie = 'm', icon = 'i' }\n";
    }
};
