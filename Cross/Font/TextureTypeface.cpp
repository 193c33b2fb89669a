#include "Cross/Font/TextureTypeface.h"

#include "Cross/Font/GlyphPage.h"
#include "Engine/Plat/Window.h"
#include "Engine/Script/LuaConfig.h"

#include <algorithm>
#include <string>

namespace {

constexpr float kFourThirds = 1.3333334f;
constexpr double kDefaultTypefaceSize = 10.0;

struct SizeClass {
    int32_t width;
    int32_t height;
    const char* key;
};
// Largest class first, because the first match wins. The 0 x 0 row catches windows smaller than
// 640 x 480.
constexpr SizeClass kSizeClasses[] = {
    {1600, 1200, "size1600"}, {1280, 1024, "size1280"}, {1024, 768, "size1024"},
    {800, 600, "size800"},    {640, 480, "size640"},    {0, 0, "sizeDefault"},
};

// The first byte of a string value, widened with its sign as a char would
// be; false for an absent or empty value.
bool FirstCharOf(const LuaConfig& table, const char* key, uint16_t& out)
{
    std::string value;
    if (!table.GetString(key, value) || value.empty()) return false;
    // The cast to signed char gives the same result whether or not the platform's char is signed:
    // byte 0x41 gives 0x0041, byte 0xE9 gives 0xFFE9.
    out = static_cast<uint16_t>(static_cast<int16_t>(static_cast<signed char>(value[0])));
    return true;
}

} // namespace

// With 1920 x 1080 the aspect is 0.5625, so the width becomes 1440. Class 1600 x 1200 is skipped,
// and 1280 x 1024 is the first whose key can be chosen. A zero aspect leaves the width alone and
// avoids the division.
const char* ChooseSizeKey(const LuaConfig& table, int32_t width, int32_t height, float aspect)
{
    // A wide window counts as the 4:3 window of its height.
    if (aspect > 0.0f && 1.0f / aspect > kFourThirds)
        width = static_cast<int32_t>(static_cast<float>(height) * kFourThirds);
    for (const SizeClass& size : kSizeClasses) {
        // Reaching one of the two dimensions is enough to stay in the class.
        if (width < size.width && height < size.height) continue;
        // A key that is absent or not a number falls through to the next smaller class.
        if (table.GetType(size.key) == LuaConfig::TypeNumber) return size.key;
    }
    return nullptr;
}

double ChooseTypefaceSize(const LuaConfig& table)
{
    const char* key =
        ChooseSizeKey(table, Plat::Window::GetWidth(), Plat::Window::GetHeight(), Plat::Window::GetAspectRatio());
    return key ? table.GetNumber(key) : kDefaultTypefaceSize;
}

// A null path becomes an empty string, as std::string must not be built from null.
TextureTypeface::TextureTypeface(const char* path) : m_path(path ? path : "") {}

// Glyphs and pages go with the typeface; the kind's own face goes in its
// destructor, which runs first.
TextureTypeface::~TextureTypeface() = default;

