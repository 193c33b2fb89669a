// Between frames and from the session: players dropped at an agreed frame,
// drops of the local peer (data and synchronisation errors, lag), the end
// of the game (game over, the end of a replay, lost connections) with its
// end box, and the match report.
#include "Src/GameObj/GameObj.h"

#include "Engine/Debug/Debug.h"
#include "Engine/Debug/LogText.h"
#include "Engine/Loc/LocString.h"
#include "Engine/Loc/Localizer.h"
#include "Engine/Plat/Options.h"
#include "Engine/Sim/CRCBlockManager.h"
#include "Engine/Sim/Player.h"
#include "Engine/Sim/World.h"
#include "Mods/ModApi/ModGameInterfaces.h"
#include "Src/GameObj/ApplicationServices.h"
#include "Src/GameObj/CommandHolders.h"
#include "Src/GameObj/GameNetMessage.h"
#include "Src/GameObj/GameObjData.h"
#include "Src/GameObj/P2PNetwork.h"
#include "Src/GameObj/GameRecorder.h"
#include "Src/GameObj/NetEvent.h"
#include "Src/GameObj/PlayerStatsKeeper.h"
#include "Src/GameObj/RecordedCommand.h"
#include "Src/GameSetup/Campaign.h"
#include "Src/GameSetup/CampaignState.h"
#include "Src/GameSetup/GameEndState.h"
#include "Src/GameSetup/GameInfo.h"
#include "Src/GameSetup/GameInfoOnline.h"
#include "Src/GameSetup/ModInterface.h"

#include <cstdio>
#include <string>

namespace {

// Localised texts of the game's end and of drops.
constexpr uint32_t kEndTitle = 1930;
constexpr uint32_t kEndTextFormat = 1931; // "%1%": the cause
constexpr uint32_t kConnectionLostText = 1932;
constexpr uint32_t kPlaybackEndText = 1933;
constexpr uint32_t kSyncErrorText = 1934;
constexpr uint32_t kDefeatText = 1935;
constexpr uint32_t kMissionWonText = 1936;
constexpr uint32_t kMissionLostText = 1937;
constexpr uint32_t kDroppedForLagText = 1938;
constexpr uint32_t kMissionWonTitle = 43201;
constexpr uint32_t kMissionLostTitle = 43202;
constexpr uint32_t kPlaybackStatus = 1752;
constexpr uint32_t kSimulationErrorStatus = 1755;
constexpr uint32_t kDataErrorStatus = 1756;
constexpr uint32_t kLagStatus = 1758;
constexpr uint32_t kPeerLeftText = 1760; // "%1%": the peer's name
constexpr uint32_t kDropStatusLine2 = 1762;
constexpr uint32_t kDropStatusLine3 = 1763;
constexpr uint32_t kEarlyLobbyLossCause = 1822;
// A lost lobby counts as the cause of the end only once the game has run
// this long (game time).
constexpr float kLobbyLossGrace = 60.0f;
constexpr size_t kDropRequestBuffer = 1024;
// The message box's results.
constexpr int32_t kBoxYes = 1;
constexpr int32_t kBoxNo = 2;

ApplicationServices* EndApp()
{
    return ApplicationServices::Instance();
}

int32_t CurrentFrame(const World* world)
{
    return world ? world->GetFramesSimulated() : 0;
}

// The end box's close action, handed to the application's box.
void OnEndBoxResult(int32_t result, void* game)
{
    static_cast<GameObj*>(game)->OnGameEndBoxClosed(result);
}

const char* DepartureReason(int32_t kind)
{
    switch (kind) {
    case 0: return "aborted";
    case 1: return "disconnected";
    case 2: return "kicked";
    case 3: return "terminated";
    default: return "";
    }
}

const char* MatchResultText(MatchResult result)
{
    switch (result) {
    case MatchResult::Won: return "Won";
    case MatchResult::Lost: return "Lost";
    case MatchResult::Abstain: return "Abstain";
    default: return "Invalid";
    }
}

} // namespace

void GameObj::PostFrame()
{
    // The usual frame only reads: nothing to drop, no game over, the own
    // player not newly defeated. Told without a call, so this stays a leaf.
    const Data& d = *m_data;
    if (!d.scheduledDrops.empty()) [[unlikely]]
        return PostFrameWork();
    if (d.world != nullptr && d.world->IsGameOver()) [[unlikely]]
        return PostFrameWork();
    if (d.localPlayerMode == LocalPlayer_Playing && d.localPlayer != nullptr && d.localPlayer->IsPlayerDead())
        [[unlikely]]
        return PostFrameWork();
}

