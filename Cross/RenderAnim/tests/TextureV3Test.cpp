/*
 * Checks how device textures are turned back into images, how the V3 texture chunk is written and
 * read, and how a switch picks the loader for texture files. Textures live on a test device, so
 * the tests can set and compare raw level bytes and lock counts through RuleOf. Chunk streams come
 * either from the real writer (WriteV3) or piece by piece from HandMadeV3, and both go back
 * through ReadV3. The detail level and the loader switch outlive a single test, so the fixture
 * puts them back after each one.
 */
#include "Cross/RenderAnim/TextureV3.h"

#include "Cross/RenderAnim/Image.h"
#include "Cross/RenderAnim/ImageChunk.h"
#include "Cross/RenderAnim/Texture.h"
#include "Cross/RenderAnim/tests/TextureTestDevice.h"
#include "Engine/Debug/Debug.h"
#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Engine/File/RamStream.h"
#include "Engine/File/FilePath.h"
#include "Engine/TestSupport/TempFolder.h"
#include "Engine/Util/Inventory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using textest::Rules;
using textest::RuleTexture;
using textest::TexTgaBytes;
using textest::TextureDataFolder;
using textest::TextureDeviceTest;

// HandMadeV3 builds its chunks from these ids directly, so the reader is also tested on streams
// that the real writer did not make.
constexpr uint32_t kTxtrV3Id = Chunky::MakeID("TXTR");
constexpr uint32_t kInfoId = Chunky::MakeID("INFO");

// The downcast is unchecked: it holds because the fixture's device makes the textures. A Texture
// without a device texture must not be passed in, as the null pointer would be dereferenced.
RuleTexture& RuleOf(const Texture& texture)
{
    return *static_cast<RuleTexture*>(texture.GetDeviceTexture());
}

// Gives neighbouring pixels different colours, so a shifted or swapped copy shows up: pixel 2 gets
// b 2, g 6, r 14. The values wrap at 256. Alpha is the same for the whole picture, because the
// chunk reader picks the texture format from it.
std::unique_ptr<ImageRGBA32> V3Picture(uint32_t w, uint32_t h, uint8_t alpha, const char* name = "v3")
{
    auto image = std::make_unique<ImageRGBA32>();
    image->SetName(name);
    image->Create(w, h, true);
    for (uint32_t i = 0; i < w * h; ++i) {
        MathPrim::Colour& c = image->GetPixels()[i];
        c.b = uint8_t(i), c.g = uint8_t(i * 3), c.r = uint8_t(i * 7), c.a = alpha;
    }
    return image;
}

class TextureV3Test : public TextureDeviceTest {
protected:
    void TearDown() override
    {
        // Both settings are shared by the whole program. Without this reset, a test that turns the
        // switch on or lowers the detail level would change the result of the tests that run after
        // it.
        SetTextureFormatV3(false);
        Texture::SetDetailLevel(3);
        TextureDeviceTest::TearDown();
    }
};

// --- Reading textures back ----------------------------------------------------------

