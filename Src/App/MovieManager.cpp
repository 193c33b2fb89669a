/*
 * Keeps one process-wide manager that owns the open movies through a list of unique pointers.
 * Create must run before Instance gives anything but null. OpenMovie adds a movie to the list only
 * once its Open has succeeded and hands out a plain pointer, which CloseMovie later looks up by
 * address.
 */
#include "Src/App/MovieManager.h"

#include "Src/App/MovieManager_DivX.h"

#include "Engine/Debug/Debug.h"
#include "Engine/Movie/Divx.h"

#include <algorithm>

namespace {

// The movie library's internal buffers: audio buffers, video buffers and
// the bytes of each.
constexpr int32_t kLibraryAudioBuffers = 4;
constexpr int32_t kLibraryVideoBuffers = 1;
constexpr int32_t kLibraryBufferBytes = 2097152;
constexpr size_t kReservedMovies = 8;

// The named singleton: null before Create and after Destroy.
std::unique_ptr<MovieManager>& TheMovieManager()
{
    static std::unique_ptr<MovieManager> instance;
    return instance;
}

} // namespace

MovieManager::MovieManager(CreateKey)
{
    m_movies.reserve(kReservedMovies);
}

MovieManager::~MovieManager()
{
    if (!m_movies.empty()) {
        dbTracef("MOVIE -- Movie manager shutdown with %d movies open:", static_cast<int>(m_movies.size()));
        for (const std::unique_ptr<ra::Movie>& movie : m_movies) {
            dbTracef("\t%s", movie->GetState().descriptionFile.c_str());
            movie->Stop();
        }
        m_movies.clear();
    }
}

bool MovieManager::Create()
{
    std::unique_ptr<MovieManager>& instance = TheMovieManager();
    if (!instance) instance = std::make_unique<MovieManager>(CreateKey{});
    // Runs on every Create, even when the manager already existed. The trace needs both a nonzero
    // result and a pending library error.
    if (DivxSetNumAudVidBuffers(kLibraryAudioBuffers, kLibraryVideoBuffers, kLibraryBufferBytes) != 0 &&
        ra::DivXMovie::ReportError(0)) {
        dbTracef("DivXMovie -- Could not initialize DivX internal audio and video buffers.");
    }
    return instance != nullptr;
}

void MovieManager::Destroy()
{
    TheMovieManager().reset();
}

MovieManager* MovieManager::Instance()
{
    return TheMovieManager().get();
}

ra::Movie* MovieManager::OpenMovie(const char* descriptionFile)
{
    const char* name = descriptionFile ? descriptionFile : "";
    dbTracef("MOVIE -- Opening movie '%s'", name);
    auto movie = std::make_unique<ra::DivXMovie>(name);
    // The local unique pointer deletes the failed movie here, so it never enters the list.
    if (!movie->Open()) return nullptr;
    m_movies.push_back(std::move(movie));
    // The list holds pointers, so this address stays good when the vector grows or reorders.
    return m_movies.back().get();
}

void MovieManager::CloseMovie(ra::Movie* movie)
{
    auto it = std::find_if(m_movies.begin(), m_movies.end(),
                           [movie](const std::unique_ptr<ra::Movie>& open) { return open.get() == movie; });
    if (it == m_movies.end()) {
        // Not ours (or closed already): touching it could read freed memory.
        dbTracef("MOVIE -- Closing a movie that is not open; ignored");
        return;
    }
    dbTracef("MOVIE -- Closing movie '%s'", movie->GetState().descriptionFile.c_str());
    // Taken out first, so filling the gap does not delete it: closing A in [A, B, C] leaves [C,
    // B]. For the last entry the next line moves an already empty pointer onto itself, which does
    // nothing.
    std::unique_ptr<ra::Movie> closing = std::move(*it);
    // The order of the list does not matter: the last entry fills the gap.
    *it = std::move(m_movies.back());
    m_movies.pop_back();
    // The movie is deleted when this local goes out of scope, after it has stopped.
    closing->Stop();
}
