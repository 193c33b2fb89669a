#pragma once
// Loading shared shaders by name for the warehouse type "Shader".
//
// A shader file is "<name>.msh" under the alias "DATA:" (LoadShaderFile) or
// "GENERIC:" (LoadShaderChunked, the chunked blueprint form) unless the name
// carries an alias of its own. The layout of shader files belongs to the
// model and shader file code, which does not read them yet: for now both
// loaders find the file and refuse it with a trace, so the warehouse puts
// its substitute (an opaque magenta shader) in place. Shaders built at run
// time use ShaderImp::CreateNew and the setters.
//
// Failures: null after the trace "RENDER ANIM -- '%s': %s" (missing file,
// unreadable file, or a reader's exception). Main thread only.
#include <memory>

class ShaderImp;

// Logs "SHADER USAGE -- Loading shared shader '%s'..." first.
std::unique_ptr<ShaderImp> LoadShaderFile(const char* name);
// The same under "GENERIC:" and without the usage line.
std::unique_ptr<ShaderImp> LoadShaderChunked(const char* name);

// Whether shaders load through the chunked blueprint form (off at start).
void SetShaderBlueprintLoading(bool on);
bool GetShaderBlueprintLoading();
