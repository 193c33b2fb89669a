// Between frames: players dropped at an agreed frame, and the end of the
// game (game over, the end of a replay).
#include "Src/GameObj/GameObj.h"

#include "Engine/Debug/Debug.h"
#include "Engine/Sim/Player.h"
#include "Engine/Sim/World.h"
#include "Src/GameObj/ApplicationServices.h"
#include "Src/GameObj/GameObjData.h"
#include "Src/GameObj/GameRecorder.h"
#include "Src/GameObj/RecordedCommand.h"
#include "Src/GameSetup/GameEndState.h"
#include "Src/GameSetup/GameInfo.h"
#include "Src/GameSetup/GameInfoOnline.h"
#include "Src/GameSetup/ModInterface.h"
#include "Mods/ModApi/ModGameInterfaces.h"
#include "Engine/Loc/LocString.h"

#include <string>

void GameObj::PostFrame()
{
    Data& d = *m_data;
    if (IsNetworkSessionActive()) ProcessScheduledDrops();
    if (d.world != nullptr && d.world->IsGameOver()) {
        OnGameOver();
        return;
    }
}

void GameObj::SchedulePeerDestruction(uint32_t peer, int32_t frame)
{
    Data& d = *m_data;
    const int32_t current = d.world ? d.world->GetFramesSimulated() : 0;
    dbTracef("GAME -- peer %x scheduled for destruction on frame %d (current %d)", peer, frame, current);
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
    const uint32_t current = d.world ? static_cast<uint32_t>(d.world->GetFramesSimulated()) : 0;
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
        case PlayerType::Remote: {
            RecordCommand(RecordedKillPlayerCmd(drop.simPlayerId, drop.killType));
            KillPlayer(drop.simPlayerId, drop.killType);
            break;
        }
        case PlayerType::RemoteAI:
            // Taking a dropped computer over needs the AI players, which
            // this game does not have: the computer stays idle.
            break;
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
    (void)killType;
    Data& d = *m_data;
    const int32_t current = d.world ? d.world->GetFramesSimulated() : 0;
    dbTracef("GAME -- Frame %d - SimKillPlayer - Destroying SimPlayer %d", current, static_cast<int32_t>(simPlayerId));
    const bool playingBack = d.recorder != nullptr && d.recorder->IsPlayingBack();
    if (!IsNetworkSessionActive() && !playingBack) return;
    // Between frames, on every machine (and in every replay) at the same
    // point of the frame sequence, so the worlds stay equal.
    if (d.world != nullptr) {
        if (Player* player = d.world->GetPlayerFromID(static_cast<int32_t>(simPlayerId))) player->Kill();
    }
}

void GameObj::OnGameOver()
{
    Data& d = *m_data;
    SetEndCode(GameEnd_GameOver);
    GameRulesInterface* rules = CurrentGameRules();
    // The result as the local player sees it; the log names every winner,
    // so a game of computers shows its result too.
    bool won = false;
    if (rules != nullptr && d.localPlayer != nullptr) {
        won = rules->HasPlayerWon(d.localPlayer->GetID());
        LocString text;
        if (won) {
            rules->GetWinText(text, d.localPlayer->GetID());
        } else {
            rules->GetLoseText(text, d.localPlayer->GetID());
        }
        const std::u16string& wide = text.text;
        dbTracef("GAME -- Game over: %s", std::string(wide.begin(), wide.end()).c_str());
    }
    for (size_t i = 0; rules != nullptr && d.world != nullptr && i < d.world->GetPlayerCount(); ++i) {
        const int32_t id = d.world->GetPlayerAt(i)->GetID();
        if (rules->HasPlayerWon(id)) dbTracef("GAME -- Game over: player %d won", id);
    }
    if (d.endState != nullptr) d.endState->SetWon(won);
    if (d.controller) d.controller->Stop();
    ApplicationServices* app = ApplicationServices::Instance();
    if (app == nullptr) return;
    app->ReportSimStats();
    // Nobody watches a headless game: it ends with its result.
    if (!app->HasWatchingUser()) app->RequestGameStop();
}

void GameObj::OnPlaybackFinished()
{
    Data& d = *m_data;
    if (d.controller) d.controller->Stop();
    // A replay nobody watches ends with its records.
    ApplicationServices* app = ApplicationServices::Instance();
    if (app != nullptr && !app->HasWatchingUser()) app->RequestGameStop();
}
