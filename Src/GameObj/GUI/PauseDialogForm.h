#pragma once
// The pause dialog ("PauseDialog"): save, load, options, resume, quit, exit
// and restart while a game runs. The game screen opens it (ShowPauseDialog
// activates the screen); Enter, Escape, F10 or Resume close it.
//
// What the dialog offers depends on the game, decided afresh at each
// opening:
//   game                            restart  load  pauses
//   playback or campaign battle        no     yes   yes
//   single-player mission, skirmish    yes    yes   yes
//   multiplayer                        no     no    no (the game runs on)
// Save is offered whenever the game can ever be saved; a save asked for
// while a mission-script event runs shows the message box instead (title
// 22240, text 22241, Ok). A button that is not offered is hidden and
// disabled. The dialog resumes on closing only a game it paused itself.
//
// The decisions behind the buttons belong to the running game: the form
// reaches it only through the hooks, which GameUI fills from the running
// game (an empty hook does nothing, or answers "no" / type 0). Main thread
// only.
#include "Engine/Plat/Input.h"
#include "Engine/UI/Widget.h"

#include <cstdint>
#include <functional>

namespace UI {
class Screen;
}

class PauseDialogForm {
public:
    static constexpr const char* kScreenName = "PauseDialog";
    static constexpr uint32_t kSaveBusyTitle = 22240;
    static constexpr uint32_t kSaveBusyText = 22241;
    // Message-box button mask of the Ok button.
    static constexpr int32_t kButtonOk = 4;
    // GameObj::CanSave's answers the form looks at.
    static constexpr int32_t kSaveNotNow = 1;
    static constexpr int32_t kSaveNever = 2;

    struct Hooks {
        std::function<int32_t()> gameType; // 1 mission, 2 skirmish, 3 multiplayer
        std::function<bool()> isPlayback;
        std::function<bool()> isCampaignBattle;
        std::function<int32_t()> savePermission; // 0 allowed, 1 not now, 2 never
        std::function<void(bool pause)> setPausedByDialog;
        std::function<void(bool show)> showCursor;
        std::function<void(uint32_t title, uint32_t text, int32_t buttons)> showMessage;
        // list 0 single-player, 1 multiplayer; the save pop-up calls
        // `closed` when it closes.
        std::function<void(int32_t list, std::function<void()> closed)> openSave;
        std::function<void(int32_t list)> openLoad;
        // Marks the options pop-up as opened in game ("OptionsPopup" is
        // activated after it).
        std::function<void()> openOptions;
        std::function<void()> requestQuit;
        std::function<void()> requestExit;
        std::function<void()> requestRestart;
    };

    // Binds the buttons and handlers on the loaded screen (not owned).
    PauseDialogForm(UI::Screen* screen, Hooks hooks);
    // Unbinds everything of the screen while it is still loaded.
    ~PauseDialogForm();
    PauseDialogForm(const PauseDialogForm&) = delete;
    PauseDialogForm& operator=(const PauseDialogForm&) = delete;

    bool IsPausedByDialog() const { return m_pausedByDialog; }

    void OnActivate(bool active);
    bool OnInput(const Plat::InputEvent& event);
    void OnSave();
    void OnSaveClosed();
    void OnLoad();
    void OnOptions();
    void OnResume();
    void OnQuit();
    void OnExit();
    void OnRestart();

private:
    int32_t GameType() const { return m_hooks.gameType ? m_hooks.gameType() : 0; }
    bool IsPlayback() const { return m_hooks.isPlayback && m_hooks.isPlayback(); }
    int32_t SavePermission() const { return m_hooks.savePermission ? m_hooks.savePermission() : kSaveNever; }

    UI::Screen* m_screen;
    Hooks m_hooks;
    UI::Button m_btnSave;
    UI::Button m_btnLoad;
    UI::Button m_btnGameOptions;
    UI::Button m_btnResume;
    UI::Button m_btnQuit;
    UI::Button m_btnExit;
    UI::Button m_btnRestart;
    bool m_pausedByDialog = false;
};
