#pragma once
// Glyph texture pages: one rgba texture of a typeface ("Font Typeface
// Texture Page", 256 x 256 for both kinds of typeface), the shader that
// draws it and the packer that finds room for glyph cells on it.
//
// A new page is white with alpha 0 everywhere (0x0FFF in 16-bit 4-4-4-4,
// 0x00FFFFFF in 32-bit 8-8-8-8). Glyphs are written as coverage: every
// colour bit set and the coverage in the alpha bits, so the page shader
// (page texture "mult" vertex colour, blended 6/7: source alpha over the
// target) draws a glyph in its vertex colours.
//
// Main thread only; a page needs the device that made its texture.
#include <cstdint>
#include <memory>
#include <vector>

#include "Engine/Util/Inventory.h"

class ShaderImp;
namespace vx {
class Texture;
}

// Places cells on a W x H page: each row keeps how far it is filled from
// the left; a cell of h rows goes to the band of h rows whose fullest row is
// the least filled (the topmost of equals), at that fill level. Cells of one
// height thus stack down the page first, then start a column to the right.
class PagePacker {
public:
    PagePacker(uint32_t width, uint32_t height);

    // The cell's corner, or false (nothing changes) when w x h does not fit.
    bool Place(uint32_t w, uint32_t h, uint32_t& x, uint32_t& y);
    // Takes the page down to w x h when everything placed lies inside it.
    void Shrink(uint32_t w, uint32_t h);

    uint32_t GetWidth() const { return m_width; }
    uint32_t GetHeight() const { return m_height; }
    uint64_t GetFreeArea() const { return m_freeArea; }
    uint32_t GetUsedWidth() const { return m_usedWidth; }
    uint32_t GetUsedHeight() const { return m_usedHeight; }

private:
    uint32_t m_width;
    uint32_t m_height;
    std::vector<uint32_t> m_levels; // fill level of each row
    uint64_t m_freeArea;
    uint32_t m_usedWidth = 0;
    uint32_t m_usedHeight = 0;
};

class GlyphPage {
public:
    // A page of the active device, or null (no device, or its texture cannot
    // be made or locked).
    static std::unique_ptr<GlyphPage> Create(uint32_t width, uint32_t height);
    ~GlyphPage();
    GlyphPage(const GlyphPage&) = delete;
    GlyphPage& operator=(const GlyphPage&) = delete;

    // The texture resource (its data a Texture) and its device texture.
    Inv::Resource* GetTexture() { return &m_texture; }
    vx::Texture* GetDeviceTexture() const;
    ShaderImp* GetShader() const { return m_shader.get(); }
    PagePacker& GetPacker() { return m_packer; }

    // Writes a width x rows block of 8-bit coverage (rows `pitch` bytes
    // apart) at (x, y) of the page as white texels with that alpha. Only 16-
    // and 32-bit pages are written; false for other depths, a failed lock or
    // a block that does not lie inside the page.
    bool WriteCoverage(int32_t x, int32_t y, int32_t width, int32_t rows, const uint8_t* coverage, int32_t pitch);

private:
    GlyphPage(uint32_t width, uint32_t height);

    Inv::Resource m_texture;
    std::unique_ptr<ShaderImp> m_shader;
    PagePacker m_packer;
};
