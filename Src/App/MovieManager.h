#pragma once
// The movie manager: opens the full-motion movies that the front end's movie
// widgets and movie screens show, and keeps the list of the open ones.
//
// A movie is named by its description, a Lua data file (the widgets ask for
// "movies:<name>.lua") that names the video file below "movies:", an optional
// separate audio track (a sound of the sound manager) and layout options;
// see MovieManager_DivX.h for the keys. The one kind of movie, ra::DivXMovie,
// decodes frames through the movie library into a power-of-two texture and
// draws it as a textured rectangle.
//
// A widget opens a movie, plays it, updates it every frame with the elapsed
// time, draws it, and closes it through the manager when it is finished:
//     ra::Movie* movie = MovieManager::Instance()->OpenMovie("movies:intro.lua");
//     movie->SetRect({-1, 1, -1, 1}, 0);  movie->Play(1.0f);
//     ... movie->Update(dt); movie->Render(); ... if (movie->IsFinished()) ...
//     MovieManager::Instance()->CloseMovie(movie);
//
// The manager owns every movie it opened until CloseMovie or Destroy. Main
// thread only.
#include "math/MathPrim.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace ra {

struct MovieState;

// A playing movie. Failures are false results and a trace line; nothing
// throws.
class Movie {
public:
    virtual ~Movie() = default;
    Movie(const Movie&) = delete;
    Movie& operator=(const Movie&) = delete;

    // Reads the description and opens the video; true when the movie is
    // ready to play. A movie whose Open failed is only fit to be deleted.
    virtual bool Open() = 0;
    // Starts from the first frame (shown at once), the audio track at the
    // given volume. True.
    virtual bool Play(float volume) = 0;
    // Back to the start, audio stopped. False when not playing.
    virtual bool Stop() = 0;
    // False when not playing or already paused.
    virtual bool Pause() = 0;
    // False when not playing or not paused.
    virtual bool Resume() = 0;
    // Advances the clock by the elapsed seconds (or follows the audio) and
    // shows the frame of that time. False on a decoding failure; the movie
    // stays open and its caller decides.
    virtual bool Update(float elapsed) = 0;
    // Where Render draws: left, right, top, bottom (x0, x1, y0, y1), and the
    // depth of the rectangle.
    virtual void SetRect(const MathPrim::Rect2f& rect, float depth) = 0;
    // Draws the current frame through the active render device.
    virtual void Render() = 0;
    // The state record; its first field is the description file name.
    virtual const MovieState& GetState() const = 0;
    // Seconds: current frame / frame rate.
    virtual float GetTime() const = 0;
    // Current frame / frame count.
    virtual float GetProgress() const = 0;
    // Seconds: frame count / frame rate.
    virtual float GetDuration() const = 0;
    // Set once the clock reached the end; later updates keep showing the
    // last frame.
    virtual bool IsFinished() const = 0;

protected:
    Movie() = default;
};

} // namespace ra

class MovieManager {
public:
    // Creates the one manager (an existing one is kept) and sizes the movie
    // library's buffers; a library refusal is traced but does not fail.
    // True when the manager exists.
    static bool Create();
    // Closes every movie still open (traced by name) and deletes the
    // manager. Nothing happens without one.
    static void Destroy();
    // The manager, or null before Create and after Destroy.
    static MovieManager* Instance();

    ~MovieManager();
    MovieManager(const MovieManager&) = delete;
    MovieManager& operator=(const MovieManager&) = delete;

    // Opens the movie that the description file names. Null when it cannot
    // be opened (the reason is traced); otherwise the manager keeps it until
    // CloseMovie.
    ra::Movie* OpenMovie(const char* descriptionFile);
    // Stops and deletes a movie this manager opened. A pointer that is not
    // one of its open movies is traced and left alone.
    void CloseMovie(ra::Movie* movie);

    size_t GetOpenMovieCount() const { return m_movies.size(); }

private:
    // Only Create makes a manager; the key lets it use make_unique.
    struct CreateKey {
        explicit CreateKey() = default;
    };

public:
    explicit MovieManager(CreateKey);

private:
    std::vector<std::unique_ptr<ra::Movie>> m_movies;
};
