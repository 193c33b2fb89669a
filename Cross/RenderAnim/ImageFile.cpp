/*
 * Loads and saves pictures by path, leaving the pixel formats to the overloads that work on an
 * open stream. LoadImage completes the path, picks a reader from a table by extension, and
 * converts the result if the caller wants another type. Each path reader opens the file and hands
 * the stream on. Saving goes the other way: SaveImageFile picks a writer by extension, and the
 * writers send their output through AtomicWrite. The ImageFileIO helpers at the top hold the
 * exact-length transfers and the size checks for work on streams.
 */
#include "Cross/RenderAnim/ImageFile.h"

#include "Cross/RenderAnim/Image.h"
#include "Cross/RenderAnim/ImageConvert.h"
#include "Cross/RenderAnim/ImageFileSupport.h"
#include "Cross/RenderAnim/JpegLibrary.h"
#include "Engine/Debug/Debug.h"
#include "Engine/File/AtomicWrite.h"
#include "Engine/File/ByteStream.h"
#include "Engine/File/FilePath.h"

#include <cctype>
#include <cstring>
#include <string>

namespace ImageFileIO {

// Anything short of count is a failure, so a truncated file shows up as false. A count of 0
// succeeds without touching the stream.
bool ReadExact(ByteStream& stream, void* destination, size_t count)
{
    return count == 0 || stream.Read(destination, count) == count;
}

bool WriteExact(ByteStream& stream, const void* source, size_t count)
{
    return count == 0 || stream.Write(source, count) == count;
}

// A position at or past the end gives 0. Subtracting without the test would wrap the unsigned
// result into a huge number, and a size check against it would then pass.
uint64_t BytesLeft(const ByteStream& stream)
{
    const uint64_t length = stream.GetLength();
    const uint64_t position = stream.GetPosition();
    return position < length ? length - position : 0;
}

void TraceRefusal(const char* name, const char* why)
{
    dbTracef("TEXTURES -- '%s': %s", name ? name : "", why);
}

// True means the picture must be refused, and the reason has already been traced. Call it before
// allocating. The limit on pixels comes first, so an oversized claim is refused even if the file
// is long enough. For example 1000 x 1000 pixels at 3 bytes need 3000000 bytes: with 2000000 left
// they are refused, with exactly 3000000 accepted.
bool RefuseSize(const char* name, uint64_t pixels, uint64_t bytesNeeded, uint64_t bytesLeft)
{
    if (pixels > kMaxImageFilePixels) {
        TraceRefusal(name, "declares more pixels than an image may have");
        return true;
    }
    if (bytesNeeded > bytesLeft) {
        TraceRefusal(name, "declares more pixels than the file holds");
        return true;
    }
    return false;
}

} // namespace ImageFileIO

