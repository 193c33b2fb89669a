// The application's sections of saved games, and the save services of the
// application over the world manager: a saved game written with the
// application's description reads back into another description, and the
// campaign save keeps its old files until the new ones are complete.
#include "Src/GameSetup/tests/GameInfoTestSupport.h"

#include "Engine/Sim/World.h"
#include "Simulation/SimFactories.h"
#include "Simulation/WorldRules.h"
#include "Src/App/AppData.h"
#include "Src/App/TellanApp.h"

#include <filesystem>
#include <fstream>
#include <memory>

namespace {

// Fixture with a three-seat multiplayer game (human, AI, closed) described in a real application,
// plus a world for the save code to work on. The ids 1000 and 1001 and the peer key 77 are marker
// values that the tests look for after writing and reading back. The derived fixtures call this
// SetUp first and this TearDown last, because they add to the same folder and application.
class AppDataTest : public GameInfoTest {
protected:
    void SetUp() override
    {
        GameInfoTest::SetUp();
        folder.MakeFolder("Player/Multiplayer/SaveGames");
        ASSERT_TRUE(
            FilePath::AddAlias("player", "test", 100, FilePathHD::Create((dir / "Player").string().c_str(), 3)));
        GetWorldManager().SetScenarioAcceptor([](const char* mod) { return std::string(mod) == "zubr"; });
        app = std::make_unique<TellanApp>(TellanApp::Steps::None);
        services.application = &app->GetGameInfo();

        world = std::make_unique<World>();
        CreateEntityFactory();
        CreateSquadFactory();
        AttachFactoriesToWorld(world.get());

        GameInfo& game = app->GetGameInfo();
        game.CopyScenarioInfo(MakeScenario("ford", 4));
        game.SetGameType(GameType::Multi);
        SetSeats(game, {PlayerType::Human, PlayerType::AI, PlayerType::Closed});
        game.GetPlayer(0).simPlayerId = 1000;
        game.GetPlayer(1).simPlayerId = 1001;
        game.GetPlayer(0).peerKey = 77;
    }
    void TearDown() override
    {
        // The factories are detached from the world before it is destroyed, so they never point at
        // a dead world.
        AttachFactoriesToWorld(nullptr);
        world.reset();
        DestroySquadFactory();
        DestroyEntityFactory();
        GetWorldManager().SetScenarioAcceptor(nullptr);
        services.application = nullptr;
        app.reset();
        GameInfoTest::TearDown();
    }

    std::string Save()
    {
        char name[260] = {};
        // The checks in this helper are EXPECT because ASSERT returns without a value and cannot
        // be used in a function that returns a string. The display name and the file name differ
        // in case, so the two can be told apart.
        EXPECT_TRUE(app->SaveGame(u"Evening", "evening", name, sizeof name));
        return name;
    }

    std::unique_ptr<TellanApp> app;
    std::unique_ptr<World> world;
};

} // namespace

TEST_F(AppDataTest, SavedGameDescriptionReadsBackIntoATargetAsANewSetUp)
{
    ASSERT_EQ(Save(), "evening");

    GameInfo loaded;
    // Zero means success here; the tests below expect other numbers for failures.
    ASSERT_EQ(app->GetAppData().LoadGameDescription("Player:Multiplayer/SaveGames/evening.sav", loaded), 0);
    ASSERT_EQ(loaded.GetPlayerCount(), 3u);
    EXPECT_EQ(loaded.GetGameType(), GameType::Multi);
    EXPECT_EQ(loaded.GetPlayer(0).simPlayerId, 1000u);
    // Seats that play are taken as saved and nobody is connected yet; a
    // closed seat keeps what was read.
    EXPECT_EQ(loaded.GetPlayer(0).peerKey, 0u);
    EXPECT_TRUE(loaded.GetPlayer(0).ready);
    EXPECT_TRUE(loaded.GetPlayer(1).ready);
    EXPECT_EQ(loaded.GetPlayer(2).type, PlayerType::Closed);
    EXPECT_FALSE(loaded.GetPlayer(2).ready);
    // The description names the saved game, pointing back at its scenario.
    EXPECT_EQ(loaded.GetScenarioInfo().GetFileKind(), ScenarioInfo::Kind_SavedGame);
    EXPECT_STREQ(loaded.GetScenarioInfo().GetFileName(), "evening");
}

TEST_F(AppDataTest, LoadGameDescriptionOfAMissingOrBrokenFileFails)
{
    GameInfo loaded;
    // A file that does not exist gives the fixed code 2, while the cut file further down only has
    // to give something other than zero.
    EXPECT_EQ(app->GetAppData().LoadGameDescription("Player:Multiplayer/SaveGames/none.sav", loaded), 2);

    ASSERT_EQ(Save(), "evening");
    // Cut the file inside the game description: the reader reports why.
    const auto path = dir / "Player" / "Multiplayer" / "SaveGames" / "evening.sav";
    // Half the size keeps the start of the file readable, so the failure comes from reading the
    // contents and not from opening the file.
    std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
    const int32_t result = app->GetAppData().LoadGameDescription("Player:Multiplayer/SaveGames/evening.sav", loaded);
    EXPECT_NE(result, 0);
}

