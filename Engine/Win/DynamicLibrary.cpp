/*
 * Loads shared libraries through dlopen behind Windows-style calls and keeps a failure text for
 * each thread. A handle from LoadLibrary goes to GetProcAddress and GetModuleFileName, and at last
 * to FreeLibrary. Failed system calls pass through RecordError, whose text GetLastLibraryError can
 * return repeatedly.
 */
#include "Engine/Win/DynamicLibrary.h"

#include "Engine/Win/AsciiText.h"

#include <dlfcn.h>
#include <link.h>

namespace Win {

namespace {
// dlerror() is per thread and cleared on read; keep the text for the caller.
thread_local std::string t_lastError;

void RecordError()
{
    const char* e = dlerror();
    t_lastError = e ? e : "Generic Failure";
}
} // namespace

std::string PlatformLibraryName(const std::string& path)
{
    if (EndsWithNoCase(path, ".dll")) return path.substr(0, path.size() - 4) + ".so";
    return path;
}

ModuleHandle LoadLibrary(const std::string& path)
{
    t_lastError.clear();
    // RTLD_NOW makes an unresolved function fail here instead of at its first call.
    void* handle = dlopen(PlatformLibraryName(path).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) RecordError();
    return handle;
}

void* GetProcAddress(ModuleHandle module, const char* name)
{
    t_lastError.clear();
    if (!module || !name) {
        t_lastError = "Generic Failure";
        return nullptr;
    }
    // Drops any older pending error, so that RecordError reports this lookup.
    dlerror();
    void* symbol = dlsym(module, name);
    if (!symbol) RecordError();
    return symbol;
}

bool FreeLibrary(ModuleHandle module)
{
    if (!module) return false;
    if (dlclose(module) != 0) {
        RecordError();
        return false;
    }
    return true;
}

std::string GetLastLibraryError()
{
    return t_lastError;
}

std::string GetModuleFileName(ModuleHandle module)
{
    if (!module) return {};
    link_map* map = nullptr;
    if (dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name) return {};
    return map->l_name;
}

} // namespace Win
