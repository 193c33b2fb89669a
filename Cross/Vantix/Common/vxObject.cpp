// The parts of the device interfaces written once for every device: object
// names, Release, the shader node accessors, texture copies and the vertex
// format arithmetic.
#include "Cross/Vantix/Common/vxInterfaces.h"

#include "Cross/Vantix/Common/NodeBox.h"
#include "Cross/Vantix/Common/TextureFormats.h"
#include "Engine/Memory/MemoryPool.h"
#include "math/StringHash.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace vx {

// --- Object, Core ------------------------------------------------------------

Object::~Object()
{
    // The object owns its name buffer, which SetName takes from this same default pool, so both
    // must keep using one pool.
    MemPoolFree(MemPoolDefault(), m_name);
}

// Replaces the name with a private copy, so the caller may free its string afterwards. An empty or
// null name leaves m_name null rather than pointing at an empty string, so readers of the field
// must allow for null.
void Object::SetName(const char* name)
{
    if (!name) name = "";
    MemPoolFree(MemPoolDefault(), m_name);
    // Cleared at once because the allocation below is skipped for an empty name; otherwise the
    // destructor would free the old buffer a second time.
    m_name = nullptr;
    const size_t length = std::strlen(name);
    if (length > 0) {
        // The extra byte holds the terminating zero, which the copy below brings along.
        m_name = static_cast<char*>(MemPoolAlloc(MemPoolDefault(), length + 1));
        std::memcpy(m_name, name, length + 1);
    }
    // Hashed from the argument rather than m_name, which may be null here; a null name therefore
    // gets the same hash as an empty one.
    m_nameHash = static_cast<int32_t>(HashString(name));
}

void Core::Release()
{
    // There is no reference count: one call destroys the object, so it must come from new and no
    // pointer to it may be used afterwards.
    delete this;
}

// --- Shader node accessors ------------------------------------------------------

int ClassifyTextureMatrix(const float* m)
{
    // Columns of a row-major 4x4: column c is m[c], m[4 + c], m[8 + c], m[12 + c].
    auto columnIs = [m](int c, float a, float b, float d, float e) {
        return m[c] == a && m[4 + c] == b && m[8 + c] == d && m[12 + c] == e;
    };
    // The tests run from the last column to the first, so the result is the number of leading
    // columns that may differ from identity. With only m[12] = 0.5 changed, column 0 alone fails
    // and the class is 1; with m[13] = 0.5 it is 2. Comparison is exact, so a tiny rounding error
    // also raises the class.
    if (!columnIs(3, 0, 0, 0, 1) || !columnIs(2, 0, 0, 1, 0)) return 3;
    if (!columnIs(1, 0, 1, 0, 0)) return 2;
    if (!columnIs(0, 1, 0, 0, 0)) return 1;
    return 0;
}

int32_t Shader::GetNodeKind(ShaderNode* node)
{
    return node->kind;
}

int32_t Shader::GetOperation(ShaderNode* node)
{
    return node->operation;
}

void Shader::SetOperation(ShaderNode* node, int32_t operation)
{
    if (node->operation != operation) node->operation = operation;
}

ShaderNode* Shader::GetChild(ShaderNode* node, int32_t index)
{
    // Any index other than 0 means the right child, so no index is out of range.
    return node->Child(index == 0 ? 0 : 1);
}

void Shader::SetChild(ShaderNode* node, int32_t index, ShaderNode* child)
{
    // A null child is ignored, so this call cannot be used to unlink one. Setting the child that
    // is already there changes nothing.
    if (!child || node->Child(index == 0 ? 0 : 1) == child) return;
    // Attach also takes the child from any other parent, so a node is never
    // linked under two parents.
    NodeBox::Attach(node, child, index);
}

int32_t Shader::GetColourSource(ShaderNode* node)
{
    return node->colourSource;
}

void Shader::SetColourSource(ShaderNode* node, int32_t source)
{
    node->colourSource = source;
}

void Shader::GetConstantColour(uint32_t* colour, ShaderNode* node)
{
    *colour = node->constantColour;
}

void Shader::SetConstantColour(ShaderNode* node, uint32_t colour)
{
    node->constantColour = colour;
}

Texture* Shader::GetTexture(ShaderNode* node)
{
    return node->texture;
}

void Shader::SetTexture(ShaderNode* node, Texture* texture)
{
    // Only the pointer is stored; the node does not keep the texture alive, so the texture has to
    // outlast its use here.
    node->texture = texture;
}

int32_t Shader::GetFilter(ShaderNode* node)
{
    return node->filter;
}

void Shader::SetFilter(ShaderNode* node, int32_t filter)
{
    // The field is one signed byte, so only values from -128 to 127 read back unchanged.
    node->filter = static_cast<int8_t>(filter);
}

int32_t Shader::GetAddressMode(ShaderNode* node)
{
    return node->addressMode;
}

void Shader::SetAddressMode(ShaderNode* node, int32_t mode)
{
    node->addressMode = static_cast<int8_t>(mode);
}

int32_t Shader::GetTexCoordSource(ShaderNode* node)
{
    return node->texCoordSource;
}

