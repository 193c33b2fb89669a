// Chat through the online service program on loopback between two games:
// two accounts made beforehand and three runs of scripts/online_chat.lua:
// walker joins a channel and waits; rook joins it, says a line, which
// walker hears and answers with a whisper; rook then leaves walker an
// offline message, and walker, started again after both ended, reads it
// from its mailbox and deletes it.
#include <gtest/gtest.h>

#include "Src/App/tests/GameProcess.h"
#include "Src/App/tests/TwoGameProcesses.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#if defined(GRAVETIDE_EXE) && defined(GRAVETIDE_DATA_DIR) && defined(GRAVETIDE_ONLINE_PROGRAM)

namespace {

namespace stdfs = std::filesystem;
using two_games::Quoted;
using two_games::ReadText;

// Composes one shell script that adds the accounts, starts the service and runs three games, then
// judges the run from the files it leaves. Each game's trace goes to its own output file and the
// exit codes go to a shared one, and the checks read them after the script has returned. The order
// of events is kept inside the script, which waits for a traced line or for a game's end before it
// starts the next game.
TEST(OnlineChatProcess, TwoGamesTalkInAChannelWhisperAndAnOfflineMessageIsReadAtTheNextLogin)
{
    GameProcess game;
    const stdfs::path dir = game.Folder();
    std::ofstream(dir / "walker.pw") << "the walker's phrase\n";
    std::ofstream(dir / "rook.pw") << "the rook's phrase\n";
    const stdfs::path serviceOut = dir / "service_output.txt";
    const stdfs::path serviceErr = dir / "service_log.txt";
    const stdfs::path firstOut = dir / "first_output.txt";
    const stdfs::path secondOut = dir / "second_output.txt";
    const stdfs::path mailOut = dir / "mail_output.txt";
    const stdfs::path rc = dir / "exit_codes.txt";
    // $port stays literal here and is expanded by the shell: the service starts with --port 0, so
    // its port is not known while this text is built.
    auto options = [](const char* account, const char* role) {
        return std::string("-dev -novsync -onlineService http://127.0.0.1:$port -onlineAccount ") + account +
               " -onlinePasswordFile " + account + ".pw -onlineRole " + role + " -Init scripts/online_chat.lua";
    };
    // Shell text that polls up to 900 times with 0.1 seconds between tries, so it gives up after
    // some 90 seconds. kill -0 sends no signal, it just tests that the writer still runs, so a
    // game that died ends the wait early. Giving up does not fail the script; the missing line
    // shows in the checks on the traces. The line is a grep pattern, so special characters in it
    // would need escaping.
    auto awaitLine = [](const stdfs::path& file, const std::string& line, const char* writer) {
        std::ostringstream shell;
        shell << "for i in $(seq 900); do grep -q " << Quoted("^" + line) << " " << Quoted(file.string())
              << " && break; kill -0 $" << writer << " 2>/dev/null || break; sleep 0.1; done\n";
        return shell.str();
    };
    std::ostringstream script;
    script << "cd " << Quoted(dir.string()) << " || exit 99\n" << kNoExitLeakScan << "\n";
    for (const char* account : {"walker", "rook"}) {
        script << two_games::AddOnlineAccount(GRAVETIDE_ONLINE_PROGRAM, account);
    }
    // Rook starts once walker's join is traced, which fixes the member counts expected below at 1
    // and then 2 and puts walker in the channel before rook speaks. The mail run starts after both
    // games ended, so the message has been left by then.
    script << two_games::StartOnlineService(GRAVETIDE_ONLINE_PROGRAM, "--data online --port 0", serviceOut, serviceErr)
           << two_games::StartGame(dir, options("walker", "first"), firstOut, "first")
           << awaitLine(firstOut, "SFE -- Online: joined channel 1", "first")
           << two_games::StartGame(dir, options("rook", "second"), secondOut, "second")
           << two_games::AwaitGame("first", 900, rc) << two_games::AwaitGame("second", 900, rc)
           << two_games::StartGame(dir, options("walker", "mail"), mailOut, "mail")
           << two_games::AwaitGame("mail", 900, rc) << two_games::StopOnlineService(rc);
    ASSERT_EQ(two_games::RunWalkScript(dir, script.str()), "");

    // The codes are read in the order the script awaited the processes. Where the file is missing
    // or ends early the rest stay -1: with two codes in it, mailCode and serviceCode fail their
    // checks.
    int firstCode = -1, secondCode = -1, mailCode = -1, serviceCode = -1;
    std::ifstream(rc) >> firstCode >> secondCode >> mailCode >> serviceCode;
    GameRun first, second, mail;
    first.output = ReadText(firstOut);
    second.output = ReadText(secondOut);
    mail.output = ReadText(mailOut);
    const std::string all = first.output + "\n---- rook:\n" + second.output + "\n---- walker again:\n" + mail.output +
                            "\n---- the service:\n" + ReadText(serviceOut) + ReadText(serviceErr);
    EXPECT_EQ(firstCode, 0) << all;
    EXPECT_EQ(secondCode, 0) << all;
    EXPECT_EQ(mailCode, 0) << all;
    EXPECT_EQ(serviceCode, 0) << all;

    // The game's start loaded the chat filter's word list from the data.
    EXPECT_NE(first.output.find("APP -- The chat filter knows "), std::string::npos) << first.output;
    EXPECT_EQ(first.output.find("APP -- No chat filter word list"), std::string::npos);
    const std::vector<std::string> firstSteps = {
        "SFE -- Online: selected profile 'walker'\n",
        "SFE -- Online: joined channel 1 'General' with 1 members\n",
        "SFE -- Online: channel 1: 'rook' says 'hello walker'\n",
        "SFE -- Online: whispered to 'rook'\n",
        "SFE -- Online: logged out\n",
    };
    EXPECT_EQ(first.FirstOutOfOrder(firstSteps), "") << all;
    const std::vector<std::string> secondSteps = {
        "SFE -- Online: selected profile 'rook'\n",
        "SFE -- Online: joined channel 1 'General' with 2 members\n",
        "SFE -- Online: said in channel 1: 'hello walker'\n",
        "SFE -- Online: 'walker' whispers 'psst, rook'\n",
        "SFE -- Online: left an offline message for 'walker'\n",
        "SFE -- Online: logged out\n",
    };
    EXPECT_EQ(second.FirstOutOfOrder(secondSteps), "") << all;
    // The count of 1 shows that rook's message is the one thing in the mailbox.
    const std::vector<std::string> mailSteps = {
        "SFE -- Online: offline messages: 1\n",
        "SFE -- Online: offline message from 'rook': 'later' 'see you at the ford'\n",
        "SFE -- Online: deleted the offline message\n",
        "SFE -- Online: logged out\n",
        "SFE -- the script quits (scripts/online_chat.lua)\n",
    };
    EXPECT_EQ(mail.FirstOutOfOrder(mailSteps), "") << all;
}

} // namespace

#endif
