// Team colour chunks from saved games and game descriptions, and the lobby
// payload. The first byte picks the reader; the rest is its input.
#include <cstddef>
#include <cstdint>

#include "Engine/Debug/Debug.h"
#include "Engine/File/ByteStream.h"
#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Engine/File/RamStream.h"
#include "Src/GameSetup/TeamColour.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool fatalThrows = (db::SetFatalThrows(true), true);
    (void)fatalThrows;
    if (size == 0) return 0;
    RamStream stream(data + 1, size - 1);
    ByteStreamAdapter adapter(stream);
    try {
        Chunky chunky(adapter);
        switch (data[0] % 4) {
        case 0: (void)TeamColour::ReadUserChoiceChunk(chunky); break;
        case 1: (void)TeamColour::ReadBadgeChunk(chunky); break;
        case 2: (void)TeamColour::ReadBannerChunk(chunky); break;
        default: {
            TeamColour::UnitCustomization customization;
            TeamColour::ReadUnitCustomization(adapter, customization);
        }
        }
    } catch (const ByteStream::Exception&) {
    } catch (const Chunky::Exception&) {}
    return 0;
}