TEST_F(TextureV3Test, BlockTextureLevelsComeBackAsTopLeftParts)
{
    std::unique_ptr<Texture> texture = Texture::Create(vx::TF_DXT1, 64, 64, true, 0, false);
    ASSERT_NE(texture, nullptr);
    RuleTexture& device = RuleOf(*texture);
    // A full chain for 64 is 64, 32, 16, 8, 4, 2, 1, which makes seven levels.
    ASSERT_EQ(device.GetLevelCount(), 7);
    // Every byte tells its level, block row and block column.
    for (int32_t l = 0; l < 7; ++l) {
        // A DXT1 block covers 4 x 4 pixels in 8 bytes. Levels narrower than 4 pixels still take
        // one whole block, hence the lower bound of 1.
        const int32_t blocksWide = std::max(1, device.LevelWidth(l) / 4);
        std::vector<uint8_t>& bytes = device.Level(l);
        for (size_t i = 0; i < bytes.size(); ++i) {
            const size_t block = i / 8;
            // The tag is cut to 8 bits, so levels 0 and 4 start from the same value. The expected
            // value below is cut the same way.
            bytes[i] = uint8_t(l * 64 + (block / blocksWide) * 8 + block % blocksWide);
        }
    }

    // Level 2 sets only the size of the result: 64 halved twice is 16. The data of image level l
    // still comes from device level l, not l + 2, as the expected tags below show.
    std::unique_ptr<Image> image = TextureToImage(*texture, 2, false);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetType(), IMAGETYPE_DXT1);
    EXPECT_EQ(image->GetWidth(), 16u);
    EXPECT_EQ(image->GetHeight(), 16u);
    ASSERT_EQ(image->GetMipCount(), 7u);
    for (uint32_t l = 0; l < 7; ++l) {
        SCOPED_TRACE(l);
        // Sides run 16, 8, 4, 2, 1, 1, 1, so the block counts per side are 4, 2, 1, 1, 1, 1, 1 and
        // the level sizes start at 128, 32 and 8 bytes.
        const uint32_t side = std::max(1u, 16u >> l);
        const uint32_t blocks = std::max(1u, side / 4);
        ASSERT_EQ(image->GetLevelSize(l), blocks * blocks * 8);
        for (uint32_t by = 0; by < blocks; ++by)
            for (uint32_t bx = 0; bx < blocks; ++bx)
                EXPECT_EQ(image->GetLevelData(l)[(by * blocks + bx) * 8], uint8_t(l * 64 + by * 8 + bx));
    }
    EXPECT_EQ(TextureToImage(*texture, 7, false), nullptr); // past the levels
    EXPECT_NE(TextureToImage(*texture, 0, true), nullptr);  // block textures pass compressedOnly
}

