#include "Src/GameObj/PlaybackNetwork.h"

#include <utility>

#include "Engine/Debug/Debug.h"
#include "Engine/Sim/CRCBlockManager.h"
#include "Engine/Sim/World.h"
#include "Src/GameObj/GameMsgSyncCommand.h"
#include "Src/GameObj/GameObj.h"
#include "Src/GameObj/GameRecorder.h"
#include "Src/GameObj/RecordedGame.h"

PlaybackNetwork::PlaybackNetwork(GameRecorder& recorder, GameObj* game, const World* world)
    : m_recorder(recorder), m_game(game), m_world(world)
{}

bool PlaybackNetwork::GetNextSyncCommand(GameMsgSyncCommand& out, int32_t frame, float rate)
{
    (void)frame;
    (void)rate;
    GameMsgSyncCommand* next = TakeNextSyncCommand();
    if (next == nullptr) return false;
    // Exchanged, not moved: the taken record keeps what `out` held (the
    // recorder frees it with the recording), so a replay frees and allocates
    // nothing per frame for its commands.
    out.Swap(*next);
    return true;
}

GameMsgSyncCommand* PlaybackNetwork::TakeSyncCommandAfterEvents()
{
    for (;;) {
        // Events before it: only those before the first sync command are
        // left here, the controller plays the others after each frame.
        PlayEventsAfterFrame();
        RecordedGameRecord* record = m_recorder.PlayNextRecord();
        if (record == nullptr) {
            // Told before the game ends, which clears the recording.
            const int32_t loaded = m_recorder.GetLoadedFrameCount();
            const int32_t promised = m_recorder.GetFrameCount();
            if (loaded < promised) {
                dbTracef("REC -- The recording is cut short: the replay stops after %d of its %d frames", loaded,
                         promised);
            }
            if (m_game != nullptr) m_game->OnPlaybackFinished();
            dbTracef("REC - Recorded game finished");
            return nullptr;
        }
        // A sync command record whose command did not load is passed over.
        if (record->syncCommand) {
            if (CRCBlockManager::Instance() != nullptr) ReleasePreviousBlock();
            return &*record->syncCommand;
        }
    }
}

void PlaybackNetwork::ReleasePreviousBlock()
{
    const World* world = m_world != nullptr ? m_world : (m_game != nullptr ? m_game->GetWorld() : nullptr);
    const int32_t simulated = world != nullptr ? world->GetFramesSimulated() : 0;
    if (simulated > 0) CRCBlockManager::Instance()->ReleaseCRCBlock(simulated - 1);
}

void PlaybackNetwork::PlayEventsUpToSyncCommand()
{
    for (const RecordedGameRecord* next = m_recorder.PeekNextRecord();
         next != nullptr && next->type != RecordType_SyncCommand; next = m_recorder.PeekNextRecord()) {
        RecordedGameRecord* record = m_recorder.PlayNextRecord();
        if (record->type == RecordType_Command && m_game != nullptr) {
            m_game->PlayRecordedCommand(record->kind, record->bytes);
        }
    }
}

bool PlaybackNetwork::SendSyncCommand(GameMsgSyncCommand message)
{
    (void)message;
    return true;
}
