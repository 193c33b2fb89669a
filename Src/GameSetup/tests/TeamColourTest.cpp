/*
 * Checks how team colours, badges and banners are named on disk, saved, loaded and refused. Text
 * files go through SaveUserChoice and LoadUserChoice, while the binary forms go through chunks and
 * the bare lobby payload, with an in-memory stream in place of a file. Both round trips start from
 * the same sample choice, whose colours differ in alpha, because the two forms treat alpha
 * differently: text comes back opaque, binary comes back unchanged. Files are written below the
 * fixture's data folder first, since the loaders reach them through the DATA: alias.
 */
#include "Src/GameSetup/TeamColour.h"

#include "Cross/RenderAnim/Image.h"
#include "Engine/Debug/Debug.h"
#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Engine/File/RamStream.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Script/LuaConfigSave.h"
#include "Src/GameSetup/tests/ProfileTestSupport.h"

namespace {

using namespace TeamColour;

class TeamColours : public ProfileFolderTest {};

// Badge and pattern are left unset on purpose of the round trips, which must cope with a missing
// name. The colours array needs one entry for each of the ColourCount slots, and its alpha bytes
// range over 00, 80 and FF.
UserChoice SampleChoice()
{
    UserChoice choice;
    choice.GetLocalInfo().SetAssociatedRace("valkorin_race");
    choice.GetLocalInfo().SetBannerName("Banners:mine");
    choice.GetUnitCustomization().SetForceName(u"Red Wolves");
    const uint32_t colours[] = {0x00112233, 0xFFFFFFFF, 0x80010203, 0xFF000000, 0xFFABCDEF};
    for (uint32_t i = 0; i < ColourCount; ++i) choice.GetUnitCustomization().SetColour(i, colours[i]);
    return choice;
}

TEST_F(TeamColours, FilePathsOfNames)
{
    struct Case {
        std::string got, expected;
    };
    // A name with its own alias, such as Badges: or PLAYER:, keeps it, while a bare name is placed
    // below the matching DATA:Art folder. The extension is replaced, not appended:
    // "Badges:mine.png" gives "Badges:mine.tga".
    const Case cases[] = {
        {BadgeFilePath("chapter"), "DATA:Art/Badges/chapter.tga"},
        {BadgeFilePath("Badges:mine.png"), "Badges:mine.tga"},
        {BannerFilePath("valkorin/tall"), "DATA:Art/Banners/valkorin/tall.tga"},
        {TeamColourFilePath("PLAYER:Schemes/Scheme_0"), "PLAYER:Schemes/Scheme_0.teamcolour"},
        {TeamColourFilePath("reds"), "DATA:Art/Team_Colours/reds.teamcolour"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected);
}

TEST_F(TeamColours, FileRoundTripMakesColoursOpaque)
{
    const UserChoice saved = SampleChoice();
    ASSERT_TRUE(SaveUserChoice("reds", saved));
    const std::string text = Read("data/Art/Team_Colours/reds.teamcolour");
    // The sample set neither of these two names, yet both keys have to appear in the written text.
    EXPECT_NE(text.find("badge_name = \"\""), std::string::npos) << text;
    EXPECT_NE(text.find("pattern_name = \"default\""), std::string::npos);

    std::unique_ptr<UserChoice> loaded = LoadUserChoice("reds");
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(loaded->GetLocalInfo().Equals(saved.GetLocalInfo()));
    EXPECT_EQ(loaded->GetLocalInfo().GetBadgeName(), nullptr);
    EXPECT_STREQ(loaded->GetLocalInfo().GetBannerName(), "Banners:mine");
    UnitCustomization expected = saved.GetUnitCustomization();
    // Alpha does not survive the text form, so the expected colours are forced opaque: 0x00112233
    // comes back as 0xFF112233, while 0xFFABCDEF stays as it was.
    for (uint32_t i = 0; i < ColourCount; ++i) expected.SetColour(i, expected.GetColour(i) | 0xFF000000u);
    EXPECT_TRUE(loaded->GetUnitCustomization().Equals(expected));
    // Proves that the sample really held translucent colours; with opaque ones the check above
    // would pass without showing anything.
    EXPECT_FALSE(loaded->GetUnitCustomization().Equals(saved.GetUnitCustomization()));
}

TEST_F(TeamColours, LoadClampsOrRefusesComponents)
{
    const std::string localInfo = "LocalInfo = { associated_race = 'r', badge_name = '', banner_name = '' }\n";
    // These four colours are valid in all cases, so the Primary entry alone decides whether the
    // load succeeds.
    const std::string others = "Secondary = {r=0,g=0,b=0}, Trim = {r=0,g=0,b=0}, Weapons = {r=0,g=0,b=0}, "
                               "Eyes = {r=0,g=0,b=0}";
    struct Case {
        const char* name;
        std::string primary;
        bool ok;
        uint32_t colour;
        const char* warning;
    };
    // Too large is clamped but negative is refused. In the first case r=300 becomes 255, g=1.9
    // loses its fraction and becomes 1, and b stays 255, which with full alpha gives 0xFFFF01FF.
    const Case cases[] = {
        {"clamped", "Primary = {r=300, g=1.9, b=255}", true, 0xFFFF01FF, nullptr},
        {"missing component", "Primary = {r=1, g=2}", false, 0, nullptr},
        {"negative component", "Primary = {r=-1, g=2, b=3}", false, 0, nullptr},
        {"missing table", "", false, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The comma is left out together with an empty Primary, as two commas in a row would be a
        // Lua syntax error and the case would then fail for the wrong reason.
        Write("data/Art/Team_Colours/t.teamcolour", localInfo + "UnitCustomization = { force_name = 'F', " + c.primary +
                                                        (c.primary.empty() ? "" : ", ") + others + " }\n");
        db::CaptureSink sink;
        std::unique_ptr<UserChoice> loaded = LoadUserChoice("t");
        // Has to be an ASSERT, because the accepted case dereferences the pointer next.
        ASSERT_EQ(loaded != nullptr, c.ok);
        if (c.ok) {
            EXPECT_EQ(loaded->GetUnitCustomization().GetColour(Primary), c.colour);
        } else {
            EXPECT_TRUE(sink.Contains("TEAM COLOURS -- Unable to load user team colour choice file 't'!"));
        }
    }

    // A missing race is reported with a warning of its own, apart from the one for a bad colour
    // table.
    Write("data/Art/Team_Colours/norace.teamcolour", "LocalInfo = { badge_name = '' }\n");
    db::CaptureSink sink;
    EXPECT_EQ(LoadUserChoice("norace"), nullptr);
    EXPECT_TRUE(sink.Contains("TEAM COLOURS -- Unable to read associated race!"));
}

TEST_F(TeamColours, LongForceNameIsCutAndLocIdsConverted)
{
    UnitCustomization c;
    // 40 characters go in and the first 31 are kept.
    c.SetForceName(u"0123456789012345678901234567890123456789");
    EXPECT_EQ(std::u16string(c.GetForceName()), u"0123456789012345678901234567890");
    // Slots run from 0 to 4, so 5 is the first index out of range, and it throws instead of being
    // ignored.
    EXPECT_THROW(c.SetColour(5, 0), db::FatalError);

    // The text table is loaded before the script is read, so that the id in '$4100' can be turned
    // into the text listed under 4100.
    Write("loc/english/game.loc", "4100\tIron Guard\n");
    ASSERT_FALSE(Localizer::ResLoadFolder((m_dir / "loc/english").string().c_str()).empty());
    LuaConfig config;
    ASSERT_TRUE(config.RunString(
        "UnitCustomization = { force_name = '$4100', Primary = {r=1,g=2,b=3}, Secondary = {r=0,g=0,b=0}, "
        "Trim = {r=0,g=0,b=0}, Weapons = {r=0,g=0,b=0}, Eyes = {r=0,g=0,b=0} }"));
    UnitCustomization read;
    ASSERT_TRUE(ReadUnitCustomizationLua(config, read));
    EXPECT_EQ(std::u16string(read.GetForceName()), u"Iron Guard");
    EXPECT_EQ(read.GetColour(Primary), 0xFF010203u);
}

TEST_F(TeamColours, ChunksRoundTrip)
{
    const UserChoice saved = SampleChoice();
    std::unique_ptr<Badge> badge = NewBadge(64, 64);
    // One marked byte shows that the pixels themselves are carried over and not just the
    // dimensions.
    badge->GetPixelData()[5] = 0x42;
    Badge empty;
    Banner emptyBanner;

    RamStream stream;
    ByteStreamAdapter adapter(stream);
    {
        Chunky writer(adapter);
        WriteUserChoiceChunk(writer, saved);
        WriteBadgeChunk(writer, *badge);
        WriteBannerChunk(writer, emptyBanner);
        WriteBadgeChunk(writer, empty);
    }
    // The writer is already destroyed here, at the end of its block, before the shared stream is
    // rewound. Chunks must be read in the order they were written: choice, badge, banner, badge.
    // The empty banner sits between two badges, so a wrong length for it would upset the read that
    // follows.
    stream.Seek(0);
    Chunky reader(adapter);
    std::unique_ptr<UserChoice> choice = ReadUserChoiceChunk(reader);
    EXPECT_TRUE(choice->GetLocalInfo().Equals(saved.GetLocalInfo()));
    EXPECT_TRUE(choice->GetUnitCustomization().Equals(saved.GetUnitCustomization())); // alpha kept here
    std::unique_ptr<Badge> badgeBack = ReadBadgeChunk(reader);
    ASSERT_EQ(badgeBack->GetWidth(), 64u);
    EXPECT_EQ(badgeBack->GetPixelData()[5], 0x42);
    std::unique_ptr<Banner> bannerBack = ReadBannerChunk(reader);
    EXPECT_EQ(bannerBack->GetImage(), nullptr);
    std::unique_ptr<Badge> emptyBack = ReadBadgeChunk(reader);
    EXPECT_EQ(emptyBack->GetImage(), nullptr);
    EXPECT_EQ(emptyBack->GetPixelDataSize(), 0u);

    // The lobby payload: wide name then five colours.
    RamStream payload;
    ByteStreamAdapter out(payload);
    WriteUnitCustomization(out, saved.GetUnitCustomization());
    // 44 bytes in total: 4 besides the characters, 2 for each of the ten characters of "Red
    // Wolves", and 4 for each of the five colours.
    EXPECT_EQ(payload.GetSize(), 4u + 2u * 10u + 20u);
    payload.Seek(0);
    UnitCustomization back;
    ReadUnitCustomization(out, back);
    EXPECT_TRUE(back.Equals(saved.GetUnitCustomization()));
}

TEST_F(TeamColours, BadgeAndBannerSizes)
{
    // Badges must measure exactly 64x64, so one extra row is enough for a refusal. The accepted
    // banner is 64 wide and 96 high, and the same numbers swapped are refused.
    WriteBytes("data/Art/Badges/chapter.tga", Tga(64, 64, 0xFF00FF00));
    WriteBytes("data/Art/Badges/tall.tga", Tga(64, 65, 0xFF00FF00));
    WriteBytes("data/Art/Banners/flag.tga", Tga(64, 96, 0xFF0000FF));
    WriteBytes("data/Art/Banners/sideways.tga", Tga(96, 64, 0xFF0000FF));
    WriteBytes("data/Art/Banners/broken.tga", {1, 2, 3});

    std::unique_ptr<Badge> badge = LoadBadge("chapter");
    ASSERT_NE(badge, nullptr);
    // The image of a badge keeps the file extension in its name, whereas the banner's image below
    // is named without it.
    EXPECT_EQ(badge->GetImage()->GetName(), "chapter.tga");
    {
        db::CaptureSink sink;
        EXPECT_EQ(LoadBadge("tall"), nullptr);
        EXPECT_TRUE(sink.Contains("TEAMCOLOUR -- Badge 'DATA:Art/Badges/tall.tga' is not 64x64 pixels!"));
    }
    std::unique_ptr<Banner> banner = LoadBanner("flag");
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(banner->GetImage()->GetName(), "flag");
    EXPECT_EQ(banner->GetHeight(), 96u);
    // Wrong size, unreadable data and a missing file look the same to the caller: a null pointer,
    // no exception.
    EXPECT_EQ(LoadBanner("sideways"), nullptr);
    EXPECT_EQ(LoadBanner("broken"), nullptr);
    EXPECT_EQ(LoadBanner("missing"), nullptr);
}

} // namespace
