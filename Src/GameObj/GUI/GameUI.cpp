#include "Src/GameObj/GUI/GameUI.h"

#include "Engine/Loc/Localizer.h"
#include "Engine/Script/LuaConfig.h"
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
#include "Src/GameObj/GUI/GameLoadScreenForm.h"
#include "Src/GameObj/ApplicationServices.h"
#include "Src/GameObj/GUI/GameScreen.h"
#include "Src/GameObj/GameObj.h"
#include "Src/GameSetup/AppConfig.h"
#include "Src/GameSetup/GameInfoServices.h"
#include "Src/GameSetup/ModInterface.h"
#include "Src/GameSetup/PlayerProfile.h"

#include <utility>

namespace {

// The screen of that name, loaded first when it is not.
UI::Screen* LoadGameUIScreen(const char* name)
{
    UI::ScreenManager& screens = UI::ScreenManager::i();
    UI::Screen* screen = screens.FindScreen(name);
    if (!screen) screen = screens.CreateScreen(name, nullptr);
    screens.Flush();
    return screen;
}

} // namespace

GameUI::GameUI(std::function<void()> onStartButton) : m_onStartButton(std::move(onStartButton)) {}

GameUI::~GameUI()
{
    // The forms take their handlers off screens that are still loaded.
    m_loadScreen.reset();
    m_gameScreen.reset();
    DestroyCameras();
}

const char* GameUI::CameraFileFor(int cameraDetail)
{
    return cameraDetail == 0 ? "DATA:Camera_Low.lua" : "DATA:Camera_High.lua";
}

void GameUI::CreateCameras()
{
    DestroyCameras();
    ra::CameraManager* manager = ra::CameraManager::Instance();
    if (manager == nullptr) return;
    int detail = -1;
    if (ConfigFile* local = AppConfig::GetLocalIni()) local->GetInt("cameradetail", detail);
    auto pan = std::make_unique<CameraGamePan>(CameraFileFor(detail));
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
    auto follow = std::make_unique<CameraFollowEntity>(*pan);
    follow->SetVisibilityFilter([](const Entity& entity) {
        ModInterface* mod = ModInterface::Instance();
        GameUIInterface* ui = mod ? mod->GetGameUIInterface() : nullptr;
        return ui == nullptr || ui->IsEntityVisible(entity);
    });
    m_gamePan = pan.get();
    m_follow = follow.get();
    manager->AddInput(std::move(pan), CameraGamePan::kPriority);
    manager->AddInput(std::move(follow), CameraFollowEntity::kPriority);
    CameraNISManager::Create(*m_gamePan);
    if (CameraEffects* effects = CameraEffects::Instance()) {
        const CameraDesc& camera = m_gamePan->GetCamera();
        effects->SetProjection(camera.fov, camera.near, camera.far);
    }
    m_cameraCL = std::make_unique<CameraCL>();
    m_cameraCL->Init(m_gamePan, m_follow);
    EntityFactoryImp* entities = GetEntityFactory();
    World* world = entities ? entities->GetWorld() : nullptr;
    m_cameraCL->InitView(world, {0.0f, 0.0f, 0.0f});

    ModInterface* mod = ModInterface::Instance();
    GameUIInterface* rulesUI = mod ? mod->GetGameUIInterface() : nullptr;
    EntityFilter* filter = rulesUI ? rulesUI->GetEntityFilter() : nullptr;
    m_selectionHooks = std::make_unique<SelectionUIHooksImp>();
    m_selection = std::make_unique<SelectionCL>(this, m_cameraCL.get(), filter);
    m_selection->SetUIHooks(m_selectionHooks.get());
    m_selection->SetWorld(world);
    // The context order keeps no key bindings of its own use: the input
    // states read the application's table.
    m_contextOrder = std::make_unique<ContextOrder>(nullptr, m_selection.get(), filter);
    m_contextOrder->SetWorld(world);
}

