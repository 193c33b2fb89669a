// Broken game-rules libraries for the mod manager's tests, built from this
// one source with different switches:
//   TEST_DLL_VERSION     the version GetDllVersion reports (a number, or
//                        kModDllVersion for the current one)
//   TEST_NO_INTERFACE    leaves out the GetDllInterface export
//   TEST_CHANGES_FP      changes the floating-point rounding mode when it
//                        is loaded, as some foreign libraries do
// GetDllInterface gives no interface: the manager must refuse these
// libraries before it touches one.
#include "Mods/ModApi/ModDllInterface.h"

#ifdef TEST_CHANGES_FP
#include <cfenv>

namespace {
const int g_roundingChanged = std::fesetround(FE_TOWARDZERO);
}
#endif

extern "C" {

__attribute__((visibility("default"))) uint32_t GetDllVersion()
{
    return TEST_DLL_VERSION;
}

#ifndef TEST_NO_INTERFACE
__attribute__((visibility("default"))) ModDllInterface* GetDllInterface()
{
    return nullptr;
}
#endif

} // extern "C"
