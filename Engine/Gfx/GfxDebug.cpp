/*
 * Keeps one process-wide message handler in a single slot and passes each reported message, with
 * its arguments, to whatever handler is installed.
 */
#include "Engine/Gfx/GfxDebug.h"

namespace Gfx {

namespace {
DebugMessageHandler& HandlerSlot()
{
    // Starts as null, so a message reported before any install is dropped.
    static DebugMessageHandler handler = nullptr;
    return handler;
}
} // namespace

DebugMessageHandler SetDebugMessageHandler(DebugMessageHandler handler)
{
    DebugMessageHandler previous = HandlerSlot();
    HandlerSlot() = handler;
    return previous;
}

DebugMessageHandler GetDebugMessageHandler()
{
    return HandlerSlot();
}

bool DebugMessage(int type, const char* format, ...)
{
    DebugMessageHandler handler = HandlerSlot();
    if (!handler || !format) return false;
    va_list args;
    va_start(args, format);
    handler(type, format, args);
    va_end(args);
    return true;
}

} // namespace Gfx
