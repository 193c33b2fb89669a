// Lua data files (Engine/Script/LuaConfigSave.h): runs the bytes as a data
// file into a fresh variable space from a memory stream. A broken file or a
// runaway one (over the instruction or memory limit) fails the load; nothing
// may throw.
#include "Engine/Debug/Debug.h"
#include "Engine/File/RamStream.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Script/LuaConfigSave.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    db::SetFatalThrows(true);
    LuaConfig config("");
    RamStream stream(data, size);
    LuaConfigSave::LoadLua(config, stream);
    return 0;
}
