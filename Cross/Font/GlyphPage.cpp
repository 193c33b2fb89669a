/*
 * Keeps glyph images on one device texture: a packer hands out cells, coverage bytes go into them
 * as the alpha of white texels, and a shader tints them with the vertex colour. Create clears the
 * texture and builds the shader graph first, so its caller gets either a complete page or null.
 * Packer and texture know nothing of each other: the caller carries the corner from Place to
 * WriteCoverage, which tests the page bounds but not overlap with earlier cells.
 */
#include "Cross/Font/GlyphPage.h"

#include "Cross/RenderAnim/ShaderImp.h"
#include "Cross/RenderAnim/Texture.h"
#include "Cross/Vantix/Common/vxInterfaces.h"
#include "Cross/Vantix/Common/vxRecords.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int32_t kLockWrite = 1;
constexpr const char* kPageName = "Font Typeface Texture Page";
// Source alpha over the target.

// Every bit of a texel but its alpha bits.
uint32_t ColourBits(const vx::PixelFormat& format)
{
    const uint32_t all = format.bitsPerPixel == 16 ? 0xFFFFu : 0xFFFFFFFFu;
    // With a 16-bit alpha mask of 0xF000 this gives 0x0FFF, the same white that Create clears to.
    return all & ~format.alphaMask;
}

} // namespace

// --- PagePacker ---------------------------------------------------------------------------

PagePacker::PagePacker(uint32_t width, uint32_t height)
    : m_width(width), m_height(height), m_levels(height, 0u), m_freeArea(uint64_t(width) * height)
{}

bool PagePacker::Place(uint32_t w, uint32_t h, uint32_t& x, uint32_t& y)
{
    // The product is taken in 64 bits so that it cannot wrap. A cell of no rows is refused because
    // the search below would read the maximum of an empty range.
    if (w > m_width || h > m_height || uint64_t(w) * h > m_freeArea || h == 0) return false;
    // The band of h rows whose fullest row is the least filled, topmost of
    // equals.
    uint32_t bestRow = 0;
    uint32_t bestLevel = UINT32_MAX;
    for (uint32_t r = 0; r + h <= m_height; ++r) {
        const uint32_t level = *std::max_element(m_levels.begin() + r, m_levels.begin() + r + h);
        if (level < bestLevel) {
            bestLevel = level;
            bestRow = r;
        }
    }
    if (bestLevel + w > m_width) return false;
    const uint32_t right = bestLevel + w;
    // Every row of the band is raised to the same right edge, so gaps left of the cell are lost
    // and count as used. With rows filled to 10 and 4, a cell 5 wide and 2 high starts at 10; both
    // rows become 15 and the free area falls by 5 + 11 = 16, not 10.
    for (uint32_t r = bestRow; r < bestRow + h; ++r) {
        m_freeArea -= right - m_levels[r];
        m_levels[r] = right;
    }
    m_usedWidth = std::max(m_usedWidth, right);
    m_usedHeight = std::max(m_usedHeight, bestRow + h);
    x = bestLevel;
    y = bestRow;
    return true;
}

void PagePacker::Shrink(uint32_t w, uint32_t h)
{
    if (m_usedWidth > w || m_usedHeight > h || w > m_width || h > m_height) return;
    m_freeArea -= uint64_t(m_width - w) * m_height;
    // Uses the new width, so the corner cut by both steps is taken off once: 256 x 256 down to 128
    // x 64 loses 32768, then 24576, leaving 8192 before any placed cells.
    m_freeArea -= uint64_t(m_height - h) * w;
    m_width = w;
    m_height = h;
}

// --- GlyphPage ----------------------------------------------------------------------------

GlyphPage::GlyphPage(uint32_t width, uint32_t height) : m_packer(width, height) {}

GlyphPage::~GlyphPage()
{
    // The shader's graph points at the texture: it goes first.
    m_shader.reset();
}

vx::Texture* GlyphPage::GetDeviceTexture() const
{
    const auto* texture = m_texture.GetDataAs<Texture>();
    return texture ? texture->GetDeviceTexture() : nullptr;
}

