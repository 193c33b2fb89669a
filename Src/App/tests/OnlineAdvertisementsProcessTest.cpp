// A match advertised through the online service program on loopback and
// followed by another game: two accounts made beforehand, and two games
// running scripts/online_advertise.lua: the host advertises a match, and
// each time the lister has traced the list the host's last step left, the
// test queues a notification that lets the host take its next step (more
// slots, started, not started, left), so the lister sees every one of
// them in order, ending with an empty list.
#include <gtest/gtest.h>

#include "Src/App/tests/GameProcess.h"
#include "Src/App/tests/TwoGameProcesses.h"

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#if defined(GRAVETIDE_EXE) && defined(GRAVETIDE_DATA_DIR) && defined(GRAVETIDE_ONLINE_PROGRAM)

namespace {

namespace stdfs = std::filesystem;
using two_games::Quoted;
using two_games::ReadText;

TEST(OnlineAdvertisementsProcess, AnotherGameFollowsTheAdvertisedMatchUntilItIsLeft)
{
    GameProcess game;
    const stdfs::path dir = game.Folder();
    std::ofstream(dir / "walker.pw") << "the walker's phrase\n";
    std::ofstream(dir / "rook.pw") << "the rook's phrase\n";
    const stdfs::path serviceOut = dir / "service_output.txt";
    const stdfs::path serviceErr = dir / "service_log.txt";
    const stdfs::path hostOut = dir / "host_output.txt";
    const stdfs::path listOut = dir / "list_output.txt";
    const stdfs::path rc = dir / "exit_codes.txt";
    const stdfs::path commands = dir / "service_input";
    auto options = [](const char* account, const char* role) {
        return std::string("-dev -novsync -onlineService http://127.0.0.1:$port -onlineAccount ") + account +
               " -onlinePasswordFile " + account + ".pw -onlineRole " + role + " -Init scripts/online_advertise.lua";
    };
    // Waits until the file holds `count` lines that begin with `line`, or
    // the game writing it (`writer`, its shell variable) ended.
    auto awaitLines = [](const stdfs::path& file, const std::string& line, int count, const char* writer) {
        std::ostringstream shell;
        shell << "for i in $(seq 900); do [ \"$(grep -c " << Quoted("^" + line) << " " << Quoted(file.string())
              << ")\" -ge " << count << " ] && break; kill -0 $" << writer
              << " 2>/dev/null || break; sleep 0.1; done\n";
        return shell.str();
    };
    const std::string next = "echo 'notify walker 1 next' >&3\n";
    std::ostringstream script;
    script << "cd " << Quoted(dir.string()) << " || exit 99\n"
           << kNoExitLeakScan << "\n"
           << "mkfifo " << Quoted(commands.string()) << " || exit 98\n";
    for (const char* account : {"walker", "rook"}) {
        script << two_games::AddOnlineAccount(GRAVETIDE_ONLINE_PROGRAM, account);
    }
    script << two_games::StartOnlineService(GRAVETIDE_ONLINE_PROGRAM, "--data online --port 0", serviceOut, serviceErr,
                                            commands.string(), "exec 3> " + Quoted(commands.string()) + "\n")
           << two_games::StartGame(dir, options("walker", "host"), hostOut, "host")
           << awaitLines(hostOut, "SFE -- Online: advertised match", 1, "host")
           << two_games::StartGame(dir, options("rook", "list"), listOut, "list")
           << awaitLines(listOut, "SFE -- Online: open matches:", 1, "list") << next
           << awaitLines(listOut, "SFE -- Online: open matches:", 2, "list") << next
           << awaitLines(listOut, "SFE -- Online: observable matches:", 1, "list") << next
           << awaitLines(listOut, "SFE -- Online: open matches:", 4, "list") << next
           << two_games::AwaitGame("host", 900, rc) << two_games::AwaitGame("list", 900, rc) << "exec 3>&-\n"
           << two_games::StopOnlineService(rc);
    ASSERT_EQ(two_games::RunWalkScript(dir, script.str()), "");

    int hostCode = -1, listCode = -1, serviceCode = -1;
    std::ifstream(rc) >> hostCode >> listCode >> serviceCode;
    GameRun host;
    host.output = ReadText(hostOut);
    GameRun lister;
    lister.output = ReadText(listOut);
    const std::string all = host.output + "\n---- the lister:\n" + lister.output + "\n---- the service:\n" +
                            ReadText(serviceOut) + ReadText(serviceErr);
    EXPECT_EQ(hostCode, 0) << all;
    EXPECT_EQ(listCode, 0) << all;
    EXPECT_EQ(serviceCode, 0) << all;

    std::smatch advertised;
    ASSERT_TRUE(std::regex_search(host.output, advertised, std::regex("advertised match ([0-9]+) ")));
    const std::string id = advertised[1];
    const std::array<std::string, 6> hostSteps = {
        "SFE -- Online: advertised match " + id + " 'Walk match' on 'Ember Ford', 2 slots, 0 closed\n",
        "SFE -- Online: advertised match " + id + " 'Walk match' on 'Ember Ford', 3 slots, 1 closed\n",
        "SFE -- Online: match " + id + " now in state 1\n",
        "SFE -- Online: match " + id + " now in state 0\n",
        "SFE -- Online: left match " + id + "\n",
        "SFE -- Online: logged out\n",
    };
    EXPECT_EQ(host.FirstOutOfOrder(hostSteps), "") << all;
    // The host (profile 1) in the first slot with its name, its ping not
    // measured; the list follows each change, the closed slot not counted.
    const std::string match = "SFE -- Online: match " + id + " 'Walk match' on 'Ember Ford' hosted by 1, ";
    const std::string hostSlot = "SFE -- Online: slot 0: 'walker' (1) ping -1\n";
    const std::vector<std::string> listSteps = {
        "SFE -- Online: selected profile 'rook'\n",
        "SFE -- Online: open matches: 1\n",
        match + "state 0, 2 players in 2 slots\n",
        hostSlot,
        "SFE -- Online: slot 1: open\n",
        "SFE -- Online: open matches: 1\n",
        match + "state 0, 2 players in 3 slots\n",
        hostSlot,
        "SFE -- Online: slot 1: open\n",
        "SFE -- Online: slot 2: closed\n",
        "SFE -- Online: open matches: 0\n",
        "SFE -- Online: observable matches: 1\n",
        match + "state 1, 2 players in 3 slots\n",
        hostSlot,
        "SFE -- Online: open matches: 1\n",
        match + "state 0, 2 players in 3 slots\n",
        "SFE -- Online: open matches: 0\n",
        "SFE -- Online: logged out\n",
        "SFE -- the script quits (scripts/online_advertise.lua)\n",
    };
    EXPECT_EQ(lister.FirstOutOfOrder(listSteps), "") << all;
}

} // namespace

#endif
