// The render terrain's water (Terrain.h): one flat, alpha-blended sheet at
// the height map's water height + 0.1, cut into the ground's patches, with
// a colour, a tiling texture whose frames are swapped on a timer and a
// reflection cube map. The look comes from a water set:
//
//   DATA:Art/Scenarios/Textures/Water/<set>/water_set.lua, read as Lua data:
//     speed    number, seconds per animation frame           [0.0625]
//     colour   { red, green, blue, alpha } 0..255 each; fewer than four
//              numbers give opaque white                     [255 x 4]
//     repeats  number, texture repeats per world unit        [0.025]
//     files    { "1" = name, "2" = name, ... } the frames, read until a key
//              is missing; at least one
//     reflect  the same kind of table: exactly six, the cube's faces 0..5
//   File names are relative to the set's folder and must stay plain
//   relative names (no alias, drive, leading separator or ".."), so a set
//   never reaches outside the data roots; the set's own name likewise.
//
// Water patch vertices (format 45): position, normal (0, 1, 0), colour
// 0x00FFFFFF with the alpha of the water's depth there, and the world
// units from the patch's corner as texture coordinates; the triangle list
// of the ground's patches.
#include "Simulation/Terrain.h"

#include "Cross/RenderAnim/Image.h"
#include "Cross/RenderAnim/ImageFile.h"
#include "Cross/RenderAnim/RenderModel.h"
#include "Cross/RenderAnim/Texture.h"
#include "Cross/Vantix/Common/ScopedStates.h"
#include "Cross/Vantix/Common/Vantix.h"
#include "Engine/Debug/Debug.h"
#include "Engine/File/FilePath.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Script/LuaConfigHelpers.h"
#include "Engine/Script/LuaConfigSave.h"
#include "math/NumberParse.h"
#include "Simulation/TerrainDeviceCodes.h"
#include "math/StringHash.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace TerrainDevice;

namespace {

constexpr uint32_t kWaterTint = 0x3F1F3F00u;
constexpr float kSurfaceLift = 0.1f;
constexpr int32_t kReflectionFaces = 6;
constexpr const char* kWaterSetFile = "/water_set.lua";
// Streams of the water's vertex format.
constexpr int32_t kStreamPosition = 0;
constexpr int32_t kStreamNormal = 2;
constexpr int32_t kStreamColour = 3;
constexpr int32_t kStreamUv = 5;

// Up to `count` numbers of the table under `name`, keys "1", "2"...;
// returns how many were read.
int32_t LuaReadFloatArray(LuaConfig& config, const char* name, int32_t count, float* out)
{
    if (config.GetType(name) != LuaConfig::TypeTable) return 0;
    config.PushTable(name);
    int32_t read = 0;
    for (; read < count; ++read) {
        const std::string key = std::to_string(read + 1);
        if (config.GetType(key.c_str()) != LuaConfig::TypeNumber || !LCGetFloat(config, key.c_str(), out[read])) break;
    }
    config.PopTable();
    return read;
}

// The strings of the table under `name`, keys "1", "2"... until one is
// missing.
std::vector<std::string> LuaReadStringList(LuaConfig& config, const char* name)
{
    std::vector<std::string> out;
    if (config.GetType(name) != LuaConfig::TypeTable) return out;
    config.PushTable(name);
    for (int32_t i = 1;; ++i) {
        const std::string key = std::to_string(i);
        std::string value;
        if (config.GetType(key.c_str()) != LuaConfig::TypeString || !LCGetString(config, key.c_str(), value)) break;
        out.push_back(std::move(value));
    }
    config.PopTable();
    return out;
}

float ReadNumber(LuaConfig& config, const char* name, float fallback)
{
    float value = fallback;
    if (config.GetType(name) == LuaConfig::TypeNumber && LCGetFloat(config, name, value) && std::isfinite(value))
        return value;
    return fallback;
}

// A file of the set: its folder plus the name, or "" for a name that would
// leave the folder.
std::string SetFilePath(const char* drive, const char* folder, const std::string& name)
{
    if (!IsModelFileReference(name.c_str())) return std::string();
    char path[FilePath::kMaxPath];
    FilePath::MakePath(path, drive, folder, name.c_str(), nullptr);
    return path;
}

// Writes a 32-bit image's rows into a locked cube face; false (traced)
// when the driver's row pitch is neither 4 nor 2 bytes a texel.
bool CopyFace(const Image& image, uint8_t* face, int32_t pitch, const vx::PixelFormat& format)
{
    const auto width = static_cast<int32_t>(image.GetWidth());
    const auto height = static_cast<int32_t>(image.GetHeight());
    const uint8_t* pixels = image.GetPixelData();
    if (pitch == width * 4) {
        std::memcpy(face, pixels, static_cast<size_t>(pitch) * height);
        return true;
    }
    if (pitch == width * 2) {
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < width; ++x) {
                const uint8_t* p = pixels + (static_cast<size_t>(y) * width + x) * 4; // blue, green, red, alpha
                const auto top = [&](int i) { return static_cast<uint32_t>(p[i] >> 4); };
                const uint32_t v = top(3) << format.alphaShift | top(2) << format.redShift |
                                   top(1) << format.greenShift | top(0) << format.blueShift;
                uint8_t* out = face + static_cast<size_t>(y) * pitch + static_cast<size_t>(x) * 2;
                out[0] = static_cast<uint8_t>(v);
                out[1] = static_cast<uint8_t>(v >> 8);
            }
        }
        return true;
    }
    dbTracef("TERRAIN -- Strange video card driver, skipping texture update. (texW: %d, stride: %d)!", width, pitch);
    return false;
}

} // namespace

