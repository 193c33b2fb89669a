#include "Cross/RenderAnim/LightManager.h"

#include <algorithm>

namespace {
std::unique_ptr<LightManager> g_lightManager;
} // namespace

void LightManager::Create(int32_t dynamicLights)
{
    g_lightManager = std::make_unique<LightManager>(dynamicLights);
}

void LightManager::Destroy()
{
    g_lightManager.reset();
}

LightManager* LightManager::Instance()
{
    return g_lightManager.get();
}

uint32_t LightManager::AddLight(const char* name)
{
    const uint32_t id = m_nextLightId++;
    m_lights.push_back({id, name ? name : ""});
    return id;
}

bool LightManager::RemoveLight(uint32_t id)
{
    auto it = std::find_if(m_lights.begin(), m_lights.end(), [id](const Light& l) { return l.id == id; });
    if (it == m_lights.end()) {
        return false;
    }
    m_lights.erase(it);
    return true;
}

uint32_t LightManager::AddReceiver(const char* name, float radius)
{
    const uint32_t id = m_nextReceiverId++;
    m_receivers.push_back({id, name ? name : "", radius});
    return id;
}

bool LightManager::RemoveReceiver(uint32_t id)
{
    auto it = std::find_if(m_receivers.begin(), m_receivers.end(), [id](const Receiver& r) { return r.id == id; });
    if (it == m_receivers.end()) {
        return false;
    }
    m_receivers.erase(it);
    return true;
}
