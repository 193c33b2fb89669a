#include "Engine/Sim/CRCBlockManager.h"

#include "Engine/Debug/Debug.h"
#include "Engine/Sim/World.h"

#include <fstream>

namespace {
// The named singleton; Initialize and Shutdown bracket its life.
std::unique_ptr<CRCBlockManager>& TheManager()
{
    static std::unique_ptr<CRCBlockManager> manager;
    return manager;
}
} // namespace

void CRCBlockManager::Initialize()
{
    if (!TheManager()) TheManager() = std::make_unique<CRCBlockManager>();
}

void CRCBlockManager::Shutdown()
{
    TheManager().reset();
}

CRCBlockManager* CRCBlockManager::Instance()
{
    return TheManager().get();
}

uint32_t CRCBlockManager::CreateCRCBlock()
{
    if (!m_world) {
        dbTracef("SIM -- CRCBlockManager::CreateCRCBlock - no world to capture");
        return 0;
    }
    auto block = std::make_unique<CRCBlock>();
    block->AddWorld(*m_world, m_world->GetSyncCheckingLevel());
    const uint32_t crc = block->GetCRC();
    const int32_t frame = m_world->GetFramesSimulated() + 1;
    m_last = std::make_unique<CRCBlock>(*block);
    m_lastFrame = frame;
    m_blocks[frame] = std::move(block);
    return crc;
}

void CRCBlockManager::ReleaseCRCBlock(int32_t frame)
{
    m_blocks.erase(frame);
}

void CRCBlockManager::ReleaseAllCRCBlock()
{
    m_blocks.clear();
}

const CRCBlock* CRCBlockManager::GetBlock(int32_t frame) const
{
    auto it = m_blocks.find(frame);
    return it == m_blocks.end() ? nullptr : it->second.get();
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

bool CRCBlockManager::DumpCRCBlock(int32_t frame, const std::string& name) const
{
    const std::string path = name + ".txt";
    if (const CRCBlock* block = GetBlock(frame)) return block->WriteText(path);
    return WriteMissing(path, ("No checksum block kept for frame " + std::to_string(frame)).c_str());
}

bool CRCBlockManager::DumpLastCRCBlock(const std::string& name) const
{
    const std::string path = name + ".txt";
    if (m_last) return m_last->WriteText(path);
    return WriteMissing(path, "No checksum block created yet");
}
