#pragma once
// The Zubr HUD on the game screen: a band along the bottom (the group
// kPanelName, which the rules make the screen's HUD panel, so the screen
// hides it outside the normal layout and disables it while input is
// locked) holding two lines of text:
// - kResourcesName: the local player's stock and units against the
//   population cap ("Resources 500   Units 7/12"); empty with no player;
// - kSelectionName: the selected units' kinds in the order of the
//   selection, each once with its count ("Selected: zubr_spear x2,
//   zubr_archer"); empty with nothing selected.
// A line's text is set only when it changes: the resource figures are
// compared once a frame, the selection is looked at again only after the
// selection's observer heard of a change.
// Beside the band, the minimap in kMinimapName (a square corner above the
// band at the right), which the rules bind as the game screen's minimap;
// every frame's update posts each player's units on it anew as blips in
// their relation's colour (entities without an owner are not posted).
// The rules' own reactions to the screen's notices: the lines hide while a
// cinematic runs and come back after it (the screen hides the band too);
// their text greys while input is locked. Groups and text labels let the pointer through, so the band
// never takes a click meant for the world view.
#include "Engine/Sim/EntityGroup.h"
#include "Engine/Sim/EntityHolder.h"
#include "Engine/UI/Widget.h"

#include <cstddef>
#include <cstdint>
#include <string>

class MiniMapInterface;
class Player;
class SelectionInterface;
class UIInterface;
class World;

namespace UI {
class Screen;
}

namespace Zubr {

class Hud final : private EntityHolderBase::Observer {
public:
    static constexpr const char* kPanelName = "grpZubrHud";
    static constexpr const char* kResourcesName = "txtZubrResources";
    static constexpr const char* kSelectionName = "txtZubrSelection";
    static constexpr const char* kMinimapName = "cstZubrMinimap";
    static constexpr uint32_t kTextColour = 0xffffffffu;
    static constexpr uint32_t kLockedTextColour = 0xff808080u;

    // Binds the widgets on the screen and, when the game screen is given,
    // makes the band its HUD panel. The selection (may be null) is
    // observed until the HUD goes. None is owned; each outlives the HUD.
    Hud(UI::Screen& screen, UIInterface* gameScreen, SelectionInterface* selection);
    ~Hud() override;
    Hud(const Hud&) = delete;
    Hud& operator=(const Hud&) = delete;

    // The frame: the lines brought up to date with the world (may be null)
    // and the local player's id.
    void Update(const World* world, int32_t localPlayerId);
    void OnCinematic(bool started);
    void OnInputDisabled(bool disabled);

    static std::u16string ResourceText(const Player* player);
    static std::u16string SelectionText(const World* world, const EntityGroup& selection);

    // Clears the minimap's blips and posts one per owned entity of the
    // world; how many were posted.
    static size_t PostBlips(MiniMapInterface& minimap, const World& world);

    // How many times a line's text was set (the first texts included).
    uint32_t GetTextChanges() const { return m_textChanges; }

private:
    void OnEntityAdded(uint32_t) override { m_selectionChanged = true; }
    void OnEntityRemoved(uint32_t) override { m_selectionChanged = true; }
    void SetLine(UI::TextLabel& label, std::u16string& shown, std::u16string text);

    SelectionInterface* m_selectionSource; // not owned; may be null
    UI::GenericWidget m_panel;
    UI::TextLabel m_resources;
    UI::TextLabel m_selection;
    UI::CustomWidget m_minimapWidget;
    MiniMapInterface* m_minimap = nullptr; // the game screen's, not owned
    std::u16string m_resourcesShown;
    std::u16string m_selectionShown;
    bool m_selectionChanged = true;
    bool m_firstUpdate = true;
    uint32_t m_textChanges = 0;
};

} // namespace Zubr
