/*
 * Looks up the question box that is current and drives it. The show and hide calls each fetch it
 * afresh through GetMessageBox and keep no pointer, so a change between menus and game between two
 * calls is followed.
 */
#include "Src/FrontEnd/UIMessageBox.h"

#include "Engine/Debug/Debug.h"
#include "Src/FrontEnd/UIFrontEnd/ScreenHelpers.h"
#include "Src/FrontEnd/UIFrontEnd/UIFrontEnd.h"
#include "Src/GameObj/ApplicationServices.h"
#include "Src/GameObj/GameObj.h"
#include "Src/GameObj/GameUIHolder.h"

std::unique_ptr<FrontEndForm> MakeFrontEndMessageBox()
{
    LoadOrCreateScreen("MessageBox");
    return std::make_unique<FrontEndMessageBox>();
}

UIMessageBox* GetMessageBox()
{
    // A front end without the form falls through to the game's box instead of ending in null.
    if (UIFrontEnd* frontEnd = UIFrontEnd::FromApp()) {
        if (UIMessageBox* box = frontEnd->GetFormAs<UIMessageBox>(UIFrontEnd::kMessageBoxScreen)) return box;
    }
    ApplicationServices* app = ApplicationServices::Instance();
    GameObj* game = app != nullptr ? app->GetRunningGameObj() : nullptr;
    GameUIHolder* ui = game != nullptr ? game->GetGameUI() : nullptr;
    return ui != nullptr ? ui->GetMessageBox() : nullptr;
}

void ShowMessageBoxLoc(uint32_t titleId, uint32_t messageId, int32_t buttonMask)
{
    UIMessageBox* box = GetMessageBox();
    if (box == nullptr) {
        dbTracef("FE -- No message box to show (title %u, message %u)", titleId, messageId);
        return;
    }
    // Texts and buttons are set in one call, replacing the earlier question's.
    box->SetTitleLoc(titleId);
    box->SetMessageLoc(messageId);
    box->ShowButtons(buttonMask);
}

void HideMessageBox()
{
    if (UIMessageBox* box = GetMessageBox()) box->Hide();
}
