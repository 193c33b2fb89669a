// The gravetide executable: builds the program's global objects in their
// order, then runs the application's life under the crash guard.
#include "Engine/Debug/Debug.h"
#include "Engine/Plat/App.h"
#include "Engine/Plat/Options.h"
#include "Src/App/AppGlobals.h"
#include "Src/App/AppInit.h"
#include "Src/App/AppMain.h"

#include <cstdint>
#include <cstdlib>

namespace {

struct EntryContext {
    int32_t result = -1;
};

void GuardedBody(void* argument)
{
    auto* context = static_cast<EntryContext*>(argument);
    context->result = -1;
    Plat::App::Application* app = Plat::App::GetApplication();
    if (!app) return;
    context->result = RunMain(*app, GetProcessEnvironment());
}

} // namespace

int main(int argc, char** argv)
{
    Plat::App::SetUpProcessSignals();
    Plat::Options::SetCommandLine(argc, argv);
    AppInit::SetProcessArguments(argc, argv);
    int32_t result = -1;
    {
        AppGlobals globals;
        EntryContext context;
        if (!dbCrash::CallFunctionSafe(&GuardedBody, &context)) {
            // The crash record is written; nothing after a crash is trusted,
            // so no destructor runs.
            std::_Exit(kExitCrashed);
        }
        result = context.result;
    }
    // The shell sees only the low 8 bits of this value (-1000 arrives as 24).
    return result;
}
