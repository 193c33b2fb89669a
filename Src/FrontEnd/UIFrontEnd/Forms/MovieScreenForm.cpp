/*
 * Plays a list of movies as a chain in which the end of one starts the next. The constructor reads
 * the list and binds the widget and the input handler; PlayStartupMovies keeps the owner's
 * callback and starts the chain. OnMovieFinished carries it on until PlayNextMovie returns false,
 * then brings the cursor back, closes the screen and runs the callback. m_next is the place in the
 * list and is kept between calls.
 */
#include "Src/FrontEnd/UIFrontEnd/Forms/MovieScreenForm.h"

#include "Engine/Debug/Debug.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Script/LuaConfigSave.h"
#include "Engine/UI/ScreenManager.h"
#include "Src/FrontEnd/UIFrontEnd/ScreenHelpers.h"
#include "Src/GameObj/GUI/CursorManager.h"
#include "Src/GameSetup/AppConfig.h"

#include <utility>

namespace {

// How the start-up movies are played (the movie library's play parameter).
constexpr float kMoviePlayParameter = 0.75f;

void ShowCursor(bool show)
{
    if (CursorManager* cursors = CursorManager::Instance()) {
        if (show) {
            cursors->ShowCursor();
        } else {
            cursors->HideCursor();
        }
    } else if (show) {
        Plat::Input::ShowCursor();
    } else {
        Plat::Input::HideCursor();
    }
}

} // namespace

std::vector<std::string> MovieScreenForm::ReadMovieList(LuaConfig& config)
{
    std::vector<std::string> movies;
    if (config.GetType("movies") != LuaConfig::TypeTable || !config.PushTable("movies")) return movies;
    for (auto it = config.IterateBegin(); it != config.IterateEnd(); ++it) {
        std::string name;
        if (config.GetString(it.GetName(), name)) movies.push_back(std::move(name));
    }
    // Balances the PushTable above. The early return needs no pop, since no table was pushed
    // there.
    config.PopTable();
    return movies;
}

MovieScreenForm::MovieScreenForm()
{
    UI::Screen* screen = UI::ScreenManager::i().FindScreen(kScreenName);
    m_movie.BindMovie(screen, "ctmMovie");
    m_skippable = true;
    if (ConfigFile* local = AppConfig::GetLocalIni()) local->SetInt("force_watch_movies", 1);
    LuaConfig config("startupmovies");
    if (LuaConfigSave::LoadLua(config, kMovieList)) {
        m_movies = ReadMovieList(config);
    } else {
        dbWarningf(DB_CODE("FEND"), "Unable to load startup movies, skipping movies");
    }
    if (screen != nullptr) {
        screen->BindInput([this](UI::Screen*, const Plat::InputEvent& event) { return OnInput(event); });
    }
}

MovieScreenForm::~MovieScreenForm()
{
    // Dropped before Stop, so an ending reported during destruction finds no callback to run.
    m_done = nullptr;
    m_movie.Stop(false);
    UnbindAndUnloadScreen(kScreenName);
}

bool MovieScreenForm::PlayStartupMovies(std::function<void()> done)
{
    // Nothing plays at start-up; a movie that did would end for its owner.
    m_movie.Stop(true);
    m_done = std::move(done);
    // On false `done` has been stored but not run, so the caller must carry on by itself.
    if (!PlayNextMovie()) return false;
    ShowCursor(false);
    ActivateScreenByName(kScreenName, 0);
    return true;
}

bool MovieScreenForm::PlayNextMovie()
{
    if (m_next >= m_movies.size()) return false;
    // m_next moves on before Play, so a movie that fails to start counts as used. If the second of
    // three fails, the chain ends there, and a later PlayStartupMovies begins with the third.
    const std::string& name = m_movies[m_next++];
    return m_movie.Play(
        name.c_str(), [this] { OnMovieFinished(); }, kMoviePlayParameter);
}

void MovieScreenForm::OnMovieFinished()
{
    if (PlayNextMovie()) return;
    ShowCursor(true);
    UI::ScreenManager::i().DeactivateScreen(kScreenName);
    // Taken out first: the callback may start the movies again.
    std::function<void()> done = std::move(m_done);
    // A moved-from std::function has an unspecified value, so it is emptied explicitly, and before
    // `done` can store a new one.
    m_done = nullptr;
    if (done) done();
}

bool MovieScreenForm::OnInput(const Plat::InputEvent& event)
{
    if (!m_skippable || event.kind != Plat::InputEventKind::Press || event.key != Plat::InputKey::Escape) return false;
    m_movie.Stop(true);
    return true;
}
