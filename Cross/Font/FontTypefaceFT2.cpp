/*
 * Turns font files into glyph bitmaps with FreeType. The factory reads a definition table, finds
 * the font file beside the definition, wraps it in a FreeType stream and hands the sized face to a
 * new typeface. The typeface then works in two steps on the face's single glyph slot:
 * RasteriseGlyph renders a character and fills its metrics, and CopyGlyph moves that bitmap onto a
 * texture page. The second step must therefore follow the first before another glyph is loaded.
 * Each face shares ownership of the FreeType library, which shuts down with its last holder.
 */
#include "Cross/Font/FontTypefaceFT2.h"

#include "Cross/Font/FontTypefaceFactory.h"
#include "Cross/Font/GlyphPage.h"
#include "Cross/Vantix/Common/Vantix.h"
#include "Cross/Vantix/Common/vxRecords.h"
#include "Engine/Debug/Debug.h"
#include "Engine/File/FilePath.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Win/SystemFont.h"
#include "math/NumberParse.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>
#include <string_view>
#include <vector>

// Shared by the factory and its typefaces, so a typeface someone still
// holds after the factory went keeps what its face needs.
struct FontTypefaceFactoryFT2::Library {
    FT_Library handle = nullptr;
    ~Library()
    {
        if (handle == nullptr) return;
        if (const FT_Error error = FT_Done_FreeType(handle))
            dbTracef("FT2 -- FT2 could not shutdown. Error %d.", int(error));
    }
};

// There is no destructor for the handle: whoever holds a Face with an open handle must call
// FT_Done_Face before dropping it, while the library member is still alive.
struct FontTypefaceFT2::Face {
    std::shared_ptr<FontTypefaceFactoryFT2::Library> library;
    FT_Face handle = nullptr;
};

namespace {

constexpr int32_t kPointsPerInch26_6 = 4608; // 64 x 72
constexpr int32_t kSmallGlyphRows = 14;

// The byte stream a face reads from, handed to FreeType with the record.
unsigned long ReadStream(FT_Stream stream, unsigned long offset, unsigned char* buffer, unsigned long count)
{
    // FreeType also calls this with a count of zero to seek, where any result but 0 means failure.
    // Nothing needs doing then, as every real read seeks to its own offset first.
    if (count == 0) return 0;
    auto* bytes = static_cast<ByteStream*>(stream->descriptor.pointer);
    if (!bytes->Seek(offset)) return 0;
    // A short read is reported as no bytes at all, so FreeType sees a failure and not a partly
    // filled buffer.
    return bytes->Read(buffer, count) == count ? count : 0;
}

// The face owns the stream from FT_Open_Face on: FreeType closes it once,
// whether the open fails or the face is done.
void CloseStream(FT_Stream stream)
{
    delete static_cast<ByteStream*>(stream->descriptor.pointer);
    delete stream;
}

bool IsEnhancedMode()
{
    const vx::DisplayMode* mode = vxGetMode();
    return mode != nullptr && (mode->modeFlags & vx::MODE_ANTIALIAS) != 0;
}

} // namespace

// Lifts faint pixels of small glyphs to one level in enhanced mode. With 14 rows, 16 stays 16, 17
// and 143 both become 144, and 200 stays 200; with 15 rows nothing changes.
uint8_t FT2Coverage(uint8_t c, int32_t rows, bool enhanced)
{
    if (enhanced && rows <= kSmallGlyphRows && c >= 17 && c <= 143) return 144;
    return c;
}

