#pragma once
// The scenario widgets of the multiplayer forms: MapInfoGroup shows one
// scenario description (name, description, player count, size, picture);
// MapListGroup is the host's map chooser, listing every multiplayer
// scenario by player count and then by localised name, and telling its
// form of selection, acceptance and cancellation.
//
// Main thread only. Both are built and destroyed with their form; the
// screen named at construction must exist (otherwise the proxies stay
// unbound and every call does nothing).
#include <cstdint>
#include <functional>
#include <vector>

#include "Engine/UI/Widget.h"
#include "Simulation/ScenarioInfo.h"

// Derives from the name label.
class MapInfoGroup : public UI::TextLabel {
public:
    MapInfoGroup(const char* screen, const char* nameLabel, const char* descriptionList, const char* maxPlayersLabel,
                 const char* mapSizeLabel, const char* picture);

    // The empty description shows the "no map" text, empty numbers and no
    // picture.
    void Show(const ScenarioInfo& scenario);
    void Clear() { Show(ScenarioInfo::Empty()); }

private:
    UI::TextListBox m_description; // one item: the list wraps and scrolls it
    UI::TextLabel m_maxPlayers;
    UI::TextLabel m_mapSize;
    UI::ArtLabel m_picture;
};

// Derives from the group widget.
class MapListGroup : public UI::GenericWidget {
public:
    // None (null) when nothing is selected.
    using SelChangedCallback = std::function<void(const ScenarioInfo* scenario)>;
    using AcceptCallback = std::function<void(const ScenarioInfo& scenario)>;
    using CancelCallback = std::function<void()>;

    MapListGroup(const char* screen, const char* group, const char* list, const char* acceptButton,
                 const char* cancelButton);

    // Lists the multiplayer scenarios afresh, selects `current` (the first
    // item when it is null or not listed), shows the group and reports the
    // selection once.
    void Show(const ScenarioInfo* current);
    void Hide();
    bool IsShown() const { return m_shown; }

    void BindSelChanged(SelChangedCallback callback) { m_selChanged = std::move(callback); }
    void BindAccept(AcceptCallback callback) { m_accept = std::move(callback); }
    void BindCancel(CancelCallback callback) { m_cancel = std::move(callback); }

    // a before b: fewer players first, then the localised name order.
    static bool CompareScenarios(const ScenarioInfo& a, const ScenarioInfo& b);

private:
    void OnSelChanged(int32_t index);
    void OnItemActivated(int32_t index);
    void OnAcceptClicked();
    void OnCancelClicked();
    // The scenario of the list item, or null.
    const ScenarioInfo* ScenarioOfItem(int32_t index) const;

    UI::TextListBox m_list;
    UI::Button m_acceptButton;
    UI::Button m_cancelButton;
    std::vector<ScenarioInfo> m_scenarios;
    SelChangedCallback m_selChanged;
    AcceptCallback m_accept;
    CancelCallback m_cancel;
    bool m_updating = false;
    bool m_shown = false;
};
