#pragma once
// The automatch options form ("GameSpyAutoMatchOptions", entry 39 of the
// front end's table), opened from the online lobby. In automatch mode the
// player picks the game size, race (or random), force colours and ranked
// play and starts a search through the online lobby form; in team mode the
// player names a team and picks its size, which creates the team and opens
// the team set-up. The options come from the lobby (LOE_AutoMatchGetOptions,
// answered at once) and go back to it on Start and on Cancel.
//
// Closing the form leaves the lobby's ban list alone: it belongs to a game
// the player may host, not to these options. The automatch group is usable
// exactly while it is shown.
//
// The form listens to the lobby only while its screen is active. Main
// thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "Engine/GameSpy/GSPeer.h"
#include "Engine/Plat/Input.h"
#include "Engine/UI/Widget.h"
#include "Src/FrontEnd/UIFrontEnd/FrontEndForm.h"
#include "Src/Lobby/Lobby.h"

class RaceInterface;

// The race list of the automatch and team forms: when the box is empty, one
// item per race ("race_<i>", text 23171 with the race's name), then
// "random_item" (text 23171 with text 23108).
void FillRaceComboBox(UI::TextComboBox& box);
// The index of a race key in the race list; the race count (random) for an
// unknown key or no races.
int32_t AutoMatchRaceIndex(const char* raceKey);
// The race key of an index; empty for random or out of range.
std::string AutoMatchRaceKey(int32_t race);
// Fills the art label's five colour rectangles from the stored scheme of the
// force, each colour at the index the table gives (primary, secondary,
// trim, weapons, eyes); the scheme's force name, empty without one.
std::u16string FillTeamColourSwatch(UI::ArtLabel& art, const std::u16string& forceName, const uint32_t (&indexes)[5]);
// The force names of the race's colour schemes, the player's own first;
// none for random.
std::vector<std::u16string> CollectRaceSchemes(int32_t race);
// Writes "player_preferences" "race" and "force_name" into the current
// profile, when there is one.
void SaveRacePreference(int32_t race, const std::u16string& forceName);

class GameSpyAutoMatchOptionsForm final : public Lobby::LobbyListener, public FrontEndForm {
public:
    static constexpr const char* kScreenName = "GameSpyAutoMatchOptions";
    // The swatch's colour indexes in colour order: primary, secondary,
    // trim, weapons, eyes.
    static constexpr uint32_t kSwatchIndexes[5] = {0x46CC3, 0x46CC4, 0x46CC5, 0x46CC7, 0x46CC6};

    GameSpyAutoMatchOptionsForm();
    ~GameSpyAutoMatchOptionsForm() override;

    void OnLobbyEvent(const LobbyOutputEvent& event) override;
    virtual void Close();

    const GSAutoMatchOptions& GetOptions() const { return m_options; }
    bool IsTeamMode() const { return m_teamMode; }
    // True when the team name holds an ASCII letter.
    static bool IsTeamNameUsable(const std::u16string& name);

    // The screen's handlers.
    void OnActivate(bool active);
    bool OnInput(const Plat::InputEvent& event);

private:
    void Refresh();
    void ShowMode();
    void CheckCreateTeam();
    void ShowSwatch();
    void OnRaceSelected(int32_t index);
    void OnRankedClicked(bool checked);
    void OnStart();
    void OnCancel();
    void OnCreateTeam();
    void OnEditForce();
    void SelectGameSize();
    int32_t RandomItem() const;

    UI::Button m_automatch;
    UI::Button m_team;
    UI::Button m_cancel;
    UI::WidgetProxy m_automatchGroup;
    UI::Button m_start;
    UI::Button m_setDefault;
    UI::Button m_unitCustomization;
    UI::CheckButton m_ranked;
    UI::TextComboBox m_players;
    UI::TextComboBox m_race;
    UI::ArtLabel m_swatch;
    UI::ArtLabel m_logo;
    UI::WidgetProxy m_teamGroup;
    UI::Button m_createTeam;
    UI::Button m_loadTeam;
    UI::EditText m_teamName;
    UI::TextComboBox m_teamPlayers;

    GSAutoMatchOptions m_options;
    bool m_teamMode = false;
    Lobby* m_listeningTo = nullptr;
};
