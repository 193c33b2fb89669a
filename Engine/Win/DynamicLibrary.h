#pragma once
// Dynamic libraries over dlopen. Names written for Windows end in ".dll";
// the platform's ".so" replaces that suffix (any case), so
// "Mods/Rules.dll" opens "Mods/Rules.so".
#include <string>

namespace Win {

using ModuleHandle = void*;

std::string PlatformLibraryName(const std::string& path);

// Null on failure; GetLastLibraryError then says why.
ModuleHandle LoadLibrary(const std::string& path);
void* GetProcAddress(ModuleHandle module, const char* name);
bool FreeLibrary(ModuleHandle module);
// The system's text for the last failure of the calls above ("" when none).
std::string GetLastLibraryError();
// Full path of a loaded module ("" when unknown).
std::string GetModuleFileName(ModuleHandle module);

} // namespace Win
