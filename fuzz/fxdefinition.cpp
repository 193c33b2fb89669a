// Effect definition files (Cross/FX/FXDefinitions.h) as the effects manager
// reads them: the bytes are the file "fuzz.lua" of a definition folder of
// this process, run through the sandboxed data loader, parsed into entries
// and turned into effect types (combinations with their members from the
// same file, or from "badfx.lua", which names itself as a member). A type
// that loads is saved, loaded back and run for a few frames. Nothing may
// throw, recurse without end or touch memory it does not own.
#include "Cross/FX/FXCombo.h"
#include "Cross/FX/FXDefinitions.h"
#include "Cross/FX/FXManager.h"
#include "Engine/Debug/Debug.h"
#include "Engine/File/FilePath.h"
#include "Engine/File/RamStream.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Script/LuaConfigSave.h"
#include "fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>

namespace {

struct DefinitionFolder {
    fuzz::TempFolder temp;
    DefinitionFolder()
    {
        FilePath::AddAlias("data", "fuzzfx", 100,
                           FilePathHD::Create(temp.Path().string().c_str(), FilePath::Mode_ReadWrite));
        std::ofstream(temp.Path() / "badfx.lua")
            << "fx = { style = \"STYLE_COMBO\", properties = { { name = \"Fx1\", type = \"VARTYPE_STRING\", "
               "value = \"badfx\" } } }\n";
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    db::SetFatalThrows(true);
    static DefinitionFolder folder;

    // The reader alone, from memory.
    {
        LuaConfig config("");
        RamStream stream(data, size);
        FXDefinitionList list;
        if (LuaConfigSave::LoadLua(config, stream)) FXDefinitions::Parse(config, list);
    }

    // The manager's loading, from the folder.
    folder.temp.WriteFile("fuzz.lua", data, size);
    FXManager manager(false, false);
    manager.SetFXFolder("DATA:");
    manager.RegisterStyle(FXManager::Type::Style_Combo, &FXCombo::CreateType);
    FXManager::Type* type = manager.FindOrLoadType("fuzz");
    if (!type) return 0;
    if (manager.SaveTypeAs(type, "fuzz_saved")) manager.FindOrLoadType("fuzz_saved");
    const FXHandle effect = manager.CreateFX("fuzz");
    manager.SetScale(effect, 2.0f);
    for (int frame = 0; frame < 3; ++frame) manager.Update(0.25f);
    manager.Stop(effect);
    manager.Update(0.25f);
    return 0;
}
