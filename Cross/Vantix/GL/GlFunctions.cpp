/*
 * Keeps the driver's EGL and OpenGL entry points as pointers and fills them at run time. The
 * macros expand the two function lists into the pointers, their count, their names and the
 * assignments, and a function's place in the lists is what ties these together. LoadGlFunctions
 * collects the addresses in a local table and sets the pointers from it only when none is missing,
 * so a failed load leaves them as they were.
 */
#include "Cross/Vantix/GL/GlFunctions.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace vx {

#define VX_DEFINE_GL_FUNCTION(name) decltype(&::name) name = nullptr;
VX_DEFINE_GL_FUNCTION(eglGetProcAddress)
VX_EGL_FUNCTIONS(VX_DEFINE_GL_FUNCTION)
VX_GL_FUNCTIONS(VX_DEFINE_GL_FUNCTION)
#undef VX_DEFINE_GL_FUNCTION

namespace {

constexpr const char* kDefaultLibrary = "libEGL.so.1";

#define VX_COUNT_GL_FUNCTION(name) +1
constexpr int kFunctionCount = 0 VX_EGL_FUNCTIONS(VX_COUNT_GL_FUNCTION) VX_GL_FUNCTIONS(VX_COUNT_GL_FUNCTION);
#undef VX_COUNT_GL_FUNCTION

#define VX_NAME_GL_FUNCTION(name) #name,
constexpr const char* kFunctionNames[kFunctionCount] = {VX_EGL_FUNCTIONS(VX_NAME_GL_FUNCTION)
                                                            VX_GL_FUNCTIONS(VX_NAME_GL_FUNCTION)};
#undef VX_NAME_GL_FUNCTION

// The library the functions came from; never closed, as the rasteriser's
// process-wide state does not survive being unloaded.
std::string& LoadedName()
{
    static std::string s_name;
    return s_name;
}

void Trace(const std::string& text)
{
    std::fprintf(stderr, "VANTIX - OpenGL driver: %s\n", text.c_str());
}

} // namespace

const char* GlLibraryName()
{
    const char* name = std::getenv("GRAVETIDE_GL_EGL_LIBRARY");
    return name && *name ? name : kDefaultLibrary;
}

bool LoadGlFunctions()
{
    const std::string name = GlLibraryName();
    // When the environment names another library than at the last load, this test fails and the
    // pointers are set anew from that one.
    if (!LoadedName().empty() && LoadedName() == name) return true;
    void* library = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* why = dlerror();
        Trace("the EGL library '" + name + "' cannot be opened (" + (why ? why : "no reason given") +
              "); the device cannot run");
        return false;
    }
    auto getProcAddress = reinterpret_cast<decltype(&::eglGetProcAddress)>(dlsym(library, "eglGetProcAddress"));
    if (!getProcAddress) {
        Trace("the library '" + name + "' has no eglGetProcAddress; the device cannot run");
        return false;
    }
    // Everything is found before anything is replaced.
    void* found[kFunctionCount] = {};
    for (int i = 0; i < kFunctionCount; ++i) {
        found[i] = reinterpret_cast<void*>(getProcAddress(kFunctionNames[i]));
        // eglGetProcAddress need not answer for core functions, which the library may export as
        // plain symbols instead.
        if (!found[i]) found[i] = dlsym(library, kFunctionNames[i]);
        if (!found[i]) {
            Trace("the library '" + name + "' has no " + kFunctionNames[i] + "; the device cannot run");
            return false;
        }
    }
    eglGetProcAddress = getProcAddress;
    // Steps through found in the order of kFunctionNames, EGL before OpenGL; expanding the lists
    // the other way round would give the pointers the wrong functions.
    int next = 0;
#define VX_SET_GL_FUNCTION(fn) fn = reinterpret_cast<decltype(fn)>(found[next++]);
    VX_EGL_FUNCTIONS(VX_SET_GL_FUNCTION)
    VX_GL_FUNCTIONS(VX_SET_GL_FUNCTION)
#undef VX_SET_GL_FUNCTION
    LoadedName() = name;
    return true;
}

} // namespace vx
