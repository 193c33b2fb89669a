#include "simvis/GhostManager.h"

#include "Engine/Debug/Debug.h"

#include <memory>

namespace {

std::unique_ptr<GhostManager>& GhostManagerSlot()
{
    static std::unique_ptr<GhostManager> instance;
    return instance;
}

} // namespace

// A remembered image of one entity.
class GhostManager::Ghost {
public:
    virtual ~Ghost() = default;
};

bool GhostManager::Create()
{
    if (GhostManagerSlot()) {
        dbTracef("GHOST -- Ghost manager exists already");
        return false;
    }
    GhostManagerSlot().reset(new GhostManager());
    return true;
}

void GhostManager::Destroy()
{
    GhostManagerSlot().reset();
}

GhostManager* GhostManager::Instance()
{
    return GhostManagerSlot().get();
}

GhostManager::GhostManager()
{
    m_ghosts.reserve(1024);
    m_visible.reserve(256);
    m_toDelete.reserve(32);
}

GhostManager::~GhostManager()
{
    for (Ghost* ghost : m_ghosts) delete ghost;
}

void GhostManager::Update(const Frustum& frustum)
{
    (void)frustum;
    // No ghost has an image to test or draw yet (see the top of the header).
    m_visible.clear();
}

void GhostManager::Render() {}
