#include "Cross/FX/FXManager.h"

#include "Engine/Debug/Debug.h"

#include <algorithm>

namespace {

// The one manager; owned here so that Destroy can always find it.
std::unique_ptr<FXManager>& TheManager()
{
    static std::unique_ptr<FXManager> manager;
    return manager;
}

} // namespace

bool FXManager::Create(bool disabled, bool logUsage)
{
    std::unique_ptr<FXManager>& manager = TheManager();
    if (manager) {
        dbTracef("FX -- The FX manager exists already");
        return false;
    }
    manager = std::make_unique<FXManager>(disabled, logUsage);
    return true;
}

void FXManager::Destroy()
{
    TheManager().reset();
}

FXManager* FXManager::Instance()
{
    return TheManager().get();
}

FXManager::FXManager(bool disabled, bool logUsage) : m_disabled(disabled), m_logUsage(logUsage) {}

FXManager::~FXManager() = default;

void FXManager::SetDetailLevel(float level)
{
    // NaN is no level at all: it falls to the lowest.
    if (!(level >= 0.0f)) level = 0.0f;
    m_detailLevel = std::min(level, 1.0f);
}

void FXManager::SetFXFolder(const char* folder)
{
    m_folder = folder ? folder : "";
    if (m_folder.size() >= kMaxFolder) m_folder.resize(kMaxFolder - 1);
}

void FXManager::GetStatistics(Statistics& out)
{
    // The manager holds no effect types, so the type counts stay 0.
    m_stats[Stat_Types] = 0;
    m_stats[Stat_TypesMax] = std::max(m_stats[Stat_TypesMax], m_stats[Stat_Types]);
    m_stats[Stat_LiveTypes] = 0;
    m_stats[Stat_LiveTypesMax] = std::max(m_stats[Stat_LiveTypesMax], m_stats[Stat_LiveTypes]);
    out = m_stats;
}

void FXManager::ResetStatistics()
{
    m_stats.fill(0);
}
