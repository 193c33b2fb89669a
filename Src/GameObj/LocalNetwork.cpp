/*
 * Queues sync commands and hands them back oldest first, each stamped with the checksum published
 * last, which is then reset to zero so that the next fetch does not repeat it.
 */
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
    if (m_hasOldest) {
        m_later.push_back(std::move(message));
    } else {
        m_oldest.Swap(message);
        m_hasOldest = true;
    }
    return true;
}

bool DummyNetwork::GetNextSyncCommand(GameMsgSyncCommand& out, int32_t frame, float rate)
{
    (void)frame, (void)rate;
    if (!m_hasOldest) return false;
    // What `out` held is left in the emptied place, freed by the next
    // message that takes it.
    out.Swap(m_oldest);
    if (m_later.empty()) {
        m_hasOldest = false;
    } else {
        // Keeps the held message older than all waiting ones: with A held and B, C waiting,
        // fetching A moves B up and leaves C.
        m_oldest = std::move(m_later.front());
        m_later.pop_front();
    }
    out.SetChecksum(m_storedChecksum);
    // Frame 0 has no frame before it whose block could be released.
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
