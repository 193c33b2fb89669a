// Images: the bytes as a TGA in memory (ReadTgaImage, refused with a
// reason when broken) and as a TGA file (ReadTGA, written back with
// WriteTGA when read; Cross/RenderAnim/ImageFile.h), then as a chunked
// file holding an IMAG chunk (Cross/RenderAnim/ImageChunk.h, which may
// throw Chunky::Exception or ByteStream::Exception).
#include "Cross/RenderAnim/Image.h"
#include "Cross/RenderAnim/ImageFile.h"
#include "Cross/RenderAnim/ImageChunk.h"
#include "Engine/Debug/Debug.h"
#include "Engine/File/ByteStream.h"
#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Engine/File/RamStream.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    db::SetFatalThrows(true);
    std::string reason;
    ReadTgaImage(data, size, &reason);
    {
        auto file = RamStream::CreateView(data, size);
        int32_t hint = 0;
        std::unique_ptr<Image> image = ReadTGA(hint, *file, "fuzz.tga");
        if (image) {
            RamStream out;
            WriteTGA(*image, out, "fuzz.tga");
        }
    }

    auto stream = RamStream::CreateView(data, size);
    ByteStreamAdapter adapter(*stream);
    try {
        Chunky chunky(adapter);
        ReadImageChunk(chunky, 1);
    } catch (const Chunky::Exception&) {
    } catch (const ByteStream::Exception&) {}
    return 0;
}
