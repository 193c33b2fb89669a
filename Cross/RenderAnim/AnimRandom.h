#pragma once
// The random generator of the model animation: visual variety only (play
// state delays and start offsets, random markers, event offsets, the visual
// handlers), never the simulation, whose lockstep generator it must not
// disturb. One per process, made on first use with seed 4; the AnimRandom
// calls forward to it. Main thread only.
#include <cstdint>

class Random;

Random& GetAnimRandom();

namespace AnimRandom {
constexpr uint32_t kStartSeed = 4;

void SetSeed(uint32_t seed);
// A double in 0..1, both ends included.
double GetUnitInclusive();
// An integer in 0..n-1 (0 for n <= 0).
int GetMax(int n);
// An integer in low..high, both included.
int GetRange(int low, int high);
} // namespace AnimRandom
