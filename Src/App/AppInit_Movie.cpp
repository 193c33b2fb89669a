// The "Movie Manager" step of the device list.
#include "Src/App/AppInit.h"

#include "Src/App/MovieManager.h"

namespace AppInit {

EntryPtr InitMovieManager()
{
    class Initializer final : public InitList::Entry {
    public:
        bool Load() override { return MovieManager::Create(); }
        // Closes the movies a front end left open.
        void Unload() override { MovieManager::Destroy(); }
    };
    return std::make_unique<Initializer>();
}

} // namespace AppInit