TEST_F(AppDataTest, SectionsReadIntoTheApplicationCopyOnlyCommonSeats)
{
    // Written with three seats, read into an application description of
    // four, whose second seat is closed.
    RamStream stream;
    {
        // The inner scope ends the chunk writer and its adapter before the bytes are taken out of
        // the stream below.
        ByteStreamAdapter adapter(stream);
        Chunky chunky(adapter);
        app->GetAppData().WriteGameSections(chunky);
    }
    GameInfo& game = app->GetGameInfo();
    SetSeats(game, {PlayerType::Human, PlayerType::Closed, PlayerType::Human, PlayerType::Human});
    game.SetGameType(GameType::Skirmish);
    // The marker 5 matches none of the saved ids (1000, 1001 and 0). A seat that still holds 5
    // after the read was skipped, and one that changed was copied.
    for (uint32_t i = 0; i < 4; ++i) game.GetPlayer(i).simPlayerId = 5;

    RamStream input(stream.TakeBytes());
    ByteStreamAdapter adapter(input);
    Chunky chunky(adapter);
    app->GetAppData().ReadGameSectionsToApp(chunky);
    // The game type comes from the saved sections: it was written as Multi and then set to
    // Skirmish, so Multi here proves the read took effect.
    EXPECT_EQ(game.GetGameType(), GameType::Multi);
    EXPECT_EQ(game.GetPlayer(0).simPlayerId, 1000u);
    EXPECT_EQ(game.GetPlayer(1).simPlayerId, 5u); // closed here
    EXPECT_EQ(game.GetPlayer(2).simPlayerId, 0u); // the saved seat was closed
    EXPECT_EQ(game.GetPlayer(3).simPlayerId, 5u); // not in the saved game
    EXPECT_STREQ(game.GetScenarioInfo().GetFileName(), "ford");
}

TEST_F(AppDataTest, BrokenSectionsLeaveTheApplicationDescriptionAlone)
{
    RamStream stream;
    {
        ByteStreamAdapter adapter(stream);
        Chunky chunky(adapter);
        app->GetAppData().WriteGameSections(chunky);
    }
    std::vector<uint8_t> bytes = stream.TakeBytes();
    // Dropping the last 10 bytes leaves the beginning valid. The reader therefore gets some way in
    // before it fails, which is the case where a half-copied description could show.
    bytes.resize(bytes.size() - 10);
    GameInfo& game = app->GetGameInfo();
    // These values are changed after writing, so they differ from the saved Multi and 1000. If the
    // read copied anything before it threw, the checks below would see the saved values.
    game.SetGameType(GameType::Skirmish);
    game.GetPlayer(0).simPlayerId = 9;

    RamStream input(bytes);
    ByteStreamAdapter adapter(input);
    Chunky chunky(adapter);
    EXPECT_ANY_THROW(app->GetAppData().ReadGameSectionsToApp(chunky));
    EXPECT_EQ(game.GetGameType(), GameType::Skirmish);
    EXPECT_EQ(game.GetPlayer(0).simPlayerId, 9u);
    EXPECT_EQ(game.GetPlayerCount(), 3u);
}

TEST_F(AppDataTest, GamesOfNoScenarioTypeAreNotSaved)
{
    ScenarioInfo odd = app->GetGameInfo().GetScenarioInfo();
    // The scenario info is changed in a copy and set back through CopyScenarioInfo, leaving the
    // rest of the game as SetUp made it. The type is then the only reason for the save to be
    // refused.
    odd.SetScenarioType(ScenarioInfo::Type_Unset);
    app->GetGameInfo().CopyScenarioInfo(odd);
    char name[260] = {};
    EXPECT_FALSE(app->SaveGame(u"x", nullptr, name, sizeof name));
}

