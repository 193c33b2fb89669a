#pragma once
// What the front end's 3D tests read back: the device states a draw must
// leave as it found them, and a model's boolean motion variables; and the
// recording device for a fixture that is not a render test itself.
#include "Cross/RenderAnim/MotionController.h"
#include "Cross/RenderAnim/RenderModelInstance.h"
#include "Cross/RenderAnim/VariableList.h"
#include "Cross/RenderAnim/tests/RenderTestDevice.h"
#include "Cross/Vantix/Common/Vantix.h"
#include "Engine/Util/Dictionary.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace scenetest {

// The render tests' recording device, opened and closed by a fixture of
// another kind (models load their motion trees only with a device).
class RecordingDevice final : public rendertest::RenderDeviceTest {
public:
    void Open() { SetUp(); }
    void Close() { TearDown(); }
    void TestBody() override {}
};

// The device states a scene's draw changes, read back.
struct DeviceStates {
    float ambient[4];
    int32_t depthFunc;
    bool depthWrite;
    bool fog;
    float viewport[4];

    static DeviceStates Read()
    {
        DeviceStates s{};
        const float* ambient = vxGetAmbientColour();
        for (int i = 0; i < 4; ++i) s.ambient[i] = ambient[i];
        s.depthFunc = vxGetDepthFunc();
        s.depthWrite = vxGetDepthWrite();
        s.fog = vxIsFogEnabled();
        vxGetViewport(s.viewport);
        return s;
    }
    // Odd values a draw would be unlikely to leave by chance.
    static void SetOdd()
    {
        const float ambient[4] = {0.1f, 0.2f, 0.3f, 0.4f};
        vxSetAmbientColour(ambient);
        vxSetDepthFunc(7);
        vxSetDepthWrite(false);
        vxEnableFog(true);
        const float viewport[4] = {0.1f, 0.9f, 0.2f, 0.8f};
        vxSetViewport(viewport);
    }
    void ExpectEqual(const DeviceStates& o) const
    {
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(ambient[i], o.ambient[i]) << "ambient " << i;
            EXPECT_EQ(viewport[i], o.viewport[i]) << "viewport " << i;
        }
        EXPECT_EQ(depthFunc, o.depthFunc);
        EXPECT_EQ(depthWrite, o.depthWrite);
        EXPECT_EQ(fog, o.fog);
    }
};

inline bool BoolVariable(RenderModelInstance& instance, const char* name)
{
    MotionController& controller = *instance.GetMotionController();
    const int32_t index = controller.GetVariables().Find(KeyFromName(name), ra::VariableType_Bool);
    return index >= 0 && controller.GetVariables().Get(index).GetBool();
}

} // namespace scenetest
