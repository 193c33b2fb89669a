/*
 * Edits a GameOptionsStore through one list box whose rows are rebuilt for the tab shown. Widget
 * callbacks write each new value straight into the store's row state, and MarkChanged notes that
 * something was edited and whether it needs a restart. Accepting ends in StoreAndApplyAll; leaving
 * ends in LoadAll, which reads the stored values back over the edits. Activation resets the flags,
 * loads the store and shows the graphics tab, while deactivation drops the rows and stops the test
 * sound. Questions go through Ask, and the answer methods finish what OnAccept or OnBack began.
 */
#include "Src/FrontEnd/UIFrontEnd/Forms/OptionsPopupForm.h"

#include <cstdio>

#include "Cross/Vantix/Common/Vantix.h"
#include "Engine/Loc/Localizer.h"
#include "Engine/Sound/SoundInterface.h"
#include "Engine/UI/ScreenManager.h"
#include "Src/FrontEnd/UIFrontEnd/ScreenHelpers.h"
#include "Src/FrontEnd/UIMessageBox.h"
#include "Src/GameObj/ApplicationServices.h"
#include "Src/GameObj/GUI/GameUI.h"

namespace {

using Store = GameOptionsStore;

constexpr const char* kPopupToolTipName = "toolTip";
constexpr const char* kPopupTabTitles[Store::kTabCount] = {"listbox_Title_0", "listbox_Title_1", "listbox_Title_2"};
constexpr const char* kPopupTabButtons[Store::kTabCount] = {"btn_Graphics", "btn_Sound", "btn_Controls"};
// The row template of the list.
constexpr const char* kPopupRowTemplate = "optionRow";
constexpr float kPopupSnapLow = 0.05f;
constexpr float kPopupSnapHigh = 0.95f;
constexpr int32_t kPopupResolutionRow = 1;
// Rows 3 to 5 can play a test sample, and on the sound tab their sliders steer the running test.
// Row 6 there sets the music volume directly.
constexpr int32_t kPopupFirstTestRow = 3;
constexpr int32_t kPopupLastTestRow = 5;
constexpr int32_t kPopupMusicRow = 6;
// The application's front-end start mode after a device restart.
constexpr int32_t kPopupRestartFrontEndMode = 1;

// The radio buttons of each radio kind, in choice order.
constexpr const char* kPopupRadioNames[3][4] = {
    {"0_radiobutton_ON", "0_radiobutton_OFF", nullptr, nullptr},
    {"1_radiobutton_LOW", "1_radiobutton_MED", "1_radiobutton_HIGH", nullptr},
    {"2_radiobutton_LOW", "2_radiobutton_MED", "2_radiobutton_HIGH", "2_radiobutton_NONE"},
};

// One handle for the whole program, shared by all forms. OnTestClicked stops the old sound before
// it stores a new handle, so at most one test is held.
se::ChannelHandle g_optionsTestChannel = se::ChannelHandle::Invalid;

std::u16string OptionsText(uint32_t id)
{
    return Localizer::GetString(id).text;
}

// The button's place in its row (its choice) when it is one of the row
// kind's buttons; -1 otherwise.
int32_t OptionsRadioPosition(const std::string& widgetName, int32_t kind)
{
    // Also guards the index into kPopupRadioNames, which has lines for the three radio kinds only;
    // a list or slider row gives -1.
    if (kind < Store::kOnOff || kind > Store::kLowMedHighNone) return -1;
    const size_t slash = widgetName.rfind('/');
    // Only the part after the last slash is compared, so a name with a path in front matches as
    // well as a bare one. A name ending in "/1_radiobutton_MED" gives 1 for a row of the table's
    // second line.
    const std::string subItem = slash == std::string::npos ? widgetName : widgetName.substr(slash + 1);
    for (int32_t i = 0; i < 4; ++i) {
        const char* name = kPopupRadioNames[kind][i];
        if (name != nullptr && subItem == name) return i;
    }
    return -1;
}

} // namespace

// The bound widgets of one list row. `row` is the option's row in the store, which need not equal
// its list box index. m_rows holds these through unique_ptr, so the widgets keep their addresses
// when the vector grows.
struct OptionsForm::RowWidgets {
    int32_t row = 0;
    UI::CustomListBoxItemOld item;
    UI::TextLabel name;
    std::array<UI::GenericWidget, 5> groups;
    std::array<UI::RadioButton, 4> radios;
    UI::TextComboBox combo;
    OptionSlider slider;
    UI::Button test;
};

