#pragma once
// Reaching the program's one question box (the box itself:
// Src/GameObj/GUI/UIMessageBox.h).
//
// GetMessageBox is the front end's box (entry 34 of its table) while the
// application's front end is the menu front end and the entry exists, even
// while a game object exists; otherwise the running game's in-game box;
// otherwise null (the scripted front end outside a game has none).
// Main thread only.
#include "Src/FrontEnd/UIFrontEnd/FrontEndForm.h"
#include "Src/GameObj/GUI/UIMessageBox.h"

#include <cstdint>
#include <memory>

// The front end's box: an entry of its table of forms.
class FrontEndMessageBox final : public FrontEndForm, public UIMessageBox {};

// Makes the box's screen exist (LoadOrCreateScreen) and then the box, for
// the front end's table.
std::unique_ptr<FrontEndForm> MakeFrontEndMessageBox();

UIMessageBox* GetMessageBox();
// The box with the two localised texts and the buttons of the mask, no
// callback. With no box at all it traces a line and does nothing.
void ShowMessageBoxLoc(uint32_t titleId, uint32_t messageId, int32_t buttonMask);
// Hides the box, if there is one.
void HideMessageBox();
