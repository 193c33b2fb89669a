// Text: laying out and drawing a 10 KiB paragraph through the font database
// (FreeType typeface, glyphs already cached, wrapped in a box as wide as
// the window, drawn through the font renderer on the null device), paired
// with FreeType's own per-character work over the same text: the glyph
// index, loading the glyph and summing the advances (what any text drawn
// with FreeType has to do at the least, without keeping glyphs).
//
//   vs_freetype = FreeType time / our time (0.5 is twice FreeType's time).
//
// The typeface is DejaVu Sans (fonts-dejavu-core) at size 12, found through
// fontconfig; the benchmark reports an error when it is missing.
#include "PairedBench.h"

#include "Cross/Font/FontDB.h"
#include "Cross/Font/FontRender.h"
#include "Cross/Font/FontTypefaceFactory.h"
#include "Cross/Font/TextLayout.h"
#include "Cross/RenderAnim/TextFormat.h"
#include "Cross/Vantix/Common/Vantix.h"
#include "Engine/File/FilePath.h"
#include "Engine/Plat/Window.h"
#include "Engine/Util/Inventory.h"
#include "Engine/Win/SystemFont.h"

#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace {

constexpr size_t kParagraphBytes = 10 * 1024;
constexpr int kTypefaceSize = 12;

std::u16string Paragraph()
{
    const std::u16string sentence = u"The quick brown fox jumps over the lazy dog, 0123456789 times (again)! ";
    std::u16string text;
    while (text.size() * sizeof(char16_t) < kParagraphBytes) text += sentence;
    text.resize(kParagraphBytes / sizeof(char16_t));
    return text;
}

std::string DejaVuSans()
{
    std::unique_ptr<Win::FontSurface> surface = Win::FontSurface::Create(100, 100);
    if (!surface) return {};
    std::unique_ptr<Win::Font> font = Win::Font::Create(*surface, "DejaVu Sans", 16, Win::Font::kWeightDontCare);
    return font ? font->GetFileName() : std::string();
}

void BM_FontParagraph(benchmark::State& state)
{
    const std::string fontFile = DejaVuSans();
    if (fontFile.empty()) {
        state.SkipWithError("DejaVu Sans is not installed");
        return;
    }
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("gravetide-fontbench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder / "Font");
    std::filesystem::remove(folder / "Font" / "sans.ttf");
    std::filesystem::create_symlink(fontFile, folder / "Font" / "sans.ttf");
    std::ofstream(folder / "Font" / "Bench.fnt")
        << "font = { type = 'FreeType2', file = 'sans.ttf', sizeDefault = " << kTypefaceSize << " }\n";

    vx::DriverDesc nullDriver;
    nullDriver.name = "Null";
    vxOpenDevice(&nullDriver);
    vxBeginScene();
    Plat::Window::SetWindowSize(0, 0, 1024, 768);
    FilePath::AddAlias("data", "fontbench", 100, FilePathHD::Create(folder.c_str(), 1));
    Inv::Warehouse::Setup();
    FontDB::Create();
    FontDB& fonts = *FontDB::Instance();
    fonts.SetRenderer(std::make_unique<FontRenderImp>());
    fonts.RegisterFactory(std::make_unique<FontTypefaceFactoryFT2>());
    const bool loaded = fonts.LoadTypefaceFile("Data:Font/Bench.fnt");

    FT_Library library = nullptr;
    FT_Face face = nullptr;
    FT_Init_FreeType(&library);
    const bool referenceReady = library && FT_New_Face(library, fontFile.c_str(), 0, &face) == 0 &&
                                FT_Set_Char_Size(face, 0, kTypefaceSize * 4608 / 96, 72, 72) == 0;

    const std::u16string text = Paragraph();
    TextFormat format;
    format.SetFontName("Bench");
    format.right = 1.0f;
    format.bottom = 1000.0f; // every line inside the box: every glyph drawn
    format.wrapMode = 1;
    auto ours = [&] {
        fonts.BeginRender();
        fonts.RenderText(text.c_str(), format);
        fonts.EndRender();
    };
    auto reference = [&] {
        FT_Pos advance = 0;
        for (char16_t c : text) {
            if (FT_Load_Glyph(face, FT_Get_Char_Index(face, c), FT_LOAD_DEFAULT) == 0)
                advance += face->glyph->advance.x;
        }
        benchmark::DoNotOptimize(advance);
    };
    if (!loaded || !referenceReady) {
        state.SkipWithError("the typeface did not load");
    } else {
        ours(); // every glyph rasterised and cached before timing
        benchpair::RunPaired(state, "vs_freetype", static_cast<int64_t>(kParagraphBytes), ours, reference);
        state.counters["lines"] = fonts.GetPreparedText().GetLines().size();
    }

    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
    FontDB::Destroy();
    Inv::Warehouse::Shutdown();
    FilePath::RemoveAlias("data", "fontbench");
    vxEndScene();
    vxDestroyDevice();
    vxResetState();
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_FontParagraph)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
