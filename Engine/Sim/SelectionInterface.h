#pragma once
// How the simulation and the game rules read and change the player's
// selection and the ten hotkey groups (indices 0-9). The program
// implements it (its selection controller) and hands one object per game
// to the rules. Operations given an index above 9 do nothing (or answer
// false); GetHotkeyGroup trusts its caller.
//
// The order of the operations is part of the interface.
#include <cstdint>

#include "Engine/Sim/EntityGroup.h"
#include "Engine/Sim/EntityHolder.h"

class SelectionInterface {
public:
    virtual ~SelectionInterface() = default;
    virtual const EntityGroup& GetSelection() = 0;
    virtual void SetSelection(const EntityGroup& group) = 0;
    // Selects the entities of the group that are on screen.
    virtual void SelectOnScreen(const EntityGroup& group) = 0;
    virtual void SelectHotkeyGroup(uint32_t index) = 0;
    virtual void AssignHotkeyGroup(uint32_t index) = 0;
    virtual void AddHotkeyGroupToSelection(uint32_t index) = 0;
    virtual void RemoveSelectionFromHotkeyGroups() = 0;
    virtual void AddToHotkeyGroup(const EntityGroup& group, uint32_t index) = 0;
    virtual bool IsInHotkeyGroup(uint32_t entityId, uint32_t index) = 0;
    virtual const EntityGroup& GetHotkeyGroup(uint32_t index) = 0;
    // Observers of the selection group (not owned; remove before they go).
    virtual void AddSelectionObserver(EntityHolderBase::Observer* observer) = 0;
    virtual void RemoveSelectionObserver(EntityHolderBase::Observer* observer) = 0;
};
