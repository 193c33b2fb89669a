/*
 * Builds the in-game user interface around a running match, takes it down again, and plays the
 * queue of spoken intel lines. CreateScreens makes the cameras first, then the controllers that
 * steer them, then the game screen, overlay and dialogs; teardown drops users before what they
 * point at. The forms get no pointer to the game: they are given hooks that look up the running
 * game, world or rules at call time and fall back to a neutral answer when there is none. An intel
 * line goes from the overlay's script hook into the queue, plays by sound channel or by a frame
 * timer, and is shown by the rules or the overlay until it finishes and the next one starts.
 */
#include "Src/GameObj/GUI/GameUI.h"
#include "Src/GameObj/GUI/MiniMap.h"

#include "Engine/Loc/Localizer.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Script/LuaConfigHelpers.h"
#include "Engine/Script/LuaConfigSave.h"
#include "Engine/Sound/SoundInterface.h"
#include "Engine/Sim/Entity.h"
#include "Engine/Sim/World.h"
#include "Engine/Sim/Zarv.h"
#include "Engine/Sim/ZarvEventSystem.h"
#include "Engine/UI/ScreenManager.h"
#include "Engine/Util/ConfigFile.h"
#include "Mods/ModApi/ModGameInterfaces.h"
#include "Simulation/CameraCL.h"
#include "Simulation/SelectionCL.h"
#include "Src/GameObj/GUI/ContextOrder.h"
#include "Src/GameObj/GUI/SelectionUIHooksImp.h"
#include "Simulation/CameraEffects.h"
#include "Simulation/CameraFollowEntity.h"
#include "Simulation/CameraGamePan.h"
#include "Simulation/CameraNIS.h"
#include "Simulation/NISletAnim.h"
#include "Simulation/SimFactories.h"
#include "Src/GameObj/GUI/BasicMessageBox.h"
#include "Src/GameObj/GUI/CursorManager.h"
#include "Src/GameObj/GUI/GameLoadScreenForm.h"
#include "Src/GameObj/GUI/GameOverlayForm.h"
#include "Src/GameObj/GUI/PauseDialogForm.h"
#include "Src/GameObj/GUI/PlayerLagForm.h"
#include "Src/GameObj/GameRecorder.h"
#include "Src/GameSetup/GameInfo.h"
#include "Src/GameObj/ApplicationServices.h"
#include "Src/GameObj/GUI/GameScreen.h"
#include "Src/GameObj/GameObj.h"
#include "Src/GameObj/SimulationController.h"
#include "Src/GameSetup/AppConfig.h"
#include "Src/GameSetup/GameInfoServices.h"
#include "Src/GameSetup/ModInterface.h"
#include "Src/GameSetup/PlayerProfile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace {

// The function-local static is made on the first call, and the reference lets SetLifecycleObserver
// replace the same object that Note calls.
std::function<void(const std::string&)>& LifecycleObserver()
{
    static std::function<void(const std::string&)> observer;
    return observer;
}

// Reports a lifecycle step by name; a leading "-" marks the matching teardown. Without an observer
// it does nothing.
void Note(const std::string& what)
{
    if (LifecycleObserver()) LifecycleObserver()(what);
}

// Looked up on each call instead of being cached, so hooks that outlive a match see the current
// game or null. Callers have to check for null.
GameObj* GameUIRunningGame()
{
    ApplicationServices* app = ApplicationServices::Instance();
    return app ? app->GetRunningGameObj() : nullptr;
}

// Goes through the entity factory, not the running game, so one may exist without the other; code
// that needs both checks both, as the overlay's gameTime does.
World* GameUIRunningWorld()
{
    EntityFactoryImp* entities = GetEntityFactory();
    return entities ? entities->GetWorld() : nullptr;
}

GameUIInterface* GameUIRules()
{
    ModInterface* mod = ModInterface::Instance();
    return mod ? mod->GetGameUIInterface() : nullptr;
}

// The screen of that name, loaded first when it is not.
UI::Screen* LoadGameUIScreen(const char* name)
{
    UI::ScreenManager& screens = UI::ScreenManager::i();
    UI::Screen* screen = screens.FindScreen(name);
    if (!screen) screen = screens.CreateScreen(name, nullptr);
    // The flush runs before the pointer is returned, also when the screen was already there.
    screens.Flush();
    return screen;
}

// Empty until SetOptionsPopupMaker fills it; CreateDialogs then leaves the options popup null.
GameUI::PopupMaker& OptionsPopupMaker()
{
    static GameUI::PopupMaker maker;
    return maker;
}

GameUI::LoadSavePopupMaker& LoadSavePopupMakerSlot()
{
    static GameUI::LoadSavePopupMaker maker;
    return maker;
}

} // namespace

// Takes effect at the next CreateDialogs; a popup that already exists is not remade.
void GameUI::SetOptionsPopupMaker(PopupMaker maker)
{
    OptionsPopupMaker() = std::move(maker);
}

void GameUI::SetLoadSavePopupMaker(LoadSavePopupMaker maker)
{
    LoadSavePopupMakerSlot() = std::move(maker);
}

// The speech timing is read once here, so later changes to its file do not reach this object.
GameUI::GameUI(std::function<void()> onStartButton)
    : m_onStartButton(std::move(onStartButton)), m_speechTiming(LoadSpeechTiming(kSpeechTimingFile))
{}

// An interface set on this object wins over the mod's. The mod's is asked for anew on each call,
// so the result can change from null once the mod provides one.
GameUIInterface* GameUI::GetRulesUI() const
{
    return m_rulesUI != nullptr ? m_rulesUI : GameUIRules();
}