void GameUI::DestroyCameras()
{
    m_contextOrder.reset();
    m_selection.reset();
    m_selectionHooks.reset();
    m_cameraCL.reset();
    CameraNISManager::Destroy();
    if (ra::CameraManager* manager = ra::CameraManager::Instance()) {
        manager->RemoveInput(m_follow);
        manager->RemoveInput(m_gamePan);
    }
    m_follow = nullptr;
    m_gamePan = nullptr;
    if (CameraEffects* effects = CameraEffects::Instance()) {
        effects->GetBlend()->SetActive(false);
        effects->GetShake()->SetActive(false);
    }
}

void GameUI::ClearSelection()
{
    if (m_selection) {
        m_selection->ClearPicks();
        m_selection->SetSelection(EntityGroup{});
    }
}

void* GameUI::GetSelectionController() const
{
    return m_selection ? static_cast<SelectionInterface*>(m_selection.get()) : nullptr;
}

void* GameUI::GetCameraController() const
{
    // The rules and the script libraries take it as the CameraInterface.
    return m_cameraCL ? static_cast<CameraInterface*>(m_cameraCL.get()) : nullptr;
}

void GameUI::ShowLoadScreen()
{
    HideLoadScreen();
    UI::Screen* screen = LoadGameUIScreen(GameLoadScreenForm::kScreenName);
    m_loadScreen = std::make_unique<GameLoadScreenForm>(screen, [this] {
        if (m_onStartButton) m_onStartButton();
    });
    UI::ScreenManager& screens = UI::ScreenManager::i();
    screens.ActivateScreen(GameLoadScreenForm::kScreenName, 1);
    screens.Flush();
}

void GameUI::HideLoadScreen()
{
    if (!m_loadScreen) return;
    UI::ScreenManager& screens = UI::ScreenManager::i();
    screens.DeactivateScreen(GameLoadScreenForm::kScreenName);
    screens.Flush();
    m_loadScreen.reset();
}

void GameUI::CreateScreens()
{
    m_gameScreen.reset();
    CreateCameras();
    m_gameScreen = std::make_unique<GameScreen>(LoadGameUIScreen(GameScreen::kScreenName));
    m_gameScreen->SetChat(m_chat);
    m_gameScreen->GetWorldView().SetSelection(m_selection.get());
}

void GameUI::SetChat(GameObjChat* chat)
{
    m_chat = chat;
    if (m_gameScreen) m_gameScreen->SetChat(chat);
}

void GameUI::DestroyScreens()
{
    UI::ScreenManager& screens = UI::ScreenManager::i();
    screens.DeactivateAllScreens();
    screens.Flush();
    m_gameScreen.reset();
    m_loadScreen.reset();
    DestroyCameras();
    screens.UnloadAllScreens();
    screens.Flush();
}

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
    // The rules' interface runs its frame (it steers the camera through
    // the controller); not while the game loads, before the screens exist.
    if (!m_gameScreen) return;
    // The cinematics run on the game's time, which stands while it pauses.
    ApplicationServices* app = ApplicationServices::Instance();
    const GameObj* game = app ? app->GetRunningGameObj() : nullptr;
    if (NISletAnimManager* cinematics = NISletAnimManager::Instance()) {
        cinematics->Update(game && game->IsPaused() ? 0.0f : dt);
    }
    m_gameScreen->GetWorldView().Update(dt);
    if (ModInterface* mod = ModInterface::Instance()) {
        if (GameUIInterface* ui = mod->GetGameUIInterface()) ui->Update(dt);
    }
}

void GameUI::ShowStatusMessage(uint32_t locId)
{
    // A missing string shows as its placeholder ("$1750"), so it stands out.
    if (m_gameScreen) m_gameScreen->ShowStatusMessage(Localizer::FormatText(locId));
}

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

void GameUI::ShowStatusLines(uint32_t line1, uint32_t line2, uint32_t line3)
{
    if (m_gameScreen) {
        m_gameScreen->ShowStatusMessage(Localizer::FormatText(line1), Localizer::FormatText(line2),
                                        Localizer::FormatText(line3));
    }
}

void GameUI::SetObserverMode(bool on)
{
    if (m_gameScreen) m_gameScreen->SetObserverMode(on);
}

void GameUI::ReleaseWorldViewLock()
{
    if (m_gameScreen) m_gameScreen->ReleaseWorldViewLock();
}
