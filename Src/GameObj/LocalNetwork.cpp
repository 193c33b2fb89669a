#include "Src/GameObj/LocalNetwork.h"

#include <utility>

#include "Engine/Sim/CRCBlockManager.h"

namespace {
void ReleaseBlock(int32_t frame)
{
    if (CRCBlockManager* manager = CRCBlockManager::Instance()) manager->ReleaseCRCBlock(frame);
}
} // namespace

bool DummyNetwork::SendSyncCommand(GameMsgSyncCommand message)
{
    m_pending.push_back(std::move(message));
    return true;
}

bool DummyNetwork::GetNextSyncCommand(GameMsgSyncCommand& out, int32_t frame, float rate)
{
    (void)frame, (void)rate;
    if (m_pending.empty()) return false;
    out = std::move(m_pending.front());
    m_pending.pop_front();
    out.SetChecksum(m_storedChecksum);
    if (out.GetFrame() != 0) ReleaseBlock(out.GetFrame() - 1);
    m_storedChecksum = 0;
    return true;
}

void DummyNetwork::SendFrameChecksum(int32_t checksum, int32_t frame)
{
    m_storedChecksum = checksum;
    ReleaseBlock(frame - 1);
}

void DummyNetwork::ReleaseChecksums()
{
    if (m_sessionActive && m_sessionActive()) return;
    if (CRCBlockManager* manager = CRCBlockManager::Instance()) manager->ReleaseAllCRCBlock();
}