void GameUI::SetLifecycleObserver(std::function<void(const std::string&)> observer)
{
    LifecycleObserver() = std::move(observer);
}

// Stops speech while the overlay or the rules can still be told to hide the line, then drops the
// forms, and the cameras last because the game screen's world view is attached to their
// controllers. Unlike DestroyScreens, it neither deactivates nor unloads the screens.
GameUI::~GameUI()
{
    StopIntelEvents();
    // The forms take their handlers off screens that are still loaded.
    DestroyDialogs();
    m_loadScreen.reset();
    m_gameScreen.reset();
    m_overlay.reset();
    DestroyCameras();
}

// Only detail 0 picks the low file. Every other value takes the high one, including the -1 that
// CreateCameras passes when the setting is not there.
const char* GameUI::CameraFileFor(int cameraDetail)
{
    return cameraDetail == 0 ? "DATA:Camera_Low.lua" : "DATA:Camera_High.lua";
}

// Replaces the camera inputs. The DestroyCameras call also drops the controllers, since they point
// at the old inputs, so CreateControllers has to follow.
void GameUI::CreateCameras()
{
    DestroyCameras();
    ra::CameraManager* manager = ra::CameraManager::Instance();
    // Leaves m_gamePan null, which makes CreateControllers return without doing anything.
    if (manager == nullptr) return;
    int detail = -1;
    if (ConfigFile* local = AppConfig::GetLocalIni()) local->GetInt("cameradetail", detail);
    auto pan = std::make_unique<CameraGamePan>(CameraFileFor(detail));
    // Without a profile the pan input keeps the settings it was constructed with.
    if (LuaConfig* profile = GameInfoServices::Get().GetCurrentProfileConfig()) {
        float scrollRate = 1.0f;
        ReadFloatPreference(*profile, "Controls", "scrollRate", scrollRate, 1.0f, 0.0f, 3.0f);
        bool invertPan = true;
        bool invertDeclination = true;
        PlayerProfile::GetBoolWithDefault("Controls", "invertPan", invertPan, true);
        PlayerProfile::GetBoolWithDefault("Controls", "invertDeclination", invertDeclination, true);
        pan->SetScrollRate(scrollRate);
        pan->SetInvertPan(invertPan);
        pan->SetInvertDeclination(invertDeclination);
    }
    pan->SetWeight(KeyFromName("CameraFollowEntity"), 1.0f);
    pan->SetWeight(KeyFromName("CameraEventShake"), 1.0f);
    // The follow input is built on a reference to the pan input, so the pan must outlive it;
    // DestroyCameras removes the follow first for that reason.
    auto follow = std::make_unique<CameraFollowEntity>(*pan);
    // The rules are looked up each time the filter runs. Without them an entity counts as visible,
    // so following still works.
    follow->SetVisibilityFilter([](const Entity& entity) {
        ModInterface* mod = ModInterface::Instance();
        GameUIInterface* ui = mod ? mod->GetGameUIInterface() : nullptr;
        return ui == nullptr || ui->IsEntityVisible(entity);
    });
    // The plain pointers must be taken before the moves below, which leave both unique_ptrs empty.
    // From then on the camera manager owns the inputs and these members merely observe them.
    m_gamePan = pan.get();
    m_follow = follow.get();
    manager->AddInput(std::move(pan), CameraGamePan::kPriority);
    manager->AddInput(std::move(follow), CameraFollowEntity::kPriority);
    // Made after the pan input it refers to, and destroyed before that input is removed.
    CameraNISManager::Create(*m_gamePan);
    // The effects get the same field of view and clip distances as the pan camera.
    if (CameraEffects* effects = CameraEffects::Instance()) {
        const CameraDesc& camera = m_gamePan->GetCamera();
        effects->SetProjection(camera.fov, camera.near, camera.far);
    }
    Note("cameras");
}

// Needs the cameras from CreateCameras. Builds a chain: the selection holds the camera controller
// and the UI hooks, and the context order holds the selection, so the order of creation matters
// and DestroyControllers reverses it.
void GameUI::CreateControllers()
{
    if (m_gamePan == nullptr) return;
    m_cameraCL = std::make_unique<CameraCL>();
    m_cameraCL->Init(m_gamePan, m_follow);
    EntityFactoryImp* entities = GetEntityFactory();
    World* world = entities ? entities->GetWorld() : nullptr;
    // The world may be null here; the selection and the context order are handed the same pointer
    // below.
    m_cameraCL->InitView(world, {0.0f, 0.0f, 0.0f});

    ModInterface* mod = ModInterface::Instance();
    GameUIInterface* rulesUI = mod ? mod->GetGameUIInterface() : nullptr;
    // The selection and the context order share one filter owned by neither of them; it is null
    // when there are no rules.
    EntityFilter* filter = rulesUI ? rulesUI->GetEntityFilter() : nullptr;
    m_selectionHooks = std::make_unique<SelectionUIHooksImp>();
    m_selection = std::make_unique<SelectionCL>(this, m_cameraCL.get(), filter);
    m_selection->SetUIHooks(m_selectionHooks.get());
    m_selection->SetWorld(world);
    // The context order keeps no key bindings of its own use: the input
    // states read the application's table.
    m_contextOrder = std::make_unique<ContextOrder>(nullptr, m_selection.get(), filter);
    m_contextOrder->SetWorld(world);
    Note("controllers");
}