void Shader::SetTexCoordSource(ShaderNode* node, int32_t source)
{
    node->texCoordSource = static_cast<int8_t>(source);
}

void Shader::GetTextureMatrix(ShaderNode* node, float* matrix16)
{
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 3; ++c) matrix16[r * 4 + c] = node->texMatrix[r][c];
        // The node stores only three columns, so the fourth is rebuilt as 0, 0, 0, 1 whatever was
        // passed to SetTextureMatrix.
        matrix16[r * 4 + 3] = r == 3 ? 1.0f : 0.0f;
    }
}

int32_t Shader::SetTextureMatrix(ShaderNode* node, const float* matrix16)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c) node->texMatrix[r][c] = matrix16[r * 4 + c];
    // The class is taken from all 16 input values, including the fourth column that is not stored.
    // It replaces the low four bits and keeps the upper four: flags of 0x23 become 0x20 for an
    // identity matrix.
    node->texMatrixFlags = static_cast<uint8_t>((node->texMatrixFlags & 0xF0) | ClassifyTextureMatrix(matrix16));
    // Returns the whole flag byte, not the class alone; mask with 0x0F to get the class.
    return node->texMatrixFlags;
}

void Shader::GetMaterial(ShaderNode* node, Material* material)
{
    *material = node->material;
}

void Shader::SetMaterial(ShaderNode* node, const Material* material)
{
    node->material = *material;
}

void Shader::GetLightMask(uint32_t* mask, ShaderNode* node)
{
    *mask = node->lightMask;
}

void Shader::SetLightMask(ShaderNode* node, uint32_t mask)
{
    node->lightMask = mask;
}

// --- Textures ---------------------------------------------------------------------

namespace {

int32_t LevelSide(int32_t side, int32_t level)
{
    // Each level halves the side, and a side never drops below one texel: 256 at level 3 is 32,
    // while 4 at level 5 would shift to 0 and gives 1.
    return std::max(1, side >> level);
}

// Block formats move whole 4x4 blocks: positions on block boundaries, and
// sizes of whole blocks or of a level smaller than a block.
bool BlockRectOk(int32_t x, int32_t y, int32_t width, int32_t height)
{
    // Sides of 1 and 2 belong to the smallest mip levels; 3, 5 and 6 are refused.
    auto sizeOk = [](int32_t s) { return s % 4 == 0 || s <= 2; };
    return x % 4 == 0 && y % 4 == 0 && sizeOk(width) && sizeOk(height);
}

struct CopyLayout {
    int32_t unitsWide = 0; // units per copied row
    int32_t rows = 0;
    int32_t unitBytes = 0;
    int32_t levelRowUnits = 0;
};

// Units are texels, or 4x4 blocks for the block formats.
bool MakeLayout(Texture& texture, int32_t level, int32_t width, int32_t height, CopyLayout& layout)
{
    const int32_t format = texture.GetFormat();
    const int32_t levelWidth = LevelSide(texture.GetWidth(), level);
    if (IsBlockTextureFormat(format)) {
        // A side of 16 texels is 4 blocks, and a side of 1 or 2 still takes one whole block.
        layout.unitsWide = std::max(1, width / 4);
        layout.rows = std::max(1, height / 4);
        layout.unitBytes = TextureBlockBytes(format);
        layout.levelRowUnits = std::max(1, levelWidth / 4);
        return true;
    }
    if (format == TF_PALETTE) {
        // Palette textures hold one byte per texel, so their pixel format is not consulted.
        layout.unitBytes = 1;
    } else {
        PixelFormat pf;
        // Formats below 8 bits per texel have no whole-byte unit to copy and are refused.
        if (!texture.GetPixelFormat(&pf) || pf.bitsPerPixel < 8) return false;
        layout.unitBytes = pf.bitsPerPixel / 8;
    }
    layout.unitsWide = width;
    layout.rows = height;
    layout.levelRowUnits = levelWidth;
    return true;
}

} // namespace

int32_t TextureLevelCount(int32_t width, int32_t height, bool mipmaps)
{
    if (!mipmaps) return 1;
    int32_t levels = 0;
    // Runs until both sides have reached zero, so the longer side decides: 256 x 64 gives 9
    // levels, from 256 down to 1. A size of 0 x 0 never enters the loop and is raised to 1 at the
    // end.
    while (width > 0 || height > 0) {
        ++levels;
        width >>= 1;
        height >>= 1;
    }
    return std::max(levels, 1);
}

size_t TextureLevelBytes(int32_t format, int32_t w, int32_t h, int32_t bitsPerPixel)
{
    if (IsBlockTextureFormat(format)) {
        // A 2 x 2 level still occupies one full block.
        const size_t blocks = static_cast<size_t>(std::max(1, w / 4)) * static_cast<size_t>(std::max(1, h / 4));
        return blocks * static_cast<size_t>(TextureBlockBytes(format));
    }
    // The sides are widened before multiplying, so the product is not formed in 32-bit signed
    // arithmetic. 64 x 64 at 16 bits is 8192 bytes.
    return static_cast<size_t>(w) * static_cast<size_t>(h) * static_cast<size_t>(bitsPerPixel) / 8;
}

