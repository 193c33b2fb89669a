// Whole games on the sample mod: a skirmish of two computer players plays
// to its end by itself, its recording replays to the same checksums and the
// same winner, and a game saved in the middle and loaded again goes on
// exactly as the original did.
#include "Src/GameObj/tests/SkirmishRig.h"

#include "Engine/File/Chunky.h"
#include "Engine/Sim/Entity.h"
#include "Simulation/SimFactories.h"
#include "Simulation/WorldRules.h"
#include "Src/GameObj/ReplayFile.h"
#include "Src/GameObj/tests/RecordingApplication.h"
#include "Src/GameObj/tests/SampleModTest.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The application's saved-game sections as far as a game needs them: the
// game object's own state in the application-state folder.
class GameSections final : public AppDataBase {
public:
    explicit GameSections(GameObj*& game) : m_game(game) {}
    void WriteGameSections(Chunky&) override {}
    void ReadGameSectionsToApp(Chunky&) override {}
    void ReadGameSections(Chunky&) override {}
    // A saved game's summary, as the application reads it to load the game.
    void TakeScenarioInfo(const ScenarioInfo& info) override { summary = info; }
    ScenarioInfo summary;
    void WriteAppState(Chunky& chunky, World&) override
    {
        chunky.WriteFolderChunk(Chunky::MakeID("APST"), 2, "App State");
        if (m_game != nullptr) m_game->SaveState(chunky);
        chunky.PopChunk();
    }
    void ReadAppState(Chunky& chunky, World&) override
    {
        chunky.ReadFolderChunk(Chunky::MakeID("APST"), 2);
        if (m_game != nullptr) m_game->LoadState(chunky);
        chunky.PopChunk();
    }

private:
    GameObj*& m_game;
};

class SavingApplication final : public RecordingApplication {
public:
    AppDataBase* GetSavedGameSections() override { return &sections; }
    GameObj* game = nullptr;
    GameSections sections{game};
};

// Where two runs' checksums first differ (the shorter length when one is
// a prefix of the other; -1 when they are equal).
long FirstDifference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
{
    const size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i) {
        if (a[i] != b[i]) return static_cast<long>(i);
    }
    return a.size() == b.size() ? -1 : static_cast<long>(common);
}

class SkirmishTest : public SampleModTest {
protected:
    // Past the sample rules' time limit (5760 frames), which decides any
    // game still going.
    static constexpr int kMaxUpdates = 6000;
};

TEST_F(SkirmishTest, TwoComputersPlayToOneWinnerAndTheRecordingReplaysIdentically)
{
    RecordingApplication app;
    skirmish::Outcome played;
    {
        skirmish::Run run(skirmish::MakeSkirmish(0x5EED));
        ASSERT_TRUE(run.Load());
        EXPECT_TRUE(run.Recorder().IsRecording());
        played = run.Play(kMaxUpdates);
        ASSERT_TRUE(played.ended) << "no end after " << played.frames << " frames";
        EXPECT_EQ(played.winners.size(), 1u);
        EXPECT_EQ(run.Game().GetWorld()->IsGameOver(), true);
        run.Game().EndGame(false);
        EXPECT_TRUE(run.End().IsRecordingAvailable());
    }
    EXPECT_GT(played.frames, 10);
    EXPECT_EQ(app.simStatsReports, 1);
    EXPECT_EQ(app.gameStopRequests, 0) << "a watching user decides when to leave";
    EXPECT_EQ(played.winners.size(), 1u);

    // Nobody watches the replay: its end stops the game by itself.
    app.watchingUser = false;
    skirmish::Run replay(GameInfo{});
    ASSERT_TRUE(replay.Recorder().OpenForRead(kTempRecordingPath, replay.Info()));
    ASSERT_TRUE(replay.Load());
    const skirmish::Outcome replayed = replay.Play(kMaxUpdates);
    EXPECT_TRUE(replayed.ended);
    EXPECT_EQ(FirstDifference(replayed.checksums, played.checksums), -1);
    EXPECT_EQ(replayed.winners, played.winners);
    EXPECT_GE(app.gameStopRequests, 1);
}

// The entities alive, then the id the next one gets.
std::vector<uint32_t> EntityIds()
{
    std::vector<Entity*> alive;
    GetEntityFactory()->GetAllEntities(alive);
    std::vector<uint32_t> ids;
    for (const Entity* entity : alive) ids.push_back(entity->GetID());
    ids.push_back(GetEntityFactory()->GetNextId());
    return ids;
}

// Saved once units were produced and the newest of them fell (it is taken
// out as a deadly strike takes it out), so the ids given after loading
// must come from the saved counter, not from the entities left.
TEST_F(SkirmishTest, ASavedGameGoesOnExactlyAsTheOriginal)
{
    SavingApplication app;
    constexpr int kSaveFrame = 100;
    uint32_t nextIdAtSave = 0;
    std::vector<uint32_t> idsAtEnd;
    std::string saveName;
    skirmish::Outcome rest;
    GameInfo description; // as the save's game section keeps it
    {
        skirmish::Run run(skirmish::MakeSkirmish(0xC0FFEE));
        app.game = &run.Game();
        ASSERT_TRUE(run.Load());
        const uint32_t firstProduced = GetEntityFactory()->GetNextId();
        run.Play(kMaxUpdates, kSaveFrame);
        std::vector<Entity*> alive;
        GetEntityFactory()->GetAllEntities(alive);
        ASSERT_GE(alive.back()->GetID(), firstProduced) << "no unit produced by then";
        GetEntityFactory()->DestroyEntity(alive.back());
        nextIdAtSave = GetEntityFactory()->GetNextId();
        EXPECT_EQ(run.Game().CanSave(), Save_Never) << "no local player in a game of computers";
        char name[64] = {};
        ASSERT_TRUE(GetWorldManager().SaveGame("playback:", false, u"Middle", run.Info().GetScenarioInfo(),
                                               &app.sections, nullptr, name, sizeof(name)));
        saveName = name;
        description = run.Info();
        rest = run.Play(kMaxUpdates);
        ASSERT_TRUE(rest.ended);
        idsAtEnd = EntityIds();
        ASSERT_GT(idsAtEnd.back(), nextIdAtSave) << "units produced after the save";
        app.game = nullptr;
    }

    std::vector<ScenarioInfo> saves;
    GetWorldManager().ListSavedGames("playback:", saves, 0, false);
    ASSERT_EQ(saves.size(), 1u);
    ASSERT_TRUE(GetWorldManager().ReadSavedGameSummary(saves.front(), app.sections));
    GameInfo loaded = description;
    loaded.CopyScenarioInfo(app.sections.summary);
    skirmish::Run again(loaded);
    app.game = &again.Game();
    ASSERT_TRUE(again.Load());
    EXPECT_EQ(again.Game().GetWorld()->GetFramesSimulated(), kSaveFrame);
    const skirmish::Outcome resumed = again.Play(kMaxUpdates);
    EXPECT_TRUE(resumed.ended);
    EXPECT_EQ(EntityIds(), idsAtEnd);
    EXPECT_EQ(FirstDifference(resumed.checksums, rest.checksums), -1) << "of " << rest.checksums.size();
    EXPECT_EQ(resumed.winners, rest.winners);
    app.game = nullptr;
}

} // namespace
