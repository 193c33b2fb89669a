// The Lua data the menus read as they draw: the bytes are run as a data
// file, then read as a player profile's preferences (the race and army the
// main menu, the campaign screens and the 3D scene show, and the sound
// volumes) and as a front-end scene file's "light" table. Whatever they
// hold, the texts stay within their length and every number within its
// range.
#include "Engine/Debug/Debug.h"
#include "Engine/File/RamStream.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Script/LuaConfigSave.h"
#include "Src/FrontEnd/FrontEndSceneSupport.h"
#include "Src/GameSetup/PlayerProfile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    db::SetFatalThrows(true);
    LuaConfig config("FrontendModels");
    RamStream stream(data, size);
    if (!LuaConfigSave::LoadLua(config, stream)) return 0;

    if (ReadProfileRace(config).size() > kMaxPreferenceText) std::abort();
    if (ReadProfileForceName(config).size() > kMaxPreferenceText) std::abort();
    const ProfileSoundVolumes volumes = ReadProfileSoundVolumes(config);
    for (const float volume : {volumes.sfx, volumes.voice, volumes.ambient, volumes.music}) {
        if (!(volume >= 0.0f && volume <= 1.0f)) std::abort();
    }

    SceneLightSettings light;
    light.Read(config);
    for (const float* colour : {light.diffuse, light.specular, light.ambient}) {
        for (int i = 0; i < 4; ++i) {
            if (!(colour[i] >= 0.0f && colour[i] <= SceneLightSettings::kMaxSceneLightComponent)) std::abort();
        }
    }
    return 0;
}