void GameObj::PostFrameWork()
{
    Data& d = *m_data;
    // Without a scheduled drop there is nothing to process: the session is
    // asked only when there is one (a frame then costs no session test).
    if (!d.scheduledDrops.empty() && IsNetworkSessionActive()) ProcessScheduledDrops();
    if (d.world != nullptr && d.world->IsGameOver()) {
        OnGameOver();
        return;
    }
    if (d.localPlayer != nullptr && d.localPlayer->IsPlayerDead() && d.localPlayerMode == LocalPlayer_Playing) {
        // The game goes on for the others (a game over would have come
        // first): for this machine it ended here, lost, and leaving now is
        // no quit before its end.
        if (d.endState != nullptr) d.endState->SetDefeated(true);
        if (!d.controller || !d.controller->IsStopped()) ShowGameEndBox(kEndTitle, kDefeatText, false, nullptr);
        // The user now watches the own (dead) player.
        ChangeLocalPlayer(d.localPlayer, 1, false, 0);
    }
}

void GameObj::SchedulePeerDestruction(uint32_t peer, int32_t frame)
{
    Data& d = *m_data;
    dbTracef("GAME -- peer %x scheduled for destruction on frame %d (current %d)", peer, frame, CurrentFrame(d.world));
    // Told during that frame on every machine: who takes its computers
    // over is decided from this alike everywhere.
    d.departedPeers.insert(peer);
    if (d.gameInfo == nullptr) return;
    for (uint32_t i = 0; i < d.gameInfo->GetPlayerCount(); ++i) {
        const GameInfoPlayer& slot = d.gameInfo->GetPlayerConst(i);
        if (slot.peerKey != static_cast<uint64_t>(peer)) continue;
        const uint32_t simId = static_cast<uint32_t>(slot.simPlayerId);
        d.scheduledDrops.push_back({simId, 0, static_cast<uint32_t>(frame)});
        dbTracef("GAME -- sim player %d scheduled for destruction on frame %d", static_cast<int32_t>(simId), frame);
    }
}

void GameObj::ProcessScheduledDrops()
{
    Data& d = *m_data;
    const uint32_t current = static_cast<uint32_t>(CurrentFrame(d.world));
    // Oldest first: a later drop never overtakes one that is not yet due.
    while (!d.scheduledDrops.empty() && current >= d.scheduledDrops.front().frame) {
        const Data::ScheduledDrop drop = d.scheduledDrops.front();
        d.scheduledDrops.erase(d.scheduledDrops.begin());
        const int32_t index = d.gameInfo ? d.gameInfo->FindPlayerBySimId(drop.simPlayerId) : -1;
        if (index < 0) {
            dbTracef("GAME -- Trying to drop unknown player index, sim ID %u, kill type %u, kill frame %u",
                     drop.simPlayerId, drop.killType, drop.frame);
            continue;
        }
        const GameInfoPlayer& slot = d.gameInfo->GetPlayerConst(static_cast<uint32_t>(index));
        switch (slot.type) {
        case PlayerType::Remote:
            RecordCommand(RecordedKillPlayerCmd(drop.simPlayerId, drop.killType));
            KillPlayer(drop.simPlayerId, drop.killType);
            // Whatever of its machine's commands still comes acts for
            // nobody, from this frame on, on every machine.
            if (d.controller)
                d.controller->GetCommandHolders().SetHolder(static_cast<int32_t>(drop.simPlayerId),
                                                            CommandHolders::kNobody);
            break;
        case PlayerType::RemoteAI: TakeOverDroppedComputer(static_cast<uint32_t>(index)); break;
        case PlayerType::AI: break;
        default:
            dbTracef("GAME -- Trying to drop unknown player type, network ID %x, sim ID %d, gameinfo info index %d, "
                     "player type %d",
                     static_cast<uint32_t>(slot.peerKey), static_cast<int32_t>(drop.simPlayerId), index,
                     static_cast<int32_t>(slot.type));
            break;
        }
    }
}

