#include "Engine/Gfx/GImage.h"
#include "Engine/Gfx/GfxDebug.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

TEST(GImageTest, SizesFollowTheFormat)
{
    struct Case {
        const char* name;
        int32_t format;
        uint32_t width, height;
        bool made;
        uint32_t pitch;
        size_t bytes;
    };
    const Case cases[] = {
        {"rgba", GImage::Format_RGBA, 5, 3, true, 20, 60},
        {"rgba empty", GImage::Format_RGBA, 0, 0, true, 0, 0},
        {"dxt1 rounds up to blocks", GImage::Format_DXT1, 5, 5, true, 16, 32},
        {"dxt3", GImage::Format_DXT3, 8, 4, true, 32, 32},
        {"dxt5", GImage::Format_DXT5, 4, 4, true, 16, 16},
        {"dxt without width", GImage::Format_DXT5, 0, 4, false, 0, 0},
        {"dxt without height", GImage::Format_DXT1, 4, 0, false, 0, 0},
        {"unknown format", 7, 4, 4, false, 0, 0},
        {"too big for memory", GImage::Format_RGBA, 0xFFFFFFFF, 0xFFFFFFFF, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GImage* image = GImage::Create(c.format, c.width, c.height);
        ASSERT_EQ(image != nullptr, c.made);
        if (!image) continue;
        EXPECT_EQ(image->GetPitch(), c.pitch);
        EXPECT_EQ(image->GetDataSize(), c.bytes);
        EXPECT_EQ(image->GetRefCount(), 1);
        image->Release();
    }
}

// g++ 12 at -O2 sees Release's conditional delete inlined here and reports
// the later reads as uses after free; it cannot know that the extra reference
// keeps the first Release from deleting (a false positive of
// -Wuse-after-free=2, which reports uses after a delete that may not happen).
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuse-after-free"
#endif
TEST(GImageTest, CountedAndWritable)
{
    GImage* image = GImage::Create(GImage::Format_RGBA, 2, 2);
    ASSERT_NE(image, nullptr);
    image->AddRef();
    image->GetData()[15] = 0xAB;
    image->Release();
    EXPECT_EQ(image->GetRefCount(), 1);
    EXPECT_EQ(image->GetData()[15], 0xAB);
    image->Release(); // the last one: gone (the sanitizer checks)
}
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic pop
#endif

std::string g_lastMessage;
int g_lastType = -1;

void Record(int type, const char* format, va_list args)
{
    char text[256];
    std::vsnprintf(text, sizeof text, format, args);
    g_lastType = type;
    g_lastMessage = text;
}

TEST(GfxDebugTest, MessagesReachTheInstalledHandlerOnly)
{
    EXPECT_EQ(Gfx::SetDebugMessageHandler(&Record), nullptr);
    EXPECT_TRUE(Gfx::DebugMessage(Gfx::MessageType::Error, "movie %s has %d frames", "intro", 3));
    EXPECT_EQ(g_lastType, Gfx::MessageType::Error);
    EXPECT_EQ(g_lastMessage, "movie intro has 3 frames");
    EXPECT_EQ(Gfx::SetDebugMessageHandler(nullptr), &Record);
    EXPECT_FALSE(Gfx::DebugMessage(Gfx::MessageType::Warning, "dropped"));
    EXPECT_EQ(g_lastMessage, "movie intro has 3 frames");
}

} // namespace
