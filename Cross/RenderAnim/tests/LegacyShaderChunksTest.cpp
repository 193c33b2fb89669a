/*
 * Checks that shaders in the legacy chunk form survive being saved and loaded: a shared shader as
 * a file of its own, a reference to one inside another stream, and the messages that reading a
 * single channel can log. Glass() builds the shader that is saved, and its blend, colour and
 * texture values are looked for again after loading. It needs the texture's holder, so the fixture
 * brings up the device, the folders and the warehouse before registering the texture. The
 * warehouse and the legacy loading switch outlast a single test, so TearDown() shuts the one down
 * and turns the other off.
 */
#include "Cross/RenderAnim/LegacyShaderChunks.h"

#include "Cross/RenderAnim/RenderModel.h"
#include "Cross/RenderAnim/ShaderChunks.h"
#include "Cross/RenderAnim/ShaderImp.h"
#include "Cross/RenderAnim/Texture.h"
#include "Cross/RenderAnim/tests/ModelChunkTestSupport.h"
#include "Cross/RenderAnim/tests/RenderTestDevice.h"
#include "Engine/File/Chunky.h"
#include "Engine/File/FilePath.h"
#include "Engine/TestSupport/LogCapture.h"
#include "Engine/TestSupport/TempFolder.h"
#include "Engine/Util/Inventory.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

namespace {

using chunktest::Bytes;
using chunktest::LeBytes;

// A device, a warehouse with the texture "art/textures/glass", and writable
// "generic:" and "data:" folders.
class LegacyShaderChunksTest : public rendertest::RenderDeviceTest {
protected:
    // The order matters: the base class makes the device, and RegisterTexture() adds to the
    // warehouse, so it has to come last.
    void SetUp() override
    {
        rendertest::RenderDeviceTest::SetUp();
        // The two aliases lead to separate folders, so a test can tell which one a save went to.
        for (auto [alias, folder] : {std::pair{"generic", &m_generic}, std::pair{"data", &m_data}})
            ASSERT_TRUE(
                FilePath::AddAlias(alias, "legacyshader", 100,
                                   FilePathHD::Create(folder->Path().string().c_str(), FilePath::Mode_ReadWrite)));
        Inv::Warehouse::Setup();
        db::SetFatalThrows(true);
        RegisterTexture();
    }
    void TearDown() override
    {
        // The shared file test turns this switch on; left on, it would change how later tests load
        // shaders by name.
        SetModelBlueprintLoading(false);
        Inv::Warehouse::Shutdown();
        for (const char* alias : {"generic", "data"}) FilePath::RemoveAlias(alias, "legacyshader");
        rendertest::RenderDeviceTest::TearDown();
    }
    void RegisterTexture()
    {
        std::unique_ptr<Texture> texture = CreateSolidTexture(0xFF102030u);
        texture->SetName("art/textures/glass");
        // The warehouse takes over the texture, and m_texture keeps only the holder it hands back.
        m_texture = Inv::Warehouse::Instance().AddResource(std::move(texture), TextureTypeInfo::Instance());
    }
    std::unique_ptr<ShaderImp> Glass() const
    {
        auto shader = ShaderImp::CreateNew();
        shader->SetName("art/shaders/glass");
        shader->SetBlend(5, 6);
        shader->SetChannelMode(0, 1);
        shader->SetChannelTexture(0, m_texture);
        shader->SetChannelColour(2, 0x80FF0000u);
        return shader;
    }

