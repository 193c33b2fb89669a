#include "Cross/Font/FontTypefaceWin.h"

#include "Cross/Font/FontTypefaceFactory.h"
#include "Cross/Font/GlyphPage.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Win/AsciiText.h"
#include "Engine/Win/SystemFont.h"
#include "math/NumberParse.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {
// The memory surface every system typeface draws its characters on.
constexpr int32_t kSurfaceSize = 100;
} // namespace

// --- The factory ----------------------------------------------------------------------------

FontTypefaceFactoryWin::FontTypefaceFactoryWin() : m_surface(Win::FontSurface::Create(kSurfaceSize, kSurfaceSize)) {}

FontTypefaceFactoryWin::~FontTypefaceFactoryWin() = default;

std::unique_ptr<FontTypeface> FontTypefaceFactoryWin::CreateTypeface(const char* name, const char* path,
                                                                     LuaConfig& table)
{
    std::string face;
    table.GetString("name", face);
    std::string file; // read as the definition holds it; system faces need no file
    table.GetString("file", file);
    const bool bold = table.GetBoolean("bold");
    // Truncated to an integer; the system font takes its magnitude, so the
    // lowest 32-bit value has none. A number outside refuses the definition.
    const double chosenHeight = ChooseTypefaceSize(table);
    int32_t height = 0;
    if (!TryNumberToInt(chosenHeight, height, -INT32_MAX, INT32_MAX)) {
        dbTracef("FONT -- Typeface size out of range, %s:%s (%g)", name ? name : "", path ? path : "", chosenHeight);
        return nullptr;
    }
    if (!m_surface) return nullptr;
    std::unique_ptr<Win::Font> font =
        Win::Font::Create(*m_surface, face.c_str(), height, bold ? Win::Font::kWeightBold : Win::Font::kWeightDontCare);
    if (!font) return nullptr;
    // The system gives some face for any name, as Windows does; a face
    // other than the one named is worth one line.
    const std::vector<std::string>& families = font->GetFamilyNames();
    if (!face.empty() && std::none_of(families.begin(), families.end(),
                                      [&face](const std::string& family) { return Win::EqualsNoCase(family, face); }))
        dbWarningf(DB_CODE("FONT"), "FONT -- Face '%s' of typeface (%s) is not installed: using '%s' (%s)",
                   face.c_str(), name ? name : "", families.empty() ? font->GetFileName().c_str() : families[0].c_str(),
                   path ? path : "");
    auto typeface = std::make_unique<FontTypefaceWin>(name, path, m_surface, std::move(font));
    typeface->ApplySpecialChars(table);
    return typeface;
}

// --- The typeface ---------------------------------------------------------------------------

FontTypefaceWin::FontTypefaceWin(const char* name, const char* path, std::shared_ptr<Win::FontSurface> surface,
                                 std::unique_ptr<Win::Font> font)
    : TextureTypeface(path), m_surface(std::move(surface)), m_font(std::move(font)),
      m_lineHeight(static_cast<uint16_t>(m_font->GetHeight() > 0 ? m_font->GetHeight() : 0))
{
    Inv::NamedResource::SetName(name ? name : "");
}

FontTypefaceWin::~FontTypefaceWin() = default;

bool FontTypefaceWin::RasteriseGlyph(uint16_t character, FontGlyph& glyph)
{
    int32_t w = 0;
    if (!m_font->GetCharWidth(character, w) || w < 0) return false;
    const int32_t h = m_lineHeight;
    // The whole cell is copied from the surface: it must lie on it.
    if (w > m_surface->GetWidth() || h > m_surface->GetHeight()) return false;
    glyph.glyphWidth = w;
    glyph.typefaceHeight = h;
    glyph.bitmapWidth = w;
    glyph.bitmapRows = h;
    glyph.advance = w;
    glyph.width = static_cast<int16_t>(w);
    glyph.height = static_cast<int16_t>(h);
    m_character = character;
    m_width = w;
    return true;
}

bool FontTypefaceWin::CopyGlyph(GlyphPage& page, int32_t x, int32_t y)
{
    if (!m_font->TextOut(*m_surface, m_character)) return false;
    const int32_t rows = m_lineHeight;
    std::vector<uint8_t> coverage(static_cast<size_t>(m_width) * rows);
    for (int32_t i = 0; i < rows; ++i)
        for (int32_t j = 0; j < m_width; ++j)
            coverage[static_cast<size_t>(i) * m_width + j] = static_cast<uint8_t>(m_surface->GetPixel(j, i) & 0xFF);
    return page.WriteCoverage(x, y, m_width, rows, coverage.data(), m_width);
}