const FontGlyph* TextureTypeface::GetGlyph(uint16_t character)
{
    if (character < m_direct.size() && m_direct[character] != nullptr) return m_direct[character];
    auto at = std::lower_bound(m_glyphs.begin(), m_glyphs.end(), character,
                               [](const auto& entry, uint16_t code) { return entry.first < code; });
    if (at != m_glyphs.end() && at->first == character) return at->second.get();

    auto glyph = std::make_shared<FontGlyph>();
    if (!RasteriseGlyph(character, *glyph)) return nullptr;
    const uint32_t w = glyph->width > 0 ? uint32_t(glyph->width) : 0u;
    const uint32_t h = glyph->height > 0 ? uint32_t(glyph->height) : 0u;
    uint32_t page = 0, x = 0, y = 0;
    if (!PlaceGlyph(w, h, page, x, y)) return nullptr;
    if (!CopyGlyph(*m_pages[page], int32_t(x) + 1, int32_t(y) + 1)) return nullptr;

    glyph->character = character;
    glyph->page = page;
    // The bitmap's top-left corner, the edge of its first texel: a quad at
    // whole pixels is sampled at its pixels' centres, half a pixel in from
    // its corner, so each pixel reads the middle of its own texel. The
    // texel's centre here would put every sample on the border between two
    // texels, and point sampling would drop or repeat rows and columns.
    glyph->uMin = (float(x) + 1.0f) / float(m_pageWidth);
    glyph->vMin = (float(y) + 1.0f) / float(m_pageHeight);
    glyph->uSize = float(glyph->bitmapWidth) / float(m_pageWidth);
    glyph->vSize = float(glyph->bitmapRows) / float(m_pageHeight);
    glyph->typefaceHeight = GetHeight();
    const FontGlyph* cached = m_glyphs.insert(at, {character, std::move(glyph)})->second.get();
    if (character < m_direct.size()) m_direct[character] = cached;
    return cached;
}

void TextureTypeface::GetBlankGlyph(FontGlyph& out)
{
    out = FontGlyph();
    // Asks for the real space character, not the one set as Special_Space, and may rasterise and
    // cache it.
    const FontGlyph* space = GetGlyph(u' ');
    out.advance = space ? space->advance : 0;
    out.typefaceHeight = GetHeight();
    // The height field is filled too, so a blank glyph is as tall as the typeface.
    out.height = static_cast<int16_t>(GetHeight());
}

uint16_t TextureTypeface::GetSpecialChar(int index) const
{
    return index >= 0 && index < Special_Count ? m_special[index] : 0;
}

void TextureTypeface::SetSpecialChar(int index, uint16_t character)
{
    if (index >= 0 && index < Special_Count) m_special[index] = character;
}

void TextureTypeface::ApplySpecialChars(const LuaConfig& table)
{
    uint16_t c = 0;
    if (FirstCharOf(table, "missingChar", c)) SetSpecialChar(Special_Missing, c);
    if (FirstCharOf(table, "spaceChar", c)) SetSpecialChar(Special_Space, c);
}

GlyphPage* TextureTypeface::GetPage(uint32_t page) const
{
    return page < m_pages.size() ? m_pages[page].get() : nullptr;
}

ShaderImp* TextureTypeface::GetPageShader(uint32_t page)
{
    GlyphPage* glyphPage = GetPage(page);
    return glyphPage ? glyphPage->GetShader() : nullptr;
}

Inv::Resource* TextureTypeface::GetPageTexture(uint32_t page)
{
    GlyphPage* glyphPage = GetPage(page);
    return glyphPage ? glyphPage->GetTexture() : nullptr;
}

void TextureTypeface::SetPageSize(uint32_t width, uint32_t height)
{
    m_pageWidth = width;
    m_pageHeight = height;
}

bool TextureTypeface::PlaceGlyph(uint32_t w, uint32_t h, uint32_t& page, uint32_t& x, uint32_t& y)
{
    // The bitmap keeps a border of one untouched texel on every side.
    if (w + 2 > m_pageWidth || h + 2 > m_pageHeight) return false;
    for (size_t i = 0; i < m_pages.size(); ++i) {
        if (m_pages[i]->GetPacker().Place(w + 2, h + 2, x, y)) {
            page = static_cast<uint32_t>(i);
            return true;
        }
    }
    std::shared_ptr<GlyphPage> fresh = GlyphPage::Create(m_pageWidth, m_pageHeight);
    // The new page joins the list only once the cell is placed, so a failure leaves m_pages
    // unchanged.
    if (!fresh || !fresh->GetPacker().Place(w + 2, h + 2, x, y)) return false;
    page = static_cast<uint32_t>(m_pages.size());
    m_pages.push_back(std::move(fresh));
    return true;
}
