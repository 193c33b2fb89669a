#pragma once
// Floating-point control. Loading a foreign library may change the
// floating-point environment; callers save it before and restore it after.
//
// The x87 unit's precision control is real on x86-64 and is read and set
// here; it governs only x87 arithmetic (long double), since float and double
// math runs on SSE. The main loop re-asserts single precision every frame,
// as the game has always done. On other processors the precision is a
// recorded value, so the same logic runs and can be tested.
#include <cfenv>

namespace Win {

class FloatEnvironmentGuard {
public:
    FloatEnvironmentGuard();
    ~FloatEnvironmentGuard();
    FloatEnvironmentGuard(const FloatEnvironmentGuard&) = delete;
    FloatEnvironmentGuard& operator=(const FloatEnvironmentGuard&) = delete;

private:
    std::fenv_t m_saved;
    unsigned short m_controlWord; // x87 control word (precision included)
};

enum class FpPrecision { Single = 0, Double = 2, Extended = 3 };

FpPrecision GetFpPrecision();
// Changes only the precision bits; the other control bits stay.
void SetFpPrecision(FpPrecision precision);
void ClearFpExceptions();

} // namespace Win
