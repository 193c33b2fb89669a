// What the cinematics draw: the screen fade's quad and the editor's paths,
// with the device's depth state given back.
#include "Simulation/NISletFade.h"
#include "Simulation/NISletPathAnim.h"

#include "Cross/RenderAnim/tests/RenderTestDevice.h"
#include "Engine/Sim/tests/FlatTerrain.h"
#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Engine/File/RamStream.h"
#include "math/CameraDesc.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Opens a scene on a recording render device for each test, so that what a fade or a path draws
// can be read back as a list of immediate draws. SetUp puts the depth state at known values, and
// ExpectDepthStateBack compares against them after a render. The last test alters the bytes of a
// written path before reading it, to see that the curve drawn from it stays bounded.
class NISletRenderTest : public rendertest::RenderDeviceTest {
protected:
    void SetUp() override
    {
        rendertest::RenderDeviceTest::SetUp();
        NISletAnimManager::Create();
        ASSERT_TRUE(vxBeginScene());
        // ExpectDepthStateBack checks for just these two values, so change them together.
        vxSetDepthFunc(2);
        vxSetDepthWrite(true);
    }
    void TearDown() override
    {
        vxEndScene();
        NISletAnimManager::Destroy();
        rendertest::RenderDeviceTest::TearDown();
    }
    void ExpectDepthStateBack()
    {
        EXPECT_EQ(vxGetDepthFunc(), 2);
        EXPECT_TRUE(vxGetDepthWrite());
    }
};

TEST_F(NISletRenderTest, FadeCoversTheScreenWhileItShows)
{
    FadeAnim* fade = FadeAnim::Create();
    // The colour's top byte is 00 while the vertices are expected with FF, which can only come
    // from the start alpha of 1.0.
    fade->SetColour(0x00336699u);
    fade->SetStartAlpha(1.0f);
    fade->SetEndAlpha(0.0f);
    fade->SetDuration(1.0f);
    fade->Render(); // idle and not visible
    EXPECT_TRUE(rendertest::ImmediateDraws().empty());
    fade->Play({});
    // No time has passed since Play, so the fade still stands at its start alpha.
    fade->Render();
    ASSERT_EQ(rendertest::ImmediateDraws().size(), 1u);
    const rendertest::ImmediateDraw& draw = rendertest::ImmediateDraws()[0];
    EXPECT_EQ(draw.type, vx::PRIM_TRIANGLESTRIP);
    ASSERT_EQ(draw.vertices.size(), 4u);
    // In strip order these corners make two triangles that fill the square from -1 to 1.
    const float corners[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(draw.vertices[i].x, corners[i][0]);
        EXPECT_EQ(draw.vertices[i].y, corners[i][1]);
        EXPECT_EQ(draw.vertices[i].diffuse, 0xFF336699u); // the fade's alpha, not the colour's
    }
    ExpectDepthStateBack();
}

TEST_F(NISletRenderTest, PathsDrawThemselvesInFrontOfTheCamera)
{
    MoveAnim move;
    for (float x : {0.0f, 10.0f, 30.0f}) move.GetPath().AddKey({x, 0.0f, 20.0f});
    CameraDesc camera; // at the origin looking down +z
    FlatTerrain ground(-2.0f);
    move.Render(camera, &ground);
    ASSERT_FALSE(rendertest::ImmediateDraws().empty());
    for (const rendertest::ImmediateDraw& draw : rendertest::ImmediateDraws()) {
        EXPECT_EQ(draw.type, vx::PRIM_LINELIST);
        // A line list takes two vertices a line, so an odd count would leave half a line.
        EXPECT_EQ(draw.vertices.size() % 2, 0u);
    }
    ExpectDepthStateBack();
    // Behind the camera nothing is drawn.
    rendertest::ImmediateDraws().clear();
    Path behind;
    behind.AddKey({0.0f, 0.0f, -20.0f});
    behind.AddKey({5.0f, 0.0f, -20.0f});
    behind.Render(camera, nullptr);
    EXPECT_TRUE(rendertest::ImmediateDraws().empty());
}

TEST_F(NISletRenderTest, HostileResolutionDrawsABoundedCurve)
{
    Path source;
    for (float x : {0.0f, 10.0f, 30.0f}) source.AddKey({x, 0.0f, 20.0f});
    RamStream stream;
    {
        ByteStreamAdapter adapter(stream);
        Chunky writer(adapter);
        source.Write(writer);
    }
    std::vector<uint8_t> bytes(stream.GetData(), stream.GetData() + stream.GetSize());
    const size_t resolutionAt = 20 + 20; // after the PATH and DATA headers
    ASSERT_GE(bytes.size(), resolutionAt + 4);
    // The bytes FF FF FF 7F read as a little-endian 0x7FFFFFFF, the largest signed 32-bit value.
    for (size_t i = 0; i < 4; ++i) bytes[resolutionAt + i] = i == 3 ? 0x7F : 0xFF;
    RamStream hostile(bytes);
    ByteStreamAdapter adapter(hostile);
    Chunky reader(adapter);
    Path path;
    path.Read(reader);
    path.Render(CameraDesc(), nullptr);
    size_t vertices = 0;
    for (const rendertest::ImmediateDraw& draw : rendertest::ImmediateDraws()) vertices += draw.vertices.size();
    EXPECT_GT(vertices, 0u);
    // At two vertices a line this allows 65536 lines and 64 vertices more, 131136 in all.
    EXPECT_LE(vertices, 2u * 65536u + 64u);
}

} // namespace