bool Texture::CopyFromMemory(const void* source, int32_t level, int32_t x, int32_t y, int32_t width, int32_t height)
{
    const int32_t levelWidth = LevelSide(GetWidth(), level);
    const int32_t levelHeight = LevelSide(GetHeight(), level);
    // -1 stands for the full side of the level, not for the rest of it after x or y, so it passes
    // the check below only with a zero offset on that axis.
    if (width == -1) width = levelWidth;
    if (height == -1) height = levelHeight;
    // Devices may not check the rectangle they lock: a rectangle outside the
    // level would write past its storage.
    if (!source || level < 0 || level >= GetLevelCount() || x < 0 || y < 0 || width <= 0 || height <= 0 ||
        x + width > levelWidth || y + height > levelHeight)
        return false;
    void* data = nullptr;
    int32_t pitch = 0;
    if (!Lock(&data, &pitch, 1, level, x, y, width, height, 0)) return false;

    CopyLayout layout;
    // From here on the level is locked, so each way out has to unlock it first.
    if (!MakeLayout(*this, level, width, height, layout) ||
        (IsBlockTextureFormat(GetFormat()) && !BlockRectOk(x, y, width, height))) {
        Unlock(level);
        return false;
    }
    // The source is tightly packed: its rows follow each other at the width of the rectangle, not
    // of the level. For 32 texels of 4 bytes, source row 2 starts at byte 256.
    const size_t rowBytes = static_cast<size_t>(layout.unitsWide) * layout.unitBytes;
    const size_t levelRowBytes = static_cast<size_t>(layout.levelRowUnits) * layout.unitBytes;
    auto* to = static_cast<uint8_t*>(data);
    const auto* from = static_cast<const uint8_t*>(source);
    // When the rectangle is as wide as the level, rows on both sides have equal length and one
    // copy covers them all.
    if (layout.unitsWide == layout.levelRowUnits) {
        std::memcpy(to, from, rowBytes * layout.rows);
    } else {
        for (int32_t r = 0; r < layout.rows; ++r) std::memcpy(to + r * levelRowBytes, from + r * rowBytes, rowBytes);
    }
    Unlock(level);
    return true;
}

// Reads from the level's origin into tightly packed rows, so the destination needs room for rows
// times rowBytes. Unlike CopyFromMemory, it takes no -1 for a full side; such a size is refused.
bool Texture::CopyToMemory(void* destination, int32_t width, int32_t height, int32_t level)
{
    // Reading more than the level holds would read past its storage.
    if (!destination || level < 0 || level >= GetLevelCount() || width <= 0 || height <= 0 ||
        width > LevelSide(GetWidth(), level) || height > LevelSide(GetHeight(), level))
        return false;
    void* data = nullptr;
    int32_t pitch = 0;
    if (!Lock(&data, &pitch, 0, level, 0, 0, -1, -1, 0)) return false;

    CopyLayout layout;
    if (!MakeLayout(*this, level, width, height, layout)) {
        Unlock(level);
        return false;
    }
    if (IsBlockTextureFormat(GetFormat()) && !BlockRectOk(0, 0, width, height)) {
        Unlock(level);
        return true;
    }
    const size_t rowBytes = static_cast<size_t>(layout.unitsWide) * layout.unitBytes;
    const size_t levelRowBytes = static_cast<size_t>(layout.levelRowUnits) * layout.unitBytes;
    const auto* from = static_cast<const uint8_t*>(data);
    auto* to = static_cast<uint8_t*>(destination);
    for (int32_t r = 0; r < layout.rows; ++r) std::memcpy(to + r * rowBytes, from + r * levelRowBytes, rowBytes);
    Unlock(level);
    return true;
}

// --- Vertex formats -------------------------------------------------------------------

int32_t VertexComponentSize(int32_t component)
{
    static constexpr int32_t kSizes[kVertexComponentCount] = {12, 16, 12, 4, 4, 8, 8, 8, 8};
    // Checked before the table is indexed, so a bad component throws instead of reading outside
    // it.
    if (component < 0 || component >= kVertexComponentCount) throw std::out_of_range("bitset");
    return kSizes[component];
}

int32_t VertexComponentOffset(uint32_t format, int32_t component)
{
    int32_t offset = 0;
    // Sums the sizes of the present components that come before this one; whether the component
    // itself is present is not checked. For format 0xB, component 3 lies at 12 + 16 + 4 = 32, the
    // last 4 being the gap added below.
    for (int32_t i = 0; i < component && i < kVertexComponentCount; ++i)
        if (format & (1u << i)) offset += VertexComponentSize(i);
    // Four bytes lie between component 0 and component 1 when 1 is present.
    if ((format & 2u) && component >= 1) offset += 4;
    return offset;
}

int32_t VertexSize(uint32_t format)
{
    // Asking for the offset just past the last component adds up every present one, gap included:
    // format 0x3 gives 12 + 16 + 4 = 32 bytes.
    return VertexComponentOffset(format, kVertexComponentCount);
}

} // namespace vx
