// A new player goes online by the menus, each walk the real executable in
// a run folder without profiles against the online service program on
// loopback with a fresh store:
// - input/online_account_walk.txt: Multiplayer, Online, the log-on box,
//   the account form (an account made and logged in with its profile
//   selected), the online lobby's room, the game list and back, and the
//   player's own statistics from the service;
// - input/online_nickname_walk.txt: the same road against a service that
//   already holds an account of the profile's name: the nickname-taken
//   form shows the service's suggestions, and the one picked there makes
//   the account and logs in with the e-mail address and password of the
//   account form;
// - input/online_patch_walk.txt: a service that offers a signed update from
//   its own patch folder: the player downloads it from the patch list, the
//   file lands in the game's patch folder under its checked name, a box
//   says where, and the game never starts it.
#include <gtest/gtest.h>

#include "Src/App/tests/GameProcess.h"
#include "Src/App/tests/TwoGameProcesses.h"
#include "corvex/internal/core/SignedDownload.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#if defined(GRAVETIDE_EXE) && defined(GRAVETIDE_DATA_DIR) && defined(GRAVETIDE_ONLINE_PROGRAM)

namespace {

namespace stdfs = std::filesystem;
using two_games::Quoted;
using two_games::ReadText;

constexpr const char* kWalkPassword = "first steps online";

struct AccountWalk {
    GameRun game;
    std::string service; // the service's output and log
    int serviceCode = -1;
};

// Runs the walk's input file against a fresh service; `takenName`, when
// not empty, is an account made beforehand.
AccountWalk RunAccountWalk(const GameProcess& game, const char* inputFile, const std::string& takenName,
                           const std::string& serviceOptions = "", const std::string& gameOptions = "")
{
    const stdfs::path dir = game.Folder();
    const stdfs::path serviceOut = dir / "service_output.txt";
    const stdfs::path serviceErr = dir / "service_log.txt";
    const stdfs::path gameOut = dir / "game_output.txt";
    const stdfs::path rc = dir / "exit_codes.txt";
    std::ostringstream script;
    script << "cd " << Quoted(dir.string()) << " || exit 99\n" << kNoExitLeakScan << "\n";
    if (!takenName.empty()) {
        std::ofstream(dir / (takenName + ".pw")) << "someone else's phrase\n";
        script << two_games::AddOnlineAccount(GRAVETIDE_ONLINE_PROGRAM, takenName);
    }
    script << two_games::StartOnlineService(GRAVETIDE_ONLINE_PROGRAM,
                                            "--data online --port 0 --pbkdf2-iterations 1000" + serviceOptions,
                                            serviceOut, serviceErr)
           << two_games::StartGame(dir,
                                   std::string("-nogtool -dev -forceactive -novsync -onlineService "
                                               "http://127.0.0.1:$port") +
                                       gameOptions + " -input " + inputFile,
                                   gameOut, "game")
           << two_games::AwaitGame("game", 1800, rc) << two_games::StopOnlineService(rc);
    AccountWalk walk;
    const std::string failed = two_games::RunWalkScript(dir, script.str());
    walk.game.output = ReadText(gameOut);
    walk.service = ReadText(serviceOut) + ReadText(serviceErr);
    std::ifstream(rc) >> walk.game.exitCode >> walk.serviceCode;
    EXPECT_EQ(failed, "") << walk.game.output;
    return walk;
}

TEST(OnlineAccountWalkProcess, ANewPlayerMakesAnAccountFromTheMenusReachesTheLobbyAndReadsTheirStatistics)
{
    GameProcess game;
    const AccountWalk walk = RunAccountWalk(game, "input/online_account_walk.txt", "");
    const std::string both = walk.game.output + "\n---- the service:\n" + walk.service;
    EXPECT_EQ(walk.game.exitCode, 0) << both;
    EXPECT_EQ(walk.serviceCode, 0) << both;
    EXPECT_TRUE(ReplayedWholeInputFile(walk.game, "input/online_account_walk.txt")) << both;
    const std::string road[] = {
        "GAME -- Using player profile Newcomer",
        "'MultiplayerMenu/btnOnline' shown",
        "'GamespyLoginPopup/btnCreate' shown",
        "'GamespyCreatePopup/btnCreate' shown",
        "FE -- Chat line: Lobby: You have joined ",
        "'GamespyLobby/lstPlayers/0/lblPlayerName' shown",
        "'GameSpyJoinMenu/btnBack' shown",
        // The service's record of a player without games.
        "FE -- Statistics of 'Newcomer': 0 games, 0 wins, 0 draws",
        "'MainMenu/btnQuit' shown",
        "GAME -- Shutdown quit",
    };
    EXPECT_EQ(walk.game.FirstOutOfOrder(road), "") << both;
    for (const char* line : {"account 'Newcomer' made", "login of account 'Newcomer'",
                             "account 'Newcomer' selected profile", "a log-on token issued"}) {
        EXPECT_NE(walk.service.find(line), std::string::npos) << line << "\n" << both;
    }
    EXPECT_EQ(walk.service.find("no profile selected"), std::string::npos) << both;
    // The password stays with the player: neither log has it, nor the
    // profiles the game wrote.
    EXPECT_EQ(both.find(kWalkPassword), std::string::npos) << both;
    ASSERT_TRUE(stdfs::is_directory(game.Folder() / "Profiles"));
    for (const auto& entry : stdfs::recursive_directory_iterator(game.Folder() / "Profiles")) {
        if (!entry.is_regular_file()) continue;
        EXPECT_EQ(ReadText(entry.path()).find(kWalkPassword), std::string::npos) << entry.path();
    }
}

TEST(OnlineAccountWalkProcess, ATakenNicknameIsReplacedOnTheNicknameFormAndTheAccountMadeWithIt)
{
    GameProcess game;
    const AccountWalk walk = RunAccountWalk(game, "input/online_nickname_walk.txt", "Newcomer");
    const std::string both = walk.game.output + "\n---- the service:\n" + walk.service;
    EXPECT_EQ(walk.game.exitCode, 0) << both;
    EXPECT_EQ(walk.serviceCode, 0) << both;
    EXPECT_TRUE(ReplayedWholeInputFile(walk.game, "input/online_nickname_walk.txt")) << both;
    const std::string road[] = {
        "'GamespyCreatePopup/btnCreate' shown",
        "'GamespyNicknameTaken/btnCreate' shown",
        "FE -- Chat line: Lobby: You have joined ",
        "'GamespyLobby/lstPlayers/0/lblPlayerName' shown",
        "'MainMenu/btnQuit' shown",
        "GAME -- Shutdown quit",
    };
    EXPECT_EQ(walk.game.FirstOutOfOrder(road), "") << both;
    // The second try made the account under the new name; the taken one was
    // not logged in to.
    for (const char* line : {"account 'Newcomer' not made: the name is taken (3 free names suggested)",
                             "account 'Newcomer2' made", "login of account 'Newcomer2'"}) {
        EXPECT_NE(walk.service.find(line), std::string::npos) << line << "\n" << both;
    }
    EXPECT_EQ(walk.service.find("login of account 'Newcomer' "), std::string::npos) << both;
    EXPECT_EQ(both.find(kWalkPassword), std::string::npos) << both;
}

// The service offers an update from its own folder, named by its own
// address; the game checks it with the publisher's key it was given. The
// file the folder holds is the one signed, or one changed after signing,
// which the game downloads, finds out by its digest and deletes.
TEST(OnlineAccountWalkProcess, AnOfferedUpdateIsDownloadedIntoThePatchFolderUnderItsCheckedNameAndNeverStarted)
{
    const Corvex::Ed25519KeyPair keys = Corvex::MakeEd25519KeyPair();
    ASSERT_FALSE(keys.privatePem.empty());
    const std::string name = "gravetide-9.9-update.bin";
    const std::string published = std::string("the update of version 9.9\n\0\xff", 28);
    const std::string digest = Corvex::Sha256Hex(published);
    const std::string signature = Corvex::SignEd25519(keys.privatePem, "gravetide-patch\n" + name + "\n" + digest);
    ASSERT_EQ(signature.size(), 64u);
    std::string signatureHex;
    for (unsigned char byte : signature) {
        const char* const digits = "0123456789abcdef";
        signatureHex += digits[byte >> 4];
        signatureHex += digits[byte & 15];
    }
    struct Case {
        const char* name;
        std::string served;
        bool saved;
    };
    const Case cases[] = {
        {"the signed file", published, true},
        {"a file changed after signing", "another update\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameProcess game;
        const stdfs::path dir = game.Folder();
        std::ofstream(dir / "patch_key.pem") << keys.publicPem;
        stdfs::create_directories(dir / "published");
        std::ofstream(dir / "published" / name, std::ios::binary) << c.served;
        std::ofstream(dir / "offer.txt") << "9.9\t/patches/" << name << "#sha256=" << digest << "&sig=" << signatureHex
                                         << "\n";
        const AccountWalk walk =
            RunAccountWalk(game, "input/online_patch_walk.txt", "",
                           " --patch-offer-file offer.txt --patch-folder published", " -patchKeyFile patch_key.pem");
        const std::string both = walk.game.output + "\n---- the service:\n" + walk.service;
        EXPECT_EQ(walk.game.exitCode, 0) << both;
        EXPECT_EQ(walk.serviceCode, 0) << both;
        EXPECT_TRUE(ReplayedWholeInputFile(walk.game, "input/online_patch_walk.txt")) << both;
        const std::string road[] = {
            "'GamespyPatchList/btnOK' shown", "Lobby - patch download complete 1",
            "'MessageBox/btnOk' shown",       "'MainMenu/btnQuit' shown",
            "GAME -- Shutdown quit",
        };
        EXPECT_EQ(walk.game.FirstOutOfOrder(road), "") << both;
        EXPECT_NE(walk.service.find("/patches/" + name + " from 127.0.0.1: update file of " +
                                    std::to_string(c.served.size()) + " bytes sent"),
                  std::string::npos)
            << both;
        // Never started, whatever came.
        EXPECT_EQ(walk.game.output.find("APP -- Exiting to patch game"), std::string::npos) << both;
        const std::string savedLine = "FE -- patch saved to (";
        const std::vector<std::string> saved = LinesStartingWith(walk.game, savedLine);
        if (!c.saved) {
            EXPECT_TRUE(saved.empty()) << both;
            EXPECT_TRUE(walk.game.HasLine("FE -- the downloaded patch does not match its digest; removed")) << both;
            // Nothing of it left anywhere in the run (the patch folder lies
            // inside it, as the saved case shows).
            for (const auto& entry : stdfs::recursive_directory_iterator(dir)) {
                const bool landed =
                    entry.path().filename() == name && entry.path().parent_path().filename() != "published";
                EXPECT_FALSE(landed) << entry.path();
            }
            continue;
        }
        ASSERT_EQ(saved.size(), 1u) << both;
        // The line names the file the box told of: in the patch folder,
        // under the offer's own name, holding the published bytes.
        const std::string path =
            saved[0].substr(savedLine.size(), saved[0].find(')', savedLine.size()) - savedLine.size());
        const stdfs::path file(path);
        EXPECT_TRUE(file.is_absolute()) << path;
        EXPECT_EQ(stdfs::weakly_canonical(file).string().rfind(stdfs::weakly_canonical(dir).string(), 0), 0u) << path;
        EXPECT_EQ(file.filename().string(), name) << path;
        EXPECT_EQ(file.parent_path().filename().string(), "patch") << path;
        EXPECT_EQ(ReadText(file), published) << path;
        EXPECT_EQ(stdfs::status(file).permissions() & stdfs::perms::owner_exec, stdfs::perms::none) << path;
    }
}

} // namespace

#endif
