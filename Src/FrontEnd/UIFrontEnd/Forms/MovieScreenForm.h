#pragma once
// The movie screen ("MovieScreen", entry 45 of the front end's table): plays
// the start-up movies one after another before the mod is loaded. Escape
// skips the movie that plays.
#include <functional>

#include "Src/FrontEnd/UIFrontEnd/FrontEndForm.h"

class MovieScreenForm final : public FrontEndForm {
public:
    static constexpr const char* kScreenName = "MovieScreen";

    // The screen must exist (the front end loads or creates it first).
    MovieScreenForm();
    ~MovieScreenForm() override;

    // Starts the first start-up movie not yet played; `done` runs once the
    // last one has ended or one failed to start. False, with nothing shown,
    // when no movie started (the front end then shows the load screen).
    bool PlayStartupMovies(std::function<void()> done);
};
