/*
 * Checks that blood images are swapped for a neutral picture when the "parentalControl" setting is
 * 1, and that other reads pass through. The fixture writes small files whose text names them, so
 * ReadThrough shows which file a path really led to. The setting is read on attaching, so the test
 * removes the source before attaching it again with a new value.
 */
#include "Src/GameSetup/ParentalControlFileSource.h"

#include "Engine/File/ByteStream.h"
#include "Engine/Util/ConfigFile.h"
#include "Src/GameSetup/tests/ProfileTestSupport.h"

namespace {

class ParentalControl : public ProfileFolderTest {
protected:
    void SetUp() override
    {
        ProfileFolderTest::SetUp();
        Write("data/art/noblood.tga", "NOBLOOD-TGA");
        Write("data/art/noblood.dds", "NOBLOOD-DDS");
        Write("data/Art/Decals/Death/Splat01.TGA", "SPLAT");
        Write("data/fx/blood_fx_pc_spray.dds", "SPRAY");
        Write("data/fx/blood_fx_pc_spray.lua", "LUA");
        Write("data/fx/blood_fx_pc_spray.bmp", "BMP"); // no replacement image for .bmp
        Write("data/art/decals/death/v1.0/readme", "README");
    }
    std::string ReadThrough(const char* path) const
    {
        ByteStreamProxy stream = FilePath::OpenStream(path, FilePath::Mode_Read);
        if (!stream) return "<none>";
        std::string text(size_t(stream->GetLength()), '\0');
        stream->Read(text.data(), text.size());
        return text;
    }
};

TEST_F(ParentalControl, ReplacesBloodImagesOnlyWhenOn)
{
    ConfigFile ini;
    ini.Load((m_dir / "Local.ini").string());
    ASSERT_TRUE(AttachParentalControl(ini));
    int value = -1;
    EXPECT_TRUE(ini.GetInt("parentalControl", value)); // written when missing
    EXPECT_EQ(value, 0);
    EXPECT_EQ(ReadThrough("data:Art/Decals/Death/Splat01.TGA"), "SPLAT");
    RemoveParentalControl();

    ini.SetInt("parentalControl", 1);
    ASSERT_TRUE(AttachParentalControl(ini));
    struct Case {
        const char* path;
        const char* expected;
    };
    // The replacement follows the ending of the requested file: .tga gets the TGA picture, .dds
    // the DDS one.
    const Case cases[] = {
        {"data:Art/Decals/Death/Splat01.TGA", "NOBLOOD-TGA"},
        {"data:Art\\Decals\\Death\\Splat01.TGA", "NOBLOOD-TGA"},
        {"data:fx/blood_fx_pc_spray.dds", "NOBLOOD-DDS"},
        {"data:fx/blood_fx_pc_spray.lua", "LUA"},        // not an image
        {"data:fx/blood_fx_pc_spray.bmp", "BMP"},        // replacement missing: the next source serves it
        {"data:art/decals/death/v1.0/readme", "README"}, // the last dot belongs to a folder
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ReadThrough(c.path), c.expected);
    }

    ParentalControlFileSource on(false);
    EXPECT_EQ(on.Open("fx/blood_fx_pc_spray.dds", FilePath::Mode_ReadWrite), nullptr); // writes never
    EXPECT_EQ(on.Open("", FilePath::Mode_Read), nullptr);
    // The name would match, but at over 300 characters the path is refused.
    EXPECT_EQ(on.Open((std::string(300, 'a') + "blood_fx_pc.tga").c_str(), FilePath::Mode_Read), nullptr);
    EXPECT_NE(on.Open("fx/blood_fx_pc_spray.dds", FilePath::Mode_Read), nullptr);
}

} // namespace