void Terrain::BuildWaterShader()
{
    m_waterShader = vxCreateShader();
    if (!m_waterShader) return;
    vx::Shader& s = *m_waterShader;
    s.Invalidate();
    m_waterConstantNode = s.CreateNode(kNodeColour);
    s.SetColourSource(m_waterConstantNode, kColourConstant);
    s.SetConstantColour(m_waterConstantNode, kWaterTint);
    m_waterVertexColourNode = s.CreateNode(kNodeColour);
    s.SetColourSource(m_waterVertexColourNode, kColourVertex);
    m_waterTextureNode = s.CreateNode(kNodeTexture);
    s.SetAddressMode(m_waterTextureNode, kAddressTile);
    s.SetTexCoordSource(m_waterTextureNode, kCoordsUv0);
    m_waterReflectionNode = s.CreateNode(kNodeTexture);
    s.SetAddressMode(m_waterReflectionNode, kAddressClamp);
    s.SetTexCoordSource(m_waterReflectionNode, kCoordsReflection);
    m_waterColourNode = s.CreateNode(kNodeOperation);
    s.SetOperation(m_waterColourNode, kOperationMultiply);
    s.SetChild(m_waterColourNode, 0, m_waterConstantNode);
    s.SetChild(m_waterColourNode, 1, m_waterVertexColourNode);
    m_waterTexturedNode = s.CreateNode(kNodeOperation);
    s.SetOperation(m_waterTexturedNode, kOperationMultiply);
    s.SetChild(m_waterTexturedNode, 0, m_waterTextureNode);
    s.SetChild(m_waterTexturedNode, 1, m_waterColourNode);
    m_waterRootNode = s.CreateNode(kNodeOperation);
    s.SetOperation(m_waterRootNode, kOperationAdd);
    s.SetChild(m_waterRootNode, 0, m_waterTexturedNode);
    s.SetChild(m_waterRootNode, 1, m_waterReflectionNode);
    s.SetRoot(m_waterRootNode);
    s.SetBlendFactors(vx::Blend_SrcAlpha, vx::Blend_InvSrcAlpha);
    s.Invalidate();
}

