#pragma once
// The team mode block of the game set-up screens: a combo of the four team
// modes and three radio buttons for two, three or four teams. It shows the
// game description's mode and team count and reports the host's choice as
// (team mode, team count); the owning form writes the description and
// calls Refresh again. Refresh itself reports nothing. Main thread only.
#include <array>
#include <cstdint>
#include <functional>

#include "Engine/UI/Widget.h"

class GameInfo;
class RaceInterface;

class TeamModeGroup : public UI::TextLabel {
public:
    // The combo's item values are the game description's team modes.
    static constexpr int32_t kModeAutoTeams = 0;
    static constexpr int32_t kModeFreeForAll = 1;
    static constexpr int32_t kModeChosenTeams = 2;
    static constexpr int32_t kModeRandomTeams = 3;
    // Reported for a combo item of no known mode.
    static constexpr int32_t kModeUnknown = 255;
    static constexpr uint32_t kModeTexts[4] = {23060, 23061, 23062, 23063};

    using TeamModeCallback = std::function<void(int32_t mode, int32_t teams)>;

    TeamModeGroup(const char* screenName, const char* labelName, const char* comboName, const char* twoTeamsName,
                  const char* threeTeamsName, const char* fourTeamsName);
    TeamModeGroup(const TeamModeGroup&) = delete;
    TeamModeGroup& operator=(const TeamModeGroup&) = delete;

    // Shows or hides the combo and the radio buttons (the label stays hidden).
    void SetVisible(bool visible) override;
    // Redraws from the game description; locked disables everything.
    void Refresh(const GameInfo& game, RaceInterface* rules, bool locked);
    void BindTeamModeChanged(const TeamModeCallback& callback) { m_changed = callback; }
    bool IsUpdating() const { return m_updating; }

private:
    void OnModeSelected(int32_t index);
    void OnTeamCountClicked(const UI::RadioButton& button, bool checked);

    UI::TextComboBox m_combo;
    std::array<UI::RadioButton, 3> m_teamButtons;
    TeamModeCallback m_changed;
    bool m_updating = false;
};
