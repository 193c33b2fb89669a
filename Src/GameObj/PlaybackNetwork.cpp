#include "Src/GameObj/PlaybackNetwork.h"

#include <memory>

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
        std::unique_ptr<RecordedGameRecord> record = m_recorder.NextRecord();
        if (!record) {
            if (m_game != nullptr) m_game->OnPlaybackFinished();
            dbTracef("REC - Recorded game finished");
            return false;
        }
        if (record->type == RecordType_SyncCommand && record->syncCommand) {
            out = std::move(*record->syncCommand);
            const World* world = m_world != nullptr ? m_world : (m_game != nullptr ? m_game->GetWorld() : nullptr);
            const int32_t simulated = world != nullptr ? world->GetFramesSimulated() : 0;
            if (simulated > 0) {
                if (CRCBlockManager* crc = CRCBlockManager::Instance()) crc->ReleaseCRCBlock(simulated - 1);
            }
            return true;
        }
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
    if (m_sessionActive != nullptr && m_sessionActive()) return;
    if (CRCBlockManager* crc = CRCBlockManager::Instance()) crc->ReleaseAllCRCBlock();
}

bool PlaybackNetwork::SendSyncCommand(const GameMsgSyncCommand& message)
{
    (void)message;
    return true;
}
