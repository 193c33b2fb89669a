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
// neither exists.
//
// CreateScreens makes, in this order, the cameras, the controllers and the
// screens ("GameScreen" with its form, then the overlay's "SubtitleScreen"
// with the overlay form, then the dialogs' screens and their forms: the
// pause dialog, the lag vote, the message box and the options pop-up, whose
// form the front end's library makes through the maker the application
// registers, SetOptionsPopupMaker); DestroyScreens takes the screens down
// first, then the controllers, then the cameras.
//
// Intel events (a mission script's line of speech): queued, played one at a
// time from "Data:Sound/<folder>/<text id>" (the folder "speech/nis/" when
// none is given), or, without a sound, for a time estimated from the number
// of words, from "data:game/nislet.lua" (read as a data file). A folder
// that would leave "Data:Sound/" (a "..", a ':' of an alias or drive, a
// leading slash) or is too long plays no sound. While one plays, the
// effects level is "Speech_GlobalSFXVolume" when the file sets it, and
// what it was before once the line ends. A line queued in the normal layout
// goes to the rules' game UI when it shows intel lines itself; every other
// line shows on the overlay (GameOverlayForm::BeginSpeech, with the unit
// that speaks, until EndSpeech).
//
// The game screen's notices (a cinematic started or ended, focus lost,
// input locked or free) go to the rules' game UI. Skipping a mission event
// with escape asks the mission-script system, which has no running events
// to skip nor a skipping state yet: those hooks stay empty until it does.
// Main thread only.
#include "Engine/Loc/LocString.h"
#include "Engine/Sound/SoundTypes.h"
#include "Src/GameObj/GUI/GameScreen.h"
#include "Src/GameObj/GameUIHolder.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>

class GameUIInterface;
class CameraCL;
class ContextOrder;
class SelectionCL;
class SelectionUIHooksImp;
class CameraFollowEntity;
class CameraGamePan;
class GameLoadScreenForm;
class GameOverlayForm;
class GameScreen;
class BasicMessageBox;
class PauseDialogForm;
class PlayerLagForm;

// A pop-up of the game's screens whose form lives in a library above this
// one (the options pop-up): made with the dialogs, deleted before them.
class GameUIPopup {
public:
    virtual ~GameUIPopup() = default;
    // The pause dialog opens it over the running game (and then activates
    // its screen).
    virtual void OpenInGame() = 0;
};

// The load and save pop-up of the game's screens, made like the options
// pop-up: list 0 single-player, 1 multiplayer saved games. The save pop-up
// calls `closed` after a successful save.
class GameUILoadSavePopup {
public:
    virtual ~GameUILoadSavePopup() = default;
    virtual void ShowLoad(int32_t list) = 0;
    virtual void ShowSave(int32_t list, std::function<void()> closed) = 0;
};

// How long a line of speech without a sound stays up.
struct SpeechTiming {
    // The longest time a line or a word may be given (an hour); the file's
    // values lie between 0 and this.
    static constexpr float kMaxSpeechSeconds = 3600.0f;
    float minSpeechTime = 2.5f;
    float maxSpeechTime = 14.0f;
    float secsPerWord = 0.35f;
    // The largest float: no volume is set while speech plays.
    float globalSfxVolume = std::numeric_limits<float>::max();

    bool HasGlobalSfxVolume() const { return globalSfxVolume != std::numeric_limits<float>::max(); }
};

struct IntelEvent {
    std::string portrait;
    int32_t textId = 0;
    std::string folder;
    uint32_t entityId = 0; // 0: none
    bool offerToMod = false;
};

class GameUI final : public GameUIHolder {
public:
    static constexpr const char* kSpeechTimingFile = "data:game/nislet.lua";
    static constexpr int32_t kNoEndFrame = std::numeric_limits<int32_t>::max();
    // The longest sound folder an intel event may name.
    static constexpr size_t kMaxIntelFolderLength = 128;
    // Screens made after the game screen, for the overlay and the dialogs.
    static constexpr const char* kSubtitleScreenName = "SubtitleScreen";
    static constexpr const char* kPauseDialogName = "PauseDialog";
    static constexpr const char* kPlayerLagName = "PlayerLag";
    static constexpr const char* kMessageBoxName = "MessageBox";
    static constexpr const char* kLoadGamePopupName = "LoadGamePopup";
    static constexpr const char* kOptionsPopupName = "OptionsPopup";

    // Makes the options pop-up's form once its screen is loaded; empty (the
    // default): the pop-up's screen has no form.
    using PopupMaker = std::function<std::unique_ptr<GameUIPopup>()>;
    static void SetOptionsPopupMaker(PopupMaker maker);
    // The same for the load and save pop-up ("LoadGamePopup").
    using LoadSavePopupMaker = std::function<std::unique_ptr<GameUILoadSavePopup>()>;
    static void SetLoadSavePopupMaker(LoadSavePopupMaker maker);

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
    // The dialogs, from CreateScreens to DestroyScreens (null otherwise).
    PauseDialogForm* GetPauseDialog() const { return m_pauseDialog.get(); }
    PlayerLagForm* GetPlayerLagForm() const { return m_playerLag.get(); }
    GameUIPopup* GetOptionsPopup() const { return m_optionsPopup.get(); }
    GameUILoadSavePopup* GetLoadSavePopup() const { return m_loadSavePopup.get(); }
    UIMessageBox* GetMessageBox() const override;
    GameScreen* GetScreen() const { return m_gameScreen.get(); }
    // The overlay on "SubtitleScreen", from CreateScreens to DestroyScreens.
    GameOverlayForm* GetOverlay() const { return m_overlay.get(); }
    CameraCL* GetCameraCL() const { return m_cameraCL.get(); }
    // Owned by the camera manager; null without cameras.
    CameraGamePan* GetCameraGamePan() const { return m_gamePan; }
    CameraFollowEntity* GetCameraFollowEntity() const { return m_follow; }
    // The game camera's file for a "cameradetail" setting (absent: -1).
    static const char* CameraFileFor(int cameraDetail);

