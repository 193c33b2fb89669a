// A game advertised on the local network and followed by another game,
// without the online service: three games running scripts/lan_advertise.lua
// on one announcement port. The lister sees the host's game with one place
// taken, two once a third game joined it (by the host's address), and an empty list once the host
// and the joiner are stopped and their announcements have gone quiet.
#include <gtest/gtest.h>

#include "Engine/TestSupport/LoopbackPort.h"
#include "Src/App/tests/GameProcess.h"
#include "Src/App/tests/TwoGameProcesses.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#if defined(GRAVETIDE_EXE) && defined(GRAVETIDE_DATA_DIR)

namespace {

namespace stdfs = std::filesystem;
using two_games::Quoted;
using two_games::ReadText;

TEST(LanAdvertisementsProcess, AnotherGameFollowsTheAnnouncedGameUntilItsHostIsGone)
{
    GameProcess host;
    GameProcess lister;
    GameProcess joiner;
    const int announcements = FreeLoopbackUdpPort();
    std::vector<int> ports;
    for (int i = 0; i < 3; ++i) ports.push_back(FreeLoopbackUdpPort());
    ASSERT_NE(announcements, 0);
    for (const int port : ports) ASSERT_NE(port, 0);
    for (const GameProcess* game : {&host, &lister, &joiner})
        std::ofstream(game->Folder() / "Local.ini", std::ios::app) << "lan_port=" << announcements << "\n";

    const stdfs::path hostOut = host.Folder() / "host_output.txt";
    const stdfs::path listOut = lister.Folder() / "list_output.txt";
    const stdfs::path joinOut = joiner.Folder() / "join_output.txt";
    const stdfs::path rc = lister.Folder() / "exit_code.txt";
    auto start = [](const GameProcess& game, const std::string& role, int port, const stdfs::path& out,
                    const char* var) {
        return "cd " + Quoted(game.Folder().string()) + " || exit 99\n" +
               two_games::StartGame(game.Folder(),
                                    "-dev -novsync -port " + std::to_string(port) + " -lanRole " + role +
                                        " -Init scripts/lan_advertise.lua",
                                    out, var);
    };
    // Waits until the lister's output holds `count` lines that begin with
    // `line`, or the lister ended.
    auto awaitLister = [&](const std::string& line, int count) {
        return "for i in $(seq 900); do [ \"$(grep -c " + Quoted("^" + line) + " " + Quoted(listOut.string()) +
               " 2>/dev/null)\" -ge " + std::to_string(count) +
               " ] && break; kill -0 $list 2>/dev/null || break; sleep 0.1; done\n";
    };
    std::ostringstream script;
    script << kNoExitLeakScan << "\n"
           << start(host, "host", ports[0], hostOut, "host") << "for i in $(seq 900); do grep -q '^SFE -- Hosting' "
           << Quoted(hostOut.string()) << " 2>/dev/null && break; kill -0 $host 2>/dev/null || break; sleep 0.1; done\n"
           << start(lister, "list", ports[1], listOut, "list") << awaitLister("SFE -- LAN: games: 1", 1)
           << start(joiner, "join -joinaddress 127.0.0.1:" + std::to_string(ports[0]), ports[2], joinOut, "join")
           << awaitLister("SFE -- LAN: games: 1", 2) << "kill -KILL $host $join 2>/dev/null\n"
           << "for i in $(seq 900); do kill -0 $list 2>/dev/null || break; sleep 0.1; done\n"
           << "kill -0 $list 2>/dev/null && kill -KILL $list\n"
           << "wait $list; echo $? > " << Quoted(rc.string()) << "\n";
    std::ofstream(lister.Folder() / "lan_walk.sh") << script.str();
    const std::string command = "bash " + Quoted((lister.Folder() / "lan_walk.sh").string()) + " 2> " +
                                Quoted((lister.Folder() / "lan_walk_errors.txt").string());
    ASSERT_EQ(std::system(command.c_str()), 0) << ReadText(lister.Folder() / "lan_walk_errors.txt");

    int listCode = -1;
    std::ifstream(rc) >> listCode;
    GameRun listed;
    listed.output = ReadText(listOut);
    const std::string all =
        listed.output + "\n---- the host:\n" + ReadText(hostOut) + "\n---- the joiner:\n" + ReadText(joinOut);
    EXPECT_EQ(listCode, 0) << all;
    const std::vector<std::string> steps = {
        "SFE -- LAN: games: 1\n", "SFE -- LAN: game 'Lan walk', 1 of 4 places taken\n",
        "SFE -- LAN: games: 1\n", "SFE -- LAN: game 'Lan walk', 2 of 4 places taken\n",
        "SFE -- LAN: games: 0\n", "SFE -- the script quits (scripts/lan_advertise.lua)\n",
    };
    EXPECT_EQ(listed.FirstOutOfOrder(steps), "") << all;
}

} // namespace

#endif