    TempFolder m_generic{"legacyshader-generic"};
    TempFolder m_data{"legacyshader-data"};
    // Belongs to the warehouse that SetUp() started. The shared file test restarts the warehouse,
    // so Glass() must not be called after that point.
    Inv::Resource* m_texture = nullptr;
};

// Saved under "GENERIC:" with the ".msh" extension, read back with its
// texture and without a usage line; with the legacy switch on the shader
// type loads it by name.
TEST_F(LegacyShaderChunksTest, SharedShaderFileSavesAndLoadsUnderGeneric)
{
    ASSERT_TRUE(SaveLegacySharedShader("art/shaders/glass", *Glass()));
    EXPECT_TRUE(m_generic.Exists("art/shaders/glass.msh"));
    EXPECT_FALSE(m_data.Exists("art/shaders/glass.msh"));
    EXPECT_TRUE(OpenLegacySharedShaderStream("art/shaders/glass", FilePath::Mode_Read));
    EXPECT_TRUE(OpenLegacySharedShaderStream("generic:art/shaders/glass", FilePath::Mode_Read));

    // The first pass calls the loader directly, the second asks the warehouse for the name with
    // the legacy switch on. Both must end with the same shader.
    for (bool byName : {false, true}) {
        SCOPED_TRACE(byName);
        // The new warehouse has neither the texture from RegisterTexture() nor a shader from the
        // pass before, so what is found below came from this load.
        Inv::Warehouse::Shutdown();
        Inv::Warehouse::Setup();
        db::CaptureSink capture;
        const ShaderImp* shader = nullptr;
        // Owns the shader in the direct pass only; by name, the warehouse's holder has it. It goes
        // out of scope before the next pass shuts the warehouse down.
        std::unique_ptr<ShaderImp> loaded;
        if (byName) {
            SetModelBlueprintLoading(true);
            Inv::Resource* holder =
                Inv::Warehouse::Instance().GetResource("art/shaders/glass", ShaderTypeInfo::Instance());
            ASSERT_NE(holder, nullptr);
            shader = holder->GetDataAs<ShaderImp>();
        } else {
            loaded = LoadLegacySharedShader("art/shaders/glass");
            shader = loaded.get();
        }
        ASSERT_NE(shader, nullptr) << testing::PrintToString(capture.Texts());
        EXPECT_FALSE(HasLineStarting(capture, "SHADER USAGE --"));
        int32_t source = 0;
        int32_t destination = 0;
        shader->GetBlend(&source, &destination);
        EXPECT_EQ(source, 5);
        EXPECT_EQ(destination, 6);
        EXPECT_EQ(shader->GetChannelColour(2), 0x80FF0000u);
        ASSERT_NE(shader->GetChannelTexture(0), nullptr);
        EXPECT_STREQ(shader->GetChannelTexture(0)->GetData()->GetName(), "art/textures/glass");
        EXPECT_NE(Inv::Warehouse::Instance().FindNamedResource("art/textures/glass", TextureTypeInfo::Instance()),
                  nullptr);
    }

    db::CaptureSink capture;
    // A bare name goes in, and the message shows the whole path that was tried, with the prefix
    // and the extension added.
    EXPECT_EQ(LoadLegacySharedShader("art/shaders/none"), nullptr);
    EXPECT_TRUE(capture.Contains("RENDER ANIM -- 'art/shaders/none': cannot open GENERIC:art/shaders/none.msh"))
        << testing::PrintToString(capture.Texts());
}

// A shared shader is referenced by "SSHR" v1, named and with the name in
// its data; the reader takes the name from the data only.
TEST_F(LegacyShaderChunksTest, SharedReferenceIsVersionOneWithTheNameInItsData)
{
    std::unique_ptr<ShaderImp> glass = Glass();
    glass->SetShared(true);
    const Bytes bytes = chunktest::Written([&](Chunky& w) { WriteLegacyShaderOrReference(w, *glass); });
    LeBytes expected;
    // The data size of 21 is a length word plus the name, 4 + 17. The 17 after it is the length of
    // the chunk's own name, which follows without a terminator.
    expected.U32(Chunky::MakeID("DATA")).U32(Chunky::MakeID("SSHR")).U32(1).U32(21).U32(17);
    for (char c : std::string("art/shaders/glass")) expected.U8(static_cast<uint8_t>(c));
    expected.Text("art/shaders/glass");
    EXPECT_EQ(bytes, expected.bytes);

    // A second shader under the same name, for which SetShared() is not called. Reading the
    // reference must find this holder, and the shader must be shared afterwards.
    Inv::Resource* registered = Inv::Warehouse::Instance().AddResource(Glass(), ShaderTypeInfo::Instance());
    Inv::Resource* holder = nullptr;
    chunktest::ReadBytes(bytes, [&](Chunky& r) { ReadLegacySharedShaderRef(&holder, r); });
    EXPECT_EQ(holder, registered);
    EXPECT_TRUE(registered->GetDataAs<ShaderImp>()->IsShared());
    // The reader hands out a reference that the caller gives back. The checks above do not stop
    // the test, so holder can still be null here.
    if (holder) holder->Release();
}

// The legacy channel messages: textures on channels 1 to 5 are reported
// under "SHADER -- ", the opacity channel's mode is not.
TEST_F(LegacyShaderChunksTest, ChannelMessagesOfTheLegacyForm)
{
    struct Case {
        uint32_t channel;
        uint32_t mode;
        const char* texture;
        const char* line; // nullptr: no message
    };
    const Case cases[] = {
        {3, 1, "art/textures/glass", "SHADER -- 'art/shaders/glass': has texture on 'Self Illumination' channel!"},
        {4, 2, "", nullptr},
        {0, 1, "art/textures/glass", nullptr},
        {1, 1, "art/textures/none",
         "TEXTURES -- 'art/shaders/glass': unable to find texture 'art/textures/none'. "
         "Using pink!\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channel);
        LeBytes b;
        // The channel's fields in the order they are read: channel, mode, one more word, the
        // texture name, three zero words and 32 zero floats.
        b.U32(c.channel).U32(c.mode).U32(0xFF000000u).Text(c.texture).U32(0).U32(0).U32(0);
        for (int i = 0; i < 32; ++i) b.F32(0.0f);
        const Bytes bytes = chunktest::Written([&](Chunky& w) {
            w.WriteDataChunk(Chunky::MakeID("CHAN"), 3);
            w.GetAdapter().WriteArray(b.bytes.data(), b.bytes.size());
            w.PopChunk();
        });
        std::unique_ptr<ShaderImp> shader = ShaderImp::CreateNew();
        // The messages quote the shader's name, so it is set before the read.
        shader->SetName("art/shaders/glass");
        db::CaptureSink capture;
        chunktest::ReadBytes(bytes, [&](Chunky& r) { ReadLegacyShaderChannel(r, *shader); });
        if (c.line) {
            // Contains() lets other lines stand beside the expected one, while a row without a
            // line demands an empty log.
            EXPECT_TRUE(capture.Contains(c.line)) << testing::PrintToString(capture.Texts());
        } else {
            EXPECT_TRUE(capture.Texts().empty()) << testing::PrintToString(capture.Texts());
        }
    }
}

} // namespace
