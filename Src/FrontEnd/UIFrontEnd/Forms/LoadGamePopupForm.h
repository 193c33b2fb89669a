#pragma once
// The load and save popup ("LoadGamePopup", entry 59 of the front end's
// table; the in-game screen owns another): lists the saved games or the
// recorded games of one kind, loads or plays back the chosen one, saves
// the running game or the last recording under a typed name, and deletes.
//
// Kinds: 0 campaign saved games ("Campaign:"), 1 skirmish and multiplayer
// saved games ("Player:Multiplayer/SaveGames/"), 2 recorded games (the
// playback folder, newest first, never the temporary recording). While a
// campaign-map game runs (the game description's campaign-battle flag,
// read at each opening) kinds 0 and 1 list the campaign-map saves of the
// single-player save folder instead.
//
// Saving under the name of a listed entry (exact, case-sensitive) asks
// first; the application writes the new file completely before the old
// one goes, so a failed save keeps the old (a failed overwrite is told on
// the popup's next frame, once the question box has closed). Delete asks
// first. The form
// never closes itself after a load or a save: the application's
// transition or the opener's callback does. The application's part goes
// through ApplicationServices; without one nothing is loaded, saved or
// listed from it. Main thread only.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Plat/Input.h"
#include "Engine/UI/Widget.h"
#include "Src/FrontEnd/UIFrontEnd/FrontEndForm.h"

class GameUILoadSavePopup;

class LoadSaveForm final : public FrontEndForm {
public:
    static constexpr const char* kScreenName = "LoadGamePopup";
    static constexpr const char* kCampaignFolder = "Campaign:";
    static constexpr const char* kMultiplayerFolder = "Player:Multiplayer/SaveGames/";
    static constexpr const char* kSinglePlayerFolder = "Player:Singleplayer/SaveGames/";
    static constexpr size_t kMaxNameCharacters = 24;
    // Localised texts of the questions and the failure messages.
    static constexpr uint32_t kDeleteTitle = 23113;
    static constexpr uint32_t kDeleteText = 23114;
    static constexpr uint32_t kOverwriteTitle = 23115;
    static constexpr uint32_t kOverwriteText = 23116;
    static constexpr uint32_t kSaveFailedTitle = 1950;
    static constexpr uint32_t kRecordingFailedText = 1951;
    static constexpr uint32_t kSaveFailedText = 1952;

    enum Mode : int32_t { Mode_Load = 0, Mode_Save = 1 };
    enum Kind : int32_t { Kind_Campaign = 0, Kind_Skirmish = 1, Kind_Recorded = 2 };

    // Called after a successful save with the kind and the written path.
    using SavedCallback = std::function<void(int32_t kind, const std::string& path)>;

    // Makes the screen exist (its screen file when there is one) and binds.
    LoadSaveForm();
    // Unbinds the screen's handlers and unloads it.
    ~LoadSaveForm() override;

    void ShowLoad(int32_t kind);
    void ShowSave(int32_t kind, SavedCallback saved);

    void Fill(int32_t mode, int32_t kind, bool campaignMap);
    void UpdateWidgets();
    void OnLoad();
    void OnSave();
    void DoSave(int32_t answer, bool overwrite);
    void OnDelete();
    void OnDeleteAnswer(int32_t answer, int32_t index);
    // The entry of the current source whose display name is `name`
    // exactly: its path (see the .cpp for each source's form).
    bool FindExisting(const std::u16string& name, std::string& path) const;

    void OnActivate(bool active);
    bool OnInput(const Plat::InputEvent& event);
    // Each frame while shown: tells a failed overwrite (see DoSave).
    void OnUpdate();

    int32_t GetMode() const { return m_mode; }
    int32_t GetKind() const { return m_kind; }
    bool IsCampaignMap() const { return m_campaignMap; }
    // The key of each row: a file name, or a recording's path.
    const std::vector<std::string>& GetKeys() const { return m_keys; }

private:
    struct Entry {
        std::string key;
        std::u16string text;
        std::string path; // what FindExisting gives
    };
    std::vector<Entry> List(bool sorted) const;
    void OnSelChanged(int32_t index);
    void OnItemActivated(int32_t index);
    void OnEditComplete(bool cancelled, const std::u16string& text);
    void OnRadioClicked(int32_t kind, bool checked);
    // Shows the failed save's message, on the next frame when `fromQuestion`.
    void TellFailure(uint32_t text, bool fromQuestion);
    void AskAndThen(uint32_t title, uint32_t text, std::function<void(int32_t)> answer);

    UI::Button m_load;
    UI::Button m_save;
    UI::Button m_delete;
    UI::Button m_cancel;
    UI::EditText m_name;
    UI::TextListBox m_games;
    UI::RadioButton m_radioSkirmish;
    UI::RadioButton m_radioRecorded;
    UI::GenericWidget m_grpSaveRecorded;
    UI::GenericWidget m_grpLoadRecorded;
    UI::GenericWidget m_grpSaveSP;
    UI::GenericWidget m_grpLoadSP;
    UI::GenericWidget m_grpSaveSkirmish;
    UI::GenericWidget m_grpLoadSkirmish;
    UI::GenericWidget m_grpSave;
    UI::GenericWidget m_grpLoad;
    int32_t m_mode = Mode_Load;
    int32_t m_kind = Kind_Campaign;
    bool m_campaignMap = false;
    SavedCallback m_saved;
    // The message of a failed save asked from the question box's answer:
    // the box closes after its answer, so it is shown on the next frame.
    uint32_t m_pendingFailure = 0;
    std::vector<std::string> m_keys;
};

// The in-game screen's own load and save popup, for
// GameUI::SetLoadSavePopupMaker: list 0 single-player, 1 multiplayer.
std::unique_ptr<GameUILoadSavePopup> MakeInGameLoadSavePopup();

// The menus' way to the popup: the front end's own popup (its table's
// entry) shown for loading games of that kind; nothing without a menu
// front end or its popup.
void ShowFrontEndLoadPopup(int32_t kind);
