#pragma once
// Floating-point control. Loading a foreign library may change the
// floating-point environment; callers save it before and restore it after.
// The x87 precision-control setting has no effect on SSE arithmetic, which
// is what this platform computes floats with, so the precision is a
// recorded value: the main loop's "reset to single precision" logic still
// runs and can be tested, and a driver stand-in can change it.
#include <cfenv>

namespace Win {

class FloatEnvironmentGuard {
public:
    FloatEnvironmentGuard() { std::fegetenv(&m_saved); }
    ~FloatEnvironmentGuard() { std::fesetenv(&m_saved); }
    FloatEnvironmentGuard(const FloatEnvironmentGuard&) = delete;
    FloatEnvironmentGuard& operator=(const FloatEnvironmentGuard&) = delete;

private:
    std::fenv_t m_saved;
};

enum class FpPrecision { Single = 0, Double = 2, Extended = 3 };

FpPrecision GetFpPrecision();
void SetFpPrecision(FpPrecision precision);
void ClearFpExceptions();

} // namespace Win
