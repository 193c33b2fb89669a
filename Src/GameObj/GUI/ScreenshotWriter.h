#pragma once
// The screenshot writer: grabs the finished frame from the render device
// and saves it, by default as a numbered file "screen:morvaneNNNNN<ext>",
// optionally with the overlay picture ("data:art/plug.tga", when it is a
// 32-bit picture) blended into the corner of its first rows and last
// columns, and optionally halved. One per process, created on first use (extension ".jpg").
//
// The frame grab is the device's control 2: it answers a pointer to a
// FrameGrab record it keeps until control 3 is called with that pointer,
// or 0 when it has no picture (the null device). The pixels are 4 bytes
// each (blue, green, red, alpha), row 0 (the picture's bottom) first, rows
// back to back, which is the row order the saved file keeps.
//
// Main thread only.
#include "Cross/RenderAnim/Image.h"
#include "Cross/Vantix/Common/vxRecords.h"

#include <cstdint>
#include <memory>
#include <string>

// The device controls of the frame grab (the device layer's record) and of
// the jittered projection.
using FrameGrab = vx::FrameGrab;
inline constexpr int32_t kControlGrabFrame = vx::CONTROL_GRAB_FRAME;
inline constexpr int32_t kControlReleaseGrab = vx::CONTROL_RELEASE_GRAB;
inline constexpr int32_t kControlProjectionOffset = 6;
inline constexpr int32_t kControlProjectionJitter = 7;

class ScreenshotWriter {
public:
    static constexpr const char* kOverlayPath = "data:art/plug.tga";
    static constexpr const char* kNamePrefix = "screen:morvane";

    static ScreenshotWriter* Instance();
    // The writer, created when missing.
    static ScreenshotWriter& Get();
    // Destroys the writer when present (at exit).
    static void Destroy();

    // The application's form: (name or null, overlay flag, halving when
    // non-null).
    bool Write(const char* name, int32_t flag, void* reserved);
    // Grabs the frame and saves it under `name` (null: the next numbered
    // name). False when the device gave no frame or the image was not
    // written (an unknown extension, a file that cannot be made).
    bool WriteScreenshot(const char* name, bool withOverlay, bool halfSize);
    // Stores the file extension of the numbered names (".tga", ".jpg"; null
    // is none) and forgets the next file number (-1: found again on the
    // next write, among the names of the new extension).
    void SetScreenshotExtension(const char* extension);

    const std::string& GetExtension() const { return m_extension; }
    int32_t GetNextNumber() const { return m_nextNumber; }
    // The size of the last frame written, before halving (0 before one).
    int32_t GetLastWidth() const { return m_lastWidth; }
    int32_t GetLastHeight() const { return m_lastHeight; }
    // Replaces the overlay picture (null: none).
    void SetOverlay(std::unique_ptr<ImageRGBA32> overlay) { m_overlay = std::move(overlay); }
    const ImageRGBA32* GetOverlay() const { return m_overlay.get(); }

    // Blends the overlay into the picture's first rows, against its right
    // edge (its left edge when the overlay is not narrower): each colour byte becomes
    // overlay * a / 256 + (picture * (255 - a)) >> 8, alpha untouched.
    static void BlendOverlay(ImageRGBA32& picture, const ImageRGBA32& overlay);
    // The picture at half size. An odd side loses its last column or row
    // first, so every output pixel averages a whole 2x2 block; a side of 1
    // cannot be halved and the picture is kept as it is.
    static std::unique_ptr<ImageRGBA32> Halve(const ImageRGBA32& picture);

private:
    // The next free number of the numbered names for the extension.
    int32_t FindNextNumber() const;

    std::string m_extension = ".jpg";
    int32_t m_nextNumber = -1;
    int32_t m_lastWidth = 0;
    int32_t m_lastHeight = 0;
    std::unique_ptr<ImageRGBA32> m_overlay;
};

// The process's writer's WriteScreenshot and SetScreenshotExtension (the
// writer is created when missing).
bool WriteScreenshot(const char* name, bool withOverlay, bool halfSize);
void SetScreenshotExtension(const char* extension);
