// The game's services: pause, the save test and the game's own saved
// state, the recording glue, the user's confirmed commands, the player list
// and the peer messages; and what happens between frames: drops and the
// end of the game.
#include "Src/GameObj/GameObj.h"

#include "Engine/Debug/Debug.h"
#include "Engine/File/Chunky.h"
#include "Engine/File/ChunkyMemento.h"
#include "Engine/Sim/Player.h"
#include "Engine/Sim/World.h"
#include "Mods/ModApi/ModGameInterfaces.h"
#include "Src/GameObj/ApplicationServices.h"
#include "Src/GameObj/GameObjData.h"
#include "Src/GameObj/GameRecorder.h"
#include "Src/GameObj/RecordedCommand.h"
#include "Src/GameObj/ReplayFile.h"
#include "Src/GameSetup/GameEndState.h"
#include "Src/GameSetup/GameInfo.h"
#include "Src/GameSetup/GameInfoOnline.h"
#include "Src/GameSetup/ModInterface.h"

#include <cstdio>

namespace {

// SaveState writes the interface's state in a folder chunk of this id and version and LoadState
// opens it with the same pair, so the two must change together.
constexpr uint32_t kAppStateFolderId = Chunky::MakeID("IGUI");
constexpr uint32_t kAppStateVersion = 1;
constexpr uint32_t kPausedText = 1750;
constexpr float kPauseFade = 0.3f;

} // namespace

// Does nothing when the game is already in the wanted state, so a repeated call neither repeats
// the status message nor fades the sound again. It doesn't look at the session before pausing;
// that check is in RequestPause.
void GameObj::SetPaused(bool paused)
{
    Data& d = *m_data;
    if (IsPaused() == paused) return;
    if (d.controller) d.controller->Pause(paused);
    d.paused = paused;
    if (d.gameUI) {
        if (paused) {
            d.gameUI->ShowStatusMessage(kPausedText);
        } else {
            d.gameUI->RemoveStatusMessage(kPausedText);
        }
    }
    if (ApplicationServices* app = ApplicationServices::Instance()) {
        app->PauseGameSound(paused, kPauseFade);
        // Resuming is announced by a sound in a network game only; a local game resumes without
        // it.
        if (!paused && IsNetworkSessionActive()) app->PlayUnpauseSound();
    }
}

// In a network session both pausing and resuming are ignored without a message; otherwise the
// request goes on to SetPaused.
void GameObj::RequestPause(bool paused)
{
    // Peers cannot be held up by one user.
    if (IsNetworkSessionActive()) return;
    SetPaused(paused);
}

// The refusals come first: a multiplayer game, a playback or a finished game can't be saved
// whatever the local player does. After them a save still needs a controller that isn't stopped
// and a local player in mode 1; anything else falls through to Save_Never.
int32_t GameObj::CanSave() const
{
    const Data& d = *m_data;
    if (d.gameInfo != nullptr && d.gameInfo->GetGameType() == GameType::Multi) return Save_Never;
    if (d.recorder != nullptr && d.recorder->IsPlayingBack()) return Save_Never;
    if (d.world != nullptr && d.world->IsGameOver()) return Save_Never;
    if (d.controller && !d.controller->IsStopped() && d.localPlayer != nullptr && d.localPlayerMode == 1) {
        // No mission-script event system runs events in this game yet, so
        // nothing makes a save wait.
        return Save_Allowed;
    }
    return Save_Never;
}

// The order is part of the format: the interface folder, then the AI list, then the scripts'
// state. LoadState reads them one after another in this order, so a new part belongs at the end.
void GameObj::SaveState(Chunky& chunky)
{
    Data& d = *m_data;
    chunky.WriteFolderChunk(kAppStateFolderId, kAppStateVersion);
    // Without an interface the folder is still written, only empty, because LoadState opens it
    // unconditionally.
    if (GameUIInterface* ui = CurrentGameUI()) ui->SaveState(chunky);
    chunky.PopChunk();
    if (d.aiManager) {
        d.aiManager->Save(chunky);
    } else {
        // No game: an empty list, so the file reads like any other.
        GameAI(AIPlayer::GameCallback{}).Save(chunky);
    }
    if (d.zarvState) d.zarvState->Save(chunky);
}

// The AI and script states are handed to their owners at once, but the interface's state is only
// captured here and kept in savedUIState. The two later parts are optional, and reading stops at
// the first that is absent.
void GameObj::LoadState(Chunky& chunky)
{
    Data& d = *m_data;
    chunky.ReadFolderChunk(kAppStateFolderId, kAppStateVersion);
    // Must come before PopChunk, while the interface folder is still the open chunk.
    d.savedUIState = ChunkyMemento::Capture(chunky);
    chunky.PopChunk();
    // Saves made before the AI players kept their states end here.
    Chunky::ChunkHeader next;
    // Peeking looks at the header without consuming the chunk, so Load still finds it whole.
    if (!chunky.PeekNextChunk(next) || next.GetID() != Chunky::MakeID("GAIL")) return;
    if (d.aiManager) {
        d.aiManager->Load(chunky);
    } else {
        // Outside a game (tools) the states are read past.
        GameAI(AIPlayer::GameCallback{}).Load(chunky);
    }
    // Saves made before the scripts' marks were kept end here.
    if (!chunky.PeekNextChunk(next) || next.GetID() != Chunky::MakeID("ZLDS")) return;
    if (d.zarvState) {
        d.zarvState->Load(chunky);
    } else {
        // A throwaway object with no game behind it consumes the chunk, which leaves the stream
        // just after it.
        ZarvPersistentState(nullptr, [] { return nullptr; }).Load(chunky);
    }
}

