// A new player's first visit as the README gives it: the online service
// program on loopback with a fresh store, a news file and a tips file, and
// one game running scripts/online_account.lua against it. The game reads
// the news and the tips before any login, makes its account, makes and
// renames a second profile and selects it, sends a telemetry report,
// changes its password, and signs in again with the new one.
#include <gtest/gtest.h>

#include "Src/App/tests/GameProcess.h"
#include "Src/App/tests/TwoGameProcesses.h"

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#if defined(GRAVETIDE_EXE) && defined(GRAVETIDE_DATA_DIR) && defined(GRAVETIDE_ONLINE_PROGRAM)

namespace {

namespace stdfs = std::filesystem;
using two_games::Quoted;
using two_games::ReadText;

constexpr const char* kFirstPassword = "a newcomer's first phrase";
constexpr const char* kSecondPassword = "the newcomer's better phrase 9";

TEST(OnlineAccountProcess, ANewPlayerReadsTheNewsMakesAnAccountRenamesAProfileAndChangesThePassword)
{
    GameProcess game;
    const stdfs::path dir = game.Folder();
    std::ofstream(dir / "first.pw") << kFirstPassword << "\n";
    std::ofstream(dir / "second.pw") << kSecondPassword << "\n";
    std::ofstream(dir / "news.txt") << "Ember Hills opens\tA new map for four\n# not shown\nThe ladder resets\n";
    std::ofstream(dir / "tips.txt") << "Keep your scouts moving.\n";
    const stdfs::path serviceOut = dir / "service_output.txt";
    const stdfs::path serviceErr = dir / "service_log.txt";
    const stdfs::path gameOut = dir / "game_output.txt";
    const stdfs::path rc = dir / "exit_codes.txt";
    std::ostringstream script;
    script << "cd " << Quoted(dir.string()) << " || exit 99\n"
           << kNoExitLeakScan << "\n"
           << two_games::StartOnlineService(
                  GRAVETIDE_ONLINE_PROGRAM,
                  "--data online --port 0 --news-file news.txt --tips-file tips.txt --pbkdf2-iterations 1000",
                  serviceOut, serviceErr)
           << two_games::StartGame(dir,
                                   "-dev -novsync -onlineService http://127.0.0.1:$port -onlinePasswordFile first.pw"
                                   " -onlineNewPasswordFile second.pw -Init scripts/online_account.lua",
                                   gameOut, "game")
           << two_games::AwaitGame("game", 1200, rc) << two_games::StopOnlineService(rc);
    ASSERT_EQ(two_games::RunWalkScript(dir, script.str()), "");

    int gameCode = -1, serviceCode = -1;
    std::ifstream(rc) >> gameCode >> serviceCode;
    GameRun run;
    run.output = ReadText(gameOut);
    const std::string service = ReadText(serviceErr);
    const std::string both = run.output + "\n---- the service:\n" + ReadText(serviceOut) + service;
    EXPECT_EQ(gameCode, 0) << both;
    EXPECT_EQ(serviceCode, 0) << both;
    const std::array<std::string, 18> steps = {
        "SFE -- Online: news: 2 items\n",
        "SFE -- Online: news item 'Ember Hills opens'\n",
        "SFE -- Online: news item 'The ladder resets'\n",
        "SFE -- Online: tips: 1\n",
        "SFE -- Online: tip 'Keep your scouts moving.'\n",
        "SFE -- Online: made the account 'newcomer'\n",
        "SFE -- Online: logged in as 'newcomer'\n",
        "SFE -- Online: made the profile 'newcomer_alt'\n",
        "SFE -- Online: renamed the profile 'newcomer_alt' to 'newcomer_renamed'\n",
        "SFE -- Online: selected profile 'newcomer_renamed'\n",
        "SFE -- Online: telemetry report 'first_visit' sent\n",
        "SFE -- Online: password changed\n",
        "SFE -- Online: logged out\n",
        "SFE -- Online: logging in as 'newcomer'\n",
        "SFE -- Online: logged in as 'newcomer'\n",
        "SFE -- Online: selected profile 'newcomer_renamed'\n",
        "SFE -- Online: logged out\n",
        "SFE -- the script quits (scripts/online_account.lua)\n",
    };
    EXPECT_EQ(run.FirstOutOfOrder(steps), "") << both;
    // What the service did, in its words; the second login is the new
    // password's (the old one no longer verifies).
    for (const char* line :
         {"/game/news/getNews from 127.0.0.1: 2 news items", "/game/news/getTips from 127.0.0.1: 1 tips",
          "createAccount from 127.0.0.1: account 'newcomer' made", "account 'newcomer' renamed profile 2 (version 2)",
          "account 'newcomer' changed its password",
          "login of account 'newcomer' from 127.0.0.1 (session 2, 2 profiles)"}) {
        EXPECT_NE(service.find(line), std::string::npos) << line << "\n" << both;
    }
    EXPECT_NE(service.find("account 'newcomer' sent 1 telemetry reports"), std::string::npos) << both;
    // The passwords stay in their files.
    EXPECT_EQ(both.find(kFirstPassword), std::string::npos) << both;
    EXPECT_EQ(both.find(kSecondPassword), std::string::npos) << both;
}

} // namespace

#endif
