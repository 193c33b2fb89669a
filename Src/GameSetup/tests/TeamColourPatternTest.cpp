/*
 * Builds small pattern files in memory, stores them in the test's data folder and checks what the
 * loader and the image composer make of them. PatternWriter emits the chunks below TPAT, while the
 * fixture's WritePattern adds that root folder and writes the file. Compose then paints one fixed
 * texture path with the colours in m_custom, so a test has to put its pattern in place before
 * composing. Results are compared pixel by pixel; a refused pattern shows as a null image, in
 * several cases together with a logged warning.
 */
#include "Src/GameSetup/TeamColourPattern.h"

#include "Cross/RenderAnim/Image.h"
#include "Cross/RenderAnim/ImageChunk.h"
#include "Engine/Debug/Debug.h"
#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Engine/File/RamStream.h"
#include "Engine/MathBox/MathBox.h"
#include "Src/GameSetup/TeamColour.h"
#include "Src/GameSetup/tests/ProfileTestSupport.h"

#include <cstring>
#include <functional>

namespace {

using namespace TeamColour;

constexpr uint32_t PatternChunkID(const char* t)
{
    return Chunky::MakeID(t);
}

// Values go in row by row as ARGB. Surplus values are ignored, and pixels without a value stay as
// Create left them, so an empty list serves where only the size matters.
std::unique_ptr<ImageRGBA32> Picture(uint32_t w, uint32_t h, const std::vector<uint32_t>& argb)
{
    auto image = std::make_unique<ImageRGBA32>();
    image->Create(w, h, true);
    for (size_t i = 0; i < argb.size() && i < size_t(w) * h; ++i)
        image->GetPixels()[i] = MathPrim::Colour::FromARGB(argb[i]);
    return image;
}

// The cast is unchecked, so the image must really be an ImageRGBA32. The index is y * width + x
// and is not checked against the size.
uint32_t PixelAt(const Image& image, size_t i)
{
    return static_cast<const ImageRGBA32&>(image).GetPixels()[i].ToARGB();
}

// Writes a pattern file through a callback that adds TPAT's children.
class PatternWriter {
public:
    // Keeps references only: the Chunky and its adapter must outlive the writer.
    explicit PatternWriter(Chunky& c) : chunky(c), out(c.GetAdapter()) {}
    void Info(uint32_t w, uint32_t h)
    {
        chunky.WriteDataChunk(PatternChunkID("INFO"), 1);
        out.Write(w);
        out.Write(h);
        chunky.PopChunk();
    }
    // A count other than the number of bytes written can be declared to make a damaged chunk.
    // UINT32_MAX stands for the mask's own size and so cannot itself be declared.
    void Layer(uint32_t index, const std::vector<uint8_t>& mask, uint32_t declared = UINT32_MAX)
    {
        chunky.WriteDataChunk(PatternChunkID("PTLD"), 1);
        out.Write(index);
        out.Write(declared == UINT32_MAX ? uint32_t(mask.size()) : declared);
        out.WriteGenericStruct(mask.data(), mask.size());
        chunky.PopChunk();
    }
    // The second way to give a layer: a folder holding the index in PTIN, followed by an image
    // chunk whose alpha becomes the mask.
    void LayerPicture(uint32_t index, const Image& picture, uint32_t version = 2)
    {
        chunky.WriteFolderChunk(PatternChunkID("PTLR"), 1);
        chunky.WriteDataChunk(PatternChunkID("PTIN"), version);
        out.Write(index);
        if (version == 1) out.Write(uint32_t(77));
        chunky.PopChunk();
        WriteImageChunk(chunky, picture);
        chunky.PopChunk();
    }
    // The id selects the badge (PTBD) or banner (PTBN) rectangle. The four floats are stored as
    // left, top, width, height, not as two corners.
    void Rect(const char* id, float l, float t, float w, float h)
    {
        chunky.WriteDataChunk(PatternChunkID(id), 1);
        for (float v : {l, t, w, h}) out.Write(v);
        chunky.PopChunk();
    }
    Chunky& chunky;
    ByteStreamAdapter& out;
};

class TeamColourPatterns : public ProfileFolderTest {
protected:
    void SetUp() override
    {
        ProfileFolderTest::SetUp();
        ASSERT_TRUE(MathBox::Initialize(true, MathBox::kVersion));
        // Each colour is different, so the value of a painted pixel tells which layer painted it.
        m_custom.SetColour(Primary, 0xFFFF0000);
        m_custom.SetColour(Secondary, 0xFF00FF00);
        m_custom.SetColour(Trim, 0xFF0000FF);
        m_custom.SetColour(Weapons, 0xFF101010);
    }
    void TearDown() override
    {
        MathBox::Shutdown();
        ProfileFolderTest::TearDown();
    }
    // Writes data/Art/Units/tank_default.gtp.
    void WritePattern(const std::function<void(PatternWriter&)>& children)
    {
        RamStream stream;
        ByteStreamAdapter adapter(stream);
        {
            // The Chunky goes out of scope before the stream's bytes are copied below, so the file
            // is taken only after the writer is finished with it.
            Chunky chunky(adapter);
            chunky.WriteFolderChunk(PatternChunkID("TPAT"), 3, "tank pattern");
            PatternWriter writer(chunky);
            children(writer);
            chunky.PopChunk();
        }
        // The name is the texture path used in Compose with "_default.gtp" in place of ".tga". A
        // second call in the same test replaces the file.
        WriteBytes("data/Art/Units/tank_default.gtp",
                   std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetSize()));
    }
    std::unique_ptr<Image> Compose(const Badge* badge = nullptr, const Banner* banner = nullptr)
    {
        return ComposeTeamColourImage("Art/Units/tank.tga", m_custom, badge, banner);
    }
    UnitCustomization m_custom;
};