OptionsForm::OptionsForm()
{
    UI::Screen* screen = LoadOrCreateScreen(kScreenName);
    if (screen == nullptr) return;
    m_list.Bind(screen, kListName);
    m_accept.Bind(screen, "btn_Accept");
    m_back.Bind(screen, "btn_Back");
    screen->BindActivate([this](UI::Screen*, bool active) { OnActivate(active); });
    screen->BindInput([this](UI::Screen*, const Plat::InputEvent& event) { return OnInput(event); });
    for (int32_t tab = 0; tab < Store::kTabCount; ++tab) {
        TabWidgets& widgets = m_tabWidgets[tab];
        widgets.title.Bind(screen, kPopupTabTitles[tab]);
        widgets.title.SetVisible(false);
        widgets.button.Bind(screen, kPopupTabButtons[tab]);
        widgets.button.BindRadioButtonClicked([this](const std::string& name, int32_t, bool) { OnTabClicked(name); });
    }
    // Must be filled before the graphics tab is first shown, since FillResolutionCombo reads the
    // list back from the store.
    m_store.BuildResolutionList(vxGetDriverInfo());
    m_accept.BindButtonClicked([this](const std::string&) { OnAccept(); });
    m_back.BindButtonClicked([this](const std::string&) { OnBack(); });
    UI::TextLabel thought(screen, "txtThought");
    SetRandomThoughtText(thought);
}

OptionsForm::~OptionsForm()
{
    UI::ScreenManager& screens = UI::ScreenManager::i();
    // The screen's handlers go first, so that unloading the screen cannot call OnActivate or
    // OnInput on a form that is being destroyed.
    if (UI::Screen* screen = screens.FindScreen(kScreenName)) screen->UnbindAll();
    ShowTab(Store::kNoTab);
    m_rows.clear();
    screens.UnloadScreen(kScreenName);
}

void OptionsForm::SetInGame(bool inGame)
{
    m_store.SetInGame(inGame);
}

se::ChannelHandle OptionsForm::GetTestChannel()
{
    return g_optionsTestChannel;
}

// Switches tabs by tearing down the old rows and building the new ones; kNoTab only tears down.
// Asking for the tab already shown does nothing, so edits made on it keep their widgets. Edits on
// other tabs survive the switch because they live in the store, not in the widgets.
void OptionsForm::ShowTab(int32_t tab)
{
    if (tab < 0 || tab > Store::kNoTab || tab == m_currentTab) return;
    if (m_currentTab != Store::kNoTab) {
        // The bound widgets are destroyed before DeleteAllItems removes the list items they refer
        // to.
        m_rows.clear();
        m_tabWidgets[m_currentTab].title.SetVisible(false);
        m_tabWidgets[m_currentTab].button.SetChecked(false);
        m_list.DeleteAllItems();
    }
    m_currentTab = tab;
    if (tab == Store::kNoTab) return;
    m_tabWidgets[tab].title.SetVisible(true);
    m_tabWidgets[tab].button.SetChecked(true);
    for (int32_t row = 0; row < m_store.RowCount(tab); ++row) RebuildRow(row);
    // Comes after the loop because FindRow sees only rows that RebuildRow has already put into
    // m_rows.
    if (tab == Store::kGraphics && !m_store.IsInGame()) FillResolutionCombo();
}

void OptionsForm::FillResolutionCombo()
{
    RowWidgets* widgets = FindRow(kPopupResolutionRow);
    if (widgets == nullptr) return;
    UI::TextComboBox& combo = widgets->combo;
    combo.DeleteAllItems();
    for (const Store::Resolution& r : m_store.GetResolutions()) {
        // Three 32-bit numbers take at most 11 characters each, and the "x", the space and the
        // brackets add 4; with the terminator that is 38 of the 48 bytes. A typical text is
        // "1024x768 (32)".
        char text[48];
        std::snprintf(text, sizeof(text), "%dx%d (%d)", r.width, r.height, r.depth);
        // Widening character by character is enough, since the text holds only ASCII digits, signs
        // and punctuation.
        std::u16string wide(text, text + std::char_traits<char>::length(text));
        combo.AddItem(text, wide, kPopupResolutionRow, false);
    }
    // listIndex counts in the order of GetResolutions, so the items must be added in that order.
    // OnComboChanged ignores an index equal to the stored one, so this selection marks no change.
    combo.SelectItem(m_store.State(Store::kGraphics, kPopupResolutionRow).listIndex);
}

