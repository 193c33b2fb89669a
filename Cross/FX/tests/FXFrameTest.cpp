// The frame of the effects: update scheduling and the render pass.
#include "Cross/FX/FXManager.h"

#include "Cross/FX/tests/FXTestStyle.h"
#include "Cross/Vantix/Common/Vantix.h"
#include "Cross/Vantix/Common/vxRecords.h"
#include "Engine/Debug/Debug.h"
#include "Engine/TestSupport/LogCapture.h"
#include "math/CameraDesc.h"
#include "Engine/Plat/Time.h"
#include "math/Frustum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>

namespace {

using fxtest::AddTestType;
using fxtest::Log;
using fxtest::ObjOf;
using fxtest::TestObj;
using fxtest::TestType;

// A view of everything with x >= -100.
Frustum WideView()
{
    Frustum f;
    for (MathPrim::Planef& plane : f.planes) plane = {{1.0f, 0.0f, 0.0f}, 100.0f};
    return f;
}

Math::Matrix43f At(float x)
{
    Math::Matrix43f m;
    m.m[3][0] = x;
    return m;
}

class FXFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Log().clear();
        vxResetState();
        m_type = AddTestType(m_manager, "spark");
        m_type->loop = true;
    }
    void TearDown() override
    {
        vxResetState();
        Log().clear();
    }
    uint32_t Stat(FXManager::Statistic word)
    {
        FXManager::Statistics stats{};
        m_manager.GetStatistics(stats);
        return stats[word];
    }
    void Render(bool factionViewer = false)
    {
        m_manager.Render(WideView(), m_camera, nullptr, 3.0f, 4.0f, factionViewer);
    }

    FXManager m_manager{false, false};
    TestType* m_type = nullptr;
    CameraDesc m_camera;
};

TEST_F(FXFrameTest, LongStepsAreSplit)
{
    struct Case {
        float step;
        size_t passes;
        float total;
    } cases[] = {
        {0.5f, 3, 0.5f},   // 0.2, 0.2 and about 0.1
        {0.2f, 1, 0.2f},   // not above the split
        {0.0f, 1, 0.0f},   // one pass of nothing
        {30.0f, 41, 8.0f}, // the maximum step: forty of 0.2 and a rest
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        const FXHandle h = m_manager.CreateFX("spark");
        m_manager.Update(c.step);
        const TestObj& obj = *ObjOf(m_manager, h);
        EXPECT_EQ(obj.steps.size(), c.passes);
        EXPECT_NEAR(std::accumulate(obj.steps.begin(), obj.steps.end(), 0.0f), c.total, 1e-4f);
        for (float s : obj.steps) EXPECT_LE(s, 0.2f);
        m_manager.DestroyAllObjects();
    }
}

TEST_F(FXFrameTest, BadElapsedTimesAreRefused)
{
    // A maximum step that is no positive number is not taken either.
    for (float bad : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) m_manager.SetMaxTimeStep(bad);
    EXPECT_EQ(m_manager.GetMaxTimeStep(), 8.0f);
    m_manager.SetMaxTimeStep(0.5f);
    EXPECT_EQ(m_manager.GetMaxTimeStep(), 0.5f);
    const FXHandle h = m_manager.CreateFX("spark");
    for (float bad : {-0.01f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                      -std::numeric_limits<float>::infinity()}) {
        SCOPED_TRACE(bad);
        db::CaptureSink log;
        m_manager.Update(bad);
        EXPECT_TRUE(HasLineStarting(log, "FX -- FX manager was passed a negative elapsed time!"));
        EXPECT_EQ(ObjOf(m_manager, h)->updates, 0);
    }
}

