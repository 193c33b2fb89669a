#include "Engine/Loc/LocString.h"

// Constant-initialised, so globals of other files may use it while the
// program's globals are still being constructed.
constinit const LocString LocString::EmptyString{};
