/*
 * Maps numbered actions to the keys that trigger them and answers two questions: does an input
 * event belong to an action, and is the action held down now. Each action owns a list of
 * alternative combinations; one fulfilled combination is enough. Construction fills the map from
 * the default table, and later Set calls replace an action's whole list. Event queries compare key
 * codes, while held queries poll the platform's key state.
 */
#include "Simulation/KeyBindings.h"

// Each entry's number equals its index in the table, so a new action must keep the two in step.
const KeyBindingAction kKeyBindingActions[KBA_Count + 1] = {
    {"Escape", 0},       {"DefaultCam", 1},     {"MouseCamera", 2},
    {"ZoomPrimary", 3},  {"ZoomSecondary", 4},  {"Pan", 5},
    {"PanLeft", 6},      {"PanRight", 7},       {"PanUp", 8},
    {"PanDown", 9},      {"ScreenPanLeft", 10}, {"ScreenPanRight", 11},
    {"ScreenPanUp", 12}, {"ScreenPanDown", 13}, {"SelectModifier", 14},
    {"Group1", 15},      {"Group2", 16},        {"Group3", 17},
    {"Group4", 18},      {"Group5", 19},        {"Group6", 20},
    {"Group7", 21},      {"Group8", 22},        {"Group9", 23},
    {"Group10", 24},     {"AssignGroup", 25},   {"AddGroupToSelection", 26},
    {"Select", 27},      {"DoAction", 28},      {"", 29},
};

namespace {

// Default alternatives of each action, by key code (one key each).
struct DefaultBinding {
    int32_t action;
    int32_t keys[2]; // 0 ends the list
};
// Actions may share a key: 174 serves both KBA_ZoomPrimary and KBA_Select, so one event can match
// several actions.
constexpr DefaultBinding kDefaults[] = {
    {KBA_Escape, {27}},       {KBA_DefaultCam, {8}},      {KBA_MouseCamera, {134}},
    {KBA_ZoomPrimary, {174}}, {KBA_ZoomSecondary, {175}}, {KBA_Pan, {176}},
    {KBA_PanLeft, {130}},     {KBA_PanRight, {131}},      {KBA_PanUp, {128}},
    {KBA_PanDown, {129}},     {KBA_ScreenPanLeft, {179}}, {KBA_ScreenPanRight, {180}},
    {KBA_ScreenPanUp, {181}}, {KBA_ScreenPanDown, {182}}, {KBA_SelectModifier, {132, 133}},
    {KBA_Group1, {49}},       {KBA_Group2, {50}},         {KBA_Group3, {51}},
    {KBA_Group4, {52}},       {KBA_Group5, {53}},         {KBA_Group6, {54}},
    {KBA_Group7, {55}},       {KBA_Group8, {56}},         {KBA_Group9, {57}},
    {KBA_Group10, {48}},      {KBA_AssignGroup, {132}},   {KBA_AddGroupToSelection, {133}},
    {KBA_Select, {174}},      {KBA_DoAction, {175}},
};

} // namespace

void KeyComboList::Add(KeyCombination combination)
{
    m_combinations.push_back(std::move(combination));
}

// An event carries one key, so a combination matches when all its keys equal that key; one without
// keys matches every event.
bool KeyComboList::Matches(const Plat::InputEvent& event) const
{
    for (const KeyCombination& c : m_combinations) {
        bool all = true;
        for (int32_t key : c.keys) {
            if (key != event.key) {
                all = false;
                break;
            }
        }
        if (all) {
            return true;
        }
    }
    return false;
}

// Unlike Matches, this needs all keys of one combination down at the same moment.
bool KeyComboList::IsHeld() const
{
    for (const KeyCombination& c : m_combinations) {
        bool all = true;
        for (int32_t key : c.keys) {
            if (!Plat::Input::IsKeyPressed(key)) {
                all = false;
                break;
            }
        }
        if (all) {
            return true;
        }
    }
    return false;
}

KeyBindings::KeyBindings()
{
    SetDefaults();
}

void KeyBindings::SetDefaults()
{
    for (const DefaultBinding& d : kDefaults) {
        auto list = std::make_unique<KeyComboList>();
        for (int32_t key : d.keys) {
            // A one-key entry such as {27} leaves its second slot 0, which must not become a
            // binding. {132, 133} gives two separate combinations, so either key will do.
            if (key != 0) {
                list->Add(KeyCombination{{key}});
            }
        }
        Set(d.action, std::move(list));
    }
}

KeyComboList* KeyBindings::Get(int32_t action)
{
    // Looking up an unknown action inserts a null list, which is why the const queries test the
    // pointer as well.
    return m_actions[action].get();
}

void KeyBindings::Set(int32_t action, std::unique_ptr<KeyComboList> list)
{
    // Destroys the previous list, so pointers obtained from Get for this action dangle afterwards.
    m_actions[action] = std::move(list);
}

void KeyBindings::Clear()
{
    m_actions.clear();
}

bool KeyBindings::Matches(int32_t action, const Plat::InputEvent& event) const
{
    auto it = m_actions.find(action);
    return it != m_actions.end() && it->second && it->second->Matches(event);
}

bool KeyBindings::MatchesType(int32_t action, int32_t kind, const Plat::InputEvent& event) const
{
    return event.kind == kind && Matches(action, event);
}

bool KeyBindings::IsHeld(int32_t action) const
{
    auto it = m_actions.find(action);
    return it != m_actions.end() && it->second && it->second->IsHeld();
}
