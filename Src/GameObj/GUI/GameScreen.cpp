/*
 * Runs the in-game screen: it ties the world view, HUD panel, minimaps, status lines and chat to
 * one widget screen and passes requests on to the game through hooks. The screen's update handler
 * drives Update, which moves the letterbox blend on before the world view, the minimap and the
 * rules get their turn; its input handler drives HandleInput, which offers an event to one taker
 * after another. SetMode starts a blend and FinishTransition completes it. State is kept in one
 * Data object, whose address also serves as user value of the pick callbacks, so it must stay put
 * until the destructor has unbound everything.
 */
#include "Src/GameObj/GUI/GameScreen.h"

#include "Engine/Plat/Input.h"
#include "Engine/Plat/Window.h"
#include "Engine/Script/GlobalLua.h"
#include "Engine/Script/LuaBinding.h"
#include "Engine/Script/LuaTypedBinding.h"
#include "Engine/Sim/Player.h"
#include "Engine/UI/ScreenManager.h"
#include "Engine/UI/Widget.h"
#include "Simulation/NISletAnim.h"
#include "Src/GameObj/GUI/ChatWidget.h"
#include "Src/GameObj/GUI/MiniMap.h"
#include "Src/GameObj/GameObjChat.h"
#include "simvis/AnimatorCameraPath.h"
#include "simvis/PersistentBodyManager.h"

#include <algorithm>
#include <cmath>
#include <string>

// Heap-allocated once and never moved: the bound handlers reach it through m_data and the pick
// adapters cast their user pointer back to it. Member order matters, since the initialisers below
// refer to members declared earlier.
struct GameScreen::Data {
    explicit Data(UI::Screen* s, Hooks h) : screen(s), hooks(std::move(h)) {}

    UI::Screen* screen;
    SimVisWidget worldView;
    UI::GenericWidget hudPanel;
    std::unique_ptr<ChatWidget> chat;
    UI::TextLabel statusLine1;
    UI::TextLabel statusLine2;
    UI::TextLabel statusLine3;
    UI::TextLabel buildNumber;
    // The main minimap over the world view, and its follower.
    MiniMapGameControls minimapControls{worldView};
    // Built from minimapControls, which itself refers to worldView; the follower on the next line
    // is built from this minimap. Moving any of them up or down breaks that chain of construction.
    std::unique_ptr<MiniMap> minimap = std::make_unique<MiniMap>(minimapControls);
    std::unique_ptr<MiniMap> minimap2 = std::make_unique<MiniMap>(*minimap);
    // The order is left, right, top, bottom in fractions of the window, so this is the full
    // window. RecomputeLayout replaces both rects once a world view is bound.
    UI::Rect2f normalRect{0.0f, 1.0f, 0.0f, 1.0f};
    UI::Rect2f letterboxRect{0.0f, 1.0f, 0.0f, 1.0f};
    int32_t mode = kModeNormal;
    std::vector<LuaBinding::Obj> luaFunctions;
    std::vector<LocString> statusStack;
    // Tells the direction of the latest DisableInput call, while inputLockCount tells the depth.
    // After two locks and one release this is false and the count is 1. HandleInput reads this
    // one; BindHudPanel reads the count.
    bool inputLocked = false;
    int32_t inputLockCount = 0;
    // When set, entering the cinematic mode calls DisableInput as a release instead of a lock, so
    // the player keeps control under the letterbox.
    bool letterboxInputEnabled = false;
    // HideMessages raises it and ShowMessages lowers it without a floor, so it can be negative;
    // that is why it is compared with <= 0 and not == 0.
    int32_t statusHideCount = 0;
    void* tooltipUser = nullptr;
    UITooltipFn tooltipFn = nullptr;
    bool transitionActive = false;
    // Runs from 0 to 1 over `duration` seconds. The blend values are weights of the normal rect: 1
    // is the normal layout, 0 the letterbox.
    float progress = 0.0f;
    float blendFrom = 1.0f;
    float blendTo = 1.0f;
    float duration = kDefaultTransitionSeconds;

    // The program's own.
    Hooks hooks;
    std::string worldViewName = kDefaultWorldViewName;
    std::string hudPanelName;
    std::string chatLinesName = kChatLinesName;
    std::string chatHistoryName = kChatHistoryName;
    std::string chatFrameName = kChatHistoryFrameName;
    GameObjChat* chatSource = nullptr;
    // Kept here as well as sent to the state machine, because the world view may have no machine
    // at the time of the call.
    int32_t worldViewInputMode = kWorldViewInputNormal;
    // The world-view pick as the rules asked it; the pickers of the
    // world-view state machine take it from here.
    int32_t pickKind = kPickNone;
    UICallback pickCancel;
    UICallback pickConfirm;
    UICallback pickUpdate;
    bool observerMode = false;
    int32_t worldViewLocks = 0;
    bool screenUpdated = false;
};