void GameUI::DestroyControllers()
{
    // Returning early keeps a repeated call, such as the one from DestroyCameras, from sending
    // "-controllers" when nothing was there.
    if (!m_cameraCL && !m_selection && !m_contextOrder) return;
    // The context order holds the selection and the selection the camera
    // controller: each goes before what it holds.
    m_contextOrder.reset();
    m_selection.reset();
    // The selection was given a plain pointer to these hooks, so they go after it.
    m_selectionHooks.reset();
    m_cameraCL.reset();
    Note("-controllers");
}

// Can be called with no cameras present; CreateCameras does so on first use. The controllers go
// first because the camera controller holds plain pointers to both inputs.
void GameUI::DestroyCameras()
{
    DestroyControllers();
    // Remembered before the pointers are cleared, so that "-cameras" is reported only when there
    // was a pan input.
    const bool hadCameras = m_gamePan != nullptr;
    CameraNISManager::Destroy();
    if (ra::CameraManager* manager = ra::CameraManager::Instance()) {
        manager->RemoveInput(m_follow);
        manager->RemoveInput(m_gamePan);
    }
    // The manager owned the inputs, so the members are cleared at once to keep later null checks
    // truthful.
    m_follow = nullptr;
    m_gamePan = nullptr;
    if (CameraEffects* effects = CameraEffects::Instance()) {
        // The effects object is not destroyed with the cameras, so a blend or shake still running
        // would carry over into the next match.
        effects->GetBlend()->SetActive(false);
        effects->GetShake()->SetActive(false);
    }
    if (hadCameras) Note("-cameras");
}

// Drops pending picks as well as the selection; without controllers it does nothing.
void GameUI::ClearSelection()
{
    if (m_selection) {
        m_selection->ClearPicks();
        m_selection->SetSelection(EntityGroup{});
    }
}

// The cast to SelectionInterface comes before the conversion to void*, because a base's address
// can differ from the object's. The receiver must cast back to exactly SelectionInterface*.
void* GameUI::GetSelectionController() const
{
    return m_selection ? static_cast<SelectionInterface*>(m_selection.get()) : nullptr;
}

void* GameUI::GetCameraController() const
{
    // The rules and the script libraries take it as the CameraInterface.
    return m_cameraCL ? static_cast<CameraInterface*>(m_cameraCL.get()) : nullptr;
}

// Any earlier load screen is taken down first, so its form has let go before a new one is made for
// the same screen name.
void GameUI::ShowLoadScreen()
{
    HideLoadScreen();
    UI::Screen* screen = LoadGameUIScreen(GameLoadScreenForm::kScreenName);
    GameLoadScreenForm::Sources sources;
    sources.gameInfo = []() -> const GameInfo* {
        const GameObj* game = GameUIRunningGame();
        return game ? game->GetGameInfo() : nullptr;
    };
    sources.races = []() -> RaceInterface* {
        ModInterface* mod = ModInterface::Instance();
        return mod ? mod->GetRaceInterface() : nullptr;
    };
    // The rules give no battle briefing yet (their campaign interface has
    // no briefing): the briefing layout shows the map's name only.
    sources.setClearBackBuffer = [](bool clear) {
        if (ApplicationServices* app = ApplicationServices::Instance()) app->SetClearBackBuffer(clear);
    };
    // Full volume is the answer when there are no application services.
    sources.musicVolume = [] {
        const ApplicationServices* app = ApplicationServices::Instance();
        return app ? app->GetMusicVolume() : 1.0f;
    };
    m_loadScreen = std::make_unique<GameLoadScreenForm>(
        screen,
        [this] {
            if (m_onStartButton) m_onStartButton();
        },
        std::move(sources));
    UI::ScreenManager& screens = UI::ScreenManager::i();
    // Activated after the form is made, so the form is in place by the time the screen comes up.
    screens.ActivateScreen(GameLoadScreenForm::kScreenName, 1);
    screens.Flush();
}

// Does nothing without a form, so ShowLoadScreen can call it unconditionally. The screen is
// deactivated and flushed while its form still exists.
void GameUI::HideLoadScreen()
{
    if (!m_loadScreen) return;
    UI::ScreenManager& screens = UI::ScreenManager::i();
    screens.DeactivateScreen(GameLoadScreenForm::kScreenName);
    screens.Flush();
    m_loadScreen.reset();
}

