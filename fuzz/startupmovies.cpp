// The start-up movie list ("tolm_startup_movies.lua"): the bytes run as a
// data file into a fresh variable space, then the names of its table
// "movies" are read. Nothing may throw or crash.
#include "Engine/Debug/Debug.h"
#include "Engine/File/RamStream.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Script/LuaConfigSave.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/MovieScreenForm.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    db::SetFatalThrows(true);
    LuaConfig config("startupmovies");
    RamStream stream(data, size);
    if (!LuaConfigSave::LoadLua(config, stream)) return 0;
    MovieScreenForm::ReadMovieList(config);
    return 0;
}
