/*
 * Reads and writes shaders as chunks: a named SHDR folder holding one INFO chunk for blending and
 * parameters, then one CHAN chunk for each stored channel. A shared shader is written as an SSHR
 * chunk that carries just its name, and reading one back resolves that name through the warehouse.
 * The chunks are plain sequences of fields, so each reader must take them in exactly the order its
 * writer puts them. The overloads without a form use the current one; the legacy form changes the
 * warnings and the SSHR version. The register functions at the end put textures and shaders into
 * the warehouse, where these lookups by name can find them.
 */
#include "Cross/RenderAnim/ShaderChunks.h"

#include "Cross/RenderAnim/ShaderImp.h"
#include "Cross/RenderAnim/Texture.h"
#include "Engine/Debug/Debug.h"
#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Engine/Util/Inventory.h"

#include <string>
#include <utility>

namespace {

constexpr uint32_t kShaderChunkShdrId = Chunky::MakeID("SHDR");
constexpr uint32_t kShaderChunkInfoId = Chunky::MakeID("INFO");
constexpr uint32_t kShaderChunkChanId = Chunky::MakeID("CHAN");
constexpr uint32_t kShaderChunkSshrId = Chunky::MakeID("SSHR");
constexpr uint32_t kShaderArtCode = DB_CODE("ART");
constexpr uint32_t kShaderMissingTexturePink = 0xFFFF00FFu;
// Channels 0 to 5 are written. Channel 6, the light replacement, is not saved, although the reader
// accepts it as a valid number.
constexpr int32_t kShaderStoredChannels = 6;

// Names for messages; numbers past the named ones print as numbers.
std::string ShaderModeName(uint32_t mode)
{
    // Entry 0 is empty because the one warning that prints a mode is given for modes other than 0.
    static const char* const names[] = {"", "Texture", "Add", "Blend", "Blend", "Invalid"};
    return mode < 6 ? names[mode] : std::to_string(mode);
}

std::string ShaderChannelName(uint32_t channel)
{
    // Entry 0 is empty because the warnings that print a channel name start at channel 1. Channel
    // 6 has no entry and prints as "6".
    static const char* const names[] = {"", "Specular", "Reflection", "Self Illumination", "Opacity", "Specular"};
    return channel < 6 ? names[channel] : std::to_string(channel);
}

const char* ShaderTextureName(const Inv::Resource* texture)
{
    // A channel without a texture, or a holder without data, is stored as an empty name, which
    // ReadShaderChannel takes as no texture.
    return texture && texture->GetData() ? texture->GetData()->GetName() : "";
}

void ReadShaderMatrix16(ByteStreamAdapter& in, float* matrix)
{
    for (int i = 0; i < 16; ++i) matrix[i] = in.ReadFloat();
}

void WriteShaderMatrix16(ByteStreamAdapter& out, const float* matrix)
{
    for (int i = 0; i < 16; ++i) out.Write(matrix[i]);
}

} // namespace

std::unique_ptr<ShaderImp> ReadShaderChunks(Chunky& chunky)
{
    return ReadShaderChunks(chunky, ShaderForm::Current);
}

std::unique_ptr<ShaderImp> ReadShaderChunks(Chunky& chunky, ShaderForm form)
{
    std::unique_ptr<ShaderImp> shader = ShaderImp::CreateNew();
    const Chunky::ChunkHeader folder = chunky.ReadFolderChunk(kShaderChunkShdrId, 1);
    // Set before the channels are read, because their warnings name the shader.
    shader->SetName(folder.GetName());
    // INFO has to be the first child of the folder; the loop below handles channels alone. A
    // channel with no chunk keeps what CreateNew gave it.
    ReadShaderInfo(chunky, *shader);
    Chunky::ChunkHeader child;
    while (chunky.PeekNextChunk(child))
        if (child.GetID() == kShaderChunkChanId && child.GetType() == Chunky::Type_Data)
            ReadShaderChannel(chunky, *shader, form);
    chunky.PopChunk();
    return shader;
}

void ReadShaderInfo(Chunky& chunky, ShaderImp& shader)
{
    chunky.ReadDataChunk(kShaderChunkInfoId, 1);
    ByteStreamAdapter& in = chunky.GetAdapter();
    const uint32_t source = in.ReadUInt32();
    const uint32_t destination = in.ReadUInt32();
    // Blend factors are stored unsigned and passed on unchecked; casting both ways keeps their
    // bits.
    shader.SetBlend(static_cast<int32_t>(source), static_cast<int32_t>(destination));
    shader.SetParamFloat(in.ReadFloat());
    shader.SetParamInt(static_cast<int32_t>(in.ReadUInt32()));
    shader.SetParamFlag(in.ReadUInt8() != 0);
    chunky.PopChunk();
}

void ReadShaderChannel(Chunky& chunky, ShaderImp& shader)
{
    ReadShaderChannel(chunky, shader, ShaderForm::Current);
}