namespace {

// Turns a negative, infinite or not-a-number frame time into 0, so that a bad frame stands still
// and cannot spoil the progress sum or the updates fed from it.
float FrameTime(float dt)
{
    return std::isfinite(dt) && dt > 0.0f ? dt : 0.0f;
}

// The weight t belongs to the normal rect. With a normal left of 0, a letterbox left of 0.1 and t
// = 0.25, the result is 0.25 * 0 + 0.75 * 0.1 = 0.075.
UI::Rect2f Blend(const UI::Rect2f& normal, const UI::Rect2f& letterbox, float t)
{
    auto mix = [t](float a, float b) { return t * a + (1.0f - t) * b; };
    return {mix(normal.left, letterbox.left), mix(normal.right, letterbox.right), mix(normal.top, letterbox.top),
            mix(normal.bottom, letterbox.bottom)};
}

constexpr uint32_t kOpaqueBlack = 0xff000000u;

// The state machine's pick callbacks in the rules' form: the user value is
// the screen's data, which keeps the rules' callbacks of the running pick.
void Call(const UICallback& callback, const void* data)
{
    // CancelPick empties the stored callbacks, so a report that arrives after it ends here without
    // a call.
    if (!callback.IsEmpty()) callback.fn(callback.user, data);
}

// Only forwards the news, with null data. The pick kind, the stored callbacks and the minimap's
// targeting mode stay as they are until CancelPick.
void PickCancelled(void* user)
{
    Call(static_cast<GameScreen::Data*>(user)->pickCancel, nullptr);
}

} // namespace

// Outside the unnamed namespace: they read the screen's data.
struct GameScreenPickAdapters {
    // The data struct is a local, so the receiver may read the pointer only during the call and
    // must copy what it wants to keep.
    static void Confirm(void* user, const Math::Vector3f& point, Entity* entity, bool flag)
    {
        const UIPickConfirm data{{point.x, point.y, point.z}, entity, flag};
        Call(static_cast<GameScreen::Data*>(user)->pickConfirm, &data);
    }
    // Transform and valid flag are handed on as pointers to the caller's own values, so what the
    // rules write there goes straight back to the state machine.
    static void PositionUpdate(void* user, Math::Matrix43f& transform, bool* valid, const EntityBlueprint* placement,
                               bool active)
    {
        const UIPositionPickUpdate data{&transform.m[0][0], valid, placement, active};
        Call(static_cast<GameScreen::Data*>(user)->pickUpdate, &data);
    }
    // A missing point reaches the rules as a null pointer, not as the origin; the zeros only fill
    // the local array in that case.
    static void EntityUpdate(void* user, const Math::Vector3f* point, bool* flag, Entity* entity)
    {
        const float xyz[3] = {point ? point->x : 0.0f, point ? point->y : 0.0f, point ? point->z : 0.0f};
        const UIEntityPickUpdate data{point ? xyz : nullptr, flag, entity};
        Call(static_cast<GameScreen::Data*>(user)->pickUpdate, &data);
    }
};

namespace {} // namespace

// The result is in fractions of the window; `aspect` is height over width. For 1920 x 1080 the 4:3
// area is 1440 wide and starts at 240 / 1920 = 0.125. A band 1080 high would be 1836 wide, too
// much, so it becomes 1440 x 847. That gives left 0.125, right 0.875, top about 0.108 and bottom
// about 0.892.
UI::Rect2f GameScreen::ComputeLetterboxRect(int32_t width, int32_t height, float aspect)
{
    // The band is 1.7:1, inside a 4:3 area centred in a wider window.
    constexpr float kFourThree = 1.3333333730697632f;
    constexpr float kBand = 1.7000000476837158f;
    // At least one pixel each way, so a window of size 0 cannot cause a division by zero below.
    const float W = static_cast<float>(std::max(width, 1));
    const float H = static_cast<float>(std::max(height, 1));
    const float inv = aspect > 0.0f && std::isfinite(aspect) ? 1.0f / aspect : W / H;
    // An exact 4:3 window such as 1024 x 768 compares equal to this limit and so counts as not
    // wide; it needs no side offset.
    const bool wide = inv > 1.3333334f;
    float effective = W;
    float offsetX = 0.0f;
    if (wide) {
        effective = std::trunc(H * kFourThree);
        offsetX = (W - effective) * 0.5f / W;
    }
    float viewW = std::trunc(H * kBand);
    float viewH = H;
    // The band is wider than the area at full height, so the width is kept and the height cut,
    // which leaves bars above and below.
    if (viewW > effective) {
        viewH = std::min(std::trunc(effective / kBand), H);
        viewW = effective;
    }
    const float fx = viewW / effective;
    const float fy = viewH / H;
    UI::Rect2f rect;
    rect.left = (1.0f - fx) * 0.5f;
    rect.right = rect.left + fx;
    rect.top = (1.0f - fy) * 0.5f;
    rect.bottom = rect.top + fy;
    // Up to here left and right are fractions of the 4:3 area. Scaling by its share of the window
    // and adding the offset makes them fractions of the window; the height is shared, so top and
    // bottom need no change.
    if (wide) {
        rect.left = rect.left * (effective / W) + offsetX;
        rect.right = rect.right * (effective / W) + offsetX;
    }
    return rect;
}