// Hooks that capture this object rely on it outliving the game screen, which it owns. The others
// capture nothing and find the game or world when called, so they keep working when the match
// changes. The cancelWorldViewModes hook stays empty, which leaves the world view to cancel its
// own input states.
GameScreen::Hooks GameUI::MakeScreenHooks()
{
    GameScreen::Hooks hooks;
    hooks.isGamePaused = [] {
        const GameObj* game = GameUIRunningGame();
        return game != nullptr && game->IsPaused();
    };
    hooks.setPaused = [](bool pause) {
        if (GameObj* game = GameUIRunningGame()) game->RequestPause(pause);
    };
    hooks.setLocalPlayer = [](Player* player) {
        if (GameObj* game = GameUIRunningGame()) game->ChangeLocalPlayer(player, 0, true, 1);
    };
    hooks.setSimRate = [](float rate) {
        if (GameObj* game = GameUIRunningGame()) game->SetSimRate(rate);
    };
    // Zero stands for "no game" here, so a caller must not divide by it unchecked.
    hooks.getSimRate = [] {
        const GameObj* game = GameUIRunningGame();
        return game ? game->GetSimRate() : 0.0f;
    };
    hooks.requestExit = [] {
        if (GameObj* game = GameUIRunningGame()) game->QuitApplication(true);
    };
    // The selection is reached through the member at call time, so a request made while no
    // controllers exist is dropped.
    hooks.setSelectionKeepOnEmpty = [this](bool keep) {
        if (m_selection) m_selection->SetRequirePendingPicks(keep);
    };
    hooks.isIntelEventPlaying = [this] { return IsIntelEventPlaying(); };
    hooks.stopIntelEvents = [this] { StopIntelEvents(); };
    hooks.isMissionEventRunning = [] {
        const World* world = GameUIRunningWorld();
        return world != nullptr && const_cast<World*>(world)->GetZarv().IsAnyEventRunning();
    };
    hooks.rulesUpdate = [this](float dt) {
        if (GameUIInterface* ui = GetRulesUI()) ui->Update(dt);
    };
    hooks.cinematic = [this](bool started) {
        if (GameUIInterface* ui = GetRulesUI()) ui->OnCinematic(started);
    };
    hooks.focusLost = [this] {
        if (GameUIInterface* ui = GetRulesUI()) ui->OnFocusLost();
    };
    hooks.inputDisabled = [this](bool disabled) {
        if (GameUIInterface* ui = GetRulesUI()) ui->OnInputDisabled(disabled);
    };
    // False tells the screen that the rules did not use the event, which is also the answer when
    // there are no rules.
    hooks.rulesInput = [this](const Plat::InputEvent& event) {
        GameUIInterface* ui = GetRulesUI();
        return ui != nullptr && ui->HandleInput(event);
    };
    // The overlay is made after the game screen, hence the check at call time.
    hooks.clearScriptAnims = [this] {
        if (m_overlay) m_overlay->ClearWidgetAnims(true);
    };
    hooks.skipMissionEvent = [] {
        if (World* world = GameUIRunningWorld()) world->GetZarv().GetEventSystem().SkipEvent();
    };
    hooks.isMissionSkipping = [] {
        World* world = GameUIRunningWorld();
        return world != nullptr && world->GetZarv().GetEventSystem().IsSkipping();
    };
    return hooks;
}

// The old game screen goes first because its world view is attached to controllers that
// CreateCameras is about to destroy. The new screen is then made after the cameras and
// controllers, so they can be attached to it.
void GameUI::CreateScreens()
{
    m_gameScreen.reset();
    CreateCameras();
    CreateControllers();
    m_gameScreen = std::make_unique<GameScreen>(LoadGameUIScreen(GameScreen::kScreenName), MakeScreenHooks());
    Note(std::string("screen ") + GameScreen::kScreenName);
    // The chat may have been given before there was a screen; SetChat kept it for this moment.
    m_gameScreen->SetChat(m_chat);
    ApplicationServices* app = ApplicationServices::Instance();
    m_gameScreen->GetWorldView().AttachControllers(m_cameraCL.get(), m_selection.get(), m_contextOrder.get(),
                                                   app ? app->GetKeyBindings() : nullptr);
    // The overlay's and the dialogs' screens; their forms come later.
    for (const char* name : {kSubtitleScreenName, kPauseDialogName, kPlayerLagName, kMessageBoxName, kLoadGamePopupName,
                             kOptionsPopupName}) {
        LoadGameUIScreen(name);
        Note(std::string("screen ") + name);
        // The overlay form is made as soon as its own screen is loaded, before the dialogs'
        // screens are.
        if (std::strcmp(name, kSubtitleScreenName) == 0) CreateOverlay();
    }
    // Must follow the loop, because the dialogs look their screens up and do not load them.
    CreateDialogs();
}

