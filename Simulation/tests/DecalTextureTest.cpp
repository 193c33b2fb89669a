/*
 * Checks how decal names are made canonical, and how decal textures, their shaders and their sizes
 * follow from those names. The DecalName tests work on names alone and need no device. The
 * DecalTextureTest fixture puts small pictures behind the data alias and runs on the recording
 * device, so a test can load a decal and then read back the shader's nodes, its blend factors and
 * the size of the picture that was really loaded.
 */
#include "Simulation/DecalTexture.h"

#include "Cross/RenderAnim/Texture.h"
#include "Cross/RenderAnim/tests/RenderTestDevice.h"
#include "Simulation/tests/DecalTestData.h"
#include "Cross/Vantix/Common/Vantix.h"
#include "Engine/Debug/Debug.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Returns what NormaliseDecalName left in the buffer, whether or not it accepted the name. The
// buffer starts uninitialised, so the checks for an empty result also require that a refused or
// null name still gets a terminator written.
std::string Normalised(const char* name, bool* accepted = nullptr)
{
    char out[kDecalNameBuffer];
    const bool ok = NormaliseDecalName(out, name);
    if (accepted) *accepted = ok;
    return out;
}

TEST(DecalName, NormalisesToTheCanonicalName)
{
    struct Case {
        const char* name;
        const char* expected;
    };
    // Traced for the second case: everything up to the ':' goes, backslashes become slashes,
    // letters are lowered, and the leading slash and the extension are dropped. What is left
    // already starts with art/decals/, so no second prefix is added. An empty name stays empty
    // without a prefix, yet counts as accepted.
    const Case cases[] = {
        {"scorch", "art/decals/scorch"},
        {"C:\\Art\\Decals\\Scorch.TGA", "art/decals/scorch"},
        {"DATA:/art/decals/scorch.tga", "art/decals/scorch"},
        {"\\Scorch.tga", "art/decals/scorch"},
        {"ART/DECALS/crater", "art/decals/crater"},    // recognised after lower-casing
        {"craters/big.dds", "art/decals/craters/big"}, // sub-folder kept after the prefix
        {"old.set/crater", "art/decals/old"},          // the only dot cuts the path
        {"a:b:fire_add.tga", "art/decals/fire_add"},   // the last ':' counts
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool accepted = false;
        EXPECT_EQ(Normalised(c.name, &accepted), c.expected);
        EXPECT_TRUE(accepted);
    }
    EXPECT_EQ(Normalised(nullptr), "");
}

TEST(DecalName, RefusesNamesLongerThanTheBuffers)
{
    db::CaptureSink capture;
    // The 11 characters of "art/decals/" plus 248 make a result of 259, the longest accepted; 249
    // would make 260.
    const std::string longest(248, 'x');
    EXPECT_EQ(Normalised(longest.c_str()), "art/decals/" + longest);

    const std::string tooLong(249, 'x');
    bool accepted = true;
    EXPECT_EQ(Normalised(tooLong.c_str(), &accepted), "");
    EXPECT_FALSE(accepted);
    EXPECT_TRUE(capture.Contains("DECAL -- Decal name too long, ignored: '" + tooLong + "'."));

    // Already prefixed, the stripped name may fill its buffer; one more is
    // refused, whatever the prefix.
    const std::string prefixed = "art/decals/" + std::string(244, 'y');
    // Here the prefix counts as part of the stripped name: 11 + 244 = 255 characters.
    EXPECT_EQ(Normalised(prefixed.c_str()), prefixed);
    const std::string overfull = "DATA:" + std::string(300, 'z');
    EXPECT_EQ(Normalised(overfull.c_str(), &accepted), "");
    EXPECT_FALSE(accepted);
    // A refused name has no canonical form, so it must not yield a usable key.
    EXPECT_EQ(DecalNameKey(overfull.c_str()), Dictionary::Key::INVALID);
}

TEST(DecalName, KeysFollowTheCanonicalName)
{
    const Dictionary::Key key = DecalNameKey("Scorch.tga");
    EXPECT_NE(key, Dictionary::Key::INVALID);
    // Alias, backslashes and a missing extension make no difference to the key, and the name read
    // back from it is the canonical one, not the string passed in.
    EXPECT_EQ(DecalNameKey("DATA:art\\decals\\scorch"), key);
    EXPECT_STREQ(NameFromKey(key), "art/decals/scorch");
}

