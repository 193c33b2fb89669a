#pragma once
// The OpenGL and EGL functions the driver calls. The driver is not linked
// with EGL or OpenGL: LoadGlFunctions opens the EGL library at run time and
// finds every function listed below, so that a machine without it gets a
// clear answer from the driver instead of a library that fails to load.
//
// Each function is a pointer of the same name in namespace vx, so the
// driver's calls read as plain OpenGL calls. A function the driver starts
// to call is added to the lists; the build checks that the library links
// no OpenGL or EGL symbol (CheckNoGlImports.cmake).
#include <EGL/egl.h>
#include <EGL/eglext.h>
// Declared only for their types: nothing calls the global functions.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

// eglGetProcAddress comes from the library itself; the others through it.
#define VX_EGL_FUNCTIONS(X)    \
    X(eglBindAPI)              \
    X(eglChooseConfig)         \
    X(eglCreateContext)        \
    X(eglCreatePbufferSurface) \
    X(eglDestroyContext)       \
    X(eglDestroySurface)       \
    X(eglInitialize)           \
    X(eglMakeCurrent)          \
    X(eglQuerySurface)         \
    X(eglReleaseThread)        \
    X(eglSwapBuffers)          \
    X(eglSwapInterval)         \
    X(eglTerminate)

#define VX_GL_FUNCTIONS(X)        \
    X(glActiveTexture)            \
    X(glAlphaFunc)                \
    X(glAttachShader)             \
    X(glBindAttribLocation)       \
    X(glBindFramebuffer)          \
    X(glBindRenderbuffer)         \
    X(glBindTexture)              \
    X(glBlendFunc)                \
    X(glBlitFramebuffer)          \
    X(glCheckFramebufferStatus)   \
    X(glClear)                    \
    X(glClearColor)               \
    X(glClearDepth)               \
    X(glClearStencil)             \
    X(glClipControl)              \
    X(glColorMask)                \
    X(glCompileShader)            \
    X(glCompressedTexImage2D)     \
    X(glCreateProgram)            \
    X(glCreateShader)             \
    X(glCullFace)                 \
    X(glDeleteFramebuffers)       \
    X(glDeleteProgram)            \
    X(glDeleteRenderbuffers)      \
    X(glDeleteShader)             \
    X(glDeleteTextures)           \
    X(glDepthFunc)                \
    X(glDepthMask)                \
    X(glDepthRange)               \
    X(glDetachShader)             \
    X(glDisable)                  \
    X(glDisableVertexAttribArray) \
    X(glDrawArrays)               \
    X(glDrawElements)             \
    X(glEnable)                   \
    X(glEnableVertexAttribArray)  \
    X(glFlush)                    \
    X(glFramebufferRenderbuffer)  \
    X(glFramebufferTexture2D)     \
    X(glFrontFace)                \
    X(glGenFramebuffers)          \
    X(glGenRenderbuffers)         \
    X(glGenTextures)              \
    X(glGetCompressedTexImage)    \
    X(glGetIntegerv)              \
    X(glGetProgramInfoLog)        \
    X(glGetProgramiv)             \
    X(glGetShaderInfoLog)         \
    X(glGetShaderiv)              \
    X(glGetStringi)               \
    X(glGetTexImage)              \
    X(glGetUniformLocation)       \
    X(glLinkProgram)              \
    X(glLoadMatrixf)              \
    X(glMatrixMode)               \
    X(glPixelStorei)              \
    X(glPolygonMode)              \
    X(glPolygonOffset)            \
    X(glReleaseShaderCompiler)    \
    X(glReadPixels)               \
    X(glRenderbufferStorage)      \
    X(glScissor)                  \
    X(glShaderSource)             \
    X(glStencilFunc)              \
    X(glStencilMask)              \
    X(glStencilOp)                \
    X(glTexImage2D)               \
    X(glTexParameterf)            \
    X(glTexParameteri)            \
    X(glUniform1f)                \
    X(glUniform1i)                \
    X(glUniform1iv)               \
    X(glUniform3fv)               \
    X(glUniform4fv)               \
    X(glUniformMatrix4fv)         \
    X(glUseProgram)               \
    X(glVertexAttrib2f)           \
    X(glVertexAttrib3f)           \
    X(glVertexAttrib4f)           \
    X(glVertexAttribPointer)      \
    X(glViewportIndexedf)

namespace vx {

#define VX_DECLARE_GL_FUNCTION(name) extern decltype(&::name) name;
VX_DECLARE_GL_FUNCTION(eglGetProcAddress)
VX_EGL_FUNCTIONS(VX_DECLARE_GL_FUNCTION)
VX_GL_FUNCTIONS(VX_DECLARE_GL_FUNCTION)
#undef VX_DECLARE_GL_FUNCTION

// The EGL library opened: "libEGL.so.1", or the name in the environment
// variable GRAVETIDE_GL_EGL_LIBRARY when it is set and not empty.
const char* GlLibraryName();

// Opens the EGL library and finds every listed function; true at once when
// the library of that name is already loaded. On failure it writes a trace
// line and keeps the functions found before (a running device goes on).
bool LoadGlFunctions();

} // namespace vx
