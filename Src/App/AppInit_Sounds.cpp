// The step "Sounds" of the device list: the sound manager.
#include "Src/App/AppInit.h"

#include "Engine/Plat/Options.h"
#include "Src/GameSetup/AppConfig.h"
#include "Src/App/SoundManager.h"

namespace AppInit {
namespace {

int ReadLocalInt(const char* key, int fallback)
{
    int value = fallback;
    ConfigFile* local = AppConfig::GetLocalIni();
    if (!local || !local->GetInt(key, value)) value = fallback;
    return value;
}

class Initializer final : public InitList::Entry {
public:
    // Local.ini "sound_nrchannels" (32), "sound_enabled" (1) and
    // "sound_limitsamples" (0); option "nosound" turns sound off whatever
    // the settings say. Sound off still makes a manager (silent, reading
    // no files), so callers always find one.
    bool Load() override
    {
        const int channels = ReadLocalInt("sound_nrchannels", 32);
        const int enabled = ReadLocalInt("sound_enabled", 1);
        const int limitSamples = ReadLocalInt("sound_limitsamples", 0);
        const bool disabled = enabled == 0 || Plat::Options::Exist("nosound");
        if (!SoundManager::Initialise(disabled, disabled, channels, limitSamples != 0)) {
            ShowErrorBox(1677, "Sounds error");
            return false;
        }
        return true;
    }

    void Unload() override { SoundManager::Shutdown(); }
};

} // namespace

EntryPtr InitSounds()
{
    return std::make_unique<Initializer>();
}

} // namespace AppInit