OptionsForm::RowWidgets* OptionsForm::FindRow(int32_t row)
{
    for (const std::unique_ptr<RowWidgets>& widgets : m_rows)
        if (widgets->row == row) return widgets.get();
    return nullptr;
}

void OptionsForm::RebuildRow(int32_t row)
{
    const int32_t tab = m_currentTab;
    const Store::RowDesc& desc = m_store.Desc(tab, row);
    // A row left out here makes store rows and list indices drift apart: without row 1, row 2 gets
    // list index 1. Handlers, custom data and slider tags therefore carry the store row, while
    // sub-item names are built from the list index.
    if (m_store.IsInGame() && desc.shownInGame == 0) return;
    UI::Screen* screen = UI::ScreenManager::i().FindScreen(kScreenName);
    const int32_t index = m_list.AddItem(kPopupRowTemplate, false);
    if (screen == nullptr || index == UI::CustomListBox::LBI_Null) return;
    m_list.SetItemData(index, row);

    auto widgets = std::make_unique<RowWidgets>();
    RowWidgets& w = *widgets;
    w.row = row;
    w.item.Bind(screen, kListName);
    // The list and the index are set before any BindSubItem call, since together they say which
    // item the sub-items belong to.
    w.item.SetItemIndex(index);
    const std::u16string toolTip = OptionsText(desc.toolTipId);
    w.item.BindSubItem(w.name, "txtName");
    w.name.SetText(OptionsText(desc.nameId));
    w.name.SetToolTip(kPopupToolTipName, toolTip);

    for (int32_t g = 0; g < 5; ++g) {
        char groupName[8];
        std::snprintf(groupName, sizeof(groupName), "grp_%d", g);
        w.item.BindSubItem(w.groups[g], groupName);
        // The template carries a group for each of the five kinds, and only the one matching the
        // row's kind stays visible.
        w.groups[g].SetVisible(g == desc.kind);
    }
    const Store::RowState& state = m_store.State(tab, row);
    // Each row's buttons form a radio group of their own.
    const std::string radioGroup = "optionRow" + std::to_string(index);
    if (desc.kind >= Store::kOnOff && desc.kind <= Store::kLowMedHighNone) {
        for (int32_t i = 0; i < 4; ++i) {
            const char* name = kPopupRadioNames[desc.kind][i];
            // Unused places stand at the end of a table line, so the first null ends the row's
            // buttons; an on/off row binds two and stops at i = 2.
            if (name == nullptr) break;
            UI::RadioButton& radio = w.radios[i];
            w.groups[desc.kind].BindChild(radio, UI::CustomListBox::SubItemName(kListName, index, name).c_str());
            radio.SetRadioGroup(radioGroup.c_str());
            radio.SetToolTip(kPopupToolTipName, toolTip);
            radio.SetCustomData(row);
            radio.BindRadioButtonClicked(
                [this, row](const std::string& clicked, int32_t, bool) { OnRadioClicked(clicked, row); });
        }
        // kNoChoice leaves every button unchecked. The click handler is already bound, but
        // OnRadioClicked ignores a position equal to the stored choice, so showing it marks no
        // change.
        if (state.choice >= 0 && state.choice < Store::kNoChoice) w.radios[state.choice].SetChecked(true);
    } else if (desc.kind == Store::kList) {
        w.groups[desc.kind].BindChild(w.combo, UI::CustomListBox::SubItemName(kListName, index, "3_combobox").c_str());
        w.combo.SetToolTip(kPopupToolTipName, toolTip);
        w.combo.SetCustomData(row);
        w.combo.BindListBoxSelChanged([this, row](int32_t selected) { OnComboChanged(row, selected); });
    } else if (desc.kind == Store::kSlider) {
        OptionSlider& slider = w.slider;
        slider.BindSubItem(w.item, "4_slider_Bar", "4_slider_Button");
        slider.SetTag(row);
        slider.SetThresholds(kPopupSnapLow, kPopupSnapHigh);
        slider.SetToolTip(kPopupToolTipName, toolTip);
        w.item.BindSubItem(w.test, "4_btn_Test");
        w.test.SetCustomData(row);
        w.test.BindButtonClicked([this, row](const std::string&) { OnTestClicked(row); });
        if (desc.hasTest) {
            w.test.SetToolTip(kPopupToolTipName, OptionsText(desc.testToolTipId));
        } else {
            w.test.SetVisible(false);
        }
        // The stored value is shown before the change callback is set: a
        // value within a snap margin shows snapped, but building the row is
        // no change of the setting.
        slider.SetValue(state.slider);
        slider.SetCallback([this](OptionSlider& s, float value) { OnSliderChanged(s.GetTag(), value); });
    }
    m_rows.push_back(std::move(widgets));
}

