/*
 * Asks for the password of a protected game and passes it to the join form. Buttons, edit keys and
 * screen input all lead to OnOk or OnCancel, and SetJoinForm must come before the box is opened
 * for OK to have any effect beyond closing.
 */
#include "Src/FrontEnd/UIFrontEnd/Forms/EnterPasswordBoxForm.h"

#include <string>

#include "Engine/Debug/Debug.h"
#include "Engine/UI/ScreenManager.h"
#include "Src/FrontEnd/UIFrontEnd/EditBoxHelpers.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/CreateGameBoxForm.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/GameJoinForm.h"
#include "Src/FrontEnd/UIFrontEnd/ScreenHelpers.h"

EnterPasswordBox::EnterPasswordBox()
{
    // The constructor looks its screen up by name; without one the widgets stay unbound and no
    // handler is set.
    UI::Screen* screen = UI::ScreenManager::i().FindScreen(kScreenName);
    if (screen == nullptr) return;
    m_ok.Bind(screen, "btnOK");
    m_cancel.Bind(screen, "btnCancel");
    m_password.Bind(screen, "editTxtPass");
    LimitEditCharacters(m_password, kPasswordLength);
    m_ok.BindButtonClicked([this](const std::string&) { OnOk(); });
    m_cancel.BindButtonClicked([this](const std::string&) { OnCancel(); });
    BindEditOkCancel(
        m_password, [this] { OnOk(); }, [this] { OnCancel(); });
    screen->BindActivate([this](UI::Screen*, bool active) { OnActivate(active); });
    screen->BindInput([this](UI::Screen*, const Plat::InputEvent& event) { return OnInput(event); });
}

EnterPasswordBox::~EnterPasswordBox()
{
    UnbindAndUnloadScreen(kScreenName);
}

void EnterPasswordBox::OnActivate(bool active)
{
    if (!active) return;
    m_password.SetText(u"");
    // Takes the keyboard at once, so the player can type without clicking the field.
    m_password.StartCapturing();
}

bool EnterPasswordBox::OnInput(const Plat::InputEvent& event)
{
    return HandleOkCancelKey(
        event, [this] { OnOk(); }, [this] { OnCancel(); });
}

void EnterPasswordBox::OnOk()
{
    const std::u16string password = m_password.GetText();
    // The text is copied first, then the box closes whether or not a join form is set. An empty
    // password is passed on like any other.
    DeactivateScreenByName(kScreenName);
    if (m_joinForm == nullptr) {
        dbTracef("FE -- the password box has no join form to answer");
        return;
    }
    m_joinForm->JoinWithPassword(password);
}

void EnterPasswordBox::OnCancel()
{
    DeactivateScreenByName(kScreenName);
}
