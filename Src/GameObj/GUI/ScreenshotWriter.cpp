/*
 * Saves the render device's finished frame as an image file through one writer shared by the
 * process. A write copies the frame out of the device, blends in the overlay if asked, settles the
 * file name, halves the picture if asked, and saves it. The next number comes from the files on
 * disk when an unnamed shot first needs it, and is counted in memory from then on.
 */
#include "Src/GameObj/GUI/ScreenshotWriter.h"

#include "Cross/RenderAnim/ImageConvert.h"
#include "Cross/RenderAnim/ImageFile.h"
#include "Cross/Vantix/Common/Vantix.h"
#include "Engine/Debug/Debug.h"
#include "Engine/File/FilePath.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

std::unique_ptr<ScreenshotWriter> g_screenshotWriter;

constexpr const char* kNameStem = "morvane";

// The overlay is kept only when it is a 32-bit picture with alpha.
std::unique_ptr<ImageRGBA32> LoadOverlay()
{
    // LoadImage reports through the hint what it found, so the hint starts at none and is checked
    // together with the type before the downcast below.
    int32_t hint = kTextureHintNone;
    std::unique_ptr<Image> image = LoadImage(ScreenshotWriter::kOverlayPath, IMAGETYPE_RGBA32, 0, hint);
    if (!image || image->GetType() != IMAGETYPE_RGBA32 || hint != kTextureHintRGBA) return nullptr;
    const auto& loaded = static_cast<const ImageRGBA32&>(*image);
    auto copy = std::make_unique<ImageRGBA32>();
    copy->Create(loaded.GetWidth(), loaded.GetHeight(), true);
    copy->CopyRect(loaded, 0, 0, 0, 0, 0, 0);
    return copy;
}

// The number after the stem of a numbered name's file part; -1 when there
// are no digits there or it is too large to follow.
int32_t NumberOf(const std::string& path)
{
    char file[FilePath::kMaxPath] = {};
    FilePath::SplitPath(path.c_str(), nullptr, nullptr, file, nullptr);
    const size_t stem = std::strlen(kNameStem);
    if (std::strlen(file) < stem) return -1;
    for (size_t i = 0; i < stem; ++i) {
        // Letter case is folded on the file's side alone, so kNameStem must stay lower case.
        if (std::tolower(static_cast<unsigned char>(file[i])) != kNameStem[i]) return -1;
    }
    const char* digits = file + stem;
    const char* end = digits + std::strlen(digits);
    int32_t number = -1;
    const auto [next, error] = std::from_chars(digits, end, number);
    // Reading stops at the first character that is not a digit, so "morvane00012" and
    // "morvane00012b" both give 12. A minus sign parses but is refused here, and the largest
    // int32_t is refused because FindNextNumber adds one to the result.
    if (error != std::errc() || next == digits || number < 0 || number == std::numeric_limits<int32_t>::max()) {
        return -1;
    }
    return number;
}

// Gives the device's grab back when it goes.
class GrabbedFrame {
public:
    GrabbedFrame() : m_grab(reinterpret_cast<const FrameGrab*>(vxControl(kControlGrabFrame, nullptr))) {}
    ~GrabbedFrame()
    {
        if (m_grab) vxControl(kControlReleaseGrab, const_cast<FrameGrab*>(m_grab));
    }
    GrabbedFrame(const GrabbedFrame&) = delete;
    GrabbedFrame& operator=(const GrabbedFrame&) = delete;

    // The frame as an image; null when there is none or it is not usable.
    std::unique_ptr<ImageRGBA32> Copy() const
    {
        if (!m_grab || !m_grab->pixels || m_grab->width <= 0 || m_grab->height <= 0) return nullptr;
        // The sides are widened to 64 bits before multiplying, so the product of a huge frame
        // cannot wrap round and pass the limit.
        if (uint64_t(m_grab->width) * uint64_t(m_grab->height) > kMaxImageFilePixels) return nullptr;
        auto image = std::make_unique<ImageRGBA32>();
        image->Create(uint32_t(m_grab->width), uint32_t(m_grab->height), true);
        // The byte count is the new image's, which relies on the grab having the same four bytes a
        // pixel and no padding between rows.
        std::memcpy(static_cast<void*>(image->GetPixels()), m_grab->pixels, image->GetPixelDataSize());
        return image;
    }

private:
    const FrameGrab* m_grab;
};

} // namespace

void ScreenshotWriter::SetScreenshotExtension(const char* extension)
{
    m_extension = extension ? extension : "";
    m_nextNumber = -1;
}

ScreenshotWriter* ScreenshotWriter::Instance()
{
    return g_screenshotWriter.get();
}

ScreenshotWriter& ScreenshotWriter::Get()
{
    if (!g_screenshotWriter) {
        g_screenshotWriter = std::make_unique<ScreenshotWriter>();
        // Read once per writer. After Destroy, the next Get starts over with the default
        // extension, no known number and a freshly loaded overlay.
        g_screenshotWriter->m_overlay = LoadOverlay();
    }
    return *g_screenshotWriter;
}