// The handlers and Lua functions made here capture this object, so it must outlive them; the
// destructor unbinds and drops them before it deletes the data. A null screen is allowed and
// leaves the screen handlers unbound.
GameScreen::GameScreen(UI::Screen* screen, Hooks hooks) : m_data(new Data(screen, std::move(hooks)))
{
    Data& d = *m_data;
    d.statusLine1.Bind(screen, "txtSystemMessage");
    d.statusLine2.Bind(screen, "txtSystemMessage2");
    d.statusLine3.Bind(screen, "txtSystemMessage3");
    d.buildNumber.Bind(screen, "txtBuildNum");
    d.minimap2->SetShowViewArea(false);
    if (screen != nullptr) {
        screen->BindUpdate([this](UI::Screen*, float dt, bool, bool) {
            // Set before the work, so TakeScreenUpdated reports that the screen has driven this
            // frame's Update itself.
            m_data->screenUpdated = true;
            Update(dt);
        });
        screen->BindToolTip([this](UI::Screen*, const char* toolTipName, const char*, bool show) {
            const Data& data = *m_data;
            // Answering false leaves the tooltip unhandled here while no callback is set.
            if (data.tooltipFn == nullptr) return false;
            data.tooltipFn(data.tooltipUser, toolTipName, show);
            return true;
        });
        screen->BindTopMost([this](UI::Screen*, bool topMost) { OnTopMost(topMost); });
        screen->BindInput([this](UI::Screen*, const Plat::InputEvent& event) { return HandleInput(event); });
    }
    // The functions are registered only if Lua is already up at this point; nothing registers them
    // later. The vector holds them until the destructor.
    if (GlobalLua::IsInitialized()) {
        LuaConfig& lua = GlobalLua::GetState();
        d.luaFunctions.push_back(LuaBinding::MakeObj<void()>(lua, "taskbar_show", [this] { SetMode(kModeNormal); }));
        d.luaFunctions.push_back(LuaBinding::MakeObj<void()>(lua, "taskbar_hide", [this] { SetMode(kModeNoHud); }));
        d.luaFunctions.push_back(LuaBinding::MakeObj<void()>(lua, "message_show", [this] { ShowMessages(); }));
        d.luaFunctions.push_back(LuaBinding::MakeObj<void()>(lua, "message_hide", [this] { HideMessages(); }));
    }
    d.buildNumber.SetVisible(false);
    // The world view's own state machine unless the holder cancels more.
    if (!d.hooks.cancelWorldViewModes) d.hooks.cancelWorldViewModes = [this] { m_data->worldView.CancelModes(); };
    d.worldView.SetRulesInput([this](const Plat::InputEvent& event) { return OfferInputToRules(event); });
    d.worldView.SetScreenModeAccess([this] { return GetMode(); }, [this](int32_t mode) { SetMode(mode); });
    BindWorldView(kDefaultWorldViewName);
    AnimatorCameraPathManager::Create(kAnimatorCameraPathPriority);
}

GameScreen::~GameScreen()
{
    Data& d = *m_data;
    // Done first, while the hooks and the world view still live: a blend back to normal cut short
    // here still gets its final steps, such as the cinematic(false) call and the end of the black
    // clear colour.
    if (d.transitionActive) FinishTransition();
    if (d.mode == kModeCinematic) d.worldViewInputMode = kWorldViewInputNormal;
    if (d.pickKind != kPickNone) CancelPick();
    // The screen belongs to the screen manager and may have been unloaded before this object goes,
    // so the pointer is used only if the manager still knows it.
    if (d.screen != nullptr && UI::ScreenManager::i().IsLoaded(d.screen)) d.screen->UnbindAll();
    d.luaFunctions.clear();
    AnimatorCameraPathManager::Destroy();
    d.chat.reset();
    // The follower first: it unchains itself from the main minimap.
    d.minimap2.reset();
    d.minimap.reset();
    delete m_data;
}

UI::Screen* GameScreen::GetScreen() const
{
    return m_data->screen;
}

SimVisWidget& GameScreen::GetWorldView()
{
    return m_data->worldView;
}

// ---- binding and layout

void GameScreen::BindWorldView(const char* name)
{
    Data& d = *m_data;
    if (d.screen == nullptr || name == nullptr || !d.worldView.Bind(d.screen, name)) return;
    // Stored only after a successful bind, because HandleInput addresses its widget events by this
    // name.
    d.worldViewName = name;
    RecomputeLayout();
}

void GameScreen::SetWorldViewRect(const UI::Rect2f& rect)
{
    // The rect is set first, since RecomputeLayout reads it back from the widget as the new normal
    // layout.
    m_data->worldView.GetWidget().SetRect(rect);
    RecomputeLayout();
}

