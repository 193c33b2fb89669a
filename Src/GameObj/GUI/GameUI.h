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
// With the game screen come the player's cameras: the game camera
// (CameraGamePan, 100) from "DATA:Camera_High.lua", or "DATA:Camera_Low.lua"
// when Local.ini's "cameradetail" is 0, with the profile's "Controls"
// settings, and the follow input (CameraFollowEntity, 150), both added to
// the camera manager, with the cinematic camera (CameraNISManager); and the client camera (CameraCL) over them, set on
// the running world at the origin, which the rules drive as the camera
// controller (a CameraInterface). Without a camera manager (tools, tests
// that make none) there are no cameras and the controller is null.
//
// With the cameras come the selection controller (SelectionCL, with the
// rules' entity filter) and the context order over it; without cameras
// neither exists. This version has no overlay or dialogs yet. Main thread
// only.
#include "Src/GameObj/GameUIHolder.h"

#include <functional>
#include <memory>

class CameraCL;
class ContextOrder;
class SelectionCL;
class SelectionUIHooksImp;
class CameraFollowEntity;
class CameraGamePan;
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
    CameraCL* GetCameraCL() const { return m_cameraCL.get(); }
    // Owned by the camera manager; null without cameras.
    CameraGamePan* GetCameraGamePan() const { return m_gamePan; }
    CameraFollowEntity* GetCameraFollowEntity() const { return m_follow; }
    // The game camera's file for a "cameradetail" setting (absent: -1).
    static const char* CameraFileFor(int cameraDetail);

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
    void* GetCameraController() const override;
    // The rules take it as the SelectionInterface.
    void* GetSelectionController() const override;
    void ClearSelection() override;
    SelectionCL* GetSelectionCL() const { return m_selection.get(); }
    ContextOrder* GetContextOrder() const { return m_contextOrder.get(); }

private:
    void CreateCameras();
    void DestroyCameras();

    std::function<void()> m_onStartButton;
    GameObjChat* m_chat = nullptr; // not owned; handed to each game screen
    std::unique_ptr<GameScreen> m_gameScreen;
    std::unique_ptr<GameLoadScreenForm> m_loadScreen;
    std::unique_ptr<CameraCL> m_cameraCL;
    std::unique_ptr<SelectionUIHooksImp> m_selectionHooks;
    std::unique_ptr<SelectionCL> m_selection;
    std::unique_ptr<ContextOrder> m_contextOrder;
    CameraGamePan* m_gamePan = nullptr;     // owned by the camera manager
    CameraFollowEntity* m_follow = nullptr; // owned by the camera manager
};