std::unique_ptr<GlyphPage> GlyphPage::Create(uint32_t width, uint32_t height)
{
    std::unique_ptr<Texture> texture =
        Texture::Create(vx::TF_RGBA, static_cast<int32_t>(width), static_cast<int32_t>(height), false, 0, false);
    if (!texture || !texture->GetDeviceTexture()) return nullptr;
    texture->SetName(kPageName);
    vx::Texture& device = *texture->GetDeviceTexture();

    // White with alpha 0 in both layouts, so blending at a glyph's edge
    // never pulls in a dark colour.
    void* bits = nullptr;
    int32_t pitch = 0;
    if (!device.Lock(&bits, &pitch, kLockWrite, 0, 0, 0, -1, -1, 0) || bits == nullptr) return nullptr;
    vx::PixelFormat format;
    if (device.GetPixelFormat(&format)) {
        // Rows are stepped by the lock's pitch, which may be larger than the texels of a row.
        for (uint32_t row = 0; row < height; ++row) {
            uint8_t* line = static_cast<uint8_t*>(bits) + static_cast<size_t>(pitch) * row;
            if (format.bitsPerPixel == 16) {
                const uint16_t texel = 0x0FFF;
                for (uint32_t i = 0; i < width; ++i) std::memcpy(line + 2 * i, &texel, 2);
            } else if (format.bitsPerPixel == 32) {
                const uint32_t texel = 0x00FFFFFFu;
                for (uint32_t i = 0; i < width; ++i) std::memcpy(line + 4 * i, &texel, 4);
            }
        }
    }
    // Outside the format test, so the lock is released even when the format could not be read.
    device.Unlock(0);

    std::unique_ptr<GlyphPage> page(new GlyphPage(width, height));
    page->m_shader = ShaderImp::CreateNew();
    vx::Shader* shader = page->m_shader ? page->m_shader->GetDeviceShader() : nullptr;
    if (shader == nullptr) return nullptr;
    // The page's alpha as coverage times the vertex colour.
    shader->Invalidate();
    vx::ShaderNode* textureNode = shader->CreateNode(vx::NODE_TEXTURE);
    shader->SetTexture(textureNode, &device);
    shader->SetAddressMode(textureNode, 0);
    shader->SetFilter(textureNode, 0);
    vx::ShaderNode* colourNode = shader->CreateNode(vx::NODE_COLOUR);
    shader->SetColourSource(colourNode, vx::COLOUR_DIFFUSE);
    vx::ShaderNode* product = shader->CreateNode(vx::NODE_OPERATION);
    shader->SetOperation(product, vx::OP_MULT);
    shader->SetChild(product, 0, textureNode);
    shader->SetChild(product, 1, colourNode);
    shader->SetRoot(product);
    shader->SetBlendFactors(vx::Blend_SrcAlpha, vx::Blend_InvSrcAlpha);
    shader->Invalidate();

    // Only ownership moves here; the device texture stays where it is, so the pointer the shader
    // was given still holds.
    page->m_texture.SetData(std::move(texture));
    return page;
}

bool GlyphPage::WriteCoverage(int32_t x, int32_t y, int32_t width, int32_t rows, const uint8_t* coverage, int32_t pitch)
{
    vx::Texture* device = GetDeviceTexture();
    if (device == nullptr || x < 0 || y < 0 || width < 0 || rows < 0) return false;
    if (x + width > device->GetWidth() || y + rows > device->GetHeight()) return false;
    // An empty block inside the page succeeds without a lock, and its coverage pointer is never
    // read.
    if (width == 0 || rows == 0) return true;
    vx::PixelFormat format;
    if (!device->GetPixelFormat(&format) || (format.bitsPerPixel != 16 && format.bitsPerPixel != 32)) return false;
    void* bits = nullptr;
    int32_t lockPitch = 0;
    // Only the block is locked, so the writes below count from its corner and do not add x and y
    // again.
    if (!device->Lock(&bits, &lockPitch, kLockWrite, 0, x, y, width, rows, 0) || bits == nullptr) return false;
    const uint32_t white = ColourBits(format);
    for (int32_t row = 0; row < rows; ++row) {
        const uint8_t* source = coverage + static_cast<ptrdiff_t>(pitch) * row;
        uint8_t* line = static_cast<uint8_t*>(bits) + static_cast<ptrdiff_t>(lockPitch) * row;
        for (int32_t i = 0; i < width; ++i) {
            // Coverage is cut to the alpha bits the format has: with a loss of 4 and a shift of
            // 12, 200 (0xC8) becomes 0xC000 and the texel 0xCFFF, while coverage below 16
            // vanishes.
            const uint32_t alpha = (uint32_t(source[i]) >> format.alphaLoss) << format.alphaShift;
            const uint32_t texel = white | (alpha & format.alphaMask);
            if (format.bitsPerPixel == 16) {
                const auto narrow = static_cast<uint16_t>(texel);
                std::memcpy(line + 2 * i, &narrow, 2);
            } else {
                std::memcpy(line + 4 * i, &texel, 4);
            }
        }
    }
    device->Unlock(0);
    return true;
}
