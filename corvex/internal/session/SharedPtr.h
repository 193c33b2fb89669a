#pragma once
// The session layer's shared handle is the library's (core).
#include "corvex/internal/core/SharedPtr.h"