TEST_F(TextureV3Test, PixelTexturesExpandFromTheirLayout)
{
    using namespace textest;
    struct Case {
        const char* name;
        int32_t format;
        vx::PixelFormat layout;
        std::vector<uint8_t> texel; // the first texel's bytes
        uint8_t b, g, r, a;         // what comes back
    };
    // Packed texels are stored low byte first: {0x21, 0x43} is 0x4321, so a 4, r 3, g 2, b 1, each
    // moved to the high half of its byte. Narrow channels are shifted up and the low bits stay
    // zero, so a full 5-bit channel gives 0xF8, not 0xFF. The single alpha bit of 1555 gives 0x80.
    const Case cases[] = {
        {"565: no alpha bits", vx::TF_RGB, Rgb565(), {0x00, 0xF8}, 0, 0, 0xF8, 0},
        {"565 full", vx::TF_RGB, Rgb565(), {0xFF, 0xFF}, 0xF8, 0xFC, 0xF8, 0},
        {"4444", vx::TF_RGBA, Argb4444(), {0x21, 0x43}, 0x10, 0x20, 0x30, 0x40},
        {"1555", vx::TF_RGBAMASK, Argb1555(), {0x1F, 0x80}, 0xF8, 0, 0, 0x80},
        {"bgra copied", vx::TF_RGBA, Bgra8888(), {1, 2, 3, 4}, 1, 2, 3, 4},
        {"xrgb copied", vx::TF_RGB, Xrgb8888(), {1, 2, 3, 4}, 1, 2, 3, 4},
        {"abgr picked by byte", vx::TF_RGBA, Abgr8888(), {1, 2, 3, 4}, 3, 2, 1, 4},
        {"24-bit picked by byte", vx::TF_RGB, textest::Rgb888(), {1, 2, 3}, 1, 2, 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Must be set before Create, so that the new texture is made with this row's layout.
        Rules().colourLayout = c.layout;
        std::unique_ptr<Texture> texture = Texture::Create(c.format, 2, 1, false, 0, false);
        ASSERT_NE(texture, nullptr);
        texture->SetName("back");
        // Fills only the first of the two texels, which is why only pixel (0, 0) is checked.
        std::copy(c.texel.begin(), c.texel.end(), RuleOf(*texture).Level(0).begin());
        std::unique_ptr<Image> image = TextureToImage(*texture, 0, false);
        ASSERT_NE(image, nullptr);
        ASSERT_EQ(image->GetType(), IMAGETYPE_RGBA32);
        EXPECT_EQ(image->GetName(), "back");
        const MathPrim::Colour& p = static_cast<ImageRGBA32&>(*image).At(0, 0);
        EXPECT_EQ(p.b, c.b);
        EXPECT_EQ(p.g, c.g);
        EXPECT_EQ(p.r, c.r);
        EXPECT_EQ(p.a, c.a);
        EXPECT_EQ(TextureToImage(*texture, 0, true), nullptr); // not compressed
    }
}

TEST_F(TextureV3Test, PaletteTexturesComeBackThroughThePalette)
{
    auto indexed = std::make_unique<Image_Palette>();
    indexed->Create(2, 1, true);
    // Only pixel (1, 0) uses entry 9. Its four channels differ, so a swapped channel would change
    // the ARGB value 0x44332211.
    indexed->At(1, 0) = 9;
    indexed->GetPalette()[9].b = 0x11, indexed->GetPalette()[9].g = 0x22;
    indexed->GetPalette()[9].r = 0x33, indexed->GetPalette()[9].a = 0x44;
    std::unique_ptr<Texture> texture = Texture::CreateFromImage(vx::TF_PALETTE, *indexed, false, false, 0);
    ASSERT_NE(texture, nullptr);
    std::unique_ptr<Image> image = TextureToImage(*texture, 0, false);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(static_cast<ImageRGBA32&>(*image).At(1, 0).ToARGB(), 0x44332211u);
}

// --- The newer chunk ------------------------------------------------------------------

RamStream WriteV3(const Texture& texture, bool* ok = nullptr)
{
    // The stream is returned with its position at the end of the written data; ReadV3 rewinds it.
    RamStream stream;
    ByteStreamAdapter adapter(stream);
    Chunky writer(adapter);
    const bool written = WriteTextureChunkV3(writer, texture);
    if (ok) *ok = written;
    return stream;
}

std::unique_ptr<Texture> ReadV3(RamStream& stream, bool buildMips = false)
{
    // Rewinding here lets a freshly written stream be read, and lets one stream be read several
    // times.
    stream.Seek(0);
    ByteStreamAdapter adapter(stream);
    Chunky reader(adapter);
    return ReadTextureChunkV3(reader, buildMips);
}

// INFO of a version, with the three values of the older versions.
RamStream HandMadeV3(uint32_t infoVersion, int32_t count, const std::vector<const Image*>& images, const char* name)
{
    RamStream stream;
    ByteStreamAdapter adapter(stream);
    Chunky writer(adapter);
    writer.WriteFolderChunk(kTxtrV3Id, 1, name);
    writer.WriteDataChunk(kInfoId, infoVersion);
    if (infoVersion < 3) {
        // These values only take up room: no test looks at them, but a reader that did not skip
        // them would take 5 for the picture count.
        for (uint32_t v : {5u, 6u, 7u}) adapter.Write(v);
    }
    // The count is written as given and need not match the number of images, which lets the tests
    // store wrong counts.
    adapter.Write(count);
    // Closes INFO, so that the image chunks become its siblings inside TXTR and not its children.
    // The second PopChunk closes TXTR itself.
    writer.PopChunk();
    for (const Image* image : images) WriteImageChunk(writer, *image);
    writer.PopChunk();
    return stream;
}

TEST_F(TextureV3Test, ChunkRoundTripTakesTheFormatFromThePicture)
{
    std::unique_ptr<ImageRGBA32> picture = V3Picture(4, 2, 0xFF, "opaque");
    // The texture is made as rgba on purpose: it comes back as rgb, which shows that the format is
    // taken from the pixels and not stored.
    std::unique_ptr<Texture> texture = Texture::CreateFromImage(vx::TF_RGBA, *picture, false, false, 0);
    ASSERT_NE(texture, nullptr);
    texture->SetName("opaque");
    bool ok = false;
    RamStream stream = WriteV3(*texture, &ok);
    ASSERT_TRUE(ok);
    // INFO follows the TXTR header (20 + 6 name bytes) and its own (20): 1.
    const uint8_t info[4] = {1, 0, 0, 0};
    EXPECT_EQ(std::memcmp(stream.GetData() + 46, info, 4), 0);

    std::unique_ptr<Texture> back = ReadV3(stream);
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(back->GetName(), "opaque");
    EXPECT_EQ(RuleOf(*back).GetFormat(), vx::TF_RGB); // every alpha 255
    EXPECT_EQ(RuleOf(*back).Level(0), RuleOf(*texture).Level(0));

    // One picture with mip building gets its levels built.
    back = ReadV3(stream, true);
    ASSERT_NE(back, nullptr);
    // Without mip building a single stored picture takes one lock, so the second lock shows that a
    // further level was filled.
    EXPECT_EQ(RuleOf(*back).locks, 2);

    // Version 2 INFO: three values skipped before the count.
    std::unique_ptr<ImageRGBA32> l0 = V3Picture(2, 2, 0);
    RamStream old = HandMadeV3(2, 1, {l0.get()}, "old");
    back = ReadV3(old);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(RuleOf(*back).GetWidth(), 2);
    EXPECT_EQ(RuleOf(*back).GetLevelCount(), 1);
}

TEST_F(TextureV3Test, ChunkIgnoresTheDetailLevelAndNeverReduces)
{
    std::unique_ptr<ImageRGBA32> l0 = V3Picture(4, 4, 0xFF);
    std::unique_ptr<ImageRGBA32> l1 = V3Picture(2, 2, 0xFF);
    // Set below the 3 that the fixture restores, so a reader that obeyed the detail level would
    // show it in the width or the lock count.
    Texture::SetDetailLevel(1);
    RamStream two = HandMadeV3(3, 2, {l0.get(), l1.get()}, "two");
    std::unique_ptr<Texture> back = ReadV3(two);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(RuleOf(*back).GetWidth(), 4);
    EXPECT_EQ(RuleOf(*back).GetLevelCount(), 3); // a mip-mapped 4 x 4: 4, 2, 1
    EXPECT_EQ(RuleOf(*back).locks, 2);           // both pictures, none dropped

    // A 512 x 512 picture on a small-texture driver is not reduced here: the
    // chunk is refused.
    SmallTextures(true);
    std::unique_ptr<ImageRGBA32> big = V3Picture(512, 512, 0xFF);
    RamStream bigStream = HandMadeV3(3, 1, {big.get()}, "big");
    try {
        // The result is dropped, because only the exception matters. If nothing is thrown, the
        // next line fails the test.
        ReadV3(bigStream);
        ADD_FAILURE() << "no exception";
    } catch (const Chunky::Exception& e) {
        EXPECT_EQ(e.GetType(), Chunky::Error_BadData);
        EXPECT_STREQ(e.what(), "Unable to load image(s) for texture 'big'!");
    }

    // No IMAG chunk at all: none, no exception.
    RamStream empty = HandMadeV3(3, 1, {}, "empty");
    // INFO promises one picture here, yet the missing picture gives null, while a picture that
    // cannot be used gives an exception.
    EXPECT_EQ(ReadV3(empty), nullptr);
}

TEST_F(TextureV3Test, HostileChunksAreRefusedByException)
{
    std::unique_ptr<ImageRGBA32> l0 = V3Picture(4, 4, 0xFF);
    std::unique_ptr<ImageRGBA32> l1 = V3Picture(2, 2, 0xFF);
    std::unique_ptr<ImageRGBA32> wrong = V3Picture(3, 3, 0xFF);
    struct Case {
        const char* name;
        RamStream stream;
        bool texture;
    };
    // A count that is too high or negative still loads from the image chunks that are there. Below
    // a 4 x 4 picture the next level has to be 2 x 2, so the 3 x 3 one makes the load fail.
    Case cases[] = {
        {"count above the chunks", HandMadeV3(3, 1000000, {l0.get(), l1.get()}, "t"), true},
        {"negative count", HandMadeV3(3, -5, {l0.get()}, "t"), true},
        {"level of the wrong size", HandMadeV3(3, 2, {l0.get(), wrong.get()}, "t"), false},
        {"future INFO version", HandMadeV3(4, 1, {l0.get()}, "t"), false},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Texture> back;
        try {
            back = ReadV3(c.stream);
        } catch (const std::exception&) {}
        // back stays null both when the reader throws and when it returns null, so the two count
        // the same here.
        EXPECT_EQ(back != nullptr, c.texture);
    }

    RamStream valid = HandMadeV3(2, 2, {l0.get(), l1.get()}, "t");
    const std::vector<uint8_t> bytes(valid.GetData(), valid.GetData() + valid.GetSize());
    // Tries the lengths 0, 3, 6 and so on, below the full size. Each shortened stream has to
    // throw; a null result is not enough.
    for (size_t cut = 0; cut < bytes.size(); cut += 3) {
        RamStream cutStream;
        cutStream.Write(bytes.data(), cut);
        EXPECT_ANY_THROW(ReadV3(cutStream)) << cut;
    }
    for (size_t at = 0; at < bytes.size(); ++at) {
        std::vector<uint8_t> flipped = bytes;
        // Turns over four bits of one byte, so 0x01 becomes 0x5B. Either outcome is accepted,
        // since a changed pixel or name can still load. The test asks only that the reader returns
        // or throws a std::exception.
        flipped[at] ^= 0x5A;
        RamStream flippedStream;
        flippedStream.Write(flipped.data(), flipped.size());
        try {
            ReadV3(flippedStream);
        } catch (const std::exception&) {}
    }
}

TEST_F(TextureV3Test, WriterRefusesAnUnreadableTexture)
{
    Rules().colourLayout.bitsPerPixel = 32;
    Texture empty; // no device texture
    empty.SetName("nothing");
    // The sink has to exist before the write, or the message would not be captured.
    db::CaptureSink capture;
    // Starts as true, so the false checked below must come from the writer.
    bool ok = true;
    WriteV3(empty, &ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(capture.Contains("TEXTURES -- 'nothing': Unable to convert to an image!"));
}

// --- Files and the switch --------------------------------------------------------------

class TextureV3FileTest : public TextureV3Test {
protected:
    // Each test gets its own folder. Files written to it are then loaded by their bare names.
    TextureDataFolder m_folder{"texv3"};
};

TEST_F(TextureV3FileTest, SwitchChoosesTheLoaderOfTheWarehouseType)
{
    m_folder.WriteBytes("solid.tga", TexTgaBytes(8, 8, 0xFF));
    // The newer loader has to ignore this lowered level, which the width of 8 shows further down.
    Texture::SetDetailLevel(1);

    // Older loader: the image reader's hint (32 bits: rgba).
    std::unique_ptr<Inv::NamedResource> loaded = TextureTypeInfo::Instance().LoadByName("solid.tga");
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(RuleOf(static_cast<Texture&>(*loaded)).GetFormat(), vx::TF_RGBA);

    // Newer loader: the format from the alpha values, full size.
    SetTextureFormatV3(true);
    loaded = TextureTypeInfo::Instance().LoadByName("solid.tga");
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(RuleOf(static_cast<Texture&>(*loaded)).GetFormat(), vx::TF_RGB);
    EXPECT_EQ(RuleOf(static_cast<Texture&>(*loaded)).GetWidth(), 8);

    // The effects load the older way whatever the switch, and restore it.
    {
        // The inner block ends the scope object's life, and its destructor turns the switch back
        // on for the check after it.
        TextureFormatV3Scope older(false);
        EXPECT_FALSE(IsTextureFormatV3());
    }
    EXPECT_TRUE(IsTextureFormatV3());

    // Saved and loaded as a newer .mtx file.
    Texture& texture = static_cast<Texture&>(*loaded);
    texture.SetName("solid");
    ASSERT_TRUE(SaveTextureFileV3("solid.mtx", texture));
    std::unique_ptr<Texture> back = LoadTextureFileV3("solid.mtx", false);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(RuleOf(*back).Level(0), RuleOf(texture).Level(0));

    // A broken newer file reaches the warehouse as an exception, which gives
    // the magenta substitute.
    m_folder.WriteBytes("broken.mtx", {9, 9, 9});
    // Three bytes are too short for a chunk header, so this throws, while a file that does not
    // exist gives null.
    EXPECT_ANY_THROW(LoadTextureFileV3("broken.mtx", false));
    EXPECT_EQ(LoadTextureFileV3("missing.mtx", false), nullptr);
    Inv::Warehouse store;
    // The switch is still on from above, so the warehouse also takes the newer loader for this
    // file.
    Inv::Resource* broken = store.GetResource("broken.mtx", TextureTypeInfo::Instance());
    ASSERT_NE(broken, nullptr);
    // The substitute is one 32-bit texel in the order b, g, r, a: blue, red and alpha full, green
    // zero.
    EXPECT_EQ(RuleOf(*broken->GetDataAs<Texture>()).Level(0), (std::vector<uint8_t>{0xFF, 0x00, 0xFF, 0xFF}));
}

} // namespace
