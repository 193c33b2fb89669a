#include "Src/GameObj/GUI/UIMessageBox.h"

#include "Engine/Loc/Localizer.h"
#include "Engine/UI/ScreenManager.h"

#include <utility>

namespace {
constexpr const char* kButtonNames[] = {"btnYes", "btnNo", "btnOk", "btnCancel"};
} // namespace

UIMessageBox::UIMessageBox()
{
    EnsureBound();
}

UIMessageBox::~UIMessageBox()
{
    m_callback = nullptr;
    UI::ScreenManager& screens = UI::ScreenManager::i();
    // A proxy still bound means the screen it was bound to is still loaded.
    if (m_buttons[0].IsBound() && screens.FindScreen(GetScreenName()) == m_screen) {
        m_screen->UnbindAll();
        screens.UnloadScreen(GetScreenName());
    }
}

void UIMessageBox::EnsureBound()
{
    UI::Screen* screen = UI::ScreenManager::i().LoadScreen(GetScreenName());
    if (screen == nullptr || (screen == m_screen && m_buttons[0].IsBound())) return;
    m_screen = screen;
    for (int32_t i = 0; i < 4; ++i) {
        const int32_t bit = 1 << i;
        m_buttons[i].Bind(screen, kButtonNames[i]);
        m_buttons[i].BindButtonClicked([this, bit](const std::string&) { OnResult(bit); });
    }
    m_title.Bind(screen, "lblTitle");
    m_message.Bind(screen, "lblMsg");
    // A question is a sentence or two: its lines break at the box's width,
    // where one line would run out of the box and be cut.
    m_message.SetTextMultiline(true);
    screen->BindInput([this](UI::Screen*, const Plat::InputEvent& event) { return OnInput(event); });
}

void UIMessageBox::SetTitle(const std::u16string& text)
{
    EnsureBound();
    m_title.SetText(text);
}

void UIMessageBox::SetTitleLoc(uint32_t id)
{
    SetTitle(Localizer::FormatText(id).text);
}

void UIMessageBox::SetMessage(const std::u16string& text)
{
    EnsureBound();
    m_message.SetText(text);
}

void UIMessageBox::SetMessageLoc(uint32_t id)
{
    SetMessage(Localizer::FormatText(id).text);
}

void UIMessageBox::Show(Callback callback, int32_t buttonMask)
{
    EnsureBound();
    m_callback = std::move(callback);
    for (int32_t i = 0; i < 4; ++i) m_buttons[i].SetVisible((buttonMask & (1 << i)) != 0);
    UI::ScreenManager& screens = UI::ScreenManager::i();
    screens.ActivateScreen(GetScreenName(), 0);
    // A box without buttons is a notice that must show this frame.
    if (buttonMask == 0) screens.Flush();
}

void UIMessageBox::ShowButtons(int32_t buttonMask)
{
    m_callback = nullptr;
    Show(nullptr, buttonMask);
}

void UIMessageBox::Hide()
{
    m_callback = nullptr;
    UI::ScreenManager::i().DeactivateScreen(GetScreenName());
}

bool UIMessageBox::IsShown() const
{
    return UI::ScreenManager::i().IsScreenActive(GetScreenName());
}

bool UIMessageBox::OnInput(const Plat::InputEvent& event)
{
    if (event.kind != Plat::InputEventKind::Press || event.state != 1) return false;
    int32_t result = 0;
    if (event.key == Plat::InputKey::Enter) {
        if (m_buttons[2].GetVisible()) {
            result = Result_Ok;
        } else if (m_buttons[0].GetVisible()) {
            result = Result_Yes;
        }
    } else if (event.key == Plat::InputKey::Escape) {
        if (m_buttons[3].GetVisible()) {
            result = Result_Cancel;
        } else if (m_buttons[1].GetVisible()) {
            result = Result_No;
        }
    }
    if (result == 0) return false;
    OnResult(result);
    return true;
}

void UIMessageBox::OnResult(int32_t result)
{
    // Taken out first: the callback may show the box again, which would
    // otherwise destroy the function while it runs. The hide after it then
    // closes such a box again.
    Callback callback = std::move(m_callback);
    m_callback = nullptr;
    if (callback) callback(result);
    Hide();
}
