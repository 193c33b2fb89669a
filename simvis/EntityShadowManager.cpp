#include "simvis/EntityShadowManager.h"

#include "Engine/Debug/Debug.h"

#include <memory>

namespace {

std::unique_ptr<EntityShadowManager>& ShadowManagerSlot()
{
    static std::unique_ptr<EntityShadowManager> instance;
    return instance;
}

} // namespace

bool EntityShadowManager::Create(bool blobsEnabled, bool mapsEnabled)
{
    if (ShadowManagerSlot()) {
        dbTracef("SHADOW -- Entity shadow manager exists already");
        return false;
    }
    ShadowManagerSlot().reset(new EntityShadowManager(blobsEnabled, mapsEnabled));
    return true;
}

void EntityShadowManager::Destroy()
{
    ShadowManagerSlot().reset();
}

EntityShadowManager* EntityShadowManager::Instance()
{
    return ShadowManagerSlot().get();
}

EntityShadowManager::EntityShadowManager(bool blobsEnabled, bool mapsEnabled)
    : m_blobsEnabled(blobsEnabled), m_mapsEnabled(mapsEnabled), m_targetSize(mapsEnabled ? 256u : 1u)
{}
