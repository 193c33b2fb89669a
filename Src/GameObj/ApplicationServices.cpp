#include "Src/GameObj/ApplicationServices.h"

namespace {
// The one registered application; see the header.
ApplicationServices* g_application = nullptr;
} // namespace

ApplicationServices* ApplicationServices::Instance()
{
    return g_application;
}

void ApplicationServices::Register(ApplicationServices* application)
{
    g_application = application;
}
