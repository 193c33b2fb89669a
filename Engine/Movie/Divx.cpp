/*
 * Plays a simple movie format of raw 32-bit frames behind a handle-based C-style interface.
 * OpenDivxFile checks the header and the file's length, then stores a Movie under a new handle.
 * The caller sets a video buffer, picks a frame by time with DivxGotoFrameEx and has DivxDoFrame
 * fill the buffer, either from the file or from a computed pattern when the file holds only a
 * header. Errors are recorded for the library and, where a movie is known, on that movie too.
 * MovieFile::Write produces files this reader accepts.
 */
#include "Engine/Movie/Divx.h"

#include "Engine/File/AtomicWrite.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <memory>

namespace {

// Magic, width, height, frame rate and frame count: 24 bytes. The sum counts stored bytes, not the
// size of a struct, which padding could make larger.
constexpr uint32_t kHeaderSize = 4 + 4 + 4 + 8 + 4;
// Bigger than any movie the game shows; keeps a damaged header from asking
// for an absurd buffer.
constexpr uint64_t kMaxPixelsPerFrame = 16384ull * 16384ull;
// A file that ends after its header vouches for no frame size at all: its
// frames are generated into the caller's buffer of the declared size. So a
// header-only movie is held to what a sample movie can need (a 4096x4096
// frame, 64 MiB), and a 24-byte file cannot make its reader allocate and
// fill gigabytes. A movie with pixel data must hold every frame's bytes.
constexpr uint64_t kMaxGeneratedPixelsPerFrame = 4096ull * 4096ull;

// Lets OpenDivxFile leave at any failed check without closing the file itself; once the handle
// moves into a Movie, erasing the movie closes it.
struct FileCloser {
    void operator()(FILE* f) const
    {
        if (f) std::fclose(f);
    }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// One open movie. It owns its file, but the video and audio buffers belong to the caller and are
// never freed here. After OpenDivxFile, width, height and frameCount are at least 1 and fps is
// finite and positive; the frame arithmetic relies on that.
struct Movie {
    FilePtr file;
    uint32_t width = 0;
    uint32_t height = 0;
    double fps = 0.0;
    uint32_t frameCount = 0;
    bool hasPayload = false;
    int32_t mode = 0;
    int32_t format = 0;
    bool callbackSet = false;
    uint32_t* videoBuffer = nullptr;
    void* audioBuffer = nullptr;
    uint32_t currentFrame = 0;
    int32_t errorCode = DivxError::None;
    int32_t errorData = 0;
};

// The library's one state: open movies by handle, the last error of the
// library, the buffer configuration.
struct Library {
    // Created on first use and shared by every call. No lock guards it, so two threads must not
    // call in at once.
    static Library& Get()
    {
        static Library library;
        return library;
    }
    std::map<DivxHandle, std::unique_ptr<Movie>> movies;
    // Starts at 1 because 0 means failure from OpenDivxFile and the library itself in
    // DivxGetLastError.
    DivxHandle nextHandle = 1;
    int32_t errorCode = DivxError::None;
    int32_t errorData = 0;
    int32_t audioBuffers = 0;
    int32_t videoBuffers = 0;
    int32_t bufferBytes = 0;
};

// Records the error and returns its code, so callers can write return Fail(...). The library's
// copy is always set; the movie's copy only when there is a movie.
int32_t Fail(Movie* movie, int32_t code, int32_t data = 0)
{
    Library& lib = Library::Get();
    lib.errorCode = code;
    lib.errorData = data;
    if (movie) {
        movie->errorCode = code;
        movie->errorData = data;
    }
    return code;
}

// Clears the movie's error only. The library's last error stays until a later failure replaces it
// or a successful OpenDivxFile or DivxSetNumAudVidBuffers resets its code.
int32_t Succeed(Movie* movie)
{
    if (movie) {
        movie->errorCode = DivxError::None;
        movie->errorData = 0;
    }
    return 0;
}

// Looks up a handle and records BadHandle, with the handle as data, when there is no such movie.
// The pointer is borrowed: it is valid until CloseDivxFile erases the entry.
Movie* Find(DivxHandle handle)
{
    auto& movies = Library::Get().movies;
    auto it = movies.find(handle);
    if (it == movies.end()) {
        Fail(nullptr, DivxError::BadHandle, static_cast<int32_t>(handle));
        return nullptr;
    }
    return it->second.get();
}

uint32_t GetU32(const uint8_t* p)
{
    // The top byte is widened first, since a uint8_t is promoted to int and 0x80 << 24 would not
    // fit. Reading byte by byte also makes the result independent of the machine's byte order.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24);
}

// Writes the least significant byte first, the order GetU32 reads: 0x01020304 becomes 04 03 02 01.
void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

} // namespace

int32_t DivxSetNumAudVidBuffers(int32_t audioBuffers, int32_t videoBuffers, int32_t bufferBytes)
{
    // All three values are checked before any is stored, so a refused call leaves the earlier
    // configuration whole.
    if (audioBuffers <= 0 || videoBuffers <= 0 || bufferBytes <= 0) return Fail(nullptr, DivxError::BadArgument);
    Library& lib = Library::Get();
    lib.audioBuffers = audioBuffers;
    lib.videoBuffers = videoBuffers;
    lib.bufferBytes = bufferBytes;
    lib.errorCode = DivxError::None;
    return 0;
}

DivxHandle OpenDivxFile(const char* path)
{
    if (!path || !*path) {
        Fail(nullptr, DivxError::BadArgument);
        return 0;
    }
    FilePtr file(std::fopen(path, "rb"));
    if (!file) {
        Fail(nullptr, DivxError::FileNotFound);
        return 0;
    }
    // Header: "MOV0" | u32 width | u32 height | f64 fps | u32 frame count
    uint8_t header[kHeaderSize];
    // A file shorter than 24 bytes fails here as BadFormat, before any field is read.
    if (std::fread(header, 1, kHeaderSize, file.get()) != kHeaderSize || std::memcmp(header, "MOV0", 4) != 0) {
        Fail(nullptr, DivxError::BadFormat);
        return 0;
    }
    auto movie = std::make_unique<Movie>();
    movie->width = GetU32(header + 4);
    movie->height = GetU32(header + 8);
    // The frame rate is stored as the bits of a double, low half first. memcpy moves them across
    // without breaking the aliasing rules.
    uint64_t fpsBits = uint64_t(GetU32(header + 12)) | (uint64_t(GetU32(header + 16)) << 32);
    std::memcpy(&movie->fps, &fpsBits, sizeof movie->fps);
    movie->frameCount = GetU32(header + 20);
    // Multiplied in 64 bits: 65536 x 65536 would wrap to 0 in 32 bits and slip under the size
    // limit.
    const uint64_t pixels = uint64_t(movie->width) * movie->height;
    // Zero sizes and an empty movie are refused here, which later lets DivxGotoFrameEx subtract 1
    // from the frame count without wrapping. A frame rate that is infinite or NaN would make the
    // frame index meaningless.
    if (movie->width == 0 || movie->height == 0 || pixels > kMaxPixelsPerFrame || movie->frameCount == 0 ||
        !std::isfinite(movie->fps) || !(movie->fps > 0.0)) {
        Fail(nullptr, DivxError::BadFormat);
        return 0;
    }
    // The payload is all or nothing.
    if (std::fseek(file.get(), 0, SEEK_END) != 0) {
        Fail(nullptr, DivxError::BadFormat);
        return 0;
    }
    const long end = std::ftell(file.get());
    const uint64_t payload = end > 0 ? uint64_t(end) - kHeaderSize : 0;
    // Cannot overflow: pixels is at most 2^28, so a frame has at most 2^30 bytes, and the frame
    // count is below 2^32. A 4x2 movie of 3 frames needs 4 * 2 * 4 * 3 = 96 bytes.
    const uint64_t full = pixels * 4 * movie->frameCount;
    if (payload != 0 && payload != full) {
        // The length found goes along as error data, cut to 31 bits so that it stays non-negative.
        Fail(nullptr, DivxError::BadFormat, static_cast<int32_t>(payload & 0x7FFFFFFF));
        return 0;
    }
    if (payload == 0 && pixels > kMaxGeneratedPixelsPerFrame) {
        Fail(nullptr, DivxError::BadFormat);
        return 0;
    }
    movie->hasPayload = payload != 0;
    // The file stays open for DivxDoFrame, which seeks to each frame it needs.
    movie->file = std::move(file);

    Library& lib = Library::Get();
    const DivxHandle handle = lib.nextHandle++;
    // When the counter comes round to 0 it skips to 1, as 0 is not a valid handle.
    if (lib.nextHandle == 0) lib.nextHandle = 1;
    lib.movies.emplace(handle, std::move(movie));
    lib.errorCode = DivxError::None;
    return handle;
}

int32_t CloseDivxFile(DivxHandle handle)
{
    // Find has already recorded the error, so only the code is returned.
    if (!Find(handle)) return DivxError::BadHandle;
    // Destroys the Movie and with it closes the file. The caller's buffers are left alone.
    Library::Get().movies.erase(handle);
    return 0;
}

int32_t DivxGetContentInfo(DivxHandle handle, DivxContentInfo* info)
{
    Movie* movie = Find(handle);
    if (!movie) return DivxError::BadHandle;
    if (!info) return Fail(movie, DivxError::BadArgument);
    // Clears the whole record first, so a field not set below reads as zero.
    std::memset(info, 0, sizeof *info);
    info->width = movie->width;
    info->height = movie->height;
    info->framesPerSecond = movie->fps;
    info->frameCount = movie->frameCount;
    return Succeed(movie);
}

int32_t DivxModeSet(DivxHandle handle, int32_t mode)
{
    Movie* movie = Find(handle);
    if (!movie) return DivxError::BadHandle;
    // Only mode 1 is accepted; any other value is returned as the error data and the old mode
    // stays.
    if (mode != 1) return Fail(movie, DivxError::NotSupported, mode);
    movie->mode = mode;
    return Succeed(movie);
}

int32_t DivxSetOutputVideoFormat(DivxHandle handle, int32_t format)
{
    Movie* movie = Find(handle);
    if (!movie) return DivxError::BadHandle;
    // Only format 4 is accepted. DivxDoFrame writes 32-bit pixels and does not convert them.
    if (format != 4) return Fail(movie, DivxError::NotSupported, format);
    movie->format = format;
    return Succeed(movie);
}

int32_t DivxSetCallBackFn(DivxHandle handle, void* callback)
{
    Movie* movie = Find(handle);
    if (!movie) return DivxError::BadHandle;
    // Only a null callback is accepted, since nothing here would ever call one.
    if (callback) return Fail(movie, DivxError::NotSupported);
    movie->callbackSet = true;
    return Succeed(movie);
}

int32_t DivxSetVideoBuffer(DivxHandle handle, uint32_t* pixels)
{
    Movie* movie = Find(handle);
    if (!movie) return DivxError::BadHandle;
    if (!pixels) return Fail(movie, DivxError::BadArgument);
    // Only the pointer is kept. The buffer must hold width * height 32-bit pixels and stay alive
    // for as long as DivxDoFrame may be called.
    movie->videoBuffer = pixels;
    return Succeed(movie);
}

int32_t DivxSetAudioBuffer(DivxHandle handle, void* buffer)
{
    Movie* movie = Find(handle);
    if (!movie) return DivxError::BadHandle;
    // Unlike the video buffer, null is accepted here.
    movie->audioBuffer = buffer;
    return Succeed(movie);
}

int32_t DivxGotoFrameEx(DivxHandle handle, int64_t milliseconds, uint32_t* frame)
{
    Movie* movie = Find(handle);
    if (!movie) return DivxError::BadHandle;
    if (milliseconds < 0) milliseconds = 0;
    // The frame showing at that time; a tiny epsilon keeps 40 ms at 25 fps
    // on frame 1 despite rounding.
    const double exact = static_cast<double>(milliseconds) * movie->fps / 1000.0;
    // At 25 fps, 39 ms gives 0.975 and so frame 0, while 40 ms gives 1.0 and frame 1.
    double index = std::floor(exact + 1e-9);
    // A time past the end stays on the last frame: 1000 ms at 25 fps gives 25, which becomes 9 in
    // a movie of 10 frames. Clamping comes before the conversion, as a double too large for
    // uint32_t has no defined result there.
    if (index > movie->frameCount - 1) index = movie->frameCount - 1;
    movie->currentFrame = static_cast<uint32_t>(index);
    if (frame) *frame = movie->currentFrame;
    return Succeed(movie);
}

int32_t DivxDoFrame(DivxHandle handle)
{
    Movie* movie = Find(handle);
    if (!movie) return DivxError::BadHandle;
    if (!movie->videoBuffer) return Fail(movie, DivxError::NoVideoBuffer);
    const uint64_t pixels = uint64_t(movie->width) * movie->height;
    // A header-only movie has nothing to read, so each pixel is computed from the frame number and
    // its position.
    if (!movie->hasPayload) {
        for (uint32_t y = 0; y < movie->height; ++y) {
            for (uint32_t x = 0; x < movie->width; ++x)
                movie->videoBuffer[uint64_t(y) * movie->width + x] =
                    MovieFile::GeneratedPixel(movie->currentFrame, x, y);
        }
        return Succeed(movie);
    }
    // Frames lie back to back after the header: in a 4x2 movie a frame takes 32 bytes, so frame 3
    // starts at 24 + 96 = 120.
    const uint64_t offset = kHeaderSize + pixels * 4 * movie->currentFrame;
    // fseek takes a long, which has 32 bits on some platforms; an offset that does not fit is
    // refused instead of being cut short.
    if (offset > uint64_t(std::numeric_limits<long>::max()) ||
        std::fseek(movie->file.get(), static_cast<long>(offset), SEEK_SET) != 0)
        return Fail(movie, DivxError::BadFormat);
    // The frame is read here in full before the caller's buffer is touched, so a short read leaves
    // the previous picture in place.
    std::vector<uint8_t> bytes(pixels * 4);
    if (std::fread(bytes.data(), 1, bytes.size(), movie->file.get()) != bytes.size())
        return Fail(movie, DivxError::BadFormat);
    for (uint64_t i = 0; i < pixels; ++i) movie->videoBuffer[i] = GetU32(bytes.data() + i * 4);
    return Succeed(movie);
}

int32_t DivxGetLastError(DivxHandle handle, int32_t* code, int32_t* data)
{
    int32_t c = DivxError::None, d = 0;
    if (handle == 0) {
        c = Library::Get().errorCode;
        d = Library::Get().errorData;
    } else {
        // Searches the map directly because Find would record a BadHandle and so overwrite the
        // library's last error. Asking for an error neither changes nor clears one.
        auto& movies = Library::Get().movies;
        auto it = movies.find(handle);
        if (it == movies.end()) {
            c = DivxError::BadHandle;
            d = static_cast<int32_t>(handle);
        } else {
            c = it->second->errorCode;
            d = it->second->errorData;
        }
    }
    // Either output may be null when the caller wants only the other.
    if (code) *code = c;
    if (data) *data = d;
    return 0;
}

int32_t DivxFormatErrorMessage(int32_t code, char* buffer, int32_t size)
{
    if (!buffer || size <= 0) return DivxError::BadArgument;
    const char* text = "unknown error";
    switch (code) {
    case DivxError::None: text = "no error"; break;
    case DivxError::FileNotFound: text = "movie file not found"; break;
    case DivxError::BadFormat: text = "not a movie file, or a damaged one"; break;
    case DivxError::BadHandle: text = "no open movie with that handle"; break;
    case DivxError::BadArgument: text = "bad argument"; break;
    case DivxError::NoVideoBuffer: text = "no video buffer set"; break;
    case DivxError::NotSupported: text = "mode or format not supported"; break;
    default: break;
    }
    // snprintf cuts the text to the buffer and always terminates it; a size of 1 gives an empty
    // string.
    std::snprintf(buffer, static_cast<size_t>(size), "%s", text);
    return 0;
}

namespace MovieFile {

// Builds the whole file in memory and hands it over in one write. An empty frames list makes a
// header-only movie, whose pictures DivxDoFrame generates. The header's values are not checked, so
// OpenDivxFile may still refuse the file, for example when a size is 0.
bool Write(const std::string& path, uint32_t width, uint32_t height, double framesPerSecond, uint32_t frameCount,
           const std::vector<uint32_t>& frames)
{
    const uint64_t pixels = uint64_t(width) * height;
    // Frames must be complete: a 2x2 movie of 3 frames needs exactly 12 pixels.
    if (!frames.empty() && frames.size() != pixels * frameCount) return false;
    std::vector<uint8_t> out;
    out.insert(out.end(), {'M', 'O', 'V', '0'});
    PutU32(out, width);
    PutU32(out, height);
    uint64_t fpsBits;
    std::memcpy(&fpsBits, &framesPerSecond, sizeof fpsBits);
    // Low half first, matching the order in which OpenDivxFile joins the two halves.
    PutU32(out, static_cast<uint32_t>(fpsBits));
    PutU32(out, static_cast<uint32_t>(fpsBits >> 32));
    PutU32(out, frameCount);
    for (uint32_t p : frames) PutU32(out, p);
    // Replaced whole, so a failed write leaves no half movie under the real
    // name.
    return AtomicWrite::WriteOSFile(path, out.data(), out.size()).Ok();
}

// Depends only on its arguments, so a test can compute the expected pixel. Red grows with x and
// green with y, and all three colours shift with the frame: frame 1 at (0, 0) gives 0xFF080410.
// The pattern repeats every 64 frames, when green's step of 4 has come round to 256.
uint32_t GeneratedPixel(uint32_t frame, uint32_t x, uint32_t y)
{
    const uint32_t r = (x + frame * 8) & 0xFF;
    const uint32_t g = (y + frame * 4) & 0xFF;
    const uint32_t b = (frame * 16) & 0xFF;
    return 0xFF000000u | (r << 16) | (g << 8) | b;
}

} // namespace MovieFile
