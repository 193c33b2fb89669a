// Images in chunked files: the bytes as a chunked file holding an IMAG chunk
// of any image type, read whole and with leading levels dropped, and as a
// standalone IPAL palette image (Cross/RenderAnim/ImageChunk.h). Broken
// input may throw Chunky::Exception or ByteStream::Exception; anything else
// (a fatal report, a crash, a leak) is a finding.
#include "Cross/RenderAnim/Image.h"
#include "Cross/RenderAnim/ImageChunk.h"
#include "Engine/Debug/Debug.h"
#include "Engine/File/ByteStream.h"
#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Engine/File/RamStream.h"

#include <cstddef>
#include <cstdint>

namespace {

template <class Read>
void ReadGuarded(const uint8_t* data, size_t size, Read read)
{
    auto stream = RamStream::CreateView(data, size);
    ByteStreamAdapter adapter(*stream);
    try {
        Chunky chunky(adapter);
        read(chunky);
    } catch (const Chunky::Exception&) {
    } catch (const ByteStream::Exception&) {}
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    db::SetFatalThrows(true);
    ReadGuarded(data, size, [](Chunky& chunky) { ReadImageChunk(chunky, 0); });
    ReadGuarded(data, size, [](Chunky& chunky) { ReadImageChunk(chunky, 2); });
    ReadGuarded(data, size, [](Chunky& chunky) { ReadPalettedImageChunk(chunky, IMAGETYPE_PAL8); });
    return 0;
}
