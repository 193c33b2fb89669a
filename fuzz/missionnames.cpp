// Movie names that mission scripts hand "Quon_PlayMovie" (lualib_quon,
// lua/LuaQuonScreen.cpp), outside a running game: a name is refused (too
// long, or leaving its folder) or the movie cannot start, and the path that
// error names stays a file of "qwymissions/nis/" that fits its 260-byte
// buffer. Every other screen function is neutral there; nothing may crash
// or throw out of the call.
#include "Engine/Debug/Debug.h"
#include "Engine/Script/LuaConfig.h"
#include "lua/ScriptLibraries.h"

extern "C" {
#include <lua.h>
}

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void CheckMovieError(std::string_view error)
{
    constexpr std::string_view kStart = "Could not start movie ";
    const size_t at = error.find(kStart);
    if (at == std::string_view::npos) {
        if (error.find("Movie name too long") == std::string_view::npos &&
            error.find("Movie name refused: ") == std::string_view::npos)
            std::abort();
        return;
    }
    const std::string_view path = error.substr(at + kStart.size());
    constexpr std::string_view kFolder = "qwymissions/nis/";
    if (path.substr(0, kFolder.size()) != kFolder || path.size() >= 260) std::abort();
    const std::string_view name = path.substr(kFolder.size());
    if (name.find("..") != std::string_view::npos || name.find_first_of("/\\:") != std::string_view::npos) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    db::SetFatalThrows(true);
    const ScriptLibraries libraries;
    LuaConfig config("fuzz");
    config.RegisterLibrary("lualib_quon");
    lua_State* state = config.GetState();
    const char* text = reinterpret_cast<const char*>(data);
    lua_getglobal(state, "Quon_PlayMovie");
    lua_pushlstring(state, text, size);
    if (lua_pcall(state, 1, 0, 0) == 0) std::abort(); // no movie starts outside a game
    size_t length = 0;
    const char* error = lua_tolstring(state, -1, &length);
    CheckMovieError(error ? std::string_view(error, length) : std::string_view());
    lua_settop(state, 0);
    for (const char* function : {"Quon_ImageFade", "Quon_TextTitleFade"}) {
        lua_getglobal(state, function);
        lua_pushlstring(state, text, size);
        for (int i = 0; i < 3; ++i) lua_pushnumber(state, 1.0);
        if (lua_pcall(state, 4, 0, 0) != 0) std::abort();
    }
    for (const char* function : {"Quon_ShowSystemMessage", "Quon_HideSystemMessage"}) {
        lua_getglobal(state, function);
        lua_pushlstring(state, text, size);
        if (lua_pcall(state, 1, 0, 0) != 0) std::abort();
    }
    config.DeRegisterLibrary("lualib_quon");
    return 0;
}
