#pragma once
// Random numbers for the lockstep game.
//
// Every peer of a network game and every replay must draw the same numbers
// from the same seed, so the algorithm is part of the lockstep protocol and
// is fixed here, in integer arithmetic only. Changing any constant below
// desynchronises old replays and mixed-version games.
//
// Algorithm (a permuted 64-bit linear congruential generator):
//   step:    state = state * 6364136223846793005 + 1442695040888963407
//            (mod 2^64)
//   seeding: state = 0; step; state += seed; step            (index 0)
//   draw:    old = state; step;
//            x   = (uint32)(((old >> 18) ^ old) >> 27);
//            r   = old >> 59;
//            out = (x >> r) | (x << ((32 - r) & 31))         (index + 1)
// A seed and an index (the number of draws since seeding) fully describe the
// state: SetIndex(n) gives the state reached by n draws from the seed (it
// jumps there in O(log n) steps of the same recurrence).
//
// Derived values, each exactly one draw:
//   GetMax(n)            (out * n) >> 32, in [0, n); n <= 0 gives 0 and
//                        draws nothing
//   GetRange(lo, hi)     lo + ((out * (hi - lo + 1)) >> 32) in 64-bit
//                        arithmetic, both bounds included (swapped when
//                        hi < lo)
//   GetUnitInclusive()   out / 4294967295.0, so 0 and 1 are both reachable
//   GetUnitInclusiveFloat()  the same as a float
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

class Random {
public:
    explicit Random(uint32_t seed = 0);

    // Re-seeds; the index goes back to 0.
    void SetSeed(uint32_t seed);
    uint32_t GetSeed() const { return m_seed; }
    // The state after `index` draws from the current seed.
    void SetIndex(uint32_t index);
    uint32_t GetIndex() const { return m_index; }

    // Inline: the effects draw several numbers for every particle they
    // start, and a call each would keep the state in memory between them.
    uint32_t GetUInt32()
    {
        const uint64_t old = m_state;
        m_state = old * kMultiplier + kIncrement;
        ++m_index;
        const uint32_t x = static_cast<uint32_t>(((old >> 18) ^ old) >> 27);
        const uint32_t r = static_cast<uint32_t>(old >> 59);
        return (x >> r) | (x << ((32u - r) & 31u));
    }
    // Moves past n draws without working out their outputs: the state and
    // index n GetUInt32 calls would leave (up to seven in one affine step).
    void Skip(uint32_t n)
    {
        // The map of k steps, s -> s * multiplier + increment, for k < 8.
        static constexpr auto kSteps = [] {
            std::array<std::pair<uint64_t, uint64_t>, 8> steps{};
            steps[0] = {1, 0};
            for (size_t k = 1; k < steps.size(); ++k)
                steps[k] = {steps[k - 1].first * kMultiplier, steps[k - 1].second * kMultiplier + kIncrement};
            return steps;
        }();
        m_index += n;
        for (; n >= kSteps.size(); n -= kSteps.size() - 1)
            m_state = m_state * kSteps.back().first + kSteps.back().second;
        m_state = m_state * kSteps[n].first + kSteps[n].second;
    }
    int GetMax(int n);
    int GetRange(int lo, int hi);
    double GetUnitInclusive() { return static_cast<double>(GetUInt32()) / 4294967295.0; }
    // static_cast<float>(GetUnitInclusive()), one draw, without its
    // division (UnitFloat).
    float GetUnitInclusiveFloat() { return UnitFloat(GetUInt32()); }
    // An output as GetUnitInclusive turns it into a float, by a product
    // with the reciprocal: rounded to float, product and quotient agree for
    // every one of the 2^32 outputs (checked over all of them).
    static float UnitFloat(uint32_t out) { return static_cast<float>(static_cast<double>(out) * (1.0 / 4294967295.0)); }

    static constexpr uint64_t kMultiplier = 6364136223846793005ull;
    static constexpr uint64_t kIncrement = 1442695040888963407ull;

private:
    uint32_t m_seed = 0;
    uint32_t m_index = 0;
    uint64_t m_state = 0;
};

// The C runtime's rand(), made explicit and seedable for code that relies on
// its range 0..32767 (kMax):
//   state = state * 214013 + 2531011 (mod 2^32); out = (state >> 16) & 0x7FFF
// Seed 1 is the runtime's default.
class CRandom {
public:
    static constexpr int kMax = 32767;

    explicit CRandom(uint32_t seed = 1) : m_state(seed) {}
    void Seed(uint32_t seed) { m_state = seed; }
    int Next()
    {
        m_state = m_state * 214013u + 2531011u;
        return static_cast<int>((m_state >> 16) & 0x7FFFu);
    }

private:
    uint32_t m_state;
};
