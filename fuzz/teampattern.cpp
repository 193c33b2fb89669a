// Team colour pattern files (".gtp", read as the game paints unit textures):
// the pattern as read, then painted, which must refuse what does not fit
// rather than read past a mask or the base picture.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "Cross/RenderAnim/Image.h"
#include "Engine/Debug/Debug.h"
#include "Engine/File/ByteStream.h"
#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Engine/File/RamStream.h"
#include "Engine/MathBox/MathBox.h"
#include "Src/GameSetup/TeamColour.h"
#include "Src/GameSetup/TeamColourPattern.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = (db::SetFatalThrows(true), MathBox::Initialize(true, MathBox::kVersion), true);
    (void)ready;
    RamStream stream(data, size);
    ByteStreamAdapter adapter(stream);
    try {
        Chunky chunky(adapter);
        std::unique_ptr<TeamColour::Pattern> pattern = TeamColour::ReadPattern(chunky);
        // Large empty pictures only cost time.
        if (pattern && uint64_t(pattern->width) * pattern->height <= (1u << 20)) {
            TeamColour::UnitCustomization customization;
            std::unique_ptr<TeamColour::Badge> badge =
                TeamColour::NewBadge(TeamColour::kBadgeWidth, TeamColour::kBadgeHeight);
            (void)TeamColour::PaintPattern(*pattern, "fuzz", customization, badge.get(), nullptr);
        }
    } catch (const ByteStream::Exception&) {
    } catch (const Chunky::Exception&) {}
    return 0;
}