TEST_F(FXFrameTest, OffScreenEffectsAdvanceInBatchesWithinABudget)
{
    std::vector<FXHandle> handles;
    for (int i = 0; i < 16; ++i) {
        handles.push_back(m_manager.CreateFX("spark"));
        m_manager.SetVisible(handles.back(), false);
    }
    // New objects are due at once, whatever their time.
    m_manager.Update(0.1f);
    EXPECT_EQ(Stat(FXManager::Stat_Updated), 16u);
    for (int pass = 0; pass < 3; ++pass) m_manager.Update(0.25f); // 0.75 s each: not yet
    EXPECT_EQ(Stat(FXManager::Stat_Updated), 0u);
    m_manager.Update(0.25f); // 1.0 s each: 16 / 8 + 1 of them, first in table order
    EXPECT_EQ(Stat(FXManager::Stat_Updated), 3u);
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        const TestObj& obj = *ObjOf(m_manager, handles[i]);
        EXPECT_EQ(obj.updates, i < 3 ? 2 : 1);
        if (i < 3) {
            EXPECT_NEAR(obj.steps.back(), 1.0f, 1e-5f);
        } // all the time they gathered
    }
    // A stop is due at once even off screen.
    m_manager.Stop(handles[10]);
    m_manager.Update(0.01f);
    EXPECT_EQ(ObjOf(m_manager, handles[10]), nullptr); // a stopped loop ends
    EXPECT_EQ(Stat(FXManager::Stat_Updated), 4u);
}

TEST_F(FXFrameTest, EffectsMadeDuringAnUpdateAdvanceInTheSameCall)
{
    TestType* parent = AddTestType(m_manager, "shower");
    auto spawn = std::make_unique<TestType>();
    spawn->SetManager(&m_manager);
    spawn->SetParent(parent);
    spawn->SetName("drop");
    spawn->BuildProperties();
    spawn->life = 1.0f;
    parent->spawn = std::move(spawn);
    parent->life = 0.1f;

    const FXHandle h = m_manager.CreateFX("shower");
    m_manager.Update(0.1f);
    // The parent finished in that pass but waits for its child.
    const FXHandle child = ObjOf(m_manager, h)->spawned;
    ASSERT_TRUE(m_manager.IsLive(child));
    EXPECT_EQ(ObjOf(m_manager, child)->steps, std::vector<float>{0.25f}); // its pre-advance time
    EXPECT_EQ(m_manager.GetParent(child), h);

    // Finished parents are neither updated nor drawn.
    Log().clear();
    Render();
    EXPECT_EQ(Log(), (std::vector<std::string>{"begin:drop", "draw:drop#0", "end:drop:3,4"}));
    m_manager.Update(0.2f);
    EXPECT_EQ(ObjOf(m_manager, h)->updates, 1);
    // The child ends (0.25 + 0.2 + 0.2 + 0.2 + 0.2 >= 1), then the parent.
    for (int i = 0; i < 3; ++i) m_manager.Update(0.2f);
    EXPECT_TRUE(m_manager.IsDead(child));
    m_manager.Update(0.0f);
    EXPECT_TRUE(m_manager.IsDead(h));
    EXPECT_EQ(m_manager.GetObjectCount(), 0u);
}

// Effects that walk out of the view in each update; one of them ends
// another effect from inside its update, which moves the last object of the
// table into the ended one's place.
class WalkerType : public TestType {
public:
    FXManager::Object* CreateObject(void* storage, FXHandle own, FXHandle parent, int arg) override;
    FXHandle victim;     // ended by the next walker to update
    bool endAll = false; // the next walker to update ends every effect
};

class WalkerObj : public TestObj {
public:
    using TestObj::TestObj;
    bool Update(float seconds) override
    {
        const bool finished = TestObj::Update(seconds);
        FXManager::Object::SetTransform(At(-1000.0f));
        auto& type = *static_cast<WalkerType*>(GetType());
        if (!type.victim.IsNull()) {
            type.GetManager()->DestroyFX(type.victim);
            type.victim = kNullFXHandle;
        }
        if (type.endAll) {
            type.endAll = false;
            type.GetManager()->DestroyAllObjects();
        }
        return finished;
    }
};

FXManager::Object* WalkerType::CreateObject(void* storage, FXHandle own, FXHandle parent, int arg)
{
    return FXManager::Construct<WalkerObj>(storage, this, own, parent, arg);
}