void GameScreen::RecomputeLayout()
{
    Data& d = *m_data;
    // Takes whatever rect the widget has now as the normal one. Call it only while the view stands
    // in its normal layout; during a blend it would record an in-between rect, and later returns
    // to normal would end there.
    d.normalRect = d.worldView.GetWidget().GetRect();
    d.letterboxRect =
        ComputeLetterboxRect(Plat::Window::GetWidth(), Plat::Window::GetHeight(), Plat::Window::GetAspectRatio());
}

void GameScreen::BindHudPanel(const char* name)
{
    Data& d = *m_data;
    if (d.screen == nullptr || name == nullptr || !d.hudPanel.Bind(d.screen, name)) return;
    d.hudPanelName = name;
    // A panel bound late has missed the earlier SetMode and DisableInput calls, so it catches up
    // with the present mode and lock here.
    if (d.mode != kModeNormal) d.hudPanel.SetVisible(false);
    if (d.inputLockCount > 0) d.hudPanel.SetEnabled(false);
}

void GameScreen::BindMinimap(const char* name)
{
    Data& d = *m_data;
    if (d.screen == nullptr || name == nullptr) return;
    d.minimap->Bind(kScreenName, name);
    if (d.mode != kModeNormal) d.minimap->GetWidget().SetVisible(false);
}

MiniMapInterface* GameScreen::GetMinimap()
{
    return m_data->minimap.get();
}

MiniMapInterface* GameScreen::GetSecondMinimap()
{
    return m_data->minimap2.get();
}

MiniMap* GameScreen::GetMainMinimap() const
{
    return m_data->minimap.get();
}

void GameScreen::SetHudVisible(bool visible)
{
    m_data->hudPanel.SetVisible(visible);
    // The main minimap shows and hides with the HUD.
    if (m_data->minimap->GetWidget().IsBound()) m_data->minimap->GetWidget().SetVisible(visible);
}

// Changes the mode at once, although a blend may run for some time after it: the way back from
// cinematic reports kModeNormal while the HUD is still hidden. The same mode again does nothing,
// and an unknown value returns before the mode is written.
void GameScreen::SetMode(int32_t mode)
{
    Data& d = *m_data;
    if (mode == d.mode) return;
    switch (mode) {
    case kModeNormal:
        if (d.mode == kModeCinematic) {
            // From 0 to 1 means from the letterbox to the normal rect. FinishTransition shows the
            // HUD again at the end of the blend, but input is released right here at its start.
            d.blendFrom = 0.0f;
            d.blendTo = 1.0f;
            d.progress = 0.0f;
            d.transitionActive = true;
            DisableInput(false, false);
        } else {
            // Coming from the mode without HUD there is no blend: everything is back within this
            // call.
            SetHudVisible(true);
            d.statusLine1.SetVisible(true);
            d.worldView.GetWidget().SetRect(d.normalRect);
        }
        break;
    case kModeNoHud:
        SetHudVisible(false);
        d.statusLine1.SetVisible(false);
        d.worldView.GetWidget().SetRect({0.0f, 1.0f, 0.0f, 1.0f});
        break;
    case kModeCinematic:
        SetHudVisible(false);
        d.blendFrom = 1.0f;
        d.blendTo = 0.0f;
        if (d.hooks.cinematic) d.hooks.cinematic(true);
        d.worldView.SetCinematicView(true);
        // Takes one lock level, which the return to normal gives back. With letterbox input
        // enabled this is a release instead, which has no effect at count 0.
        DisableInput(!d.letterboxInputEnabled, true);
        // The shrinking view no longer covers the whole window, so the area cleared around it is
        // made black until the blend back has finished.
        UI::ScreenManager::i().SetOverrideClearColour(true, kOpaqueBlack);
        d.progress = 0.0f;
        d.transitionActive = true;
        break;
    default: return;
    }
    d.mode = mode;
}

int32_t GameScreen::GetMode() const
{
    return m_data->mode;
}

// Moves the blend on linearly. With a duration of 2 and a step of 0.5 the first call gives
// progress 0.25; on the way to the letterbox (1 to 0) t is then 0.75, still three quarters of the
// normal rect.
void GameScreen::AdvanceTransition(float step)
{
    Data& d = *m_data;
    if (!d.transitionActive) return;
    // A duration of 0 goes to the end in one call and avoids the division. This also holds while
    // the game is paused and the step is 0.
    if (d.duration != 0.0f) {
        d.progress = std::min(d.progress + step / d.duration, 1.0f);
    } else {
        d.progress = 1.0f;
    }
    const float t = (1.0f - d.progress) * d.blendFrom + d.progress * d.blendTo;
    d.worldView.GetWidget().SetRect(Blend(d.normalRect, d.letterboxRect, t));
    if (d.progress >= 1.0f) FinishTransition();
}

