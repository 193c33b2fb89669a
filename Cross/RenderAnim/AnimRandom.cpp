#include "Cross/RenderAnim/AnimRandom.h"

#include "Engine/Util/Random.h"

Random& GetAnimRandom()
{
    static Random random;
    return random;
}
