// JPEG files (Cross/RenderAnim/ImageFile.h) through libjpeg-turbo, loaded
// as the game loads it; a picture read is written back as a JPEG. Without
// the library the harness has nothing to do. Readers never throw: an
// exception, a fatal report, a crash or a leak is a finding.
#include "Cross/RenderAnim/Image.h"
#include "Cross/RenderAnim/ImageFile.h"
#include "Cross/RenderAnim/JpegLibrary.h"
#include "Engine/Debug/Debug.h"
#include "Engine/File/RamStream.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    db::SetFatalThrows(true);
    JpegLibrary& library = TheJpegLibrary();
    auto stream = RamStream::CreateView(data, size);
    int32_t hint = 0;
    std::unique_ptr<Image> image = ReadJPG(hint, *stream, "fuzz.jpg", library);
    // Small pictures only: encoding is slow and adds no reader coverage.
    if (image && image->GetWidth() * image->GetHeight() <= 256u * 256u) {
        RamStream out;
        WriteJPG(*image, out, library);
    }
    return 0;
}
