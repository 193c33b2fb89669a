// The credits file ("Data:Credits.lua"): the bytes run as a data file into
// a fresh variable space, then its movie name and string range are read.
// Nothing may throw or crash.
#include "Engine/Debug/Debug.h"
#include "Engine/File/RamStream.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Script/LuaConfigSave.h"
#include "Src/FrontEnd/UIFrontEnd/Forms/CreditsForm.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    db::SetFatalThrows(true);
    LuaConfig config("credits");
    RamStream stream(data, size);
    if (!LuaConfigSave::LoadLua(config, stream)) return 0;
    CreditsForm::CreditsFile values;
    CreditsForm::ReadCreditsFile(config, values);
    return 0;
}
