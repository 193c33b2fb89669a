/*
 * Reads and writes legacy shaders by forwarding to the shared shader chunk code, passing
 * ShaderForm::Legacy wherever the call takes a form. The chunk functions work at the position of
 * the Chunky they are given and let its exceptions through. The load and save functions stand
 * above them: they open the stream for a name, wrap it in an adapter and a Chunky, and turn a
 * std::exception into a trace plus null or false. A process-wide switch is also kept here.
 */
#include "Cross/RenderAnim/LegacyShaderChunks.h"

#include "Cross/RenderAnim/ShaderChunks.h"
#include "Cross/RenderAnim/ShaderFile.h"
#include "Cross/RenderAnim/ShaderImp.h"
#include "Cross/RenderAnim/Texture.h"
#include "Engine/Debug/Debug.h"
#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Engine/File/FilePath.h"

#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>

namespace {

std::string LegacySharedShaderPath(const char* name)
{
    return MakeFilePathFromName(name, "GENERIC", ".msh");
}

// A plain bool without locking. Loading and saving below do not consult it; it only answers
// GetLegacyShaderLoading.
bool s_legacyShaderLoading = false;

// The null test must come first because strlen needs a real string. A name of exactly kMaxPath
// characters is already refused.
bool LegacyShaderNameIsUsable(const char* name)
{
    return name && *name && std::strlen(name) < FilePath::kMaxPath;
}

} // namespace

std::unique_ptr<ShaderImp> ReadLegacyShaderChunks(Chunky& chunky)
{
    return ReadShaderChunks(chunky, ShaderForm::Legacy);
}

void WriteLegacyShaderChunks(Chunky& chunky, const ShaderImp& shader)
{
    WriteShaderChunks(chunky, shader);
}

void WriteLegacyShaderOrReference(Chunky& chunky, const ShaderImp& shader)
{
    WriteShaderOrReference(chunky, shader, ShaderForm::Legacy);
}

void ReadLegacySharedShaderRef(Inv::Resource** holder, Chunky& chunky)
{
    ReadSharedShaderRef(holder, chunky, ShaderForm::Legacy);
}

void ReadLegacyShaderInfo(Chunky& chunky, ShaderImp& shader)
{
    ReadShaderInfo(chunky, shader);
}

void WriteLegacyShaderInfo(Chunky& chunky, const ShaderImp& shader)
{
    WriteShaderInfo(chunky, shader);
}

void ReadLegacyShaderChannel(Chunky& chunky, ShaderImp& shader)
{
    ReadShaderChannel(chunky, shader, ShaderForm::Legacy);
}

void WriteLegacyShaderChannel(Chunky& chunky, const ShaderImp& shader, int32_t channel)
{
    WriteShaderChannel(chunky, shader, channel);
}

Inv::Resource* ReadLegacyTextureChunk(Chunky& chunky)
{
    return RegisterTextureOnce(ReadTextureChunk(chunky, false));
}

ByteStreamProxy OpenLegacySharedShaderStream(const char* name, int mode)
{
    return FilePath::OpenStream(LegacySharedShaderPath(name).c_str(), mode);
}

std::unique_ptr<ShaderImp> LoadLegacySharedShader(const char* name)
{
    // A null name is traced as empty text, since passing null to %s is undefined.
    const char* shown = name ? name : "";
    try {
        // Thrown inside the try, so an unusable name ends in the same trace and null result as a
        // stream or chunk failure.
        if (!LegacyShaderNameIsUsable(name)) throw std::runtime_error("no usable shader name");
        ByteStreamProxy stream = OpenLegacySharedShaderStream(name, FilePath::Mode_Read);
        if (!stream) throw std::runtime_error("cannot open " + LegacySharedShaderPath(name));
        // The adapter and the Chunky are declared after the stream they work on, so they are
        // destroyed before it.
        ByteStreamAdapter adapter(*stream);
        Chunky chunky(adapter);
        return ReadSharedShaderFolder(chunky, ShaderForm::Legacy);
    } catch (const std::exception& e) {
        dbTracef("RENDER ANIM -- '%s': %s", shown, e.what());
        return nullptr;
    }
}

bool SaveLegacySharedShader(const char* name, const ShaderImp& shader)
{
    const char* shown = name ? name : "";
    try {
        if (!LegacyShaderNameIsUsable(name)) throw std::runtime_error("no usable shader name");
        ByteStreamProxy stream = OpenLegacySharedShaderStream(name, FilePath::Mode_Write);
        if (!stream) throw std::runtime_error("cannot write " + LegacySharedShaderPath(name));
        ByteStreamAdapter adapter(*stream);
        Chunky chunky(adapter);
        WriteSharedShaderFolder(chunky, shader, ShaderForm::Legacy);
        // Reached only when the whole folder was written without an exception.
        return true;
    } catch (const std::exception& e) {
        dbTracef("RENDER ANIM -- %s: %s", shown, e.what());
        return false;
    }
}

void SetLegacyShaderLoading(bool on)
{
    s_legacyShaderLoading = on;
}

bool GetLegacyShaderLoading()
{
    return s_legacyShaderLoading;
}