namespace {

// The confirmations' continuations.
void OnAbortConfirmed(int32_t result, void* game)
{
    // Passing false skips the question on this second call; with true the user would be asked
    // again. Any result other than 1 leaves the game running.
    if (result == 1) static_cast<GameObj*>(game)->AbortGame(false);
}
void OnRestartConfirmed(int32_t result, void* game)
{
    if (result == 1) static_cast<GameObj*>(game)->RestartGame(false);
}
void OnQuitConfirmed(int32_t result, void* game)
{
    if (result == 1) static_cast<GameObj*>(game)->QuitApplication(false);
}

} // namespace

// Works in two passes. With confirm set, a shown confirmation ends the call, and OnAbortConfirmed
// comes back with false to do the work. If the controller is stopped, there are no application
// services or no confirmation could be shown, the abort goes ahead at once.
void GameObj::AbortGame(bool confirm)
{
    Data& d = *m_data;
    ApplicationServices* app = ApplicationServices::Instance();
    const bool stopped = d.controller && d.controller->IsStopped();
    if (confirm && !stopped && app != nullptr && app->ShowConfirmation(1785, 1786, &OnAbortConfirmed, this)) return;
    // Set before the stop is requested, so the reason is in place whenever the application gets to
    // stopping the game.
    SetEndCode(GameEnd_Abort);
    if (app != nullptr) {
        app->ReportSimStats();
        app->RequestGameStop();
    }
}

// Only single-player and skirmish games restart; a game without a description counts as type None
// and is refused too.
void GameObj::RestartGame(bool confirm)
{
    Data& d = *m_data;
    const GameType type = d.gameInfo ? d.gameInfo->GetGameType() : GameType::None;
    if (type != GameType::SinglePlayer && type != GameType::Skirmish) return;
    ApplicationServices* app = ApplicationServices::Instance();
    if (app == nullptr) return;
    if (confirm && app->ShowConfirmation(1790, 1791, &OnRestartConfirmed, this)) return;
    app->RequestGameRestart();
}

// Asks in the same two passes as AbortGame, but sets no end code. The statistics are reported
// first, since Quit ends the application.
void GameObj::QuitApplication(bool confirm)
{
    ApplicationServices* app = ApplicationServices::Instance();
    if (app == nullptr) return;
    if (confirm && app->ShowConfirmation(1780, 1781, &OnQuitConfirmed, this)) return;
    app->ReportSimStats();
    app->Quit(0);
}

// Replaces the contents of lines with one line per occupied slot, or leaves it empty without a
// game description. Peer key 0x1a with player 7 named Bob, alive and played here, gives "0000001a,
// 0007, Bob, human, alive, local, active".
void GameObj::ListPlayers(std::vector<std::string>& lines) const
{
    const Data& d = *m_data;
    lines.clear();
    if (d.gameInfo == nullptr) return;
    NetworkSessionState* session = GetNetworkSessionState();
    const uint64_t localPeer = session ? session->GetLocalPeerId() : NetworkSessionState::kNoPeer;
    for (uint32_t i = 0; i < d.gameInfo->GetPlayerCount(); ++i) {
        const GameInfoPlayer& slot = d.gameInfo->GetPlayerConst(i);
        if (slot.type == PlayerType::MissingObserver || slot.type == PlayerType::Missing ||
            slot.type == PlayerType::Closed) {
            continue;
        }
        const bool observer = slot.type == PlayerType::Observer;
        // A null player covers observers and also slots whose player isn't in the world: both are
        // listed as "observer" with id 0 and an empty state.
        const Player* player =
            observer || d.world == nullptr ? nullptr : d.world->GetPlayerFromID(static_cast<int32_t>(slot.simPlayerId));
        const char* who = "observer";
        // The AI manager decides, not the slot's type: a defeated player the user has left has a
        // computer slot but no AI, and so still reads "human".
        if (player != nullptr) who = d.aiManager && d.aiManager->HasAIPlayer(player->GetID()) ? "ai" : "human";
        const char* state = player == nullptr ? "" : player->IsPlayerDead() ? "dead" : "alive";
        const std::string name(slot.name.begin(), slot.name.end());
        char line[512];
        // The key is printed by its low 32 bits, while local or remote is decided on the full key.
        // An overlong name is cut off at the buffer's end, never written past it.
        std::snprintf(line, sizeof(line), "%08x, %04d, %s, %s, %s, %s", static_cast<uint32_t>(slot.peerKey),
                      player ? player->GetID() : 0, name.c_str(), who, state,
                      slot.peerKey == localPeer ? "local" : "remote");
        // The mark is appended to the string rather than formatted into the buffer, so a truncated
        // line still gets it.
        std::string text = line;
        if (player != nullptr && player == d.localPlayer) text += ", active";
        lines.push_back(std::move(text));
    }
}

