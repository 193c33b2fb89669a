#include "Simulation/CameraManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Simulation/CameraEffects.h"

namespace {

// An input that records its updates and, as a base, marks the camera.
class Probe final : public ra::CameraManager::CameraInput {
public:
    Probe(const char* name, int32_t mode, bool active, std::vector<std::string>& log, float nearPlane)
        : CameraInput(name, mode, active), m_log(log), m_name(name)
    {
        GetCamera().near = nearPlane;
    }
    void Update(float) override { m_log.push_back("update " + m_name); }
    void BlendWith(CameraInput& base, float weight) override
    {
        m_log.push_back("blend " + m_name + " " + std::to_string(weight));
        base.GetCamera().far += weight;
    }
    void ApplyTo(CameraDesc& camera, float weight) override { camera.near += weight * 100.0f; }

private:
    std::vector<std::string>& m_log;
    std::string m_name;
};

TEST(CameraManager, BaseIsTheHighestActiveAbsoluteInput)
{
    ra::CameraManager::Create();
    ra::CameraManager& manager = *ra::CameraManager::Instance();
    std::vector<std::string> log;
    auto pan = std::make_unique<Probe>("TestPan", ra::CameraManager::Absolute, true, log, 1.0f);
    pan->SetWeight(KeyFromName("TestFollow"), 0.5f);
    pan->SetWeight(KeyFromName("TestShake"), 0.25f);
    pan->SetWeight(KeyFromName("TestShake"), 0.5f); // overwrites
    manager.AddInput(std::move(pan), 100);
    manager.AddInput(std::make_unique<Probe>("TestPath", ra::CameraManager::Absolute, false, log, 2.0f), 200);
    manager.AddInput(std::make_unique<Probe>("TestFollow", ra::CameraManager::Relative, true, log, 3.0f), 150);
    manager.AddInput(std::make_unique<Probe>("TestShake", ra::CameraManager::Effect, true, log, 4.0f), 0);

    manager.Update(0.1f);
    // Every input updates in priority order, the inactive one included.
    const std::vector<std::string> expected = {"update TestPath", "update TestFollow", "update TestPan",
                                               "update TestShake", "blend TestFollow 0.500000"};
    EXPECT_EQ(log, expected);
    EXPECT_FLOAT_EQ(manager.GetCamera().near, 1.0f + 50.0f); // base near + shake
    ra::CameraManager::Destroy();
}

TEST(CameraEffects, RegisterAndRemoveTheirTwoInputs)
{
    ra::CameraManager::Create();
    CameraEffects::Create();
    ASSERT_NE(CameraEffects::Instance(), nullptr);
    EXPECT_EQ(ra::CameraManager::Instance()->GetInputCount(), 2u);
    EXPECT_FALSE(CameraEffects::Instance()->GetBlend()->IsActive());
    EXPECT_EQ(CameraEffects::Instance()->GetShake()->GetId(), KeyFromName("CameraEventShake"));
    CameraEffects::Destroy();
    EXPECT_EQ(CameraEffects::Instance(), nullptr);
    EXPECT_EQ(ra::CameraManager::Instance()->GetInputCount(), 0u);
    ra::CameraManager::Destroy();
}

} // namespace
