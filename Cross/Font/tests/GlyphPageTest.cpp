/*
 * Glyphs reach a texture page in three layers, and each is checked on its own: the packer chooses
 * a cell by arithmetic alone, the page turns coverage into texels, and the typeface caches glyphs
 * and opens pages. A stub typeface with solid block glyphs takes the place of a font, so positions
 * and texel values can be worked out by hand. A glyph request rasterises first, then finds a cell
 * with a one-texel border, then copies the bitmap into it. Tests on the GlyphPages fixture have a
 * device; the plain ones run without, which is itself one of the cases.
 */
#include "Cross/Font/GlyphPage.h"

#include "Cross/Font/TextureTypeface.h"
#include "Cross/Font/tests/FontTestDevice.h"
#include "Cross/RenderAnim/ShaderImp.h"
#include "Cross/RenderAnim/Texture.h"
#include "Engine/Script/LuaConfig.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <utility>
#include <vector>

namespace {

using Cell = std::pair<uint32_t, uint32_t>;

TEST(PagePacker, CellsOfOneHeightStackDownThenStartAColumn)
{
    PagePacker packer(256, 256);
    std::vector<Cell> cells;
    for (int i = 0; i < 27; ++i) {
        uint32_t x = 0, y = 0;
        // Place writes the position only on success, so a failed call must end the test before the
        // cell is recorded.
        ASSERT_TRUE(packer.Place(10, 10, x, y)) << i;
        cells.emplace_back(x, y);
    }
    // 25 cells fill rows 0 to 249; the six rows left never make a band of
    // ten with a lower level.
    for (uint32_t i = 0; i < 25; ++i) EXPECT_EQ(cells[i], Cell(0, i * 10)) << i;
    // After 25 cells the first column ends at 250. A cell at y 250 would need rows up to 260, so
    // the next one starts at the top beside the column, at x 10.
    EXPECT_EQ(cells[25], Cell(10, 0));
    EXPECT_EQ(cells[26], Cell(10, 10));
    EXPECT_EQ(packer.GetUsedWidth(), 20u);
    EXPECT_EQ(packer.GetUsedHeight(), 250u);
    EXPECT_EQ(packer.GetFreeArea(), 256u * 256u - 27u * 100u);
}

TEST(PagePacker, RefusesWhatDoesNotFitAndShrinksOnlyAroundItsCells)
{
    struct Case {
        const char* name;
        std::vector<Cell> before; // placed first (w, h)
        Cell cell;
        bool placed;
        Cell at;
    };
    // Each case turns on a small margin. A 256 x 250 cell leaves 1536 texels free, fewer than the
    // 1600 that 40 x 40 needs. Beside a 200 wide cell, 57 would reach 257, while 56 ends exactly
    // at 256. In the last case the upper half is filled to 100 and the lower to 50, so the new
    // cell goes to (50, 128).
    const Case cases[] = {
        {"wider than the page", {}, {257, 1}, false, {}},
        {"taller than the page", {}, {1, 257}, false, {}},
        {"a whole page", {}, {256, 256}, true, {0, 0}},
        {"more than the free area", {{256, 250}}, {40, 40}, false, {}},
        {"no band with room to its right", {{200, 256}}, {57, 10}, false, {}},
        {"beside a taller cell", {{200, 256}}, {56, 10}, true, {200, 0}},
        {"topmost of the least filled bands", {{256, 20}}, {10, 10}, true, {0, 20}},
        {"least filled band", {{100, 128}, {50, 128}}, {10, 128}, true, {50, 128}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PagePacker packer(256, 256);
        uint32_t x = 0, y = 0;
        for (const Cell& b : c.before) ASSERT_TRUE(packer.Place(b.first, b.second, x, y));
        const uint64_t freeBefore = packer.GetFreeArea();
        // Both outputs start from a marker value, so a refused cell can be seen to leave them
        // alone.
        x = y = 7;
        EXPECT_EQ(packer.Place(c.cell.first, c.cell.second, x, y), c.placed);
        if (c.placed) {
            EXPECT_EQ(Cell(x, y), c.at);
        } else {
            EXPECT_EQ(Cell(x, y), Cell(7, 7));
            EXPECT_EQ(packer.GetFreeArea(), freeBefore);
        }
    }

    PagePacker packer(256, 256);
    uint32_t x = 0, y = 0;
    ASSERT_TRUE(packer.Place(30, 40, x, y));
    // The placed cell is 30 wide, so a width of 20 is refused as a whole, and the height stays as
    // it was too.
    packer.Shrink(20, 64); // would cut the cell: nothing changes
    EXPECT_EQ(packer.GetWidth(), 256u);
    packer.Shrink(32, 64);
    EXPECT_EQ(packer.GetWidth(), 32u);
    EXPECT_EQ(packer.GetHeight(), 64u);
    // The free area is counted anew for the smaller page: 2048 - 1200 = 848.
    EXPECT_EQ(packer.GetFreeArea(), 32u * 64u - 30u * 40u);
}

// A typeface whose glyphs are solid blocks: code c is (c mod 32) + 1
// pixels wide, except the sizes set in `sizes`; every texel is full
// coverage. Counts its rasterisations.
class BlockTypeface final : public TextureTypeface {
public:
    BlockTypeface() : TextureTypeface("Data:Font/Block.fnt") {}
    uint16_t GetHeight() const override { return 12; }

    // Width and height by character code, to be filled before the glyph is first requested; a
    // cached glyph does not look here again.
    std::map<uint16_t, std::pair<int16_t, int16_t>> sizes;
    int rasterised = 0;

protected:
    // The size is also kept in the two members because CopyGlyph is given only a page and a
    // position. It must therefore follow the rasterising of the same glyph.
    bool RasteriseGlyph(uint16_t code, FontGlyph& glyph) override
    {
        ++rasterised;
        auto it = sizes.find(code);
        glyph.width = it != sizes.end() ? it->second.first : static_cast<int16_t>(code % 32 + 1);
        glyph.height = it != sizes.end() ? it->second.second : 10;
        glyph.bitmapWidth = glyph.width;
        glyph.bitmapRows = glyph.height;
        glyph.advance = glyph.width + 1;
        m_width = glyph.width;
        m_height = glyph.height;
        return true;
    }
    bool CopyGlyph(GlyphPage& page, int32_t x, int32_t y) override
    {
        const std::vector<uint8_t> full(static_cast<size_t>(m_width) * m_height, 0xFF);
        // The last argument is the distance between source rows; here the rows are packed without
        // gaps, so it equals the width.
        return page.WriteCoverage(x, y, m_width, m_height, full.data(), m_width);
    }

private:
    int32_t m_width = 0;
    int32_t m_height = 0;
};

class GlyphPages : public fonttest::DeviceTest {};

// A new page is white with alpha 0 and draws its texture's alpha times the
// vertex colour, blended over the target.
TEST_F(GlyphPages, ANewPageIsClearWhiteWithItsShaderGraph)
{
    std::unique_ptr<GlyphPage> page = GlyphPage::Create(256, 256);
    ASSERT_NE(page, nullptr);
    EXPECT_STREQ(page->GetTexture()->GetData()->GetName(), "Font Typeface Texture Page");
    vx::Texture* texture = page->GetDeviceTexture();
    EXPECT_EQ(texture->GetFormat(), vx::TF_RGBA);
    EXPECT_EQ(texture->GetWidth(), 256);
    EXPECT_EQ(texture->GetLevelCount(), 1);
    // Three corners and one inner texel stand for the whole page.
    for (const Cell& at : {Cell(0, 0), Cell(255, 0), Cell(17, 99), Cell(255, 255)})
        EXPECT_EQ(fonttest::PageTexel(*page, at.first, at.second), 0x00FFFFFFu);

    vx::Shader* shader = page->GetShader()->GetDeviceShader();
    vx::ShaderNode* root = shader->GetRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->kind, vx::NODE_OPERATION);
    EXPECT_EQ(root->operation, vx::OP_MULT);
    ASSERT_NE(root->left, nullptr);
    ASSERT_NE(root->right, nullptr);
    EXPECT_EQ(root->left->kind, vx::NODE_TEXTURE);
    EXPECT_EQ(root->left->texture, texture);
    EXPECT_EQ(root->left->addressMode, 0);
    EXPECT_EQ(root->left->filter, 0);
    EXPECT_EQ(root->right->kind, vx::NODE_COLOUR);
    EXPECT_EQ(root->right->colourSource, vx::COLOUR_DIFFUSE);
    int32_t source = 0, destination = 0;
    shader->GetBlendFactors(&source, &destination);
    EXPECT_EQ(source, 6);
    EXPECT_EQ(destination, 7);
}

// Coverage becomes the alpha of white texels: 8-8-8-8 keeps it whole,
// 4-4-4-4 keeps its top four bits.
TEST_F(GlyphPages, CoverageIsWrittenAsTheAlphaOfWhiteTexels)
{
    const uint8_t coverage[] = {0, 255, 128, 17, 1, 2};
    std::unique_ptr<GlyphPage> page = GlyphPage::Create(256, 256);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(page->WriteCoverage(5, 7, 3, 2, coverage, 3));
    const uint32_t want32[] = {0x00FFFFFFu, 0xFFFFFFFFu, 0x80FFFFFFu, 0x11FFFFFFu, 0x01FFFFFFu, 0x02FFFFFFu};
    // The six values are two rows of three: index 4 is the texel (6, 8), whose coverage of 1
    // becomes 0x01FFFFFF.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(fonttest::PageTexel(*page, 5 + i % 3, 7 + i / 3), want32[i]) << i;
    EXPECT_EQ(fonttest::PageTexel(*page, 8, 7), 0x00FFFFFFu); // beside the block: untouched
    // Columns 254 to 256 are asked for and the last column is 255, so the write is refused.
    EXPECT_FALSE(page->WriteCoverage(254, 0, 3, 1, coverage, 3)) << "a block past the edge";

    // The switch has to come before Create, because the page takes its format when it is made; the
    // cast to Texture16 below relies on that.
    Use16BitTextures();
    std::unique_ptr<GlyphPage> page16 = GlyphPage::Create(256, 256);
    ASSERT_NE(page16, nullptr);
    auto* texels = static_cast<fonttest::Texture16*>(page16->GetDeviceTexture());
    EXPECT_EQ(texels->Texel(200, 100), 0x0FFF);
    ASSERT_TRUE(page16->WriteCoverage(1, 1, 3, 2, coverage, 3));
    // The low four bits are lost: 128 becomes 8 and 17 becomes 1, while 1 and 2 both fall to 0 and
    // look like untouched texels.
    const uint16_t want16[] = {0x0FFF, 0xFFFF, 0x8FFF, 0x1FFF, 0x0FFF, 0x0FFF};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(texels->Texel(1 + i % 3, 1 + i / 3), want16[i]) << i;
}

TEST_F(GlyphPages, GlyphsAreCachedOnceAndPackedWithABorder)
{
    BlockTypeface typeface;
    const FontGlyph* first = typeface.GetGlyph(u'A'); // 65 % 32 + 1 = 2 pixels wide
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(typeface.GetGlyph(u'A'), first);
    EXPECT_EQ(typeface.rasterised, 1);
    EXPECT_EQ(first->character, u'A');
    EXPECT_EQ(first->page, 0u);
    EXPECT_FLOAT_EQ(first->uMin, 1.0f / 256.0f);
    EXPECT_FLOAT_EQ(first->vMin, 1.0f / 256.0f);
    EXPECT_FLOAT_EQ(first->uSize, 2.0f / 256.0f);
    EXPECT_FLOAT_EQ(first->vSize, 10.0f / 256.0f);
    EXPECT_EQ(first->typefaceHeight, 12);
    // The bitmap lies one texel in from its cell's corner.
    GlyphPage& page = *typeface.GetPage(0);
    // The 2 x 10 bitmap covers columns 1 to 2 and rows 1 to 10, so the clear texels at column 0,
    // column 3 and row 11 belong to the border.
    EXPECT_EQ(fonttest::PageTexel(page, 0, 0), 0x00FFFFFFu);
    EXPECT_EQ(fonttest::PageTexel(page, 1, 1), 0xFFFFFFFFu);
    EXPECT_EQ(fonttest::PageTexel(page, 2, 10), 0xFFFFFFFFu);
    EXPECT_EQ(fonttest::PageTexel(page, 3, 1), 0x00FFFFFFu);
    EXPECT_EQ(fonttest::PageTexel(page, 1, 11), 0x00FFFFFFu);
    // The next glyph goes below it (cells of one height stack down).
    const FontGlyph* second = typeface.GetGlyph(u'B');
    ASSERT_NE(second, nullptr);
    // The first cell is 10 + 2 = 12 rows high, so the second starts at row 12 and its bitmap at
    // row 13.
    EXPECT_FLOAT_EQ(second->vMin, 13.0f / 256.0f);
    EXPECT_EQ(typeface.GetPageShader(0), page.GetShader());
    EXPECT_EQ(typeface.GetPageTexture(0), page.GetTexture());
    // A page index past the last page gives null.
    EXPECT_EQ(typeface.GetPageShader(1), nullptr);
    EXPECT_EQ(typeface.GetCachedGlyphCount(), 2u);
}

TEST_F(GlyphPages, AGlyphTooBigIsRefusedAndAFullPageOpensAnother)
{
    BlockTypeface typeface;
    // With its border the first needs 302 columns. The second fills a 12 x 256 cell, and the third
    // needs 252 columns where only 244 are left beside it.
    typeface.sizes[u'W'] = {300, 10};  // 300 + 2 > 256
    typeface.sizes[u'T'] = {10, 254};  // just fits with its border
    typeface.sizes[u'U'] = {250, 254}; // no band of page 0 has room
    EXPECT_EQ(typeface.GetGlyph(u'W'), nullptr);
    // A glyph that no page could hold is turned down before a page is opened for it.
    EXPECT_EQ(typeface.GetPageCount(), 0u);
    EXPECT_EQ(typeface.GetGlyph(u'W'), nullptr);
    EXPECT_EQ(typeface.rasterised, 2) << "a refused glyph is not cached";

    ASSERT_NE(typeface.GetGlyph(u'T'), nullptr);
    const FontGlyph* wide = typeface.GetGlyph(u'U');
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide->page, 1u);
    EXPECT_EQ(typeface.GetPageCount(), 2u);
    // Small glyphs still go to page 0, beside the tall one.
    const FontGlyph* small = typeface.GetGlyph(u'a');
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(small->page, 0u);
    // The tall glyph's cell ends at column 12, and the border puts this bitmap at 13.
    EXPECT_FLOAT_EQ(small->uMin, 13.0f / 256.0f);
}