TEST(DecalName, AdditiveMarker)
{
    struct Case {
        const char* name;
        bool additive;
    };
    // The marker counts only at the end of the name, with everything from the dot on left out:
    // "fire_add.v2" is additive, "fire_added" is not.
    const Case cases[] = {
        {"art/decals/fire_add", true}, // canonical names have no extension
        {"art/decals/fire_add.tga", true},
        {"art/decals/fire_add.v2", true},
        {"art/decals/fire_added", false},
        {"art/decals/fire", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsAdditiveDecalName(c.name), c.additive);
    }
    EXPECT_FALSE(IsAdditiveDecalName(nullptr));
}

// The recording device, with "DATA:" on a folder holding two decals and the
// fallback.
class DecalTextureTest : public rendertest::RenderDeviceTest {
protected:
    void SetUp() override
    {
        // The data alias already exists here, because m_folder adds it while the fixture is
        // constructed, before SetUp runs.
        rendertest::RenderDeviceTest::SetUp();
        // The widths 8, 2 and 4 differ so that a test can tell from the width alone which picture
        // was loaded.
        m_folder.WriteBytes("art/decals/scorch.tga", decaltest::TgaBytes(8, 4, 0x80));
        m_folder.WriteBytes("art/decals/fire_add.tga", decaltest::TgaBytes(2, 2, 0xFF));
        m_folder.WriteBytes("art/decals/baddecal.tga", decaltest::TgaBytes(4, 4, 0xFF));
    }

    static std::pair<int32_t, int32_t> Blend(vx::Shader* shader)
    {
        // -1 is in none of the expected pairs, so a query that writes nothing cannot pass for a
        // match.
        int32_t source = -1;
        int32_t destination = -1;
        shader->GetBlendFactors(&source, &destination);
        return {source, destination};
    }

    decaltest::DataFolder m_folder{"decaldata"};
};

TEST_F(DecalTextureTest, LoadsWithTheFallbackCarryingTheRequestedName)
{
    db::CaptureSink capture;
    std::unique_ptr<Texture> scorch = LoadDecalTexture("art/decals/scorch");
    ASSERT_NE(scorch, nullptr);
    EXPECT_STREQ(scorch->GetName(), "art/decals/scorch");
    EXPECT_EQ(scorch->GetDeviceTexture()->GetWidth(), 8);
    EXPECT_TRUE(capture.Lines().empty());

    const std::string warning = "DECAL -- Failed to load decal 'art/decals/missing', using default.";
    // Two rounds, because a loader that remembered the failure would pass the first and then warn
    // only once.
    for (int round = 0; round < 2; ++round) {
        std::unique_ptr<Texture> missing = LoadDecalTexture("art/decals/missing");
        ASSERT_NE(missing, nullptr);
        EXPECT_STREQ(missing->GetName(), "art/decals/missing");
        EXPECT_EQ(missing->GetDeviceTexture()->GetWidth(), 4); // the fallback's picture
    }
    EXPECT_EQ(capture.Count(warning), 2u); // reported at every load
}

TEST_F(DecalTextureTest, MissingFallbackIsFatal)
{
    // Now neither the requested file nor the fallback exists, so there is no picture left to
    // return. SetUp writes the file again for the next test.
    std::filesystem::remove(m_folder.Path() / "art/decals/baddecal.tga");
    EXPECT_THROW(LoadDecalTexture("art/decals/missing"), db::FatalError);
}

TEST_F(DecalTextureTest, StaticShaderAndBlendRule)
{
    DecalTexture decal("art/decals/fire_add", 7);
    EXPECT_EQ(decal.GetId(), 7);
    EXPECT_EQ(decal.GetName(), "art/decals/fire_add");
    vx::Shader* shader = decal.GetShader();
    ASSERT_NE(shader, nullptr);
    EXPECT_EQ(shader->GetRoot(), decal.GetOperationNode());
    EXPECT_EQ(shader->GetOperation(decal.GetOperationNode()), vx::OP_MULT);
    EXPECT_EQ(shader->GetChild(decal.GetOperationNode(), 0), decal.GetTextureNode());
    EXPECT_EQ(shader->GetChild(decal.GetOperationNode(), 1), decal.GetColourNode());
    EXPECT_EQ(shader->GetAddressMode(decal.GetTextureNode()), vx::ADDRESS_CLAMP);
    EXPECT_EQ(shader->GetColourSource(decal.GetColourNode()), vx::COLOUR_CONSTANT);
    uint32_t colour = 0;
    shader->GetConstantColour(&colour, decal.GetColourNode());
    EXPECT_EQ(colour, 0x2080FF80u);
    // The record's own name ends in "_add", yet the blend starts as the alpha pair: the texture
    // set on the record decides, not the record's name.
    EXPECT_EQ(Blend(shader), std::make_pair(6, 7));
    EXPECT_EQ(decal.Width(), 1); // no texture yet
    EXPECT_EQ(decal.DeviceHeight(), 1);

    // The canonical name of an additive file keeps "_add" at its end.
    decal.SetTexture(LoadDecalTexture(decal.GetName().c_str()));
    // The shader pointer fetched at the start is read again after each swap, so SetTexture has to
    // change that shader in place and not replace it.
    EXPECT_EQ(shader->GetTexture(decal.GetTextureNode()), decal.GetTexture()->GetDeviceTexture());
    EXPECT_EQ(Blend(shader), std::make_pair(1, 1));
    // Replaced by a plain texture: back to the alpha pair (the old one is
    // released by the swap; ASan watches for leaks).
    decal.SetTexture(LoadDecalTexture("art/decals/scorch"));
    EXPECT_EQ(Blend(shader), std::make_pair(6, 7));
    EXPECT_EQ(decal.Width(), 8);
    EXPECT_EQ(decal.Height(), 4);
}

