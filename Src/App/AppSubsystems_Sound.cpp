// The shell's calls into the sound manager; nothing while there is none
// (before the step "Sounds", after it, or when it failed).
#include "Src/App/AppSubsystems.h"

#include "Src/App/SoundManager.h"

void UpdateSoundManager(float timeStep, bool active)
{
    if (SoundManager* sound = SoundManager::Instance()) sound->Update(timeStep, active);
}

void ApplySoundVolumes(float sfx, float voice, float ambient, float music)
{
    SoundManager* sound = SoundManager::Instance();
    if (!sound) return;
    sound->SetSfxVolume(sfx);
    sound->SetVoiceVolume(voice);
    sound->SetAmbientVolume(ambient);
    sound->SetMusicVolume(music);
}
