// What the running game does when peers drop, go out of step or leave, when
// the game ends, and with the messages of its peers.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Engine/Debug/Debug.h"
#include "Engine/Loc/Localizer.h"
#include "Engine/Plat/Options.h"
#include "Engine/Sim/CRCBlockManager.h"
#include "Engine/TestSupport/TempFolder.h"
#include "Src/GameObj/GameObjChat.h"
#include "Src/GameObj/ModMessage.h"
#include "Src/GameObj/NetEvent.h"
#include "Src/GameObj/PlayerStatsKeeper.h"
#include "Src/GameObj/SimulationController.h"
#include "Src/GameObj/tests/RunningGameRig.h"

namespace {

using runninggame::MatchSession;
using runninggame::Rig;

// The log lines these tests expect print peers in hexadecimal, so 0x22 appears there as "22" or
// "00000022". A change of either id needs the same change in those strings.
constexpr uint64_t kLocalPeer = 0x11;
constexpr uint64_t kRemotePeer = 0x22;
constexpr uint64_t kLocalUser = 500;
constexpr uint64_t kRemoteUser = 600;

// A match of two humans: player 1 here (peer 0x11), player 2 on peer 0x22,
// on teams 0 and 1.
void TwoPeerMatch(Rig& rig)
{
    // The callers run this before the game is started, since it fills the world's players and the
    // seats the start works from. The user id set here is the one given to the Human seat, which
    // ties that seat to the local user.
    rig.info.SetGameType(GameType::Multi);
    rig.info.SetLocalUserId(kLocalUser);
    rig.AddPlayer(1, 0);
    rig.AddPlayer(2, 1);
    rig.AddSlot(PlayerType::Human, 1, kLocalPeer, kLocalUser);
    rig.AddSlot(PlayerType::Remote, 2, kRemotePeer, kRemoteUser);
}

// Encodes a message the way a peer would send it, with 1024 bytes of room. The check is an EXPECT
// because gtest's ASSERT macros return without a value and so cannot be used in a function that
// returns one.
std::vector<uint8_t> MessageBytes(const GameNetMessage& message)
{
    std::vector<uint8_t> buffer(1024);
    EXPECT_TRUE(GameNetMessage::StreamMessageOut(message, buffer));
    return buffer;
}

// Wraps bytes as if they had arrived from the given peer. The sender stands in the event itself,
// apart from any player id written inside the bytes, so a test can let the two disagree.
Net::GameDataEvent DataEvent(uint64_t sender, std::vector<uint8_t> bytes)
{
    Net::GameDataEvent event;
    event.senderPeerId = sender;
    event.senderPeerId2 = sender;
    event.bytes = std::move(bytes);
    return event;
}

// Builds the departure of a peer. The reason picks the wording in the log: 1 reads "disconnected"
// and 2 reads "kicked". The local flag turns the event into the loss of this machine's own
// connection.
Net::DestroyPeerEvent PeerLeft(uint64_t peer, int32_t reason, bool local)
{
    Net::DestroyPeerEvent event;
    event.departureKind = reason;
    event.peerId = static_cast<int32_t>(peer);
    event.name = u"Them";
    event.isLocal = local ? 1 : 0;
    return event;
}

// The drop type a synchronisation error leads to, by game state and by
// whose data or world is out of step.
TEST(GameDrops, ASyncErrorDropsByGameStateAndPeer)
{
    struct Case {
        const char* what;
        bool loading;
        uint64_t peer;
        int32_t sentDropType; // -1: nothing sent
        bool halted;          // the local peer dropped itself
        bool duringLoad;
        const char* log;
    };
    // An error of the remote peer sends it a drop request, of type 0 while loading and 1 while
    // playing, and this machine runs on. An error of the local peer sends nothing and halts this
    // machine instead.
    const Case cases[] = {
        {"loading, remote data", true, kRemotePeer, 0, false, true,
         "GAME -- Data sync error detected, remote peer (Them, 22) - Checksum: 5 != 9"},
        {"loading, own data", true, kLocalPeer, -1, true, true,
         "GAME -- Data sync error detected, local player - Checksum: 5 != 9"},
        {"playing, remote world", false, kRemotePeer, 1, false, false,
         "GAME -- Sync error detected, frame 7 (current frame 0), remote peer (Them, 22) - Checksum: 5 != 9"},
        {"playing, own world", false, kLocalPeer, -1, true, false,
         "GAME -- Sync error detected, frame 7 (current frame 0), local peer (Me, 11) - Checksum: 5 != 9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The folder and the session are declared before the rig, so they are destroyed after it
        // and outlive the game that works with them.
        TempWorkingFolder folder("syncerror");
        MatchSession session;
        Rig rig;
        TwoPeerMatch(rig);
        if (c.loading) {
            // StartGame alone leaves the game loading, which the first two cases need; the rig's
            // Start brings it into play. The assertion below keeps a loading case from quietly
            // testing the playing state.
            rig.game.StartGame();
            ASSERT_TRUE(rig.game.IsLoading());
        } else {
            rig.Start();
        }
        session.sent.clear(); // the loading-done message
        db::CaptureSink capture;
        rig.game.OnSyncError(c.peer, 7, "Checksum: 5 != 9");
        EXPECT_TRUE(capture.Contains(c.log)) << c.log;
        EXPECT_TRUE(rig.game.HasSyncError());
        EXPECT_EQ(rig.game.IsSimulationHalted(), c.halted);
        if (c.sentDropType < 0) {
            EXPECT_TRUE(session.sent.empty());
        } else {
            ASSERT_EQ(session.sent.size(), 1u);
            // The request goes to the peer that is out of step, so that it drops itself.
            EXPECT_EQ(session.sent[0].first, kRemotePeer);
            const auto message = GameNetMessage::StreamMessageIn(session.sent[0].second);
            ASSERT_NE(message, nullptr);
            // The type must be asserted before the casts below: static_cast does not check what
            // the message really is.
            ASSERT_EQ(message->GetType(), GameNetMessage::Type_DropRequest);
            EXPECT_EQ(static_cast<const GameMsgDropRequest&>(*message).GetDropType(), c.sentDropType);
            EXPECT_EQ(static_cast<const GameMsgDropRequest&>(*message).GetFrame(), 7);
        }
        rig.game.EndGame(true);
    }
    // A peer without a slot is nobody's error.
    MatchSession session;
    Rig rig;
    TwoPeerMatch(rig);
    rig.Start();
    session.sent.clear();
    // 0x99 matches neither of the two seats, 0x11 and 0x22, so the error is ignored: no flag is
    // set and no request goes out.
    rig.game.OnSyncError(0x99, 7, "Checksum: 5 != 9");
    EXPECT_FALSE(rig.game.HasSyncError());
    EXPECT_TRUE(session.sent.empty());
}

// Runs the four drop types twice, with and without a watching user, which makes eight rounds. Each
// round drops the local peer, compares what the rig recorded, and then drops it a second time.
TEST(GameDrops, EachLocalDropHaltsOnceWithItsStatusAndBox)
{
    struct Case {
        const char* what;
        int32_t dropType;
        bool halted;
        bool syncError;
        std::vector<std::array<uint32_t, 3>> lines;
        std::vector<uint32_t> statuses;
        int32_t mode; // afterwards
        std::vector<std::pair<int32_t, std::string>> left;
        int simStatsReports;
        bool syncFiles;
        // Where nobody watches (a scripted run), every drop that halts ends
        // the game by itself: nobody could leave it.
        int stopsUnwatched;
    };
    // Types 0 and 1 count as sync errors, while lag halts the game and leaves the session with
    // reason 10. The sync error alone writes the sync files and files two statistics reports. An
    // unknown type such as 7 changes nothing.
    const Case cases[] = {
        {"data error", 0, true, true, {{1756, 1762, 1763}}, {}, LocalPlayer_Playing, {}, 1, false, 1},
        {"sync error", 1, true, true, {{1755, 1762, 1763}}, {}, LocalPlayer_Observing, {}, 2, true, 1},
        {"lag", 2, true, false, {}, {1758}, LocalPlayer_Observing, {{10, "OnDroppedForLag"}}, 1, false, 1},
        {"unknown type", 7, false, false, {}, {}, LocalPlayer_Playing, {}, 0, false, 0},
    };
    for (const bool watching : {true, false})
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            SCOPED_TRACE(watching ? "a user watches" : "nobody watches");
            TempWorkingFolder folder("drop");
            // Set up before the rig and shut down at the end of the round, after EndGame. This is
            // the one test here that expects sync files on disk.
            CRCBlockManager::Initialize();
            MatchSession session;
            Rig rig;
            TwoPeerMatch(rig);
            rig.app.confirmationBox = true;
            rig.app.watchingUser = watching;
            rig.Start();
            // Makes the local user play player 1, so that a later change to observing can be seen.
            // The third argument is the observing flag, which the end box test passes as
            // !c.playing.
            ASSERT_TRUE(rig.game.ChangeLocalPlayer(rig.GetPlayer(1), 0, false, 1));
            rig.game.OnLocalDrop(c.dropType, 4);
            EXPECT_EQ(rig.game.IsSimulationHalted(), c.halted);
            EXPECT_EQ(rig.game.GetSimulationController()->IsStopped(), c.halted);
            EXPECT_EQ(rig.game.HasSyncError(), c.syncError);
            EXPECT_EQ(rig.ui->lines, c.lines);
            EXPECT_EQ(rig.ui->statuses, c.statuses);
            EXPECT_EQ(rig.game.GetLocalPlayerMode(), c.mode);
            EXPECT_EQ(session.left, c.left);
            EXPECT_EQ(rig.app.simStatsReports, c.simStatsReports);
            // The user observes before the box: it is answered at once and the
            // user keeps watching the halted game.
            EXPECT_TRUE(rig.app.confirmations.empty());
            EXPECT_EQ(rig.app.gameStopRequests, watching ? 0 : c.stopsUnwatched);
            // The drop is given frame 4, so the files carry 4 for that frame and 3 for the one
            // before it. They are looked for in the round's own temporary folder, which keeps one
            // round's files from satisfying the next.
            EXPECT_EQ(folder.Exists("SyncError_PreviousFrame_3.txt") && folder.Exists("SyncError_4.txt") &&
                          folder.Exists("SyncError_LastFrame.txt"),
                      c.syncFiles);
            if (c.dropType == 1) {
                EXPECT_EQ(rig.AIPlayers(), std::vector<int32_t>{1}) << "the AI took the army";
            }

            // A second drop of the game does nothing more.
            rig.game.OnLocalDrop(c.dropType, 5);
            EXPECT_EQ(rig.ui->lines.size(), c.lines.size());
            EXPECT_EQ(rig.app.simStatsReports, c.simStatsReports);
            EXPECT_EQ(session.left.size(), c.left.size());
            EXPECT_EQ(rig.app.gameStopRequests, watching ? 0 : c.stopsUnwatched);
            rig.game.EndGame(true);
            CRCBlockManager::Shutdown();
        }
}

// A peer may not make another machine halt, file a crash report or quit:
// only the host's drop requests count.
TEST(GameDrops, OnlyTheHostsDropRequestIsActedOn)
{
    MatchSession session;
    // The host is a third peer that has no seat in the match. So neither the local machine nor the
    // sender 0x22 is the host, and the first request has no right to drop anybody.
    session.hostPeer = 0x33;
    Rig rig;
    TwoPeerMatch(rig);
    rig.Start();
    db::CaptureSink capture;
    // The ignored request has to come first. Once the host's request has halted the game, the
    // checks for an unhalted game without a sync error could no longer hold.
    rig.game.OnSessionEvent(
        DataEvent(kRemotePeer, MessageBytes(GameMsgDropRequest(GameMsgDropRequest::Drop_SyncError, 3))));
    // The receipt is logged even for a request that is then ignored. The (1) is the number of
    // Drop_SyncError.
    EXPECT_TRUE(capture.Contains("GAME -- Received drop request (1) from peer 00000022, frame 0"));
    EXPECT_TRUE(capture.Contains("GAME -- Ignored drop request (1) from peer 00000022: only the match host may drop "
                                 "a peer"));
    EXPECT_FALSE(rig.game.IsSimulationHalted());
    EXPECT_FALSE(rig.game.HasSyncError());

    rig.game.OnSessionEvent(DataEvent(0x33, MessageBytes(GameMsgDropRequest(GameMsgDropRequest::Drop_DataError, 3))));
    EXPECT_TRUE(rig.game.IsSimulationHalted());
    EXPECT_TRUE(rig.game.HasSyncError());
}

TEST(GameDrops, EveryWayTheGameEndsWritesItsEndCode)
{
    // One way to end the game and what it must leave behind. The action is a std::function so that
    // the table can hold plain lambdas next to those that carry a departure reason.
    struct Case {
        const char* what;
        bool loading;
        std::function<void(GameObj&)> act;
        int32_t code;
        bool halted;
        bool stopRequested;
        std::vector<std::pair<uint32_t, uint32_t>> boxes;
        std::vector<std::pair<int32_t, std::string>> left;
    };
    // Makes an action that reports the loss of the local peer. The reason is captured by value
    // because the returned lambda runs long after this call has ended.
    auto lost = [](int32_t reason) {
        return [reason](GameObj& game) { game.OnSessionEvent(PeerLeft(kLocalPeer, reason, true)); };
    };
    // The same event gives another code by game state: a lost connection is 8 while loading and 4
    // in play, a lost lobby 9 and 5. While loading, the lost lobby requests a stop instead of
    // halting. A lobby event with reason 2 leaves code 1, which a game that goes on also has.
    const Case cases[] = {
        {"game over", false, [](GameObj& game) { game.OnGameOver(); }, 2, false, false, {}, {}},
        {"sync error", false, [](GameObj& game) { game.OnLocalDrop(1, 4); }, 7, true, false, {}, {}},
        {"data error", false, [](GameObj& game) { game.OnLocalDrop(0, 4); }, 7, true, false, {}, {}},
        {"connection lost while loading", true, lost(1), 8, true, false, {}, {}},
        {"kicked", false, lost(2), 6, true, false, {{1930, 1932}}, {}},
        {"terminated", false, lost(3), 6, true, false, {{1930, 1932}}, {}},
        {"disconnected", false, lost(1), 4, true, false, {{1930, 1932}}, {}},
        {"lobby lost while loading", true, [](GameObj& game) { game.OnLobbyDisconnected(1); }, 9, false, true, {}, {}},
        {"lobby lost",
         false,
         [](GameObj& game) { game.OnLobbyDisconnected(1); },
         5,
         true,
         false,
         {},
         {{1, "OnLobbyConnectionLost"}}},
        {"lobby event of another reason",
         false,
         [](GameObj& game) { game.OnLobbyDisconnected(2); },
         1,
         false,
         false,
         {},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MatchSession session;
        Rig rig;
        TwoPeerMatch(rig);
        rig.app.confirmationBox = true;
        if (c.loading) {
            rig.game.StartGame();
        } else {
            rig.Start();
            ASSERT_TRUE(rig.game.ChangeLocalPlayer(rig.GetPlayer(1), 0, false, 1));
        }
        c.act(rig.game);
        // The code is read before EndGame below, so it is the one the action wrote and not
        // something the clean-up left.
        EXPECT_EQ(rig.end.reason, c.code);
        EXPECT_EQ(rig.game.IsSimulationHalted(), c.halted);
        EXPECT_EQ(rig.app.gameStopRequests > 0, c.stopRequested);
        // This list holds boxes asked for by text id. The box of a lobby lost in play is built
        // from finished text and recorded in confirmationTexts, which is why that case expects
        // none here.
        EXPECT_EQ(rig.app.confirmations, c.boxes);
        EXPECT_EQ(session.left, c.left);
        rig.game.EndGame(true);
    }
}

// Tries one length of play well under the limit and one exactly on it. The limit of 480 frames is
// the minute in the test's name, so the world runs 8 frames a second.
TEST(GameDrops, ALostLobbyBlamesTheLobbyOnlyAfterAMinuteOfPlay)
{
    for (const int frames : {8, 480}) {
        SCOPED_TRACE(frames);
        MatchSession session;
        Rig rig;
        TwoPeerMatch(rig);
        rig.app.confirmationBox = true;
        // An id unlike the general cause 1822, so that the box shows which of the two was taken.
        rig.app.lobbyDisconnectTextId = 4321;
        rig.Start();
        ASSERT_TRUE(rig.game.ChangeLocalPlayer(rig.GetPlayer(1), 0, false, 1));
        rig.RunWorldFrames(frames);
        rig.game.OnLobbyDisconnected(1);
        // After 8 frames the box names cause 1822. After 480 it names the application's 4321, so
        // the frame on the limit already counts as a full minute.
        const uint32_t cause = frames < 480 ? 1822 : 4321;
        ASSERT_EQ(rig.app.confirmationTexts.size(), 1u);
        EXPECT_EQ(rig.app.confirmationTexts[0].first, 1930u);
        // The cause is formatted first and then set into text 1931, so the comparison covers the
        // whole sentence the user reads.
        EXPECT_EQ(rig.app.confirmationTexts[0].second, Localizer::FormatText(1931, Localizer::FormatText(cause)).text);
    }
}

// The end box: who answers it, and what each answer does.
TEST(GameDrops, TheEndBoxStopsTheGameOnlyWhenItsAnswerSaysSo)
{
    // The first six flags and the answer are the input; shown, stops and confirmed are the
    // outcome. With stopOnClose the game stops on either answer.
    struct Case {
        const char* what;
        bool watching;
        bool playing;
        bool nowinlose;
        bool box;
        bool campaign;
        bool stopOnClose;
        int32_t answer; // 0: none asked
        bool shown;
        bool stops;
        bool confirmed;
    };
    // Without a watching user the game stops at once, unconfirmed. An observing user or -nowinlose
    // gets no box and the game stays. In a plain box answer 1 keeps watching and 2 leaves; with
    // stopOnClose both stop the game, but 1 alone confirms the end. A campaign battle stops and
    // confirms without asking.
    const Case cases[] = {
        {"nobody watches", false, true, false, true, false, false, 0, false, true, false},
        {"nobody watches a mission", false, true, false, true, false, true, 0, false, true, false},
        {"the user observes", true, false, false, true, false, false, 0, false, false, false},
        {"nowinlose", true, true, true, true, false, false, 0, false, false, false},
        {"Yes keeps watching", true, true, false, true, false, false, 1, true, false, false},
        {"No leaves", true, true, false, true, false, false, 2, true, true, false},
        {"a mission's Yes confirms", true, true, false, true, false, true, 1, true, true, true},
        {"a mission's No", true, true, false, true, false, true, 2, true, true, false},
        {"no box to show", true, true, false, false, false, false, 0, false, true, false},
        {"campaign-map battle", true, true, false, true, true, true, 0, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const char* args[] = {"gravetide", "-nowinlose"};
        // Both kinds of case share one array: a count of 1 ends the command line before
        // "-nowinlose", a count of 2 takes it in. The options are set up before the rig is made.
        Plat::Options::SetCommandLine(c.nowinlose ? 2 : 1, args);
        Plat::Options::Setup();
        Rig rig;
        rig.AddPlayer(1, 0);
        rig.AddSlot(PlayerType::Human, 1);
        rig.info.SetCampaignBattle(c.campaign);
        rig.app.watchingUser = c.watching;
        rig.app.confirmationBox = c.box;
        rig.Start();
        ASSERT_TRUE(rig.game.ChangeLocalPlayer(rig.GetPlayer(1), 0, !c.playing, 1));
        rig.game.ShowGameEndBox(43201, 1936, c.stopOnClose, nullptr);
        EXPECT_EQ(rig.app.messageBoxHides, 1);
        EXPECT_EQ(rig.app.simStatsReports, 1) << "reported in every case";
        EXPECT_EQ(rig.app.confirmations.size(), c.shown ? 1u : 0u);
        // The answer can only be given to a box that was shown, so the cases without one carry 0
        // and skip this step.
        if (c.answer != 0) rig.app.AnswerConfirmation(c.answer);
        EXPECT_EQ(rig.app.gameStopRequests > 0, c.stops);
        EXPECT_EQ(rig.end.IsConfirmed(), c.confirmed);
        // The options are shared by the whole process, so they are emptied again; otherwise the
        // -nowinlose of one case would reach later tests.
        Plat::Options::SetCommandLine(0, nullptr);
        Plat::Options::Setup();
    }
}

// Takes the game over through the world's flag and PostFrame, as play does, instead of calling the
// handler directly. A skirmish ends in a box with the result text, a mission in a box given by
// ids.
TEST(GameDrops, GameOverShowsTheResultAndTheUserObservesItsPlayer)
{
    struct Case {
        const char* what;
        GameType type;
        std::pair<uint32_t, uint32_t> box; // {0, 0}: the result text's box
    };
    const Case cases[] = {
        {"skirmish", GameType::Skirmish, {0, 0}},
        {"mission lost", GameType::SinglePlayer, {43202, 1937}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        rig.AddPlayer(1, 0);
        rig.AddPlayer(2, 1);
        rig.AddSlot(PlayerType::Human, 1);
        rig.AddSlot(PlayerType::AI, 2);
        rig.info.SetGameType(c.type);
        rig.app.confirmationBox = true;
        rig.Start();
        ASSERT_TRUE(rig.game.ChangeLocalPlayer(rig.GetPlayer(1), 0, false, 1));
        rig.world.SetGameOver(true);
        rig.game.PostFrame();
        EXPECT_EQ(rig.end.reason, 2);
        // A finished game stops its controller but does not count as halted, unlike a local drop,
        // which sets both.
        EXPECT_TRUE(rig.game.GetSimulationController()->IsStopped());
        EXPECT_FALSE(rig.game.IsSimulationHalted());
        EXPECT_EQ(rig.ui->texts.size(), 1u) << "the result as the status";
        EXPECT_TRUE(rig.ui->observerMode);
        EXPECT_EQ(rig.ui->worldViewReleases, 1);
        if (c.box.first == 0) {
            ASSERT_EQ(rig.app.confirmationTexts.size(), 1u);
            EXPECT_EQ(rig.app.confirmationTexts[0].first, 1930u);
            // The user watches the own player; the game is over, so no AI
            // takes it.
            EXPECT_EQ(rig.game.GetLocalPlayerMode(), LocalPlayer_Observing);
            EXPECT_EQ(rig.AIPlayers(), std::vector<int32_t>{2});
        } else {
            EXPECT_EQ(rig.app.confirmations, (std::vector<std::pair<uint32_t, uint32_t>>{c.box}));
            rig.app.AnswerConfirmation(1);
            // The mission's box stops the game and confirms its end on answer 1, where the same
            // answer in a skirmish's plain box would keep the user watching.
            EXPECT_EQ(rig.app.gameStopRequests, 1);
            EXPECT_TRUE(rig.end.IsConfirmed());
        }
    }
}

// A dropped machine's computer goes to the humans' machine of the lowest
// peer key left, which every machine tells alike (the session's host is
// not asked: after an election one machine may know it before another).
// From then on that machine's commands act for the computer, and a dropped
// human's player is held by nobody.
TEST(GameDrops, ScheduledDropsWaitForTheirFrameAndTheLowestMachineLeftTakesDroppedComputersOver)
{
    // The taker is the peer expected to run the dropped computer. The host flag varies on its own
    // to show that it has no influence on that choice.
    struct Case {
        const char* what;
        uint64_t otherHuman; // a third human's peer, 0: none
        bool host;
        uint64_t taker;
    };
    const Case cases[] = {
        {"this machine, the host, is the lowest left", 0, true, kLocalPeer},
        {"this machine is the lowest left, another hosts", 0, false, kLocalPeer},
        {"a lower machine than this one is left", 0x05, true, 0x05},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MatchSession session;
        if (!c.host) session.hostPeer = 0x33;
        Rig rig;
        TwoPeerMatch(rig);
        rig.AddPlayer(3, 1);
        // The computer sits on the same peer as the remote human, so the loss of 0x22 has to free
        // two seats at once.
        rig.AddSlot(PlayerType::RemoteAI, 3, kRemotePeer);
        if (c.otherHuman != 0) {
            rig.AddPlayer(4, 0);
            rig.AddSlot(PlayerType::Remote, 4, c.otherHuman, 700);
        }
        rig.Start();
        // Schedules the drop of the peer for frame 2. The count is 2 because one entry is made for
        // each seat of the peer: the human player 2 and the computer player 3.
        rig.game.SchedulePeerDestruction(static_cast<uint32_t>(kRemotePeer), 2);
        EXPECT_EQ(rig.game.GetScheduledDropCount(), 2u);
        rig.game.PostFrame(); // frame 0: not yet due
        EXPECT_EQ(rig.game.GetScheduledDropCount(), 2u);
        rig.RunWorldFrames(2);
        rig.game.PostFrame(); // due now: both in this frame
        EXPECT_EQ(rig.game.GetScheduledDropCount(), 0u);
        EXPECT_TRUE(rig.GetPlayer(2)->IsPlayerDead()) << "the remote human is removed";
        // With 0x11 as the lowest peer left, seat 3 turns into a local AI and this machine runs
        // it. With 0x05 present, which is lower, the seat stays a RemoteAI and merely changes its
        // peer.
        const bool here = c.taker == kLocalPeer;
        EXPECT_EQ(rig.SlotType(3), here ? PlayerType::AI : PlayerType::RemoteAI);
        EXPECT_EQ(rig.AIPlayers(), here ? std::vector<int32_t>{3} : std::vector<int32_t>{});
        const int32_t slot = rig.info.FindPlayerBySimId(3);
        EXPECT_EQ(rig.info.GetPlayerConst(static_cast<uint32_t>(slot)).peerKey, c.taker);
        CommandHolders& holders = rig.game.GetSimulationController()->GetCommandHolders();
        EXPECT_EQ(holders.GetHolder(3), static_cast<uint32_t>(c.taker));
        EXPECT_EQ(holders.GetHolder(2), CommandHolders::kNobody);
    }
}

// Ends the game in three ways and then reads the report EndGame hands to the session. Result 1 is
// a win, 0 a loss and 3 an abstention.
TEST(GameDrops, TheMatchReportGivesEachPlayersResultFromTheWorldAndTheKeeper)
{
    struct Case {
        const char* what;
        std::function<void(Rig&)> end;
        std::vector<int32_t> results; // players 1 and 2
    };
    const Case cases[] = {
        {"game over",
         [](Rig& rig) {
             // The player must be dead before the game is over, since the results 1 and 0 are
             // taken from the state of the world at that moment.
             rig.GetPlayer(2)->Kill();
             rig.world.SetGameOver(true);
             rig.game.PostFrame();
         },
         {1, 0}},
        {"early end after a sync error",
         [](Rig& rig) {
             // After a local drop both lines read as lost, although neither player was killed: the
             // early end does not make a winner of the one who stayed.
             rig.app.localMatchSlotTeam = 0;
             rig.game.OnLocalDrop(GameMsgDropRequest::Drop_DataError, 3);
             rig.world.SetGameOver(true);
             rig.game.PostFrame();
         },
         {0, 0}},
        {"abort", [](Rig& rig) { rig.game.AbortGame(false); }, {3, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MatchSession session;
        Rig rig;
        TwoPeerMatch(rig);
        // EndGame logs that id 9 has no seat and leaves it out, so the report still has two lines
        // for three players in the world.
        rig.AddPlayer(9, 2); // a world player without a seat
        rig.GetPlayer(1)->SetResources(40);
        rig.Start();
        c.end(rig);
        // Captures from here on, so the log lines checked below come from EndGame and not from the
        // way the game ended.
        db::CaptureSink capture;
        rig.game.EndGame(false);
        EXPECT_TRUE(capture.Contains("GAMEOBJ -- SimID 9 not found"));
        ASSERT_EQ(session.reports, 1);
        ASSERT_EQ(session.reported.size(), 2u);
        for (size_t i = 0; i < 2; ++i) {
            const NetworkSessionState::MatchResult& line = session.reported[i];
            EXPECT_EQ(line.result, c.results[i]) << "player " << i + 1;
            EXPECT_EQ(line.simPlayerId, static_cast<int32_t>(i + 1));
            EXPECT_EQ(line.profileId, i == 0 ? kLocalUser : kRemoteUser);
            EXPECT_EQ(line.team, static_cast<int32_t>(i));
        }
        EXPECT_EQ(session.reported[0].value2, 40);
        const char* first = c.results[0] == 1 ? "Won" : c.results[0] == 0 ? "Lost" : "Abstain";
        EXPECT_TRUE(capture.Contains(std::string("Match Report -- 0 : ") + first));
    }
    // A local game reports nothing.
    Rig rig;
    rig.AddPlayer(1, 0);
    rig.AddSlot(PlayerType::Human, 1);
    rig.Start();
    db::CaptureSink capture;
    rig.game.EndGame(false);
    EXPECT_EQ(capture.Count("Match Report -- 0 : Abstain"), 0u);
}

TEST(GameDrops, GameMessagesReachTheirHandlersAndBrokenBytesAreDropped)
{
    MatchSession session;
    Rig rig;
    TwoPeerMatch(rig);
    rig.game.StartGame();
    rig.game.Update(true, 0.0f);
    // Peer 0x22 is the one machine still awaited. The messages below therefore arrive during
    // loading, until its own loading-done message ends the wait.
    ASSERT_EQ(rig.game.GetLoadingPeers(), (std::set<uint32_t>{0x22}));
    ASSERT_NE(rig.game.GetModMessage(), nullptr);

    // Bytes that do not decode: an unknown code, a cut body, nothing.
    for (const std::vector<uint8_t>& broken :
         {std::vector<uint8_t>{0xF0}, std::vector<uint8_t>{0x20, 1}, std::vector<uint8_t>{}}) {
        rig.game.OnSessionEvent(DataEvent(kRemotePeer, broken));
    }
    EXPECT_FALSE(rig.game.IsSimulationHalted());
    EXPECT_EQ(rig.game.GetModMessage()->GetQueuedCount(), 0u);

    // The 7 in the message is the number Receive asks for below. The sender 2 and the two payload
    // bytes must come out unchanged.
    rig.game.OnSessionEvent(DataEvent(kRemotePeer, MessageBytes(GameMsgMod(2, {1, 7}, {0xAB, 0xCD}))));
    EXPECT_EQ(rig.game.GetModMessage()->GetQueuedCount(), 1u);
    std::vector<uint8_t> payload;
    uint32_t from = 0;
    EXPECT_TRUE(rig.game.GetModMessage()->Receive(7, payload, from));
    EXPECT_EQ(from, 2u);
    EXPECT_EQ(payload, (std::vector<uint8_t>{0xAB, 0xCD}));

    // Without the "UI" step there is no chat to show a line, and the peer
    // network's messages have no receiver yet: nothing happens.
    rig.game.OnSessionEvent(DataEvent(kRemotePeer, MessageBytes(GameMsgChat(2, false, u"hello"))));
    rig.game.OnSessionEvent(DataEvent(kRemotePeer, MessageBytes(GameMsgLagComplaint(0x11, true))));
    EXPECT_FALSE(rig.game.IsSimulationHalted());

    // The message carries the checksum of this machine's own data, so both sides agree. It takes
    // 0x22 off the awaited peers, and with nobody left to wait for the game begins to run.
    rig.game.OnSessionEvent(
        DataEvent(kRemotePeer, MessageBytes(GameMsgLoadingDone(static_cast<int32_t>(GameObj::ComputeDataChecksum())))));
    EXPECT_TRUE(rig.game.GetLoadingPeers().empty());
    EXPECT_TRUE(rig.game.IsGameRunning());
    rig.game.OnSessionEvent(Net::Event(Net::kHostMigrationEvent)); // not the game's
}

// Sends the departure of the same peer twice, once while loading and once in play, because the two
// states log it differently.
TEST(GameDrops, ARemotePeerLeavingIsLoggedAndTheGameGoesOn)
{
    MatchSession session;
    Rig rig;
    TwoPeerMatch(rig);
    rig.game.StartGame();
    rig.game.Update(true, 0.0f);
    db::CaptureSink capture;
    // 0x22 was the last peer awaited, so its departure has to release the start as its
    // loading-done message would have. Otherwise this machine would wait for ever.
    rig.game.OnSessionEvent(PeerLeft(kRemotePeer, 1, false));
    EXPECT_TRUE(capture.Contains("GAME -- Remote peer 00000022 disconnected while loading (disconnected)"));
    EXPECT_TRUE(rig.game.IsGameRunning()) << "nobody holds the start up any more";

    rig.game.OnSessionEvent(PeerLeft(kRemotePeer, 2, false));
    EXPECT_TRUE(capture.Contains("GAME -- Remote peer 00000022 disconnected at frame 0 (kicked)"));
    EXPECT_FALSE(rig.game.IsSimulationHalted());
    // The end code is still 1: the loss of a remote peer does not end the game, even when the
    // reason is a kick.
    EXPECT_EQ(rig.end.reason, 1);
}

// Collects the chat lines the local user is shown, and whether each is
// readable.
struct ChatLines final : GameObjChat::Observer {
    // Both lists grow together, so readable[i] belongs to messages[i].
    void OnChatMessage(const GameObjChat::Message& message, bool visible) override
    {
        messages.push_back(message);
        readable.push_back(visible);
    }
    std::vector<GameObjChat::Message> messages;
    std::vector<bool> readable;
};

// A received line speaks for the player of the peer that sent it, whatever
// the message claims; a peer without a player slot speaks by its profile.
TEST(GameDrops, ChatLinesFollowTheSendingPeer)
{
    MatchSession session;
    Rig rig;
    TwoPeerMatch(rig);
    rig.AddPlayer(3, 0); // the local player's team: an ally
    rig.AddSlot(PlayerType::Remote, 3, 0x33, 700);
    rig.Start();
    // The rig's start leaves the game without a chat, so the test makes one here and deletes it
    // again at the end.
    rig.game.CreateChat();
    GameObjChat* chat = rig.game.GetChat();
    ASSERT_NE(chat, nullptr);
    EXPECT_EQ(chat->GetSimPlayerId(), 1);
    ChatLines lines;
    // The chat is given a plain pointer to a local object that is destroyed before the rig. It has
    // to be removed again before the test ends, or the chat could call an observer that is gone.
    chat->AddObserver(&lines);

    // Peer 0x22 (player 2, an enemy) claims to be the ally 3 and writes to
    // the allies: the line is player 2's, and the local player cannot read
    // it.
    rig.game.OnSessionEvent(DataEvent(kRemotePeer, MessageBytes(GameMsgChat(3, true, u"attack left"))));
    // A peer with no slot writes by its profile's name, without a player.
    rig.game.OnSessionEvent(DataEvent(0x99, MessageBytes(GameMsgChat(2, false, u"gg"))));
    // The ally's own line to the allies is readable.
    rig.game.OnSessionEvent(DataEvent(0x33, MessageBytes(GameMsgChat(2, true, u"ok"))));
    ASSERT_EQ(lines.messages.size(), 3u);
    // The message claimed player 3 but came from 0x22, so the line belongs to player 2. As an
    // enemy's line to its allies it is also not readable here.
    EXPECT_EQ(lines.messages[0].senderId, 2);
    EXPECT_EQ(lines.messages[0].audience, GameObjChat::Audience_Allies);
    EXPECT_FALSE(lines.readable[0]);
    EXPECT_EQ(lines.messages[1].senderId, 0);
    EXPECT_EQ(lines.messages[1].senderName, u"Them");
    EXPECT_EQ(lines.messages[1].kind, GameObjChat::Kind_NoPlayer);
    EXPECT_FALSE(lines.readable[1]) << "only the dead and observers read those without a player";
    // The claim was player 2, but peer 0x33 holds the seat of player 3, so the ally is named as
    // the sender.
    EXPECT_EQ(lines.messages[2].senderId, 3);
    EXPECT_EQ(lines.messages[2].text, u"ok");

    // A departure during play is a notice everybody reads.
    rig.game.OnSessionEvent(PeerLeft(kRemotePeer, 1, false));
    ASSERT_EQ(lines.messages.size(), 4u);
    EXPECT_EQ(lines.messages[3].kind, GameObjChat::Kind_System);
    EXPECT_TRUE(lines.readable[3]);
    chat->RemoveObserver(&lines);
    rig.game.DeleteChat();
    EXPECT_EQ(rig.game.GetChat(), nullptr);
}

} // namespace
