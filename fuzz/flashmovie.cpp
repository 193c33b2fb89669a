// Flash movie files of the kit (Engine/Gfx/Movie.h): reads the bytes as a
// movie, calls each of its functions with arguments that name templates,
// variables and places, sweeps the pointer over it and takes its commands.
// Wrong entries are left out; nothing may throw, hang or grow without bound.
#include "Engine/Debug/Debug.h"
#include "Engine/Gfx/Movie.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    db::SetFatalThrows(true);
    std::string fault;
    auto movie = Gfx::Movie::FromText(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.lua", fault);
    if (!movie) return 0;
    std::vector<std::string> names;
    for (const Gfx::MovieElement& element : movie->GetElements()) names.push_back(element.name);
    const std::vector<std::string> args = {"1", "0.5", "%1%2", "$(selected)", "none", "-3"};
    std::string result;
    for (int round = 0; round < 2; ++round) {
        for (const std::string& name : names) movie->Call(name, args, result);
        for (const char* name : {"OnScreenExit", "SidebarHide", "SidebarShow", "GetSelectedWargearID"}) {
            movie->Call(name, args, result);
        }
        for (int i = 0; i <= 4; ++i) {
            const float at = static_cast<float>(i) / 4.0f;
            movie->PointerMove(at, at);
            movie->PointerPress(at, 1.0f - at);
            movie->PointerRelease(at, 1.0f - at);
        }
        movie->PointerLeave();
        movie->Advance(1.0f);
        (void)movie->TakeCommands();
    }
    return 0;
}
