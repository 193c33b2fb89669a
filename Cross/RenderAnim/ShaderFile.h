#pragma once
// Shared shader files: "<name>.msh", one "SHRF" v1 folder named with the
// shader's name, holding (in the writer's order) one "TXTR" folder for each
// distinct texture of channels 0 to 5, then the "SHDR" folder, or an "SSHR"
// reference when the saved shader is itself shared (ShaderChunks.h).
//
// Paths: a name with a file alias is split into alias, folder and file; one
// without uses "DATA:" and the whole name as the file; the extension is
// ".msh". The legacy form (under "GENERIC:") is LegacyShaderChunks.h.
//
// Reading registers each "TXTR" texture in the warehouse unless one of
// that name is there already (the first registered wins); a later "SHDR"
// replaces an earlier one; other children ("SSHR" too) are skipped, so a
// file without an "SHDR" loads as no shader.
//
// Failures: null after the trace "RENDER ANIM -- '%s': %s" (missing file or
// a reader's exception); saving gives false after "RENDER ANIM -- %s: %s".
// Main thread only.
#include "Engine/File/ByteStream.h"

#include <memory>
#include <string>

class Chunky;
class ShaderImp;
enum class ShaderForm;

// Logs "SHADER USAGE -- Loading shared shader '%s'..." first.
std::unique_ptr<ShaderImp> LoadSharedShader(const char* name);
bool SaveSharedShader(const char* name, const ShaderImp& shader);
// The ".msh" stream of a name (mode 1 read, 2 write); empty when it does
// not open.
ByteStreamProxy OpenSharedShaderStream(const char* name, int mode);

// The path rule of the shared shader and legacy model files: a name with
// a file alias is split into alias, folder and file; one without takes the
// default alias and the whole name as the file (a trailing copy of the
// extension is not doubled); then the extension.
std::string MakeFilePathFromName(const char* name, const char* defaultAlias, const char* extension);

// At the "SHRF" folder: its textures registered, its last "SHDR" read in
// the given form (ShaderChunks.h); null without one.
std::unique_ptr<ShaderImp> ReadSharedShaderFolder(Chunky& chunky, ShaderForm form);
void WriteSharedShaderFolder(Chunky& chunky, const ShaderImp& shader, ShaderForm form);