namespace {

using ImageFileIO::Guarded;

constexpr uint32_t kWarnCode = DB_CODE("ART");

// The readers in search order.
struct ImageReader {
    // Lower case and with the dot, because LoadImage compares it with a lowered extension and also
    // appends it to names that have none.
    const char* extension;
    std::unique_ptr<Image> (*read)(int32_t& hint, const char* path, int32_t dropLevels);
};
// The order decides which file wins when a name without an extension exists in several formats:
// .dds comes before .tga. The lambdas give all readers one signature; only the DDS reader makes
// use of the levels to drop.
const ImageReader kImageReaders[] = {
    {".dds", [](int32_t& hint, const char* path, int32_t drop) { return ReadDDS(hint, path, drop); }},
    {".jpg", [](int32_t& hint, const char* path, int32_t) { return ReadJPG(hint, path); }},
    {".tga", [](int32_t& hint, const char* path, int32_t) { return ReadTGA(hint, path); }},
    {".bmp", [](int32_t& hint, const char* path, int32_t) { return ReadBMP(hint, path); }},
    {".bw", [](int32_t& hint, const char* path, int32_t) { return ReadBW(hint, path); }},
};

std::string LowerAscii(const char* text)
{
    std::string out(text);
    // The cast to unsigned char is required: tolower has undefined behaviour for negative values,
    // which a plain char above 127 can be.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Writes through a temporary file that replaces the target only when
// complete, so a failed save leaves the old file as it was. The writer
// warns about its own failed writes; the other steps warn here.
bool WriteImageFileAtomically(const char* path, const AtomicWrite::StreamWriter& write)
{
    const AtomicWrite::Result result = AtomicWrite::WriteFile(path, write);
    if (result.Ok()) return true;
    // A failure in the Write step with error 0 stays silent here, as the writer has already
    // spoken. The same step with an error code still gets the second warning.
    if (result.failed == AtomicWrite::Step::Create) {
        dbWarningf(kWarnCode, "TEXTURES -- '%s': Unable to open file!", path);
    } else if (result.failed != AtomicWrite::Step::Write || result.error != 0) {
        dbWarningf(kWarnCode, "TEXTURES -- '%s': Unable to write to file!", path);
    }
    return false;
}

} // namespace

std::unique_ptr<Image> LoadImage(const char* name, int32_t requestedType, int32_t dropLevels, int32_t& hint)
{
    // Set before the first exit, so every path that returns null leaves the hint at none. The
    // reader works on a local hint, which reaches the caller only on success.
    hint = kTextureHintNone;
    if (name == nullptr || *name == '\0') return nullptr;
    const std::string path = fs::HasAlias(name) ? std::string(name) : std::string("DATA:") + name;
    char extension[FilePath::kMaxPath] = {};
    FilePath::SplitPath(path.c_str(), nullptr, nullptr, nullptr, extension);
    const std::string lowered = LowerAscii(extension);

    int32_t readHint = kTextureHintNone;
    std::unique_ptr<Image> image;
    for (const ImageReader& reader : kImageReaders) {
        if (!lowered.empty()) {
            // A name that has an extension is matched against the table only. With an unknown one
            // no reader runs, no other extension is tried, and the result is null.
            if (lowered != reader.extension) continue;
            image = reader.read(readHint, path.c_str(), dropLevels);
            break;
        }
        const std::string candidate = path + reader.extension;
        if (FilePath::GetFileType(candidate.c_str()) == FilePath::Type_File) {
            image = reader.read(readHint, candidate.c_str(), dropLevels);
            // The search ends at the first file that exists, even if its reader fails; a later
            // format is not tried in its place.
            break;
        }
    }
    if (!image) return nullptr;

    if (requestedType != IMAGETYPE_ANY && requestedType != image->GetType()) {
        // The source picture stays alive while ConvertImage reads it, and is freed only when the
        // result is assigned. A failed conversion leaves null here, so the unconverted picture is
        // never returned.
        image = Guarded(name, [&] { return ConvertImage(requestedType, *image); });
        if (!image) return nullptr;
        // The reader's hint described the type found in the file, which the image no longer has.
        readHint = kTextureHintNone;
    }
    image->SetName(name);
    hint = readHint;
    return image;
}

std::unique_ptr<Image> LoadImageFile(const char* name, int32_t requestedType, int32_t dropLevels)
{
    int32_t hint = kTextureHintNone;
    return LoadImage(name, requestedType, dropLevels, hint);
}

// The name goes to the writer as given: unlike LoadImage, this adds no "DATA:" in front.
bool SaveImageFile(const char* name, const Image& image)
{
    if (name == nullptr) return false;
    const char* dot = std::strrchr(name, '.');
    if (dot == nullptr) return false;
    // Taken after the dot, so the types below are compared without it, unlike those in the reader
    // table.
    const std::string type = LowerAscii(dot + 1);
    if (type == "tga") return WriteTGA(image, name);
    if (type == "jpg") return WriteJPG(image, name);
    if (type == "dds") return WriteDDS(image, name);
    dbWarningf(kWarnCode, "TEXTURES -- '%s': Unrecognized file type", name);
    return false;
}

std::unique_ptr<Image> ReadDDS(int32_t& hint, const char* path, int32_t dropLevels)
{
    ByteStreamProxy stream = FilePath::OpenStream(path, FilePath::Mode_Read);
    if (!stream) {
        // The path may be null here, so an empty string takes its place in the message.
        dbWarningf(kWarnCode, "TEXTURES -- '%s': Unable to load!", path ? path : "");
        return nullptr;
    }
    return ReadDDS(hint, *stream, path, dropLevels);
}

std::unique_ptr<Image> ReadJPG(int32_t& hint, const char* path)
{
    JpegLibrary& library = TheJpegLibrary();
    // The library is loaded before the file is opened, so without it the file is not touched.
    if (!library.Load()) return nullptr;
    ByteStreamProxy stream = FilePath::OpenStream(path, FilePath::Mode_Read);
    if (!stream) return nullptr;
    return ReadJPG(hint, *stream, path, library);
}

std::unique_ptr<Image> ReadTGA(int32_t& hint, const char* path)
{
    ByteStreamProxy stream = FilePath::OpenStream(path, FilePath::Mode_Read);
    // Returns with the hint unchanged, so a direct caller should set it beforehand, as LoadImage
    // does. The JPG, BMP and BW readers do the same.
    if (!stream) return nullptr;
    return ReadTGA(hint, *stream, path);
}

std::unique_ptr<Image> ReadBMP(int32_t& hint, const char* path)
{
    ByteStreamProxy stream = FilePath::OpenStream(path, FilePath::Mode_Read);
    if (!stream) return nullptr;
    return ReadBMP(hint, *stream, path);
}

std::unique_ptr<Image> ReadBW(int32_t& hint, const char* path)
{
    ByteStreamProxy stream = FilePath::OpenStream(path, FilePath::Mode_Read);
    if (!stream) return nullptr;
    return ReadBW(hint, *stream, path);
}

bool WriteTGA(const Image& image, const char* path)
{
    // Whether the image suits the format is settled before any file is created, so an unsuitable
    // one never reaches the atomic write. WriteDDS follows the same order.
    if (path == nullptr || !ImageFileIO::CanWriteTga(image, path)) return false;
    return WriteImageFileAtomically(path, [&](ByteStream& stream) { return WriteTGA(image, stream, path); });
}

bool WriteDDS(const Image& image, const char* path)
{
    if (path == nullptr || !ImageFileIO::CanWriteDds(image, path)) return false;
    return WriteImageFileAtomically(path, [&](ByteStream& stream) { return WriteDDS(image, stream, path); });
}

bool WriteJPG(const Image& image, const char* path)
{
    // Only the path is checked up front. An image that the JPEG writer cannot take is found out
    // inside the write itself.
    if (path == nullptr) return false;
    // No message on failure: the JPEG writer reports by its result only.
    return AtomicWrite::WriteFile(path, [&](ByteStream& stream) { return WriteJPG(image, stream, TheJpegLibrary()); })
        .Ok();
}
