/*
 * Keeps one generator as a function-local static that each AnimRandom call goes through, so a draw
 * by one caller advances the sequence for the others.
 */
#include "Cross/RenderAnim/AnimRandom.h"

#include "Engine/Util/Random.h"

Random& GetAnimRandom()
{
    static Random random(AnimRandom::kStartSeed);
    return random;
}

namespace AnimRandom {

void SetSeed(uint32_t seed)
{
    GetAnimRandom().SetSeed(seed);
}

double GetUnitInclusive()
{
    return GetAnimRandom().GetUnitInclusive();
}

int GetMax(int n)
{
    return GetAnimRandom().GetMax(n);
}

int GetRange(int low, int high)
{
    return GetAnimRandom().GetRange(low, high);
}

} // namespace AnimRandom
