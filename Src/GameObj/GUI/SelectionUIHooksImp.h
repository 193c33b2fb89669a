#pragma once
// The selection controller's way to the rules' user interface (cursor
// choice, fog-of-war filter) and to the cursor manager. The game UI makes
// one per game with the selection controller. Main thread only.
#include "Simulation/SelectionCL.h"

class SelectionUIHooksImp final : public SelectionUIHooks {
public:
    bool QueryCursor(const Entity* entity, const Math::Vector3f* ground, std::string& name) override;
    bool SetCursor(const char* name) override;
    bool PrunesSelection() override;
    bool IsEntityVisible(const Entity& entity) override;
};
