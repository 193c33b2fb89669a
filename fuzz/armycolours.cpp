// The army painter's preset colours ("Data:Game/ArmyColours.lua"): the bytes
// run as a data file into a fresh variable space, then the presets are
// read. Nothing may throw or crash, and every colour read is opaque.
#include "Engine/Debug/Debug.h"
#include "Engine/File/RamStream.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Script/LuaConfigSave.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/ArmyPresetColorsForm.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    db::SetFatalThrows(true);
    LuaConfig config("armycolours");
    RamStream stream(data, size);
    if (!LuaConfigSave::LoadLua(config, stream)) return 0;
    for (const ArmyPresetColorsForm::Preset& preset : ArmyPresetColorsForm::ReadPresets(config)) {
        if ((preset.colour >> 24) != 0xFFu) std::abort();
    }
    return 0;
}
