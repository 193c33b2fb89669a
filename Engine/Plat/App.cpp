#include "Engine/Plat/App.h"

#include <signal.h>

namespace Plat::App {
namespace {

// The registry is reached through a function so that a global application
// object may register itself during static initialisation, whatever the
// order in which the program's globals are constructed.
Application*& Registered()
{
    static Application* registered = nullptr;
    return registered;
}

} // namespace

Application::Application()
{
    RegisterApplication(this);
}

Application::~Application()
{
    if (Registered() == this) Registered() = nullptr;
}

void RegisterApplication(Application* application)
{
    Registered() = application;
}

Application* GetApplication()
{
    return Registered();
}

void SetUpProcessSignals()
{
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, nullptr);
}

} // namespace Plat::App
