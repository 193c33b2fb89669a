#pragma once
// The movie screen ("MovieScreen", entry 45 of the front end's table): plays
// the start-up movies one after another before the mod is loaded, on the
// movie widget "ctmMovie". The list is the table "movies" of
// "data:tolm_startup_movies.lua", read once when the form is made; each
// movie plays at most once per front-end stay. Escape (pressed or released)
// skips the movie that plays. Main thread only.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "Engine/Plat/Input.h"
#include "Src/FrontEnd/UIFrontEnd/FrontEndForm.h"
#include "Src/GameObj/GUI/MovieWidget.h"

class LuaConfig;

class MovieScreenForm final : public FrontEndForm {
public:
    static constexpr const char* kScreenName = "MovieScreen";
    static constexpr const char* kMovieList = "data:tolm_startup_movies.lua";

    // The screen must exist (the front end loads or creates it first).
    // Writes 1 to Local.ini's "force_watch_movies".
    MovieScreenForm();
    // Unbinds the screen's handlers and unloads it.
    ~MovieScreenForm() override;

    // Starts the first start-up movie not yet played, hides the cursor and
    // shows the screen; `done` runs once the last one has ended or one failed
    // to start. False, with nothing shown, when no movie started (the front
    // end then shows the load screen).
    bool PlayStartupMovies(std::function<void()> done);

    const std::vector<std::string>& GetMovies() const { return m_movies; }
    // The names in the table "movies" of a loaded list that read as
    // strings, in the table's iteration order; none without the table.
    static std::vector<std::string> ReadMovieList(LuaConfig& config);
    // The screen's input handler: true when it used the event.
    bool OnInput(const Plat::InputEvent& event);

private:
    bool PlayNextMovie();
    void OnMovieFinished();

    std::vector<std::string> m_movies;
    size_t m_next = 0; // never goes back
    MovieWidget m_movie;
    std::function<void()> m_done;
    bool m_skippable = true;
};