TEST_F(TeamColourPatterns, PathsOfTextures)
{
    // Without an alias in the texture path "DATA:" is put in front, and without a suffix argument
    // "default" is used; the next line shows both being given.
    EXPECT_EQ(PatternPathForTexture("Art/Units/tank.tga"), "DATA:Art/Units/tank_default.gtp");
    EXPECT_EQ(PatternPathForTexture("Mod:Art/x.dds", "red"), "Mod:Art/x_red.gtp");
    EXPECT_FALSE(PatternExists("Art/Units/tank.tga"));
    WritePattern([](PatternWriter& w) { w.Info(1, 1); });
    EXPECT_TRUE(PatternExists("Art/Units/tank.tga"));
}

TEST_F(TeamColourPatterns, SizeOnlyPaintsOpaqueBlack)
{
    WritePattern([](PatternWriter& w) { w.Info(3, 2); });
    std::unique_ptr<Image> image = Compose();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetName(), "Art/Units/tank.tga");
    ASSERT_EQ(image->GetWidth(), 3u);
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(PixelAt(*image, i), 0xFF000000u);
}

TEST_F(TeamColourPatterns, LayersGivenEitherWayPaintAlike)
{
    // Layer 2 as bytes, layer 3 as a picture whose alpha is the mask, layer 5
    // as a picture that is also the base; a version-1 PTIN carries an extra
    // value; an unknown chunk and a layer index 9 are passed over.
    WritePattern([](PatternWriter& w) {
        w.Info(4, 1);
        w.Layer(0, {255, 0, 0, 0});
        w.Layer(2, {0, 255, 0, 0});
        w.LayerPicture(3, *Picture(4, 1, {0x00FFFFFF, 0x00FFFFFF, 0xFFFFFFFF, 0x00FFFFFF}), 1);
        w.LayerPicture(5, *Picture(4, 1, {0x00123456, 0x00123456, 0x00123456, 0xFF654321}));
        w.Layer(9, {1, 2, 3, 4});
        w.chunky.WriteDataChunk(PatternChunkID("JUNK"), 1);
        w.chunky.PopChunk();
    });
    // Takes the path without its extension, unlike Compose, which takes the texture's.
    std::unique_ptr<Pattern> pattern = LoadPatternFile("Art/Units/tank_default");
    ASSERT_NE(pattern, nullptr);
    EXPECT_STREQ(pattern->name, "tank pattern");
    ASSERT_NE(pattern->baseImage, nullptr);
    EXPECT_EQ(PixelAt(*pattern->baseImage, 0), 0xFF123456u);             // made opaque
    EXPECT_EQ(pattern->layers[5], (std::vector<uint8_t>{0, 0, 0, 255})); // its former alpha

    std::unique_ptr<Image> image = Compose();
    ASSERT_NE(image, nullptr);
    // Each mask is 255 at a different pixel and 0 elsewhere, so the four pixels test the four
    // layers separately. At pixel 3 layers 0, 2 and 3 are all 0, and only layer 5 acts.
    EXPECT_EQ(PixelAt(*image, 0), 0xFFFF0000u); // primary over the base picture
    EXPECT_EQ(PixelAt(*image, 1), 0xFF0000FFu); // trim (bytes)
    EXPECT_EQ(PixelAt(*image, 2), 0xFF101010u); // weapons (picture alpha)
    EXPECT_EQ(PixelAt(*image, 3), 0xFF654321u); // the base brought back by layer 5
}

