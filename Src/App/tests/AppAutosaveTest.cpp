// The mission scripts' autosave over the application: a campaign mission's
// saves go into the selected campaign state's folder, and a second autosave
// of the same name writes over the first one's file.
#include "Src/GameSetup/tests/GameInfoTestSupport.h"

#include "Engine/Script/LuaConfig.h"
#include "Engine/Sim/World.h"
#include "Engine/Sim/Zarv.h"
#include "Simulation/SimFactories.h"
#include "Src/App/ApplicationData.h"
#include "Src/App/TellanApp.h"
#include "Src/GameObj/GameObj.h"
#include "Src/GameSetup/Campaign.h"
#include "Src/GameSetup/CampaignState.h"
#include "Src/Lua/ScriptLibraries.h"

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// Fixture that runs the script autosave against a real application, world and selected campaign
// state. SetUp first creates the campaign list, then the state, and selects that state. Only then
// does it build the application and world, and it registers the script library on the world's Lua
// state last. TearDown undoes this roughly in reverse. Autosave goes in through Lua as a mission
// script would, and SavedFiles looks at the result on disk, so the tests compare folder contents
// rather than return values.
class AppAutosaveTest : public GameInfoTest {
protected:
    void SetUp() override
    {
        GameInfoTest::SetUp();
        folder.MakeFolder("Player");
        ASSERT_TRUE(
            FilePath::AddAlias("player", "test", 100, FilePathHD::Create((dir / "Player").string().c_str(), 3)));
        // Only the mod name used by the campaign file below is accepted. TearDown puts the
        // acceptor back to null because the world manager outlives the fixture.
        GetWorldManager().SetScenarioAcceptor([](const char* mod) { return std::string(mod) == "zubr"; });
        folder.Write("Scenarios/SP/five.CAMP", "Name = 'Test'\nModName = 'zubr'\nMissionVideoFolder = 'v'\n"
                                               "CampaignIntro = { movie = 'm', icon = 'i' }\n"
                                               "Missions = { { name = 'M0', mission_file = 'ford' } }\n");
        CreateCampaignList("zubr");
        CreateCampaignState();
        GetCampaignState()->RefreshStates();
        const int32_t state = GetCampaignState()->CreateState(u"Run", "five");
        // A negative result means no state was created, and selecting it below would then make no
        // sense.
        ASSERT_GE(state, 0);
        GetCampaignState()->SelectState(state);

        app = std::make_unique<TellanApp>(TellanApp::Steps::None);
        services.application = &app->GetGameInfo();
        world = std::make_unique<World>();
        CreateEntityFactory();
        CreateSquadFactory();
        AttachFactoriesToWorld(world.get());
        GameInfo& game = app->GetGameInfo();
        ScenarioInfo mission = MakeScenario("ford", 1);
        mission.SetScenarioType(ScenarioInfo::Type_SinglePlayer);
        game.CopyScenarioInfo(mission);
        game.SetGameType(GameType::SinglePlayer);
        SetSeats(game, {PlayerType::Human});
        app->GetData().gameObj = std::make_unique<GameObj>();
        // The accessor hands out the pointer itself, so it can be assigned. The fixture's
        // unique_ptr still owns the world, which is why TearDown nulls this pointer before it
        // destroys either object.
        app->GetData().gameObj->GetWorldUnchecked() = world.get();
        ASSERT_TRUE(world->GetZarv().GetState().RegisterLibrary("lualib_quon"));
    }
    void TearDown() override
    {
        world->GetZarv().GetState().DeRegisterLibrary("lualib_quon");
        app->GetData().gameObj->GetWorldUnchecked() = nullptr;
        app->GetData().gameObj.reset();
        AttachFactoriesToWorld(nullptr);
        world.reset();
        DestroySquadFactory();
        DestroyEntityFactory();
        DestroyCampaignState();
        DestroyCampaignList();
        GetWorldManager().SetScenarioAcceptor(nullptr);
        services.application = nullptr;
        app.reset();
        GameInfoTest::TearDown();
    }

    void Autosave(const char* name)
    {
        LuaConfig& state = world->GetZarv().GetState();
        // The name is pasted between single quotes in Lua source, so it must not contain a quote
        // or a backslash. For Dawn the script is Quon_Autosave('Dawn').
        const std::string line = std::string("Quon_Autosave('") + name + "')";
        ASSERT_TRUE(state.RunString(line.c_str(), false)) << state.GetLastError();
    }
    // The saved games of the campaign state's folder.
    std::set<std::string> SavedFiles() const
    {
        std::set<std::string> files;
        // The folder name is fixed to state1, the one state that SetUp creates. Creating another
        // state before it would make this look in the wrong place.
        const auto saves = dir / "Player" / "singleplayer" / "campaign" / "state1";
        for (const auto& entry : std::filesystem::directory_iterator(saves)) {
            if (entry.path().extension() == ".sav") files.insert(entry.path().filename().string());
        }
        return files;
    }

    ScriptLibraries libraries;
    std::unique_ptr<TellanApp> app;
    std::unique_ptr<World> world;
};

} // namespace

TEST_F(AppAutosaveTest, ASecondAutosaveOfTheSameNameWritesOverTheFirstsFile)
{
    Autosave("Dawn");
    const std::set<std::string> first = SavedFiles();
    // Exactly one file must exist here. Otherwise the equality below could not show that the
    // second save reused the name, since a new file would have made the set two names long.
    ASSERT_EQ(first.size(), 1u);
    Autosave("Dawn");
    EXPECT_EQ(SavedFiles(), first);
    // Names compare exactly: another case is another save.
    Autosave("dawn");
    EXPECT_EQ(SavedFiles().size(), 2u);

    std::vector<ScenarioInfo> saves;
    GetWorldManager().ListSavedGames("campaign:", saves, 0, false);
    std::set<std::u16string> names;
    for (const ScenarioInfo& save : saves) names.insert(save.GetName());
    EXPECT_EQ(names, (std::set<std::u16string>{u"Dawn", u"dawn"}));
}
