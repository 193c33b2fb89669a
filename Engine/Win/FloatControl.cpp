#include "Engine/Win/FloatControl.h"

#include <atomic>

namespace Win {

namespace {
std::atomic<FpPrecision> g_precision{FpPrecision::Single};
}

FpPrecision GetFpPrecision()
{
    return g_precision.load();
}

void SetFpPrecision(FpPrecision precision)
{
    g_precision.store(precision);
}

void ClearFpExceptions()
{
    std::feclearexcept(FE_ALL_EXCEPT);
}

} // namespace Win
