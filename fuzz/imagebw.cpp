// ".bw" (SGI) files (Cross/RenderAnim/ImageFile.h): a 512-byte big-endian
// header and luminance bytes. Readers never throw: an exception, a fatal
// report, a crash or a leak is a finding.
#include "Cross/RenderAnim/Image.h"
#include "Cross/RenderAnim/ImageFile.h"
#include "Engine/Debug/Debug.h"
#include "Engine/File/RamStream.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    db::SetFatalThrows(true);
    auto stream = RamStream::CreateView(data, size);
    int32_t hint = 0;
    ReadBW(hint, *stream, "fuzz.bw");
    return 0;
}