// Sets the exact end rect, so no rounding from the blend remains. Only the way back to normal has
// more to do, and it undoes what SetMode did on entering the cinematic mode. The exact comparison
// works because blendTo is only ever given the literals 0 and 1.
void GameScreen::FinishTransition()
{
    Data& d = *m_data;
    if (d.blendTo != 1.0f) {
        d.worldView.GetWidget().SetRect(d.letterboxRect);
    } else {
        d.worldView.GetWidget().SetRect(d.normalRect);
        SetHudVisible(true);
        d.worldView.SetCinematicView(false);
        if (d.hooks.cinematic) d.hooks.cinematic(false);
        UI::ScreenManager::i().SetOverrideClearColour(false, kOpaqueBlack);
        Plat::Input::SetCursorPos(0.5f, 0.5f);
    }
    d.progress = 1.0f;
    d.transitionActive = false;
}

// A blend already running keeps its progress and covers the rest at the new speed; 0 ends it at
// the next update.
void GameScreen::SetLetterboxDuration(float seconds)
{
    // A length that is not a number or negative would never finish.
    m_data->duration = std::isfinite(seconds) && seconds > 0.0f ? seconds : 0.0f;
}

bool GameScreen::IsTransitioning() const
{
    return m_data->transitionActive;
}

float GameScreen::GetTransitionProgress() const
{
    return m_data->progress;
}

const UI::Rect2f& GameScreen::GetLetterboxRect() const
{
    return m_data->letterboxRect;
}

const UI::Rect2f& GameScreen::GetNormalRect() const
{
    return m_data->normalRect;
}

// ---- input lock

void GameScreen::DisableInput(bool disable, bool cancelAll)
{
    Data& d = *m_data;
    if (disable) {
        // Only the first lock has an effect, nested ones just count. A nested call with cancelAll
        // therefore neither cancels the modes nor changes the input mode that the first lock
        // chose.
        if (d.inputLockCount == 0) {
            d.worldViewInputMode = cancelAll ? kWorldViewInputCancelAll : kWorldViewInputKeepSelection;
            if (WorldViewSM* sm = d.worldView.GetStateMachine()) sm->SetInputMode(d.worldViewInputMode);
            if (cancelAll && d.hooks.cancelWorldViewModes) d.hooks.cancelWorldViewModes();
            d.hudPanel.SetEnabled(false);
            if (d.hooks.inputDisabled) d.hooks.inputDisabled(true);
        }
        ++d.inputLockCount;
        d.inputLocked = true;
    } else {
        // Only the release of the last level restores input. A release at count 0 skips this
        // block, and the clamp below keeps the count from going negative.
        if (d.inputLockCount == 1) {
            d.worldViewInputMode = kWorldViewInputNormal;
            if (WorldViewSM* sm = d.worldView.GetStateMachine()) sm->SetInputMode(d.worldViewInputMode);
            d.hudPanel.SetEnabled(true);
            if (d.hooks.inputDisabled) d.hooks.inputDisabled(false);
        }
        d.inputLockCount = std::max(d.inputLockCount - 1, 0);
        d.inputLocked = false;
    }
}

int32_t GameScreen::GetInputLockCount() const
{
    return m_data->inputLockCount;
}

bool GameScreen::IsInputLocked() const
{
    return m_data->inputLocked;
}

int32_t GameScreen::GetWorldViewInputMode() const
{
    return m_data->worldViewInputMode;
}

// Enabling gives back one lock level at once, so it also works in the middle of a cinematic.
// Disabling takes no lock; it matters when the cinematic mode is entered next.
void GameScreen::SetLetterboxInputEnabled(bool enabled)
{
    if (enabled) DisableInput(false, false);
    m_data->letterboxInputEnabled = enabled;
}

// ---- frame, input, focus

bool GameScreen::TakeScreenUpdated()
{
    // Read and cleared together: the answer is true once after the screen's handler has run, then
    // false until it runs again.
    const bool ran = m_data->screenUpdated;
    m_data->screenUpdated = false;
    return ran;
}

// Uses two clocks. The blend and the cinematics get `step`, which is 0 while the game is paused;
// the world view, the minimap and the rules get the real frame time and go on during a pause. The
// blend comes first so the world view updates with this frame's rect.
void GameScreen::Update(float dt)
{
    Data& d = *m_data;
    dt = FrameTime(dt);
    const float step = IsGamePaused() ? 0.0f : dt;
    AdvanceTransition(step);
    if (NISletAnimManager* cinematics = NISletAnimManager::Instance()) cinematics->Update(step);
    d.worldView.Update(dt);
    d.minimap->Update(dt);
    if (d.hooks.rulesUpdate) d.hooks.rulesUpdate(dt);
    // The mission's answer overwrites the skipping flag at every update, so the flag HandleInput
    // sets on escape lasts only until here unless the mission confirms it.
    if (d.hooks.isMissionSkipping) NISletAnim::SetSkipping(d.hooks.isMissionSkipping());
}