// Joins the definition's folder and the font name: "fonts/ui.lua" with "latin/a.ttf" gives
// "fonts/latin/a.ttf". The output string is written only on success.
bool MakeFontFilePath(const char* definitionPath, const char* file, std::string& out)
{
    if (definitionPath == nullptr || file == nullptr || file[0] == '\0') return false;
    const std::string_view name(file);
    // Only a name inside the definition's folder: no alias or drive, no
    // root, no climbing out.
    if (name.find(':') != std::string_view::npos || name[0] == '/' || name[0] == '\\') return false;
    size_t start = 0;
    while (start <= name.size()) {
        const size_t end = name.find_first_of("/\\", start);
        const std::string_view part = name.substr(start, end == std::string_view::npos ? end : end - start);
        // Parts are compared whole, so "a..b.ttf" passes while "x/../a.ttf" is refused.
        if (part == "..") return false;
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    const std::string_view definition(definitionPath);
    // The colon counts as a separator so that a definition directly under an alias keeps it:
    // "data:ui.lua" gives the folder "data:". With no separator the folder is empty and the name
    // stands alone.
    const size_t slash = definition.find_last_of("/\\:");
    std::string joined(slash == std::string_view::npos ? std::string_view() : definition.substr(0, slash + 1));
    joined += name;
    if (joined.size() >= FilePath::kMaxPath) return false;
    out = std::move(joined);
    return true;
}

// --- The factory ----------------------------------------------------------------------------

FontTypefaceFactoryFT2::FontTypefaceFactoryFT2() : m_library(std::make_shared<Library>())
{
    if (const FT_Error error = FT_Init_FreeType(&m_library->handle)) {
        dbTracef("FT2 -- Initialization failed. Error %d.", int(error));
        // The null handle is what CreateTypeface tests to refuse every request, and it keeps the
        // destructor from shutting down a library that never started.
        m_library->handle = nullptr;
    }
}

FontTypefaceFactoryFT2::~FontTypefaceFactoryFT2() = default;

std::unique_ptr<FontTypeface> FontTypefaceFactoryFT2::CreateTypeface(const char* name, const char* path,
                                                                     LuaConfig& table)
{
    name = name ? name : "";
    path = path ? path : "";
    if (m_library->handle == nullptr) {
        dbTracef("FT2 -- Cannot create font, FT2 initialization was not successful, %s:%s", name, path);
        return nullptr;
    }
    std::string file;
    if (!table.GetString("file", file)) {
        dbTracef("FT2 -- Failed to read font attributes, %s:%s", name, path);
        return nullptr;
    }
    // The size is an integer; a number no integer holds (NaN, infinite,
    // huge) refuses the definition.
    const double chosenSize = ChooseTypefaceSize(table);
    int32_t size = 0;
    if (!TryNumberToInt(chosenSize, size)) {
        dbTracef("FT2 -- Font size out of range, %s:%s (%g)", name, path, chosenSize);
        return nullptr;
    }

    std::string fontPath;
    if (!MakeFontFilePath(path, file.c_str(), fontPath)) {
        dbTracef("FT2 -- Failed to open font file, %s:%s (%s)", name, path, file.c_str());
        return nullptr;
    }
    ByteStreamProxy bytes = FilePath::OpenStream(fontPath.c_str(), FilePath::Mode_Read);
    if (!bytes) {
        dbTracef("FT2 -- Failed to open font file, %s:%s (%s)", name, path, fontPath.c_str());
        return nullptr;
    }

    auto* stream = new FT_StreamRec();
    // The length has to be read before Detach takes the stream out of the proxy.
    stream->size = static_cast<unsigned long>(bytes->GetLength());
    stream->pos = 0;
    stream->descriptor.pointer = bytes.Detach().release();
    stream->read = &ReadStream;
    stream->close = &CloseStream;
    FT_Open_Args args{};
    args.flags = FT_OPEN_STREAM;
    args.stream = stream;
    auto face = std::make_unique<FontTypefaceFT2::Face>();
    face->library = m_library;
    // On failure FreeType has already closed the stream through CloseStream, so neither it nor the
    // face may be released again here.
    if (const FT_Error error = FT_Open_Face(m_library->handle, &args, 0, &face->handle)) {
        dbTracef("FT2 -- Failed to create typeface, %s:%s (error %d)", name, path, int(error));
        return nullptr;
    }

    const int32_t dpi = Win::GetScreenLogPixelsY();
    // The size is scaled by 72 / dpi into 26.6 units, 64 to a pixel. Size 16 at 96 dpi gives 16 *
    // 4608 / 96 = 768, which is 12 pixels. A dpi of zero or less skips the division.
    const FT_F26Dot6 charHeight = dpi > 0 ? FT_F26Dot6(size) * kPointsPerInch26_6 / dpi : 0;
    // At 72 dpi a point is exactly one pixel, so charHeight sets the pixel size directly; the
    // width of 0 tells FreeType to use the height for both.
    if (const FT_Error error = FT_Set_Char_Size(face->handle, 0, charHeight, 72, 72)) {
        dbTracef("FT2 -- Failed to set size for font file, %s:%s (error %d)", name, path, int(error));
        // The face is open by now and Face does not close itself; this call also closes the font's
        // stream.
        FT_Done_Face(face->handle);
        return nullptr;
    }
    const auto lineHeight = static_cast<uint16_t>(face->handle->size->metrics.height & 0xFFFF);
    // The line height is passed in 26.6 units but the ascent in whole pixels, 768 / 64 = 12 in the
    // example above. That ascent is the character height, not the ascender stored in the font.
    auto typeface = std::make_unique<FontTypefaceFT2>(name, path, std::move(face), lineHeight,
                                                      static_cast<int32_t>(charHeight / 64));
    typeface->ApplySpecialChars(table);
    return typeface;
}

// --- The typeface ---------------------------------------------------------------------------

FontTypefaceFT2::FontTypefaceFT2(const char* name, const char* path, std::unique_ptr<Face> face,
                                 uint16_t lineHeight26_6, int32_t ascent)
    : TextureTypeface(path), m_face(std::move(face)), m_lineHeight26_6(lineHeight26_6), m_ascent(ascent)
{
    Inv::NamedResource::SetName(name);
}

// The body runs before m_face is destroyed, so the library is still up when the face closes, even
// if this typeface is its last holder.
FontTypefaceFT2::~FontTypefaceFT2()
{
    if (m_face && m_face->handle) {
        if (const FT_Error error = FT_Done_Face(m_face->handle))
            dbTracef("FT2 -- Could not delete font %s. Erorr %d.", GetName(), int(error));
    }
}

bool FontTypefaceFT2::RasteriseGlyph(uint16_t character, FontGlyph& glyph)
{
    FT_Face face = m_face->handle;
    // Kept for CopyGlyph, so that a glyph's hinting, rendering and coverage all follow the same
    // display mode even if the mode changes between glyphs.
    m_enhanced = IsEnhancedMode();
    const FT_UInt index = FT_Get_Char_Index(face, character);
    if (const FT_Error error = FT_Load_Glyph(face, index, m_enhanced ? FT_LOAD_TARGET_LIGHT : FT_LOAD_DEFAULT)) {
        (void)error;
        dbTracef("FT2 -- Could not load glyph %d for character 0x%04x.", int(index), unsigned(character));
        return false;
    }
    FT_GlyphSlot slot = face->glyph;
    if (FT_Render_Glyph(slot, m_enhanced ? FT_RENDER_MODE_LIGHT : FT_RENDER_MODE_NORMAL) != 0) return false;
    const FT_Bitmap& bitmap = slot->bitmap;
    // Slot metrics and advances are in 26.6 units and lose their fraction here, while bitmap_left
    // and bitmap_top are already whole pixels.
    glyph.glyphWidth = static_cast<int32_t>(slot->metrics.width >> 6);
    glyph.typefaceHeight = GetHeight();
    glyph.bitmapWidth = static_cast<int32_t>(bitmap.width);
    glyph.bitmapRows = static_cast<int32_t>(bitmap.rows);
    glyph.leftBearing = slot->bitmap_left;
    glyph.topBearing = slot->bitmap_top;
    glyph.advance = static_cast<int32_t>(slot->advance.x / 64);
    glyph.verticalAdvance = static_cast<int32_t>(slot->advance.y / 64);
    glyph.xOffset = static_cast<int16_t>(slot->bitmap_left);
    // bitmap_top counts upwards from the baseline and yOffset downwards from the line top. With an
    // ascent of 12, a top of 9 gives 3, and a glyph reaching 14 above the baseline gives -2.
    glyph.yOffset = static_cast<int16_t>(m_ascent - slot->bitmap_top);
    glyph.width = static_cast<int16_t>(bitmap.width);
    glyph.height = static_cast<int16_t>(bitmap.rows);
    return true;
}

// Reads whatever the face's slot holds, so it has to come straight after RasteriseGlyph for the
// same character.
bool FontTypefaceFT2::CopyGlyph(GlyphPage& page, int32_t x, int32_t y)
{
    const FT_Bitmap& bitmap = m_face->handle->glyph->bitmap;
    const auto width = static_cast<int32_t>(bitmap.width);
    const auto rows = static_cast<int32_t>(bitmap.rows);
    // A glyph without pixels, such as a space, succeeds and leaves the page untouched.
    if (width == 0 || rows == 0) return true;
    std::vector<uint8_t> coverage(static_cast<size_t>(width) * rows);
    for (int32_t row = 0; row < rows; ++row) {
        // Source rows are pitch bytes apart, which may include padding, while the coverage rows
        // are packed at width bytes each.
        const unsigned char* source = bitmap.buffer + static_cast<ptrdiff_t>(bitmap.pitch) * row;
        uint8_t* out = coverage.data() + static_cast<size_t>(width) * row;
        if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
            for (int32_t i = 0; i < width; ++i) out[i] = FT2Coverage(source[i], rows, m_enhanced);
        } else if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) {
            // Fonts with embedded bitmaps can deliver one bit a pixel, highest bit first: pixel 10
            // is bit 5 of byte 1. Each bit becomes full or no coverage.
            for (int32_t i = 0; i < width; ++i) out[i] = (source[i / 8] >> (7 - i % 8)) & 1 ? 255 : 0;
        } else {
            // Other pixel modes, such as colour bitmaps, fail before anything is written to the
            // page.
            return false;
        }
    }
    return page.WriteCoverage(x, y, width, rows, coverage.data(), width);
}