TEST_F(TeamColourPatterns, AWrittenPatternReadsBackAndPaintsAlike)
{
    Pattern written;
    std::strcpy(written.name, "made");
    written.width = 2;
    written.height = 1;
    written.baseImage = Picture(2, 1, {0xFF111111, 0xFF222222});
    written.hasLayer[0] = true;
    written.layers[0] = {255, 0};
    written.hasLayer[5] = true;
    // Layer 5 paints the base picture, so at pixel 1 even a half-strength mask mixes 0xFF222222
    // with itself and the colour checked below stays exact.
    written.layers[5] = {0, 128};
    written.hasBadgeRect = true;
    written.badgeRect[2] = 1.0f;
    ASSERT_TRUE(SavePatternFile("Art/Units/tank_default", written));

    std::unique_ptr<Pattern> read = LoadPatternFile("Art/Units/tank_default");
    ASSERT_NE(read, nullptr);
    EXPECT_STREQ(read->name, "made");
    EXPECT_EQ(read->width, 2u);
    EXPECT_EQ(read->height, 1u);
    ASSERT_NE(read->baseImage, nullptr);
    EXPECT_EQ(PixelAt(*read->baseImage, 1), 0xFF222222u);
    EXPECT_EQ(read->hasLayer, written.hasLayer);
    // The base picture is opaque, yet layer 5 must come back as 0 and 128: its mask has to be
    // stored on its own and not be rebuilt from the picture's alpha.
    EXPECT_EQ(read->layers, written.layers);
    EXPECT_TRUE(read->hasBadgeRect);
    // Only the badge rectangle was set, so this shows that the two rectangles are stored
    // independently.
    EXPECT_FALSE(read->hasBannerRect);
    EXPECT_EQ(read->badgeRect[2], 1.0f);
    std::unique_ptr<Image> image = Compose();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(PixelAt(*image, 0), 0xFFFF0000u); // primary
    EXPECT_EQ(PixelAt(*image, 1), 0xFF222222u); // the base picture, unpainted
}

