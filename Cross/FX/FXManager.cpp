#include "Cross/FX/FXManager.h"

#include "Engine/Debug/Debug.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

// The one manager; owned here so that Destroy can always find it.
std::unique_ptr<FXManager>& TheManager()
{
    static std::unique_ptr<FXManager> manager;
    return manager;
}

// Every FXManager::Type alive; main thread only, like the manager.
uint32_t g_liveTypes = 0;

} // namespace

FXManager::Type::Type()
{
    ++g_liveTypes;
}

FXManager::Type::~Type()
{
    --g_liveTypes;
}

bool FXManager::Type::SetName(const char* name)
{
    m_name = name ? name : "";
    for (char& c : m_name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return true;
}

uint32_t FXManager::Type::LiveCount()
{
    return g_liveTypes;
}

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

void FXManager::Reset()
{
    m_types.clear();
}

void FXManager::AddType(std::shared_ptr<Type> type)
{
    if (!type) return;
    auto byName = [](const std::shared_ptr<Type>& entry, const char* name) {
        return std::strcmp(entry->GetName(), name) < 0;
    };
    auto at = std::lower_bound(m_types.begin(), m_types.end(), type->GetName(), byName);
    if (at != m_types.end() && std::strcmp((*at)->GetName(), type->GetName()) == 0) return;
    m_types.insert(at, std::move(type));
}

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
    m_stats[Stat_Types] = static_cast<uint32_t>(m_types.size());
    m_stats[Stat_TypesMax] = std::max(m_stats[Stat_TypesMax], m_stats[Stat_Types]);
    m_stats[Stat_LiveTypes] = Type::LiveCount();
    m_stats[Stat_LiveTypesMax] = std::max(m_stats[Stat_LiveTypesMax], m_stats[Stat_LiveTypes]);
    out = m_stats;
}

void FXManager::ResetStatistics()
{
    m_stats.fill(0);
}
