/*
 * Checks how shaders are written to chunk streams and read back, both in full and as references to
 * shared shader files. Some tests use the real writer and read its output; others build the bytes
 * by hand, so that older channel versions and broken input reach the reader too. Texture names in
 * a chunk are resolved through the warehouse, and new textures need an open device, so the fixture
 * sets up the device, then the warehouse, then the data alias. A stream has to be rewound between
 * writing and reading.
 */
#include "Cross/RenderAnim/ShaderChunks.h"

#include "Cross/RenderAnim/ShaderFile.h"
#include "Cross/RenderAnim/ShaderImp.h"
#include "Cross/RenderAnim/Texture.h"
#include "Cross/RenderAnim/tests/RenderTestDevice.h"
#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Engine/File/FilePath.h"
#include "Engine/File/RamStream.h"
#include "Engine/TestSupport/LogCapture.h"
#include "Engine/TestSupport/TempFolder.h"
#include "Engine/Util/Inventory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kChanTestId = Chunky::MakeID("CHAN");
constexpr uint32_t kShdrTestId = Chunky::MakeID("SHDR");
constexpr uint32_t kInfoTestId = Chunky::MakeID("INFO");

// A warehouse, a recording device and a data folder for shared shader files.
class ShaderChunksTest : public rendertest::RenderDeviceTest {
protected:
    void SetUp() override
    {
        // The device comes first because CreateSolidTexture needs one. TearDown goes the other way
        // round, so the warehouse shuts down while the device is still open.
        rendertest::RenderDeviceTest::SetUp();
        Inv::Warehouse::Setup();
        // Read-write, because SaveSharedShader puts its file here before LoadSharedShader reads
        // it.
        ASSERT_TRUE(FilePath::AddAlias("data", "shaderchunks", 100,
                                       FilePathHD::Create(m_data.Path().string().c_str(), FilePath::Mode_ReadWrite)));
    }
    void TearDown() override
    {
        FilePath::RemoveAlias("data", "shaderchunks");
        Inv::Warehouse::Shutdown();
        rendertest::RenderDeviceTest::TearDown();
    }
    // A registered 1 x 1 texture of the name.
    Inv::Resource* AddTexture(const char* name, uint32_t colour = 0xFF336699u)
    {
        // The name has to be set before the texture is handed over, as the shader reader later
        // finds the texture by it.
        std::unique_ptr<Texture> texture = CreateSolidTexture(colour);
        texture->SetName(name);
        return Inv::Warehouse::Instance().AddResource(std::move(texture), TextureTypeInfo::Instance());
    }

    TempFolder m_data{"shaderchunks"};
};

// One "SHDR" folder with an INFO and the given CHAN bodies (each written
// by `channel`, with the version given).
struct HandChannel {
    // Chooses the layout: 2 adds the alpha byte, while 1, 3 and the refused 4 are written without
    // it.
    uint32_t version;
    uint32_t index;
    uint32_t mode;
    uint32_t colour;
    const char* texture;
    uint8_t alpha; // version 2 only
};

// Puts the folder down field by field, so a test can choose any version and index. The INFO body
// is 4 + 4 + 4 + 4 + 1 = 17 bytes. Nothing in the stream labels a field, so the order here must
// match the reader's.
RamStream HandMadeShader(const std::vector<HandChannel>& channels)
{
    RamStream stream;
    ByteStreamAdapter out(stream);
    Chunky writer(out);
    writer.WriteFolderChunk(kShdrTestId, 1, "art/hand");
    writer.WriteDataChunk(kInfoTestId, 1);
    out.Write(uint32_t{6});
    out.Write(uint32_t{7});
    out.Write(0.5f);
    out.Write(uint32_t{3});
    out.Write(uint8_t{1});
    writer.PopChunk();
    for (const HandChannel& c : channels) {
        writer.WriteDataChunk(kChanTestId, c.version);
        out.Write(c.index);
        out.Write(c.mode);
        out.Write(c.colour);
        out.WriteString(c.texture);
        // Sits between the texture name and the next three words. Written for another version, it
        // would shift the later fields by one byte.
        if (c.version == 2) out.Write(c.alpha);
        out.Write(uint32_t{1});
        out.Write(uint32_t{5});
        out.Write(uint32_t{2});
        // Two 4 x 4 matrices back to back: 0 to 15 in the first, 16 to 31 in the second.
        for (int i = 0; i < 32; ++i) out.Write(static_cast<float>(i));
        writer.PopChunk();
    }
    writer.PopChunk();
    stream.Seek(0);
    return stream;
}