TEST_F(FXFrameTest, AnEffectEndedDuringAnUpdateLeavesTheOthersTheirOwnUpdates)
{
    auto type = std::make_shared<WalkerType>();
    type->SetManager(&m_manager);
    type->SetName("walker");
    type->BuildProperties();
    type->loop = true;
    WalkerType& walker = *type;
    m_manager.AddType(std::move(type));
    std::vector<FXHandle> handles;
    for (int i = 0; i < 5; ++i) handles.push_back(m_manager.CreateFX("walker"));
    walker.victim = handles[1];

    m_manager.Update(0.1f);
    EXPECT_TRUE(m_manager.IsDead(handles[1]));
    for (int i : {0, 2, 3, 4}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ObjOf(m_manager, handles[i])->updates, 1);
    }
    // Every survivor's bounds followed it out of the view, the one that
    // moved into the ended one's place as well.
    Log().clear();
    Render();
    EXPECT_EQ(Log(), std::vector<std::string>{});
    // The table holds the survivors once each, the last one made moved
    // into the ended one's place, and each is found at its place again: a
    // kill (due at once though out of view) ends every one.
    ASSERT_EQ(m_manager.GetObjectCount(), 4u);
    std::vector<FXHandle> table;
    for (size_t i = 0; i < m_manager.GetObjectCount(); ++i) table.push_back(m_manager.GetObjectHandle(i));
    EXPECT_EQ(table, (std::vector<FXHandle>{handles[0], handles[4], handles[2], handles[3]}));
    for (int i : {0, 2, 3, 4}) m_manager.Kill(handles[i]);
    m_manager.Update(0.1f);
    EXPECT_EQ(m_manager.GetObjectCount(), 0u);

    // An update that ends every effect, itself included, ends them all.
    for (int i = 0; i < 3; ++i) m_manager.CreateFX("walker");
    walker.endAll = true;
    m_manager.Update(0.1f);
    EXPECT_EQ(m_manager.GetObjectCount(), 0u);
    EXPECT_EQ(walker.GetInstanceCount(), 0);
}

// A dynamics that counts its steps and asks for a stop on its third.
class CountingDynamics : public FXManager::Dynamics {
public:
    explicit CountingDynamics(int* clones, bool kill) : m_clones(clones), m_kill(kill) {}
    std::unique_ptr<FXManager::Dynamics> Clone() const override
    {
        ++*m_clones;
        return std::make_unique<CountingDynamics>(m_clones, m_kill);
    }
    void SetPosition(const Math::Vector3f&) override {}
    void SetVelocity(const Math::Vector3f&) override {}
    void SetDrag(float) override {}
    bool Step(FXManager::Object& object, float, bool& kill) override
    {
        // Before the object's own update: it has not counted this pass yet.
        Log().push_back("step:" + std::to_string(static_cast<TestObj&>(object).updates));
        kill = m_kill;
        return ++m_steps == 3;
    }

private:
    int* m_clones;
    bool m_kill;
    int m_steps = 0;
};

TEST_F(FXFrameTest, DynamicsStepBeforeTheObjectAndCanStopIt)
{
    int clones = 0;
    m_manager.RegisterDynamics(std::make_shared<CountingDynamics>(&clones, false), 5);
    m_manager.RegisterDynamics(std::make_shared<CountingDynamics>(&clones, true), 6);
    EXPECT_EQ(m_manager.GetDynamics(9), nullptr);
    ASSERT_NE(m_manager.GetDynamics(5), nullptr);

    const FXHandle stopped = m_manager.CreateFX("spark", m_manager.GetDynamics(5));
    const FXHandle killed = m_manager.CreateFX("spark", m_manager.GetDynamics(6));
    EXPECT_EQ(clones, 2); // one copy per object; the prototypes stay
    for (int i = 0; i < 3; ++i) m_manager.Update(0.1f);
    EXPECT_EQ(Log(), (std::vector<std::string>{"step:0", "step:0", "step:1", "step:1", "step:2", "step:2"}));
    // The stop reached the object itself (a looping one then ends), the kill
    // only with the kill answer.
    EXPECT_TRUE(m_manager.IsDead(stopped));
    EXPECT_TRUE(m_manager.IsDead(killed));
    m_manager.RegisterDynamics(nullptr, 5); // replaced
    EXPECT_EQ(m_manager.GetDynamics(5), nullptr);
}

