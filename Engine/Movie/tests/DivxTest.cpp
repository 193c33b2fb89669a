/*
 * Exercises the movie library through its public calls: each test writes a movie or raw bytes into
 * a temporary folder, opens it by path and compares what comes back with known bytes, frames or
 * error codes. Opening goes through the fixture, which remembers the handles and closes them at
 * the end. Errors are read back per handle, or through handle 0 when an open gave no handle.
 */
#include "Engine/Movie/Divx.h"

#include "Engine/TestSupport/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fsys = std::filesystem;

class DivxTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Runs before the fixture's members are destroyed, so the movies are closed while their
        // folder object still exists.
        for (DivxHandle h : m_open) CloseDivxFile(h);
    }

    std::string PathOf(const char* name) const { return m_folder.File(name); }

    DivxHandle Open(const std::string& path)
    {
        const DivxHandle h = OpenDivxFile(path.c_str());
        // A failed open returns 0, which is not recorded, so TearDown closes real handles only.
        if (h) m_open.push_back(h);
        return h;
    }

    static int32_t LastError(DivxHandle h)
    {
        int32_t code = 0, data = 0;
        DivxGetLastError(h, &code, &data);
        return code;
    }

    TempFolder m_folder{"divx"};
    std::vector<DivxHandle> m_open;
};

TEST_F(DivxTest, HeaderBytesAreFixedLittleEndian)
{
    ASSERT_TRUE(MovieFile::Write(PathOf("m.mov"), 2, 3, 25.0, 7, {}));
    std::ifstream in(PathOf("m.mov"), std::ios::binary);
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), {});
    // 24 bytes: 4 of magic, two 4-byte sizes, an 8-byte double and a 4-byte count. 25.0 is
    // 0x4039000000000000, so in little-endian order its only non-zero bytes, 0x39 and 0x40, come
    // last.
    const std::vector<unsigned char> expected = {'M', 'O', 'V', '0', 2, 0, 0, 0, 3,    0,
                                                 0,   0,   0,   0,   0, 0, 0, 0, 0x39, 0x40, // 25.0 as a double
                                                 7,   0,   0,   0};
    EXPECT_EQ(bytes, expected);
    // A finished write must leave nothing behind under the temporary name.
    EXPECT_FALSE(fsys::exists(PathOf("m.mov.tmp")));
}

TEST_F(DivxTest, ContentInfoAndFramesComeFromTheFile)
{
    // Two 2x1 frames with distinct pixels.
    const std::vector<uint32_t> pixels = {0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004};
    ASSERT_TRUE(MovieFile::Write(PathOf("two.mov"), 2, 1, 25.0, 2, pixels));
    const DivxHandle h = Open(PathOf("two.mov"));
    ASSERT_NE(h, 0u);
    EXPECT_EQ(DivxModeSet(h, 1), 0);
    EXPECT_EQ(DivxSetOutputVideoFormat(h, 4), 0);
    EXPECT_EQ(DivxSetCallBackFn(h, nullptr), 0);

    DivxContentInfo info;
    ASSERT_EQ(DivxGetContentInfo(h, &info), 0);
    EXPECT_EQ(info.width, 2u);
    EXPECT_EQ(info.height, 1u);
    EXPECT_DOUBLE_EQ(info.framesPerSecond, 25.0);
    EXPECT_EQ(info.frameCount, 2u);

    uint32_t buffer[2] = {};
    EXPECT_NE(DivxDoFrame(h), 0); // no buffer yet
    EXPECT_EQ(LastError(h), DivxError::NoVideoBuffer);
    ASSERT_EQ(DivxSetVideoBuffer(h, buffer), 0);
    // The successful call has replaced the NoVideoBuffer error, so a handle's error speaks of its
    // latest call.
    EXPECT_EQ(LastError(h), DivxError::None);

    struct Seek {
        int64_t ms;
        uint32_t frame;
    };
    // At 25 frames per second a frame lasts 40 ms: 39 is still frame 0 and 40 is frame 1. 5000 ms
    // would be frame 125 and is held to the last one, 1; a negative time is held to 0.
    for (const Seek& s : {Seek{0, 0}, Seek{39, 0}, Seek{40, 1}, Seek{5000, 1}, Seek{-10, 0}}) {
        SCOPED_TRACE(s.ms);
        // Starts at a number the movie does not have, so a call that leaves it unwritten is
        // noticed.
        uint32_t frame = 99;
        ASSERT_EQ(DivxGotoFrameEx(h, s.ms, &frame), 0);
        EXPECT_EQ(frame, s.frame);
        ASSERT_EQ(DivxDoFrame(h), 0);
        // A frame has two pixels, so frame 1 starts at index 2 of the payload.
        EXPECT_EQ(buffer[0], pixels[s.frame * 2]);
        EXPECT_EQ(buffer[1], pixels[s.frame * 2 + 1]);
    }
}