bool Terrain::SetWaterSet(const char* name)
{
    if (!name) return false;
    if (!m_waterSetName.empty() && StrEqualsNoCase(name, m_waterSetName.c_str())) return true;
    const std::string path = std::string(kWaterSetFolder) + name + kWaterSetFile;
    LuaConfig config("WaterSet");
    // The set's name comes from the scenario: it names a folder under the
    // water sets, never a path of its own.
    if (!IsModelFileReference(name) || !LuaConfigSave::LoadLua(config, path.c_str())) {
        dbTracef("TERRAIN -- Could not load water set from '%s'", path.c_str());
        return false;
    }
    const float speed = ReadNumber(config, "speed", 0.0625f);
    float colour[4] = {255.0f, 255.0f, 255.0f, 255.0f};
    if (LuaReadFloatArray(config, "colour", 4, colour) < 4) std::fill(std::begin(colour), std::end(colour), 255.0f);
    const float repeats = ReadNumber(config, "repeats", 0.025f);
    const std::vector<std::string> files = LuaReadStringList(config, "files");
    if (files.empty()) {
        dbTracef("TERRAIN -- No textures found for water set '%s'", name);
        return false;
    }
    const std::vector<std::string> faces = LuaReadStringList(config, "reflect");
    if (faces.size() != kReflectionFaces) {
        dbTracef("TERRAIN -- Incorrect number of reflection cube map textures found for water set '%s'", name);
        return false;
    }

    char drive[FilePath::kMaxPath];
    char folder[FilePath::kMaxPath];
    FilePath::SplitPath(path.c_str(), drive, folder, nullptr, nullptr);
    m_waterTextures.clear();
    m_waterTextures.resize(files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string file = SetFilePath(drive, folder, files[i]);
        std::unique_ptr<Texture> texture = file.empty() ? nullptr : Texture::LoadFromFile(file.c_str(), true);
        if (!texture) {
            dbTracef("TERRAIN -- Could not load water set texture '%s'!",
                     file.empty() ? files[i].c_str() : file.c_str());
            continue;
        }
        char textureName[64];
        std::snprintf(textureName, sizeof textureName, "TERRAIN WATER TEXTURE %d", static_cast<int>(i));
        texture->SetName(textureName);
        m_waterTextures[i] = std::move(texture);
    }

    if (m_reflectionCube) m_reflectionCube->Release();
    m_reflectionCube = nullptr;
    int32_t faceSide = 0;
    for (int32_t i = 0; i < kReflectionFaces; ++i) {
        const std::string file = SetFilePath(drive, folder, faces[static_cast<size_t>(i)]);
        std::unique_ptr<Image> image = file.empty() ? nullptr : LoadImageFile(file.c_str(), IMAGETYPE_RGBA32, 0);
        // Every face has the first face's square size: a face of another
        // size would not fit its place in the cube.
        const bool fits = image && image->GetWidth() > 0 && image->GetWidth() == image->GetHeight() &&
                          (faceSide == 0 || static_cast<int32_t>(image->GetWidth()) == faceSide);
        if (!fits) {
            dbTracef("TERRAIN -- Could not load water set reflection texture '%s'!",
                     file.empty() ? faces[static_cast<size_t>(i)].c_str() : file.c_str());
            continue;
        }
        if (!m_reflectionCube) {
            faceSide = static_cast<int32_t>(image->GetWidth());
            m_reflectionCube = vxCreateTexture();
            if (!m_reflectionCube) continue;
            // The six faces one below the other.
            if (!m_reflectionCube->Create(kFormatRgba, faceSide, kReflectionFaces * faceSide, false, 0, false)) {
                m_reflectionCube->Release();
                m_reflectionCube = nullptr;
                faceSide = 0;
                continue;
            }
        }
        LockedLevel level(m_reflectionCube, i * faceSide);
        vx::PixelFormat format;
        if (level.Data() && m_reflectionCube->GetPixelFormat(&format))
            CopyFace(*image, level.Data(), level.Pitch(), format);
    }

    m_waterSetName = name;
    m_waterFramePeriod = speed;
    m_waterFrame = 0;
    // Each number truncated, its low byte taken; a number past the 64-bit
    // range is held at the range's end rather than cast (undefined).
    const auto byte = [](float v) {
        return static_cast<uint32_t>(ClampNumberToInt<int64_t>(v, INT64_MIN, INT64_MAX, 0)) & 0xFFu;
    };
    m_waterColour = byte(colour[3]) << 24 | byte(colour[0]) << 16 | byte(colour[1]) << 8 | byte(colour[2]);
    m_waterRepeats = repeats;
    m_waterAccumulator = 0.0f;

    if (m_waterShader) {
        m_waterShader->SetConstantColour(m_waterConstantNode, m_waterColour);
        SetWaterTextureMatrix();
        if (m_waterTextures[0]) m_waterShader->SetTexture(m_waterTextureNode, m_waterTextures[0]->GetDeviceTexture());
        m_waterShader->SetTexture(m_waterReflectionNode, m_reflectionCube);
        m_waterShader->SetOperation(m_waterRootNode, m_reflectionCube ? kOperationAdd : kOperationPass);
    }
    return true;
}

