#pragma once
// The colour preset picker ("ArmyPresetColors", entry 48 of the front end's
// table): a popup over the army painter with a grid of named colours, six
// to a row, read from "Data:Game/ArmyColours.lua" at each opening. The
// player checks one (its name shows below the grid) and accepts it: the
// colour goes once to the callback its opener set, and the popup closes.
//
// The file holds a table "colour_presets" of entries { name = <text or
// "$<loc id>">, colour = { r, g, b } } on the scale 0..255; entries without
// a name or with fewer than three numbers are left out. A number out of
// 0..255 is held to that range (a value such as 300 is taken as 255, not
// wrapped to another colour), and the fraction is dropped.
//
// A callback belongs to one opening: it is spent when called and dropped
// when the popup closes, so every opener sets its own.
//
// Loaded with LoadOrCreateScreen: it binds in its constructor. Main thread
// only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Engine/UI/Widget.h"
#include "Src/FrontEnd/UIFrontEnd/FrontEndForm.h"

class LuaConfig;

class ArmyPresetColorsForm final : public FrontEndForm {
public:
    static constexpr const char* kScreenName = "ArmyPresetColors";
    static constexpr const char* kPresetFile = "Data:Game/ArmyColours.lua";
    static constexpr const char* kRowTemplate = "colourRow";
    static constexpr int32_t kColumns = 6;
    // The texture slot of the widget library in which a preset button shows
    // its colour.
    static constexpr int32_t kPresetColourSlot = UI::kTextureSlots - 1;
    using Callback = std::function<void(uint32_t colour)>;

    struct Preset {
        uint32_t colour = 0; // 0xAARRGGBB, alpha 255
        std::u16string name; // display text
    };

    // The screen must exist (the front end loads or creates it first).
    ArmyPresetColorsForm();
    // Deletes the buttons, unbinds the screen's handlers, unloads it.
    ~ArmyPresetColorsForm() override;

    // Replaces the callback; the opener sets it just before it opens the
    // popup.
    void SetCallback(Callback callback) { m_callback = std::move(callback); }
    bool HasCallback() const { return static_cast<bool>(m_callback); }

    // The presets of a loaded file, in the table's order.
    static std::vector<Preset> ReadPresets(LuaConfig& config);
    // The colour texture slot of a row's button by its sub-item name
    // (without regard to case; a full widget name counts by its last
    // part); -1 for any other name.
    static int32_t GetPresetTextureSlot(const std::string& name);
    // The sub-item of a column ("btnPreset01".."btnPreset06").
    static const char* GetPresetButtonName(int32_t column);

    // Rebuilds the grid from the file: no preset checked, no name shown.
    void Refresh();
    void OnAccept();
    void OnCancel();

    size_t GetPresetCount() const { return m_entries.size(); }
    const std::u16string& GetPresetName(size_t index) const { return m_entries[index].second; }

private:
    void OnActivate(bool active);
    void OnPresetClicked(UI::RadioButton* button, bool checked);
    void SelectPreset(UI::RadioButton* button);
    void DestroyEntries();

    UI::Button m_accept;
    UI::Button m_cancel;
    UI::CustomListBox m_list;
    UI::TextLabel m_colourName;
    std::vector<std::pair<std::unique_ptr<UI::RadioButton>, std::u16string>> m_entries;
    // The hidden fillers of a short last row.
    std::vector<std::unique_ptr<UI::RadioButton>> m_fillers;
    bool m_selecting = false;
    Callback m_callback;
};
