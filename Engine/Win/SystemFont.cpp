/*
 * Finds an installed face through fontconfig, opens and sizes it with FreeType, and rasterises
 * single characters into a buffer of one coverage byte per pixel. A surface comes first: it starts
 * the libraries, and each font shares that state by reference count, so surface and fonts may go
 * in either order. Creating a font settles its size and ascent; measuring and drawing then load a
 * glyph into the face's one glyph slot, so each call overwrites what the last left there.
 */
#include "Engine/Win/SystemFont.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdlib>

namespace Win {

namespace {
constexpr int32_t kScreenDpi = 96;
constexpr int32_t kDefaultCellHeight = 16;
} // namespace

// Either pointer can still be null when the surface's creation stops halfway, so the destructor
// tests each.
struct FontSurface::System {
    FT_Library library = nullptr;
    FcConfig* config = nullptr;
    ~System()
    {
        if (library) FT_Done_FreeType(library);
        if (config) FcConfigDestroy(config);
    }
};

// The destructor body runs before the members are destroyed, so the face is closed while `system`
// still keeps its FreeType library alive.
struct Font::Face {
    std::shared_ptr<FontSurface::System> system; // outlives the face
    FT_Face handle = nullptr;
    ~Face()
    {
        if (handle) FT_Done_Face(handle);
    }
};

int32_t GetScreenLogPixelsY()
{
    return kScreenDpi;
}

// --- FontSurface --------------------------------------------------------------------------

FontSurface::FontSurface(int32_t width, int32_t height, std::shared_ptr<System> system)
    : m_width(width), m_height(height), m_pixels(static_cast<size_t>(width) * height, 0), m_system(std::move(system))
{}

FontSurface::~FontSurface() = default;

std::unique_ptr<FontSurface> FontSurface::Create(int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0) return nullptr;
    auto system = std::make_shared<System>();
    // A configuration of our own, not fontconfig's process-wide one: it
    // goes with the surface.
    system->config = FcInitLoadConfigAndFonts();
    // Without a configuration FreeType is not started at all. On failure the library pointer is
    // nulled so that ~System skips it, while a configuration already loaded is still destroyed.
    if (system->config == nullptr || FT_Init_FreeType(&system->library) != 0) {
        system->library = nullptr;
        return nullptr;
    }
    return std::unique_ptr<FontSurface>(new FontSurface(width, height, std::move(system)));
}

uint32_t FontSurface::GetPixel(int32_t x, int32_t y) const
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) return 0;
    const uint32_t c = m_pixels[static_cast<size_t>(m_width) * y + x];
    // The coverage goes into all three channels: 0x80 reads back as 0x00808080.
    return c | (c << 8) | (c << 16);
}

void FontSurface::Clear()
{
    std::fill(m_pixels.begin(), m_pixels.end(), uint8_t{0});
}

// --- Font ---------------------------------------------------------------------------------