TEST_F(TeamColourPatterns, InsigniaPlacedOnlyWhenSizesMatch)
{
    WritePattern([](PatternWriter& w) {
        w.Info(70, 100);
        w.Rect("PTBD", 0, 0, 64, 64);
        // 6 + 64 reaches the right edge of 70 exactly, which is still inside. The height of 32 is
        // what the 64x64 banner below fails to match.
        w.Rect("PTBN", 6, 2, 64, 32);
    });
    std::unique_ptr<Badge> badge = NewBadge(64, 64);
    static_cast<ImageRGBA32*>(badge->GetImage())->Fill(MathPrim::Colour::FromARGB(0xFFABCDEF));
    std::unique_ptr<Banner> banner = NewBanner(64, 64);
    banner->GetImage()->SetName("flag");
    db::CaptureSink sink;
    std::unique_ptr<Image> image = Compose(badge.get(), banner.get());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(PixelAt(*image, 0), 0xFFABCDEFu);
    EXPECT_EQ(PixelAt(*image, 63 * 70 + 63), 0xFFABCDEFu);
    // Row 63, column 64 is the first pixel right of the badge, whose last one is at column 63. A
    // 64x64 banner drawn at (6, 2) would cover both, so these checks also show that the mismatched
    // banner was left out.
    EXPECT_EQ(PixelAt(*image, 63 * 70 + 64), 0xFF000000u);
    EXPECT_TRUE(sink.Contains("TEAM COLOURS -- Team Colour -- user badge/banner 'flag' (64x64) does not match "
                              "shader 'Art/Units/tank.tga'' rectangle (64x32)!"));
}

TEST_F(TeamColourPatterns, RefusedPatterns)
{
    struct Case {
        const char* name;
        std::function<void(PatternWriter&)> children;
        // Null where only the refusal itself is checked and no particular log line is expected.
        const char* warning;
    };
    const Case cases[] = {
        {"badge rectangle past the right edge",
         [](PatternWriter& w) {
             w.Info(64, 64);
             // 10 + 64 = 74 passes the width of 64.
             w.Rect("PTBD", 10, 0, 64, 64);
         },
         "TEAM COLOURS -- 'Art/Units/tank.tga': Invalid badge coordinates, they must be completely inside the image!"},
        {"banner rectangle left of the image",
         [](PatternWriter& w) {
             w.Info(64, 96);
             w.Rect("PTBN", -1, 0, 64, 96);
         },
         "TEAM COLOURS -- 'Art/Units/tank.tga': Invalid banner coordinates, they must be completely inside the image!"},
        {"short layer",
         [](PatternWriter& w) {
             w.Info(4, 4);
             w.Layer(1, {255, 255});
         },
         "TEAM COLOURS -- 'Art/Units/tank.tga': pattern layer 1 holds 2 bytes, 4x4 expected!"},
        {"small layer picture",
         [](PatternWriter& w) {
             w.Info(4, 4);
             // A 2x2 picture yields a mask of 4 bytes where 4x4 needs 16, so it is refused like a
             // short byte layer.
             w.LayerPicture(0, *Picture(2, 2, {}));
         },
         "TEAM COLOURS -- 'Art/Units/tank.tga': pattern layer 0 holds 4 bytes, 4x4 expected!"},
        {"small base picture",
         [](PatternWriter& w) {
             w.Info(4, 4);
             // An image chunk directly below TPAT, outside a PTLR folder, is the base picture.
             WriteImageChunk(w.chunky, *Picture(4, 2, {}));
         },
         "TEAM COLOURS -- 'Art/Units/tank.tga': pattern base picture is 4x2, 4x4 expected!"},
        {"declared count beyond the chunk",
         [](PatternWriter& w) {
             w.Info(4, 1);
             // Only 4 bytes follow the declared 4000000000. The mask would fit the 4x1 size, so
             // the declared count is the only thing wrong here.
             w.Layer(0, {1, 2, 3, 4}, 4000000000u);
         },
         nullptr},
        {"absurd size", [](PatternWriter& w) { w.Info(100000, 100000); }, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WritePattern(c.children);
        // A new sink for each case keeps an earlier case's warning from satisfying this one.
        db::CaptureSink sink;
        EXPECT_EQ(Compose(), nullptr);
        if (c.warning) {
            EXPECT_TRUE(sink.Contains(c.warning));
        }
    }
    // A left edge of 0 with the full width is accepted.
    WritePattern([](PatternWriter& w) {
        w.Info(64, 64);
        w.Rect("PTBD", 0, 0, 64, 64);
    });
    // Shows that the same set-up can succeed, so the null results above come from the patterns and
    // not from the fixture.
    EXPECT_NE(Compose(), nullptr);
}

} // namespace