void Terrain::SetWaterTextureMatrix()
{
    if (!m_waterShader) return;
    float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    matrix[0] = m_waterRepeats;
    matrix[5] = m_waterRepeats;
    m_waterShader->SetTextureMatrix(m_waterTextureNode, matrix);
}

void Terrain::SetWaterColour(uint32_t colour)
{
    m_waterColour = colour;
    if (m_waterShader) m_waterShader->SetConstantColour(m_waterConstantNode, colour);
}

void Terrain::SetWaterRepeats(float repeats)
{
    m_waterRepeats = repeats;
    SetWaterTextureMatrix();
}

void Terrain::SetWaterAlphaBase(float alpha)
{
    m_waterAlphaBase = std::isfinite(alpha) ? std::clamp(alpha, 0.0f, 255.0f) : 0.0f;
}

uint8_t Terrain::WaterAlpha(float surface, float ground, float alphaBase)
{
    const float depth = std::max(0.0f, surface - ground);
    // A surface at or below 0 has no depth scale: any water there counts
    // as deep (and none as the shore), rather than dividing by it.
    const float share = surface > 0.0f ? depth / surface : (depth > 0.0f ? 1.0f : 0.0f);
    const float alpha = share * 255.0f * 2.0f + alphaBase;
    if (!(alpha > 0.0f)) return 0;
    return static_cast<uint8_t>(std::min(255.0f, std::floor(alpha)));
}

void Terrain::ShowWaterFrame()
{
    if (!m_waterShader || m_waterTextures.empty()) return;
    const Texture* frame = m_waterTextures[m_waterFrame % m_waterTextures.size()].get();
    m_waterShader->SetTexture(m_waterTextureNode, frame ? frame->GetDeviceTexture() : nullptr);
}

void Terrain::UpdateWater(float elapsed)
{
    if (!m_waterEnabled || m_waterTextures.empty()) return;
    m_waterAccumulator += elapsed;
    if (m_waterAccumulator < m_waterFramePeriod) return;
    double frames = 1.0;
    if (m_waterFramePeriod > 0.0f && std::isfinite(m_waterAccumulator)) {
        frames = std::floor(static_cast<double>(m_waterAccumulator) / m_waterFramePeriod);
        m_waterAccumulator -= static_cast<float>(m_waterFramePeriod * frames);
        if (m_waterAccumulator < 0.0f || m_waterAccumulator >= m_waterFramePeriod) m_waterAccumulator = 0.0f;
    } else {
        // No usable period: one frame per update.
        m_waterAccumulator = 0.0f;
    }
    const auto count = static_cast<double>(m_waterTextures.size());
    m_waterFrame = static_cast<uint32_t>(std::fmod(m_waterFrame + std::fmod(frames, count), count));
    ShowWaterFrame();
}

void Terrain::DrawWater()
{
    if (!m_waterEnabled || m_waterPatches.empty()) return;
    vx::ScopedStates saved{vx::SavedState::DepthWrite};
    vxSetDepthWrite(false);
    for (uint32_t i = 0; i < m_gridH; ++i) {
        for (uint32_t j = 0; j < m_gridW; ++j) {
            if (m_cullingEnabled && !m_visible.GetBit(static_cast<int32_t>(j), static_cast<int32_t>(i))) continue;
            if (vx::PrimSet* water = m_waterPatches[PatchIndex(j, i)].indices) vxDrawPrimSet(water);
        }
    }
    saved.Restore();
}

vx::PrimSet* Terrain::GetWaterPrimSet(uint32_t column, uint32_t row) const
{
    return InGrid(column, row) && !m_waterPatches.empty() ? m_waterPatches[PatchIndex(column, row)].indices : nullptr;
}