void GameObj::KillPlayer(uint32_t simPlayerId, uint32_t killType)
{
    Data& d = *m_data;
    dbTracef("GAME -- Frame %d - SimKillPlayer - Destroying SimPlayer %d", CurrentFrame(d.world),
             static_cast<int32_t>(simPlayerId));
    const bool playingBack = d.recorder != nullptr && d.recorder->IsPlayingBack();
    if (!IsNetworkSessionActive() && !playingBack) return;
    // Between frames, on every machine (and in every replay) at the same
    // point of the frame sequence, so the worlds stay equal.
    if (GameRulesInterface* rules = CurrentGameRules()) {
        rules->KillSimPlayer(static_cast<int32_t>(simPlayerId), killType);
    } else if (d.world != nullptr) {
        // A world without rules: the player goes all the same, and, as the
        // rules do when they take a player out, the world decides whether
        // that ended the game.
        if (Player* player = d.world->GetPlayerFromID(static_cast<int32_t>(simPlayerId))) {
            player->Kill();
            d.world->CheckForGameOver();
        }
    }
}

void GameObj::TakeOverDroppedComputer(uint32_t slotIndex)
{
    Data& d = *m_data;
    if (d.gameInfo == nullptr || slotIndex >= d.gameInfo->GetPlayerCount()) return;
    // The computer goes to the machine of the lowest peer key among the
    // humans' machines still in the game. Every machine knows the same
    // seats and the same departures at this frame (the session's host may
    // be known a little earlier on one machine than on another after an
    // election, so it cannot decide): every machine hands the computer to
    // the same peer on the same frame, and from the next frame on that
    // peer's commands act for it and the dropped machine's no longer do.
    uint64_t taker = NetworkSessionState::kNoPeer;
    for (uint32_t i = 0; i < d.gameInfo->GetPlayerCount(); ++i) {
        const GameInfoPlayer& seat = d.gameInfo->GetPlayerConst(i);
        if (seat.type != PlayerType::Human && seat.type != PlayerType::Remote) continue;
        const uint64_t peer = seat.peerKey & 0xFFFFFFFFull;
        if (peer == 0 || d.departedPeers.count(static_cast<uint32_t>(peer)) != 0) continue;
        if (taker == NetworkSessionState::kNoPeer || peer < taker) taker = peer;
    }
    GameInfoPlayer& slot = d.gameInfo->GetPlayer(slotIndex);
    const int32_t simId = static_cast<int32_t>(slot.simPlayerId);
    if (taker == NetworkSessionState::kNoPeer) {
        if (d.controller) d.controller->GetCommandHolders().SetHolder(simId, CommandHolders::kNobody);
        return;
    }
    NetworkSessionState* session = GetNetworkSessionState();
    const uint64_t local = session != nullptr ? session->GetLocalPeerId() : NetworkSessionState::kNoPeer;
    if (local != NetworkSessionState::kNoPeer && (local & 0xFFFFFFFFull) == taker) {
        // This machine's AI drives the computer from now on.
        Player* player = d.world ? d.world->GetPlayerFromID(simId) : nullptr;
        if (player != nullptr && d.aiManager && !d.aiManager->HasAIPlayer(simId)) {
            d.aiManager->CreateAIPlayer(*player, 1, d.controller.get(), static_cast<GameScreen*>(GetGameScreen()));
        }
        slot.type = PlayerType::AI;
    }
    slot.peerKey = taker;
    if (d.controller) d.controller->GetCommandHolders().SetHolder(simId, static_cast<uint32_t>(taker));
}

void GameObj::RequestDrop(uint64_t peer, int32_t dropType, int32_t frame)
{
    Data& d = *m_data;
    const int32_t slot = d.gameInfo ? d.gameInfo->FindPlayerByPeerId(peer) : -1;
    if (slot >= 0 && slot == d.gameInfo->GetLocalPlayerIndex()) {
        OnLocalDrop(dropType, frame);
        return;
    }
    if (dropType == GameMsgDropRequest::Drop_SyncError) ShowDropStatus(dropType);
    // Peer 0 would address every peer: a drop names one.
    if (peer == 0) return;
    std::vector<uint8_t> buffer(kDropRequestBuffer);
    if (GameNetMessage::StreamMessageOut(GameMsgDropRequest(dropType, frame), buffer)) NetSendMessage(peer, buffer);
}

