// Typeface definitions (".fnt", Cross/Font/FontDB.h) as the font database
// reads them: the bytes are the file "Font/fuzz.fnt" of a data folder of this
// process, run through the sandboxed data loader and handed to the factory
// its `type` names (system faces, or FreeType over "sans.ttf" beside it: a
// copy of the face the system gives for "DejaVu Sans", when there is one).
// A typeface that loads lays out, measures and draws a text on the null
// device and is loaded again. Nothing may throw, crash, or take memory or
// time out of proportion to a font.
#include "Cross/Font/FontDB.h"
#include "Cross/Font/FontRender.h"
#include "Cross/Font/FontTypefaceFactory.h"
#include "Cross/RenderAnim/TextFormat.h"
#include "Cross/Vantix/Common/Vantix.h"
#include "Engine/Debug/Debug.h"
#include "Engine/File/FilePath.h"
#include "Engine/Plat/Window.h"
#include "Engine/Util/Inventory.h"
#include "Engine/Win/SystemFont.h"
#include "fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <system_error>

namespace {

struct TypefaceDataFolder {
    fuzz::TempFolder temp;
    TypefaceDataFolder()
    {
        std::filesystem::create_directories(temp.Path() / "Font");
        if (std::unique_ptr<Win::FontSurface> surface = Win::FontSurface::Create(100, 100)) {
            std::unique_ptr<Win::Font> font =
                Win::Font::Create(*surface, "DejaVu Sans", 16, Win::Font::kWeightDontCare);
            std::error_code ignored;
            if (font) std::filesystem::copy_file(font->GetFileName(), temp.Path() / "Font" / "sans.ttf", ignored);
        }
        FilePath::AddAlias("data", "fuzztypeface", 100,
                           FilePathHD::Create(temp.Path().string().c_str(), FilePath::Mode_Read));
        Inv::Warehouse::Setup();
        Plat::Window::SetWindowSize(0, 0, 1024, 768);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    db::SetFatalThrows(true);
    if (!vxGetDevice()) {
        vx::DriverDesc null;
        null.name = "Null";
        vxOpenDevice(&null);
    }
    static TypefaceDataFolder folder;
    folder.temp.WriteFile("Font/fuzz.fnt", data, size);

    FontDB fonts;
    fonts.SetRenderer(std::make_unique<FontRenderImp>());
    fonts.RegisterFactory(std::make_unique<FontTypefaceFactoryWin>());
    fonts.RegisterFactory(std::make_unique<FontTypefaceFactoryFT2>());
    if (!fonts.LoadTypefaceFile("Data:Font/fuzz.fnt")) return 0;

    TextFormat format;
    format.SetFontName("fuzz");
    format.right = 0.5f;
    format.bottom = 0.5f;
    format.wrapMode = 1;
    const char16_t text[] = u"Gravetide \u00e9\u4e2d\t?\r\nline two";
    fonts.MeasureText(text, format);
    fonts.CountLines(text, format);
    fonts.BeginRender();
    fonts.RenderText(text, format);
    fonts.EndRender();
    fonts.ReloadTypefaces();
    return 0;
}
