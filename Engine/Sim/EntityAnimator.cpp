#include "Engine/Sim/EntityAnimator.h"

void EntityAnimator::PushAction(EntityAnimator* animator, const char* name, const char* file, int line)
{
    if (!animator || !name) return;
    animator->m_pushFile = file;
    animator->m_pushLine = line;
    animator->PushAction(name);
}
