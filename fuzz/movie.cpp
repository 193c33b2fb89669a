// Movies (Engine/Movie/Divx.h): opens the bytes as a movie file, reads its
// content information and decodes the first and the last frame. A broken
// file fails the open or a call with an error code; nothing may throw.
#include "Engine/Debug/Debug.h"
#include "Engine/Movie/Divx.h"
#include "fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    db::SetFatalThrows(true);
    const fuzz::TempFolder folder;
    const std::string path = folder.WriteFile("movie.mov", data, size);
    const DivxHandle handle = OpenDivxFile(path.c_str());
    if (handle == 0) {
        return 0;
    }
    DivxContentInfo info{};
    // Decoding a frame of the largest size allowed takes long; the fuzzer
    // learns nothing more from it than from a small one.
    constexpr uint64_t kMaxPixels = uint64_t(1) << 20;
    if (DivxGetContentInfo(handle, &info) == 0 && uint64_t(info.width) * info.height <= kMaxPixels) {
        std::vector<uint32_t> pixels(size_t(info.width) * info.height);
        DivxModeSet(handle, 1);
        DivxSetOutputVideoFormat(handle, 4);
        DivxSetVideoBuffer(handle, pixels.data());
        uint32_t frame = 0;
        for (int64_t milliseconds : {int64_t(0), INT64_MAX}) {
            if (DivxGotoFrameEx(handle, milliseconds, &frame) == 0) {
                DivxDoFrame(handle);
            }
        }
    }
    CloseDivxFile(handle);
    return 0;
}
