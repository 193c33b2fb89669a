/*
 * Derives the generator's state from a seed and a draw index, and scales raw draws to integer
 * ranges by multiplying and shifting, without division.
 */
#include "Engine/Util/Random.h"

namespace {

constexpr uint64_t kMultiplier = Random::kMultiplier;
constexpr uint64_t kIncrement = Random::kIncrement;

uint64_t Step(uint64_t state)
{
    return state * kMultiplier + kIncrement;
}

// The state after `delta` steps, by squaring the affine map
// s -> s * m + c (m^k and c * (m^(k-1) + ... + 1) for k = 1, 2, 4, ...).
uint64_t Advance(uint64_t state, uint64_t delta)
{
    // For delta 5 (binary 101) the maps for 1 step and 4 steps are combined.
    uint64_t curMult = kMultiplier;
    uint64_t curPlus = kIncrement;
    uint64_t accMult = 1;
    uint64_t accPlus = 0;
    while (delta > 0) {
        if (delta & 1) {
            accMult *= curMult;
            accPlus = accPlus * curMult + curPlus;
        }
        // Needs curMult before it is squared on the next line.
        curPlus = (curMult + 1) * curPlus;
        curMult *= curMult;
        delta >>= 1;
    }
    return accMult * state + accPlus;
}

uint64_t SeededState(uint32_t seed)
{
    uint64_t state = Step(0);
    state += seed;
    return Step(state);
}

} // namespace

Random::Random(uint32_t seed)
{
    SetSeed(seed);
}

void Random::SetSeed(uint32_t seed)
{
    m_seed = seed;
    m_index = 0;
    m_state = SeededState(seed);
}

void Random::SetIndex(uint32_t index)
{
    // Starts from the seed, not the current state, so the index can also move backwards.
    m_state = Advance(SeededState(m_seed), index);
    m_index = index;
}

int Random::GetMax(int n)
{
    if (n <= 0) return 0;
    return static_cast<int>((static_cast<uint64_t>(GetUInt32()) * static_cast<uint64_t>(n)) >> 32);
}

int Random::GetRange(int lo, int hi)
{
    if (hi < lo) {
        const int t = lo;
        lo = hi;
        hi = t;
    }
    // The full int range gives a span of 2^32, which needs 64 bits.
    const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(hi) - lo + 1);
    const uint64_t offset = (static_cast<uint64_t>(GetUInt32()) * span) >> 32;
    return static_cast<int>(static_cast<int64_t>(lo) + static_cast<int64_t>(offset));
}
