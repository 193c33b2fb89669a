#pragma once
// The in-game user interface as the game object sees it: the load screen,
// the in-game screens and their controllers. The in-game screen library
// sits above the game object, so it implements this interface and the
// application registers its factory; without one a game runs with no user
// interface (headless tools and tests).
#include <cstdint>
#include <functional>
#include <memory>

class GameUIHolder {
public:
    virtual ~GameUIHolder() = default;
    virtual void CreateLoadScreen() = 0;
    virtual void CloseLoadScreen() = 0;
    virtual void SetLoadProgress(float fraction) = 0;
    virtual void ShowLoadWaitingText() = 0;
    virtual void ShowLoadStartButton() = 0;
    virtual void CreateGameScreens() = 0;
    virtual void DestroyGameScreens() = 0;
    virtual void Update(bool active, float dt) = 0;
    virtual void ShowStatusMessage(uint32_t locId) = 0;
    virtual void ClearStatusMessage() = 0;
    virtual bool HasGameScreen() const = 0;
    virtual void* GetGameScreen() const = 0;
    virtual void* GetCameraController() const = 0;
    virtual void* GetSelectionController() const = 0;

    using Factory = std::function<std::unique_ptr<GameUIHolder>(std::function<void()> onStartButton)>;
    static void SetFactory(Factory factory);
    static std::unique_ptr<GameUIHolder> Create(std::function<void()> onStartButton);
};