void OptionsForm::MarkChanged(int32_t row)
{
    m_changed = true;
    // Both flags are only raised here: setting an option back to its old value does not lower
    // them. They are cleared on activation and when the edits are stored or thrown away.
    if (m_store.Desc(m_currentTab, row).needsRestart != 0) m_restartNeeded = true;
}

void OptionsForm::OnTabClicked(const std::string& name)
{
    if (name == kPopupTabButtons[Store::kGraphics]) {
        ShowTab(Store::kGraphics);
    } else if (name == kPopupTabButtons[Store::kSound]) {
        ShowTab(Store::kSound);
    } else {
        // The last branch takes every name that is neither of the two above.
        ShowTab(Store::kControls);
    }
}

void OptionsForm::OnRadioClicked(const std::string& name, int32_t row)
{
    if (m_currentTab == Store::kNoTab || row < 0 || row >= m_store.RowCount(m_currentTab)) return;
    const int32_t position = OptionsRadioPosition(name, m_store.Desc(m_currentTab, row).kind);
    // A name that is not one of this row kind's buttons leaves the state alone.
    if (position < 0) return;
    Store::RowState& state = m_store.State(m_currentTab, row);
    if (position == state.choice) return;
    state.choice = position;
    MarkChanged(row);
}

void OptionsForm::OnComboChanged(int32_t row, int32_t index)
{
    if (m_currentTab == Store::kNoTab || row < 0 || row >= m_store.RowCount(m_currentTab)) return;
    Store::RowState& state = m_store.State(m_currentTab, row);
    if (index == state.listIndex) return;
    state.listIndex = index;
    MarkChanged(row);
    // The resolution needs this mark besides the general ones; OnActivate clears it at the next
    // opening.
    if (m_currentTab == Store::kGraphics && row == kPopupResolutionRow) m_store.SetResolutionChanged(true);
}

void OptionsForm::OnSliderChanged(int32_t row, float value)
{
    if (m_currentTab == Store::kNoTab || row < 0 || row >= m_store.RowCount(m_currentTab)) return;
    Store::RowState& state = m_store.State(m_currentTab, row);
    if (value == state.slider) return;
    state.slider = value;
    MarkChanged(row);
    // Sound sliders are heard at once, before the player accepts. Other tabs only record the
    // value, because the row numbers below have their meaning on the sound tab alone.
    if (m_currentTab != Store::kSound) return;
    if (row >= kPopupFirstTestRow && row <= kPopupLastTestRow && g_optionsTestChannel.IsValid()) {
        se::Interface::ChannelSetVolume(g_optionsTestChannel, value, 0.0f);
    } else if (row == kPopupMusicRow) {
        if (ApplicationServices* app = ApplicationServices::Instance())
            app->SetSoundVolume(ApplicationServices::kSoundMusic, value);
    }
}

void OptionsForm::OnTestClicked(int32_t row)
{
    if (m_currentTab == Store::kNoTab || row < kPopupFirstTestRow || row > kPopupLastTestRow ||
        row >= m_store.RowCount(m_currentTab))
        return;
    const Store::RowDesc& desc = m_store.Desc(m_currentTab, row);
    if (desc.sample == nullptr) return;
    // The old sound is stopped before its handle is overwritten; otherwise it would play on with
    // no handle left here to stop it. A row without a sample has already returned, leaving a
    // running test untouched.
    StopTestSound();
    const se::SoundPatchRef patch = se::Interface::GetSoundPatch(desc.sample);
    g_optionsTestChannel = se::Interface::ChannelPlay(patch, m_store.State(m_currentTab, row).slider, 0.0f, {}, true);
}

void OptionsForm::StopTestSound()
{
    if (!g_optionsTestChannel.IsValid()) return;
    se::Interface::ChannelStop(g_optionsTestChannel, 0.0f);
    // Marks the channel as gone, so that OnSliderChanged no longer sets its volume and a second
    // stop does nothing.
    g_optionsTestChannel = se::ChannelHandle::Invalid;
}