// Without a device no page can be made: the glyph is refused.
TEST(GlyphPagesWithoutDevice, GlyphsAreRefused)
{
    // There is no fixture here, so no device exists when the glyph asks for its first page.
    BlockTypeface typeface;
    EXPECT_EQ(typeface.GetGlyph(u'A'), nullptr);
    EXPECT_EQ(typeface.GetPageCount(), 0u);
}

TEST(TextureTypefaceChars, SpecialCharsAndBlankGlyph)
{
    BlockTypeface typeface;
    EXPECT_EQ(typeface.GetSpecialChar(FontTypeface::Special_Missing), u'?');
    EXPECT_EQ(typeface.GetSpecialChar(FontTypeface::Special_Space), u' ');
    EXPECT_EQ(typeface.GetSpecialChar(2), 0);

    struct Case {
        const char* definition;
        uint16_t missing, space;
    };
    // An empty string keeps the default character and does not set it to zero.
    const Case cases[] = {
        {"font = { missingChar = '#', spaceChar = '_' }", u'#', u'_'},
        {"font = { missingChar = '', spaceChar = '' }", u'?', u' '},
        {"font = { missingChar = '\\128' }", 0xFF80, u' '}, // a high byte is sign-extended
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.definition);
        // A new typeface for each case keeps the characters set by the one before from showing
        // through.
        BlockTypeface fresh;
        LuaConfig config;
        ASSERT_TRUE(config.RunString(c.definition));
        // ApplySpecialChars reads its keys from the table on top, so the font table is pushed
        // around the call and popped again.
        config.PushTable("font");
        fresh.ApplySpecialChars(config);
        config.PopTable();
        EXPECT_EQ(fresh.GetSpecialChar(FontTypeface::Special_Missing), c.missing);
        EXPECT_EQ(fresh.GetSpecialChar(FontTypeface::Special_Space), c.space);
    }

    // Without a device there is no space glyph: the blank has no advance.
    FontGlyph blank;
    // The odd starting value shows that the advance is really written as 0 and not just left
    // alone.
    blank.advance = 99;
    typeface.GetBlankGlyph(blank);
    EXPECT_EQ(blank.advance, 0);
    EXPECT_EQ(blank.typefaceHeight, 12);
    EXPECT_EQ(blank.height, 12);
    EXPECT_EQ(blank.width, 0);
}

TEST_F(GlyphPages, TheBlankGlyphTakesTheSpacesAdvance)
{
    BlockTypeface typeface;
    FontGlyph blank;
    typeface.GetBlankGlyph(blank);
    EXPECT_EQ(blank.advance, 32 % 32 + 1 + 1);
    // Only the advance is taken over: the space's own bitmap starts one texel in, at 1/256, but
    // the blank keeps 0.
    EXPECT_EQ(blank.uMin, 0.0f);
    EXPECT_EQ(blank.page, 0u);
}

} // namespace