void GameObj::OnDropRequest(const GameMsgDropRequest& message, uint64_t sender)
{
    Data& d = *m_data;
    dbTracef("GAME -- Received drop request (%d) from peer %08X, frame %d", message.GetDropType(),
             static_cast<uint32_t>(sender), CurrentFrame(d.world));
    // Only the match host decides that a peer is dropped (until votes
    // decide it): another peer's request could make this machine halt,
    // file a crash report and quit.
    NetworkSessionState* session = GetNetworkSessionState();
    const uint64_t host = session ? session->GetHostPeerId() : NetworkSessionState::kNoPeer;
    if (host == NetworkSessionState::kNoPeer || sender != host) {
        dbTracef("GAME -- Ignored drop request (%d) from peer %08X: only the match host may drop a peer",
                 message.GetDropType(), static_cast<uint32_t>(sender));
        return;
    }
    OnLocalDrop(message.GetDropType(), message.GetFrame());
}

void GameObj::OnLocalDrop(int32_t dropType, int32_t frame)
{
    Data& d = *m_data;
    ApplicationServices* app = EndApp();
    auto halt = [&d] {
        if (d.controller) d.controller->Stop();
        d.simulationHalted = true;
    };
    switch (dropType) {
    case GameMsgDropRequest::Drop_DataError:
        d.syncErrorSeen = true;
        PlayerStatsKeeper::Instance().MarkResult();
        if (d.simulationHalted) break;
        halt();
        // The game cannot go on: it ends on this error, whatever comes after.
        SetEndCode(GameEnd_SyncError);
        ShowDropStatus(dropType);
        if (app != nullptr) app->ReportSimStats();
        // The status sends the user to the menu to leave. Where nobody
        // watches, nobody leaves: the game ends by itself (as an end box
        // nobody can answer does), and so leaves the match, which lets the
        // other machines go on without this one.
        if (app != nullptr && !app->HasWatchingUser()) app->RequestGameStop();
        break;
    case GameMsgDropRequest::Drop_SyncError:
        d.syncErrorSeen = true;
        PlayerStatsKeeper::Instance().MarkResult();
        DumpSyncErrorBlocks(frame);
        if (d.simulationHalted) break;
        halt();
        SetEndCode(GameEnd_SyncError);
        ShowDropStatus(dropType);
        if (d.localPlayer != nullptr) ChangeLocalPlayer(d.localPlayer, 0, true, 0);
        ShowGameEndBox(kEndTitle, kSyncErrorText, false, nullptr);
        if (app != nullptr) app->ReportSimStats();
        break;
    case GameMsgDropRequest::Drop_TooMuchLag:
        if (d.simulationHalted) break;
        halt();
        if (NetworkSessionState* session = GetNetworkSessionState(); session != nullptr && session->IsInMatch()) {
            session->LeaveMatch(10, "OnDroppedForLag");
        }
        if (d.gameUI) d.gameUI->ShowStatusMessage(kLagStatus);
        if (d.localPlayer != nullptr) ChangeLocalPlayer(d.localPlayer, 0, true, 0);
        ShowGameEndBox(kEndTitle, kDroppedForLagText, false, nullptr);
        break;
    default: break;
    }
}

void GameObj::ShowDropStatus(int32_t dropType)
{
    Data& d = *m_data;
    if (!d.gameUI) return;
    const uint32_t first = dropType == GameMsgDropRequest::Drop_DataError ? kDataErrorStatus : kSimulationErrorStatus;
    d.gameUI->ShowStatusLines(first, kDropStatusLine2, kDropStatusLine3);
}

void GameObj::OnSyncError(uint64_t peer, int32_t frame, const char* text)
{
    Data& d = *m_data;
    const int32_t index = d.gameInfo ? d.gameInfo->FindPlayerByPeerId(peer) : -1;
    if (index < 0) return;
    const GameInfoPlayer& slot = d.gameInfo->GetPlayerConst(static_cast<uint32_t>(index));
    std::u16string name;
    bool local = false;
    if (NetworkSessionState* session = GetNetworkSessionState()) {
        session->GetProfileName(slot.userId, name);
        local = session->IsLocalAccount(slot.userId);
    }
    const char* what = text ? text : "";
    const uint32_t peer32 = static_cast<uint32_t>(peer);
    if (d.loading) {
        if (local) {
            dbTracef("GAME -- Data sync error detected, local player - %s", what);
        } else {
            dbTracef("GAME -- Data sync error detected, remote peer (%s, %x) - %s", db::EscapeForLog(name).c_str(),
                     peer32, what);
        }
        d.syncErrorSeen = true;
        d.syncErrorDuringLoad = true;
        PlayerStatsKeeper::Instance().MarkResult();
        RequestDrop(peer, GameMsgDropRequest::Drop_DataError, frame);
        return;
    }
    dbTracef("GAME -- Sync error detected, frame %d (current frame %d), %s peer (%s, %x) - %s", frame,
             CurrentFrame(d.world), local ? "local" : "remote", db::EscapeForLog(name).c_str(), peer32, what);
    d.syncErrorSeen = true;
    PlayerStatsKeeper::Instance().MarkResult();
    RequestDrop(peer, GameMsgDropRequest::Drop_SyncError, frame);
}

