// The melee visuals' tuning file ("melee_values.lua"): the bytes run as a
// data file into a fresh variable space, then the tuning is read from it.
// Missing, mistyped or out-of-range values take their defaults; counts are
// bounded; nothing may throw or crash.
#include "Engine/Debug/Debug.h"
#include "Engine/File/RamStream.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Script/LuaConfigSave.h"
#include "simvis/SimVisEntityMelee.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    db::SetFatalThrows(true);
    LuaConfig config("");
    RamStream stream(data, size);
    if (!LuaConfigSave::LoadLua(config, stream)) return 0;
    MeleeTuning tuning;
    LoadMeleeValues(config, tuning);
    return 0;
}