void GameScreen::OnTopMost(bool topMost)
{
    Data& d = *m_data;
    // Only the loss of the top place matters. Whatever the player had begun is dropped, since the
    // event that would end it, such as the release of a dragged button, may go to the screen now
    // on top.
    if (topMost) return;
    if (d.hooks.focusLost) d.hooks.focusLost();
    if (d.hooks.cancelWorldViewModes) d.hooks.cancelWorldViewModes();
    d.minimap->CancelDrag();
}

bool GameScreen::OfferInputToRules(const Plat::InputEvent& event)
{
    return m_data->hooks.rulesInput && m_data->hooks.rulesInput(event);
}

// Order decides who gets an event: escape, pause and exit keys, then the chat, then the world view
// and the minimap. True means the event is used up. The lookups of the three key combinations run
// once, at the first call.
bool GameScreen::HandleInput(const Plat::InputEvent& event)
{
    Data& d = *m_data;
    static const Plat::ComboKey escape = Plat::Input::GetComboKeyFromName("escape");
    static const Plat::ComboKey pause = Plat::Input::GetComboKeyFromName("pause");
    static const Plat::ComboKey altF4 = Plat::Input::GetComboKeyFromName("alt+f4");
    if (Plat::Input::IsComboKeyPressed(escape, event) && !IsGamePaused()) {
        // One press of escape both stops speech and skips a running mission event. If neither
        // applies the press is not used up and goes on to the takers below, as it does while the
        // game is paused.
        bool stopped = false;
        if (d.hooks.isIntelEventPlaying && d.hooks.isIntelEventPlaying()) {
            if (d.hooks.stopIntelEvents) d.hooks.stopIntelEvents();
            stopped = true;
        }
        if (d.hooks.isMissionEventRunning && d.hooks.isMissionEventRunning()) {
            if (d.hooks.clearScriptAnims) d.hooks.clearScriptAnims();
            NISletAnim::SetSkipping(true);
            if (d.hooks.skipMissionEvent) d.hooks.skipMissionEvent();
            return true;
        }
        if (stopped) return true;
    }
    if (Plat::Input::IsComboKeyPressed(pause, event)) {
        SetPaused(!IsGamePaused());
        return true;
    }
    if (Plat::Input::IsComboKeyPressed(altF4, event)) {
        if (d.hooks.requestExit) d.hooks.requestExit();
        return true;
    }
    if (d.screen == nullptr) return false;
    // The chat's keys, in the layouts where the player plays.
    if (d.chat && d.mode != kModeCinematic && !d.inputLocked && d.chat->HandleKey(event)) return true;
    const UI::CustomWidget& map = d.minimap->GetWidget();
    const auto overMinimap = [&map] {
        if (!map.IsBound() || !map.GetVisible()) return false;
        const Plat::CursorPos cursor = Plat::Input::GetCursorPos();
        return map.GetRect().Contains(cursor.x, cursor.y);
    };
    // These keys reach the world view in every state, so their releases arrive as well, and no
    // minimap test is made for them. The branch below passes on presses only.
    if (event.key >= kWorldViewKeyFirst && event.key <= kWorldViewKeyLast) {
        return d.screen->SendWidgetEvent(d.worldViewName.c_str(), event);
    }
    // Presses go to the world view, but for a mouse press over the shown
    // minimap: that is the minimap's (the widget under the pointer), or a
    // right click on it would order the units twice, first to the ground
    // the minimap hides and then to the point clicked on it.
    if (event.state == 1 && !(Plat::InputKey::IsMouseButton(event.key) && overMinimap())) {
        return d.screen->SendWidgetEvent(d.worldViewName.c_str(), event);
    }
    if (d.mode != kModeNormal || event.kind != Plat::InputEventKind::Wheel || d.inputLocked) return false;
    // The main minimap takes wheel events over it first.
    if (overMinimap() && d.minimap->HandleInput(event)) return true;
    const UI::Rect2f view = d.worldView.GetWidget().GetRect();
    // The copy carries the centre of the view instead of the pointer position, so a wheel turn
    // works on the view even while the pointer is over another widget.
    Plat::InputEvent centred = event;
    centred.x = view.CentreX();
    centred.y = view.CentreY();
    return d.screen->SendWidgetEvent(d.worldViewName.c_str(), centred);
}

void GameScreen::SetTooltipCallback(void* user, UITooltipFn fn)
{
    m_data->tooltipUser = user;
    // A null function switches the callback off; the screen's tooltip handler then answers false.
    m_data->tooltipFn = fn;
}

// ---- the running game

void GameScreen::SetPaused(bool pause)
{
    if (m_data->hooks.setPaused) m_data->hooks.setPaused(pause);
}

bool GameScreen::IsGamePaused() const
{
    // Without the hook the game counts as running, so blends and cinematics advance.
    return m_data->hooks.isGamePaused && m_data->hooks.isGamePaused();
}

void GameScreen::SetLocalPlayer(Player* player)
{
    if (m_data->hooks.setLocalPlayer) m_data->hooks.setLocalPlayer(player);
}

