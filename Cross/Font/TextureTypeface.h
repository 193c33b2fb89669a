#pragma once
// What both kinds of typeface (FreeType, the system's fonts) share: glyphs
// rasterised on first request into 256 x 256 texture pages and cached for
// the typeface's life.
//
// GetGlyph (code): a cached glyph of the first 256 codes is found in a
// table indexed by code, any other by bisection of the cache, ordered by
// code. Otherwise the kind rasterises the character
// (RasteriseGlyph: its metrics and bitmap size), PlaceGlyph finds a cell of
// the bitmap plus a one-pixel border on the first page with room (or on a
// new page), the kind copies its bitmap to the cell's corner plus (1, 1)
// (CopyGlyph), and the glyph is cached. Any failure caches nothing, so the
// next request tries again.
//
// Glyphs and pages live until the typeface goes; the page list only grows.
// Main thread only.
#include "Cross/Font/FontGlyph.h"
#include "Cross/Font/FontTypeface.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class GlyphPage;
class LuaConfig;

class TextureTypeface : public FontTypefaceTexture {
public:
    static constexpr uint32_t kDefaultPageSize = 256;

    ~TextureTypeface() override;

    const FontGlyph* GetGlyph(uint16_t character) override;
    uint16_t GetSpacing() const override { return 0; }
    const char* GetFileName() const override { return m_path.c_str(); }
    // Every field 0 but the advance of the space (0 without one) and the
    // typeface height.
    void GetBlankGlyph(FontGlyph& out) override;
    // Indices other than 0 and 1 answer 0 and set nothing.
    uint16_t GetSpecialChar(int index) const override;
    void SetSpecialChar(int index, uint16_t character) override;
    ShaderImp* GetPageShader(uint32_t page) override;
    Inv::Resource* GetPageTexture(uint32_t page) override;

    // The size of pages made from now on.
    void SetPageSize(uint32_t width, uint32_t height);
    // Room for a w x h bitmap with its border: the page and the cell's
    // corner. False when it fits no page, not even a new one.
    bool PlaceGlyph(uint32_t w, uint32_t h, uint32_t& page, uint32_t& x, uint32_t& y);
    size_t GetPageCount() const { return m_pages.size(); }
    GlyphPage* GetPage(uint32_t page) const;
    size_t GetCachedGlyphCount() const { return m_glyphs.size(); }

    // Applies the definition's `missingChar` and `spaceChar` (an absent or
    // empty value keeps the default): the first byte, sign-extended.
    void ApplySpecialChars(const LuaConfig& table);

protected:
    explicit TextureTypeface(const char* path);

    // The character's glyph record without its page fields: metrics,
    // offsets and the drawn size (width x height is the bitmap to copy).
    // False when the kind cannot produce the character.
    virtual bool RasteriseGlyph(uint16_t character, FontGlyph& glyph) = 0;
    // Copies the bitmap of the character last rasterised to (x, y) of the
    // page (the cell's corner plus the border). False on failure.
    virtual bool CopyGlyph(GlyphPage& page, int32_t x, int32_t y) = 0;

private:
    std::string m_path;
    uint32_t m_pageWidth = kDefaultPageSize;
    uint32_t m_pageHeight = kDefaultPageSize;
    std::vector<std::pair<uint16_t, std::shared_ptr<FontGlyph>>> m_glyphs; // ordered by code
    // The cached glyphs of the codes most text is made of, by code (null:
    // not cached yet); they point into m_glyphs, whose records never move.
    std::array<const FontGlyph*, 256> m_direct{};
    std::vector<std::shared_ptr<GlyphPage>> m_pages;
    uint16_t m_special[Special_Count] = {u'?', u' '};
};

// The character size of a definition for the current window: the value of
// the first size key whose resolution class the window reaches (see
// ChooseSizeKey), else 10.
double ChooseTypefaceSize(const LuaConfig& table);
// The size key for a window of width x height whose aspect ratio (height
// over width) is `aspect`: classes 1600 x 1200, 1280 x 1024, 1024 x 768,
// 800 x 600, 640 x 480 and 0 x 0 ("sizeDefault") are tried in order; one is
// skipped when the window is narrower and lower than it; the first present
// key of the others is chosen. A window wider than 4:3 counts as its height
// times 4/3 wide. Null when no key applies.
const char* ChooseSizeKey(const LuaConfig& table, int32_t width, int32_t height, float aspect);