// Makes the dialog forms on screens that CreateScreens has already loaded. The hooks may name
// members that are still null here, such as the message box and the popups, since they check them
// when called.
void GameUI::CreateDialogs()
{
    DestroyDialogs();
    PauseDialogForm::Hooks pause;
    pause.gameType = [] {
        const GameObj* game = GameUIRunningGame();
        const GameInfo* info = game ? game->GetGameInfo() : nullptr;
        return info ? static_cast<int32_t>(info->GetGameType()) : 0;
    };
    pause.isPlayback = [] {
        const GameObj* game = GameUIRunningGame();
        const GameRecorder* recorder = game ? game->GetGameRecorder() : nullptr;
        return recorder != nullptr && recorder->IsPlayingBack();
    };
    pause.isCampaignBattle = [] {
        const GameObj* game = GameUIRunningGame();
        const GameInfo* info = game ? game->GetGameInfo() : nullptr;
        return info != nullptr && info->IsCampaignBattle();
    };
    // Without a running game the answer is that saving is not possible.
    pause.savePermission = [] {
        const GameObj* game = GameUIRunningGame();
        return game ? game->CanSave() : PauseDialogForm::kSaveNever;
    };
    // No pause inside a network session (RequestPause).
    pause.setPausedByDialog = [](bool paused) {
        if (GameObj* game = GameUIRunningGame()) game->RequestPause(paused);
    };
    pause.showCursor = [](bool show) {
        if (CursorManager* cursors = CursorManager::Instance()) {
            if (show) {
                cursors->ShowCursor();
            } else {
                cursors->HideCursor();
            }
        }
    };
    // The one message box is reused, so its title, text and buttons are all set anew for each
    // message.
    pause.showMessage = [this](uint32_t title, uint32_t text, int32_t buttons) {
        if (m_messageBox) {
            m_messageBox->SetTitleLoc(title);
            m_messageBox->SetMessageLoc(text);
            m_messageBox->ShowButtons(buttons);
        }
    };
    pause.openSave = [this](int32_t list, std::function<void()> closed) {
        if (m_loadSavePopup) m_loadSavePopup->ShowSave(list, std::move(closed));
    };
    pause.openLoad = [this](int32_t list) {
        if (m_loadSavePopup) m_loadSavePopup->ShowLoad(list);
    };
    pause.openOptions = [this] {
        if (m_optionsPopup) m_optionsPopup->OpenInGame();
    };
    pause.requestQuit = [] {
        if (GameObj* game = GameUIRunningGame()) game->AbortGame(true);
    };
    pause.requestExit = [] {
        if (GameObj* game = GameUIRunningGame()) game->QuitApplication(true);
    };
    pause.requestRestart = [] {
        if (GameObj* game = GameUIRunningGame()) game->RestartGame(true);
    };
    UI::ScreenManager& screens = UI::ScreenManager::i();
    m_pauseDialog = std::make_unique<PauseDialogForm>(screens.FindScreen(kPauseDialogName), std::move(pause));

    PlayerLagForm::Hooks lag;
    lag.lagComplaints = []() -> LagTracker* {
        const GameObj* game = GameUIRunningGame();
        return game ? game->GetLagTracker() : nullptr;
    };
    // Only a network game counts as a match for the lag dialog; in a local game this stays false.
    lag.inMatch = [] {
        const GameObj* game = GameUIRunningGame();
        return game != nullptr && game->IsNetworkGame();
    };
    // The peer id is turned into a player slot first. A negative slot, also used when there is no
    // game info, gives no name, so the cast to unsigned never sees -1.
    lag.playerName = [](uint64_t peer) -> std::optional<std::u16string> {
        const GameObj* game = GameUIRunningGame();
        GameInfo* info = game ? game->GetGameInfo() : nullptr;
        const int32_t slot = info ? info->FindPlayerByPeerId(peer) : -1;
        if (slot < 0) return std::nullopt;
        return info->GetPlayer(static_cast<uint32_t>(slot)).name;
    };
    m_playerLag = std::make_unique<PlayerLagForm>(screens.FindScreen(kPlayerLagName), std::move(lag));
    m_messageBox = std::make_unique<BasicMessageBox>();
    // An empty maker leaves the popup null, and the pause dialog's hooks then ignore the request
    // to open it.
    if (const PopupMaker& make = OptionsPopupMaker()) m_optionsPopup = make();
    if (const LoadSavePopupMaker& make = LoadSavePopupMakerSlot()) m_loadSavePopup = make();
}

// Reverse of the order of creation. The pause dialog goes last, and until then its hooks find null
// pointers and do nothing.
void GameUI::DestroyDialogs()
{
    m_loadSavePopup.reset();
    m_optionsPopup.reset();
    m_messageBox.reset();
    m_playerLag.reset();
    m_pauseDialog.reset();
}

UIMessageBox* GameUI::GetMessageBox() const
{
    return m_messageBox.get();
}

// Null while there is no game screen. The minimap belongs to that screen, so the pointer must not
// be kept across DestroyScreens or CreateScreens.
MinimapPingTarget* GameUI::GetMinimapPings() const
{
    return m_gameScreen ? m_gameScreen->GetMainMinimap() : nullptr;
}

void GameUI::CreateOverlay()
{
    // The old form lets go of the screen's handlers before the new one binds.
    m_overlay.reset();
    GameOverlayForm::Hooks hooks;
    // Turns simulation ticks into seconds with the current rate: 300 ticks at a rate of 10 give 30
    // seconds. A missing world or game, or a rate that is zero, negative or not finite, gives 0
    // and avoids the division.
    hooks.gameTime = [] {
        const World* world = GameUIRunningWorld();
        const GameObj* game = GameUIRunningGame();
        if (world == nullptr || game == nullptr) return 0.0f;
        const float rate = game->GetSimRate();
        if (!std::isfinite(rate) || rate <= 0.0f) return 0.0f;
        return static_cast<float>(world->GetGameTicks()) * (1.0f / rate);
    };
    hooks.scriptsStarted = [] {
        World* world = GameUIRunningWorld();
        return world != nullptr && world->GetZarv().IsStarted();
    };
    // The actor is stored as its id, not as a pointer, because the line may wait in the queue
    // while the entity goes away. Id 0 stands for no actor.
    hooks.queueSpeech = [this](const Entity* actor, const std::string& portrait, int32_t id,
                               const std::string& folder) {
        QueueIntelEvent(portrait, id, folder, actor ? actor->GetID() : 0);
    };
    hooks.isSpeechQueued = [this](int32_t id) { return IsIntelEventQueued(id); };
    // Input that arrives at the overlay is handed on to the game screen, and false is returned
    // when there is none.
    hooks.input = [this](const Plat::InputEvent& event) { return m_gameScreen && m_gameScreen->HandleInput(event); };
    hooks.logScriptError = [](const char* line) {
        if (World* world = GameUIRunningWorld()) world->GetZarv().LogError(line);
    };
    // Id 0 is answered here without asking the world, matching the "no actor" value used when
    // speech is queued.
    hooks.findEntity = [](uint32_t id) -> Entity* {
        World* world = GameUIRunningWorld();
        return world != nullptr && id != 0 ? world->GetEntity(id) : nullptr;
    };
    m_overlay = std::make_unique<GameOverlayForm>(std::move(hooks));
    dbTracef("GAME -- Overlay form on '%s'", GameOverlayForm::kScreenName);
}

