/*
 * Checks the order in which the camera manager walks its inputs and how the shake and blend
 * effects alter the camera that comes out. An active absolute input serves as the base; relative
 * inputs steer it through BlendWith and effects change the finished camera through ApplyTo, both
 * by weights that the base holds under their keys. Probe inputs log each call and use the near
 * plane as a name tag, so a test reads the order from the log and the winner from the camera. The
 * effects register with the manager, so it is created before them and destroyed after them.
 */
#include "Simulation/CameraManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Simulation/CameraEffects.h"

#include "Cross/RenderAnim/ModelEventServices.h"
#include "math/MathFunc.h"

namespace {

// An input that records its updates and, as a base, marks the camera.
class Probe final : public ra::CameraManager::CameraInput {
public:
    // Keeps a reference to the log, which must therefore outlive the probe. The near plane given
    // here identifies the probe wherever its camera turns up.
    Probe(const char* name, int32_t mode, bool active, std::vector<std::string>& log, float nearPlane)
        : CameraInput(name, mode, active), m_log(log), m_name(name)
    {
        GetCamera().near = nearPlane;
    }
    // Logging the deletion lets a test see the moment at which the manager gives up an input it
    // owns.
    ~Probe() override { m_log.push_back("deleted " + m_name); }
    void Update(float) override
    {
        m_log.push_back("update " + m_name);
        // Imitates an input that switches itself on in the middle of the manager's walk.
        if (activateOnUpdate) SetActive(true);
    }
    void BlendWith(CameraInput& base, float weight) override
    {
        // The base's near plane tells which input was being steered. std::to_string prints six
        // decimals, hence texts such as 0.250000 in the expected logs.
        m_log.push_back("blend " + m_name + " " + std::to_string(weight) + " on " +
                        std::to_string(base.GetCamera().near));
    }
    // A weight of 0.5 adds 50, far more than the small near planes of the probes, so an effect
    // that was applied is easy to tell from the base.
    void ApplyTo(CameraDesc& camera, float weight) override { camera.near += weight * 100.0f; }

