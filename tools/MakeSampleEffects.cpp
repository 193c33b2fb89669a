// Writes the effects' sample data through the image writers.
// Usage:
//   MakeSampleEffects <engine data folder>     (e.g. Data/Engine/Data)
// writes <engine data folder>/art/FX/BadTextureFx.tga: the texture an
// effect draws with when its own texture is missing, a magenta and black
// checker that stands out in any scene.
#include "Cross/RenderAnim/Image.h"
#include "Cross/RenderAnim/ImageFile.h"

#include <cstdio>
#include <filesystem>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: MakeSampleEffects <engine data folder>\n");
        return 2;
    }
    const std::filesystem::path folder = std::filesystem::path(argv[1]) / "art" / "FX";
    std::filesystem::create_directories(folder);
    constexpr uint32_t kSide = 16;
    constexpr uint32_t kSquare = 4;
    ImageRGBA32 checker;
    checker.Create(kSide, kSide, true);
    for (uint32_t y = 0; y < kSide; ++y) {
        for (uint32_t x = 0; x < kSide; ++x) {
            const bool magenta = ((x / kSquare) + (y / kSquare)) % 2 == 0;
            MathPrim::Colour& pixel = checker.At(x, y);
            pixel.r = magenta ? 255 : 0;
            pixel.g = 0;
            pixel.b = magenta ? 255 : 0;
            pixel.a = 255;
        }
    }
    const std::string path = (folder / "BadTextureFx.tga").string();
    if (!WriteTGA(checker, path.c_str())) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return 1;
    }
    return 0;
}