// Works before or after the screens exist: the pointer is kept for CreateScreens and passed on at
// once if there is a screen. The chat is not owned and must stay alive until it is replaced here
// or the screen is gone.
void GameUI::SetChat(GameObjChat* chat)
{
    m_chat = chat;
    if (m_gameScreen) m_gameScreen->SetChat(chat);
}

// The screens are deactivated first but unloaded last, so that the forms can take their handlers
// off screens that still exist. The speech stops before the overlay goes, because ending a line
// calls into it.
void GameUI::DestroyScreens()
{
    UI::ScreenManager& screens = UI::ScreenManager::i();
    screens.DeactivateAllScreens();
    screens.Flush();
    StopIntelEvents();
    if (m_gameScreen) {
        m_gameScreen.reset();
        Note(std::string("-screen ") + GameScreen::kScreenName);
    }
    DestroyDialogs();
    m_overlay.reset();
    m_loadScreen.reset();
    DestroyCameras();
    screens.UnloadAllScreens();
    screens.Flush();
}

// Ignored when no load screen is up, like the other two load calls below.
void GameUI::SetLoadProgress(float fraction)
{
    if (m_loadScreen) m_loadScreen->SetLoadProgress(fraction);
}

void GameUI::ShowLoadWaitingText()
{
    if (m_loadScreen) m_loadScreen->ShowWaitingText();
}

void GameUI::ShowLoadStartButton()
{
    if (m_loadScreen) m_loadScreen->ShowStartButton();
}

void GameUI::Update(bool active, float dt)
{
    (void)active;
    // The intel timer first: a line whose time is up goes even while the
    // game loads or the screen stands.
    if (m_intelEndFrame != kNoEndFrame && IntelFrame() >= m_intelEndFrame) FinishIntelEvent(false);
    // The rules' interface runs its frame (it steers the camera through
    // the controller); not while the game loads, before the screens exist.
    if (!m_gameScreen) return;
    if (m_playerLag) m_playerLag->UpdateVisibility();
    // The screen's frame runs from the screen manager while the screen is
    // active; otherwise (headless, or not yet shown) from here, once.
    if (!m_gameScreen->TakeScreenUpdated()) m_gameScreen->Update(dt);
}

// ---- intel events

SpeechTiming GameUI::LoadSpeechTiming(const char* path)
{
    SpeechTiming timing;
    LuaConfig config;
    if (path == nullptr || !LuaConfigSave::LoadLua(config, path)) return timing;
    // The file is data a mod ships: a time that is not a number, infinite,
    // negative or beyond reason would reach the intel timer's frame
    // arithmetic, so such a value is refused and its default kept.
    constexpr float kLongest = SpeechTiming::kMaxSpeechSeconds;
    LCGetFloatInRange(config, "PHS_minSpeechTime", timing.minSpeechTime, 0.0f, kLongest, "GAME", path);
    LCGetFloatInRange(config, "PHS_maxSpeechTime", timing.maxSpeechTime, 0.0f, kLongest, "GAME", path);
    LCGetFloatInRange(config, "PHS_secsPerWord", timing.secsPerWord, 0.0f, kLongest, "GAME", path);
    // The largest float is the file's way of saying "no volume".
    LCGetFloatInRange(config, "Speech_GlobalSFXVolume", timing.globalSfxVolume, 0.0f, std::numeric_limits<float>::max(),
                      "GAME", path);
    return timing;
}

// Counts the places where a space is followed by something else, so "Hold the line" counts 2, and
// a text without spaces counts 0. With 0.5 seconds per word that gives 1 second, which a minimum
// of 2 raises to 2.
float GameUI::EstimateSpeechTime(const std::u16string& text, const SpeechTiming& timing)
{
    int32_t words = 0;
    for (size_t i = 1; i < text.size(); ++i) {
        if (text[i - 1] == u' ' && text[i] != u' ') ++words;
    }
    const float estimate = std::min(timing.maxSpeechTime, static_cast<float>(words) * timing.secsPerWord);
    // The minimum is applied after the maximum, so it wins if a file sets it higher than the
    // maximum.
    return timing.minSpeechTime >= estimate ? timing.minSpeechTime : estimate;
}

// Builds the sound path of a line: folder "speech/m1" and id 42 give "Data:Sound/speech/m1/42",
// and an empty folder gives "Data:Sound/speech/nis/42". A refused folder gives nullopt, and the
// line is then played without sound.
std::optional<std::string> GameUI::IntelSoundPath(const std::string& folder, int32_t textId)
{
    std::string path = "Data:Sound/";
    if (folder.empty()) {
        path += "speech/nis/";
    } else {
        // The folder comes from a mission script: it stays under the sound
        // folder (no "..", no alias or drive, not rooted) and bounded.
        if (folder.size() > kMaxIntelFolderLength) return std::nullopt;
        // A NUL inside the folder would end the path early once it is passed on as a C string, so
        // the checked path and the used path would differ.
        if (folder.find(':') != std::string::npos || folder.find('\0') != std::string::npos) return std::nullopt;
        if (folder.front() == '/' || folder.front() == '\\') return std::nullopt;
        size_t start = 0;
        // Walks the parts between slashes of both kinds. Only a part that is exactly ".." is
        // refused, so "m1..b" passes. The test is <= because a trailing slash puts start at the
        // size: "m1/" then yields an empty last part and the loop ends.
        while (start <= folder.size()) {
            const size_t end = folder.find_first_of("/\\", start);
            const std::string part = folder.substr(start, end == std::string::npos ? std::string::npos : end - start);
            if (part == "..") return std::nullopt;
            if (end == std::string::npos) break;
            start = end + 1;
        }
        path += folder;
        // A folder that already ends in a separator does not get a second one.
        if (path.back() != '/' && path.back() != '\\') path += '/';
    }
    path += std::to_string(textId);
    return path;
}

