// The ground circle drawn through the device's immediate call.
#include "Cross/Vantix/Common/ImmediateShapes.h"
#include "Cross/Vantix/Common/tests/DeviceTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using vxtest::DeviceLayerTest;

namespace {

// A sloped terrain with water at height 1.
struct SlopeTerrain {
    // GetSurfaceHeight goes through GetHeight too, so this counts ground and water lookups alike.
    int queries = 0;
    // The ground rises along x alone: x = 12 gives 1.2, and z has no effect.
    float GetHeight(float x, float)
    {
        ++queries;
        return x * 0.1f;
    }
    // The water hides the slope up to x = 10, where the ground itself reaches 1.
    float GetSurfaceHeight(float x, float z) { return std::max(GetHeight(x, z), 1.0f); }
};

} // namespace

TEST_F(DeviceLayerTest, GroundCircleClosesTheRing)
{
    vxtest::CountingDevice* device = OpenCounting();
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(vxBeginScene());
    SlopeTerrain terrain;
    // The centre's y of 99 is a decoy: the expected heights come from the terrain, so using the
    // centre's own height would fail the y check below.
    vx::DrawGroundCircle(terrain, Math::Vector3f(10.0f, 99.0f, -4.0f), 2.0f, 0x10, 0x20, 0x30, 100, 8, true, false);

    EXPECT_EQ(device->lastType, vx::PRIM_TRIANGLEFAN);
    const std::vector<vx::ImmediateVertex>& v = device->lastVertices;
    ASSERT_EQ(v.size(), 9u);
    // Nine vertices but eight lookups: the closing vertex repeats the first one instead of asking
    // the terrain again.
    EXPECT_EQ(terrain.queries, 8);
    // Vertex 0 at angle 2 pi: (centre.x + radius, centre.z).
    EXPECT_NEAR(v[0].x, 12.0f, 1e-5f);
    EXPECT_NEAR(v[0].z, -4.0f, 1e-5f);
    // The ground at x = 12 is 1.2, and the circle is lifted 0.02 above it.
    EXPECT_NEAR(v[0].y, 1.2f + 0.02f, 1e-5f);
    // Alpha 100 is 0x64 and goes in the top byte, followed by red, green and blue.
    EXPECT_EQ(v[0].diffuse, 0x64102030u);
    EXPECT_EQ(v[0].nx, 0.0f);
    EXPECT_EQ(v[0].u, 0.0f);
    // The angles run downward: vertex 2 is at 2 pi - pi / 2.
    EXPECT_NEAR(v[2].x, 10.0f, 1e-5f);
    // At 3 pi / 2 the sine is -1, so z = -4 - 2 = -6; angles running upward would give -2.
    EXPECT_NEAR(v[2].z, -6.0f, 1e-5f);
    EXPECT_EQ(v[8].x, v[0].x);
    EXPECT_EQ(v[8].z, v[0].z);
    EXPECT_EQ(v[8].diffuse, v[0].diffuse);
}

TEST_F(DeviceLayerTest, GroundCircleOutlinesOnTheWaterSurfaceAndLargeRings)
{
    vxtest::CountingDevice* device = OpenCounting();
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(vxBeginScene());
    SlopeTerrain terrain;
    vx::DrawGroundCircle(terrain, Math::Vector3f(0.0f, 0.0f, 0.0f), 1.0f, 255, 255, 255, 255, 40, false, true);
    EXPECT_EQ(device->lastType, vx::PRIM_LINESTRIP);
    ASSERT_EQ(device->lastVertices.size(), 41u);
    // With radius 1 the ground stays within 0.1 of zero, below the water, so each vertex sits at 1
    // + 0.02.
    for (const vx::ImmediateVertex& v : device->lastVertices) EXPECT_FLOAT_EQ(v.y, 1.02f);
    EXPECT_EQ(device->lastVertices[40].x, device->lastVertices[0].x);
}

TEST_F(DeviceLayerTest, GroundCircleOutsideASceneDrawsNothing)
{
    vxtest::CountingDevice* device = OpenCounting();
    ASSERT_NE(device, nullptr);
    SlopeTerrain terrain;
    // The fixture has opened a device but vxBeginScene was not called, so this otherwise valid
    // circle must not reach the device.
    vx::DrawGroundCircle(terrain, Math::Vector3f(), 1.0f, 1, 2, 3, 4, 8, true, false);
    vx::DrawGroundCircle(terrain, Math::Vector3f(), 1.0f, 1, 2, 3, 4, 0, true, false);
    EXPECT_EQ(device->Count("DrawPrimitives"), 0u);
}
