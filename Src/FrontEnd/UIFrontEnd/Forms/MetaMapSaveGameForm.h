#pragma once
// The campaign map's file dialog, "MetaMapSaveGame": it saves the campaign
// under a name, or loads or deletes a campaign save. ShowCampaignSaveScreen
// and ShowCampaignLoadScreen open it over the asking screen; it always
// closes through the movie's exit animation, after which the completion
// hears whether something was saved (or chosen to load: the chosen file is
// the text custom data of "MetaMapMainMenu"). A save under the name of an
// existing one asks first and then writes over it; a save that fails says
// so and keeps the dialog open.
//
// Registered with the screen manager: it binds in OnCreate and its
// destructor unbinds and unloads its screen. Main thread only.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "Engine/UI/SwfWidget.h"
#include "Engine/UI/Widget.h"
#include "Src/FrontEnd/UIFrontEnd/ScreenHelpers.h"

struct SaveGameEntry;

class MetaMapLoadSave final : public ScreenImpl {
public:
    static constexpr const char* kScreenName = "MetaMapSaveGame";
    static constexpr size_t kMaxNameCharacters = 24;
    static constexpr uint32_t kDeleteQuestion = 23114;
    static constexpr uint32_t kOverwriteQuestion = 23116;
    static constexpr uint32_t kSaveFailed = 1952;
    using Completion = std::function<void(bool done)>;

    MetaMapLoadSave() = default;
    ~MetaMapLoadSave() override;

    void OnCreate(UI::Screen* screen) override;
    // What the next showing does and whom it tells.
    void Setup(bool loadMode, Completion completion);
    bool IsLoadMode() const { return m_loadMode; }

private:
    void OnActivate(bool active);
    void OnTextPanelEntered();
    void OnUpdate();
    void SendDeleteState();
    void OnCancel();
    void OnLoad();
    void OnSave();
    void Store(bool replace);
    void OnDelete();
    void Close(bool done);
    void OnExitEnd();
    void CopySelectionToName(int32_t index);

    UI::EditText m_name;
    UI::SwfWidget m_swf;
    UI::TextListBox m_saves;
    bool m_loadMode = false;
    bool m_done = false;
    bool m_loadReady = false;
    bool m_saveReady = false;
    bool m_deleteReady = false;
    Completion m_completion;
};

// Open the dialog for saving or for loading. False, with a
// "CAMPAIGN SCREEN --" warning, when there is no such screen; the
// completion then runs at once with false, so the caller is not left
// waiting.
bool ShowCampaignSaveScreen(MetaMapLoadSave::Completion completion);
bool ShowCampaignLoadScreen(MetaMapLoadSave::Completion completion);

// The campaign-map saves, newest first (none without an application).
std::vector<SaveGameEntry> ListCampaignMapSaves();