// An empty reference covers three cases alike: a refused folder, sound data that is not being
// loaded, and a patch that does not exist.
se::SoundPatchRef GameUI::LoadSpeechSound(int32_t textId, const std::string& folder) const
{
    const std::optional<std::string> path = IntelSoundPath(folder, textId);
    if (!path || !se::Interface::GetLoadSoundData() || !se::Interface::SoundPatchExists(path->c_str())) return {};
    return se::Interface::GetSoundPatch(path->c_str());
}

// Replaces the simulation's frame counter and rate for the intel timer. An empty function brings
// back the default source for that value.
void GameUI::SetIntelClock(std::function<int32_t()> frame, std::function<float()> framesPerSecond)
{
    m_intelFrame = std::move(frame);
    m_intelFramesPerSecond = std::move(framesPerSecond);
}

// Without a clock of its own or a world the frame stays 0.
int32_t GameUI::IntelFrame() const
{
    if (m_intelFrame) return m_intelFrame();
    const World* world = GameUIRunningWorld();
    return world ? world->GetFramesSimulated() : 0;
}

// The front of the queue is the line being played, and it stays there until it finishes. So a new
// line starts at once only when the queue was empty; otherwise FinishIntelEvent gets to it in
// turn.
void GameUI::QueueIntelEvent(const std::string& portrait, int32_t textId, const std::string& folder, uint32_t entityId)
{
    auto event = std::make_shared<IntelEvent>();
    event->portrait = portrait;
    event->textId = textId;
    event->folder = folder;
    event->entityId = entityId;
    // Decided when the line is queued, not when it plays: a line queued during the cinematic
    // layout goes to the overlay even if the layout is normal again by then.
    event->offerToMod = m_gameScreen && m_gameScreen->GetMode() == UIInterface::kModeNormal;
    const bool wasEmpty = m_intelQueue.empty();
    m_intelQueue.push_back(std::move(event));
    if (wasEmpty) PlayFirstIntelEvent();
}

// Also true for the line that is playing now, since it leaves the queue only when it finishes.
bool GameUI::IsIntelEventQueued(int32_t textId) const
{
    for (const auto& event : m_intelQueue) {
        if (event->textId == textId) return true;
    }
    return false;
}

// Starts the front line without removing it: lowers the effects, tries the sound, falls back to a
// timer when no channel plays, then shows the text. Either way the line ends through
// FinishIntelEvent.
void GameUI::PlayFirstIntelEvent()
{
    if (m_intelQueue.empty()) return;
    // A shared copy, so that the sound callback below can hold the event and compare its identity
    // even after it has left the queue.
    const std::shared_ptr<IntelEvent> event = m_intelQueue.front();
    // The level is saved only when none is held, so that an already lowered level can't be taken
    // for the one to restore.
    if (m_speechTiming.HasGlobalSfxVolume() && !m_effectsLevelBeforeSpeech) {
        m_effectsLevelBeforeSpeech = se::Interface::GetCategoryLevel(se::Category::Effects);
        se::Interface::SetCategoryLevel(se::Category::Effects, m_speechTiming.globalSfxVolume);
    }
    const std::optional<std::string> path = IntelSoundPath(event->folder, event->textId);
    if (!path) dbTracef("GAME -- Intel event sound folder refused (%s)", event->folder.c_str());
    if (path && se::Interface::IsSetup() && se::Interface::SoundPatchExists(path->c_str()) &&
        se::Interface::GetLoadSoundData()) {
        const se::SoundPatchRef patch = se::Interface::GetSoundPatch(path->c_str());
        // A 3D patch is not played. The channel stays invalid, so the line gets an estimated time
        // like one without sound.
        if (patch.Get() != nullptr && patch->Get3D()) {
            dbTracef("GAME -- Trying to play a 3D sound (%s) with IntelEventPlay.  Intel event speech files must be "
                     "2D.",
                     path->c_str());
        } else if (patch.Get() != nullptr) {
            m_intelChannel = se::Interface::ChannelPlay(
                patch, 1.0f, 0.0f,
                [this, event](se::ChannelHandle channel) {
                    // Both the channel and the event must still be current. A late callback from
                    // an earlier line would otherwise cut off the one that plays now.
                    if (channel == m_intelChannel && !m_intelQueue.empty() && m_intelQueue.front() == event) {
                        FinishIntelEvent(false);
                    }
                },
                false);
            if (m_intelChannel == se::ChannelHandle::Invalid) {
                dbTracef("GAME -- Unable to play NIS intel event sound patch (%s)", path->c_str());
            }
        }
    }
    const uint32_t id = static_cast<uint32_t>(event->textId);
    // With no string for the id, a text naming the id is shown instead, for example for 42: "Intel
    // event text '42' not found". The digits are plain ASCII, so they can be widened one by one.
    if (!Localizer::GetString(id, m_intelText)) {
        const std::string number = std::to_string(event->textId);
        m_intelText = LocString(u"Intel event text '" + std::u16string(number.begin(), number.end()) + u"' not found");
    }
    // No sound is playing, so nothing would call back when the line is over; an end frame is
    // worked out instead for Update to watch.
    if (m_intelChannel == se::ChannelHandle::Invalid) {
        const float seconds = EstimateSpeechTime(m_intelText.text, m_speechTiming);
        dbTracef("GAME -- Using placeholder intel event time (%0.2f secs) for textID '%d'", seconds, event->textId);
        float fps = SimulationController::kDefaultSimRate;
        if (m_intelFramesPerSecond) {
            fps = m_intelFramesPerSecond();
        } else if (const GameObj* game = GameUIRunningGame()) {
            fps = game->GetSimRate();
        }
        // With 2.5 seconds at 10 frames a second this gives 25 frames, so a line started at frame
        // 100 ends at 125. A rate that is unusable gives 0 frames, and the line ends at the next
        // Update. Doubles keep large values from overflowing before the clamp.
        const double frames = std::isfinite(fps) && fps > 0.0f ? std::trunc(double(seconds) * fps) : 0.0;
        // Held to the clock's range from both sides (a time of NaN gives no frames).
        const double end = double(IntelFrame()) + (std::isnan(frames) ? 0.0 : frames);
        // The upper bound is one below kNoEndFrame, because reaching that value would mean "no
        // timer" and the line would never end.
        m_intelEndFrame = static_cast<int32_t>(std::clamp<double>(end, double(IntelFrame()), kNoEndFrame - 1.0));
    }
    // The overlay form, once there is one, shows lines the rules do not.
    GameUIInterface* rules = event->offerToMod ? GetRulesUI() : nullptr;
    if (rules != nullptr && rules->ShowsIntelEvents()) {
        // Remembered so that FinishIntelEvent hides the line where it was shown, whatever the
        // rules would answer by then.
        m_intelShownByRules = true;
        rules->ShowIntelEvent(event->portrait.c_str(), m_intelText);
    } else if (m_overlay) {
        World* world = GameUIRunningWorld();
        // The id is resolved only now; an actor that is gone since the line was queued is passed
        // on as whatever the world returns for it.
        Entity* actor = world != nullptr && event->entityId != 0 ? world->GetEntity(event->entityId) : nullptr;
        m_overlay->BeginSpeech(event->portrait, m_intelText.text, actor);
    }
}

