/*
 * Takes a game name and password from the host and passes them to the set-up form. The buttons,
 * the Enter and Escape keys of both edits and the screen's own key handler all end in OnOk or
 * OnCancel, so every way of answering follows the same path. OnActivate refills both fields at
 * each opening, and the set-up form must be given before OK can host.
 */
#include "Src/FrontEnd/UIFrontEnd/Forms/CreateGameBoxForm.h"

#include <cstdint>

#include "Engine/Debug/Debug.h"
#include "Engine/Loc/Localizer.h"
#include "Engine/UI/ScreenManager.h"
#include "Src/FrontEnd/UIFrontEnd/EditBoxHelpers.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/GameSetupForm.h"
#include "Src/FrontEnd/UIMessageBox.h"
#include "Src/Lobby/LobbyTexts.h"

namespace {

// "<player>'s game": the name a new game starts with.
constexpr uint32_t kDefaultGameNameText = 1681;
// A blank game name.
constexpr uint32_t kBlankGameNameTitle = 22180;
constexpr uint32_t kBlankGameNameText = 22181;
constexpr int32_t kCreateButtonOk = 4;

} // namespace

CreateGameBox::CreateGameBox() = default;

CreateGameBox::~CreateGameBox()
{
    UnbindAndUnloadScreen(kScreenName);
}

void CreateGameBox::OnCreate(UI::Screen* screen)
{
    // Without a screen nothing is bound and no handler is set.
    if (screen == nullptr) return;
    m_ok.Bind(screen, "btnOK");
    m_cancel.Bind(screen, "btnCancel");
    m_gameName.Bind(screen, "editTxtGameName");
    m_password.Bind(screen, "editTxtPass");
    LimitEditCharacters(m_gameName, kGameNameLength);
    LimitEditCharacters(m_password, kPasswordLength);
    m_ok.BindButtonClicked([this](const std::string&) { OnOk(); });
    m_cancel.BindButtonClicked([this](const std::string&) { OnCancel(); });
    for (UI::EditText* edit : {&m_gameName, &m_password})
        BindEditOkCancel(
            *edit, [this] { OnOk(); }, [this] { OnCancel(); });
    screen->BindActivate([this](UI::Screen*, bool active) { OnActivate(active); });
    screen->BindInput([this](UI::Screen*, const Plat::InputEvent& event) { return OnInput(event); });
}

void CreateGameBox::OnActivate(bool active)
{
    // The handler also runs when the screen closes; the fields are refilled only on opening.
    if (!active) return;
    std::u16string player;
    GetLocalPlayerName(player);
    // The edit cuts the default name to its limit.
    m_gameName.SetText(
        Localizer::FormatText(kDefaultGameNameText, CleanLobbyText(player, kLobbyPlayerNameLength)).text);
    m_password.SetText(u"");
    m_gameName.StartCapturing();
}

bool CreateGameBox::OnInput(const Plat::InputEvent& event)
{
    return HandleOkCancelKey(
        event, [this] { OnOk(); }, [this] { OnCancel(); });
}

void CreateGameBox::OnOk()
{
    const std::u16string name = m_gameName.GetText();
    // Returning here leaves the box open under the message, with the typed password kept.
    if (IsBlankText(name)) {
        ShowMessageBoxLoc(kBlankGameNameTitle, kBlankGameNameText, kCreateButtonOk);
        return;
    }
    if (m_setupForm == nullptr) {
        dbTracef("FE -- the create-game box has no set-up form to host with");
        OnCancel();
        return;
    }
    // The set-up form gets both texts before its screen is activated. Closing all screens first
    // also closes this box, so no separate call is needed.
    m_setupForm->SetGameNameAndPassword(name, m_password.GetText());
    DeactivateAllScreensAndFlush();
    ActivateScreenByName(m_setupForm->GetScreenName(), 0);
}

void CreateGameBox::OnCancel()
{
    DeactivateScreenByName(kScreenName);
}
