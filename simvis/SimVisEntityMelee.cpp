#include "simvis/SimVisEntityMelee.h"

#include "simvis/SimVisAnimator.h"

void SimVisEntityMelee::BeginMelee(EntityAnimator* animator, EntityAnimator* opponent)
{
    auto* self = dynamic_cast<SimVisAnimator*>(animator);
    if (!self) return;
    self->SetMeleeOpponent(dynamic_cast<SimVisAnimator*>(opponent));
    self->SetMeleeWinsInARow(0);
}

void SimVisEntityMelee::EndMelee(EntityAnimator* animator)
{
    if (auto* self = dynamic_cast<SimVisAnimator*>(animator)) self->SetMeleeOpponent(nullptr);
}
