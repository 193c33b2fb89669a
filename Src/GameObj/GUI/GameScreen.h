#pragma once
// The game screen: the widget-library screen "GameScreen" on which the game
// rules build their HUD while a match runs (UIInterface), with the world
// view, the HUD panel, the chat, three status lines and the build number.
//
// Layouts (SetMode): 0 normal; 1 HUD hidden, the world view fills the
// screen; 2 cinematic, the world view glides over `duration` seconds from
// its normal rectangle into the letterbox (the largest 1.7:1 band inside a
// 4:3 area centred in the window) with the HUD hidden and, unless the
// letterbox keeps input, one input lock held until the layout goes back to
// 0 (which glides back).
//
// Input locks nest (DisableInput): the first lock puts the world view into
// its disabled input mode (1 cancels every input state, 2 keeps the
// selection's) and disables the HUD panel; the last release undoes that.
// The count never goes below zero. `IsInputLocked` is the flag of the last
// call only: a release clears it though locks remain, so wheel events reach
// the world view again.
//
// Status texts form a stack: showing one pushes it and shows it on line 1
// ("txtSystemMessage") with lines 2 and 3 ("txtSystemMessage2",
// "txtSystemMessage3") emptied; removing one takes the first equal entry
// out and shows the new last one. The lines are visible exactly while the
// stack is not empty, except while the script's "message_hide" holds them
// (a count that "message_show" lowers; showing them again does not wait
// for zero).
//
// Input (the screen's input handler): the escape, pause and alt+f4 keys
// first; then, outside the cinematic layout and while input is not
// locked, the chat's keys (ChatWidget::HandleKey); then the keys the world
// view always takes; then, in the normal
// layout with input not locked, wheel events go to the world view at its
// centre, unless the main minimap under the cursor takes them first.
//
// The screen owns the two minimaps (MiniMap.h): the main one over the
// world view, which the rules bind (BindMinimap), and its follower, which
// draws no view area. The main one is shown and hidden with the HUD panel,
// takes picks in targeting mode while an entity pick runs, ages its pings
// every frame and ends its drags when the screen loses the top.
//
// The world view (SimVisWidget) lives with the screen: its render handlers
// are added to the simulation visuals when the screen is made (when they
// exist) and removed when it is deleted. Until the rules' HUD names the
// widget it draws into (BindWorldView), it is bound to "WorldView". The
// rules' picks run in the world view's state machine (once the holder has
// attached the game's controllers), their callbacks called with the data
// of UIInterface.h; the input locks set its input mode.
//
// What the screen needs of the running game, the rules' HUD and the intel
// events comes through Hooks (GameUI fills them); an empty hook does
// nothing and asks for false or zero. Made and deleted by GameUI. Main
// thread only.
#include "Engine/Loc/LocString.h"
#include "Engine/UI/Rect.h"
#include "Mods/ModApi/UIInterface.h"
#include "Src/GameObj/GUI/SimVisWidget.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class ChatWidget;
class MiniMap;
class GameObjChat;

namespace Plat {
struct InputEvent;
}
namespace UI {
class Screen;
}

class GameScreen final : public UIInterface {
public:
    static constexpr const char* kScreenName = "GameScreen";
    // The world view's widget before the HUD binds one.
    static constexpr const char* kDefaultWorldViewName = "WorldView";
    // The screen makes the animator camera path with it, at this camera
    // priority, and removes it when it goes.
    static constexpr int32_t kAnimatorCameraPathPriority = 200;
    static constexpr float kDefaultTransitionSeconds = 2.0f;
    // World-view input modes while input is locked.
    static constexpr int32_t kWorldViewInputNormal = 0;
    static constexpr int32_t kWorldViewInputCancelAll = 1;
    static constexpr int32_t kWorldViewInputKeepSelection = 2;
    // Keys that always go to the world view, whatever the layout or lock.
    static constexpr int32_t kWorldViewKeyFirst = 179;
    static constexpr int32_t kWorldViewKeyLast = 182;

    struct Hooks {
        // The running game.
        std::function<bool()> isGamePaused;
        std::function<void(bool)> setPaused; // a dialog's pause: none in a network session
        std::function<void(Player*)> setLocalPlayer;
        std::function<void(float)> setSimRate;
        std::function<float()> getSimRate;
        std::function<void()> requestExit; // quit after confirmation
        std::function<void(bool)> setSelectionKeepOnEmpty;
        // Mission scripts and intel events.
        std::function<bool()> isIntelEventPlaying;
        std::function<void()> stopIntelEvents;
        std::function<bool()> isMissionEventRunning;
        std::function<void()> skipMissionEvent;
        std::function<void()> clearScriptAnims;
        std::function<bool()> isMissionSkipping;
        // The rules' HUD.
        std::function<void(float)> rulesUpdate;
        std::function<void(bool started)> cinematic;
        std::function<void()> focusLost;
        std::function<void(bool disabled)> inputDisabled;
        // An event over the world view that its state machine did not use:
        // whether the rules used it.
        std::function<bool(const Plat::InputEvent&)> rulesInput;
        // The world view's input states (cancel every one, leave the idle
        // state); empty: the screen's world view cancels its own.
        std::function<void()> cancelWorldViewModes;
    };

    // The letterbox rectangle for a window of width x height whose aspect
    // ratio (height over width) is `aspect`.
    static UI::Rect2f ComputeLetterboxRect(int32_t width, int32_t height, float aspect);

