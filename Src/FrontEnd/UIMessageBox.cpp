#include "Src/FrontEnd/UIMessageBox.h"

#include "Engine/Loc/Localizer.h"
#include "Engine/UI/ScreenManager.h"

#include <utility>

namespace {
std::unique_ptr<UIMessageBox> g_messageBox;
} // namespace

UIMessageBox::UIMessageBox() = default;

UIMessageBox::~UIMessageBox()
{
    if (m_shown && UI::ScreenManager::i().IsScreenActive(kScreenName)) {
        UI::ScreenManager::i().DeactivateScreen(kScreenName);
    }
}

void UIMessageBox::SetTitleLoc(uint32_t id)
{
    m_title = Localizer::FormatText(id).text;
}

void UIMessageBox::SetMessageLoc(uint32_t id)
{
    m_message = Localizer::FormatText(id).text;
}

void UIMessageBox::SetMessage(const std::u16string& text)
{
    m_message = text;
}

void UIMessageBox::Show(Callback callback, int32_t buttonMask)
{
    UI::ScreenManager& screens = UI::ScreenManager::i();
    UI::Screen* screen = screens.FindScreen(kScreenName);
    if (screen == nullptr) screen = screens.CreateScreen(kScreenName, nullptr);
    // The screen may be a new one (a game unloads every screen when it
    // ends): bind afresh each time.
    m_titleLabel.Bind(screen, "txtTitle");
    m_messageLabel.Bind(screen, "txtMessage");
    m_yes.Bind(screen, "btnYes");
    m_no.Bind(screen, "btnNo");
    m_yes.BindButtonClicked([this](const std::string&) { OnButton(Result_Yes); });
    m_no.BindButtonClicked([this](const std::string&) { OnButton(Result_No); });
    m_titleLabel.SetText(m_title);
    m_messageLabel.SetText(m_message);
    m_yes.SetVisible((buttonMask & Button_Yes) != 0);
    m_no.SetVisible((buttonMask & Button_No) != 0);
    m_callback = std::move(callback);
    m_shown = true;
    screens.ActivateScreen(kScreenName);
    screens.Flush();
}

void UIMessageBox::Hide()
{
    m_callback = nullptr;
    if (!m_shown) return;
    m_shown = false;
    UI::ScreenManager::i().DeactivateScreen(kScreenName);
}

void UIMessageBox::OnButton(int32_t result)
{
    if (!m_shown) return;
    // The callback may show the box again: take it out first.
    Callback callback = std::move(m_callback);
    Hide();
    if (callback) callback(result);
}

UIMessageBox* GetMessageBox()
{
    return g_messageBox.get();
}

void CreateMessageBox()
{
    g_messageBox = std::make_unique<UIMessageBox>();
}

void DestroyMessageBox()
{
    g_messageBox.reset();
}
