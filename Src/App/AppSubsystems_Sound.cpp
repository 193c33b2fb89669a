// The shell's calls into the sound manager.
#include "Src/App/AppSubsystems.h"

void UpdateSoundManager(float timeStep, bool active)
{
    (void)timeStep;
    (void)active;
}

void ApplySoundVolumes(float sfx, float voice, float ambient, float music)
{
    (void)sfx;
    (void)voice;
    (void)ambient;
    (void)music;
}