void ReadShaderChannel(Chunky& chunky, ShaderImp& shader, ShaderForm form)
{
    const Chunky::ChunkHeader header = chunky.ReadDataChunk(kShaderChunkChanId, 3);
    ByteStreamAdapter& in = chunky.GetAdapter();
    // Read as unsigned, so a stored -1 arrives as 0xFFFFFFFF and fails the range check below as
    // well.
    const uint32_t channel = in.ReadUInt32();
    // Every later setter indexes by it: a file cannot name a channel the
    // shader does not have.
    if (channel >= static_cast<uint32_t>(Shader::kChannelCount))
        Chunky::ThrowBadData("bad shader channel " + std::to_string(channel));
    uint32_t mode = in.ReadUInt32();
    uint32_t colour = in.ReadUInt32();
    std::string textureName;
    in.ReadString(textureName);
    // Version 2 keeps alpha in a byte of its own after the texture name, and it replaces the top
    // byte of the colour: 0x00112233 with alpha 0x80 becomes 0x80112233. The byte must be consumed
    // here, or every later field would be read one byte off.
    if (header.GetVersion() == 2) colour = (colour & 0x00FFFFFFu) | (static_cast<uint32_t>(in.ReadUInt8()) << 24);
    const char* shaderName = shader.GetName();
    const bool legacy = form == ShaderForm::Legacy;
    // Tests the mode as stored, before a missing texture can reset it to 0.
    if (!legacy && channel == 4 && mode != 0)
        dbWarningf(kShaderArtCode, "TEXTURES -- '%s': opacity channel has mode '%s'.", shaderName,
                   ShaderModeName(mode).c_str());
    Inv::Resource* texture = nullptr;
    if (!textureName.empty()) {
        // The texture warnings do not stop the load: the texture is still looked up and used. The
        // legacy form warns for channels 1 to 5, the current one for channel 6 too.
        if (legacy && channel >= 1 && channel <= 5)
            dbWarningf(kShaderArtCode, "SHADER -- '%s': has texture on '%s' channel!", shaderName,
                       ShaderChannelName(channel).c_str());
        else if (!legacy && channel >= 1)
            dbWarningf(kShaderArtCode, "TEXTURES -- '%s': has texture on '%s' channel!", shaderName,
                       ShaderChannelName(channel).c_str());
        texture = Inv::Warehouse::Instance().FindNamedResource(textureName.c_str(), TextureTypeInfo::Instance());
        if (!texture) {
            dbWarningf(kShaderArtCode, "TEXTURES -- '%s': unable to find texture '%s'. Using pink!\n", shaderName,
                       textureName.c_str());
            // Mode 0 draws the colour alone, so the channel shows solid magenta and never needs
            // the null texture. Saving such a shader writes the substitute colour, mode 0 and an
            // empty name; the missing texture's name is lost.
            colour = kShaderMissingTexturePink;
            mode = 0;
        }
    }
    const uint32_t addressMode = in.ReadUInt32();
    const uint32_t filter = in.ReadUInt32();
    const uint32_t source = in.ReadUInt32();
    float matrix[16];
    float matrix3[16];
    ReadShaderMatrix16(in, matrix);
    ReadShaderMatrix16(in, matrix3);
    const int32_t c = static_cast<int32_t>(channel);
    shader.SetChannelMode(c, static_cast<int32_t>(mode));
    shader.SetChannelColour(c, colour);
    // The file holds one colour and two matrices. The second colour and second matrix start as
    // copies of the first ones, and WriteShaderChannel saves neither.
    shader.SetChannelColour2(c, colour);
    // The setter takes its own reference on the holder and releases the previous one, so nothing
    // is released here. Null clears the channel's texture.
    shader.SetChannelTexture(c, texture);
    shader.SetChannelAddressMode(c, static_cast<int32_t>(addressMode));
    shader.SetChannelFilter(c, static_cast<int32_t>(filter));
    shader.SetChannelTexCoordSource(c, static_cast<int32_t>(source));
    shader.SetChannelTextureMatrix(c, matrix);
    shader.SetChannelMatrix2(c, matrix);
    shader.SetChannelMatrix3(c, matrix3);
    chunky.PopChunk();
}

void WriteShaderChunks(Chunky& chunky, const ShaderImp& shader)
{
    chunky.WriteFolderChunk(kShaderChunkShdrId, 1, shader.GetName());
    WriteShaderInfo(chunky, shader);
    for (int32_t channel = 0; channel < kShaderStoredChannels; ++channel) WriteShaderChannel(chunky, shader, channel);
    chunky.PopChunk();
}

void WriteShaderInfo(Chunky& chunky, const ShaderImp& shader)
{
    chunky.WriteDataChunk(kShaderChunkInfoId, 1);
    ByteStreamAdapter& out = chunky.GetAdapter();
    int32_t source = 1;
    int32_t destination = 0;
    shader.GetBlend(&source, &destination);
    out.Write(static_cast<uint32_t>(source));
    out.Write(static_cast<uint32_t>(destination));
    out.Write(shader.GetParamFloat());
    out.Write(static_cast<uint32_t>(shader.GetParamInt()));
    out.Write(static_cast<uint8_t>(shader.GetParamFlag() ? 1 : 0));
    chunky.PopChunk();
}

