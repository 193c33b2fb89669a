// Input events through the widget library's screen manager (Engine/UI): a
// small set of screens with custom views, a button with a tooltip and a
// group, driven by a stream of events, frames, draws, (de)activations,
// locks and unloads read from the bytes. Events come from the player or an
// input file, so any position, kind, key or frame time must be safe.
//
// Bytes, a step at a time (a short tail is dropped): u8 operation, u8 a,
// u8 b, u16 x, u16 y (little-endian). x and y map 0..65535 onto -0.5..1.5,
// with 65535 standing for NaN and 65534 for infinity.
#include "Engine/Debug/Debug.h"
#include "Engine/UI/NullProxies.h"
#include "Engine/UI/UI.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>

namespace {

float Coordinate(uint16_t raw)
{
    if (raw == 0xFFFF) return std::numeric_limits<float>::quiet_NaN();
    if (raw == 0xFFFE) return std::numeric_limits<float>::infinity();
    return -0.5f + 2.0f * static_cast<float>(raw) / 65533.0f;
}

// The overlay: a button with a tooltip inside a group, and a custom widget
// whose press unloads the overlay's own screen.
struct Overlay {
    explicit Overlay(UI::ScreenManager& mgr)
    {
        UI::Screen* screen = mgr.LoadScreen("overlay");
        group.Bind(screen, "grp");
        group.BindChild(button, "btn");
        button.SetRect({0.4f, 0.6f, 0.4f, 0.6f});
        button.SetToolTip("tip", u"Tip");
        button.SetTexture("btn");
        button.SetText(u"Go");
        closer.Bind(screen, "closer");
        closer.SetRect({0.0f, 0.1f, 0.9f, 1.0f});
        closer.BindInput([&mgr](const Plat::InputEvent& e) {
            if (e.kind == Plat::InputEventKind::Press) mgr.UnloadScreen("overlay");
            return true;
        });
        screen->BindToolTip([](UI::Screen*, const char*, const char*, bool show) { return show; });
    }
    UI::GenericWidget group;
    UI::Button button;
    UI::CustomWidget closer;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    db::SetFatalThrows(true);
    UI::ScreenManager& mgr = UI::ScreenManager::i();
    mgr.Shutdown();
    UI::NullRenderProxy render;
    UI::NullSoundProxy sound;
    mgr.Initialize(&render, &sound, "x", false, "english", false);
    {
        UI::Screen* game = mgr.LoadScreen("game");
        UI::CustomWidget view(game, "view");
        view.SetRect({0.0f, 1.0f, 0.0f, 0.8f});
        // Takes the mouse on a press, lets it go on a release.
        view.BindInput([&view](const Plat::InputEvent& e) {
            if (e.kind == Plat::InputEventKind::Press) view.RequestMouseLock();
            if (e.kind == Plat::InputEventKind::Release) view.ReleaseMouseLock();
            return true;
        });
        view.BindMouseExit([&view] { view.ReleaseKeyboardLock(); });
        view.BindVisibleChanged([&view](bool shown) {
            if (shown) view.RequestKeyboardLock();
        });
        auto overlay = std::make_unique<Overlay>(mgr);
        mgr.ActivateScreen("game");
        mgr.ActivateScreen("overlay");
        mgr.Flush();

        for (size_t at = 0; at + 7 <= size; at += 7) {
            const uint8_t op = data[at], a = data[at + 1], b = data[at + 2];
            const uint16_t rawX = static_cast<uint16_t>(data[at + 3] | (data[at + 4] << 8));
            const uint16_t rawY = static_cast<uint16_t>(data[at + 5] | (data[at + 6] << 8));
            switch (op % 8) {
            case 0:
            case 1: {
                Plat::InputEvent e;
                e.kind = a % 11;
                e.key = b;
                e.x = Coordinate(rawX);
                e.y = Coordinate(rawY);
                mgr.HandleInput(e);
                break;
            }
            case 2:
                mgr.Update(a == 255 ? std::numeric_limits<float>::quiet_NaN() : (static_cast<float>(a) - 8.0f) / 16.0f);
                break;
            case 3: mgr.Draw(); break;
            case 4:
                if (a & 1) {
                    mgr.ActivateScreen(b & 1 ? "overlay" : "game", b >> 7);
                } else {
                    mgr.DeactivateScreen(b & 1 ? "overlay" : "game");
                }
                if (a & 2) mgr.Flush();
                break;
            case 5:
                if (a & 1) view.SetVisible(b & 1);
                if (a & 2) view.SetEnabled(b & 2);
                if (a & 4 && overlay) overlay->group.SetVisible(b & 4);
                break;
            case 6:
                // The overlay's proxies go (and come back on the next odd
                // byte): whatever it held or showed must be let go.
                if (a & 1) {
                    overlay.reset();
                } else if (!overlay || !mgr.FindScreen("overlay")) {
                    overlay.reset();
                    overlay = std::make_unique<Overlay>(mgr);
                }
                break;
            default: mgr.HoverWidget(a & 1 ? "overlay" : "game", a & 2 ? "btn" : "view"); break;
            }
        }
        overlay.reset();
    }
    mgr.Shutdown();
    return 0;
}