void Terrain::RebuildWaterPatch(uint32_t column, uint32_t row)
{
    if (!m_waterShader || !InGrid(column, row) || m_waterPatches.empty()) return;
    const uint32_t p = m_layout.patchSize;
    const uint32_t side = p + 1;
    if (uint64_t{side} * side > 0xFFFF) return;
    WaterPatch& patch = m_waterPatches[PatchIndex(column, row)];
    if (!patch.vertices) {
        vx::VertexSet* vertices = vxCreateVertexSet();
        if (!vertices) return;
        if (!vertices->Create(&kWaterVertexFormat, static_cast<int32_t>(side * side), 0)) {
            vertices->Release();
            return;
        }
        vx::PrimSet* indices = vxCreatePrimSet();
        if (!indices) {
            vertices->Release();
            return;
        }
        indices->Create(vertices, m_waterShader, 0);
        indices->SetPrimitiveType(kTriangles);
        indices->SetIndexCount(static_cast<int32_t>(6 * p * p));
        WritePatchIndices(*indices, p);
        patch.vertices = vertices;
        patch.indices = indices;
    }

    vx::VertexSet& set = *patch.vertices;
    int32_t positionStride = 0;
    int32_t normalStride = 0;
    int32_t colourStride = 0;
    int32_t uvStride = 0;
    auto* positions = static_cast<uint8_t*>(set.Lock(kStreamPosition, &positionStride, 0, 0xFFFF));
    auto* normals = static_cast<uint8_t*>(set.Lock(kStreamNormal, &normalStride, 0, 0xFFFF));
    auto* colours = static_cast<uint8_t*>(set.Lock(kStreamColour, &colourStride, 0, 0xFFFF));
    auto* uvs = static_cast<uint8_t*>(set.Lock(kStreamUv, &uvStride, 0, 0xFFFF));
    if (positions && normals && colours && uvs) {
        const float s = TerrainHM::GetCellSize();
        const float w = HasBorder() ? 2.0f * GetWidth() : GetWidth();
        const float d = HasBorder() ? 2.0f * GetDepth() : GetDepth();
        const float surface = GetWaterHeight() + kSurfaceLift;
        const float cornerX = static_cast<float>(column * p) * s - 0.5f * w;
        const float cornerZ = static_cast<float>(row * p) * s - 0.5f * d;
        for (uint32_t i = 0; i < side; ++i) {
            for (uint32_t j = 0; j < side; ++j) {
                const size_t v = size_t{i} * side + j;
                const float position[3] = {cornerX + static_cast<float>(j) * s, surface,
                                           cornerZ + static_cast<float>(i) * s};
                const float normal[3] = {0.0f, 1.0f, 0.0f};
                const float uv[2] = {static_cast<float>(j) * s, static_cast<float>(i) * s};
                const uint8_t alpha = WaterAlpha(surface, GetHeightAt(column * p + j, row * p + i), m_waterAlphaBase);
                const uint32_t colour = uint32_t{alpha} << 24 | 0x00FFFFFFu;
                std::memcpy(positions + v * positionStride, position, sizeof position);
                std::memcpy(normals + v * normalStride, normal, sizeof normal);
                std::memcpy(colours + v * colourStride, &colour, sizeof colour);
                std::memcpy(uvs + v * uvStride, uv, sizeof uv);
            }
        }
    }
    for (int32_t stream : {kStreamPosition, kStreamNormal, kStreamColour, kStreamUv})
        if (set.HasComponent(stream)) set.Unlock(stream);
}

void Terrain::ReleaseWaterPatches()
{
    for (WaterPatch& patch : m_waterPatches) {
        if (patch.indices) patch.indices->Release();
        if (patch.vertices) patch.vertices->Release();
        patch = WaterPatch{};
    }
    m_waterPatches.clear();
}

void Terrain::ReleaseWater()
{
    ReleaseWaterPatches();
    m_waterTextures.clear();
    if (m_reflectionCube) m_reflectionCube->Release();
    m_reflectionCube = nullptr;
    if (m_waterShader) m_waterShader->Release();
    m_waterShader = nullptr;
}