// Ends the current line and, unless stopAll is set, starts the next one in the same call. The
// channel and the end frame are reset first, because PlayFirstIntelEvent reads an invalid channel
// as "no sound started".
void GameUI::FinishIntelEvent(bool stopAll)
{
    m_intelChannel = se::ChannelHandle::Invalid;
    m_intelEndFrame = kNoEndFrame;
    // Restored between lines too; the next line saves and lowers the level again.
    if (m_effectsLevelBeforeSpeech) {
        se::Interface::SetCategoryLevel(se::Category::Effects, *m_effectsLevelBeforeSpeech);
        m_effectsLevelBeforeSpeech.reset();
    }
    if (!m_intelQueue.empty()) m_intelQueue.pop_front();
    m_intelText = LocString();
    // The flag is cleared even when the rules are gone by now, so that the next line starts from a
    // known state.
    if (m_intelShownByRules) {
        m_intelShownByRules = false;
        if (GameUIInterface* rules = GetRulesUI()) rules->HideIntelEvent();
    } else if (m_overlay) {
        m_overlay->EndSpeech();
    }
    if (stopAll) {
        m_intelQueue.clear();
    } else {
        PlayFirstIntelEvent();
    }
}

// An empty queue means that nothing plays, so repeated calls, as from DestroyScreens and then the
// destructor, end here. The channel has to be stopped before FinishIntelEvent forgets its handle.
void GameUI::StopIntelEvents()
{
    if (m_intelQueue.empty()) return;
    if (m_intelChannel != se::ChannelHandle::Invalid) se::Interface::ChannelStop(m_intelChannel, 0.0f);
    FinishIntelEvent(true);
}

void GameUI::ShowStatusMessage(uint32_t locId)
{
    // A missing string shows as its placeholder ("$1750"), so it stands out.
    if (m_gameScreen) m_gameScreen->ShowStatusMessage(Localizer::FormatText(locId));
}

// The id is formatted again and the stack is searched by the resulting text, so this finds the
// entry only while the id still gives the text that was shown.
bool GameUI::RemoveStatusMessage(uint32_t locId)
{
    return m_gameScreen && m_gameScreen->RemoveStatusMessage(Localizer::FormatText(locId));
}

void GameUI::ClearStatusMessage()
{
    if (m_gameScreen) m_gameScreen->ClearStatusMessages();
}

void GameUI::ShowStatusText(const std::u16string& text)
{
    if (m_gameScreen) m_gameScreen->ShowStatusMessage(LocString(text));
}

// Only the first line enters the stack, so RemoveStatusMessage must be called with line1 to take
// the message away.
void GameUI::ShowStatusLines(uint32_t line1, uint32_t line2, uint32_t line3)
{
    if (m_gameScreen) {
        m_gameScreen->ShowStatusMessage(Localizer::FormatText(line1), Localizer::FormatText(line2),
                                        Localizer::FormatText(line3));
    }
}

// Not remembered without a game screen, unlike the chat, so it has to be set again after
// CreateScreens makes a new one.
void GameUI::SetObserverMode(bool on)
{
    if (m_gameScreen) m_gameScreen->SetObserverMode(on);
}

void GameUI::ReleaseWorldViewLock()
{
    if (m_gameScreen) m_gameScreen->ReleaseWorldViewLock();
}