TEST_F(FXFrameTest, NothingToDrawLeavesTheDeviceStateAlone)
{
    vxEnableFog(true);
    vx::LightDesc light;
    light.diffuse[0] = 0.9f;
    vxSetLight(0, &light);
    const FXHandle h = m_manager.CreateFX("spark");
    m_manager.SetTransform(h, At(-5000.0f)); // outside the view
    Render();
    EXPECT_TRUE(vxIsFogEnabled());
    EXPECT_TRUE(Log().empty());
    EXPECT_EQ(Stat(FXManager::Stat_Rendered), 0u);
    EXPECT_EQ(Stat(FXManager::Stat_Culled), 1u);
    // Off screen now: the object advances only once it has a second gathered.
    m_manager.Update(0.1f);
    m_manager.Update(0.1f);
    EXPECT_EQ(ObjOf(m_manager, h)->updates, 1);
}

TEST_F(FXFrameTest, EffectsAreLitGreyAndTheSceneLightComesBack)
{
    vxEnableFog(true);
    vx::LightDesc light;
    light.diffuse[0] = 0.9f;
    light.diffuse[1] = 0.3f;
    light.diffuse[2] = 0.0f;
    light.diffuse[3] = 1.0f;
    vxSetLight(0, &light);
    const float ambient[4] = {0.3f, 0.6f, 0.9f, 1.0f};
    vxSetAmbientColour(ambient);

    // A style that records the light and fog it is drawn with.
    struct Seen {
        float light[4];
        float ambient[4];
        bool fog;
    };
    static Seen seen;
    struct Probe : TestObj {
        using TestObj::TestObj;
        void Render(float) override
        {
            vx::LightDesc now;
            vxGetLight(0, &now);
            std::copy(now.diffuse, now.diffuse + 4, seen.light);
            std::copy(vxGetAmbientColour(), vxGetAmbientColour() + 4, seen.ambient);
            seen.fog = vxIsFogEnabled();
        }
    };
    struct ProbeType : TestType {
        FXManager::Object* CreateObject(void* storage, FXHandle own, FXHandle parent, int arg) override
        {
            return FXManager::Construct<Probe>(storage, this, own, parent, arg);
        }
    };
    auto probe = std::make_shared<ProbeType>();
    probe->SetManager(&m_manager);
    probe->SetName("probe");
    probe->BuildProperties();
    m_manager.AddType(probe);
    m_manager.CreateFX("probe");
    Render();
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(seen.light[i], 0.4f);
        EXPECT_FLOAT_EQ(seen.ambient[i], 0.6f);
    }
    EXPECT_FALSE(seen.fog);
    vx::LightDesc after;
    vxGetLight(0, &after);
    EXPECT_EQ(after.diffuse[0], 0.9f);
    EXPECT_EQ(after.diffuse[1], 0.3f);
    EXPECT_EQ(vxGetAmbientColour()[2], 0.9f);
    EXPECT_TRUE(vxIsFogEnabled());
}

