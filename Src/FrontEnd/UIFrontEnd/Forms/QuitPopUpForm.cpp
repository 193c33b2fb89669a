/*
 * Routes the popup's two buttons and two keys into the same pair of actions, so a click and its
 * key cannot behave differently. OnCreate connects them and the destructor disconnects them.
 */
#include "Src/FrontEnd/UIFrontEnd/Forms/QuitPopUpForm.h"

#include "Src/FrontEnd/UIFrontEnd/ScreenHelpers.h"
#include "Src/GameObj/ApplicationServices.h"

QuitForm::QuitForm() = default;

// The bound handlers capture this, so they must be gone before the form is.
QuitForm::~QuitForm()
{
    UnbindAndUnloadScreen(kScreenName);
}

void QuitForm::OnCreate(UI::Screen* screen)
{
    if (screen == nullptr) return;
    m_yes.Bind(screen, "btnYes");
    m_yes.BindButtonClicked([this](const std::string&) { OnYes(); });
    m_no.Bind(screen, "btnNo");
    m_no.BindButtonClicked([this](const std::string&) { OnNo(); });
    {
        // The line stays on the widget; the proxy is not needed after.
        UI::TextLabel thought(screen, "txtThoughtQuit");
        SetRandomThoughtText(thought);
    }
    screen->BindInput([this](UI::Screen*, const Plat::InputEvent& event) { return OnInput(event); });
}

bool QuitForm::OnInput(const Plat::InputEvent& event)
{
    // Releases and other event kinds are left unused, so one keystroke acts once, on its press.
    if (event.kind != Plat::InputEventKind::Press) return false;
    if (event.key == Plat::InputKey::Enter) {
        OnYes();
        return true;
    }
    if (event.key == Plat::InputKey::Escape) {
        OnNo();
        return true;
    }
    return false;
}

void QuitForm::OnYes()
{
    if (ApplicationServices* app = ApplicationServices::Instance()) app->Quit(0);
}

void QuitForm::OnNo()
{
    UI::ScreenManager::i().DeactivateScreen(kScreenName);
}
