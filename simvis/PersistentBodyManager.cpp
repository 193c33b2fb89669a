#include "simvis/PersistentBodyManager.h"

#include "Engine/Debug/Debug.h"

#include <limits>
#include <memory>

namespace {

std::unique_ptr<PersistentBodyManager>& PersistentBodySlot()
{
    static std::unique_ptr<PersistentBodyManager> instance;
    return instance;
}

} // namespace

bool PersistentBodyManager::Create()
{
    if (PersistentBodySlot()) {
        dbTracef("PERSISTENT BODY -- Persistent body manager exists already");
        return false;
    }
    PersistentBodySlot().reset(new PersistentBodyManager());
    return true;
}

void PersistentBodyManager::Destroy()
{
    PersistentBodySlot().reset();
}

PersistentBodyManager* PersistentBodyManager::Instance()
{
    return PersistentBodySlot().get();
}

void PersistentBodyManager::SetLevel(int32_t level)
{
    switch (level) {
    case 1:
        m_limit = 100;
        m_maxHiddenTime = 160.0f;
        m_keepDecals = false;
        break;
    case 2:
        m_limit = 500;
        m_maxHiddenTime = 600.0f;
        m_keepDecals = true;
        break;
    case 3:
        m_limit = 2000;
        m_maxHiddenTime = std::numeric_limits<float>::max();
        m_keepDecals = true;
        break;
    default:
        m_limit = 0;
        m_maxHiddenTime = 0.0f;
        m_keepDecals = false;
        break;
    }
}
