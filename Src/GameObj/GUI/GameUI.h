#pragma once
// The running game's holder of the in-game user interface (GameUIHolder):
// it loads and unloads the widget-library screens of a match and keeps
// their forms: the load screen (GameLoadScreenForm on "GameLoadScreen")
// while the game loads, and from the "UI" start-up step to the end of the
// game the game screen (GameScreen on "GameScreen").
//
// The application registers a factory of it with GameUIHolder::SetFactory
// once the widget library is up; the game object makes one per game and
// deletes it at the end. The start callback given at construction is what
// the load screen's start button calls.
//
// This first version has no overlay, dialogs, cameras or controllers: the
// camera and selection controllers are null. Main thread only.
#include "Src/GameObj/GameUIHolder.h"

#include <functional>
#include <memory>

class GameLoadScreenForm;
class GameScreen;

class GameUI final : public GameUIHolder {
public:
    explicit GameUI(std::function<void()> onStartButton);
    ~GameUI() override;
    GameUI(const GameUI&) = delete;
    GameUI& operator=(const GameUI&) = delete;

    // Loads "GameLoadScreen" (when not loaded), makes its form and activates
    // it with activation type 1, flushing the screen manager after each.
    void ShowLoadScreen();
    // Deactivates "GameLoadScreen", flushes and deletes the form; nothing
    // without one.
    void HideLoadScreen();
    // Loads "GameScreen" and makes the game screen (any previous one is
    // destroyed first).
    void CreateScreens();
    // Deactivates all screens, deletes the forms and unloads every screen.
    void DestroyScreens();

    GameLoadScreenForm* GetLoadScreen() const { return m_loadScreen.get(); }
    GameScreen* GetScreen() const { return m_gameScreen.get(); }

    // GameUIHolder.
    void CreateLoadScreen() override { ShowLoadScreen(); }
    void CloseLoadScreen() override { HideLoadScreen(); }
    void SetLoadProgress(float fraction) override;
    void ShowLoadWaitingText() override;
    void ShowLoadStartButton() override;
    void CreateGameScreens() override { CreateScreens(); }
    void DestroyGameScreens() override { DestroyScreens(); }
    void Update(bool active, float dt) override;
    void ShowStatusMessage(uint32_t locId) override;
    bool RemoveStatusMessage(uint32_t locId) override;
    void ClearStatusMessage() override;
    void ShowStatusText(const std::u16string& text) override;
    void ShowStatusLines(uint32_t line1, uint32_t line2, uint32_t line3) override;
    void SetObserverMode(bool on) override;
    void ReleaseWorldViewLock() override;
    void SetChat(GameObjChat* chat) override;
    bool HasGameScreen() const override { return m_gameScreen != nullptr; }
    void* GetGameScreen() const override { return m_gameScreen.get(); }
    void* GetCameraController() const override { return nullptr; }
    void* GetSelectionController() const override { return nullptr; }

private:
    std::function<void()> m_onStartButton;
    GameObjChat* m_chat = nullptr; // not owned; handed to each game screen
    std::unique_ptr<GameScreen> m_gameScreen;
    std::unique_ptr<GameLoadScreenForm> m_loadScreen;
};
