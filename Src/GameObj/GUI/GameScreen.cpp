#include "Src/GameObj/GUI/GameScreen.h"

#include "Src/GameObj/GUI/ChatWidget.h"
#include "simvis/AnimatorCameraPath.h"

#include <algorithm>

GameScreen::GameScreen(UI::Screen* screen) : m_screen(screen)
{
    m_statusLine1.Bind(screen, "txtSystemMessage");
    m_statusLine2.Bind(screen, "txtSystemMessage2");
    m_statusLine3.Bind(screen, "txtSystemMessage3");
    m_buildNumber.Bind(screen, "txtBuildNum");
    m_buildNumber.SetVisible(false);
    BindWorldView(kDefaultWorldViewName);
    AnimatorCameraPathManager::Create(kAnimatorCameraPathPriority);
}

GameScreen::~GameScreen()
{
    AnimatorCameraPathManager::Destroy();
    m_chatWidget.reset();
}

bool GameScreen::BindWorldView(const char* widgetName)
{
    return m_screen != nullptr && widgetName != nullptr && m_worldView.Bind(m_screen, widgetName);
}

void GameScreen::ShowStatusMessage(const LocString& text)
{
    m_statusStack.push_back(text);
    RedrawStatus();
    SetStatusVisible(true);
}

void GameScreen::ShowStatusMessage(const LocString& line1, const LocString& line2, const LocString& line3)
{
    m_statusStack.push_back(line1);
    m_statusLine1.SetText(line1.text);
    m_statusLine2.SetText(line2.text);
    m_statusLine3.SetText(line3.text);
    SetStatusVisible(true);
}

bool GameScreen::RemoveStatusMessage(const LocString& text)
{
    auto it = std::find(m_statusStack.begin(), m_statusStack.end(), text);
    const bool found = it != m_statusStack.end();
    if (found) m_statusStack.erase(it);
    RedrawStatus();
    SetStatusVisible(!m_statusStack.empty());
    return found;
}

void GameScreen::ClearStatusMessages()
{
    m_statusStack.clear();
    RedrawStatus();
    SetStatusVisible(false);
}

void GameScreen::RedrawStatus()
{
    m_statusLine1.SetText(m_statusStack.empty() ? std::u16string() : m_statusStack.back().text);
    m_statusLine2.SetText(std::u16string());
    m_statusLine3.SetText(std::u16string());
}

void GameScreen::SetStatusVisible(bool visible)
{
    m_statusLine1.SetVisible(visible);
    m_statusLine2.SetVisible(visible);
    m_statusLine3.SetVisible(visible);
}

void GameScreen::SetChat(GameObjChat* chat)
{
    m_chatWidget.reset();
    if (chat == nullptr) return;
    m_chatWidget = std::make_unique<ChatWidget>(*chat);
    m_chatWidget->Bind(m_screen, kChatLinesName);
    m_chatWidget->BindHistory(m_screen, kChatHistoryName, kChatHistoryFrameName);
}
