#pragma once
// The in-game user interface as the game object sees it: the holder of a
// running game's screens (the load screen, the game screen and the others)
// and of its camera and selection controllers. The game object makes one
// per game (Create) when the game starts and deletes it when the game ends.
//
// The in-game screen lies above the game object, so the game object knows
// only this interface: the application registers the real holder's factory
// (SetFactory) once the widget library is up and clears it when the widget
// library goes. Without a registered factory Create gives null, and the
// game runs without screens.
//
// The objects handed out through void* (the game screen, the camera and
// selection controllers) belong to the holder and are opaque here; they
// are null while they do not exist. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class GameObjChat;
class MinimapPingTarget;
class UIMessageBox;

class GameUIHolder {
public:
    virtual ~GameUIHolder() = default;

    // Creates and activates the load screen "GameLoadScreen" (replacing one
    // still open).
    virtual void CreateLoadScreen() = 0;
    // Deactivates and deletes it; nothing without one.
    virtual void CloseLoadScreen() = 0;
    // Load progress, 0 to 1 (clamped); nothing without a load screen.
    virtual void SetLoadProgress(float fraction) = 0;
    // The load screen's message becomes the waiting text (string 1860).
    virtual void ShowLoadWaitingText() = 0;
    // Offers the start: the start button is shown and enabled, progress and
    // message hidden, the cursor shown and the load screen's sound stopped.
    // Pressing the button calls the holder's onStartButton callback.
    virtual void ShowLoadStartButton() = 0;

    // The in-game screens, among them the game screen "GameScreen".
    virtual void CreateGameScreens() = 0;
    virtual void DestroyGameScreens() = 0;
    // Once a frame, after the simulation step.
    virtual void Update(bool active, float dt) = 0;

    // The game screen's centred status text: the localised string of the id
    // (nothing without a game screen).
    virtual void ShowStatusMessage(uint32_t locId) = 0;
    // Takes the status text of the id away again (the one shown first with
    // that text); false when it is not shown. A holder without status
    // texts of its own shows none, so it answers false.
    virtual bool RemoveStatusMessage(uint32_t locId)
    {
        (void)locId;
        return false;
    }
    // Takes every status text away.
    virtual void ClearStatusMessage() = 0;
    // A status text given as text (a result the rules wrote).
    virtual void ShowStatusText(const std::u16string& text) { (void)text; }
    // A three-line status of localised strings (a drop's explanation).
    virtual void ShowStatusLines(uint32_t line1, uint32_t line2, uint32_t line3)
    {
        (void)line1;
        (void)line2;
        (void)line3;
    }
    // The overlay's observer mode: the user watches and commands nothing.
    virtual void SetObserverMode(bool on) { (void)on; }
    // Releases one level of the game screen's world-view lock (never below
    // none).
    virtual void ReleaseWorldViewLock() {}
    // Empties the selection of the selection controller.
    virtual void ClearSelection() {}
    // The game's chat, for the game screen's chat panel (not owned; null
    // takes it away, which the game does before it deletes the chat).
    virtual void SetChat(GameObjChat* chat) { (void)chat; }

    // The game screen's minimap, which shows the scripts' pings; null
    // without one.
    virtual MinimapPingTarget* GetMinimapPings() const { return nullptr; }
    // The in-game question box (GetMessageBox of the front end finds it
    // here while no front-end box exists); null without one.
    virtual UIMessageBox* GetMessageBox() const { return nullptr; }

    virtual bool HasGameScreen() const = 0;
    virtual void* GetGameScreen() const = 0;
    virtual void* GetCameraController() const = 0;
    virtual void* GetSelectionController() const = 0;

    using Factory = std::function<std::unique_ptr<GameUIHolder>(std::function<void()> onStartButton)>;
    // The application registers the real holder; an empty factory clears it.
    static void SetFactory(Factory factory);
    // A new holder whose start button calls `onStartButton`; null without a
    // factory.
    static std::unique_ptr<GameUIHolder> Create(std::function<void()> onStartButton);
};
