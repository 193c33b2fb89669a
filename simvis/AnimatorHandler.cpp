#include "simvis/AnimatorHandler.h"

namespace {

struct OcclusionSwitches {
    bool option = true;
    bool shown = true;
};

OcclusionSwitches& Occlusion()
{
    static OcclusionSwitches switches;
    return switches;
}

} // namespace

void AnimatorHandler::SetOcclusionOption(bool on)
{
    Occlusion().option = on;
}

bool AnimatorHandler::GetOcclusionOption()
{
    return Occlusion().option;
}

void AnimatorHandler::SetOcclusionShown(bool shown)
{
    Occlusion().shown = shown;
}

bool AnimatorHandler::IsOcclusionShown()
{
    return Occlusion().shown;
}

bool AnimatorHandler::IsOcclusionActive()
{
    return Occlusion().option && Occlusion().shown;
}
