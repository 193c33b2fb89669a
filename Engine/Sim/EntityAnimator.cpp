/*
 * Gives the base animator its push with a recorded origin and its default handling of a transform
 * override.
 */
#include "Engine/Sim/EntityAnimator.h"

#include "Engine/Sim/EntityTransformOverride.h"

void EntityAnimator::PushAction(EntityAnimator* animator, const char* name, const char* file, int line)
{
    if (!animator || !name) return;
    // Set before the virtual call, so an implementation already sees the origin.
    animator->m_pushFile = file;
    animator->m_pushLine = line;
    animator->PushAction(name);
}

void EntityAnimator::SetTransformOverride(std::unique_ptr<EntityTransformOverride> override, bool perFrame)
{
    // Nothing shows it here: it goes at once.
    (void) override;
    (void)perFrame;
}
