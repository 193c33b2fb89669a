#pragma once
// The Flash-UI kit's debug messages: the kit reports warnings, errors and
// failed assertions through one process-wide handler that the program may
// install (its log set writes them to a file). Without a handler a message
// goes nowhere.
#include <cstdarg>

namespace Gfx {

namespace MessageType {
inline constexpr int None = 0;
inline constexpr int Warning = 1;
inline constexpr int Error = 2;
inline constexpr int Assert = 3;
} // namespace MessageType

using DebugMessageHandler = void (*)(int type, const char* format, va_list args);

// Installs the handler (null removes it); returns the previous one.
DebugMessageHandler SetDebugMessageHandler(DebugMessageHandler handler);
DebugMessageHandler GetDebugMessageHandler();

// How the kit reports: hands the message to the handler, if any. Returns
// whether a handler received it.
bool DebugMessage(int type, const char* format, ...);

} // namespace Gfx
