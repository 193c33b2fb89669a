/*
 * Shows the colour presets of a Lua file as rows of radio buttons and passes the chosen colour to
 * a callback. Each activation rebuilds the list from the file, so no selection survives from the
 * last showing. The buttons themselves hold the state: accepting looks for the checked one and
 * reads the colour back from its texture. The callback is dropped when the screen is deactivated,
 * so it must be set anew for each showing.
 */
#include "Src/FrontEnd/UIFrontEnd/Forms/ArmyPresetColorsForm.h"

#include <cmath>

#include "Engine/Loc/Localizer.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Script/LuaConfigHelpers.h"
#include "Engine/Script/LuaConfigSave.h"
#include "Engine/UI/ScreenManager.h"
#include "Engine/Win/AsciiText.h"
#include "Src/FrontEnd/UIFrontEnd/ScreenHelpers.h"

namespace {

// Indexed by column. The names serve both to bind a row's buttons and to recognise a button when
// its colour is read back.
constexpr const char* kPresetButtons[ArmyPresetColorsForm::kColumns] = {"btnPreset01", "btnPreset02", "btnPreset03",
                                                                        "btnPreset04", "btnPreset05", "btnPreset06"};
constexpr size_t kNameSize = 256;

// A colour number of the file as a byte: the fraction dropped, held to
// 0..255 (not a number: 0).
uint32_t ColourByte(float value)
{
    if (!(value > 0.0f)) return 0;
    if (value >= 255.0f) return 255;
    return static_cast<uint32_t>(value);
}

// The three numbers of the entry's "colour" table; false for fewer.
bool ReadColour(LuaConfig& config, uint32_t& argb)
{
    if (config.GetType("colour") != LuaConfig::TypeTable || !config.PushTable("colour")) return false;
    static constexpr const char* kKeys[] = {"1", "2", "3"};
    uint32_t bytes[3] = {};
    int count = 0;
    for (const char* key : kKeys) {
        float value = 0.0f;
        // Leaves only the loop, so the table pushed above is still popped before the count is
        // judged.
        if (!LCGetFloat(config, key, value)) break;
        bytes[count++] = ColourByte(value);
    }
    config.PopTable();
    if (count != 3) return false;
    // Fully opaque, red in the higher byte: 255, 128, 0 become 0xFFFF8000.
    argb = 0xFF000000u | bytes[0] << 16 | bytes[1] << 8 | bytes[2];
    return true;
}

} // namespace

ArmyPresetColorsForm::ArmyPresetColorsForm()
{
    UI::Screen* screen = UI::ScreenManager::i().FindScreen(kScreenName);
    if (screen == nullptr) return;
    m_accept.Bind(screen, "btnAccept");
    m_cancel.Bind(screen, "btnCancel");
    m_list.Bind(screen, "customListPreview");
    m_colourName.Bind(screen, "lblColourName");
    m_accept.BindButtonClicked([this](const std::string&) { OnAccept(); });
    m_cancel.BindButtonClicked([this](const std::string&) { OnCancel(); });
    screen->BindActivate([this](UI::Screen*, bool active) { OnActivate(active); });
}

ArmyPresetColorsForm::~ArmyPresetColorsForm()
{
    DestroyEntries();
    UnbindAndUnloadScreen(kScreenName);
    m_callback = nullptr;
}

// Walks the "colour_presets" table and keeps the entries that have both a name and a full colour;
// others are skipped without a trace. A missing table gives an empty list.
std::vector<ArmyPresetColorsForm::Preset> ArmyPresetColorsForm::ReadPresets(LuaConfig& config)
{
    std::vector<Preset> presets;
    if (config.GetType("colour_presets") != LuaConfig::TypeTable || !config.PushTable("colour_presets")) return presets;
    for (auto it = config.IterateBegin(); it != config.IterateEnd(); ++it) {
        // From here on a table is pushed, so each path through the rest of the loop body must
        // reach the PopTable at its end, or the next entry would be looked up inside this one.
        if (it.GetType() != LuaConfig::TypeTable || !config.PushTable(it.GetName())) continue;
        char name[kNameSize] = {};
        Preset preset;
        if (config.GetString("name", name, sizeof name) && ReadColour(config, preset.colour)) {
            preset.name = Localizer::ConvertLocIDToString(std::string_view(name)).text;
            presets.push_back(std::move(preset));
        }
        config.PopTable();
    }
    config.PopTable();
    return presets;
}

// Compares only the part after the last '/', ignoring case: "row/btnPreset03" gives the colour
// slot, any name that is not a preset button gives -1.
int32_t ArmyPresetColorsForm::GetPresetTextureSlot(const std::string& name)
{
    const size_t slash = name.rfind('/');
    const std::string_view last =
        slash == std::string::npos ? std::string_view(name) : std::string_view(name).substr(slash + 1);
    for (const char* button : kPresetButtons) {
        if (Win::EqualsNoCase(last, button)) return kPresetColourSlot;
    }
    return -1;
}