void ScreenshotWriter::Destroy()
{
    g_screenshotWriter.reset();
}

bool ScreenshotWriter::Write(const char* name, int32_t flag, void* reserved)
{
    return WriteScreenshot(name, flag != 0, reserved != nullptr);
}

int32_t ScreenshotWriter::FindNextNumber() const
{
    const std::string pattern = std::string(kNamePrefix) + "*" + m_extension;
    // Starting from -1 makes the first number 0 when no file matches. With 00003 and 00007 present
    // the answer is 8: gaps are not filled.
    int32_t largest = -1;
    for (const std::string& path : FilePath::FindFiles(pattern.c_str(), false, FilePath::Search_Files)) {
        largest = std::max(largest, NumberOf(path));
    }
    return largest + 1;
}

bool ScreenshotWriter::WriteScreenshot(const char* name, bool withOverlay, bool halfSize)
{
    std::unique_ptr<ImageRGBA32> picture;
    {
        // The inner scope gives the grab back as soon as the pixels are copied, before the
        // blending and saving.
        const GrabbedFrame grab;
        picture = grab.Copy();
    }
    if (!picture) {
        dbTracef("screenshot: the render device gave no frame");
        return false;
    }
    if (withOverlay && m_overlay) BlendOverlay(*picture, *m_overlay);

    std::string path;
    if (name) {
        path = name;
    } else {
        if (m_nextNumber < 0) m_nextNumber = FindNextNumber();
        char numbered[FilePath::kMaxPath] = {};
        std::snprintf(numbered, sizeof(numbered), "%s%05d%s", kNamePrefix, m_nextNumber, m_extension.c_str());
        path = numbered;
        // The number is used up before the save, so a failed write skips it. At the largest
        // int32_t it stays put instead of overflowing.
        if (m_nextNumber < std::numeric_limits<int32_t>::max()) ++m_nextNumber;
    }
    const int32_t width = int32_t(picture->GetWidth());
    const int32_t height = int32_t(picture->GetHeight());
    if (halfSize) picture = Halve(*picture);
    if (!SaveImageFile(path.c_str(), *picture)) {
        dbTracef("screenshot: '%s' was not written", path.c_str());
        return false;
    }
    m_lastWidth = width;
    m_lastHeight = height;
    return true;
}

void ScreenshotWriter::BlendOverlay(ImageRGBA32& picture, const ImageRGBA32& overlay)
{
    const uint32_t rows = std::min(picture.GetHeight(), overlay.GetHeight());
    const uint32_t columns = std::min(picture.GetWidth(), overlay.GetWidth());
    // A picture 1920 wide and an overlay 256 wide give offset 1664, so the last overlay column
    // meets the last picture column.
    const uint32_t offset = picture.GetWidth() > overlay.GetWidth() ? picture.GetWidth() - overlay.GetWidth() : 0;
    for (uint32_t i = 0; i < rows; ++i) {
        for (uint32_t j = 0; j < columns; ++j) {
            const MathPrim::Colour& over = overlay.At(j, i);
            MathPrim::Colour& out = picture.At(j + offset, i);
            const uint32_t a = over.a;
            auto mix = [a](uint8_t top, uint8_t below) {
                // With top 200, below 100 and a = 128 this gives 100 + 49 = 149. The weights add
                // up to 255 and are divided by 256, so the sum fits a byte without clamping.
                return static_cast<uint8_t>(top * a / 256 + ((below * (255 - a)) >> 8));
            };
            out.b = mix(over.b, out.b);
            out.g = mix(over.g, out.g);
            out.r = mix(over.r, out.r);
        }
    }
}

std::unique_ptr<ImageRGBA32> ScreenshotWriter::Halve(const ImageRGBA32& picture)
{
    // Clearing the lowest bit rounds down to even: 1025 by 769 is cut to 1024 by 768 and ends as
    // 512 by 384. A side of 0 or 1 becomes 0 and takes the plain copy below.
    const uint32_t width = picture.GetWidth() & ~1u;
    const uint32_t height = picture.GetHeight() & ~1u;
    auto half = std::make_unique<ImageRGBA32>();
    if (width == 0 || height == 0) {
        half->Create(picture.GetWidth(), picture.GetHeight(), true);
        half->CopyRect(picture, 0, 0, 0, 0, 0, 0);
        return half;
    }
    half->Create(width, height, true);
    half->CopyRect(picture, 0, 0, 0, 0, width, height);
    CreateMipMap(*half);
    return half;
}

bool WriteScreenshot(const char* name, bool withOverlay, bool halfSize)
{
    return ScreenshotWriter::Get().WriteScreenshot(name, withOverlay, halfSize);
}

void SetScreenshotExtension(const char* extension)
{
    ScreenshotWriter::Get().SetScreenshotExtension(extension);
}
