// Text the developer console prints: any bytes, from scripts, trace lines
// and warnings. Each zero byte ends one print; a byte 0x01 before a print
// makes it a typed line instead (as if entered, completed and recalled).
// Stored lines keep to the longest piece, the output to its buffer, and
// nothing the console holds is read past its end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "Engine/Plat/Input.h"
#include "Engine/Win/Text.h"
#include "Src/Lua/ConsoleOutput.h"
#include "Src/Lua/DevConsole.h"

namespace {

Plat::InputEvent ConsoleInputEvent(int32_t kind, int32_t key = 0)
{
    Plat::InputEvent e;
    e.kind = kind;
    e.key = key;
    e.state = kind == Plat::InputEventKind::Press ? 1 : 0;
    return e;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 65536) return 0;
    DevConsole::Create(nullptr, "grave", "Console");
    DevConsole& console = *DevConsole::Instance();
    console.OnInput(ConsoleInputEvent(Plat::InputEventKind::Press, '`'));
    console.AddName("print");
    console.AddName("printf");
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    while (start <= all.size()) {
        size_t end = all.find('\0', start);
        if (end == std::string_view::npos) end = all.size();
        std::string_view piece = all.substr(start, end - start);
        if (!piece.empty() && piece.front() == '\x01') {
            piece.remove_prefix(1);
            // Typed text is never run: only completed and recalled.
            const std::u16string typed = Win::Utf8ToUtf16(piece);
            Plat::Input::EnableTextCapture(typed.c_str(), -1, DevConsole::kInputLength, nullptr, "", 0, 0);
            console.OnInput(ConsoleInputEvent(Plat::InputEventKind::TextChanged));
            console.OnInput(ConsoleInputEvent(Plat::InputEventKind::TextComplete));
            console.OnInput(ConsoleInputEvent(Plat::InputEventKind::TextComplete));
            console.OnInput(ConsoleInputEvent(Plat::InputEventKind::Press, Plat::InputKey::Up));
            console.OnInput(ConsoleInputEvent(Plat::InputEventKind::Press, Plat::InputKey::PageUp));
            if (console.GetInputText().size() > static_cast<size_t>(DevConsole::kInputLength)) std::abort();
        } else {
            console.Print(std::string(piece).c_str(), piece.size() % 2 == 0);
        }
        start = end + 1;
    }
    size_t cost = 0;
    for (const std::string& line : console.GetOutput()) {
        const std::u16string wide = Win::Utf8ToUtf16(line);
        if (wide.size() > ConsoleOutput::kMaxLineLength) std::abort();
        cost += wide.size() + 1;
    }
    if (cost > ConsoleOutput::kBufferSize) std::abort();
    console.Render(0.1f);
    DevConsole::Destroy();
    Plat::Input::DisableTextCapture();
    return 0;
}
