// The item operations and the offline copy of the items through whole
// programs: the online service with a platform ticket key and the sample
// items, and three games of one platform user running
// scripts/online_item_ops.lua. The first signs in through the platform,
// receives three granted items, moves one, moves a charge and sells one
// against the service, and has the copy signed and written. The second,
// with no service to reach, reads the copy back and verifies it; the
// third finds the copy's charges raised by hand and refuses it.
#include <gtest/gtest.h>

#include "Engine/Steam/tests/TicketKeys.h"
#include "Src/App/tests/GameProcess.h"
#include "Src/App/tests/TwoGameProcesses.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#if defined(GRAVETIDE_EXE) && defined(GRAVETIDE_DATA_DIR) && defined(GRAVETIDE_ONLINE_PROGRAM)

namespace {

namespace stdfs = std::filesystem;
using two_games::Quoted;
using two_games::ReadText;

// An individual account of the public universe.
constexpr const char* kPlatformUser = "76561197960266729";

std::string GameEnvironment(const stdfs::path& dir)
{
    return std::string("GRAVETIDE_STEAM_USER=") + kPlatformUser +
           ":Walker GRAVETIDE_STEAM_TICKET_KEY=" + Quoted((dir / "ticket_private.pem").string()) + " ";
}

// The offline copy the first game wrote, wherever the user folder put it.
stdfs::path FindOfflineFile(const stdfs::path& dir)
{
    const std::string name = std::string(kPlatformUser) + "item.dat";
    for (const auto& entry : stdfs::recursive_directory_iterator(dir)) {
        if (entry.is_regular_file() && entry.path().filename() == name) return entry.path();
    }
    return {};
}

// Runs one offline game and returns its log.
std::string RunOffline(const stdfs::path& dir, const char* tag, int expected)
{
    const stdfs::path out = dir / (std::string("game_") + tag + ".txt");
    const stdfs::path rc = dir / (std::string("exit_") + tag + ".txt");
    std::ostringstream script;
    script << "cd " << Quoted(dir.string()) << " || exit 99\n"
           << kNoExitLeakScan << "\n"
           << GameEnvironment(dir)
           << two_games::StartGame(dir,
                                   "-dev -novsync -onlineService http://127.0.0.1:1 -onlineItemKeyFile item_key.pem"
                                   " -onlineItemsRole offline -onlineExpectItems " +
                                       std::to_string(expected) + " -Init scripts/online_item_ops.lua",
                                   out, "game")
           << two_games::AwaitGame("game", 900, rc);
    std::ofstream(dir / "offline_walk.sh") << script.str();
    const std::string command = "bash " + Quoted((dir / "offline_walk.sh").string());
    EXPECT_EQ(std::system(command.c_str()), 0);
    int code = -1;
    std::ifstream(rc) >> code;
    const std::string log = ReadText(out);
    EXPECT_EQ(code, 0) << log;
    return log;
}

TEST(OnlineItemOperationsProcess, ItemsMoveAndSellOnlineAndTheirSignedCopyServesOfflineUntilTampered)
{
    const SteamTickets::TicketKeyPair tickets = SteamTickets::MakeTicketKeyPair();
    ASSERT_FALSE(tickets.privatePem.empty());
    GameProcess game;
    const stdfs::path dir = game.Folder();
    std::ofstream(dir / "ticket_private.pem") << tickets.privatePem;
    std::ofstream(dir / "ticket_public.pem") << tickets.publicPem;
    std::ofstream(dir / "items.txt") << "category\t1\tWar Gear\t0\tArms and armour.\n"
                                        "location\t1\t0\t10\n"
                                        "location\t3\t2\t10\n"
                                        "item\t101\t1\t1\tIron Warblade\tA plain blade.\tiron_warblade\t10\n"
                                        "item\t104\t1\t1\tSiege Hammer\tA heavy hammer.\tsiege_hammer\t30\n";
    const stdfs::path serviceOut = dir / "service_output.txt";
    const stdfs::path serviceErr = dir / "service_log.txt";
    const stdfs::path gameOut = dir / "game_output.txt";
    const stdfs::path rc = dir / "exit_codes.txt";
    const stdfs::path commands = dir / "service_input";
    const std::string account = std::string("/steam/") + kPlatformUser;
    std::ostringstream script;
    script << "cd " << Quoted(dir.string()) << " || exit 99\n"
           << kNoExitLeakScan << "\n"
           << "mkfifo " << Quoted(commands.string()) << " || exit 98\n"
           << "mkdir -p service && chmod 700 service || exit 97\n"
           << Quoted(GRAVETIDE_ONLINE_PROGRAM) << " --data service --print-item-public-key > item_key.pem"
           << " 2> print_key.txt || exit 96\n"
           << two_games::StartOnlineService(GRAVETIDE_ONLINE_PROGRAM,
                                            "--data service --port 0 --items-file items.txt"
                                            " --platform-ticket-key ticket_public.pem",
                                            serviceOut, serviceErr, commands.string(),
                                            "exec 3> " + Quoted(commands.string()) + "\n")
           << GameEnvironment(dir)
           << two_games::StartGame(dir,
                                   "-dev -novsync -onlineService http://127.0.0.1:$port -onlineItemKeyFile item_key.pem"
                                   " -onlinePollSeconds 60 -Init scripts/online_item_ops.lua",
                                   gameOut, "game")
           << "for i in $(seq 900); do grep -q '^SFE -- Online: polling' " << Quoted(gameOut.string())
           << " && break; kill -0 $game 2>/dev/null || break; sleep 0.1; done\n"
           << "echo 'grant " << account << " 101' >&3\n"
           << "echo 'grant " << account << " 101' >&3\n"
           << "echo 'grant " << account << " 104' >&3\n"
           << two_games::AwaitGame("game", 900, rc) << "exec 3>&-\n"
           << two_games::StopOnlineService(rc);
    ASSERT_EQ(two_games::RunWalkScript(dir, script.str()), "");

    int gameCode = -1, serviceCode = -1;
    std::ifstream(rc) >> gameCode >> serviceCode;
    GameRun run;
    run.output = ReadText(gameOut);
    const std::string all = run.output + "\n---- the service:\n" + ReadText(serviceOut) + ReadText(serviceErr);
    ASSERT_EQ(gameCode, 0) << all;
    EXPECT_EQ(serviceCode, 0) << all;
    // Item IDs start past 32 bits; the blade's two charges and the
    // hammer's value of 30 end in the first blade.
    const std::array<std::string, 9> steps = {
        "SFE -- Online: signed in through the platform\n",
        "SFE -- Online: inventory: 0 items\n",
        "SFE -- Online: item 4294967299 of definition 104 'Siege Hammer' arrived\n",
        "SFE -- Online: moved item 4294967297 to location 3\n",
        "SFE -- Online: moved 1 charges to item 4294967297 (now 2)\n",
        "SFE -- Online: sold item 4294967299 for 30\n",
        "SFE -- Online: inventory: 1 items\n",
        "SFE -- Online: offline items saved\n",
        "SFE -- the script quits (scripts/online_item_ops.lua)\n",
    };
    EXPECT_EQ(run.FirstOutOfOrder(steps), "") << all;

    // Read back offline: the copy as it was signed.
    const stdfs::path file = FindOfflineFile(dir);
    ASSERT_FALSE(file.empty()) << all;
    const std::string offline = RunOffline(dir, "offline", 1);
    EXPECT_NE(offline.find("SFE -- Online: offline items status 0: 1 items\n"), std::string::npos) << offline;
    EXPECT_NE(offline.find("SFE -- Online: item 4294967297 of definition 101 'Iron Warblade' with 32 charges\n"),
              std::string::npos)
        << offline;

    // The player raises the blade's charges by hand: the copy is refused.
    std::string bytes = ReadText(file);
    const char charges[8] = {32, 0, 0, 0, 0, 0, 0, 0};
    const size_t at = bytes.find(std::string(charges, sizeof charges));
    ASSERT_NE(at, std::string::npos);
    bytes[at] = 99;
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    const std::string tampered = RunOffline(dir, "tampered", -1);
    EXPECT_NE(tampered.find("SFE -- Online: offline items status 5: 0 items\n"), std::string::npos) << tampered;
}

} // namespace

#endif
