#pragma once
// Test support for shaders and meshes: the null device with shaders that
// remember their alpha reference and a device that records every prim-set
// draw (the prim set and the shader bound to it at that moment), every
// immediate draw (shader, primitive type, vertices) and every light set
// (vxGetLightMask has the mask), opened as the active
// device through the built-in driver table, and meshes it can draw. The
// device hands out the kit
// renderer a test puts in DeviceUIRenderer (none by default), makes its
// textures with DeviceTextureMaker when a test sets one (the null device's
// otherwise).
#include "Cross/RenderAnim/Mesh.h"
#include "Cross/Vantix/Common/NullDevice.h"
#include "Cross/Vantix/Common/Vantix.h"
#include "Cross/Vantix/Common/vxDriver.h"
#include "Engine/TestSupport/TempFolder.h"
#include "Engine/UI/UIRenderer.h"
#include "Engine/Util/Inventory.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace rendertest {

class RecordingShader : public vx::NullShader {
public:
    explicit RecordingShader(vx::NullDevice* owner) : vx::NullShader(owner) {}
    void SetAlphaReference(uint8_t reference) override { alphaReference = reference; }
    uint8_t GetAlphaReference() override { return alphaReference; }
    uint8_t alphaReference = 0;
};

struct DrawRecord {
    vx::PrimSet* primSet = nullptr;
    vx::Shader* shader = nullptr;
    vx::VertexSet* vertexSet = nullptr;
    float modelView[16] = {};
    float depthRange[2] = {0.0f, 1.0f}; // the flat layer's at the draw
};

inline std::vector<DrawRecord>& Draws()
{
    static std::vector<DrawRecord> s_draws;
    return s_draws;
}

struct ImmediateDraw {
    vx::Shader* shader = nullptr;
    int32_t type = -1;
    std::vector<vx::ImmediateVertex> vertices;
};

inline std::vector<ImmediateDraw>& ImmediateDraws()
{
    static std::vector<ImmediateDraw> s_draws;
    return s_draws;
}

struct LightRecord {
    int32_t index = -1;
    vx::LightDesc desc; // as the device got it (transformed by the caller)
};

inline std::vector<LightRecord>& Lights()
{
    static std::vector<LightRecord> s_lights;
    return s_lights;
}

// Borrowed by the device: the test keeps its reference.
inline UI::UIRenderer*& DeviceUIRenderer()
{
    static UI::UIRenderer* s_renderer = nullptr;
    return s_renderer;
}

// A texture of the test's own kind (its pixel format, say); null: the null
// device's.
using TextureMaker = vx::Texture* (*)();
inline TextureMaker& DeviceTextureMaker()
{
    static TextureMaker s_maker = nullptr;
    return s_maker;
}

class RecordingDevice : public vx::NullDevice {
public:
    void* GetUIRenderer() override { return DeviceUIRenderer(); }
    vx::Shader* CreateShader() override { return new RecordingShader(this); }
    void DrawPrimSet(vx::PrimSet* primSet) override
    {
        DrawRecord record{primSet, primSet->GetShader(), primSet->GetVertexSet()};
        GetMatrix(1, record.modelView);
        vxGetDepthRange(&record.depthRange[0], &record.depthRange[1]);
        Draws().push_back(record);
    }
    int32_t DrawPrimitives(vx::Shader* shader, int32_t type, const vx::ImmediateVertex* vertices,
                           int32_t count) override
    {
        ImmediateDraws().push_back({shader, type, {vertices, vertices + count}});
        return vx::NullDevice::DrawPrimitives(shader, type, vertices, count);
    }
    void SetLight(int32_t index, const vx::LightDesc* light) override { Lights().push_back({index, *light}); }
    vx::Texture* CreateTexture() override
    {
        return DeviceTextureMaker() ? DeviceTextureMaker()() : vx::NullDevice::CreateTexture();
    }
    bool EnableFog(bool enable) override { return enable; }
    const vx::DriverDesc* GetDriverInfo() override
    {
        m_desc.name = "Recording";
        return &m_desc;
    }

private:
    vx::DriverDesc m_desc;
};

inline vx::DriverArray InspectRecording(int32_t* version, int32_t* revision, int32_t*)
{
    static const vx::DriverDesc s_desc = [] {
        vx::DriverDesc d;
        d.name = "Recording";
        return d;
    }();
    *version = vx::kDriverVersion;
    *revision = vx::kDriverRevision;
    return {&s_desc, &s_desc + 1};
}

inline vx::Device* CreateRecording(int32_t, const char*)
{
    return new RecordingDevice();
}

// A mesh of one material over the shader, drawn as one prim set of three
// indices over a main vertex set of three positions. Make it while a
// device is open and release it before the device closes.
inline std::unique_ptr<Inv::Resource> MakeDrawnMesh(Inv::Resource* shader)
{
    auto mesh = std::make_unique<ra::Mesh>();
    mesh->ResizeMaterials(1);
    mesh->SetMaterialShader(0, shader);
    vx::VertexSet* vertices = vxCreateVertexSet();
    const uint32_t format = 1u;
    EXPECT_TRUE(vertices->Create(&format, 3, 0));
    vx::PrimSet* prims = vxCreatePrimSet();
    EXPECT_TRUE(prims->Create(nullptr, nullptr, 0));
    prims->SetIndexCount(3);
    mesh->SetMaterialPrimSet(0, 1, prims);
    mesh->SetVertexSet(1, vertices);
    return std::make_unique<Inv::Resource>(std::move(mesh));
}

// Opens the recording device for each test and closes the device layer
// afterwards.
class RenderDeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Close();
        Draws().clear();
        ImmediateDraws().clear();
        Lights().clear();
        DeviceUIRenderer() = nullptr;
        DeviceTextureMaker() = nullptr;
        m_drivers.Write("vxnone.so", "not a library");
        vxRegisterBuiltInDriver(&InspectRecording, &CreateRecording);
        int32_t status = 0;
        vxEnumerateDrivers(&status, (m_drivers.Path().string() + "/").c_str());
        for (const vx::DriverDesc& d : vxGetDriverList()) {
            if (d.name == "Recording") {
                ASSERT_TRUE(vxOpenDevice(&d));
            }
        }
        ASSERT_NE(vxGetDevice(), nullptr);
    }
    void TearDown() override { Close(); }

    static void Close()
    {
        if (vxIsInScene()) vxEndScene();
        if (vxGetDevice()) vxDestroyDevice();
        vxResetState();
        vxClearBuiltInDrivers();
    }

private:
    TempFolder m_drivers{"vxdrivers"};
};

} // namespace rendertest