void OptionsForm::OnActivate(bool active)
{
    if (!active) {
        ShowTab(Store::kNoTab);
        StopTestSound();
        return;
    }
    m_changed = false;
    m_restartNeeded = false;
    m_store.SetResolutionChanged(false);
    // An empty list means the module rows have not been added yet, which keeps a second opening
    // from adding them twice. They must be there before LoadAll, so that it covers them too.
    if (m_store.IsInGame() && m_store.GetModuleOptions().empty()) m_store.AddModuleRows();
    // Loaded before ShowTab, because RebuildRow reads the row states as it creates the widgets.
    m_store.LoadAll();
    ShowTab(Store::kGraphics);
}

bool OptionsForm::OnInput(const Plat::InputEvent& event)
{
    if (event.kind != Plat::InputEventKind::Press || event.key != Plat::InputKey::Escape) return false;
    if (UI::ScreenManager::i().IsScreenActive("MessageBox")) return false;
    OnBack();
    return true;
}

// Puts a Yes/No question and passes the result to the given member function. Show returns without
// an answer, so callers must return right after Ask and leave the rest to that function. The
// callback holds this form, which must still exist when the box is answered.
void OptionsForm::Ask(uint32_t messageId, void (OptionsForm::*answer)(int32_t))
{
    UIMessageBox* box = GetMessageBox();
    if (box == nullptr) {
        // Without a box there is nobody to ask: the safe answer keeps what
        // is stored (No to the restart, stay open on leaving).
        return;
    }
    // Closes a question that may still be open before its title, text and callback are replaced.
    box->Hide();
    box->SetTitleLoc(kQuestionTitle);
    box->SetMessageLoc(messageId);
    box->Show([this, answer](int32_t result) { (this->*answer)(result); },
              UIMessageBox::Button_Yes | UIMessageBox::Button_No);
}

void OptionsForm::OnAccept()
{
    if (m_restartNeeded) {
        Ask(kRestartQuestion, &OptionsForm::OnRestartAnswer);
        return;
    }
    m_store.StoreAndApplyAll();
    m_changed = false;
    UI::ScreenManager::i().DeactivateScreen(kScreenName);
}

void OptionsForm::OnRestartAnswer(int32_t answer)
{
    if (answer == UIMessageBox::Result_Yes) {
        // Stored before the restart is requested, so the new settings are in place when it
        // happens.
        m_store.StoreAndApplyAll();
        m_restartNeeded = false;
        if (ApplicationServices* app = ApplicationServices::Instance()) app->RequestRestart(kPopupRestartFrontEndMode);
        return;
    }
    m_store.LoadAll();
    m_restartNeeded = false;
    m_changed = false;
    // Remembered because ShowTab(kNoTab) overwrites m_currentTab. The detour is needed to show the
    // reloaded values: ShowTab(tab) alone would return at once for the tab already open.
    const int32_t tab = m_currentTab;
    ShowTab(Store::kNoTab);
    ShowTab(tab);
}

void OptionsForm::OnBack()
{
    if (m_changed) {
        Ask(kLeaveQuestion, &OptionsForm::OnLeaveAnswer);
        return;
    }
    m_store.LoadAll();
    m_changed = false;
    m_restartNeeded = false;
    UI::ScreenManager::i().DeactivateScreen(kScreenName);
}

void OptionsForm::OnLeaveAnswer(int32_t answer)
{
    // Anything but Yes keeps the popup open with the edits and both flags as they were.
    if (answer != UIMessageBox::Result_Yes) return;
    m_store.LoadAll();
    m_changed = false;
    m_restartNeeded = false;
    UI::ScreenManager::i().DeactivateScreen(kScreenName);
}

namespace {

// Wraps the options form as a popup for use in a game. The form is a member, so making the popup
// loads or creates the screen and destroying it unloads the screen. OpenInGame has to come before
// the screen is activated, because OnActivate and RebuildRow read the in-game flag to add module
// rows and leave others out.
class InGameOptionsPopup final : public GameUIPopup {
public:
    void OpenInGame() override { m_form.SetInGame(true); }

private:
    OptionsForm m_form;
};

} // namespace

std::unique_ptr<GameUIPopup> MakeInGameOptionsPopup()
{
    return std::make_unique<InGameOptionsPopup>();
}