TEST_F(DivxTest, HeaderOnlyMoviesDecodeGeneratedFrames)
{
    ASSERT_TRUE(MovieFile::Write(PathOf("gen.mov"), 3, 2, 10.0, 50, {}));
    const DivxHandle h = Open(PathOf("gen.mov"));
    ASSERT_NE(h, 0u);
    std::vector<uint32_t> buffer(6);
    ASSERT_EQ(DivxSetVideoBuffer(h, buffer.data()), 0);
    uint32_t frame = 0;
    ASSERT_EQ(DivxGotoFrameEx(h, 1250, &frame), 0);
    // 1250 ms at 10 frames per second is 12.5 frames, rounded down to 12.
    EXPECT_EQ(frame, 12u);
    ASSERT_EQ(DivxDoFrame(h), 0);
    // Row 1, column 2 of a 3-pixel-wide image is index 5, the last pixel.
    EXPECT_EQ(buffer[1 * 3 + 2], MovieFile::GeneratedPixel(12, 2, 1));
    EXPECT_NE(MovieFile::GeneratedPixel(12, 2, 1), MovieFile::GeneratedPixel(13, 2, 1));
}

TEST_F(DivxTest, BadFilesAndCallsLeaveErrors)
{
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
    };
    const Case cases[] = {
        {"empty", {}},
        {"wrong magic", {'M', 'O', 'V', '1', 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x39, 0x40, 1, 0, 0, 0}},
        {"short header", {'M', 'O', 'V', '0', 1, 0, 0, 0}},
        {"zero width", {'M', 'O', 'V', '0', 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x39, 0x40, 1, 0, 0, 0}},
        {"zero fps", {'M', 'O', 'V', '0', 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}},
        {"partial payload",
         {'M', 'O', 'V', '0', 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x39, 0x40, 2, 0, 0, 0, 1, 2, 3, 4}},
        // Header-only files vouch for no frame size: 9476x12292 and 4097x4096
        // generated frames are more than a sample movie may ask for.
        {"header-only 9476x12292",
         {'M', 'O', 'V', '0', 0x04, 0x25, 0, 0, 0x04, 0x30, 0, 0, 0, 0, 0, 0, 0, 0, 0x39, 0x40, 1, 0, 0, 0}},
        {"header-only 4097x4096",
         {'M', 'O', 'V', '0', 0x01, 0x10, 0, 0, 0x00, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0x39, 0x40, 1, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = PathOf("bad.mov");
        // The stream is a temporary: it is closed at the end of this statement, before Open reads
        // the file. Each case overwrites the previous one's bytes.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(c.bytes.data()), static_cast<std::streamsize>(c.bytes.size()));
        EXPECT_EQ(Open(path), 0u);
        EXPECT_EQ(LastError(0), DivxError::BadFormat);
    }
    EXPECT_EQ(Open(PathOf("missing.mov")), 0u);
    EXPECT_EQ(LastError(0), DivxError::FileNotFound);

    ASSERT_TRUE(MovieFile::Write(PathOf("ok.mov"), 1, 1, 25.0, 1, {}));
    const DivxHandle h = Open(PathOf("ok.mov"));
    ASSERT_NE(h, 0u);
    EXPECT_NE(DivxModeSet(h, 2), 0);
    EXPECT_EQ(LastError(h), DivxError::NotSupported);
    // A failure on a handle is also the library's last error.
    EXPECT_EQ(LastError(0), DivxError::NotSupported);
    // Both the handle and the pointer are bad here; the handle's error is the one expected.
    EXPECT_NE(DivxGetContentInfo(h + 100, nullptr), 0);
    EXPECT_EQ(LastError(h + 100), DivxError::BadHandle);

    char text[8];
    ASSERT_EQ(DivxFormatErrorMessage(DivxError::FileNotFound, text, sizeof text), 0);
    EXPECT_STREQ(text, "movie f"); // cut to the buffer
    EXPECT_NE(DivxSetNumAudVidBuffers(4, 0, 2097152), 0);
    EXPECT_EQ(DivxSetNumAudVidBuffers(4, 1, 2097152), 0);
}

} // namespace