void GameScreen::SetSimulationRate(float rate)
{
    if (m_data->hooks.setSimRate) m_data->hooks.setSimRate(rate);
}

float GameScreen::GetSimulationRate() const
{
    return m_data->hooks.getSimRate ? m_data->hooks.getSimRate() : 0.0f;
}

void GameScreen::ShowPauseDialog()
{
    UI::ScreenManager::i().ActivateScreen("PauseDialog", 0);
}

void GameScreen::SetSelectionKeepOnEmpty(bool keep)
{
    if (m_data->hooks.setSelectionKeepOnEmpty) m_data->hooks.setSelectionKeepOnEmpty(keep);
}

void GameScreen::AddPersistentBody(const Entity* entity, bool flag)
{
    PersistentBodyManager* bodies = PersistentBodyManager::Instance();
    if (bodies != nullptr && entity != nullptr) bodies->AddBody(*entity, flag);
}

// ---- picks

void GameScreen::BeginPositionPick(const void* placement, UICallback cancel, UICallback confirm, UICallback update)
{
    Data& d = *m_data;
    // An incomplete request is dropped as a whole and leaves a pick already running untouched.
    if (placement == nullptr || cancel.IsEmpty() || confirm.IsEmpty() || update.IsEmpty()) return;
    d.pickKind = kPickPosition;
    d.pickCancel = cancel;
    d.pickConfirm = confirm;
    d.pickUpdate = update;
    // The callbacks are stored before the machine starts, because the adapters look them up in the
    // data at each report. Without a machine the request is only recorded, and GetPickKind answers
    // from the record.
    if (WorldViewSM* sm = d.worldView.GetStateMachine()) {
        // The cast is unchecked: callers must pass a real EntityBlueprint behind the untyped
        // pointer, and it is handed to the machine as it is.
        sm->BeginPositionPick(static_cast<const EntityBlueprint*>(placement), {&d, PickCancelled},
                              {&d, GameScreenPickAdapters::Confirm}, {&d, GameScreenPickAdapters::PositionUpdate});
    }
}

void GameScreen::BeginEntityPick(int32_t kind, UICallback cancel, UICallback confirm, UICallback update)
{
    Data& d = *m_data;
    // CancelPick is what turns this off again; the confirm and cancel adapters themselves leave it
    // on.
    d.minimap->SetTargetingMode(true);
    if (cancel.IsEmpty() || confirm.IsEmpty() || update.IsEmpty()) return;
    d.pickKind = kind;
    d.pickCancel = cancel;
    d.pickConfirm = confirm;
    d.pickUpdate = update;
    if (WorldViewSM* sm = d.worldView.GetStateMachine()) {
        sm->BeginEntityPick(kind, {&d, PickCancelled}, {&d, GameScreenPickAdapters::Confirm},
                            {&d, GameScreenPickAdapters::EntityUpdate});
    }
}

void GameScreen::CancelPick()
{
    Data& d = *m_data;
    // The machine ends its pick while the callbacks are still stored, so anything it reports
    // during this call can still reach the rules. Emptying them first would lose it. This method
    // does not call the cancel callback itself.
    if (WorldViewSM* sm = d.worldView.GetStateMachine()) sm->EndPick();
    d.minimap->SetTargetingMode(false);
    d.pickKind = kPickNone;
    d.pickCancel = {};
    d.pickConfirm = {};
    d.pickUpdate = {};
}

// The machine's answer comes first, since it may have ended a pick on its own, which the recorded
// kind does not show until CancelPick.
int32_t GameScreen::GetPickKind() const
{
    const WorldViewSM* sm = m_data->worldView.GetStateMachine();
    return sm != nullptr ? sm->GetPickKind() : m_data->pickKind;
}

// ---- status lines

void GameScreen::ShowStatusMessage(const LocString& text)
{
    Data& d = *m_data;
    // The newest message is the one shown, and older ones wait beneath it: after A and B the line
    // reads B, and removing B brings A back.
    d.statusStack.push_back(text);
    RedrawStatus();
    // While messages are hidden the stack and texts still change, but nothing is made visible.
    if (d.statusHideCount <= 0) SetStatusVisible(true);
}

void GameScreen::ShowStatusMessage(const LocString& line1, const LocString& line2, const LocString& line3)
{
    Data& d = *m_data;
    // Only the first line is remembered. The other two exist in their labels alone and are lost at
    // the next RedrawStatus, for example when another message is added or removed.
    d.statusStack.push_back(line1);
    d.statusLine1.SetText(line1.text);
    d.statusLine2.SetText(line2.text);
    d.statusLine3.SetText(line3.text);
    if (d.statusHideCount <= 0) SetStatusVisible(true);
}

