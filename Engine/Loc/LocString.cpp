#include "Engine/Loc/LocString.h"

// Constant-initialised with g++, so globals of other files may use it while
// the program's globals are still being constructed. clang 14 does not take
// libstdc++ 12's string as a constant initialiser: there it is an ordinary
// global, initialised without allocating.
#if !defined(__clang__)
constinit
#endif
    const LocString LocString::EmptyString{};
