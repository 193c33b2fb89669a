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
    for (;;) {
        RecordedGameRecord* record = m_recorder.PlayNextRecord();
        if (!record) {
            if (m_game != nullptr) m_game->OnPlaybackFinished();
            dbTracef("REC - Recorded game finished");
            return false;
        }
        if (record->type == RecordType_SyncCommand && record->syncCommand) {
            // Exchanged, not moved: the taken record keeps what `out` held
            // (the recorder frees it with the recording), so a replay frees
            // and allocates nothing per frame for its commands.
            std::swap(out, *record->syncCommand);
            if (CRCBlockManager* crc = CRCBlockManager::Instance()) {
                const World* world = m_world != nullptr ? m_world : (m_game != nullptr ? m_game->GetWorld() : nullptr);
                const int32_t simulated = world != nullptr ? world->GetFramesSimulated() : 0;
                if (simulated > 0) crc->ReleaseCRCBlock(simulated - 1);
            }
            return true;
        }
        if (record->type == RecordType_Command && m_game != nullptr) {
            m_game->PlayRecordedCommand(record->kind, record->bytes);
        }
    }
}

void PlaybackNetwork::PlayEventsAfterFrame()
{
    for (const RecordedGameRecord* next = m_recorder.PeekNextRecord();
         next != nullptr && next->type != RecordType_SyncCommand; next = m_recorder.PeekNextRecord()) {
        RecordedGameRecord* record = m_recorder.PlayNextRecord();
        if (record->type == RecordType_Command && m_game != nullptr) {
            m_game->PlayRecordedCommand(record->kind, record->bytes);
        }
    }
}

void PlaybackNetwork::SendFrameChecksum(int32_t checksum, int32_t frame)
{
    (void)checksum;
    if (CRCBlockManager* crc = CRCBlockManager::Instance()) crc->ReleaseCRCBlock(frame - 1);
}

void PlaybackNetwork::ReleaseChecksums()
{
    // Without checksums there is nothing to release: the session is not asked.
    CRCBlockManager* crc = CRCBlockManager::Instance();
    if (crc == nullptr || (m_sessionActive != nullptr && m_sessionActive())) return;
    crc->ReleaseAllCRCBlock();
}

bool PlaybackNetwork::SendSyncCommand(const GameMsgSyncCommand& message)
{
    (void)message;
    return true;
}
