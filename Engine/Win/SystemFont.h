#pragma once
// The system's fonts as the font code needs them of GDI: a font chosen by
// face name, cell height and weight; its line height in pixels; the advance
// of one character; and an anti-aliased coverage image of one character
// drawn at the origin of an off-screen surface (white on black, so any
// channel of a pixel is its coverage).
//
// Realised with fontconfig (which installed face best matches a name and
// weight; as on Windows, an unknown name still gets a face, the system's
// default one) and FreeType (sizes and rasterising). A character the face
// has no glyph for measures and draws as the face's missing-glyph shape, as
// GDI draws it. The screen has 96 dots per inch.
//
// A FontSurface is what a memory device context with its bitmap is: fonts
// are made on it (and keep the font libraries they need after it goes). Reports failures by
// result only. One thread at a time per surface.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Win {

// GetDeviceCaps(LOGPIXELSY) of the screen.
int32_t GetScreenLogPixelsY();

class FontSurface {
public:
    struct System; // the font libraries' state

    // A surface of that size with every pixel black; null when the font
    // libraries cannot be started.
    static std::unique_ptr<FontSurface> Create(int32_t width, int32_t height);
    ~FontSurface();
    FontSurface(const FontSurface&) = delete;
    FontSurface& operator=(const FontSurface&) = delete;

    int32_t GetWidth() const { return m_width; }
    int32_t GetHeight() const { return m_height; }
    // GetPixel's colour (0x00BBGGRR); black outside the surface.
    uint32_t GetPixel(int32_t x, int32_t y) const;
    void Clear();

    const std::shared_ptr<System>& GetSystem() const { return m_system; }
    uint8_t* Row(int32_t y) { return m_pixels.data() + static_cast<size_t>(m_width) * y; }

private:
    FontSurface(int32_t width, int32_t height, std::shared_ptr<System> system);

    int32_t m_width;
    int32_t m_height;
    std::vector<uint8_t> m_pixels;    // coverage, row by row
    std::shared_ptr<System> m_system; // shared with its fonts
};

class Font {
public:
    struct Face;
    static constexpr int32_t kWeightDontCare = 0;
    static constexpr int32_t kWeightBold = 700;

    // CreateFontA: `height` > 0 is the cell height in pixels (line height),
    // < 0 the character height, 0 the default cell of 16 pixels; weight 700
    // asks for a bold face, 0 for any. Null when no face can be opened.
    static std::unique_ptr<Font> Create(FontSurface& surface, const char* faceName, int32_t height, int32_t weight);
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // tmHeight and tmAscent.
    int32_t GetHeight() const { return m_height; }
    int32_t GetAscent() const { return m_ascent; }
    // The font file fontconfig chose.
    const std::string& GetFileName() const { return m_file; }
    // The family names of the face chosen (a face may have several, one a
    // language): a caller tells by them whether it got the face it named.
    const std::vector<std::string>& GetFamilyNames() const { return m_families; }

    // GetCharWidthW of one character, in pixels; false when its glyph
    // cannot be loaded.
    bool GetCharWidth(char16_t character, int32_t& width) const;
    // TextOutW of the character and a space at (0, 0), top-left aligned:
    // the surface is cleared and the character drawn in white, clipped to
    // the surface. False when the glyph cannot be rendered.
    bool TextOut(FontSurface& surface, char16_t character) const;

private:
    Font() = default;

    std::unique_ptr<Face> m_face;
    int32_t m_height = 0;
    int32_t m_ascent = 0;
    std::string m_file;
    std::vector<std::string> m_families;
};

} // namespace Win
