#include "Src/GameObj/GUI/ScreenshotWriter.h"

#include <memory>

namespace {
std::unique_ptr<ScreenshotWriter> g_screenshotWriter;
} // namespace

void ScreenshotWriter::SetExtension(const char* extension)
{
    if (!g_screenshotWriter) {
        g_screenshotWriter = std::make_unique<ScreenshotWriter>();
    }
    g_screenshotWriter->m_extension = extension ? extension : "";
    g_screenshotWriter->m_nextNumber = -1;
}

ScreenshotWriter* ScreenshotWriter::Instance()
{
    return g_screenshotWriter.get();
}

void ScreenshotWriter::Destroy()
{
    g_screenshotWriter.reset();
}

bool ScreenshotWriter::Write(const char* name, int32_t flag, void* reserved)
{
    (void)name;
    (void)flag;
    (void)reserved;
    // The picture is read back from the render device's frame buffer; the
    // null device has none to give.
    return false;
}
