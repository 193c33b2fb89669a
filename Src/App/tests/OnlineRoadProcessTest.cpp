// The online road walked through the forms by four players at once: the
// relay program and the online service on loopback with a fresh store, and
// four games, each in a run folder of its own, replaying its input file
// (Data/input/online_road_a.txt to online_road_d.txt). Each player makes a
// profile, goes online from the multiplayer menu, makes an account in the
// account form and lands in the online lobby's room; once all four are
// there each says a line in the room chat, and every one sees all four
// lines. The fourth then floods the room: the spam rule holds it to ten
// lines in its window, shows it the mute notice for every line refused, and
// the others get none of the refused lines; it then opens the statistics of
// a player of the room from the player list. Meanwhile the first two
// befriend each other with the chat's "/friend" command (the second's is
// the answer to the first's request), and each one's friends view lists
// the other, online. The first then makes a team in the automatch
// options' team page and, from its empty place in the team set-up, invites
// that friend, whom the invitation box offers; the friend takes it, both
// ready, and the leader starts the team's search of two a side. The third
// opens the automatch options, makes a team of its own in their team page
// and sees itself its leader in the team set-up, then leaves the team. The
// third and the fourth each search two a side alone from the automatch
// options: the service pairs the team with them, the team on one side,
// and names a host; every one of the four hears of the match, the team's
// member through the search its leader started. The named host hosts the
// automatch's match with the service's automatch password, the other three
// join it through the service and the relay, and all four are readied in
// it: the automatch completes on every one, the party each came with kept
// (the host holds the game's hosting for the match's start), the team's
// member too, whose team set-up closes on the lobby. The host starts the
// match and, once every station holds that start, hosts the game on it;
// the others join it there, take their seats and the game starts. Nobody
// gives an order, so the rules' time limit ends the game, which all four
// play through the relay to the same end; the service counts the match
// once, each sees the post-game summary, goes back to the online lobby,
// where the statistics of its first row count the game, and all four leave
// through the lobby's Exit and quit.
#include <gtest/gtest.h>

#include "Src/App/tests/GameProcess.h"
#include "Src/App/tests/TwoGameProcesses.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Engine/TestSupport/LoopbackPort.h"

#if defined(GRAVETIDE_EXE) && defined(GRAVETIDE_DATA_DIR) && defined(GRAVETIDE_ONLINE_PROGRAM) && \
    defined(GRAVETIDE_RELAY_PROGRAM)