void WriteShaderChannel(Chunky& chunky, const ShaderImp& shader, int32_t channel)
{
    // Written as version 3, where the colour word already includes alpha, so no separate alpha
    // byte follows the name.
    chunky.WriteDataChunk(kShaderChunkChanId, 3);
    ByteStreamAdapter& out = chunky.GetAdapter();
    out.Write(static_cast<uint32_t>(channel));
    out.Write(static_cast<uint32_t>(shader.GetChannelMode(channel)));
    out.Write(shader.GetChannelColour(channel));
    out.WriteString(ShaderTextureName(shader.GetChannelTexture(channel)));
    out.Write(static_cast<uint32_t>(shader.GetChannelAddressMode(channel)));
    out.Write(static_cast<uint32_t>(shader.GetChannelFilter(channel)));
    out.Write(static_cast<uint32_t>(shader.GetChannelTexCoordSource(channel)));
    float matrix[16];
    shader.GetChannelTextureMatrix(channel, matrix);
    WriteShaderMatrix16(out, matrix);
    // The buffer is reused, so the texture matrix must be written out before this call overwrites
    // it.
    shader.GetChannelMatrix3(channel, matrix);
    WriteShaderMatrix16(out, matrix);
    chunky.PopChunk();
}

void WriteShaderOrReference(Chunky& chunky, const ShaderImp& shader)
{
    WriteShaderOrReference(chunky, shader, ShaderForm::Current);
}

void WriteShaderOrReference(Chunky& chunky, const ShaderImp& shader, ShaderForm form)
{
    // A shader that is not shared is embedded whole. The shared flag is set by
    // ReadSharedShaderRef, so a shader that came in by reference goes out by reference again.
    if (!shader.IsShared()) {
        WriteShaderChunks(chunky, shader);
        return;
    }
    chunky.WriteDataChunk(kShaderChunkSshrId, form == ShaderForm::Legacy ? 1 : 2, shader.GetName());
    // The name goes into the body as well as the chunk header: the reader takes it from the body
    // for version 1 and from the header from version 2 on.
    chunky.GetAdapter().WriteString(shader.GetName());
    chunky.PopChunk();
}

void ReadSharedShaderRef(Inv::Resource** holder, Chunky& chunky)
{
    ReadSharedShaderRef(holder, chunky, ShaderForm::Current);
}

// On entry *holder must be null or own a reference, since the old value is released. On return it
// owns a reference to the named shader, or is null when the warehouse gives none.
void ReadSharedShaderRef(Inv::Resource** holder, Chunky& chunky, ShaderForm form)
{
    const Chunky::ChunkHeader header = chunky.ReadDataChunk(kShaderChunkSshrId, form == ShaderForm::Legacy ? 1 : 2);
    std::string name;
    if (header.GetVersion() >= 2) {
        name = header.GetName();
    } else {
        chunky.GetAdapter().ReadString(name);
    }
    chunky.PopChunk();
    // The shared shader belongs to no model: it is registered outside the
    // frame of the model being read.
    Inv::Warehouse& warehouse = Inv::Warehouse::Instance();
    // A copy, because the name is needed to push the same frame again after it has been popped.
    const std::string frame = warehouse.GetFrame();
    const bool hadFrame = !frame.empty();
    if (hadFrame) warehouse.PopFrame();
    Inv::Resource* shader = warehouse.GetResource(name.c_str(), ShaderTypeInfo::Instance());
    // The frame goes back before the result is examined, so the model's remaining resources
    // register under it whether or not the shader was found.
    if (hadFrame) warehouse.PushFrame(frame.c_str());
    if (shader) {
        // Taken before the old holder is released: if both are the same resource, its count cannot
        // drop to zero in between.
        shader->AddRef();
        if (ShaderImp* imp = dynamic_cast<ShaderImp*>(shader->GetData())) imp->SetShared(true);
    }
    if (*holder) (*holder)->Release();
    *holder = shader;
}

Inv::Resource* RegisterTextureOnce(std::unique_ptr<Texture> texture)
{
    // An unnamed texture could not be found again by name, so it is not registered; it is
    // destroyed on return, as the function owns it.
    if (!texture || !*texture->GetName()) return nullptr;
    Inv::Warehouse& warehouse = Inv::Warehouse::Instance();
    // The first one registered under a name wins: the new texture is destroyed and callers get the
    // existing holder. No reference is added here for the caller.
    if (Inv::Resource* held = warehouse.FindNamedResource(texture->GetName(), TextureTypeInfo::Instance())) return held;
    return warehouse.AddResource(std::move(texture), TextureTypeInfo::Instance());
}

Inv::Resource* RegisterShaderOnce(std::unique_ptr<ShaderImp> shader)
{
    if (!shader || !*shader->GetName()) return nullptr;
    Inv::Warehouse& warehouse = Inv::Warehouse::Instance();
    // As with textures, a second shader of the same name is dropped, even if its contents differ
    // from the one held.
    if (Inv::Resource* held = warehouse.FindNamedResource(shader->GetName(), ShaderTypeInfo::Instance())) return held;
    return warehouse.AddResource(std::move(shader), ShaderTypeInfo::Instance());
}