TEST_F(FXFrameTest, DrawOrderGroupsTypesAndPutsOrderedTypesFirst)
{
    TestType* beam2 = AddTestType(m_manager, "beam2");
    TestType* beam1 = AddTestType(m_manager, "beam1");
    TestType* kin = AddTestType(m_manager, "kin");
    beam2->SetSortOrder(2);
    beam1->SetSortOrder(1);
    FXValue yes;
    yes.SetBool(true);
    ASSERT_TRUE(kin->SetProperty("Hollow_Kin", yes));
    for (TestType* t : {beam2, beam1, kin}) t->loop = true;

    int tag = 1;
    auto make = [&](const char* name) {
        const FXHandle h = m_manager.CreateFX(name);
        ObjOf(m_manager, h)->tag = tag++;
        return h;
    };
    make("spark");
    make("beam2");
    make("kin");
    make("beam1");
    make("spark");
    make("beam2");
    const FXHandle hidden = make("spark");
    m_manager.SetVisible(hidden, false);

    Render();
    EXPECT_EQ(Log(),
              (std::vector<std::string>{"begin:beam1", "draw:beam1#4", "end:beam1:3,4", "begin:beam2", "draw:beam2#2",
                                        "draw:beam2#6", "end:beam2:3,4", "begin:spark", "draw:spark#1", "draw:spark#5",
                                        "end:spark:3,4", "begin:kin", "end:kin:3,4"}));
    EXPECT_EQ(Stat(FXManager::Stat_Rendered), 6u);
    // The faction's viewer sees its effects too.
    Log().clear();
    Render(true);
    EXPECT_EQ(Log()[Log().size() - 2], "draw:kin#3");
    EXPECT_EQ(Stat(FXManager::Stat_RenderedMax), 6u);
}

// Ending an effect moves the table's last entry into its place; a type's
// effects still draw oldest first, also when they were made before the
// clock's start (negative times).
TEST_F(FXFrameTest, ATypeDrawsOldestFirstWhateverTheTableOrder)
{
    uint64_t now = 1'000'000'000'000ull;
    Plat::Time::SetClock([&now] { return now; });
    Plat::Time::Setup();
    now -= 2'000'000'000ull;
    std::vector<FXHandle> sparks;
    for (int tag = 1; tag <= 6; ++tag) {
        sparks.push_back(m_manager.CreateFX("spark"));
        ObjOf(m_manager, sparks.back())->tag = tag;
        now += 1'000'000'000ull;
    }
    m_manager.DestroyFX(sparks[1]);
    m_manager.DestroyFX(sparks[2]);
    Log().clear();
    Render();
    Plat::Time::SetClock({});
    Plat::Time::Setup();
    EXPECT_EQ(Log(), (std::vector<std::string>{"begin:spark", "draw:spark#1", "draw:spark#4", "draw:spark#5",
                                               "draw:spark#6", "end:spark:3,4"}));
}

// Objects made within one reading of the clock (a frame's effects, once
// float seconds have coarsened over a long session) still draw oldest
// first: the table order, which a removal reshuffles, does not decide.
TEST_F(FXFrameTest, OneTicksObjectsDrawInTheOrderTheyWereMade)
{
    Plat::Time::SetClock([] { return uint64_t{5'000'000'000'000ull}; });
    std::vector<FXHandle> sparks;
    for (int tag = 1; tag <= 5; ++tag) {
        sparks.push_back(m_manager.CreateFX("spark"));
        ObjOf(m_manager, sparks.back())->tag = tag;
    }
    m_manager.DestroyFX(sparks[1]); // the last entry takes its place
    Log().clear();
    Render();
    Plat::Time::SetClock({});
    Plat::Time::Setup();
    EXPECT_EQ(Log(), (std::vector<std::string>{"begin:spark", "draw:spark#1", "draw:spark#3", "draw:spark#4",
                                               "draw:spark#5", "end:spark:3,4"}));
}

TEST_F(FXFrameTest, TypesDrawnElsewhereStillLearnWhetherTheyAreInView)
{
    m_type->drawn = false;
    const FXHandle h = m_manager.CreateFX("spark");
    m_manager.Update(0.1f); // its first update, due at creation
    m_manager.SetTransform(h, At(-5000.0f));
    Render();
    EXPECT_TRUE(Log().empty()); // never in the render list
    m_manager.Update(0.1f);
    EXPECT_EQ(ObjOf(m_manager, h)->updates, 1); // out of view: off-screen rate
    m_manager.SetTransform(h, At(0.0f));
    Render();
    m_manager.Update(0.1f);
    EXPECT_EQ(ObjOf(m_manager, h)->updates, 2); // in view again: every frame
    EXPECT_EQ(Stat(FXManager::Stat_Culled), 0u);
}

} // namespace