namespace {

namespace stdfs = std::filesystem;
using two_games::Quoted;
using two_games::ReadText;

// One of the four: its input file, the profile (and so the account) it
// makes, the password it types and its line in the room chat.
struct RoadPlayer {
    const char* inputFile;
    const char* name;
    const char* password;
    const char* hello;
};

constexpr std::array<RoadPlayer, 4> kRoadPlayers = {{
    {"input/online_road_a.txt", "Ansel", "ember tide 41", "Ansel says hello to the room"},
    {"input/online_road_b.txt", "Bryn", "ember tide 42", "Bryn waves at everyone"},
    {"input/online_road_c.txt", "Corra", "ember tide 43", "Corra is looking for a match"},
    {"input/online_road_d.txt", "Dace", "ember tide 44", "Dace joins the room"},
}};
// The spammer floods with this line and a number, 1 to 12; its hello and
// the first eight make the ten its window allows.
constexpr const char* kFlood = "Dace floods the room ";
constexpr int kFloodLines = 12;
constexpr int kFloodLinesSent = 8;
constexpr const char* kMuteNotice = "FE -- Chat line: You are sending lines too fast: wait 60 seconds.";

struct RoadWalk {
    std::array<GameRun, 4> runs;
    int serviceCode = -1;
    std::string service; // what the service said
    std::string all;     // everything, for failure messages
};

RoadWalk RunOnlineRoad()
{
    RoadWalk walk;
    std::array<std::unique_ptr<GameProcess>, 4> games;
    for (auto& game : games) game = std::make_unique<GameProcess>();
    const stdfs::path dir = games[0]->Folder();
    const int relayPort = FreeLoopbackUdpPort();
    EXPECT_NE(relayPort, 0);
    const stdfs::path relayOut = dir / "relay_output.txt";
    const stdfs::path serviceOut = dir / "service_output.txt";
    const stdfs::path serviceErr = dir / "service_log.txt";
    const stdfs::path rc = dir / "exit_codes.txt";
    // The automatch's own match password, which the service hands the
    // host it names and the joiners.
    std::ofstream(dir / "automatch.pw") << "the road's automatch phrase\n";
    std::ostringstream script;
    script << "cd " << Quoted(dir.string()) << " || exit 99\n"
           << kNoExitLeakScan << "\n"
           << Quoted(GRAVETIDE_RELAY_PROGRAM) << " " << relayPort << " > " << Quoted(relayOut.string())
           << " 2>&1 &\nrelay=$!\n"
           << "trap 'kill $relay 2>/dev/null; wait $relay 2>/dev/null' EXIT\n"
           << "for i in $(seq 100); do grep -q listening " << Quoted(relayOut.string())
           << " 2>/dev/null && break; sleep 0.1; done\n"
           << two_games::StartOnlineService(GRAVETIDE_ONLINE_PROGRAM,
                                            "--data online --port 0 --pbkdf2-iterations 1000 --automatch-password-file "
                                            "automatch.pw --automatch-maps zubr_four_rivers --relay 127.0.0.1:" +
                                                std::to_string(relayPort),
                                            serviceOut, serviceErr);
    // Paced frames: four games' menus unpaced would keep four cores busy.
    for (size_t i = 0; i < games.size(); ++i) {
        script << "cd " << Quoted(games[i]->Folder().string()) << " || exit 98\n"
               << two_games::StartGame(games[i]->Folder(),
                                       std::string("-nogtool -dev -forceactive -onlineService http://127.0.0.1:$port "
                                                   "-input ") +
                                           kRoadPlayers[i].inputFile,
                                       games[i]->Folder() / "road_output.txt", "game" + std::to_string(i));
    }
    for (size_t i = 0; i < games.size(); ++i) script << two_games::AwaitGame("game" + std::to_string(i), 3000, rc);
    script << two_games::StopOnlineService(rc);
    EXPECT_EQ(two_games::RunWalkScript(dir, script.str()), "");

    std::ifstream codes(rc);
    for (GameRun& run : walk.runs) codes >> run.exitCode;
    codes >> walk.serviceCode;
    walk.service = ReadText(serviceOut) + ReadText(serviceErr);
    for (size_t i = 0; i < games.size(); ++i) {
        walk.runs[i].output = ReadText(games[i]->Folder() / "road_output.txt");
        walk.all += std::string("---- ") + kRoadPlayers[i].name + ":\n" + walk.runs[i].output + "\n";
    }
    walk.all += "---- the service:\n" + walk.service + "\n---- the relay:\n" + ReadText(relayOut);
    return walk;
}

// How many times `line` is a whole line of the run's output while the
// player was in the room's lobby screen the first time: another screen's
// chat panel (the team set-up's) shows the room's history again, each line
// of it traced once more.
size_t RoadLineCount(const GameRun& run, const std::string& line)
{
    size_t count = 0;
    // Up to the first form over the lobby: the team set-up shows the room's
    // chat again.
    const size_t options = run.output.find("'GameSpyAutoMatchOptions/");
    const size_t invited = run.output.find("Lobby - LOE_TA_Invited received");
    std::istringstream text(run.output.substr(0, std::min(options, invited)));
    for (std::string l; std::getline(text, l);) count += l == line ? 1 : 0;
    return count;
}

TEST(OnlineRoadProcess, FourPlayersMakeTheirAccountsMeetInTheRoomChatTwoBefriendAndTheSpammerIsHeldBack)
{
    const RoadWalk walk = RunOnlineRoad();
    const std::string& all = walk.all;
    EXPECT_EQ(walk.serviceCode, 0) << all;
    // The team's one search and the two alone make one match of two a
    // side; the team's member is told of its leader's search.
    EXPECT_NE(walk.service.find("automatch: a match of 2 a side formed on 'zubr_four_rivers', 4 players in 3 searches"),
              std::string::npos)
        << all;
    EXPECT_NE(walk.service.find("queued AutomatchStartPollingMessage "), std::string::npos) << all;
    EXPECT_NE(walk.service.find(" for account 'Bryn'", walk.service.find("queued AutomatchStartPollingMessage ")),
              std::string::npos)
        << all;
    // One of the four is named host, the others are told to join it; all
    // four are then in the automatch's match and ready, and the host holds
    // the game's hosting for its start. No game's own hosting is taken for a
    // new party (which would leave the automatch's).
    EXPECT_EQ(all.find("already in party disconnect from previous party on host"), std::string::npos) << all;
    size_t gameHosts = 0;
    for (const GameRun& run : walk.runs) {
        EXPECT_NE(run.output.find("WorldwideAutomatchService::OnPollComplete - All players in session and ready, "
                                  "automatch process complete"),
                  std::string::npos)
            << all;
        gameHosts += run.HasLine("AutoMatch: the game is hosted once the match starts") ? 1 : 0;
    }
    EXPECT_EQ(gameHosts, 1u) << all;
    size_t hosts = 0;
    for (size_t i = 0; i < kRoadPlayers.size(); ++i) {
        const GameRun& run = walk.runs[i];
        const bool host = run.output.find("AutomatchInternal - Server told us to host searchID") != std::string::npos;
        const bool joiner =
            run.output.find("AutomatchInternal - OnJoinAutomatch - Server told us join") != std::string::npos;
        EXPECT_NE(host, joiner) << kRoadPlayers[i].name << "\n" << all;
        hosts += host ? 1 : 0;
        // The host hosts the game once every station holds the match's
        // start; each member joins on the match before its welcome, so its
        // pictures and its ready report reach the host and the game starts.
        const std::vector<std::string> hosting = {
            "AutoMatchStartGame", "AutoMatch: the start waits for every station to hold the match's start",
            "Lobby - LIE_HostGame received", "Lobby -- Every automatch member is in: starting the game",
            "Lobby - LOE_GameStart received"};
        const std::vector<std::string> joining = {
            "AutoMatch: joining the game on the started match ", "Lobby -- Net WELCOME received",
            "Lobby -- Local player sending ready to start", "Lobby - LOE_GameStart received"};
        EXPECT_EQ(run.FirstOutOfOrder(host ? hosting : joining), "") << kRoadPlayers[i].name << "\n" << all;
    }
    EXPECT_EQ(hosts, 1u) << all;
    // All four saw the same end; the service counted the match once, from
    // the four players' reports.
    const std::vector<std::string> ends = LinesStartingWith(walk.runs[0], "GAME -- Ending mission (");
    ASSERT_EQ(ends.size(), 1u) << all;
    size_t countedMatches = 0;
    for (size_t at = walk.service.find(" counted from "); at != std::string::npos;
         at = walk.service.find(" counted from ", at + 1)) {
        ++countedMatches;
        EXPECT_EQ(walk.service.compare(at, 28, " counted from 4 of 4 reports"), 0) << all;
    }
    EXPECT_EQ(countedMatches, 1u) << all;
    // Without the platform's user no game tries a platform login behind
    // the players' backs once they are at the forms (each tries once as it
    // starts): its failure would end the account being made.
    const size_t firstAccount = walk.service.find("/game/accountmanagement/createAccount from");
    ASSERT_NE(firstAccount, std::string::npos) << all;
    EXPECT_EQ(walk.service.find("platform login from", firstAccount), std::string::npos) << all;
    // The request went to the second, the answer back to the first.
    const size_t asked = walk.service.find("FriendRequestMessage ");
    const size_t answered = walk.service.find("FriendAcceptMessage ");
    ASSERT_NE(asked, std::string::npos) << all;
    ASSERT_NE(answered, std::string::npos) << all;
    EXPECT_LT(asked, answered) << all;
    EXPECT_NE(walk.service.find(" for account 'Bryn'", asked), std::string::npos) << all;
    EXPECT_NE(walk.service.find(" for account 'Ansel'", answered), std::string::npos) << all;
    for (size_t i = 0; i < kRoadPlayers.size(); ++i) {
        const RoadPlayer& player = kRoadPlayers[i];
        const GameRun& run = walk.runs[i];
        SCOPED_TRACE(player.name);
        EXPECT_EQ(run.exitCode, 0) << all;
        EXPECT_TRUE(ReplayedWholeInputFile(run, player.inputFile)) << all;
        const std::string road[] = {std::string("GAME -- Using player profile ") + player.name,
                                    "'GamespyLoginPopup/btnCreate' shown",
                                    "'GamespyCreatePopup/lblEmail' shown",
                                    "'GamespyLobby/txtChatEntry' shown",
                                    "FE -- Chat line: Lobby: You have joined ",
                                    "'GamespyLobby/lstPlayers/3/lblPlayerName' shown",
                                    "'MainMenu/btnQuit' shown",
                                    "[APP STOP]"};
        EXPECT_EQ(run.FirstOutOfOrder(road), "") << "missing or out of order\n" << all;
        // The game to its end, the summary, and back in the online lobby the
        // statistics of a player of the game count it.
        const std::string played[] = {"Lobby - LOE_GameStart received",
                                      "GAME -- Ending mission (",
                                      "'PostGameSummaryScreen/txtGamespyStats' shown",
                                      "'GamespyLobby/lstPlayers/0/btnPlayerStats' shown",
                                      "'PlayerStats/listBoxStats/5/lblStat' shown",
                                      "'MainMenu/btnQuit' shown"};
        EXPECT_EQ(run.FirstOutOfOrder(played), "") << "missing or out of order\n" << all;
        EXPECT_EQ(LinesStartingWith(run, "GAME -- Ending mission ("), ends) << all;
        EXPECT_TRUE(LinesStartingWith(run, "GAME -- Sync error").empty()) << all;
        EXPECT_EQ(run.output.find("Lobby -- Refused welcome from "), std::string::npos) << all;
        const std::vector<std::string> statistics = LinesStartingWith(run, "FE -- Statistics of '");
        ASSERT_FALSE(statistics.empty()) << all;
        const std::string& counted = statistics.back();
        EXPECT_TRUE(std::any_of(
            kRoadPlayers.begin(), kRoadPlayers.end(),
            [&counted](const RoadPlayer& one) {
                return counted.rfind(std::string("FE -- Statistics of '") + one.name + "': 1 games, ", 0) == 0;
            }))
            << counted << "\n"
            << all;
        // The account the form made, signed on to with its profile.
        EXPECT_NE(walk.service.find(std::string("createAccount from 127.0.0.1: account '") + player.name + "' made"),
                  std::string::npos)
            << all;
        EXPECT_NE(walk.service.find(std::string("login of account '") + player.name + "' from 127.0.0.1"),
                  std::string::npos)
            << all;
        // Every hello shows once, the player's own among them, under the
        // name of the account that said it.
        for (const RoadPlayer& speaker : kRoadPlayers) {
            EXPECT_EQ(RoadLineCount(run, std::string("FE -- Chat line: ") + speaker.name + ": " + speaker.hello), 1u)
                << speaker.hello << "\n"
                << all;
        }
        // The flood: the lines within the limit reach everyone, the rest
        // nobody; the spammer alone sees the notice, once per refused line.
        for (int line = 1; line <= kFloodLines; ++line) {
            const std::string shown = std::string("FE -- Chat line: Dace: ") + kFlood + std::to_string(line);
            EXPECT_EQ(RoadLineCount(run, shown), line <= kFloodLinesSent ? 1u : 0u) << shown << "\n" << all;
        }
        const bool spammer = i == 3;
        EXPECT_EQ(RoadLineCount(run, kMuteNotice), spammer ? size_t{kFloodLines - kFloodLinesSent} : 0u) << all;
        if (i == 3) {
            // The spammer looks at a player's statistics from the room's list.
            const std::string stats[] = {"Lobby - LIE_GetPlayerCompleteStats received",
                                         "Lobby - LOE_PlayerCompleteStats received", "'PlayerStats/btnOK' shown",
                                         "'MainMenu/btnQuit' shown"};
            EXPECT_EQ(run.FirstOutOfOrder(stats), "") << "missing or out of order\n" << all;
        }
        if (i == 2) {
            const std::string team[] = {"'GamespyLobby/lstPlayers/3/lblPlayerName' shown",
                                        "'GameSpyAutoMatchOptions/btnStart' shown",
                                        "Lobby - LIE_TA_CreateTeam received",
                                        "'GameSpyTeamSetup/btnCancel' shown",
                                        "Lobby - LIE_TA_Leave received",
                                        "'MainMenu/btnQuit' shown"};
            EXPECT_EQ(run.FirstOutOfOrder(team), "") << "missing or out of order\n" << all;
        }
        if (i >= 2) {
            // A search alone from the automatch options: its own party
            // first, then the search, paired, and cancelled from the lobby.
            const std::string alone[] = {"'GameSpyAutoMatchOptions/btnAutomatch' shown",
                                         "Lobby - LIE_StartAutoMatch received",
                                         "WorldwideAutomatchService::StartPolling - queued CreateAutomatch",
                                         "AutomatchInternal - started automatch id = ",
                                         "Server told us ",
                                         "Lobby - LIE_StopAutoMatch received",
                                         "'MainMenu/btnQuit' shown"};
            EXPECT_EQ(run.FirstOutOfOrder(alone), "") << "missing or out of order\n" << all;
            EXPECT_EQ(run.output.find("Cannot start automatch polling without a party."), std::string::npos) << all;
        }
        // The first two are friends, each listed in the other's friends
        // view; the others have none.
        // The first also opens the invitation box of its team's empty
        // place, which lists that friend again.
        const char* befriended = i == 0 ? "Bryn" : i == 1 ? "Ansel" : nullptr;
        const std::vector<std::string> friendLines = LinesStartingWith(run, "Lobby - friend '");
        EXPECT_EQ(friendLines.size(), i == 0 ? 2u : i == 1 ? 1u : 0u) << all;
        for (const std::string& line : friendLines) {
            EXPECT_EQ(line, std::string("Lobby - friend '") + befriended + "' (online)") << all;
        }
        if (i == 0) {
            const std::string invited[] = {
                "Lobby - LIE_TA_CreateTeam received", "'GameSpyTeamSetup/lstBoxPlayers/1/btnKick' shown",
                "Lobby - friend 'Bryn' (online)", "'GameSpyTeamInviteBox/listBoxStats/0/lblStatName' shown",
                "Lobby - LIE_TA_InviteOrCancel received", "'GameSpyTeamSetup/lstBoxPlayers/1/lblPlayerName' shown",
                // Both ready: the leader starts the team's search.
                "'GameSpyTeamSetup/btnStart' shown", "Lobby - LIE_TA_StartAM received",
                "WorldwideAutomatchService::StartPolling - queued CreateAutomatch",
                "AutomatchInternal - started automatch id = ", "Server told us ", "AutoMatch: Start Join",
                // The team set-up follows the game its match's host starts.
                "Lobby - LOE_GameStart received", "TeamAutoMatch: Starting game", "'MainMenu/btnQuit' shown"};
            EXPECT_EQ(run.FirstOutOfOrder(invited), "") << "missing or out of order\n" << all;
        }
        if (i == 1) {
            // The friend takes the invitation, joins the team's party and
            // sees both members in the team set-up.
            const std::string joined[] = {
                "Got a team invitation from 'Ansel' into party ", "AET_Join success", "Lobby - LOE_TA_Invited received",
                "'GameSpyTeamSetup/lstBoxPlayers/0/lblPlayerName' shown",
                "'GameSpyTeamSetup/lstBoxPlayers/1/lblPlayerName' shown", "AET_StartPolling",
                "AutomatchInternal - OnJoinAutomatch - Server told us join",
                // Its leader's search found the match: the team set-up
                // closes, and the member follows the match into its game.
                "AET_PollComplete", "Lobby - LOE_TA_Kicked received",
                "TeamAutoMatch: the team set-up closed; the member follows the found match", "AutoMatch: Start Join",
                "AutoMatch: joining the game on the started match ", "Lobby - LOE_GameStart received",
                "AutoMatch: Starting game", "'MainMenu/btnQuit' shown"};
            EXPECT_EQ(run.FirstOutOfOrder(joined), "") << "missing or out of order\n" << all;
            EXPECT_FALSE(run.HasLine("AET_PollComplete -- Cancel Automatch")) << all;
        } else {
            EXPECT_EQ(run.output.find("AET_Join success"), std::string::npos) << all;
        }
        // The team chat reaches the two team members only, under the
        // sender's name.
        for (const char* teamLine :
             {"FE -- Chat line: Ansel: Ansel rallies the team", "FE -- Chat line: Bryn: Bryn is ready"}) {
            const bool member = i < 2;
            EXPECT_EQ(run.output.find(std::string(teamLine) + "\n") != std::string::npos, member) << teamLine << "\n"
                                                                                                  << all;
        }
        // The typed password stays out of every log.
        EXPECT_EQ(all.find(player.password), std::string::npos) << player.password;
    }
}

} // namespace

#endif