std::unique_ptr<Font> Font::Create(FontSurface& surface, const char* faceName, int32_t height, int32_t weight)
{
    FontSurface::System& system = *surface.GetSystem();
    FcPattern* pattern = FcPatternCreate();
    if (pattern == nullptr) return nullptr;
    if (faceName && faceName[0]) FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(faceName));
    if (weight >= kWeightBold) FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_BOLD);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // Both substitutions must come before the match: they fill in the configuration's aliases and
    // the defaults for whatever the pattern leaves open.
    FcConfigSubstitute(system.config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(system.config, pattern, &result);
    FcPatternDestroy(pattern);
    if (match == nullptr) return nullptr;
    FcChar8* file = nullptr;
    int index = 0;
    std::string path;
    // The strings belong to `match`, so path and family names are copied before it is destroyed.
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file) path = reinterpret_cast<char*>(file);
    if (FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
    std::vector<std::string> families;
    FcChar8* family = nullptr;
    for (int n = 0; FcPatternGetString(match, FC_FAMILY, n, &family) == FcResultMatch; ++n)
        if (family) families.emplace_back(reinterpret_cast<char*>(family));
    FcPatternDestroy(match);
    if (path.empty()) return nullptr;

    std::unique_ptr<Font> font(new Font());
    font->m_face = std::make_unique<Face>();
    font->m_face->system = surface.GetSystem();
    // A failed open must leave the handle null, or ~Face would try to close it.
    if (FT_New_Face(system.library, path.c_str(), index, &font->m_face->handle) != 0) {
        font->m_face->handle = nullptr;
        return nullptr;
    }
    FT_Face face = font->m_face->handle;
    // A positive height is the cell (ascender to descender), as GDI takes
    // it; a negative one the em size.
    const int32_t pixels = height == 0 ? kDefaultCellHeight : std::abs(height);
    FT_Size_RequestRec request{};
    request.type = height >= 0 ? FT_SIZE_REQUEST_TYPE_CELL : FT_SIZE_REQUEST_TYPE_NOMINAL;
    // FreeType sizes are in 1/64 pixel: 16 pixels are requested as 1024. With the resolutions left
    // at zero the value counts as pixels, not points.
    request.height = FT_Long(pixels) * 64;
    if (FT_Request_Size(face, &request) != 0) return nullptr;
    const FT_Size_Metrics& metrics = face->size->metrics;
    const auto ascent = static_cast<int32_t>(metrics.ascender >> 6);
    if (height >= 0) {
        font->m_height = pixels;
        // Some faces round to an ascent above the requested cell; the baseline is held inside it,
        // so 17 in a cell of 16 becomes 16.
        font->m_ascent = std::min(ascent, pixels);
    } else {
        // The descender is negative below the baseline, so subtracting adds it: 832 and -192 give
        // 1024, or 16 pixels.
        font->m_height = static_cast<int32_t>((metrics.ascender - metrics.descender) >> 6);
        font->m_ascent = ascent;
    }
    font->m_file = std::move(path);
    font->m_families = std::move(families);
    return font;
}

// Defined here because the unique_ptr needs the complete Face to delete it.
Font::~Font() = default;

bool Font::GetCharWidth(char16_t character, int32_t& width) const
{
    FT_Face face = m_face->handle;
    if (FT_Load_Char(face, character, FT_LOAD_DEFAULT) != 0) return false;
    // Adding half a pixel rounds to the nearest: an advance of 620/64 gives 652 >> 6 = 10.
    width = static_cast<int32_t>((face->glyph->advance.x + 32) >> 6);
    return true;
}

bool Font::TextOut(FontSurface& surface, char16_t character) const
{
    // Cleared before the load, so a glyph that fails leaves a black surface, not the previous
    // character.
    surface.Clear();
    FT_Face face = m_face->handle;
    if (FT_Load_Char(face, character, FT_LOAD_DEFAULT | FT_LOAD_RENDER) != 0) return false;
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY && bitmap.pixel_mode != FT_PIXEL_MODE_MONO) return false;
    // The cell's top at y 0: the baseline lies the ascent below it.
    for (int32_t row = 0; row < static_cast<int32_t>(bitmap.rows); ++row) {
        // bitmap_top counts upwards from the baseline: with ascent 13 and top 10 the first row
        // lands on y 3.
        const int32_t y = m_ascent - slot->bitmap_top + row;
        if (y < 0 || y >= surface.GetHeight()) continue;
        const unsigned char* source = bitmap.buffer + static_cast<ptrdiff_t>(bitmap.pitch) * row;
        uint8_t* line = surface.Row(y);
        for (int32_t i = 0; i < static_cast<int32_t>(bitmap.width); ++i) {
            const int32_t x = slot->bitmap_left + i;
            if (x < 0 || x >= surface.GetWidth()) continue;
            // One-bit bitmaps are packed with the leftmost pixel in the highest bit: column 10 is
            // bit 5 of byte 1, widened to 0 or 255.
            const uint8_t c =
                bitmap.pixel_mode == FT_PIXEL_MODE_GRAY ? source[i] : ((source[i / 8] >> (7 - i % 8)) & 1 ? 255 : 0);
            line[x] = std::max(line[x], c);
        }
    }
    return true;
}

} // namespace Win