void GameObj::OnGameOver()
{
    Data& d = *m_data;
    SetEndCode(GameEnd_GameOver);
    GameRulesInterface* rules = CurrentGameRules();
    // The result as the local player sees it; the log names every winner,
    // so a game of computers shows its result too.
    bool won = false;
    LocString result;
    if (rules != nullptr && d.localPlayer != nullptr) {
        won = rules->HasPlayerWon(d.localPlayer->GetID());
        if (won) {
            rules->GetWinText(result, d.localPlayer->GetID());
        } else {
            rules->GetLoseText(result, d.localPlayer->GetID());
        }
        dbTracef("GAME -- Game over: %S", result.c_str());
    }
    for (size_t i = 0; rules != nullptr && d.world != nullptr && i < d.world->GetPlayerCount(); ++i) {
        const int32_t id = d.world->GetPlayerAt(i)->GetID();
        if (rules->HasPlayerWon(id)) dbTracef("GAME -- Game over: player %d won", id);
    }
    if (d.gameUI && d.gameUI->HasGameScreen()) {
        d.gameUI->ShowStatusText(result.text);
        d.gameUI->SetObserverMode(true);
        d.gameUI->ReleaseWorldViewLock();
    }
    if (d.endState != nullptr) d.endState->SetWon(won);
    // The world stays as it ended; the halted state is the drops' alone.
    if (d.controller) d.controller->Stop();

    if (d.endState != nullptr && d.gameInfo != nullptr && d.gameInfo->IsCampaignBattle()) {
        if (CampaignInterface* campaign = CurrentCampaign()) {
            d.endState->SetCampaignId0(campaign->GetResultId1(won));
            d.endState->SetCampaignId1(campaign->GetResultId2(won));
            d.endState->SetCampaignId2(campaign->GetBattleId3());
            d.endState->SetCampaignId3(campaign->GetBattleId4());
        }
    }

    const bool mission = d.gameInfo != nullptr && d.gameInfo->GetGameType() == GameType::SinglePlayer;
    if (!mission) {
        const LocString text = Localizer::FormatText(kEndTextFormat, result);
        ShowGameEndBox(kEndTitle, 0, false, text.c_str());
        if (d.localPlayer != nullptr) ChangeLocalPlayer(d.localPlayer, 0, true, 0);
        return;
    }
    if (!won) {
        ShowGameEndBox(kMissionLostTitle, kMissionLostText, true, nullptr);
        return;
    }
    // A campaign mission may go on to the next one without the box.
    const CampaignState* state = GetCampaignState();
    const Campaign* campaign = state ? state->GetCurrentCampaign() : nullptr;
    const CampaignMission* entry =
        campaign ? campaign->FindMission(d.gameInfo->GetScenarioInfo().GetFileName()) : nullptr;
    if (entry != nullptr && entry->skipToNextMission) {
        if (d.endState != nullptr) d.endState->SetConfirmed(true);
        if (ApplicationServices* app = EndApp()) {
            app->ReportSimStats();
            app->RequestGameStop();
        }
        return;
    }
    ShowGameEndBox(kMissionWonTitle, kMissionWonText, true, nullptr);
}