const char* ArmyPresetColorsForm::GetPresetButtonName(int32_t column)
{
    return column >= 0 && column < kColumns ? kPresetButtons[column] : "";
}

void ArmyPresetColorsForm::DestroyEntries()
{
    // The widgets are owned here, so raw pointers to them end with this call.
    m_entries.clear();
    m_fillers.clear();
}

void ArmyPresetColorsForm::Refresh()
{
    m_list.DeleteAllItems();
    DestroyEntries();
    std::vector<Preset> presets;
    LuaConfig config("armycolours");
    // A file that cannot be loaded leaves the presets empty, and the list is shown without rows.
    if (LuaConfigSave::LoadLua(config, kPresetFile)) presets = ReadPresets(config);

    UI::CustomListBoxItemOld* row = m_list.GetOldCustomItem();
    int32_t rowIndex = UI::CustomListBox::LBI_Null;
    for (size_t k = 0; k < presets.size(); ++k) {
        // A new row starts at column 0. With six columns and 8 presets, presets 0 to 5 fill the
        // first row, and 6 and 7 take columns 0 and 1 of the second.
        const int32_t column = static_cast<int32_t>(k % kColumns);
        if (column == 0) rowIndex = m_list.AddItem(kRowTemplate, false);
        if (rowIndex == UI::CustomListBox::LBI_Null || row == nullptr) continue;
        // One row object serves all rows, so it must be pointed at the right one before a button
        // is bound through it.
        row->SetItemIndex(rowIndex);
        auto button = std::make_unique<UI::RadioButton>();
        row->BindSubItem(*button, kPresetButtons[column]);
        button->SetTextureColour(presets[k].colour, kPresetColourSlot);
        // Moving the unique_ptr into m_entries does not move the button, so the pointer captured
        // by the handler stays valid as long as the entry exists.
        UI::RadioButton* raw = button.get();
        button->BindRadioButtonClicked(
            [this, raw](const std::string&, int32_t, bool checked) { OnPresetClicked(raw, checked); });
        m_entries.emplace_back(std::move(button), presets[k].name);
    }
    // A short last row: the columns past its last preset stay hidden.
    const size_t used = presets.size() % kColumns;
    // A remainder of 0 means a full last row or no presets, and nothing to hide. With 8 presets it
    // is 2, so columns 2 to 5 get hidden fillers, kept in m_fillers so that they stay bound.
    if (used != 0 && rowIndex != UI::CustomListBox::LBI_Null && row != nullptr) {
        row->SetItemIndex(rowIndex);
        for (size_t column = used; column < static_cast<size_t>(kColumns); ++column) {
            auto filler = std::make_unique<UI::RadioButton>();
            row->BindSubItem(*filler, kPresetButtons[column]);
            filler->SetVisible(false);
            m_fillers.push_back(std::move(filler));
        }
    }
    m_colourName.SetText(std::u16string());
}

void ArmyPresetColorsForm::OnPresetClicked(UI::RadioButton* button, bool checked)
{
    // Unchecking is ignored, and so are clicks reported while SelectPreset is itself changing the
    // buttons; without the guard they could enter it again.
    if (!checked || m_selecting) return;
    m_selecting = true;
    SelectPreset(button);
    m_selecting = false;
}

void ArmyPresetColorsForm::SelectPreset(UI::RadioButton* button)
{
    m_colourName.SetText(std::u16string());
    // Makes the choice exclusive across all rows by setting every button. The name is then taken
    // from whichever button reports itself checked, and stays empty if none does.
    for (auto& [entry, name] : m_entries) entry->SetChecked(entry.get() == button);
    for (auto& [entry, name] : m_entries) {
        if (entry->GetChecked()) m_colourName.SetText(name);
    }
}

void ArmyPresetColorsForm::OnAccept()
{
    bool found = false;
    uint32_t colour = 0;
    for (auto& [entry, name] : m_entries) {
        if (!entry->GetChecked()) continue;
        const int32_t slot = GetPresetTextureSlot(entry->GetWidgetName());
        if (slot < 0) continue;
        colour = entry->GetTextureColour(slot).ToARGB();
        found = true;
        break;
    }
    if (found && m_callback) {
        // Taken out of the member before the call, so it runs at most once even if it leads back
        // into this form.
        Callback callback = std::exchange(m_callback, nullptr);
        callback(colour);
    }
    DeactivateScreenByName(kScreenName);
}

void ArmyPresetColorsForm::OnCancel()
{
    // The callback is not called, so the caller's colour stays as it was.
    DeactivateScreenByName(kScreenName);
}

void ArmyPresetColorsForm::OnActivate(bool active)
{
    if (active) {
        Refresh();
        return;
    }
    // Covers closing by any route, so a callback left from this showing cannot run in a later one.
    m_callback = nullptr;
}
