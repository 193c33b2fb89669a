// Input files (Engine/Plat/InputReplay.h): parses the bytes and, when they
// parse, replays every line into the input queue over a few frames and at
// the end of time, with a resolver that finds one widget, finds another at
// a position that is no number and misses the rest; each frame's events are
// polled and read. Nothing may throw or crash, and every line is replayed,
// unless a wait for a widget that never shows holds the rest.
#include "Engine/Debug/Debug.h"
#include "Engine/Plat/Input.h"
#include "Engine/Plat/InputReplay.h"
#include "Engine/Plat/Window.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    db::SetFatalThrows(true);
    Plat::InputReplay replay;
    std::vector<std::string> errors;
    if (!replay.Parse(std::string_view(reinterpret_cast<const char*>(data), size), errors)) return 0;
    replay.SetTargetResolver(
        [](const std::string& screen, const std::string& widget) -> std::optional<Plat::CursorPos> {
            if (screen == "GameScreen" && widget == "btnMenu") return Plat::CursorPos{0.25f, 0.75f};
            if (widget == "nan") return Plat::CursorPos{std::numeric_limits<float>::quiet_NaN(), 2.0f};
            return std::nullopt;
        });
    Plat::Window::Setup(nullptr, "fuzz");
    Plat::Input::Setup(false, 0);
    auto frame = [&](int64_t number, double seconds) {
        replay.Feed(number, seconds);
        Plat::Input::Poll();
        Plat::InputEvent event;
        while (Plat::Input::PopEvent(event)) {}
    };
    for (int64_t i = 0; i < 8; ++i) frame(i, 0.25 * static_cast<double>(i));
    // The rest later and later: each frame lies further past the last than
    // any line's time, so every line is due, however a wait moved the
    // clock's start; at most a frame's share each.
    for (size_t guard = 0; !replay.IsFinished(); ++guard) {
        if (guard > Plat::InputReplay::kMaxLines) std::abort(); // a line that never comes
        const size_t before = replay.GetReplayedCount();
        const auto step = static_cast<int64_t>(guard + 1);
        frame(8 + step * (int64_t{1} << 32), 2.0 + static_cast<double>(step) * 1.0e10);
        // Nothing went although every line is due: a wait for a widget
        // this resolver never shows holds the rest for good.
        if (replay.GetReplayedCount() == before && replay.GetLines()[before].action != Plat::ReplayLine::Action::Wait)
            std::abort();
        if (replay.GetReplayedCount() == before) break;
    }
    Plat::Input::Shutdown();
    Plat::Window::Shutdown();
    return 0;
}
