#pragma once
// The movie library: frame-controlled decoding of movie files into a
// caller's pixel buffer.
//
// Movie file format (our own), little-endian:
//   char[4] "MOV0" | u32 width | u32 height | f64 frames per second |
//   u32 frame count | frames: width*height u32 pixels (0xAARRGGBB) each
// The frame payload is optional: a file that ends after the header decodes
// to generated frames (a gradient that depends on the frame number), so
// small sample movies need no pixel data; such a movie's frame may have at
// most 4096x4096 pixels. A payload that is present must be complete.
// MovieFile::Write makes such files.
//
// Every call returns 0 on success and a non-zero value on failure; a failed
// call leaves an error that DivxGetLastError reports, per handle (and for
// handle 0, the library's last error). Handles are 32-bit, 0 never valid.
// Main thread only.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using DivxHandle = uint32_t;

// Error codes (DivxGetLastError).
namespace DivxError {
inline constexpr int32_t None = 1000;
inline constexpr int32_t FileNotFound = 1001;
inline constexpr int32_t BadFormat = 1002;
inline constexpr int32_t BadHandle = 1003;
inline constexpr int32_t BadArgument = 1004;
inline constexpr int32_t NoVideoBuffer = 1005;
inline constexpr int32_t NotSupported = 1006;
} // namespace DivxError

// The content information record: 56 bytes, of which width (u32 @0),
// height (u32 @4), frames per second (f64 @8) and frame count (u32 @16)
// are filled; the rest is zero.
inline constexpr size_t kDivxContentInfoSize = 56;
struct DivxContentInfo {
    uint32_t width;
    uint32_t height;
    double framesPerSecond;
    uint32_t frameCount;
    uint8_t reserved[kDivxContentInfoSize - 20];
};
static_assert(sizeof(DivxContentInfo) == kDivxContentInfoSize);

// Sizes of the decoder's internal buffers (audio buffers, video buffers,
// bytes each). All must be positive.
int32_t DivxSetNumAudVidBuffers(int32_t audioBuffers, int32_t videoBuffers, int32_t bufferBytes);

// Opens a movie by operating-system path; 0 when it cannot be opened or
// read (the library's last error says why).
DivxHandle OpenDivxFile(const char* path);
int32_t CloseDivxFile(DivxHandle handle);

int32_t DivxGetContentInfo(DivxHandle handle, DivxContentInfo* info);
// Mode 1: frame-controlled (the only one supported).
int32_t DivxModeSet(DivxHandle handle, int32_t mode);
// Format 4: 32-bit ARGB (the only one supported).
int32_t DivxSetOutputVideoFormat(DivxHandle handle, int32_t format);
// A callback of 0 means blocking decoding (the only one supported).
int32_t DivxSetCallBackFn(DivxHandle handle, void* callback);
// The caller's buffer of width*height 32-bit pixels; not owned, must live
// until the handle is closed or another buffer is set.
int32_t DivxSetVideoBuffer(DivxHandle handle, uint32_t* pixels);
// Where decoded audio would go (none: null). Recorded only: the movies
// carry no audio; a separate sound plays beside them.
int32_t DivxSetAudioBuffer(DivxHandle handle, void* buffer);
// Seeks to the frame showing at `milliseconds` (clamped to the last frame)
// and reports it.
int32_t DivxGotoFrameEx(DivxHandle handle, int64_t milliseconds, uint32_t* frame);
// Decodes the current frame into the video buffer.
int32_t DivxDoFrame(DivxHandle handle);

// The last error of a handle (0: of the library) and a detail value;
// code DivxError::None when there was none. Reading does not clear it.
int32_t DivxGetLastError(DivxHandle handle, int32_t* code, int32_t* data);
// The error's text, cut to fit `size` bytes with the terminator.
int32_t DivxFormatErrorMessage(int32_t code, char* buffer, int32_t size);

// Writes movie files of the format above (tools, tests). frames may be
// empty (generated frames) or hold frameCount*width*height pixels.
namespace MovieFile {
bool Write(const std::string& path, uint32_t width, uint32_t height, double framesPerSecond, uint32_t frameCount,
           const std::vector<uint32_t>& frames);
// The pixel a frame without payload has at (x, y).
uint32_t GeneratedPixel(uint32_t frame, uint32_t x, uint32_t y);
} // namespace MovieFile
