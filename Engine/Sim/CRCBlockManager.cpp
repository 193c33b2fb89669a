/*
 * Keeps a checksum block for each captured frame until it is released, so that the state behind a
 * CRC can still be dumped as text. CreateCRCBlock fills a block from the world and files it in
 * m_kept; released blocks go to m_spare for reuse. m_last is a non-owning pointer to the newest
 * block, which is held by m_kept or, once released, by m_lastReleased.
 */
#include "Engine/Sim/CRCBlockManager.h"

#include "Engine/Debug/Debug.h"
#include "Engine/Sim/World.h"
#include "Engine/Util/AtExit.h"

#include <algorithm>
#include <fstream>
#include <utility>

// The named singleton; Initialize and Shutdown bracket its life.
CRCBlockManager* CRCBlockManager::s_instance = nullptr;

void CRCBlockManager::Initialize()
{
    // A manager still alive when the program ends goes with it.
    static CallAtExit<&CRCBlockManager::Shutdown> atExit;
    if (s_instance == nullptr) s_instance = new CRCBlockManager();
}

void CRCBlockManager::Shutdown()
{
    // The pointer is null before the destructor runs, and a second call deletes null, which does
    // nothing.
    delete std::exchange(s_instance, nullptr);
}

std::unique_ptr<CRCBlock> CRCBlockManager::TakeBlock()
{
    if (m_spare.empty()) return std::make_unique<CRCBlock>();
    std::unique_ptr<CRCBlock> block = std::move(m_spare.back());
    m_spare.pop_back();
    // Cleared on reuse, not on release, so the old contents stay until the block is needed.
    block->Clear();
    return block;
}

void CRCBlockManager::Release(std::unique_ptr<CRCBlock> block)
{
    // The newest block is set aside instead of recycled, so DumpLastCRCBlock still works after its
    // release.
    if (block.get() == m_last) {
        m_lastReleased = std::move(block);
    } else {
        m_spare.push_back(std::move(block));
    }
}

uint32_t CRCBlockManager::CreateCRCBlock()
{
    if (!m_world) {
        dbTracef("SIM -- CRCBlockManager::CreateCRCBlock - no world to capture");
        return 0;
    }
    std::unique_ptr<CRCBlock> block = TakeBlock();
    block->AddWorld(*m_world, m_world->GetSyncCheckingLevel());
    const uint32_t crc = block->GetCRC();
    // With 41 frames simulated, the block is filed under frame 42.
    const int32_t frame = m_world->GetFramesSimulated() + 1;

    // The previous last block is no longer needed once released.
    m_last = block.get();
    if (m_lastReleased) m_spare.push_back(std::move(m_lastReleased));
    auto it = std::find_if(m_kept.begin(), m_kept.end(), [frame](const Kept& kept) { return kept.frame == frame; });
    // A second capture of the same frame replaces the first. m_last has moved on by now, so
    // recycling the old block cannot leave it dangling.
    if (it != m_kept.end()) {
        m_spare.push_back(std::move(it->block));
        it->block = std::move(block);
    } else {
        m_kept.push_back({frame, std::move(block)});
    }
    return crc;
}

void CRCBlockManager::ReleaseCRCBlock(int32_t frame)
{
    auto it = std::find_if(m_kept.begin(), m_kept.end(), [frame](const Kept& kept) { return kept.frame == frame; });
    if (it == m_kept.end()) return;
    Release(std::move(it->block));
    // Release took the block, so the entry now holds null and must go.
    m_kept.erase(it);
}

void CRCBlockManager::ReleaseAllCRCBlock()
{
    for (Kept& kept : m_kept) Release(std::move(kept.block));
    m_kept.clear();
}

const CRCBlock* CRCBlockManager::GetBlock(int32_t frame) const
{
    for (const Kept& kept : m_kept) {
        if (kept.frame == frame) return kept.block.get();
    }
    return nullptr;
}

namespace {
bool WriteMissing(const std::string& path, const char* what)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << what << "\n";
    file.flush();
    if (!file) {
        dbTracef("SIM -- Cannot write checksum block to %s", path.c_str());
        return false;
    }
    return true;
}
} // namespace

// A frame without a block still yields a file that says so; the result tells whether the file was
// written, not whether a block was found.
bool CRCBlockManager::DumpCRCBlock(int32_t frame, const std::string& name) const
{
    const std::string path = name + ".txt";
    if (const CRCBlock* block = GetBlock(frame)) return block->WriteText(path);
    return WriteMissing(path, ("No checksum block kept for frame " + std::to_string(frame)).c_str());
}

bool CRCBlockManager::DumpLastCRCBlock(const std::string& name) const
{
    const std::string path = name + ".txt";
    if (m_last != nullptr) return m_last->WriteText(path);
    return WriteMissing(path, "No checksum block created yet");
}
