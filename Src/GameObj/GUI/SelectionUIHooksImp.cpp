/*
 * Passes the selection controller's questions to the rules' user interface and its cursor choice
 * to the cursor manager. Both are looked up anew on each call, so no pointer to them is kept here.
 */
#include "Src/GameObj/GUI/SelectionUIHooksImp.h"

#include "Mods/ModApi/ModGameInterfaces.h"
#include "Src/GameObj/GUI/CursorManager.h"
#include "Src/GameSetup/ModInterface.h"

namespace {

GameUIInterface* RulesUI()
{
    ModInterface* mod = ModInterface::Instance();
    return mod != nullptr ? mod->GetGameUIInterface() : nullptr;
}

} // namespace

bool SelectionUIHooksImp::QueryCursor(const Entity* entity, const Math::Vector3f* ground, std::string& name)
{
    GameUIInterface* ui = RulesUI();
    if (ui == nullptr) return false;
    const float point[3] = {ground ? ground->x : 0.0f, ground ? ground->y : 0.0f, ground ? ground->z : 0.0f};
    // A null point tells the rules that there is no ground, which the zeros alone could not.
    const char* chosen = ui->GetCursorName(entity, ground ? point : nullptr);
    if (chosen == nullptr) return false;
    name = chosen;
    return true;
}

bool SelectionUIHooksImp::SetCursor(const char* name)
{
    CursorManager* cursors = CursorManager::Instance();
    return cursors != nullptr && cursors->SetCursor(name);
}

bool SelectionUIHooksImp::PrunesSelection()
{
    return RulesUI() != nullptr;
}

bool SelectionUIHooksImp::IsEntityVisible(const Entity& entity)
{
    GameUIInterface* ui = RulesUI();
    // Without a rules interface every entity counts as visible.
    return ui == nullptr || ui->IsEntityVisible(entity);
}