// Reads one shader from the stream's current position. The stream stays with the caller, who can
// check afterwards how far it was read.
std::unique_ptr<ShaderImp> ReadBack(RamStream& stream)
{
    ByteStreamAdapter in(stream);
    Chunky reader(in);
    return ReadShaderChunks(reader);
}

// A channel chunk has room for one colour and two matrices, fewer than the shader holds. The
// reader fills the second colour from the first and the second matrix from the texture matrix; the
// third matrix comes back as itself.
TEST_F(ShaderChunksTest, WrittenShaderReadsBackWithRestColourAndSecondMatrixFromTheStoredOnes)
{
    Inv::Resource* texture = AddTexture("art/tex/hull");
    std::unique_ptr<ShaderImp> shader = ShaderImp::CreateNew();
    shader->SetName("art/shaders/hull");
    shader->SetBlend(6, 7);
    shader->SetParamFloat(2.5f);
    shader->SetParamInt(9);
    shader->SetParamFlag(true);
    float matrix[16];
    float other[16];
    for (int i = 0; i < 16; ++i) {
        matrix[i] = static_cast<float>(i) * 0.25f;
        // The first element becomes -0.0f, which memcmp tells apart from 0.0f, so the matrix must
        // survive bit for bit.
        other[i] = -static_cast<float>(i);
    }
    for (int32_t c = 0; c < 6; ++c) {
        // The values vary with the channel, so a mixed-up index or field shows. Channel 4 gets
        // mode 4, address mode 1, filter 4 and texture coordinate source 2.
        shader->SetChannelMode(c, c % 5);
        shader->SetChannelColour(c, 0x80102030u + static_cast<uint32_t>(c));
        shader->SetChannelColour2(c, 0x01010101u);
        shader->SetChannelAddressMode(c, c % 3);
        shader->SetChannelFilter(c, c);
        shader->SetChannelTexCoordSource(c, 6 - c);
        // Only the last element tells the six matrices apart.
        matrix[15] = static_cast<float>(c);
        shader->SetChannelTextureMatrix(c, matrix);
        shader->SetChannelMatrix2(c, other);
        shader->SetChannelMatrix3(c, other);
    }
    shader->SetChannelTexture(0, texture);

    RamStream stream;
    {
        ByteStreamAdapter out(stream);
        Chunky writer(out);
        // The shader is not marked shared, so it is written in full and not as a reference.
        WriteShaderOrReference(writer, *shader);
    }
    stream.Seek(0);
    std::unique_ptr<ShaderImp> back = ReadBack(stream);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(stream.GetPosition(), stream.GetLength());
    EXPECT_STREQ(back->GetName(), "art/shaders/hull");
    EXPECT_FALSE(back->IsShared());
    int32_t source = 0, destination = 0;
    back->GetBlend(&source, &destination);
    EXPECT_EQ(source, 6);
    EXPECT_EQ(destination, 7);
    EXPECT_EQ(back->GetParamFloat(), 2.5f);
    EXPECT_EQ(back->GetParamInt(), 9);
    EXPECT_TRUE(back->GetParamFlag());
    // The same pointer: the name in the chunk led to the registered texture, not to a new one.
    EXPECT_EQ(back->GetChannelTexture(0), texture);
    for (int32_t c = 0; c < 6; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(back->GetChannelMode(c), c % 5);
        EXPECT_EQ(back->GetChannelColour(c), 0x80102030u + static_cast<uint32_t>(c));
        EXPECT_EQ(back->GetChannelColour2(c), back->GetChannelColour(c));
        EXPECT_EQ(back->GetChannelAddressMode(c), c % 3);
        EXPECT_EQ(back->GetChannelFilter(c), c);
        EXPECT_EQ(back->GetChannelTexCoordSource(c), 6 - c);
        float got[16], got2[16], got3[16];
        back->GetChannelTextureMatrix(c, got);
        back->GetChannelMatrix2(c, got2);
        back->GetChannelMatrix3(c, got3);
        // The writing loop left 5 here, so each channel's own value is put back before comparing.
        matrix[15] = static_cast<float>(c);
        EXPECT_EQ(std::memcmp(got, matrix, sizeof got), 0);
        EXPECT_EQ(std::memcmp(got2, matrix, sizeof got), 0);
        EXPECT_EQ(std::memcmp(got3, other, sizeof got), 0);
    }
}

