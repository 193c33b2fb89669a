#include "Src/GameObj/GUI/GameLoadScreenForm.h"

#include "Engine/Loc/Localizer.h"
#include "Engine/Sound/SoundInterface.h"
#include "Engine/UI/ScreenManager.h"

#include <algorithm>
#include <cmath>
#include <utility>

GameLoadScreenForm::GameLoadScreenForm(UI::Screen* screen, std::function<void()> onStart)
    : m_screen(screen), m_onStart(std::move(onStart))
{
    m_progress.Bind(screen, "loadProgress");
    m_message.Bind(screen, "txtMessage");
    m_start.Bind(screen, "btnStart");
    m_start.BindButtonClicked([this](const std::string&) { OnStartClicked(); });
    if (m_screen) {
        m_screen->BindActivate([this](UI::Screen*, bool active) { OnActivate(active); });
        m_screen->BindInput([this](UI::Screen*, const Plat::InputEvent& event) { return OnInput(event); });
    }
}

GameLoadScreenForm::~GameLoadScreenForm()
{
    // Unloading the screen has deleted it (and unbound the proxies).
    if (m_screen && UI::ScreenManager::i().FindScreen(kScreenName) == m_screen) m_screen->UnbindAll();
}

void GameLoadScreenForm::SetLoadProgress(float fraction)
{
    m_progressValue = std::isnan(fraction) ? 0.0f : std::clamp(fraction, 0.0f, 1.0f);
}

void GameLoadScreenForm::SetMessage(const LocString& text)
{
    m_message.SetText(text.text);
}

void GameLoadScreenForm::ShowLoadingText()
{
    SetMessage(Localizer::FormatText(kLoadingText));
}

void GameLoadScreenForm::ShowWaitingText()
{
    SetMessage(Localizer::FormatText(kWaitingText));
}

void GameLoadScreenForm::ShowStartButton()
{
    m_start.SetVisible(true);
    m_start.SetEnabled(true);
    m_progress.SetVisible(false);
    m_message.SetVisible(false);
    Plat::Input::ShowCursor();
    if (m_music.IsValid()) {
        se::Interface::ChannelStop(m_music, 3.0f);
        m_music = se::ChannelHandle::Invalid;
    }
}

void GameLoadScreenForm::OnActivate(bool active)
{
    if (active) {
        m_start.SetVisible(false);
        m_start.SetEnabled(false);
        m_progress.SetVisible(true);
        m_message.SetVisible(true);
        ShowLoadingText();
        m_progressValue = 0.0f;
        Plat::Input::HideCursor();
        return;
    }
    if (m_music.IsValid()) se::Interface::ChannelStop(m_music, 0.0f);
    m_music = se::ChannelHandle::Invalid;
    // ShowStartButton has shown the cursor already.
    if (!m_start.GetEnabled()) Plat::Input::ShowCursor();
}

bool GameLoadScreenForm::OnInput(const Plat::InputEvent& event)
{
    static const Plat::ComboKey enter = Plat::Input::GetComboKeyFromName("enter");
    static const Plat::ComboKey space = Plat::Input::GetComboKeyFromName("space");
    if (!m_start.GetEnabled()) return false;
    if (!Plat::Input::IsComboKeyPressed(enter, event) && !Plat::Input::IsComboKeyPressed(space, event)) return false;
    OnStartClicked();
    return true;
}

void GameLoadScreenForm::OnStartClicked()
{
    if (m_onStart) m_onStart();
}
