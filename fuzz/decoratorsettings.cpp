// Decorator settings files ("Data:Art\UI\InGameUI.lua", simvis/Decorator.h):
// the bytes are the settings file of a data folder of this process, read
// by the decorator handler's reader through the sandboxed data loader under
// the name the handler gives it. Texture names in it resolve in the same
// folder, which holds one small icon ("icon.tga"), loaded as a texture of
// the null device. A broken file is refused;
// colours out of range are held to a byte. Nothing may throw, crash or
// convert a number that no integer holds.
#include "Cross/RenderAnim/Image.h"
#include "Cross/RenderAnim/ImageFile.h"
#include "Cross/Vantix/Common/Vantix.h"
#include "Engine/Debug/Debug.h"
#include "Engine/File/FilePath.h"
#include "fuzz/FuzzSupport.h"
#include "simvis/Decorator.h"
#include "simvis/ObjectHandlers.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace {

struct SettingsFolder {
    fuzz::TempFolder temp;
    SettingsFolder()
    {
        // The icons become textures on the null device.
        if (!vxGetDevice()) {
            vx::DriverDesc null;
            null.name = "Null";
            vxOpenDevice(&null);
        }
        std::filesystem::create_directories(temp.Path() / "Art" / "UI");
        FilePath::AddAlias("data", "fuzzdecorators", 100,
                           FilePathHD::Create(temp.Path().string().c_str(), FilePath::Mode_ReadWrite));
        ImageRGB888 icon;
        icon.Create(4, 4, true);
        SaveImageFile((temp.Path() / "icon.tga").string().c_str(), icon);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    db::SetFatalThrows(true);
    static SettingsFolder folder;
    folder.temp.WriteFile("Art/UI/InGameUI.lua", data, size);
    DecoratorSettings settings;
    if (!LoadDecoratorSettings(settings, DecoratorHandler::kSettingsFile)) return 0;
    DecoratorSettings::ColourPair pair;
    for (int32_t index = -1; index <= static_cast<int32_t>(settings.GetColourCount()); ++index)
        settings.GetColours(index, pair);
    const Texture* first = nullptr;
    const Texture* second = nullptr;
    for (int32_t index = -1; index <= static_cast<int32_t>(settings.GetTextureCount()); ++index)
        settings.GetTextures(index, first, second);
    return 0;
}
