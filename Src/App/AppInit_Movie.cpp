// The "Movie Manager" step of the device list.
#include "Src/App/AppInit.h"

#include "Src/App/MovieManager.h"
#include "Src/GameObj/GUI/MovieWidget.h"

#include <memory>
#include <string>

namespace AppInit {

namespace {

// A movie widget's movie, opened, played and closed through the manager.
class ManagedMoviePlayer final : public MovieWidget::Player {
public:
    ~ManagedMoviePlayer() override { Close(); }
    bool Open(const std::string& description, float parameter) override
    {
        Close();
        MovieManager* manager = MovieManager::Instance();
        m_movie = manager ? manager->OpenMovie(description.c_str()) : nullptr;
        if (m_movie == nullptr) return false;
        // The widget's parameter is the movie's volume.
        if (!m_movie->Play(parameter)) {
            Close();
            return false;
        }
        return true;
    }
    bool Update(float dt) override
    {
        // A decoding failure ends the movie as its end would.
        return m_movie != nullptr && m_movie->Update(dt) && !m_movie->IsFinished();
    }
    void Render(const UI::Rect2f& rect) override
    {
        if (m_movie == nullptr) return;
        // The widget library draws in fractions of the window, y down, and
        // so does the movie beside it: its first edge (y0) is the one that
        // shows the picture's last row, the widget's bottom.
        m_movie->SetRect({rect.left, rect.right, rect.bottom, rect.top}, 0.0f);
        m_movie->Render();
    }
    void Close() override
    {
        if (m_movie == nullptr) return;
        if (MovieManager* manager = MovieManager::Instance()) manager->CloseMovie(m_movie);
        m_movie = nullptr;
    }

private:
    ra::Movie* m_movie = nullptr; // the manager's
};

} // namespace

EntryPtr InitMovieManager()
{
    class Initializer final : public InitList::Entry {
    public:
        bool Load() override
        {
            if (!MovieManager::Create()) return false;
            MovieWidget::SetPlayerFactory([] { return std::make_unique<ManagedMoviePlayer>(); });
            return true;
        }
        // Closes the movies a front end left open.
        void Unload() override
        {
            MovieWidget::SetPlayerFactory({});
            MovieManager::Destroy();
        }
    };
    return std::make_unique<Initializer>();
}

} // namespace AppInit
