#pragma once
// The render terrain's tests on the recording device: the device opened and
// a scene begun for each test, the terrain meshes' module values reset
// before and after (they are program-wide).
#include "Cross/RenderAnim/tests/RenderTestDevice.h"
#include "Cross/Vantix/Common/Vantix.h"
#include "Simulation/TerrainMesh.h"

#include <gtest/gtest.h>

namespace terraintest {

class TerrainDeviceTest : public rendertest::RenderDeviceTest {
protected:
    void SetUp() override
    {
        rendertest::RenderDeviceTest::SetUp();
        TerrainMesh::ResetModuleValues();
        ASSERT_TRUE(vxBeginScene());
    }
    void TearDown() override
    {
        TerrainMesh::ResetModuleValues();
        rendertest::RenderDeviceTest::TearDown();
    }
};

} // namespace terraintest
