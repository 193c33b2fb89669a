// Movie names that mission scripts hand "Quon_PlayMovie" (lualib_quon,
// lua/LuaQuonScreen.cpp), outside a running game: a name too long for its
// 260-byte path or leaving "qwymissions/nis/" is refused, any other (in a
// sub-folder too) is tried and cannot start, and the error says which with
// the name. Every other screen function is neutral there; nothing may crash
// or throw out of the call.
#include "Engine/Debug/Debug.h"
#include "Engine/Script/LuaConfig.h"
#include "Src/Lua/ScriptLibraries.h"

extern "C" {
#include <lua.h>
}

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view kFolder = "qwymissions/nis/";

bool EndsWith(std::string_view text, std::string_view tail)
{
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// Whether the name leaves the movie folder: a ".." step, a path from the
// root, a drive or an alias. Sub-folders are names like any other.
bool LeavesFolder(std::string_view name)
{
    if (!name.empty() && (name.front() == '/' || name.front() == '\\')) return true;
    if (name.find(':') != std::string_view::npos) return true;
    for (size_t start = 0;;) {
        const size_t end = name.find_first_of("/\\", start);
        if (name.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start) == "..")
            return true;
        if (end == std::string_view::npos) return false;
        start = end + 1;
    }
}

// Each message is matched whole at the end of the error, with the name the
// function was given: a name may hold the words of another message ("Ta:Could
// not start movie " is refused, and its refusal repeats it).
void CheckMovieError(std::string_view error, std::string_view name)
{
    const bool tooLong = kFolder.size() + name.size() >= 260;
    if (tooLong) {
        const std::string expected = "Movie name too long (" + std::to_string(name.size()) + " characters, at most " +
                                     std::to_string(260 - 1 - kFolder.size()) + ")";
        if (!EndsWith(error, expected)) std::abort();
        return;
    }
    if (LeavesFolder(name)) {
        if (!EndsWith(error, "Movie name refused: " + std::string(name))) std::abort();
        return;
    }
    // A name that stays in the folder is tried, and no movie starts here.
    if (!EndsWith(error, "Could not start movie " + std::string(kFolder) + std::string(name))) std::abort();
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
    // The function reads its name as a C string: up to the first zero byte.
    std::string_view name(text, size);
    name = name.substr(0, name.find('\0'));
    CheckMovieError(error ? std::string_view(error, length) : std::string_view(), name);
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
