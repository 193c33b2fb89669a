// Writes the front end's sample pictures through the image writers.
// Usage:
//   MakeSampleUIArt <engine data folder>      (e.g. Data/Engine/Data)
// writes into <engine data folder>/art/ui/textures/:
//   title_emberfall.tga   the main menu's title banner (the game's own title
//                         art, shown when the mod names none): a red band
//                         between gold stripes with "EMBERFALL: GRAVETIDE"
//                         across it in gold capitals on a dark shadow;
//   colour_spectrum.tga   the army painter's hue and saturation spectrum at
//                         full value: hue 0 at the left edge to 1535 at the
//                         right, saturation 255 at the top to 0 at the
//                         bottom, in the painter's own integer colour model
//                         (the form tints it grey by the value);
//   colour_value.tga      the painter's value bar: white at the top to
//                         black at the bottom.
// The letters are a small block alphabet of our own, so every run writes the
// same bytes on any machine.
#include "Cross/RenderAnim/Image.h"
#include "Cross/RenderAnim/ImageFile.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "Src/FrontEnd/UIFrontEnd/Forms/UnitCustomizationForm.h"

namespace {

struct Rgb {
    uint8_t r, g, b;
};

MathPrim::Colour Pixel(Rgb c)
{
    MathPrim::Colour p;
    p.r = c.r;
    p.g = c.g;
    p.b = c.b;
    p.a = 255;
    return p;
}

bool WriteImage(const ImageRGBA32& image, const std::filesystem::path& path)
{
    if (WriteTGA(image, path.string().c_str())) return true;
    std::fprintf(stderr, "cannot write %s\n", path.string().c_str());
    return false;
}

void FillRows(ImageRGBA32& image, uint32_t top, uint32_t bottom, Rgb colour)
{
    for (uint32_t y = top; y < bottom && y < image.GetHeight(); ++y) {
        for (uint32_t x = 0; x < image.GetWidth(); ++x) image.At(x, y) = Pixel(colour);
    }
}

// Five columns by seven rows a letter, the top row first, the leftmost
// column in the highest of the five bits.
struct Letter {
    char c;
    uint8_t rows[7];
};
constexpr Letter kLetters[] = {
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}}, {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'D', {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E}}, {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}},
    {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}}, {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}}, {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}}, {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}}, {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {':', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}}, {' ', {0, 0, 0, 0, 0, 0, 0}},
};
constexpr uint32_t kLetterColumns = 5;
constexpr uint32_t kLetterRows = 7;

const Letter* FindLetter(char c)
{
    for (const Letter& letter : kLetters) {
        if (letter.c == c) return &letter;
    }
    return nullptr;
}

// Each letter cell `scale` pixels a dot with one empty column after it.
uint32_t TextWidth(std::string_view text, uint32_t scale)
{
    return text.empty() ? 0 : static_cast<uint32_t>(text.size()) * (kLetterColumns + 1) * scale - scale;
}

void DrawText(ImageRGBA32& image, std::string_view text, uint32_t left, uint32_t top, uint32_t scale, Rgb colour)
{
    for (size_t i = 0; i < text.size(); ++i) {
        const Letter* letter = FindLetter(text[i]);
        if (letter == nullptr) continue;
        const uint32_t cellLeft = left + static_cast<uint32_t>(i) * (kLetterColumns + 1) * scale;
        for (uint32_t row = 0; row < kLetterRows; ++row) {
            for (uint32_t column = 0; column < kLetterColumns; ++column) {
                if ((letter->rows[row] & (0x10u >> column)) == 0) continue;
                for (uint32_t dy = 0; dy < scale; ++dy) {
                    for (uint32_t dx = 0; dx < scale; ++dx) {
                        const uint32_t x = cellLeft + column * scale + dx;
                        const uint32_t y = top + row * scale + dy;
                        if (x < image.GetWidth() && y < image.GetHeight()) image.At(x, y) = Pixel(colour);
                    }
                }
            }
        }
    }
}

bool WriteTitle(const std::filesystem::path& folder)
{
    constexpr uint32_t kWidth = 512, kHeight = 128;
    constexpr Rgb kBackground{16, 20, 28}, kBand{120, 40, 20}, kGold{220, 170, 90}, kInk{240, 204, 120},
        kShadow{40, 12, 6};
    ImageRGBA32 title;
    title.Create(kWidth, kHeight, true);
    FillRows(title, 0, kHeight, kBackground);
    FillRows(title, 24, 32, kGold);
    FillRows(title, 32, 96, kBand);
    FillRows(title, 96, 104, kGold);
    constexpr std::string_view kTitle = "EMBERFALL: GRAVETIDE";
    constexpr uint32_t kScale = 4;
    const uint32_t left = (kWidth - TextWidth(kTitle, kScale)) / 2;
    const uint32_t top = 32 + (64 - kLetterRows * kScale) / 2;
    DrawText(title, kTitle, left + 2, top + 2, kScale, kShadow);
    DrawText(title, kTitle, left, top, kScale, kInk);
    return WriteImage(title, folder / "title_emberfall.tga");
}

bool WriteSpectrum(const std::filesystem::path& folder)
{
    constexpr uint32_t kWidth = 384, kHeight = 128;
    ImageRGBA32 spectrum;
    spectrum.Create(kWidth, kHeight, true);
    for (uint32_t y = 0; y < kHeight; ++y) {
        const auto saturation = static_cast<int32_t>(255 - y * 255 / (kHeight - 1));
        for (uint32_t x = 0; x < kWidth; ++x) {
            const auto hue = static_cast<int32_t>(x * 1535 / (kWidth - 1));
            // The painter's own colour model, so the picture shows what a click picks.
            const PainterRgb c = HsvToRgb(hue, saturation, 255);
            spectrum.At(x, y) =
                Pixel({static_cast<uint8_t>(c.red), static_cast<uint8_t>(c.green), static_cast<uint8_t>(c.blue)});
        }
    }
    constexpr uint32_t kBarWidth = 16;
    ImageRGBA32 value;
    value.Create(kBarWidth, kHeight, true);
    for (uint32_t y = 0; y < kHeight; ++y) {
        const auto grey = static_cast<uint8_t>(255 - y * 255 / (kHeight - 1));
        for (uint32_t x = 0; x < kBarWidth; ++x) value.At(x, y) = Pixel({grey, grey, grey});
    }
    return WriteImage(spectrum, folder / "colour_spectrum.tga") && WriteImage(value, folder / "colour_value.tga");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: MakeSampleUIArt <engine data folder>\n");
        return 2;
    }
    const std::filesystem::path folder = std::filesystem::path(argv[1]) / "art" / "ui" / "textures";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        std::fprintf(stderr, "cannot make %s: %s\n", folder.string().c_str(), error.message().c_str());
        return 1;
    }
    return WriteTitle(folder) && WriteSpectrum(folder) ? 0 : 1;
}
