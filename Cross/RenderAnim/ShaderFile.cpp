/*
 * Turns a shared shader's name into a stream and moves one shader between that stream and its
 * folder of chunks. LoadSharedShader and SaveSharedShader check the name, build the path, open the
 * stream and hand a Chunky over it to ReadSharedShaderFolder or WriteSharedShaderFolder, which
 * also work on a Chunky the caller has already open. The folder functions let exceptions through;
 * the load and save functions catch them, so their callers see null or false.
 */
#include "Cross/RenderAnim/ShaderFile.h"

#include "Cross/RenderAnim/ShaderChunks.h"
#include "Cross/RenderAnim/ShaderImp.h"
#include "Cross/RenderAnim/Texture.h"
#include "Engine/Debug/Debug.h"
#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Engine/File/FilePath.h"
#include "Engine/Util/Inventory.h"

#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>
#include <strings.h>
#include <vector>

namespace {

constexpr uint32_t kShrfId = Chunky::MakeID("SHRF");
constexpr uint32_t kShaderFileTxtrId = Chunky::MakeID("TXTR");
constexpr uint32_t kShaderFileShdrId = Chunky::MakeID("SHDR");
constexpr uint32_t kShaderUsageCode = DB_CODE("SDUS");

std::string SharedShaderPath(const char* name, const char* defaultAlias)
{
    return MakeFilePathFromName(name, defaultAlias, ".msh");
}

// Null and empty are ruled out before strlen, which needs a real string. The length must stay
// below FilePath::kMaxPath because MakeFilePathFromName works in buffers of that size and would
// cut a longer name.
bool ShaderNameIsUsable(const char* name)
{
    if (name && *name && std::strlen(name) < FilePath::kMaxPath) return true;
    dbTracef("RENDER ANIM -- '%s': %s", name ? name : "", "no usable shader name");
    return false;
}

} // namespace

std::unique_ptr<ShaderImp> ReadSharedShaderFolder(Chunky& chunky, ShaderForm form)
{
    chunky.ReadFolderChunk(kShrfId, 1);
    std::unique_ptr<ShaderImp> result;
    Chunky::ChunkHeader child;
    while (chunky.PeekNextChunk(child)) {
        if (child.GetType() != Chunky::Type_Folder) continue;
        if (child.GetID() == kShaderFileTxtrId) {
            RegisterTextureOnce(ReadTextureChunk(chunky, false));
        } else if (child.GetID() == kShaderFileShdrId) {
            result = ReadShaderChunks(chunky, form);
        }
    }
    chunky.PopChunk();
    return result;
}

void WriteSharedShaderFolder(Chunky& chunky, const ShaderImp& shader, ShaderForm form)
{
    chunky.WriteFolderChunk(kShrfId, 1, shader.GetName());
    // Holders are compared, not texture names: channels that share one holder give a single "TXTR"
    // folder. With one holder on channels 0 and 2 and another on channel 1, two folders are
    // written, channel 0's first.
    std::vector<const Inv::Resource*> written;
    for (int32_t channel = 0; channel < 6; ++channel) {
        const Inv::Resource* holder = shader.GetChannelTexture(channel);
        if (!holder || !holder->GetData()) continue;
        bool seen = false;
        for (const Inv::Resource* other : written) seen = seen || other == holder;
        if (seen) continue;
        written.push_back(holder);
        WriteTextureChunk(chunky, *holder->GetDataAs<Texture>());
    }
    WriteShaderOrReference(chunky, shader, form);
    chunky.PopChunk();
}

std::string MakeFilePathFromName(const char* name, const char* defaultAlias, const char* extension)
{
    char alias[FilePath::kMaxPath] = "";
    char folder[FilePath::kMaxPath] = "";
    char file[FilePath::kMaxPath] = "";
    if (fs::HasAlias(name)) {
        FilePath::SplitPath(name, alias, folder, file, nullptr);
    } else {
        // The arrays start zeroed and strncpy fills at most all but the last byte, so the text
        // stays terminated even when it is cut.
        std::strncpy(alias, defaultAlias, sizeof alias - 1);
        std::strncpy(file, name, sizeof file - 1);
        const size_t length = std::strlen(file);
        const size_t extensionLength = std::strlen(extension);
        // The comparison ignores case, and the length test keeps the pointer from starting before
        // the buffer. For "Rock.MSH" and ".msh" the lengths are 8 and 4, so the cut at index 4
        // leaves "Rock" and MakePath adds the extension once.
        if (length >= extensionLength && strcasecmp(file + length - extensionLength, extension) == 0)
            file[length - extensionLength] = '\0';
    }
    char path[FilePath::kMaxPath];
    FilePath::MakePath(path, alias, folder, file, extension);
    return path;
}

ByteStreamProxy OpenSharedShaderStream(const char* name, int mode)
{
    return FilePath::OpenStream(SharedShaderPath(name, "DATA").c_str(), mode);
}

std::unique_ptr<ShaderImp> LoadSharedShader(const char* name)
{
    dbWarningf(kShaderUsageCode, "SHADER USAGE -- Loading shared shader '%s'...", name ? name : "");
    if (!ShaderNameIsUsable(name)) return nullptr;
    try {
        ByteStreamProxy stream = OpenSharedShaderStream(name, FilePath::Mode_Read);
        // Throwing here sends a stream that did not open down the same trace-and-null path as a
        // reader's exception.
        if (!stream) throw std::runtime_error("cannot open " + SharedShaderPath(name, "DATA"));
        ByteStreamAdapter adapter(*stream);
        Chunky chunky(adapter);
        return ReadSharedShaderFolder(chunky, ShaderForm::Current);
    } catch (const std::exception& e) {
        dbTracef("RENDER ANIM -- '%s': %s", name, e.what());
        return nullptr;
    }
}

bool SaveSharedShader(const char* name, const ShaderImp& shader)
{
    if (!ShaderNameIsUsable(name)) return false;
    try {
        ByteStreamProxy stream = OpenSharedShaderStream(name, FilePath::Mode_Write);
        if (!stream) throw std::runtime_error("cannot write " + SharedShaderPath(name, "DATA"));
        ByteStreamAdapter adapter(*stream);
        Chunky chunky(adapter);
        WriteSharedShaderFolder(chunky, shader, ShaderForm::Current);
        return true;
    } catch (const std::exception& e) {
        dbTracef("RENDER ANIM -- %s: %s", name, e.what());
        return false;
    }
}