TEST_F(ShaderChunksTest, InfoChunkHasItsFixedBytes)
{
    std::unique_ptr<ShaderImp> shader = ShaderImp::CreateNew();
    shader->SetBlend(6, 7);
    shader->SetParamFloat(1.0f);
    shader->SetParamInt(2);
    shader->SetParamFlag(true);
    RamStream stream;
    {
        ByteStreamAdapter out(stream);
        Chunky writer(out);
        WriteShaderInfo(writer, *shader);
    }
    // Tags are stored with their letters reversed, INFO as OFNI, and numbers low byte first. The
    // header takes 20 bytes and the body 17, so 37 are expected.
    const std::vector<uint8_t> expected = {
        'A', 'T', 'A',  'D',  'O', 'F', 'N', 'I', 1, 0, 0, 0, 17, 0, 0, 0, 0, 0, 0, 0, // header, unnamed
        6,   0,   0,    0,    7,   0,   0,   0,                                        // blend pair
        0,   0,   0x80, 0x3F,                                                          // 1.0f
        2,   0,   0,    0,    1,                                                       // value, flag
    };
    ASSERT_EQ(stream.GetSize(), expected.size());
    EXPECT_EQ(std::memcmp(stream.GetData(), expected.data(), expected.size()), 0);
}

TEST_F(ShaderChunksTest, ChannelReaderTable)
{
    AddTexture("art/tex/there");
    struct Case {
        const char* label;
        HandChannel channel;
        // The expected mode and colour are those after reading, which differ from the stored ones
        // when a texture is missing or an alpha byte is merged in.
        int32_t mode;
        uint32_t colour;
        bool textured;
        std::vector<std::string> lines; // in order
    };
    // In the first row the alpha byte 128 is 0x80, so 0x00112233 becomes 0x80112233. In the
    // missing texture row the mode drops from 3 to 0, so the channel shows the pink colour alone.
    const Case cases[] = {
        {"v2 alpha byte replaces the top byte", {2, 0, 1, 0x00112233u, "", 128}, 1, 0x80112233u, false, {}},
        {"v1 has no alpha byte", {1, 0, 2, 0x00112233u, "", 0}, 2, 0x00112233u, false, {}},
        {"missing texture turns pink",
         {3, 0, 3, 0xFF000000u, "art/tex/gone", 0},
         0,
         0xFFFF00FFu,
         false,
         {"TEXTURES -- 'art/hand': unable to find texture 'art/tex/gone'. Using pink!"}},
        {"opacity mode comes before the texture message",
         {3, 4, 3, 0xFF000000u, "art/tex/there", 0},
         3,
         0xFF000000u,
         true,
         {"TEXTURES -- 'art/hand': opacity channel has mode 'Blend'.",
          "TEXTURES -- 'art/hand': has texture on 'Opacity' channel!"}},
        {"channel 5 is the specular channel",
         {3, 5, 1, 0xFF000000u, "art/tex/there", 0},
         1,
         0xFF000000u,
         true,
         {"TEXTURES -- 'art/hand': has texture on 'Specular' channel!"}},
        {"opacity mode above the names prints its number",
         {3, 4, 9, 0xFF000000u, "", 0},
         9,
         0xFF000000u,
         false,
         {"TEXTURES -- 'art/hand': opacity channel has mode '9'."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        RamStream stream = HandMadeShader({c.channel});
        // Has to exist before the read, because that is when the messages are traced.
        db::CaptureSink capture;
        std::unique_ptr<ShaderImp> shader = ReadBack(stream);
        ASSERT_NE(shader, nullptr);
        const int32_t index = static_cast<int32_t>(c.channel.index);
        EXPECT_EQ(shader->GetChannelMode(index), c.mode);
        EXPECT_EQ(shader->GetChannelColour(index), c.colour);
        EXPECT_EQ(shader->GetChannelColour2(index), c.colour);
        EXPECT_EQ(shader->GetChannelTexture(index) != nullptr, c.textured);
        const std::vector<std::string> lines = LinesStarting(capture, "TEXTURES --");
        // Stops the case on a different count, since the loop below indexes both lists together.
        ASSERT_EQ(lines.size(), c.lines.size());
        // Searching back from position 0 can only match at the start, so a line may go on after
        // the expected text.
        for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].rfind(c.lines[i], 0), 0u) << lines[i];
    }
}

