/*
 * Defines a screen class that adds no behaviour of its own.
 */
#include "Src/FrontEnd/UIFrontEnd/Forms/QuitForm.h"

QuitForm::QuitForm() = default;

QuitForm::~QuitForm() = default;

void QuitForm::OnCreate(UI::Screen* screen)
{
    (void)screen;
}
