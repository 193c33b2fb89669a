#include "Src/GameObj/GameObj.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Engine/File/RamStream.h"
#include "Engine/Util/InitList.h"
#include "Src/GameObj/tests/RecordingApplication.h"

namespace {

// Registers steps that record their loads and unloads; `failAt` fails the
// load of that step.
void AddSteps(GameObj& game, int count, std::vector<std::string>& log, int failAt = -1)
{
    for (int i = 0; i < count; ++i) {
        const std::string name = "step" + std::to_string(i);
        game.GetInitList().Register(
            std::make_unique<InitList::EntryTemplate>(
                [&log, name, i, failAt] {
                    log.push_back("load " + name);
                    return i != failAt;
                },
                [&log, name] { log.push_back("unload " + name); }),
            name.c_str());
    }
}

TEST(GameObj, IdleInFrontEndModeAndEndGameIsSafe)
{
    GameObj game;
    EXPECT_FALSE(game.IsLoading());
    EXPECT_FALSE(game.IsGameRunning());
    EXPECT_EQ(game.GetWorld(), nullptr);
    EXPECT_FALSE(game.IsPaused());
    EXPECT_EQ(game.GetInitList().GetName(), "Game Data Init");
    game.Update(true, 0.1f); // nothing to do while idle
    game.EndGame(false);
    EXPECT_FALSE(game.IsLoading());
}

TEST(GameObj, LoadsOneStepPerFrameThenStartsTheMission)
{
    GameObj game;
    std::vector<std::string> log;
    AddSteps(game, 3, log);
    game.StartGame();
    EXPECT_TRUE(game.IsLoading());
    EXPECT_TRUE(log.empty()); // nothing loads before the first update

    for (int frame = 1; frame <= 3; ++frame) {
        game.Update(true, 0.1f);
        EXPECT_EQ(log.size(), static_cast<size_t>(frame));
        EXPECT_TRUE(game.IsLoading());
    }
    game.Update(true, 0.1f); // the wait: nothing holds the start up
    EXPECT_FALSE(game.IsLoading());
    EXPECT_TRUE(game.IsGameRunning());

    game.EndGame(false);
    EXPECT_FALSE(game.IsGameRunning());
    EXPECT_EQ(log.back(), "unload step0");
    EXPECT_EQ(game.GetInitList().GetLoadedCount(), 0u);
}

TEST(GameObj, EndGameWhileLoadingUnloadsOnlyTheLoadedSteps)
{
    GameObj game;
    std::vector<std::string> log;
    AddSteps(game, 3, log);
    game.StartGame();
    game.Update(true, 0.1f);
    game.Update(true, 0.1f);
    game.EndGame(true);
    const std::vector<std::string> expected = {"load step0", "load step1", "unload step1", "unload step0"};
    EXPECT_EQ(log, expected);
    EXPECT_FALSE(game.IsLoading());
    game.Update(true, 0.1f); // idle again: no further step loads
    EXPECT_EQ(log.size(), expected.size());
}

TEST(GameObj, FailingStepAsksTheApplicationToStopTheGame)
{
    RecordingApplication app;
    GameObj game;
    std::vector<std::string> log;
    AddSteps(game, 3, log, 1);
    game.StartGame();
    game.Update(true, 0.1f);
    game.Update(true, 0.1f);
    EXPECT_EQ(app.gameStopRequests, 1);
    game.Update(true, 0.1f); // no further step after the failure
    EXPECT_FALSE(game.IsGameRunning());
    game.EndGame(false);
    const std::vector<std::string> expected = {"load step0", "load step1", "unload step0"};
    EXPECT_EQ(log, expected);
}

TEST(GameObj, AppStateIsAnIguiFolderThatReadsBack)
{
    GameObj game;
    RamStream stream;
    {
        ByteStreamAdapter adapter(stream);
        Chunky chunky(adapter);
        game.WriteAppState(chunky);
    }
    const std::vector<uint8_t> bytes(stream.GetData(), stream.GetData() + stream.GetSize());
    ASSERT_GE(bytes.size(), 20u);
    // FOLD header: kind, id "IGUI" (first character most significant), version 1.
    const std::vector<uint8_t> head(bytes.begin(), bytes.begin() + 12);
    const std::vector<uint8_t> expected = {'D', 'L', 'O', 'F', 'I', 'U', 'G', 'I', 1, 0, 0, 0};
    EXPECT_EQ(head, expected);

    stream.Seek(0);
    ByteStreamAdapter adapter(stream);
    Chunky reader(adapter);
    EXPECT_NO_THROW(game.ReadAppState(reader));
}

} // namespace
