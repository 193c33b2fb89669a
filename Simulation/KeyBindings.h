#pragma once
// The player's camera and selection actions and the keys that trigger them.
// The application owns one table per device cycle (made with the front
// end); input handlers ask whether an event matches an action or whether an
// action's keys are held.
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "Engine/Plat/Input.h"

// The actions, ids 0 to 28; KBA_Count ends every walk.
enum KeyBindingActionId : int32_t {
    KBA_Escape = 0,
    KBA_DefaultCam,
    KBA_MouseCamera,
    KBA_ZoomPrimary,
    KBA_ZoomSecondary,
    KBA_Pan,
    KBA_PanLeft,
    KBA_PanRight,
    KBA_PanUp,
    KBA_PanDown,
    KBA_ScreenPanLeft,
    KBA_ScreenPanRight,
    KBA_ScreenPanUp,
    KBA_ScreenPanDown,
    KBA_SelectModifier,
    KBA_Group1,
    KBA_Group2,
    KBA_Group3,
    KBA_Group4,
    KBA_Group5,
    KBA_Group6,
    KBA_Group7,
    KBA_Group8,
    KBA_Group9,
    KBA_Group10,
    KBA_AssignGroup,
    KBA_AddGroupToSelection,
    KBA_Select,
    KBA_DoAction,
    KBA_Count,
};

struct KeyBindingAction {
    char name[64];
    int32_t id;
};
// 30 entries: the 29 actions in id order, then {"", 29}.
extern const KeyBindingAction kKeyBindingActions[KBA_Count + 1];

// One alternative: keys that must all be down.
struct KeyCombination {
    std::vector<int32_t> keys;
};

// An action's alternatives.
class KeyComboList {
public:
    void Add(KeyCombination combination);
    // True when some alternative is empty or consists only of the event's
    // key (so a two-key alternative never matches an event).
    bool Matches(const Plat::InputEvent& event) const;
    // True when every key of some alternative is down (an empty one counts).
    bool IsHeld() const;
    const std::vector<KeyCombination>& GetCombinations() const { return m_combinations; }

private:
    std::vector<KeyCombination> m_combinations;
};

class KeyBindings {
public:
    KeyBindings(); // the defaults
    void SetDefaults();
    // The action's list; an action not yet in the table is entered without
    // a list (null).
    KeyComboList* Get(int32_t action);
    void Set(int32_t action, std::unique_ptr<KeyComboList> list);
    void Clear();
    bool Matches(int32_t action, const Plat::InputEvent& event) const;
    bool MatchesType(int32_t action, int32_t kind, const Plat::InputEvent& event) const;
    bool IsHeld(int32_t action) const;

private:
    std::map<int32_t, std::unique_ptr<KeyComboList>> m_actions;
};
