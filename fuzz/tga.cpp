// Images: the bytes as a TGA file (Cross/RenderAnim/Image.h, refused with a
// reason when broken), then as a chunked file holding an IMAG chunk
// (Cross/RenderAnim/ImageChunk.h, which may throw Chunky::Exception or
// ByteStream::Exception).
#include "Cross/RenderAnim/Image.h"
#include "Cross/RenderAnim/ImageChunk.h"
#include "Engine/Debug/Debug.h"
#include "Engine/File/ByteStream.h"
#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Engine/File/RamStream.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    db::SetFatalThrows(true);
    std::string reason;
    ReadTgaImage(data, size, &reason);

    auto stream = RamStream::CreateView(data, size);
    ByteStreamAdapter adapter(*stream);
    try {
        Chunky chunky(adapter);
        ReadImageChunk(chunky, 1);
    } catch (const Chunky::Exception&) {
    } catch (const ByteStream::Exception&) {}
    return 0;
}
