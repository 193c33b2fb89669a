// DDS files (Cross/RenderAnim/ImageFile.h): the bytes read whole and with
// leading mip levels dropped; a picture read is written back as a DDS.
// Readers never throw: an exception, a fatal report, a crash or a leak is a
// finding.
#include "Cross/RenderAnim/Image.h"
#include "Cross/RenderAnim/ImageFile.h"
#include "Engine/Debug/Debug.h"
#include "Engine/File/RamStream.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    db::SetFatalThrows(true);
    for (int32_t drop : {0, 2, 40}) {
        auto stream = RamStream::CreateView(data, size);
        int32_t hint = 0;
        std::unique_ptr<Image> image = ReadDDS(hint, *stream, "fuzz.dds", drop);
        if (image) {
            RamStream out;
            WriteDDS(*image, out, "fuzz.dds");
        }
    }
    return 0;
}
