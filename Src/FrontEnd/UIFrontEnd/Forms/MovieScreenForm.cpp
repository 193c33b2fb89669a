#include "Src/FrontEnd/UIFrontEnd/Forms/MovieScreenForm.h"

MovieScreenForm::MovieScreenForm() = default;

MovieScreenForm::~MovieScreenForm() = default;

bool MovieScreenForm::PlayStartupMovies(std::function<void()> done)
{
    (void)done;
    return false;
}
