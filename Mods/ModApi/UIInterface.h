#pragma once
// What the game-rules module sees of the in-game screen: it builds its HUD
// on the widget-library screen "GameScreen" and drives the world view, the
// minimaps, the chat, the layouts, the pause and the world-view picks
// through these operations, in this order (the rules library is built
// against this order: add nothing in between).
//
// Operations 12 and 13 are kept for the rules library's sake and do nothing
// of their own. The program's implementation is GameScreen; it owns the
// object, so the interface has no public destructor. The rules receive it
// as the game screen of GameUIInterface::Initialize. Main thread only.
#include "Engine/UI/Rect.h"

#include <cstdint>
#include <string>

class Entity;
class MiniMapInterface;
class Player;

// A callback the rules hand over: a user value and a function of it. Both
// null (or the function null) is none.
struct UICallback {
    void* user = nullptr;
    void (*fn)(void* user, const void* data) = nullptr;

    bool IsEmpty() const { return fn == nullptr; }
};

// What the pick callbacks' data points at, by callback: the confirm's, the
// position pick's update and the entity pick's update. The cancel has none.
struct UIPickConfirm {
    float point[3];
    Entity* entity; // none for a position pick
    bool flag;      // a position pick's valid flag, an entity pick's flag
};
struct UIPositionPickUpdate {
    float* transform; // 12 floats: rotation rows, then translation; the rules may move it
    bool* valid;      // the rules may clear it
    const void* placement;
    bool active;
};
struct UIEntityPickUpdate {
    const float* point; // 3 floats; null when the ground pick found nothing
    bool* flag;
    Entity* entity;
};

// The tooltip callback: the tooltip's name and whether it is to be shown.
using UITooltipFn = void (*)(void* user, const char* name, bool show);

class UIInterface {
public:
    // Layouts of the screen.
    static constexpr int32_t kModeNormal = 0;
    static constexpr int32_t kModeNoHud = 1;     // the world view fills the screen
    static constexpr int32_t kModeCinematic = 2; // letterboxed, HUD hidden
    // Kinds of world-view pick.
    static constexpr int32_t kPickNone = 0;
    static constexpr int32_t kPickPosition = 3;

    virtual void BindWorldView(const char* name) = 0;
    virtual void BindHudPanel(const char* name) = 0;
    virtual void BindMinimap(const char* name) = 0;
    virtual MiniMapInterface* GetMinimap() = 0;
    virtual MiniMapInterface* GetSecondMinimap() = 0;
    virtual void BindChat(const char* name) = 0;
    virtual void BindChatHistory(const char* listName, const char* frameName) = 0;
    virtual void SetTooltipCallback(void* user, UITooltipFn fn) = 0;
    virtual void SetWorldViewRect(const UI::Rect2f& rect) = 0;
    // kind 0: to everyone, otherwise to the player's allies.
    virtual void AddChatMessage(const Player* player, const std::u16string& text, int32_t kind) = 0;
    virtual void SetMode(int32_t mode) = 0;
    virtual int32_t GetMode() const = 0;
    virtual void Reserved12(int32_t value) = 0;
    virtual bool Reserved13() = 0;
    virtual void SetPaused(bool pause) = 0;
    virtual bool IsGamePaused() const = 0;
    virtual void SetLocalPlayer(Player* player) = 0;
    virtual void SetSimulationRate(float rate) = 0;
    virtual float GetSimulationRate() const = 0;
    virtual void ShowPauseDialog() = 0;
    // team: to the player's allies (true) or to everyone.
    virtual void OpenChatInput(bool team) = 0;
    virtual void CloseChatInput() = 0;
    virtual bool IsChatInputOpen() const = 0;
    virtual void ShowChatHistory(bool show) = 0;
    virtual bool IsChatHistoryShown() const = 0;
    // While set, applying an empty pick leaves the selection as it is.
    virtual void SetSelectionKeepOnEmpty(bool keep) = 0;
    virtual void AddPersistentBody(const Entity* entity, bool flag) = 0;
    // Nothing unless the placement is given and all three callbacks are.
    virtual void BeginPositionPick(const void* placement, UICallback cancel, UICallback confirm, UICallback update) = 0;
    virtual void BeginEntityPick(int32_t kind, UICallback cancel, UICallback confirm, UICallback update) = 0;
    virtual void CancelPick() = 0;
    virtual int32_t GetPickKind() const = 0;

protected:
    ~UIInterface() = default;
};