bool GameScreen::RemoveStatusMessage(const LocString& text)
{
    Data& d = *m_data;
    // Compares by text and takes the oldest match, so a message shown twice must be removed twice.
    // With no match the stack stays as it is, but the redraw still empties the second and third
    // lines.
    auto it = std::find_if(d.statusStack.begin(), d.statusStack.end(),
                           [&](const LocString& entry) { return entry.text == text.text; });
    const bool found = it != d.statusStack.end();
    if (found) d.statusStack.erase(it);
    RedrawStatus();
    if (d.statusHideCount <= 0) SetStatusVisible(!d.statusStack.empty());
    return found;
}

void GameScreen::ClearStatusMessages()
{
    Data& d = *m_data;
    d.statusStack.clear();
    RedrawStatus();
    if (d.statusHideCount <= 0) SetStatusVisible(false);
}

const std::vector<LocString>& GameScreen::GetStatusMessages() const
{
    return m_data->statusStack;
}

void GameScreen::RedrawStatus()
{
    Data& d = *m_data;
    d.statusLine1.SetText(d.statusStack.empty() ? std::u16string() : d.statusStack.back().text);
    d.statusLine2.SetText(std::u16string());
    d.statusLine3.SetText(std::u16string());
}

void GameScreen::SetStatusVisible(bool visible)
{
    Data& d = *m_data;
    d.statusLine1.SetVisible(visible);
    d.statusLine2.SetVisible(visible);
    d.statusLine3.SetVisible(visible);
}

void GameScreen::HideMessages()
{
    Data& d = *m_data;
    ++d.statusHideCount;
    SetStatusVisible(false);
    d.buildNumber.SetVisible(false);
}

void GameScreen::ShowMessages()
{
    Data& d = *m_data;
    --d.statusHideCount;
    SetStatusVisible(true);
    d.buildNumber.SetVisible(true);
}

int32_t GameScreen::GetStatusHideCount() const
{
    return m_data->statusHideCount;
}

// ---- observer mode and the world-view lock

void GameScreen::SetObserverMode(bool on)
{
    m_data->observerMode = on;
}

bool GameScreen::IsObserverMode() const
{
    return m_data->observerMode;
}

void GameScreen::LockWorldView()
{
    // Nothing here acts on the lock; it is only counted, for those who ask GetWorldViewLockCount.
    ++m_data->worldViewLocks;
}

void GameScreen::ReleaseWorldViewLock()
{
    // The floor keeps a surplus release from cancelling out the next lock.
    if (m_data->worldViewLocks > 0) --m_data->worldViewLocks;
}

int32_t GameScreen::GetWorldViewLockCount() const
{
    return m_data->worldViewLocks;
}

// ---- chat

void GameScreen::SetChat(GameObjChat* chat)
{
    Data& d = *m_data;
    // The old widget was built on the old chat source, so it goes before the source is replaced. A
    // null chat leaves no widget, but the stored widget names stay for the next one.
    d.chat.reset();
    d.chatSource = chat;
    if (chat == nullptr) return;
    d.chat = std::make_unique<ChatWidget>(*chat);
    BindChatWidgets();
}

void GameScreen::BindChatWidgets()
{
    Data& d = *m_data;
    if (!d.chat) return;
    d.chat->Bind(d.screen, d.chatLinesName.c_str());
    d.chat->BindHistory(d.screen, d.chatHistoryName.c_str(), d.chatFrameName.c_str());
}

void GameScreen::BindChat(const char* name)
{
    Data& d = *m_data;
    if (name == nullptr) return;
    // Remembered even without a chat, so the layout may name its widgets before or after SetChat;
    // BindChatWidgets uses the stored names later.
    d.chatLinesName = name;
    if (d.chat) d.chat->Bind(d.screen, name);
}

void GameScreen::BindChatHistory(const char* listName, const char* frameName)
{
    Data& d = *m_data;
    if (listName == nullptr || frameName == nullptr) return;
    d.chatHistoryName = listName;
    d.chatFrameName = frameName;
    if (d.chat) d.chat->BindHistory(d.screen, listName, frameName);
}

ChatWidget* GameScreen::GetChatWidget() const
{
    return m_data->chat.get();
}

void GameScreen::AddChatMessage(const Player* player, const std::u16string& text, int32_t kind)
{
    Data& d = *m_data;
    if (d.chatSource == nullptr || player == nullptr) return;
    // The message goes to the chat source and not to the widget. The kind is reduced to zero or
    // non-zero, so 1 and 2 have the same effect.
    d.chatSource->AddMessage(player->GetName(), player->GetID(), kind != 0, text);
}

void GameScreen::OpenChatInput(bool team)
{
    if (m_data->chat) m_data->chat->OpenInput(team);
}

void GameScreen::CloseChatInput()
{
    if (m_data->chat) m_data->chat->CloseInput();
}

bool GameScreen::IsChatInputOpen() const
{
    return m_data->chat && m_data->chat->IsInputOpen();
}

void GameScreen::ShowChatHistory(bool show)
{
    if (m_data->chat) m_data->chat->ShowHistory(show);
}

bool GameScreen::IsChatHistoryShown() const
{
    return m_data->chat && m_data->chat->IsHistoryShown();
}
