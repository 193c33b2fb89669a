#include "Src/GameObj/GUI/GameUI.h"

#include "Engine/Loc/Localizer.h"
#include "Engine/UI/ScreenManager.h"
#include "Src/GameObj/GUI/GameLoadScreenForm.h"
#include "Src/GameObj/GUI/GameScreen.h"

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
    m_gameScreen = std::make_unique<GameScreen>(LoadGameUIScreen(GameScreen::kScreenName));
    m_gameScreen->SetChat(m_chat);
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
    // Nothing of this first version changes per frame (no lag dialog, no
    // intel events yet).
    (void)active;
    (void)dt;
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
