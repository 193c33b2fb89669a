/*
 * Holds one program-wide mode number, stored unchecked, FEM_None until set.
 */
#include "Src/FrontEnd/FrontEndMode.h"

namespace {
int32_t g_frontEndMode = FEM_None;
} // namespace

void SetFrontEndMode(int32_t mode)
{
    g_frontEndMode = mode;
}

int32_t GetFrontEndMode()
{
    return g_frontEndMode;
}