    // Defaults for what is missing; a file that does not load changes nothing.
    static SpeechTiming LoadSpeechTiming(const char* path);
    static float EstimateSpeechTime(const std::u16string& text, const SpeechTiming& timing);
    // The intel event's sound path, or nothing when the folder is refused.
    static std::optional<std::string> IntelSoundPath(const std::string& folder, int32_t textId);
    // The speech loader: the sound of one speech id from a sound folder
    // ("" for "speech/nis/") as a reference of the caller's own, which
    // keeps the sound library knowing it. Empty when the folder is refused,
    // the library reads no sound data or there is no such sound.
    se::SoundPatchRef LoadSpeechSound(int32_t textId, const std::string& folder) const;
    const SpeechTiming& GetSpeechTiming() const { return m_speechTiming; }
    void SetSpeechTiming(const SpeechTiming& timing) { m_speechTiming = timing; }

    // entityId 0: none.
    void QueueIntelEvent(const std::string& portrait, int32_t textId, const std::string& folder, uint32_t entityId);
    bool IsIntelEventQueued(int32_t textId) const;
    bool IsIntelEventPlaying() const { return !m_intelQueue.empty(); }
    void StopIntelEvents();
    size_t GetIntelEventCount() const { return m_intelQueue.size(); }
    int32_t GetIntelEndFrame() const { return m_intelEndFrame; }
    // The line shown for the playing event (empty when none): the overlay
    // shows it unless the rules do.
    const LocString& GetIntelText() const { return m_intelText; }
    // The world's frame and frames per second the intel timer counts in;
    // by default the running world's and the game's simulation rate.
    void SetIntelClock(std::function<int32_t()> frame, std::function<float()> framesPerSecond);

    // The rules' game UI that the screen's notices and the intel lines go
    // to (not owned; outlives its use); null, the default, is the loaded
    // mod's.
    void SetRulesUI(GameUIInterface* rules) { m_rulesUI = rules; }
    GameUIInterface* GetRulesUI() const;

    // What CreateScreens and DestroyScreens make and take down, in order
    // ("cameras", "controllers", "screen <name>", and "-" before each for
    // the teardown); for tests.
    static void SetLifecycleObserver(std::function<void(const std::string&)> observer);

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
    MinimapPingTarget* GetMinimapPings() const override;
    void* GetCameraController() const override;
    // The rules take it as the SelectionInterface.
    void* GetSelectionController() const override;
    void ClearSelection() override;
    SelectionCL* GetSelectionCL() const { return m_selection.get(); }
    ContextOrder* GetContextOrder() const { return m_contextOrder.get(); }

private:
    void CreateCameras();
    void CreateControllers();
    GameScreen::Hooks MakeScreenHooks();
    void CreateDialogs();
    void DestroyDialogs();
    void DestroyControllers();
    void DestroyCameras();
    void CreateOverlay();
    void PlayFirstIntelEvent();
    void FinishIntelEvent(bool stopAll);
    int32_t IntelFrame() const;

    std::function<void()> m_onStartButton;
    GameObjChat* m_chat = nullptr; // not owned; handed to each game screen
    std::unique_ptr<GameScreen> m_gameScreen;
    std::unique_ptr<GameOverlayForm> m_overlay;
    std::unique_ptr<GameLoadScreenForm> m_loadScreen;
    std::unique_ptr<PauseDialogForm> m_pauseDialog;
    std::unique_ptr<PlayerLagForm> m_playerLag;
    std::unique_ptr<BasicMessageBox> m_messageBox;
    std::unique_ptr<GameUIPopup> m_optionsPopup;
    std::unique_ptr<GameUILoadSavePopup> m_loadSavePopup;
    std::unique_ptr<CameraCL> m_cameraCL;
    std::unique_ptr<SelectionUIHooksImp> m_selectionHooks;
    std::unique_ptr<SelectionCL> m_selection;
    std::unique_ptr<ContextOrder> m_contextOrder;
    CameraGamePan* m_gamePan = nullptr;     // owned by the camera manager
    CameraFollowEntity* m_follow = nullptr; // owned by the camera manager
    SpeechTiming m_speechTiming;
    std::deque<std::shared_ptr<IntelEvent>> m_intelQueue;
    se::ChannelHandle m_intelChannel = se::ChannelHandle::Invalid;
    int32_t m_intelEndFrame = kNoEndFrame;
    LocString m_intelText;
    std::function<int32_t()> m_intelFrame;
    std::function<float()> m_intelFramesPerSecond;
    // The shown event's line went to the rules, which hide it again.
    bool m_intelShownByRules = false;
    // The effects level before the speech's own was set ("Speech_GlobalSFXVolume").
    std::optional<float> m_effectsLevelBeforeSpeech;
    GameUIInterface* m_rulesUI = nullptr; // not owned; null: the loaded mod's
};
