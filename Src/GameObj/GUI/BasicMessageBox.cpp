/*
 * Loads the box's screen, fills in its texts and buttons, and turns a click into one call of the
 * caller's callback. Show binds the widgets and stores the callback; a click reaches OnButton,
 * which hides the box before calling back. The shown flag gates all of this, so a click arriving
 * after Hide does nothing.
 */
#include "Src/GameObj/GUI/BasicMessageBox.h"

#include "Engine/Loc/Localizer.h"
#include "Engine/UI/ScreenManager.h"

#include <utility>

namespace {
// Order matters: entry i answers to mask bit 1 << i, so Yes is 1, No 2, Ok 4 and Cancel 8; a mask
// of 3 shows Yes and No.
constexpr const char* kButtonNames[] = {"btnYes", "btnNo", "btnOk", "btnCancel"};
} // namespace

BasicMessageBox::~BasicMessageBox()
{
    if (m_shown && UI::ScreenManager::i().IsScreenActive(GetScreenName()))
        UI::ScreenManager::i().DeactivateScreen(GetScreenName());
}

void BasicMessageBox::ShowMessageBoxLoc(uint32_t titleId, uint32_t messageId, int32_t buttonMask, Callback callback)
{
    Show(Localizer::FormatText(titleId).text, Localizer::FormatText(messageId).text, buttonMask, std::move(callback));
}

void BasicMessageBox::Show(const std::u16string& title, const std::u16string& message, int32_t buttonMask,
                           Callback callback)
{
    UI::ScreenManager& screens = UI::ScreenManager::i();
    UI::Screen* screen = screens.LoadScreen(GetScreenName());
    m_title.Bind(screen, "txtTitle");
    m_message.Bind(screen, "txtMessage");
    m_title.SetText(title);
    m_message.SetText(message);
    for (int32_t i = 0; i < 4; ++i) {
        const int32_t bit = 1 << i;
        m_buttons[i].Bind(screen, kButtonNames[i]);
        m_buttons[i].BindButtonClicked([this, bit](const std::string&) { OnButton(bit); });
        m_buttons[i].SetVisible((buttonMask & bit) != 0);
        m_buttons[i].SetEnabled((buttonMask & bit) != 0);
    }
    m_callback = std::move(callback);
    m_shown = true;
    screens.ActivateScreen(GetScreenName(), 0);
    screens.Flush();
}

void BasicMessageBox::Hide()
{
    m_callback = nullptr;
    if (!m_shown) return;
    m_shown = false;
    // The shared box on this screen knows only Yes and No.
    m_buttons[2].SetVisible(false);
    m_buttons[3].SetVisible(false);
    UI::ScreenManager::i().DeactivateScreen(GetScreenName());
}

void BasicMessageBox::OnButton(int32_t button)
{
    if (!m_shown) return;
    // The callback may show a new box: take it out first.
    Callback callback = std::move(m_callback);
    // Hiding comes before the call; the other way round, it would close a box the callback had
    // just shown.
    Hide();
    if (callback) callback(button);
}
