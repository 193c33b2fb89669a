// The start-up step "IME" of the device list.
#include "Src/App/AppInit.h"

#include "Engine/Plat/Ime.h"
#include "Src/App/AppIMERender.h"

#include <memory>

namespace AppInit {
namespace {

// Owns the drawing object from a successful load to the unload; the IME
// service only borrows it.
class ImeInitializer final : public InitList::Entry {
public:
    bool Load() override
    {
        auto renderer = std::make_unique<AppIMERender>();
        if (!Plat::Ime::Initialize(renderer.get())) return false;
        if (!LoadImeSettings()) {
            Plat::Ime::Shutdown();
            return false;
        }
        m_renderer = std::move(renderer);
        return true;
    }

    void Unload() override
    {
        // After a failed load the service is not ours to stop.
        if (!m_renderer) return;
        Plat::Ime::Shutdown();
        m_renderer.reset();
    }

private:
    std::unique_ptr<AppIMERender> m_renderer;
};

} // namespace

EntryPtr InitIME()
{
    return std::make_unique<ImeInitializer>();
}

} // namespace AppInit
