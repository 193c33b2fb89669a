#pragma once
// The options popup ("OptionsPopup", entry 58 of the front end's table;
// the in-game screen owns another): three tabs of option rows in one
// custom list, each row with the widgets of its kind, and Accept / Back.
// The rows and their settings are the options store (OptionsStore.h).
//
// Changes live in the row states until Accept, which stores and applies
// every row; when a changed row needs the devices restarted, Accept asks
// first (Yes: store, apply and restart the devices; No: every row reloaded,
// the popup stays). Back with changes asks whether to throw them away.
// Every opening reloads every row. Main thread only.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Plat/Input.h"
#include "Engine/Sound/SoundTypes.h"
#include "Engine/UI/Widget.h"
#include "Src/FrontEnd/UIFrontEnd/FrontEndForm.h"
#include "Src/FrontEnd/UIFrontEnd/Widgets/OptionSlider.h"
#include "Src/FrontEnd/UIFrontEnd/OptionsStore.h"

class GameUIPopup;

class OptionsForm final : public FrontEndForm {
public:
    static constexpr const char* kScreenName = "OptionsPopup";
    static constexpr const char* kListName = "listboxOptions";
    // The question box's title and the two questions.
    static constexpr uint32_t kQuestionTitle = 23118;
    static constexpr uint32_t kLeaveQuestion = 23119;
    static constexpr uint32_t kRestartQuestion = 23121;

    // Makes the screen exist (its screen file when there is one) and binds.
    OptionsForm();
    // Unbinds the screen's handlers, unloads it, closes the tab.
    ~OptionsForm() override;

    void SetInGame(bool inGame);
    // 0 graphics, 1 sound, 2 controls, 3 none (no row widgets).
    void ShowTab(int32_t tab);
    int32_t GetCurrentTab() const { return m_currentTab; }

    GameOptionsStore& GetStore() { return m_store; }
    bool IsChanged() const { return m_changed; }
    bool IsRestartNeeded() const { return m_restartNeeded; }

    // The handlers (public for the in-game screen's key paths).
    void OnActivate(bool active);
    bool OnInput(const Plat::InputEvent& event);
    void OnAccept();
    void OnBack();
    void OnRestartAnswer(int32_t answer);
    void OnLeaveAnswer(int32_t answer);

    // The test sound's channel; Invalid while none plays.
    static se::ChannelHandle GetTestChannel();

private:
    struct RowWidgets;

    void RebuildRow(int32_t row);
    void FillResolutionCombo();
    RowWidgets* FindRow(int32_t row);
    void OnTabClicked(const std::string& name);
    void OnRadioClicked(const std::string& name, int32_t row);
    void OnComboChanged(int32_t row, int32_t index);
    void OnSliderChanged(int32_t row, float value);
    void OnTestClicked(int32_t row);
    void MarkChanged(int32_t row);
    void Ask(uint32_t messageId, void (OptionsForm::*answer)(int32_t));
    void StopTestSound();

    struct TabWidgets {
        UI::CustomWidget title;
        UI::RadioButton button;
    };
    std::array<TabWidgets, GameOptionsStore::kTabCount> m_tabWidgets;
    int32_t m_currentTab = GameOptionsStore::kNoTab;
    UI::CustomListBox m_list;
    GameOptionsStore m_store;
    UI::Button m_accept;
    UI::Button m_back;
    bool m_changed = false;
    bool m_restartNeeded = false;
    std::vector<std::unique_ptr<RowWidgets>> m_rows;
};

// The in-game screen's own options pop-up, for GameUI::SetOptionsPopupMaker:
// opened from the pause dialog over the running game.
std::unique_ptr<GameUIPopup> MakeInGameOptionsPopup();