void GameObj::ShowGameEndBox(uint32_t titleId, uint32_t textId, bool stopOnClose, const char16_t* text)
{
    Data& d = *m_data;
    ApplicationServices* app = EndApp();
    if (app != nullptr) app->HideMessageBox();
    if (d.gameInfo != nullptr && d.gameInfo->IsCampaignBattle()) {
        // The campaign map shows the battle's outcome itself.
        if (stopOnClose && d.endState != nullptr) d.endState->SetConfirmed(true);
        if (app != nullptr) app->RequestGameStop();
    } else if (app != nullptr) {
        d.endBoxStopOnClose = stopOnClose;
        if (!app->HasWatchingUser()) {
            // Nobody could close the box: the game ends by itself.
            OnGameEndBoxClosed(kBoxNo);
        } else if (Plat::Options::Exist("nowinlose") || d.localPlayerMode != LocalPlayer_Playing) {
            OnGameEndBoxClosed(kBoxYes);
        } else {
            const bool shown = text != nullptr ? app->ShowConfirmationText(titleId, text, &OnEndBoxResult, this)
                                               : app->ShowConfirmation(titleId, textId, &OnEndBoxResult, this);
            // A box the application cannot show counts as closed with No,
            // so that the game never waits on a box nobody sees.
            if (!shown) OnGameEndBoxClosed(kBoxNo);
        }
    }
    if (app != nullptr) app->ReportSimStats();
}

void GameObj::OnGameEndBoxClosed(int32_t result)
{
    Data& d = *m_data;
    ApplicationServices* app = EndApp();
    if (d.endBoxStopOnClose) {
        if (d.endState != nullptr) d.endState->SetConfirmed(result == kBoxYes);
        if (app != nullptr) app->RequestGameStop();
    } else if (result == kBoxNo) {
        if (app != nullptr) app->RequestGameStop();
    }
    // Yes without stopOnClose: the user keeps watching.
}

void GameObj::OnPeerDisconnected(const Net::DestroyPeerEvent& event)
{
    Data& d = *m_data;
    const char* who = event.isLocal ? "Local" : "Remote";
    const uint32_t peer = static_cast<uint32_t>(event.peerId);
    const char* why = DepartureReason(event.departureKind);
    if (d.loading) {
        dbTracef("GAME -- %s peer %08X disconnected while loading (%s)", who, peer, why);
    } else {
        dbTracef("GAME -- %s peer %08X disconnected at frame %d (%s)", who, peer, CurrentFrame(d.world), why);
    }
    // The local and playback networks have no peers to lose.
    if (P2PNetwork* network = GetPeerNetwork()) {
        network->OnPeerDestroyed(event.departureKind, static_cast<uint32_t>(event.peerId), event.isLocal != 0);
    }
    if (event.isLocal) {
        OnConnectionLost(event);
    } else if (d.loading) {
        OnPeerLeft(peer);
    } else {
        AnnounceDeparture(peer, event.name);
    }
}

void GameObj::AnnounceDeparture(uint32_t peer, const std::u16string& name)
{
    Data& d = *m_data;
    // The peer's human slot, or else the last computer slot it ran.
    int32_t found = -1;
    for (uint32_t i = 0; d.gameInfo != nullptr && i < d.gameInfo->GetPlayerCount(); ++i) {
        const GameInfoPlayer& slot = d.gameInfo->GetPlayerConst(i);
        if (slot.peerKey != static_cast<uint64_t>(peer)) continue;
        if (slot.type == PlayerType::Remote) {
            found = static_cast<int32_t>(i);
            break;
        }
        if (slot.type == PlayerType::RemoteAI) found = static_cast<int32_t>(i);
    }
    if (found >= 0) {
        GameUIInterface* ui = CurrentGameUI();
        if (GameUIEventSink* sink = ui ? ui->GetEventSink() : nullptr) {
            sink->OnPlayerLeft(
                static_cast<int32_t>(d.gameInfo->GetPlayerConst(static_cast<uint32_t>(found)).simPlayerId));
        }
    }
    ShowChatSystemMessage(Localizer::FormatText(kPeerLeftText, name).text);
}

void GameObj::ShowChatSystemMessage(const std::u16string& text)
{
    // The text names players, whose names are their machines' word.
    dbTracef("GAME -- %s", db::EscapeForLog(text).c_str());
    if (m_data->ownChat) m_data->ownChat->ShowSystemMessage(text);
}

void GameObj::OnConnectionLost(const Net::DestroyPeerEvent& event)
{
    Data& d = *m_data;
    if (d.loading) {
        SetEndCode(GameEnd_ConnectionLostLoading);
    } else {
        const bool removed = event.departureKind == 2 || event.departureKind == 3;
        SetEndCode(removed ? GameEnd_Kicked : GameEnd_ConnectionLost);
        ShowGameEndBox(kEndTitle, kConnectionLostText, false, nullptr);
    }
    if (d.controller) d.controller->Stop();
    d.simulationHalted = true;
}

