#pragma once
// A benchmark of the project's path beside its reference: each iteration
// runs both once, alternating which goes first (so neither always finds the
// caches warmed by the other), reports our time as the iteration time and
// the ratio reference time / our time as `counter` (above 1: we are faster).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>

namespace benchpair {

template <typename Ours, typename Reference>
void RunPaired(benchmark::State& state, const char* counter, int64_t bytesPerIteration, Ours&& ours,
               Reference&& reference)
{
    using Clock = std::chrono::steady_clock;
    double oursTotal = 0.0;
    double referenceTotal = 0.0;
    bool oursFirst = true;
    for (auto _ : state) {
        double oursTime = 0.0;
        for (int side = 0; side < 2; ++side) {
            const bool runOurs = (side == 0) == oursFirst;
            const Clock::time_point start = Clock::now();
            if (runOurs) {
                ours();
            } else {
                reference();
            }
            const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
            (runOurs ? oursTotal : referenceTotal) += seconds;
            if (runOurs) oursTime = seconds;
        }
        oursFirst = !oursFirst;
        state.SetIterationTime(oursTime);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytesPerIteration);
    if (oursTotal > 0.0) state.counters[counter] = referenceTotal / oursTotal;
}

} // namespace benchpair
