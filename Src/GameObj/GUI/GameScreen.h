#pragma once
// The game screen: the widget-library screen "GameScreen" on which the game
// rules build their HUD while a match runs, with the world view and the
// centred status text.
//
// Status texts form a stack: showing one pushes it and shows it on line 1
// ("txtSystemMessage") with lines 2 and 3 ("txtSystemMessage2",
// "txtSystemMessage3") emptied; removing one takes the first equal entry
// out and shows the new last one. The lines are visible exactly while the
// stack is not empty.
//
// The world view (SimVisWidget) lives with the screen: its render handlers
// are added to the simulation visuals when the screen is made (when they
// exist) and removed when it is deleted, and it draws the world each frame
// while the screen is active. Until the rules' HUD names the widget it
// draws into (BindWorldView), it is bound to "WorldView".
//
// The overlay's observer mode (the user watches and commands nothing) and
// the world-view lock (a count of holders that keep the world view from
// the user; released one level at a time, never below none) are kept here
// for the overlay and the world view to read.
//
// This first version has no HUD layouts, minimaps, chat or rules interface
// yet. Made and deleted by GameUI. Main thread only.
#include "Engine/Loc/LocString.h"
#include "Engine/UI/Widget.h"
#include "Src/GameObj/GUI/SimVisWidget.h"

#include <cstdint>
#include <memory>
#include <vector>

class ChatWidget;
class GameObjChat;

namespace UI {
class Screen;
}

class GameScreen {
public:
    static constexpr const char* kScreenName = "GameScreen";
    // The world view's widget before the HUD binds one.
    static constexpr const char* kDefaultWorldViewName = "WorldView";
    // The screen makes the animator camera path with it, at this camera
    // priority, and removes it when it goes.
    static constexpr int32_t kAnimatorCameraPathPriority = 200;

    // Binds the labels on the screen (not owned; the loaded "GameScreen").
    explicit GameScreen(UI::Screen* screen);
    ~GameScreen();
    GameScreen(const GameScreen&) = delete;
    GameScreen& operator=(const GameScreen&) = delete;

    void ShowStatusMessage(const LocString& text);
    // Three lines; the first is what the stack keeps.
    void ShowStatusMessage(const LocString& line1, const LocString& line2, const LocString& line3);
    // Takes the first stack entry equal to the text out; false when there
    // is none (the lines are redrawn either way).
    bool RemoveStatusMessage(const LocString& text);
    // Empties the stack.
    void ClearStatusMessages();
    const std::vector<LocString>& GetStatusMessages() const { return m_statusStack; }

    void SetObserverMode(bool on) { m_observerMode = on; }
    bool IsObserverMode() const { return m_observerMode; }
    void LockWorldView() { ++m_worldViewLocks; }
    void ReleaseWorldViewLock()
    {
        if (m_worldViewLocks > 0) --m_worldViewLocks;
    }
    int32_t GetWorldViewLockCount() const { return m_worldViewLocks; }

    // The chat panel over the game's chat (not owned); null removes the
    // panel. Its widgets: the recent lines "lstChatLines", the history
    // "lstChatHistory" in its frame "frmChatHistory", and the entry and
    // labels the panel names itself.
    void SetChat(GameObjChat* chat);
    ChatWidget* GetChatWidget() const { return m_chatWidget.get(); }
    static constexpr const char* kChatLinesName = "lstChatLines";
    static constexpr const char* kChatHistoryName = "lstChatHistory";
    static constexpr const char* kChatHistoryFrameName = "frmChatHistory";

    UI::Screen* GetScreen() const { return m_screen; }
    // Binds the world view to the screen's widget of that name (created
    // when missing); false when it cannot be bound.
    bool BindWorldView(const char* widgetName);
    SimVisWidget& GetWorldView() { return m_worldView; }
    AnimatorHandler& GetAnimatorHandler() { return m_worldView.GetAnimatorHandler(); }

private:
    // Line 1 from the top of the stack, lines 2 and 3 empty.
    void RedrawStatus();
    void SetStatusVisible(bool visible);

    UI::Screen* m_screen;
    UI::WidgetProxy m_statusLine1;
    UI::WidgetProxy m_statusLine2;
    UI::WidgetProxy m_statusLine3;
    UI::WidgetProxy m_buildNumber;
    std::vector<LocString> m_statusStack;
    SimVisWidget m_worldView;
    bool m_observerMode = false;
    int32_t m_worldViewLocks = 0;
    std::unique_ptr<ChatWidget> m_chatWidget;
};
