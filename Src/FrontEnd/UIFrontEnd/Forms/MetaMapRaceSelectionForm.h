#pragma once
// The campaign race selection, "MetaMapRaceSelection" (entry 13 of the front
// end's table): the player picks the army that leads a new campaign. The
// armies of the campaign are the movie's buttons, named by their race ids;
// the one pointed at shows as a picture in "artSelectedRace" and as its 3D
// model in the race selection widget ("customRaceSelection").
//
// - Entering selects the current profile's race, or "valkorin_race" when
//   that army is not in the campaign, or the first army of the campaign when
//   neither is (a profile without the key gets it written back empty).
// - "Start" stores the race and force name in the profile, starts the
//   campaign at the difficulty the campaign main menu handed in
//   (SetRaceSelectionDifficulty) and lets the race model play its exit for
//   the army's exit time: the movie's exit event does not cut it short.
//   Then the army's opening movie plays (not with "nomovies") and the
//   campaign map opens with its arrival sequence (custom data 1). With no
//   army selected "Start" does nothing.
// - "Back" leaves to the campaign main menu through the exit protocol.
//
// The widget's models are loaded once the screen is created (when the
// campaign map is loaded) and kept until the form goes. Registered with the
// screen manager: it binds in OnCreate and its destructor unloads the
// models, then unbinds and unloads its screen. Main thread only.
#include <cstdint>
#include <memory>
#include <string>

#include "Engine/UI/SwfWidget.h"
#include "Engine/UI/Widget.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapBase.h"

class MetaMapRaceSelectionWidget;

class MetaMapRaceSelection final : public MetaMapBase {
public:
    static constexpr const char* kScreenName = "MetaMapRaceSelection";
    static constexpr const char* kPresence = "Race Selection";
    // The race shown when the profile's is not an army of the campaign.
    static constexpr const char* kFallbackRace = "valkorin_race";

    MetaMapRaceSelection();
    ~MetaMapRaceSelection() override;

    void OnCreate(UI::Screen* screen) override;

    void SetDifficulty(int32_t difficulty) { m_difficulty = difficulty; }
    int32_t GetDifficulty() const { return m_difficulty; }
    // -1 when none is selected.
    int32_t GetSelectedArmy() const { return m_selectedArmy; }
    MetaMapRaceSelectionWidget* GetRaceWidget() const { return m_races.get(); }

private:
    void OnActivate(bool active);
    void Enter();
    void SelectRace(const std::string& race);
    void OnStart();
    void OnBack();
    void LeaveToCampaign();
    void OpenCampaignMap();

    UI::Screen* m_screen = nullptr; // the screen manager's, outlives the bindings
    UI::SwfWidget m_swf;
    // The same movie: holds only the race buttons' bindings of this entry.
    UI::SwfWidget m_raceButtons;
    UI::ArtLabel m_picture;
    std::unique_ptr<MetaMapRaceSelectionWidget> m_races;
    int32_t m_selectedArmy = -1;
    int32_t m_difficulty = 0;
};

// Hands the difficulty chosen for the new campaign to the race selection's
// form; without that form (no front end) the warning "CAMPAIGN SCREEN -- no
// form for screen MetaMapRaceSelection" and nothing is kept.
void SetRaceSelectionDifficulty(int32_t difficulty);