TEST_F(DecalTextureTest, DynamicTypeShaderAndBind)
{
    // The texture is there straight after construction, under its canonical name, whereas a
    // DecalTexture has none until SetTexture.
    DynamicDecalType type("DATA:Art\\Decals\\Scorch.tga");
    EXPECT_EQ(type.GetKey(), DecalNameKey("scorch"));
    ASSERT_NE(type.GetTexture(), nullptr);
    EXPECT_STREQ(type.GetTexture()->GetName(), "art/decals/scorch");
    vx::Shader* shader = type.GetShader();
    ASSERT_NE(shader, nullptr);
    EXPECT_EQ(shader->GetColourSource(type.GetColourNode()), vx::COLOUR_DIFFUSE);
    EXPECT_EQ(shader->GetFilter(type.GetTextureNode()), vx::FILTER_LINEARMIPMAPPOINT);
    EXPECT_EQ(Blend(shader), std::make_pair(6, 7));
    EXPECT_EQ(type.DeviceWidth(), 8);

    vx::PrimSet* primSet = vxCreatePrimSet();
    ASSERT_NE(primSet, nullptr);
    EXPECT_TRUE(type.Bind(*primSet));
    EXPECT_EQ(primSet->GetShader(), shader);
    // The prim set is this test's to release. It lets go of the shader first, since type still
    // holds that shader.
    primSet->SetShader(nullptr);
    primSet->Release();

    DynamicDecalType fire("fire_add");
    EXPECT_EQ(Blend(fire.GetShader()), std::make_pair(1, 1));
}

TEST_F(DecalTextureTest, SizeQueriesPreferARecordedWidthAboveOne)
{
    struct Case {
        uint32_t fullWidth;
        uint32_t fullHeight;
        int32_t width;
        int32_t height;
    };
    // A recorded size of 0 or 1 counts as none, and each axis is judged by itself: 512 x 0 gives
    // the width 512 but the device height 4. The device queries ignore the recorded size.
    const Case cases[] = {{0, 0, 8, 4}, {1, 1, 8, 4}, {2, 64, 2, 64}, {512, 0, 512, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fullWidth);
        // Loaded anew for each case, so that no size recorded by an earlier case remains.
        std::unique_ptr<Texture> texture = LoadDecalTexture("art/decals/scorch");
        texture->SetFullSize(c.fullWidth, c.fullHeight);
        EXPECT_EQ(DecalTextureSize::Width(texture.get()), c.width);
        EXPECT_EQ(DecalTextureSize::Height(texture.get()), c.height);
        EXPECT_EQ(DecalTextureSize::DeviceWidth(texture.get()), 8);
        EXPECT_EQ(DecalTextureSize::DeviceHeight(texture.get()), 4);
    }
    // Without a texture the width is 1 and not 0, which keeps a division by it defined.
    EXPECT_EQ(DecalTextureSize::Width(nullptr), 1);
}

// Without a device the records hold no shader and bind nothing.
TEST(DecalTextureNoDevice, HasNoShader)
{
    DecalTexture decal("art/decals/scorch", 1);
    EXPECT_EQ(decal.GetShader(), nullptr);
    // Setting null must also work when there is no shader to update; the size stays 1.
    decal.SetTexture(nullptr);
    EXPECT_EQ(decal.Width(), 1);
}

} // namespace
