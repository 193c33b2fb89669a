#pragma once
// The game option widgets of the game set-up screen, shown against the
// catalogue of the active game rules: GameOptionsReadGroup is the summary
// every player sees (up to ten options with their chosen values and the win
// conditions in force); GameOptionsEditGroup is the host's popup (a choice
// combo per option, a check box per win condition, accept and set-default
// buttons), which reports the chosen options and win conditions on accept.
//
// The rules' catalogue gives names but no tooltip texts: the rows and list
// items get the tooltip widget's name with an empty text.
//
// Main thread only. Built and destroyed with their form; the screen named
// at construction must exist (otherwise every call does nothing).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Engine/UI/Widget.h"
#include "Src/GameSetup/GameInfo.h"

class RaceInterface;

inline constexpr uint32_t kGameOptionRowCount = 10;

// A name label and a value label, bound to "<name prefix><n>" and
// "<value prefix><n>" (n from 1).
class OptionTextRow {
public:
    OptionTextRow(UI::Screen* screen, const char* namePrefix, const char* valuePrefix, uint32_t number);

    // Both labels get their text and the tooltip, and are shown.
    void Set(const std::u16string& name, const std::u16string& value, const char* toolTipName,
             const std::u16string& toolTip);
    // Empty texts; visibility is left as it is.
    void ClearTexts();
    void SetVisible(bool visible);
    UI::TextLabel& NameLabel() { return m_name; }
    UI::TextLabel& ValueLabel() { return m_value; }

private:
    UI::TextLabel m_name;
    UI::TextLabel m_value;
};

// A name label and a choice combo bound the same way; the combo's custom
// data holds the row's option id (0: the row shows no option).
class OptionChoiceRow {
public:
    OptionChoiceRow(UI::Screen* screen, const char* namePrefix, const char* comboPrefix, uint32_t number);

    void SetVisible(bool visible);
    int32_t GetOptionId() const { return m_choices.GetCustomData(); }
    UI::TextLabel& NameLabel() { return m_name; }
    UI::TextComboBox& Choices() { return m_choices; }

private:
    UI::TextLabel m_name;
    UI::TextComboBox m_choices;
};

// Derives from the group widget.
class GameOptionsReadGroup : public UI::GenericWidget {
public:
    GameOptionsReadGroup(const char* screen, const char* group, const char* namePrefix, const char* valuePrefix,
                         const char* rowToolTip, const char* list, const char* listToolTip);

    void Refresh(const GameInfo& game, RaceInterface& rules);
    // The win conditions the game holds, in the rules' order (every item
    // named "wc").
    void ShowWinConditions(const GameInfo& game, RaceInterface& rules);
    // The first ten options of the rules that the game holds; the rows
    // after them emptied and hidden.
    void ShowOptions(const GameInfo& game, RaceInterface& rules);

private:
    std::vector<std::unique_ptr<OptionTextRow>> m_rows;
    std::string m_rowToolTip;
    UI::TextListBox m_list;
    std::string m_listToolTip;
};

// Derives from the group widget; closed after construction.
class GameOptionsEditGroup : public UI::GenericWidget {
public:
    using AcceptCallback =
        std::function<void(const std::vector<GameOption>& options, const std::vector<int32_t>& winConditions)>;
    // The row template of the win-condition list in the screen file.
    static constexpr const char* kWinConditionRow = "winConditionRow";

    GameOptionsEditGroup(const char* screen, const char* group, const char* namePrefix, const char* comboPrefix,
                         const char* rowToolTip, const char* list, const char* checkBox, const char* listToolTip,
                         const char* acceptButton, const char* defaultButton);

    // Fills the rows and the list from the rules, then shows the game's
    // choices and win conditions, and opens the group.
    void Open(const GameInfo& game, RaceInterface& rules);
    void Close();
    bool IsOpen() const { return m_open; }
    void BindAccept(AcceptCallback callback) { m_accept = std::move(callback); }

    void OnAcceptClicked();
    void OnSetDefaultClicked();

private:
    void FillWinConditions(RaceInterface& rules);
    void FillOptions(RaceInterface& rules);
    void CheckWinConditions(const GameInfo& game);
    void SelectChoices(const GameInfo& game);

    std::vector<std::unique_ptr<OptionChoiceRow>> m_rows;
    std::string m_rowToolTip;
    UI::CustomListBox m_list;
    UI::CustomListBoxItem m_item;
    UI::CheckButton m_check;
    std::string m_listToolTip;
    UI::Button m_acceptButton;
    UI::Button m_defaultButton;
    AcceptCallback m_accept;
    bool m_open = false;
};
