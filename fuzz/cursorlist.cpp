// The cursor list ("cursorlist.lua" of a mod): the bytes run as a data file
// into a fresh variable space, then the list's entries are read from it.
// Entries without a name or with a hot spot that is no 32-bit number are
// skipped; nothing may throw or crash.
#include "Engine/Debug/Debug.h"
#include "Engine/File/RamStream.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Script/LuaConfigSave.h"
#include "Src/GameObj/GUI/CursorManager.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    db::SetFatalThrows(true);
    LuaConfig config("cursorlist");
    RamStream stream(data, size);
    if (!LuaConfigSave::LoadLua(config, stream)) return 0;
    CursorManager::ReadCursorList(config, "fuzz");
    return 0;
}
