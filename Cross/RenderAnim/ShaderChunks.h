#pragma once
// The stored forms of shaders inside model files and shared shader files.
//
// Byte layouts (little-endian; strings through ByteStreamAdapter):
//
//   "SHDR" v1 folder, named with the shader's name:
//     "INFO" v1 data (first child, required):
//       u32 source blend, u32 destination blend, f32 param float,
//       u32 param value, u8 param flag
//     "CHAN" v1..v3 data, any number in any order (the writer: channels 0
//     to 5 in order, v3); other children are skipped:
//       u32 channel (0..6), u32 mode, u32 colour (ARGB), string texture
//       ("" = none), [v2 only: u8 alpha, replaces the colour's top byte],
//       u32 address mode, u32 filter, u32 texture coordinate source,
//       16 x f32 texture matrix, 16 x f32 third matrix (row by row)
//   "SSHR" data names a shared shader: v2 by the chunk's name (the data
//     repeats it as a string), v1 by the string in the data only.
//
// Reading a channel sets the rest colour and the second matrix equal to
// the colour and the texture matrix (neither is stored). A channel texture
// is looked up among the textures already registered (never loaded): one
// that is missing turns the channel opaque pink (mode 0) with a warning, so
// files place their "TXTR" folders ahead of the shaders.
//
// The legacy model file and shared shader file (LegacyShaderChunks.h)
// store shaders in the same chunks and differ only in a few points, chosen
// by ShaderForm::Legacy: "SSHR" is written as v1 (still named, with the
// name string) and read up to v1, the name always taken from the string;
// a texture on channels 1 to 5 is reported as "SHADER -- '%s': has texture
// on '%s' channel!"; the opacity channel's mode is not reported.
//
// Failures: a missing, mismatched or truncated chunk and a channel index
// above 6 throw Chunky::Exception or ByteStream::Exception; callers catch.
// Main thread only.
#include <cstdint>
#include <memory>

class Chunky;
class ShaderImp;
class Texture;
namespace Inv {
class Resource;
}

enum class ShaderForm { Current, Legacy };

// The reader at an "SHDR" folder: a new shader named after the folder.
std::unique_ptr<ShaderImp> ReadShaderChunks(Chunky& chunky);
std::unique_ptr<ShaderImp> ReadShaderChunks(Chunky& chunky, ShaderForm form);
void WriteShaderChunks(Chunky& chunky, const ShaderImp& shader);
// "SSHR" v2 for a shared shader, else the "SHDR" folder.
void WriteShaderOrReference(Chunky& chunky, const ShaderImp& shader);
void WriteShaderOrReference(Chunky& chunky, const ShaderImp& shader, ShaderForm form);

// At an "SSHR" chunk: puts the named shader (through the warehouse, with
// the current frame popped so it outlives the model being read) into
// *holder, add-referenced, releasing what the holder held, and marks it
// shared.
void ReadSharedShaderRef(Inv::Resource** holder, Chunky& chunky);
void ReadSharedShaderRef(Inv::Resource** holder, Chunky& chunky, ShaderForm form);

void ReadShaderInfo(Chunky& chunky, ShaderImp& shader);
void WriteShaderInfo(Chunky& chunky, const ShaderImp& shader);
void ReadShaderChannel(Chunky& chunky, ShaderImp& shader);
void ReadShaderChannel(Chunky& chunky, ShaderImp& shader, ShaderForm form);
void WriteShaderChannel(Chunky& chunky, const ShaderImp& shader, int32_t channel);

// Registering what a file brings: the texture or shader is added under its
// name unless the warehouse holds one of that name already, in which case
// the held one stays and this copy is dropped (the first file wins). The
// registered resource, borrowed; null for a null or unnamed object.
Inv::Resource* RegisterTextureOnce(std::unique_ptr<Texture> texture);
Inv::Resource* RegisterShaderOnce(std::unique_ptr<ShaderImp> shader);