namespace {

// The campaign map's state: one number, or a failure when told.
class NumberCampaign final : public CampaignStateIO {
public:
    void LoadCampaignState(Chunky& chunky) override
    {
        // The chunk id and version must match the ones in SaveCampaignState, and the chunk is
        // popped after its single number in both directions.
        chunky.ReadDataChunk(Chunky::MakeID("NCST"), 1);
        value = chunky.GetAdapter().ReadInt32();
        chunky.PopChunk();
    }
    void SaveCampaignState(Chunky& chunky) override
    {
        // The throw comes before any chunk is written, so a failing save leaves no campaign number
        // in the new file.
        if (fail) throw Chunky::Exception("refused", 7);
        chunky.WriteDataChunk(Chunky::MakeID("NCST"), 1);
        chunky.GetAdapter().Write(value);
        chunky.PopChunk();
    }
    bool PostLoad() override { return true; }
    int32_t value = 0;
    bool fail = false;
};

class CampaignSaveTest : public AppDataTest {
protected:
    void SetUp() override
    {
        AppDataTest::SetUp();
        // The base fixture only makes the multiplayer folder, so the single-player one is created
        // here.
        std::filesystem::create_directories(Folder());
        // The registered pointer refers to a member of this fixture. TearDown clears it before the
        // base tears down, so nothing can call into a destroyed object.
        SetCampaignStateIO(&campaign);
    }
    void TearDown() override
    {
        SetCampaignStateIO(nullptr);
        AppDataTest::TearDown();
    }
    std::filesystem::path Folder() const { return dir / "Player" / "Singleplayer" / "SaveGames"; }

    NumberCampaign campaign;
};

} // namespace

TEST_F(CampaignSaveTest, MapOnlySaveReplacesTheOldSaveAndItsBattle)
{
    char name[260] = {};
    campaign.value = 1;
    // With a null file name the save picks one itself and returns it in the buffer. The second
    // save passes that name back in to replace the first.
    ASSERT_TRUE(app->SaveCampaignGame(u"Turn 1", nullptr, name, sizeof name));
    const std::string first = name;
    // The old save also held a battle of the same name.
    std::filesystem::copy_file(Folder() / (first + ".cmp"), Folder() / (first + ".sav"));

    campaign.value = 2;
    ASSERT_TRUE(app->SaveCampaignGame(u"Turn 2", first.c_str(), name, sizeof name));
    EXPECT_EQ(std::string(name), first);
    // The new save holds only the map, so a battle file left beside it would belong to the older
    // turn.
    EXPECT_FALSE(std::filesystem::exists(Folder() / (first + ".sav")));

    // The value is cleared first, so the 2 below can only come from the file and not from what the
    // object still held.
    campaign.value = 0;
    ASSERT_TRUE(GetWorldManager().LoadCampaignByName(kCampaignSaveFolder, first.c_str()));
    EXPECT_EQ(campaign.value, 2);
}

TEST_F(CampaignSaveTest, FailedSaveKeepsThePreviousOne)
{
    char name[260] = {};
    campaign.value = 1;
    ASSERT_TRUE(app->SaveCampaignGame(u"Turn 1", nullptr, name, sizeof name));
    const std::string first = name;

    // The failure is switched on only for the second save. The load afterwards must give 1, the
    // number written by the first save, and not 2 or the cleared 0.
    campaign.fail = true;
    EXPECT_FALSE(app->SaveCampaignGame(u"Turn 2", first.c_str(), name, sizeof name));
    campaign.fail = false;
    campaign.value = 0;
    ASSERT_TRUE(GetWorldManager().LoadCampaignByName(kCampaignSaveFolder, first.c_str()));
    EXPECT_EQ(campaign.value, 1);
    SaveGameList list;
    app->ListSinglePlayerSaves(list, true);
    // One entry with the old display name shows that the failed attempt added no save of its own
    // and did not rename the old one.
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].displayName, u"Turn 1");
    EXPECT_TRUE(app->DeleteCampaignSave(first.c_str()));
    EXPECT_FALSE(std::filesystem::exists(Folder() / (first + ".cmp")));
}

namespace {

// Adds the playback folder and its alias to the base fixture, because replay saves go through
// playback paths and not the player folder.
class ReplaySaveTest : public AppDataTest {
protected:
    void SetUp() override
    {
        AppDataTest::SetUp();
        folder.MakeFolder("playback");
        ASSERT_TRUE(
            FilePath::AddAlias("playback", "test", 100, FilePathHD::Create((dir / "playback").string().c_str(), 3)));
    }
    bool Exists(const std::string& name) const { return std::filesystem::exists(dir / "playback" / name); }
};

} // namespace

TEST_F(ReplaySaveTest, FailedReplaySaveKeepsTheReplayItWouldReplace)
{
    // A recording that cannot be read (here: none at all, and then one of
    // no known mod) gives no replay, and the old one stays.
    std::ofstream(dir / "playback" / "old.rec") << "an older replay";
    // The buffer starts as a non-empty string, so the empty result below shows that the failed
    // save cleared it.
    char name[FilePath::kMaxPath] = {'x', 0};
    EXPECT_FALSE(app->SaveReplay(u"Night", "playback:old.rec", name));
    EXPECT_STREQ(name, "");
    // The first attempt had no temp.rec at all. This one has a file with unusable contents, so
    // both ways of failing are covered with the same target.
    std::ofstream(dir / "playback" / "temp.rec") << "not a recording";
    EXPECT_FALSE(app->SaveReplay(u"Night", "playback:old.rec", name));
    EXPECT_TRUE(Exists("old.rec"));
}