void GameObj::OnLobbyDisconnected(int32_t reason)
{
    Data& d = *m_data;
    if (reason != 1) return;
    if (d.loading) {
        SetEndCode(GameEnd_LobbyLostLoading);
        if (ApplicationServices* app = EndApp()) app->RequestGameStop();
        return;
    }
    if (d.controller) d.controller->Stop();
    d.simulationHalted = true;
    if (NetworkSessionState* session = GetNetworkSessionState(); session != nullptr && session->IsInMatch()) {
        session->LeaveMatch(1, "OnLobbyConnectionLost");
    }
    SetEndCode(GameEnd_LobbyLost);
    // Early on the lobby's own text would blame the player's connection for
    // what is likelier a start-up failure.
    uint32_t cause = kEarlyLobbyLossCause;
    const float seconds =
        d.world ? static_cast<float>(d.world->GetFramesSimulated()) / SimulationController::kDefaultSimRate : 0.0f;
    if (d.world != nullptr && seconds >= kLobbyLossGrace) {
        ApplicationServices* app = EndApp();
        const uint32_t lobbyText = app ? app->GetLobbyDisconnectTextId(reason) : 0;
        if (lobbyText != 0) cause = lobbyText;
    }
    const LocString text = Localizer::FormatText(kEndTextFormat, Localizer::FormatText(cause));
    ShowGameEndBox(kEndTitle, 0, false, text.c_str());
}

void GameObj::OnPlaybackFinished()
{
    Data& d = *m_data;
    if (d.controller) d.controller->Stop();
    if (d.gameUI) d.gameUI->ShowStatusMessage(kPlaybackStatus);
    ShowGameEndBox(kEndTitle, kPlaybackEndText, false, nullptr);
}

void GameObj::ReportMatch()
{
    Data& d = *m_data;
    NetworkSessionState* session = GetNetworkSessionState();
    if (!IsNetworkSessionActive() || session == nullptr || d.world == nullptr) return;
    PlayerStats stats;
    d.world->GetCurrentPlayerStats(stats);
    const int32_t code = d.endState ? d.endState->reason : GameEnd_InProgress;
    const PlayerStatsKeeper& keeper = PlayerStatsKeeper::Instance();
    // A machine whose player fell and left reports what it saw, not a game
    // it did not see end.
    const bool ownDefeated = d.endState != nullptr && d.endState->IsDefeated();
    std::vector<NetworkSessionState::MatchResult> results;
    for (uint32_t i = 0; i < PlayerStats::kMaxPlayers; ++i) {
        const PlayerStats::Entry& entry = stats.entries[i];
        if (entry.inUse == 0) continue;
        const PlayerStatsRecord* record = keeper.FindPlayer(entry.simPlayerId);
        if (record == nullptr) {
            dbTracef("GAMEOBJ -- SimID %d not found", entry.simPlayerId);
            continue;
        }
        const MatchResult result = DecideMatchResult(code, entry.finalState, entry.team, keeper, ownDefeated);
        dbTracef("Match Report -- %u : %s", i, MatchResultText(result));
        NetworkSessionState::MatchResult line;
        line.profileId = record->UserId();
        line.result = static_cast<int32_t>(result);
        line.value1 = entry.units;
        line.value2 = entry.resources;
        line.team = entry.team;
        line.simPlayerId = entry.simPlayerId;
        results.push_back(line);
    }
    session->ReportResults(results);
}

bool GameObj::IsSimulationHalted() const
{
    return m_data->simulationHalted;
}

bool GameObj::HasSyncError() const
{
    return m_data->syncErrorSeen;
}

size_t GameObj::GetScheduledDropCount() const
{
    return m_data->scheduledDrops.size();
}

void DumpSyncErrorBlocks(int32_t frame)
{
    CRCBlockManager* blocks = CRCBlockManager::Instance();
    if (blocks == nullptr) return;
    char name[64];
    std::snprintf(name, sizeof(name), "SyncError_PreviousFrame_%d", frame - 1);
    blocks->DumpCRCBlock(frame - 1, name);
    dbCrashAddCrashFile((std::string(name) + ".txt").c_str(), true);
    std::snprintf(name, sizeof(name), "SyncError_%d", frame);
    blocks->DumpCRCBlock(frame, name);
    dbCrashAddCrashFile((std::string(name) + ".txt").c_str(), true);
    blocks->DumpLastCRCBlock("SyncError_LastFrame");
    dbCrashAddCrashFile("SyncError_LastFrame.txt", false);
}
