#pragma once
// The campaign's own menu, "MetaMapMainMenu": a new campaign (difficulty, the opening movie unless "nomovies",
// then the race selection), continue the campaign in progress or the newest
// save, load, save, or back to the front end's main menu. Leaving a
// campaign that was not saved since the menu was entered, or starting anew
// over one, asks first whether to save.
//
// Every button leaves through the movie's exit animation (MetaMapBase).
// The save and load dialog opens over the menu, which stays active and is
// entered again (its buttons refreshed) when the dialog closes without a
// result. A campaign save that cannot be loaded says so and the menu stays;
// the campaign is not left half loaded.
//
// Registered with the screen manager: it binds in OnCreate and its
// destructor unbinds and unloads its screen. Main thread only.
#include <cstdint>
#include <string>

#include "Engine/UI/SwfWidget.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/MetaMapBase.h"

class MetaMapMainMenu final : public MetaMapBase {
public:
    static constexpr const char* kScreenName = "MetaMapMainMenu";
    static constexpr const char* kPresence = "Campaign Menu";
    static constexpr uint32_t kSaveBeforeLeaving = 1665010;
    static constexpr uint32_t kSaveBeforeNew = 1665011;
    static constexpr uint32_t kLoadFailed = 1824;

    MetaMapMainMenu();
    ~MetaMapMainMenu() override;

    void OnCreate(UI::Screen* screen) override;

    const std::string& GetContinueFile() const { return m_continueFile; }
    bool IsUnsaved() const { return m_unsaved; }

private:
    void OnActivate(bool active);
    void SendContinueState();
    void SendLoadState();
    void Exit(Action action);

    void OnBack();
    void OnNewCampaign();
    void OnContinue();
    void OnLoadCampaign();
    void OnSaveCampaign();

    void LeaveToFrontEnd();
    void StartNewCampaign();
    void StartRaceSelection();
    void LoadCampaignFile();

    UI::SwfWidget m_swf;
    std::string m_continueFile;
    std::string m_loadFile;
    bool m_unsaved = false;
};
