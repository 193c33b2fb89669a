/*
 * Holds one global instance: Create replaces an existing one, and Instance gives null before
 * Create and after Destroy.
 */
#include "lua/BlueprintManager.h"

#include <memory>

namespace {
std::unique_ptr<BlueprintManager> g_blueprintManager;
} // namespace

void BlueprintManager::Create()
{
    g_blueprintManager = std::make_unique<BlueprintManager>();
}

void BlueprintManager::Destroy()
{
    g_blueprintManager.reset();
}

BlueprintManager* BlueprintManager::Instance()
{
    return g_blueprintManager.get();
}