// Peer 0 addresses everybody, as NetBroadcastMessage uses it, and isn't logged. Without a session
// the message is dropped silently.
void NetSendMessage(uint64_t peer, const std::vector<uint8_t>& bytes)
{
    NetworkSessionState* session = GetNetworkSessionState();
    if (session == nullptr) return;
    if (peer != 0) dbTracef("NetSendMessage -- peerid:%lld", static_cast<long long>(peer));
    session->SendGameData(peer, bytes.data(), bytes.size());
}

void NetBroadcastMessage(const std::vector<uint8_t>& bytes)
{
    NetSendMessage(0, bytes);
}

// Records skirmish and multiplayer games that start afresh. A playback isn't recorded again, and a
// game loaded from a save is left out: the recorder is opened with the game description alone,
// while such a game continues from a stored world state.
void GameObj::StartRecording()
{
    Data& d = *m_data;
    if (d.recorder == nullptr || d.gameInfo == nullptr || d.recorder->IsPlayingBack()) return;
    const GameType type = d.gameInfo->GetGameType();
    if (type != GameType::Skirmish && type != GameType::Multi) return;
    if (d.gameInfo->GetScenarioInfo().GetFileKind() == ScenarioInfo::Kind_SavedGame) return;
    // This process's own temporary file: another game in the same run
    // folder records into another.
    const std::string& path = d.recorder->ClaimTempRecordingPath();
    if (!d.recorder->OpenForWrite(path.c_str(), *d.gameInfo)) {
        // The game goes on unrecorded; the end record will say there is no
        // recording.
        dbTracef("GAME -- The game is not recorded: '%s' cannot be written", path.c_str());
        return;
    }
    dbTracef("GAME -- Recording game");
}

// Tells the end state whether a usable recording exists: one that was running, holds at least one
// frame and closed without an error. A playback's records are cleared first.
void GameObj::StopRecording()
{
    Data& d = *m_data;
    if (d.recorder == nullptr) return;
    if (d.recorder->IsPlayingBack()) d.recorder->ClearRecords();
    // Asked before Close, while the recorder is still recording. With no frames the result is
    // false and the Close below is skipped.
    bool recorded = d.recorder->IsRecording() && d.recorder->HasRecordedFrames();
    // A recording that lost records on the way is no recording of the game.
    if (recorded && !d.recorder->Close()) {
        dbTracef("GAME -- The recording of the game is incomplete: '%s' could not be written",
                 d.recorder->ClaimTempRecordingPath().c_str());
        recorded = false;
    }
    if (d.endState != nullptr) d.endState->SetRecordingAvailable(recorded);
}

// The command is serialized completely before the recorder sees it, so a failure loses that one
// command and leaves no partial record.
void GameObj::RecordCommand(const RecordedCmd& command)
{
    Data& d = *m_data;
    if (d.recorder == nullptr || !d.recorder->IsRecording()) return;
    std::vector<uint8_t> body;
    std::string error;
    if (!SerializeRecordedCmd(command, body, error)) {
        dbTracef("REC -- Error writing RecordedCmd -- %s", error.c_str());
        return;
    }
    d.recorder->RecordCommand(command.GetType(), body);
}

// The counterpart of RecordCommand. Only player kills and chat messages are carried out here; a
// command of another kind is decoded and then dropped.
void GameObj::PlayRecordedCommand(uint32_t kind, const std::vector<uint8_t>& bytes)
{
    std::string error;
    std::unique_ptr<RecordedCmd> command = DeserializeRecordedCmd(kind, bytes.data(), bytes.size(), error);
    // A null command with an empty error text is skipped without a log line; only a real decoding
    // error is reported.
    if (!command) {
        if (!error.empty()) dbTracef("REC -- Error reading RecordedCommand -- %s", error.c_str());
        return;
    }
    // The kind is tested before each static_cast because the cast itself checks nothing; it relies
    // on DeserializeRecordedCmd building the class that belongs to the kind.
    if (kind == RecordedCmd_KillPlayer) {
        const auto& kill = static_cast<const RecordedKillPlayerCmd&>(*command);
        KillPlayer(kill.GetSimPlayerId(), kill.GetKillType());
    } else if (kind == RecordedCmd_Chat) {
        const auto& chat = static_cast<const RecordedChatCmd&>(*command);
        if (m_data->chat != nullptr && chat.GetMessage() != nullptr) m_data->chat->ShowMessage(*chat.GetMessage());
    }
}
