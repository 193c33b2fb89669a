#pragma once
// Shaders of the legacy model file (".sgm", "MXGM" v1) and the legacy
// shared shader file: the same chunks as the current form (ShaderChunks.h,
// ShaderFile.h), read and written through their ShaderForm::Legacy
// variants.
//
// Byte layouts: "SHDR" v1 with "INFO" v1 and "CHAN" v1..v3 exactly as in
// ShaderChunks.h; the differences:
//
//   "SSHR" v1 data, named with the shader's name (the name is not read):
//     string shader name
//   "SHRF" v1 folder of "<name>.msh", named with the shader's name:
//     one "TXTR" folder (Texture.h) per distinct texture of channels 0 to
//     5, then "SHDR" or "SSHR"
//
// Paths: a name with a file alias is split into alias, folder and file; one
// without uses "GENERIC:" and the whole name as the file; the extension is
// ".msh".
//
// Messages (channel ART): a texture on channels 1 to 5 "SHADER -- '%s':
// has texture on '%s' channel!"; a texture not registered turns the
// channel opaque pink as in the current form. An "SSHR" newer than v1 is
// the file library's exception. Loading logs no usage line; failures are
// traced "RENDER ANIM -- '%s': %s" (load) and "RENDER ANIM -- %s: %s"
// (save). Textures a file brings go to the warehouse; a name already held
// keeps the held texture. Main thread only.
#include "Engine/File/ByteStream.h"

#include <cstdint>
#include <memory>

class Chunky;
class ShaderImp;
class Texture;
namespace Inv {
class Resource;
}

std::unique_ptr<ShaderImp> ReadLegacyShaderChunks(Chunky& chunky);
void WriteLegacyShaderChunks(Chunky& chunky, const ShaderImp& shader);
// "SSHR" v1 for a shared shader, else the "SHDR" folder.
void WriteLegacyShaderOrReference(Chunky& chunky, const ShaderImp& shader);
// At an "SSHR" v1: the named shader into *holder, as ReadSharedShaderRef.
void ReadLegacySharedShaderRef(Inv::Resource** holder, Chunky& chunky);
void ReadLegacyShaderInfo(Chunky& chunky, ShaderImp& shader);
void WriteLegacyShaderInfo(Chunky& chunky, const ShaderImp& shader);
void ReadLegacyShaderChannel(Chunky& chunky, ShaderImp& shader);
void WriteLegacyShaderChannel(Chunky& chunky, const ShaderImp& shader, int32_t channel);
// At a "TXTR" folder: the texture, registered; the registered resource
// (borrowed), or null when the chunk gives no texture.
Inv::Resource* ReadLegacyTextureChunk(Chunky& chunky);

// The ".msh" stream of a name (mode 1 read, 2 write); empty when it does
// not open.
ByteStreamProxy OpenLegacySharedShaderStream(const char* name, int mode);
std::unique_ptr<ShaderImp> LoadLegacySharedShader(const char* name);
bool SaveLegacySharedShader(const char* name, const ShaderImp& shader);

// Whether the shader type loads shaders by name through the legacy form
// (off at start; set with the model blueprint-loading switch).
void SetLegacyShaderLoading(bool on);
bool GetLegacyShaderLoading();