    // Binds the labels on the screen (not owned; the loaded "GameScreen").
    explicit GameScreen(UI::Screen* screen, Hooks hooks = {});
    virtual ~GameScreen();
    GameScreen(const GameScreen&) = delete;
    GameScreen& operator=(const GameScreen&) = delete;

    // UIInterface.
    void BindWorldView(const char* name) override;
    void BindHudPanel(const char* name) override;
    void BindMinimap(const char* name) override;
    MiniMapInterface* GetMinimap() override;
    MiniMapInterface* GetSecondMinimap() override;
    void BindChat(const char* name) override;
    void BindChatHistory(const char* listName, const char* frameName) override;
    void SetTooltipCallback(void* user, UITooltipFn fn) override;
    void SetWorldViewRect(const UI::Rect2f& rect) override;
    void AddChatMessage(const Player* player, const std::u16string& text, int32_t kind) override;
    void SetMode(int32_t mode) override;
    int32_t GetMode() const override;
    void Reserved12(int32_t) override {}
    bool Reserved13() override { return true; }
    void SetPaused(bool pause) override;
    bool IsGamePaused() const override;
    void SetLocalPlayer(Player* player) override;
    void SetSimulationRate(float rate) override;
    float GetSimulationRate() const override;
    void ShowPauseDialog() override;
    void OpenChatInput(bool team) override;
    void CloseChatInput() override;
    bool IsChatInputOpen() const override;
    void ShowChatHistory(bool show) override;
    bool IsChatHistoryShown() const override;
    void SetSelectionKeepOnEmpty(bool keep) override;
    void AddPersistentBody(const Entity* entity, bool flag) override;
    void BeginPositionPick(const void* placement, UICallback cancel, UICallback confirm, UICallback update) override;
    void BeginEntityPick(int32_t kind, UICallback cancel, UICallback confirm, UICallback update) override;
    void CancelPick() override;
    int32_t GetPickKind() const override;

    // One frame: the letterbox glide and the cinematics on the game's time
    // (standing while paused), the world view and the rules' HUD on `dt`.
    // A time that is negative or not finite counts as zero.
    void Update(float dt);
    // Whether the screen's own update ran since the last call (the holder
    // runs Update itself when the screen manager did not).
    bool TakeScreenUpdated();
    // The screen's input handler; true when the event was consumed.
    bool HandleInput(const Plat::InputEvent& event);
    // The screen's top-most handler.
    void OnTopMost(bool topMost);
    // The rules' last chance at an event over the world view that its
    // state machine left: true when they used it. The world view's host
    // is to call it (WorldViewHost::OfferToGameUI); the widget that owns
    // the state machine does not hand it a handler yet.
    bool OfferInputToRules(const Plat::InputEvent& event);

    void ShowStatusMessage(const LocString& text);
    // Three lines; the first is what the stack keeps.
    void ShowStatusMessage(const LocString& line1, const LocString& line2, const LocString& line3);
    // Takes the first stack entry equal to the text out; false when there
    // is none (the lines are redrawn either way).
    bool RemoveStatusMessage(const LocString& text);
    // Empties the stack.
    void ClearStatusMessages();
    const std::vector<LocString>& GetStatusMessages() const;
    // The script's "message_hide" / "message_show".
    void HideMessages();
    void ShowMessages();
    int32_t GetStatusHideCount() const;

    // Locks (disable) or releases one level of input.
    void DisableInput(bool disable, bool cancelAll);
    int32_t GetInputLockCount() const;
    bool IsInputLocked() const;
    int32_t GetWorldViewInputMode() const;
    // When set, the cinematic layout keeps input; setting it releases one lock.
    void SetLetterboxInputEnabled(bool enabled);
    void SetLetterboxDuration(float seconds);
    bool IsTransitioning() const;
    float GetTransitionProgress() const;
    const UI::Rect2f& GetLetterboxRect() const;
    const UI::Rect2f& GetNormalRect() const;

    void SetObserverMode(bool on);
    bool IsObserverMode() const;
    void LockWorldView();
    void ReleaseWorldViewLock();
    int32_t GetWorldViewLockCount() const;

    // The chat panel over the game's chat (not owned); null removes the
    // panel. Its widgets: the recent lines "lstChatLines" (or what BindChat
    // named), the history "lstChatHistory" in its frame "frmChatHistory"
    // (or what BindChatHistory named), and the entry and labels the panel
    // names itself.
    void SetChat(GameObjChat* chat);
    ChatWidget* GetChatWidget() const;
    static constexpr const char* kChatLinesName = "lstChatLines";
    static constexpr const char* kChatHistoryName = "lstChatHistory";
    static constexpr const char* kChatHistoryFrameName = "frmChatHistory";

    UI::Screen* GetScreen() const;
    // The main minimap (its follower is GetSecondMinimap's).
    MiniMap* GetMainMinimap() const;
    SimVisWidget& GetWorldView();
    AnimatorHandler& GetAnimatorHandler() { return GetWorldView().GetAnimatorHandler(); }

    struct Data;

private:
    void RecomputeLayout();
    void AdvanceTransition(float step);
    void FinishTransition();
    void SetHudVisible(bool visible);
    void RedrawStatus();
    void SetStatusVisible(bool visible);
    void BindChatWidgets();

    Data* m_data;
};