    bool activateOnUpdate = false;

private:
    std::vector<std::string>& m_log;
    std::string m_name;
};

class CameraManagerTest : public ::testing::Test {
protected:
    void SetUp() override { ra::CameraManager::Create(); }
    void TearDown() override { ra::CameraManager::Destroy(); }
    ra::CameraManager& Manager() { return *ra::CameraManager::Instance(); }
    Probe* Add(const char* name, int32_t mode, bool active, float nearPlane, int32_t priority)
    {
        auto probe = std::make_unique<Probe>(name, mode, active, m_log, nearPlane);
        // Taken before the move, which empties the unique_ptr. The manager owns the probe from
        // then on, and the raw pointer is good only until the input is removed or the manager is
        // destroyed.
        Probe* raw = probe.get();
        Manager().AddInput(std::move(probe), priority);
        return raw;
    }
    std::vector<std::string> m_log;
};

TEST_F(CameraManagerTest, AddingSortsByDescendingPriority)
{
    struct Case {
        const char* name;
        std::vector<int32_t> priorities; // in the order of adding
        std::vector<int32_t> sorted;
    };
    const Case cases[] = {
        {"game inputs", {500, 0, 100, 150}, {500, 150, 100, 0}},
        {"a path sorts in second", {500, 150, 100, 0, 200}, {500, 200, 150, 100, 0}},
        {"lowest first", {0, 100, 200}, {200, 100, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs an empty manager, or the inputs of the case before would show up in its
        // list.
        ra::CameraManager::Create();
        // The priority doubles as the near plane, so the sorted list can be read back from the
        // cameras.
        for (int32_t p : c.priorities) Add((std::string("P").append(std::to_string(p))).c_str(), 0, false, float(p), p);
        std::vector<int32_t> got;
        for (size_t i = 0; i < Manager().GetInputCount(); ++i)
            got.push_back(int32_t(Manager().GetInput(i)->GetCamera().near));
        EXPECT_EQ(got, c.sorted);
    }
}

TEST_F(CameraManagerTest, WalkUpdatesAllAndAppliesByWeights)
{
    Probe* pan = Add("TestPan", ra::CameraManager::Absolute, true, 1.0f, 100);
    // Weights belong to the base and are stored under the key of the other input, so they can be
    // set before that input exists.
    pan->SetWeight(KeyFromName("TestFollow"), 0.25f);
    pan->SetWeight(KeyFromName("TestShake"), 0.25f);
    pan->SetWeight(KeyFromName("TestShake"), 0.5f); // overwrites
    Add("TestPath", ra::CameraManager::Absolute, false, 2.0f, 200);
    Add("TestFollow", ra::CameraManager::Relative, true, 3.0f, 150);
    Add("TestShake", ra::CameraManager::Effect, true, 4.0f, 0);
    // The base has no weight for this one: it is updated like the rest but must add nothing to the
    // near plane.
    Add("TestUnweighted", ra::CameraManager::Effect, true, 5.0f, 0);

    EXPECT_EQ(Manager().GetBaseInput(), pan);
    Manager().Update(0.1f);
    // Every input updates in priority order, the inactive one included; the
    // follow input above the base acts on it before the base updates.
    const std::vector<std::string> expected = {
        "update TestPath", "update TestFollow", "blend TestFollow 0.250000 on 1.000000",
        "update TestPan",  "update TestShake",  "update TestUnweighted"};
    EXPECT_EQ(m_log, expected);
    EXPECT_FLOAT_EQ(Manager().GetCamera().near, 1.0f + 50.0f); // base near + weighted shake only
}

TEST_F(CameraManagerTest, AnInputActivatingInTheWalkWinsThatFrameButNotTheBlendBase)
{
    Add("TestPan", ra::CameraManager::Absolute, true, 1.0f, 100)->SetWeight(KeyFromName("TestFollow"), 1.0f);
    Probe* path = Add("TestPath", ra::CameraManager::Absolute, false, 2.0f, 200);
    Add("TestFollow", ra::CameraManager::Relative, true, 3.0f, 150);
    // The path sits above the pan and is inactive when the walk begins, so the pan is still the
    // base when the follow input blends. The path's own update then makes it active in time to
    // supply this frame's camera.
    path->activateOnUpdate = true;
    Manager().Update(0.1f);
    EXPECT_FLOAT_EQ(Manager().GetCamera().near, 2.0f);            // the path is the camera at once
    EXPECT_EQ(m_log[2], "blend TestFollow 1.000000 on 1.000000"); // follow still steered the pan
}

TEST_F(CameraManagerTest, WithoutAbsoluteInputCameraStaysAndOthersAreSkipped)
{
    Probe* pan = Add("TestPan", ra::CameraManager::Absolute, true, 7.0f, 100);
    // If the shake were applied later on, the near plane would read 107 and not 7, which is what
    // makes the final check meaningful.
    pan->SetWeight(KeyFromName("TestShake"), 1.0f);
    Manager().Update(0.1f);
    pan->SetActive(false);
    Add("TestFollow", ra::CameraManager::Relative, true, 3.0f, 150);
    Add("TestShake", ra::CameraManager::Effect, true, 4.0f, 0);
    // Drops the first frame's entry, so the count covers just the frame without a base.
    m_log.clear();
    Manager().Update(0.1f);
    EXPECT_EQ(Manager().GetBaseInput(), nullptr);
    EXPECT_FLOAT_EQ(Manager().GetCamera().near, 7.0f);
    EXPECT_EQ(m_log.size(), 3u); // three updates, no blend
}

TEST_F(CameraManagerTest, RemoveDeletesAndKeepsTheOrder)
{
    Add("A", 0, false, 1.0f, 300);
    Probe* b = Add("B", 0, false, 2.0f, 200);
    Add("C", 0, false, 3.0f, 100);
    EXPECT_TRUE(Manager().RemoveInput(b));
    // The input is already deleted when RemoveInput returns, and not at some later update.
    EXPECT_EQ(m_log.back(), "deleted B");
    EXPECT_FALSE(Manager().RemoveInput(b)); // no longer registered
    // This probe lives on the stack and was never added. The manager has to refuse it and must not
    // delete it.
    Probe stranger("S", 0, false, m_log, 0.0f);
    EXPECT_FALSE(Manager().RemoveInput(&stranger));
    ASSERT_EQ(Manager().GetInputCount(), 2u);
    EXPECT_FLOAT_EQ(Manager().GetInput(0)->GetCamera().near, 1.0f);
    EXPECT_FLOAT_EQ(Manager().GetInput(1)->GetCamera().near, 3.0f);
}

// ---- Effects ---------------------------------------------------------------

class CameraEffectsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ra::CameraManager::Create();
        CameraEffects::Create();
    }
    // The effects go first because they take their inputs out of the manager, which has to be
    // still there.
    void TearDown() override
    {
        CameraEffects::Destroy();
        ra::CameraManager::Destroy();
    }
    ra::CameraEventShake& Shake() { return *CameraEffects::Instance()->GetShake(); }
    ra::CameraBlend& Blend() { return *CameraEffects::Instance()->GetBlend(); }
};

TEST_F(CameraEffectsTest, RegisterAndRemoveTheirTwoInputs)
{
    ra::CameraManager& manager = *ra::CameraManager::Instance();
    ASSERT_EQ(manager.GetInputCount(), 2u);
    // The list is sorted by descending priority, so the blend is walked ahead of the shake.
    EXPECT_EQ(manager.GetInput(0), &Blend());
    EXPECT_EQ(manager.GetInput(1), &Shake());
    EXPECT_FALSE(Blend().IsActive());
    EXPECT_FALSE(Shake().IsActive());
    EXPECT_EQ(Shake().GetId(), KeyFromName("CameraEventShake"));
    EXPECT_EQ(Blend().GetId(), KeyFromName("CameraBlend"));
    CameraEffects::Instance()->SetProjection(1.0f, 0.5f, 900.0f);
    // The first argument is the full opening angle: 1.0 gives the tangent of 0.5. One call sets
    // the projection of both inputs.
    EXPECT_FLOAT_EQ(Shake().GetCamera().tanHalfFov, std::tan(0.5f));
    EXPECT_FLOAT_EQ(Blend().GetCamera().far, 900.0f);
    EXPECT_FLOAT_EQ(Blend().GetCamera().near, 0.5f);
    // TearDown calls Destroy once more, so a second call has to be harmless.
    CameraEffects::Destroy();
    EXPECT_EQ(CameraEffects::Instance(), nullptr);
    EXPECT_EQ(manager.GetInputCount(), 0u);
}

// The models' shake events reach the standing shake while the effects live.
TEST_F(CameraEffectsTest, ModelShakeEventsReachTheStandingShake)
{
    // The models reach the shake through this interface, which is available just as long as the
    // effects exist; the end of the test checks that it is gone with them.
    ModelCameraShakeInterface* shake = ModelCameraShakeInterface::Instance();
    ASSERT_NE(shake, nullptr);
    shake->AddShake(2.0f, {1.0f, 0.0f, 0.0f}, 3.0f, 10.0f, 1.0f);
    EXPECT_TRUE(Shake().IsActive());
    EXPECT_EQ(Shake().GetDuration(), 2.0f);
    CameraEffects::Destroy();
    EXPECT_EQ(ModelCameraShakeInterface::Instance(), nullptr);
}

TEST_F(CameraEffectsTest, ShakeOffsetFollowsPhaseDistanceAndTime)
{
    // phase = t * 200 pi; offset (sin 2p, sin 3p) * intensity * (1 - d/r)^falloff * (1 - t) * weight.
    struct Case {
        const char* name;
        float eyeZ;    // the eye at (0, 0, eyeZ); the shake at the origin
        float elapsed; // of a 2 s shake
        float weight;
        float dx, dy; // expected view-space offset
    };
    const float p = 0.3f / 2.0f * 628.31854f;
    // Half the radius with a falloff of 2 leaves 0.25, and 0.3 s of 2 s leaves 0.85 of the
    // strength: 3 x 0.25 x 0.85 = 0.6375.
    const float k = 3.0f * std::pow(0.5f, 2.0f) * (1.0f - 0.15f);
    const Case cases[] = {
        {"at the start at the centre", 0.0f, 0.0f, 1.0f, 0.0f, 0.0f}, // phase 0
        {"half the radius, later", 5.0f, 0.3f, 1.0f, std::sin(2 * p) * k, std::sin(3 * p) * k},
        {"weighted", 5.0f, 0.3f, 0.5f, std::sin(2 * p) * k * 0.5f, std::sin(3 * p) * k * 0.5f},
        {"at the radius", 10.0f, 0.3f, 1.0f, 0.0f, 0.0f},
        {"beyond the radius", 12.0f, 0.3f, 1.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting the shake anew sets its time back to zero, so no case inherits the elapsed time
        // of the one before.
        Shake().AddShake(2.0f, {0.0f, 0.0f, 0.0f}, 3.0f, 10.0f, 2.0f);
        if (c.elapsed > 0.0f) Shake().Update(c.elapsed);
        CameraDesc camera;
        // A view without rotation holds the negated eye position, so this puts the eye at (0, 0,
        // eyeZ).
        camera.SetViewMatrix(Math::Matrix43f::MakeTranslation({0.0f, 0.0f, -c.eyeZ}));
        const Math::Vector3f before = camera.view.GetTranslation();
        Shake().ApplyTo(camera, c.weight);
        const Math::Vector3f moved = camera.view.GetTranslation() - before;
        EXPECT_NEAR(moved.x, c.dx, 1e-4f);
        EXPECT_NEAR(moved.y, c.dy, 1e-4f);
        EXPECT_FLOAT_EQ(moved.z, 0.0f);
        // The eye has to move against the view's translation. It would stay at 0 if only the
        // matrix were changed.
        EXPECT_NEAR(camera.GetPosition().x, -moved.x, 1e-4f); // eye recomputed
    }
}

TEST_F(CameraEffectsTest, ShakeEndsItselfAndAppliesOnlyUnderWeightingCameras)
{
    ra::CameraManager& manager = *ra::CameraManager::Instance();
    Shake().AddShake(0.5f, {0.0f, 0.0f, 0.0f}, 1.0f, 100.0f, 1.0f);
    EXPECT_TRUE(Shake().IsActive());
    // The blend (the base) gives the shake no weight: no effect.
    Blend().Start({}, {}, 0.0f);
    Blend().SetActive(true);
    // The shake's time runs on even while the base gives it no weight, so 0.1 s of its 0.5 s is
    // used up here.
    manager.Update(0.1f);
    EXPECT_EQ(manager.GetCamera().view.GetTranslation(), Math::Vector3f(0.0f, 0.0f, 0.0f));
    Blend().SetActive(false);
    // The blend is off now and no base is left, yet inputs are still updated: 0.1 + 0.5 s exceeds
    // the duration and the shake switches itself off.
    manager.Update(0.5f); // runs out
    EXPECT_FALSE(Shake().IsActive());
    EXPECT_FLOAT_EQ(Shake().GetDuration(), 0.0f);
    Shake().AddShake(1.0f, {0.0f, 0.0f, 0.0f}, 1.0f, 100.0f, 1.0f);
    Shake().Stop();
    EXPECT_FALSE(Shake().IsActive());
}

TEST_F(CameraEffectsTest, BlendTurnsTheShorterWay)
{
    struct Case {
        const char* name;
        float fromDeg, toDeg;
        float deltaDeg;
    };
    // The plain difference from 350 to 10 is -340, and a full turn more makes it +20. Whole turns
    // in the start angle drop out: 1085 degrees counts as 5, so 15 is 10 further on.
    const Case cases[] = {
        {"350 to 10", 350.0f, 10.0f, 20.0f},
        {"10 to 350", 10.0f, 350.0f, -20.0f},
        {"equal", 42.0f, 42.0f, 0.0f},
        {"from below zero", -10.0f, 10.0f, 20.0f},
        {"over many turns", 3.0f * 360.0f + 5.0f, 15.0f, 10.0f},
        {"half a turn", 0.0f, 180.0f, -180.0f}, // d = pi exactly is not > pi... float pi rounds up
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const float d =
            ra::CameraBlend::AngleDifference(c.fromDeg * Math::kRadiansPerDegree, c.toDeg * Math::kRadiansPerDegree);
        EXPECT_NEAR(std::fabs(d) / Math::kRadiansPerDegree, std::fabs(c.deltaDeg), 1e-3f);
        // The sign is left unchecked for equal angles, which have none, and for half a turn, where
        // both ways are equally long and rounding picks one.
        if (c.deltaDeg != 0.0f && std::fabs(c.deltaDeg) < 180.0f) {
            EXPECT_EQ(d > 0.0f, c.deltaDeg > 0.0f);
        }
    }
}

TEST_F(CameraEffectsTest, BlendGlidesFromStartToEndPose)
{
    ra::CameraPose from;
    from.x = 10.0f;
    from.orbit = 350.0f * Math::kRadiansPerDegree;
    ra::CameraPose to;
    to.x = 20.0f;
    to.orbit = 10.0f * Math::kRadiansPerDegree;
    Blend().Start(from, to, 2.0f);
    EXPECT_FALSE(Blend().IsDone());
    EXPECT_EQ(Blend().GetCamera().view, ra::MakePoseView(from)); // built at once
    // Half of the 2 s gives half of each change: x goes from 10 to 15 and the orbit from 350 by
    // half of +20.
    Blend().Update(1.0f);
    EXPECT_FLOAT_EQ(Blend().GetPose().x, 15.0f);
    EXPECT_NEAR(Blend().GetPose().orbit / Math::kRadiansPerDegree, 360.0f, 1e-3f); // +10, not -170
    // The total is now 2.5 s of 2, so the pose must stop at the end and not run past it.
    Blend().Update(1.5f);
    EXPECT_TRUE(Blend().IsDone());
    EXPECT_FLOAT_EQ(Blend().GetPose().x, 20.0f);
    Blend().Update(1.0f); // holds the end pose
    EXPECT_FLOAT_EQ(Blend().GetPose().x, 20.0f);

    // The poses are swapped here, so x = 20 is now the start. A blend of no duration counts as
    // done at once but keeps showing the start pose, not the end pose with x = 10.
    Blend().Start(to, from, 0.0f);
    EXPECT_TRUE(Blend().IsDone());
    Blend().Update(0.1f);
    EXPECT_FLOAT_EQ(Blend().GetPose().x, 20.0f); // shows the start pose
    Blend().Start(from, to, 3.0f);
    // Ends a blend that has not yet been updated at all, with its full 3 s still to run.
    Blend().Finish();
    EXPECT_TRUE(Blend().IsDone());
}

} // namespace