TEST_F(ShaderChunksTest, BrokenShaderFoldersThrow)
{
    {
        SCOPED_TRACE("a channel the shader does not have");
        // The channels run from 0 to 6, so 7 is the first index out of range.
        RamStream stream = HandMadeShader({{3, 7, 0, 0, "", 0}});
        EXPECT_THROW(ReadBack(stream), Chunky::Exception);
    }
    {
        SCOPED_TRACE("a channel version above 3");
        RamStream stream = HandMadeShader({{4, 0, 0, 0, "", 0}});
        EXPECT_THROW(ReadBack(stream), Chunky::Exception);
    }
    {
        SCOPED_TRACE("a truncated channel");
        RamStream whole = HandMadeShader({{3, 0, 0, 0, "", 0}});
        // Cuts 10 bytes off the last matrix while the chunk headers still state the full lengths.
        // The kind of exception is left open.
        std::vector<uint8_t> bytes(whole.GetData(), whole.GetData() + whole.GetSize() - 10);
        RamStream stream(bytes);
        EXPECT_ANY_THROW(ReadBack(stream));
    }
}

TEST_F(ShaderChunksTest, SharedShaderFileRoundTripAndReferencesShareOneResource)
{
    Inv::Resource* texture = AddTexture("art/tex/shared");
    {
        std::unique_ptr<ShaderImp> shader = ShaderImp::CreateNew();
        shader->SetName("art/shaders/shared");
        shader->SetChannelMode(0, 1);
        shader->SetChannelTexture(0, texture);
        shader->SetChannelTexture(3, texture); // written once
        ASSERT_TRUE(SaveSharedShader("art/shaders/shared", *shader));
    }
    // Reading again registers nothing new: the texture is there already.
    const size_t textures = Inv::Warehouse::Instance().GetCount(TextureTypeInfo::Instance());
    // This copy belongs to the test and is not in the warehouse, so the references below still
    // have to load the file once.
    std::unique_ptr<ShaderImp> loaded = LoadSharedShader("art/shaders/shared");
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetChannelTexture(0), texture);
    EXPECT_EQ(Inv::Warehouse::Instance().GetCount(TextureTypeInfo::Instance()), textures);

    // Two references, each read inside a model's frame: one load, one
    // resource, outside both frames, marked shared.
    RamStream refs;
    {
        ByteStreamAdapter out(refs);
        Chunky writer(out);
        // Once marked shared, the same writer call puts down a reference in place of the full
        // shader.
        loaded->SetShared(true);
        WriteShaderOrReference(writer, *loaded);
        // A second reference, written by hand. The path is the string in the body, not the chunk's
        // name.
        writer.WriteDataChunk(Chunky::MakeID("SSHR"), 1, "ignored");
        out.WriteString("art/shaders/shared");
        writer.PopChunk();
    }
    refs.Seek(0);
    // Starts after LoadSharedShader, whose own loading line would otherwise raise the count below
    // to 2.
    db::CaptureSink capture;
    Inv::Resource* first = nullptr;
    Inv::Resource* second = nullptr;
    {
        ByteStreamAdapter in(refs);
        Chunky reader(in);
        Inv::Warehouse::Instance().PushFrame("model one");
        ReadSharedShaderRef(&first, reader);
        Inv::Warehouse::Instance().PopFrame();
        Inv::Warehouse::Instance().PushFrame("model two");
        ReadSharedShaderRef(&second, reader);
        // The model's frame must be on top again after the read, or the PopFrame below would take
        // off the wrong one.
        EXPECT_STREQ(Inv::Warehouse::Instance().GetFrame(), "model two");
        Inv::Warehouse::Instance().PopFrame();
    }
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_TRUE(first->GetDataAs<ShaderImp>()->IsShared());
    EXPECT_EQ(LinesStarting(capture, "SHADER USAGE -- Loading shared shader 'art/shaders/shared'").size(), 1u);
    Inv::DumpInfo dump;
    Inv::Warehouse::Instance().Dump(dump);
    for (const Inv::DumpInfo::Type& type : dump.types)
        for (const Inv::DumpInfo::Item& item : type.resources)
            if (item.name == "art/shaders/shared") {
                EXPECT_EQ(item.frame, "");
            }
    // Each read handed out a reference of its own, so the one resource is released twice.
    first->Release();
    second->Release();
}

TEST_F(ShaderChunksTest, SharedShaderFileHoldingOnlyAReferenceLoadsNoShader)
{
    std::unique_ptr<ShaderImp> shader = ShaderImp::CreateNew();
    shader->SetName("art/shaders/other");
    shader->SetShared(true);
    // Saving succeeds for a shader marked shared, but loading such a file gives null: a shared
    // file must hold the shader itself.
    ASSERT_TRUE(SaveSharedShader("art/shaders/onlyref", *shader));
    EXPECT_EQ(LoadSharedShader("art/shaders/onlyref"), nullptr);
}

} // namespace
