/*
 * Exercises the light manager from its tables up to the calls it makes on the graphics device.
 * Lights and receivers are added and configured, then Update() ages the lights, drops the ended
 * ones, tests the rest against the view volume and fills the lists of active receivers in priority
 * order. A changed light reaches those lists only at the next Update(), so the tests often run one
 * with zero time, which refreshes the lists without ageing anything. The device tests at the end
 * open a recording driver and compare what ApplyReceiverLights() sends with the list that Update()
 * built.
 */
#include "Cross/RenderAnim/LightManager.h"

#include "Cross/Vantix/Common/NullDevice.h"
#include "Cross/Vantix/Common/Vantix.h"
#include "Cross/Vantix/Common/vxDriver.h"
#include "Engine/Memory/MemoryPool.h"
#include "Engine/TestSupport/TempFolder.h"
#include "math/Frustum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>
#include <vector>

namespace {

// A volume that holds every point: each plane has a zero normal and lies one
// unit behind everything.
Frustum EverythingVolume()
{
    // The signed distance to such a plane is 0 + 1 = 1 wherever the point lies, so nothing can
    // fall behind it.
    Frustum f;
    for (MathPrim::Planef& p : f.planes) p = {{0.0f, 0.0f, 0.0f}, 1.0f};
    return f;
}

// Only the half-space x >= 0.
Frustum PositiveXVolume()
{
    // The planes are identical, so the view test comes down to the sign and size of x.
    Frustum f;
    for (MathPrim::Planef& p : f.planes) p = {{1.0f, 0.0f, 0.0f}, 0.0f};
    return f;
}

vx::LightDesc PointLight(float x, float y, float z, float range)
{
    vx::LightDesc d;
    d.type = vx::LightDesc::Point;
    d.position[0] = x, d.position[1] = y, d.position[2] = z;
    d.range = range;
    return d;
}

vx::LightDesc SunLight()
{
    vx::LightDesc d;
    d.type = vx::LightDesc::Directional;
    d.direction[0] = 0.0f, d.direction[1] = -1.0f, d.direction[2] = 0.0f;
    d.range = 1.0f; // a directional light reaches everything whatever its range
    return d;
}

std::vector<uint32_t> Lights(const LightManager& lm, uint32_t receiver)
{
    // The span looks into the manager's own storage, so the ids are copied out, in list order, for
    // comparison with a vector.
    const auto span = lm.GetReceiverLights(receiver);
    return {span.begin(), span.end()};
}

// Ids keep counting up after a removal, so a stale id cannot come to mean a newer light.
TEST(LightManager, IdsAreNeverReused)
{
    LightManager::Create(3);
    LightManager& lights = *LightManager::Instance();
    EXPECT_EQ(lights.GetMaxLightsPerReceiver(), 3);
    const uint32_t a = lights.AddLight(vx::LightDesc{}, "WorldKeyLight");
    const uint32_t b = lights.AddLight(vx::LightDesc{}, "FXLight");
    EXPECT_TRUE(lights.RemoveLight(a));
    // The first call already took effect, so the second finds nothing to remove although no update
    // has run in between.
    EXPECT_FALSE(lights.RemoveLight(a));
    const uint32_t c = lights.AddLight(vx::LightDesc{}, "FXLight");
    EXPECT_NE(c, a);
    EXPECT_NE(c, b);
    EXPECT_EQ(lights.AddReceiver({}, 2.0f, "RenderModelInstance"), 0u); // its own counter
    EXPECT_FALSE(lights.RemoveReceiver(LightManager::kInvalidId));
    LightManager::Destroy();
    EXPECT_EQ(LightManager::Instance(), nullptr);
}

// A live light ages by twice the elapsed time per update; the expiry test
// sees the age after the first addition. -1 in `ages` means deleted.
TEST(LightManager, AgeingAndExpiry)
{
    struct Case {
        const char* name;
        float lifetime;
        bool remove;
        std::vector<float> elapsed;
        std::vector<float> ages;
    };
    // A lifetime of 0 means no limit. With lifetime 1 and steps of 0.25 the tested ages are 0.25,
    // 0.75 and 1.25, and the stored ones 0.5 and 1.0: the light survives the second update
    // although it then stands at 1.0. With lifetime 0.6, an age of 0.5 passes and is stored as
    // 1.0, then 1.05 ends it.
    const Case kCases[] = {
        {"unlimited lives for ever", 0.0f, false, {0.25f, 10.0f, 1000.0f}, {0.5f, 20.5f, 2020.5f}},
        {"lifetime 1 in quarter steps ends at the third", 1.0f, false, {0.25f, 0.25f, 0.25f}, {0.5f, 1.0f, -1.0f}},
        {"reaching the lifetime exactly ends it", 0.5f, false, {0.5f}, {-1.0f}},
        {"just short of it lives one more update", 0.6f, false, {0.5f, 0.05f}, {1.0f, -1.0f}},
        {"removed ends at the next update with no time", 0.0f, true, {0.0f}, {-1.0f}},
        {"removed ends whatever its lifetime", 100.0f, true, {0.25f}, {-1.0f}},
    };
    const Frustum all = EverythingVolume();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        LightManager lm(3);
        // Gets no lifetime, so it must outlast the other light and stay in the receiver's list.
        const uint32_t stays = lm.AddLight(PointLight(0, 0, 0, 10), "Background Light");
        const uint32_t id = lm.AddLight(PointLight(0, 0, 0, 10), "FXLight");
        lm.TagLight(id, true);
        lm.SetLightLifetime(id, c.lifetime);
        if (c.remove) {
            // Removal only marks the light; the next update ends it, even one with no elapsed
            // time.
            EXPECT_TRUE(lm.RemoveLight(id));
        }
        const uint32_t receiver = lm.AddReceiver({1, 0, 0}, 1.0f, "RenderModelInstance");
        // A new receiver is inactive and gets no lights until this is set.
        lm.SetReceiverActive(receiver, true);
        for (size_t step = 0; step < c.elapsed.size(); ++step) {
            SCOPED_TRACE(step);
            lm.Update(c.elapsed[step], all);
            if (c.ages[step] >= 0.0f) {
                EXPECT_FLOAT_EQ(lm.GetLightAge(id), c.ages[step]);
                EXPECT_EQ(lm.GetCounters().lightCount, 2);
                EXPECT_EQ(Lights(lm, receiver), (std::vector<uint32_t>{stays, id}));
                EXPECT_TRUE(lm.IsLightTagged(id));
            } else {
                // Ended lights count as neither alive nor lit, and are gone at once.
                EXPECT_EQ(lm.GetCounters().lightCount, 1);
                EXPECT_EQ(Lights(lm, receiver), (std::vector<uint32_t>{stays}));
                EXPECT_EQ(lm.GetLightCount(), 1u);
                EXPECT_EQ(lm.FindLight("fxlight"), LightManager::kInvalidId);
                EXPECT_FALSE(lm.IsLightTagged(id));
                // The tag goes with the light, so the tagged list must not keep an id that no
                // longer exists.
                EXPECT_TRUE(lm.GetTaggedLights().empty());
                EXPECT_FALSE(lm.RemoveLight(id));
            }
        }
        EXPECT_EQ(lm.AddLight(vx::LightDesc{}, "FXLight"), id + 1); // never reused
    }
}

// Every light is in reach of the receiver; the list shows the light order.
TEST(LightManager, ReceiversTakeLightsInPriorityOrder)
{
    struct Case {
        const char* name;
        std::vector<float> priorities; // set after each add, in add order
        int32_t maxLights;
        std::vector<size_t> expected; // indices in add order
    };
    // Higher priorities come first and ties go by add order. For {1, 7, 1, 5, 1} that gives 7, 5
    // and then the first of the ones, indices 1, 3 and 0, and the maximum of 3 cuts off the other
    // two.
    const Case kCases[] = {
        {"equal priorities keep the add order", {1, 1, 1, 1}, 8, {0, 1, 2, 3}},
        {"the key light at 10000 first", {1, 1, 10000}, 8, {2, 0, 1}},
        {"below the default goes last", {0.5f, 1, 1}, 8, {1, 2, 0}},
        {"effect lights by range plus one", {31, 11, 51, 1}, 8, {2, 0, 1, 3}},
        {"negative priorities", {-1, -2, 1}, 8, {2, 0, 1}},
        {"a maximum of 3 takes the first three of five", {1, 7, 1, 5, 1}, 3, {1, 3, 0}},
        {"a maximum of 0 takes none", {1, 2}, 0, {}},
    };
    const Frustum all = EverythingVolume();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        LightManager lm(c.maxLights);
        std::vector<uint32_t> ids;
        for (float p : c.priorities) {
            ids.push_back(lm.AddLight(PointLight(0, 0, 0, 50), "FXLight"));
            lm.SetLightPriority(ids.back(), p);
        }
        const uint32_t receiver = lm.AddReceiver({0, 0, 0}, 1.0f, "RenderModelInstance");
        lm.SetReceiverActive(receiver, true);
        // No time passes, so nothing ages, but the lights are put in order and the list is filled.
        lm.Update(0.0f, all);
        std::vector<uint32_t> expected;
        // Turns the add-order indices into the ids the manager gave out.
        for (size_t i : c.expected) expected.push_back(ids[i]);
        EXPECT_EQ(Lights(lm, receiver), expected);
    }
}

TEST(LightManager, PriorityChangesResortAndTiesFallBackToIds)
{
    LightManager lm(8);
    const uint32_t a = lm.AddLight(PointLight(0, 0, 0, 50), "a");
    const uint32_t b = lm.AddLight(PointLight(0, 0, 0, 50), "b");
    const uint32_t c = lm.AddLight(PointLight(0, 0, 0, 50), "c");
    const uint32_t receiver = lm.AddReceiver({}, 1.0f, "r");
    lm.SetReceiverActive(receiver, true);
    const Frustum all = EverythingVolume();

    // `a` is not given a priority and keeps the default of 1, which the tie further down relies
    // on.
    lm.SetLightPriority(c, 3.0f);
    lm.SetLightPriority(b, 2.0f);
    EXPECT_EQ(Lights(lm, receiver), (std::vector<uint32_t>{})); // lists change only in an update
    lm.Update(0.0f, all);
    EXPECT_EQ(Lights(lm, receiver), (std::vector<uint32_t>{c, b, a}));

    lm.SetLightPriority(c, 1.0f);          // back to a tie with a: the lower id first
    lm.SetLightPriority(b, std::nanf("")); // no rank: ignored
    lm.Update(0.0f, all);
    EXPECT_EQ(Lights(lm, receiver), (std::vector<uint32_t>{b, a, c}));
    // NaN compares false with any number, so as a sort key it would break the ordering; the
    // earlier value has to stay.
    EXPECT_FLOAT_EQ(lm.GetLightPriority(b), 2.0f);
}

// Lit when (range + radius)^2 > squared distance, strictly.
TEST(LightManager, ReceiverLightingAtTheRangeBoundary)
{
    struct Case {
        const char* name;
        vx::LightDesc light;
        bool enabled;
        Math::Vector3f receiverAt;
        float radius;
        bool active;
        bool lit;
    };
    // The first row has a squared distance of 9 + 16 = 25 and a reach of (3 + 2)^2 = 25, which is
    // not greater, so it stays dark. With y = 3.99 the squared distance is 24.9201 and the
    // receiver is lit. The next two rows set the range or the radius to 0 to show that either one
    // is enough: 5.5 against 5.75, and 9.5 against 10.
    const Case kCases[] = {
        {"distance exactly range plus radius", PointLight(0, 0, 0, 3), true, {3, 4, 0}, 2.0f, true, false},
        {"a little nearer", PointLight(0, 0, 0, 3), true, {3, 3.99f, 0}, 2.0f, true, true},
        {"the radius alone reaches", PointLight(1, 1, 1, 0), true, {1, 1, 6.5f}, 5.75f, true, true},
        {"the range alone reaches", PointLight(-2, 0, 0, 10), true, {7.5f, 0, 0}, 0.0f, true, true},
        {"out of reach", PointLight(0, 0, 0, 3), true, {0, 0, 100}, 2.0f, true, false},
        {"a directional light reaches any distance", SunLight(), true, {1e6f, 0, -1e6f}, 0.0f, true, true},
        {"a disabled light reaches nobody", PointLight(0, 0, 0, 30), false, {1, 0, 0}, 1.0f, true, false},
        {"a disabled directional light neither", SunLight(), false, {1, 0, 0}, 1.0f, true, false},
        {"an inactive receiver gets nothing", PointLight(0, 0, 0, 30), true, {1, 0, 0}, 1.0f, false, false},
    };
    const Frustum all = EverythingVolume();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        LightManager lm(3);
        const uint32_t light = lm.AddLight(c.light, "FXLight");
        lm.SetLightEnabled(light, c.enabled);
        const uint32_t receiver = lm.AddReceiver(c.receiverAt, c.radius, "RenderModelInstance");
        lm.SetReceiverActive(receiver, true);
        lm.Update(0.0f, all); // the receiver has the light when reachable
        // Switching the receiver off after its list was filled shows that the next update empties
        // the list, not merely that it would not fill one.
        lm.SetReceiverActive(receiver, c.active);
        lm.Update(0.0f, all);
        EXPECT_EQ(lm.GetReceiverLights(receiver).size(), c.lit ? 1u : 0u);
        // A disabled light still counts as alive and visible.
        EXPECT_EQ(lm.GetCounters().lightCount, 1);
        EXPECT_EQ(lm.GetCounters().visibleLightCount, 1);
    }
}

TEST(LightManager, ViewTestAndCounters)
{
    LightManager lm(3);
    // With no receivers the average has to come out as 0 and not as a division by zero.
    lm.Update(0.5f, EverythingVolume());
    EXPECT_EQ(lm.GetCounters().receiverCount, 0);
    EXPECT_FLOAT_EQ(lm.GetCounters().averageLights, 0.0f);

    // Behind the plane x = 0 a point light is out of view unless its sphere
    // reaches across; a directional light is always in view.
    const uint32_t inside = lm.AddLight(PointLight(5, 0, 0, 1), "in");
    // At x = -2 with range 3 the sphere reaches one unit past the plane. The next light, at -5
    // with range 1, stops four units short of it.
    const uint32_t across = lm.AddLight(PointLight(-2, 0, 0, 3), "across");
    const uint32_t behind = lm.AddLight(PointLight(-5, 0, 0, 1), "behind");
    const uint32_t sun = lm.AddLight(SunLight(), "WorldKeyLight");
    // A radius of 100 reaches the three point lights, so distance cannot be the reason why
    // `behind` is missing from the list.
    const uint32_t lit = lm.AddReceiver({-5, 0, 0}, 100.0f, "lit");
    const uint32_t idle = lm.AddReceiver({-5, 0, 0}, 100.0f, "idle");
    lm.SetReceiverActive(lit, true);
    lm.Update(0.0f, PositiveXVolume());

    EXPECT_TRUE(lm.IsLightVisible(inside));
    EXPECT_TRUE(lm.IsLightVisible(across));
    EXPECT_FALSE(lm.IsLightVisible(behind));
    EXPECT_TRUE(lm.IsLightVisible(sun));
    // The maximum is 3 and `behind` was added before the sun, so if it took a place the sun would
    // be cut off.
    EXPECT_EQ(Lights(lm, lit), (std::vector<uint32_t>{inside, across, sun})); // never `behind`
    EXPECT_TRUE(Lights(lm, idle).empty());
    const LightManager::Counters& n = lm.GetCounters();
    EXPECT_EQ(n.lightCount, 4);
    EXPECT_EQ(n.visibleLightCount, 3);
    EXPECT_EQ(n.receiverCount, 2);
    EXPECT_EQ(n.activeReceiverCount, 1);
    EXPECT_FLOAT_EQ(n.averageLights, 1.5f); // 3 lights over two receivers
}

// GetKeyLight() looks for a key light in the receiver's own list first and then takes the first
// one in the light table. It gives kInvalidId only when neither has one.
TEST(LightManager, KeyLight)
{
    LightManager lm(3);
    const Frustum view = PositiveXVolume();
    EXPECT_EQ(lm.GetKeyLight(LightManager::kInvalidId), LightManager::kInvalidId);
    const uint32_t plain = lm.AddReceiver({10, 0, 0}, 1.0f, "plain");
    lm.SetReceiverActive(plain, true);
    EXPECT_EQ(lm.GetKeyLight(plain), LightManager::kInvalidId); // no key light at all

    // The sun, as a key point light out of view and disabled: still the
    // fallback for a receiver whose own lights hold no key light.
    const uint32_t fx = lm.AddLight(PointLight(10, 0, 0, 5), "FXLight");
    const uint32_t sun = lm.AddLight(PointLight(-1000, 0, 0, 1), "WorldKeyLight");
    lm.SetLightPriority(sun, 10000.0f);
    lm.SetKeyLight(sun, true);
    lm.SetLightEnabled(sun, false);
    lm.Update(0.0f, view);
    EXPECT_FALSE(lm.IsLightVisible(sun));
    // `fx` stands where `plain` does, so the receiver has a light of its own, but not a key light.
    EXPECT_EQ(Lights(lm, plain), (std::vector<uint32_t>{fx}));
    EXPECT_EQ(lm.GetKeyLight(plain), sun);
    EXPECT_EQ(lm.GetKeyLight(plain + 100), sun); // a receiver that is gone: the table's key light

    // A receiver's own key light wins over the table's first.
    const uint32_t lamp = lm.AddLight(PointLight(20, 0, 0, 5), "Unit Customization Light");
    lm.SetKeyLight(lamp, true);
    // Stands at the lamp's position. `plain` is ten units from the lamp, beyond a reach of 5 + 1,
    // so only `near` gets the lamp in its list and `plain` keeps falling back to the sun.
    const uint32_t near = lm.AddReceiver({20, 0, 0}, 1.0f, "near");
    lm.SetReceiverActive(near, true);
    lm.Update(0.0f, view);
    EXPECT_EQ(lm.GetKeyLight(near), lamp);
    EXPECT_EQ(lm.GetKeyLight(plain), sun);
    EXPECT_TRUE(lm.IsKeyLight(lamp));
    // No update follows, because the key light is looked up at the time of the call. The lamp is
    // now the only key light left, so `plain` gets it although it is out of reach.
    lm.SetKeyLight(sun, false);
    EXPECT_EQ(lm.GetKeyLight(plain), lamp);
}

TEST(LightManager, MaxLightsPerReceiverIsClampedToTheDeviceSlots)
{
    struct Case {
        const char* name;
        int32_t set;
        int32_t stored;
    };
    const Case kCases[] = {
        {"a value in range is kept", 5, 5},
        {"all eight slots", 8, 8},
        {"above the device's slots", 12, 8},
        {"far above", 1 << 30, 8},
        {"none", 0, 0},
        {"negative", -3, 0},
    };
    const Frustum all = EverythingVolume();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        LightManager lm(3);
        // Twelve lights are more than the largest stored value, so the length of the lists is set
        // by the maximum and not by the supply.
        for (int i = 0; i < 12; ++i) lm.AddLight(PointLight(0, 0, 0, 50), "FXLight");
        const uint32_t receiver = lm.AddReceiver({}, 1.0f, "r");
        lm.SetReceiverActive(receiver, true);
        lm.Update(0.0f, all);
        ASSERT_EQ(lm.GetReceiverLights(receiver).size(), 3u);

        // The list holds three lights at this point. Set to 5, it keeps those three until the next
        // update brings it to five; set to 0, it is empty straight away.
        lm.SetMaxLightsPerReceiver(c.set);
        EXPECT_EQ(lm.GetMaxLightsPerReceiver(), c.stored);
        // A shorter list is cut at once; a longer one fills at the next update.
        EXPECT_EQ(lm.GetReceiverLights(receiver).size(), size_t(std::min(3, c.stored)));
        lm.Update(0.0f, all);
        EXPECT_EQ(lm.GetReceiverLights(receiver).size(), size_t(c.stored));
        const uint32_t late = lm.AddReceiver({}, 1.0f, "late"); // sized by the new maximum
        lm.SetReceiverActive(late, true);
        lm.Update(0.0f, all);
        EXPECT_EQ(lm.GetReceiverLights(late).size(), size_t(c.stored));
        // Both receivers hold c.stored lights, so the average is the same number: for 5 it is (5 +
        // 5) / 2.
        if (c.stored > 0) {
            EXPECT_FLOAT_EQ(lm.GetCounters().averageLights, float(c.stored));
        }
    }
    LightManager::Create(99); // the start-up path limits the value too
    EXPECT_EQ(LightManager::Instance()->GetMaxLightsPerReceiver(), 8);
    LightManager::Destroy();
}

TEST(LightManager, NamesLookupsAndDescSetters)
{
    LightManager lm(3);
    const uint32_t bg = lm.AddLight(PointLight(0, 0, 0, 10), "Background Light");
    const uint32_t fx1 = lm.AddLight(PointLight(0, 0, 0, 10), "FXLight");
    lm.AddLight(PointLight(0, 0, 0, 10), "FXLight");
    const uint32_t r = lm.AddReceiver({1, 2, 3}, 4.0f, "RenderModelInstance");
    // Case is ignored but the whole name has to match, so a name one letter short finds nothing.
    EXPECT_EQ(lm.FindLight("background LIGHT"), bg);
    EXPECT_EQ(lm.FindLight("fxlight"), fx1); // the first in table order
    EXPECT_EQ(lm.FindLight("FXLigh"), LightManager::kInvalidId);
    EXPECT_EQ(lm.FindReceiver("renderMODELinstance"), r);
    EXPECT_EQ(lm.FindReceiver("nothing"), LightManager::kInvalidId);

    lm.SetLightAttenuation(bg, 0.01f); // raised to 0.05, the others cleared
    const vx::LightDesc d = lm.GetLightDesc(bg);
    EXPECT_FLOAT_EQ(d.attenuation1, 0.05f);
    EXPECT_EQ(d.attenuation0, 0.0f);
    EXPECT_EQ(d.attenuation2, 0.0f);
    lm.SetLightAttenuation(bg, 0.5f);
    EXPECT_FLOAT_EQ(lm.GetLightAttenuation(bg), 0.5f);

    const float green[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    lm.SetLightColour(bg, green);
    // The luminance weighs green by 0.587 and red by 0.299, so a pure colour at full strength
    // returns its own weight.
    EXPECT_FLOAT_EQ(lm.GetLightLuminance(bg), 0.587f);
    vx::LightDesc red = PointLight(0, 0, 0, 1);
    red.diffuse[0] = 1.0f, red.diffuse[1] = 0.0f, red.diffuse[2] = 0.0f;
    lm.SetLightPriority(bg, 4.0f);
    lm.SetLightDesc(bg, red); // the desc only: the priority stays
    EXPECT_FLOAT_EQ(lm.GetLightLuminance(bg), 0.299f);
    EXPECT_FLOAT_EQ(lm.GetLightPriority(bg), 4.0f);
    EXPECT_EQ(lm.GetLightPosition(fx1), (Math::Vector3f{0, 0, 0}));
    lm.SetLightPosition(fx1, {1, 2, 3});
    EXPECT_EQ(lm.GetLightPosition(fx1), (Math::Vector3f{1, 2, 3}));

    EXPECT_TRUE(lm.RemoveReceiver(r));
    // Receivers go at once: no update lies between the removal and the lookups that must fail.
    EXPECT_FALSE(lm.RemoveReceiver(r));
    EXPECT_EQ(lm.FindReceiver("RenderModelInstance"), LightManager::kInvalidId);
}

// More records than the tables' first bucket count: they grow without
// losing or misplacing any.
TEST(LightManager, TablesGrowPastTheirFirstSize)
{
    LightManager lm(2);
    std::vector<uint32_t> receivers;
    for (int i = 0; i < 5000; ++i) {
        receivers.push_back(
            lm.AddReceiver({float(i), 0, 0}, 0.25f, (std::string("r").append(std::to_string(i))).c_str()));
        lm.SetReceiverActive(receivers.back(), true);
    }
    // The even ones go, so the ids that remain no longer match positions in a packed table.
    for (size_t i = 0; i < 5000; i += 2) ASSERT_TRUE(lm.RemoveReceiver(receivers[i]));
    std::vector<uint32_t> lights;
    // Neighbours stand one unit apart and a light and a receiver reach 0.5 + 0.25 = 0.75, so a
    // receiver can be lit only by the light with its own index.
    for (int i = 0; i < 3000; ++i) lights.push_back(lm.AddLight(PointLight(float(i), 0, 0, 0.5f), "FXLight"));
    // Moves the last light to the front of the order, so light ids and table positions differ as
    // well.
    lm.SetLightPriority(lights[2999], 2.0f);
    lm.Update(0.0f, EverythingVolume());
    EXPECT_EQ(lm.GetCounters().receiverCount, 2500);
    EXPECT_EQ(lm.GetCounters().lightCount, 3000);
    EXPECT_EQ(lm.FindReceiver("r4999"), receivers[4999]);
    EXPECT_EQ(lm.FindReceiver("r4998"), LightManager::kInvalidId);
    for (int i = 1; i < 5000; i += 2) {
        SCOPED_TRACE(i);
        // The odd indices up to 2999 have a light, 1500 of them; from 3001 on there is none within
        // reach.
        const std::vector<uint32_t> own = i < 3000 ? std::vector<uint32_t>{lights[size_t(i)]} : std::vector<uint32_t>{};
        ASSERT_EQ(Lights(lm, receivers[size_t(i)]), own);
    }
    EXPECT_FLOAT_EQ(lm.GetCounters().averageLights, 0.6f); // 1500 lit of 2500
}

TEST(LightManager, AllocatesFromItsOwnPool)
{
    MemoryPool* pool = MemoryPoolObj("LightManagerMem", 1, 32768, false);
    // A baseline to compare with, as the pool lives on after the manager below is gone.
    const size_t before = pool->GetStats().liveAllocations;
    {
        LightManager lm(3);
        // A name this long needs an allocation of its own, which also has to be given back at the
        // end.
        lm.AddLight(PointLight(0, 0, 0, 1), "a name longer than any short-string buffer");
        lm.AddReceiver({}, 1.0f, "RenderModelInstance");
        EXPECT_GT(pool->GetStats().liveAllocations, before);
    }
    // The scope has ended, so the manager's destructor must have returned what it took, including
    // the records that were not removed.
    EXPECT_EQ(pool->GetStats().liveAllocations, before);
}

// --- Device light slots --------------------------------------------------------

// What the device was asked to do with its lights, in call order.
struct LightCall {
    int32_t slot; // -1 for a mask
    vx::LightDesc desc;
    // Stays 0 for a SetLight() call.
    uint32_t mask;
};

std::vector<LightCall>& LightCalls()
{
    // Shared and static, because the driver factory makes the device and the tests can read the
    // record without having to find it. Clear it just before the call to be measured.
    static std::vector<LightCall> s_calls;
    return s_calls;
}

class LightRecordingDevice : public vx::NullDevice {
public:
    // Copies the description, so the record does not depend on how long the caller's own one
    // lives. The pointer must not be null.
    void SetLight(int32_t index, const vx::LightDesc* light) override { LightCalls().push_back({index, *light, 0}); }
    void SetLightMask(uint32_t mask) override { LightCalls().push_back({-1, {}, mask}); }
    const vx::DriverDesc* GetDriverInfo() override
    {
        // The result points into the device and is valid only while the device lives.
        m_desc.name = "LightRecorder";
        return &m_desc;
    }

private:
    vx::DriverDesc m_desc;
};

vx::DriverArray InspectLightRecorder(int32_t* version, int32_t* revision, int32_t*)
{
    // Static because the returned range points at it after this function has ended.
    static const vx::DriverDesc s_desc = [] {
        vx::DriverDesc d;
        d.name = "LightRecorder";
        return d;
    }();
    *version = vx::kDriverVersion;
    *revision = vx::kDriverRevision;
    // A range of one entry, its end being one past the description.
    return {&s_desc, &s_desc + 1};
}

vx::Device* CreateLightRecorder(int32_t, const char*)
{
    // The caller takes over the device; the fixture ends it through vxDestroyDevice().
    return new LightRecordingDevice();
}

// Makes the recording driver the current device by the usual route: register it, enumerate, pick
// it by name and open it.
class LightManagerDeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The open device, the driver state and the built-in drivers are global, so anything an
        // earlier test left behind goes first.
        CloseDevice();
        LightCalls().clear();
        // Built-in drivers are asked only when the drivers folder has a candidate.
        m_drivers.Write("vxnone.so", "not a library");
        // Has to come before the enumeration, which is where the registered functions are asked
        // for their drivers.
        vxRegisterBuiltInDriver(&InspectLightRecorder, &CreateLightRecorder);
        int32_t status = 0;
        vxEnumerateDrivers(&status, (m_drivers.Path().string() + "/").c_str());
        for (const vx::DriverDesc& d : vxGetDriverList()) {
            if (d.name == "LightRecorder") {
                ASSERT_TRUE(vxOpenDevice(&d));
            }
        }
        // Also catches an enumeration that did not offer the driver, since the loop would then end
        // without opening anything.
        ASSERT_NE(vxGetDevice(), nullptr);
    }
    void TearDown() override { CloseDevice(); }

    static void CloseDevice()
    {
        // Destroys a device only when one is open, so the function can run before the first test
        // as well as after each one.
        if (vxGetDevice()) vxDestroyDevice();
        vxResetState();
        vxClearBuiltInDrivers();
    }

private:
    TempFolder m_drivers{"vxlightdrivers"};
};

TEST_F(LightManagerDeviceTest, ReceiverLightsFillTheDeviceSlotsInOrder)
{
    struct Case {
        const char* name;
        int32_t maxLights;
        int lightsInReach;
        bool active;
        uint32_t mask;
    };
    // The mask has one low bit for each light used, and their number is the smaller of maxLights
    // and lightsInReach: 3 gives 0x07, 2 gives 0x03 and 8 gives 0xFF. An inactive receiver uses
    // none.
    const Case kCases[] = {
        {"three of five", 3, 5, true, 0x07},     {"fewer lights than the maximum", 5, 2, true, 0x03},
        {"every slot", 8, 10, true, 0xFF},       {"an inactive receiver switches every light off", 3, 5, false, 0x00},
        {"no light in reach", 3, 0, true, 0x00},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        LightManager lm(c.maxLights);
        std::vector<uint32_t> ids;
        // The z coordinate carries the index, so the checks below can tell which light landed in
        // which slot.
        for (int i = 0; i < c.lightsInReach; ++i) ids.push_back(lm.AddLight(PointLight(0, 0, float(i), 50), "FXLight"));
        // A thousand units away with a reach of 1 + 1, so it must not take a slot even when some
        // are free.
        lm.AddLight(PointLight(1000, 0, 0, 1), "far away");
        const uint32_t receiver = lm.AddReceiver({}, 1.0f, "RenderModelInstance");
        lm.SetReceiverActive(receiver, c.active);
        lm.Update(0.0f, EverythingVolume());
        vxSetLightMask(0xFF); // what the last drawn receiver left
        // Comes after the mask was set, so that call is not part of the record.
        LightCalls().clear();

        lm.ApplyReceiverLights(receiver);
        const std::vector<LightCall>& calls = LightCalls();
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.back().slot, -1);
        EXPECT_EQ(calls.back().mask, c.mask);
        EXPECT_EQ(vxGetLightMask(), c.mask);
        // One SetLight() for each bit of the mask and then a single mask call, so 0x07 makes four
        // calls and 0x00 only one.
        ASSERT_EQ(calls.size(), size_t(std::popcount(c.mask)) + 1);
        for (size_t i = 0; i + 1 < calls.size(); ++i) {
            EXPECT_EQ(calls[i].slot, int32_t(i));
            EXPECT_EQ(calls[i].desc.position[2], float(i)); // the i-th light of the order
        }
    }
}

// Light positions reach the device through the current model-view matrix:
// the caller makes the world-to-view transform current first.
TEST_F(LightManagerDeviceTest, LightsAreTransformedByTheCurrentModelView)
{
    LightManager lm(3);
    lm.AddLight(PointLight(1, 2, 3, 50), "FXLight");
    const uint32_t sun = lm.AddLight(SunLight(), "WorldKeyLight");
    // Puts the sun in slot 0 although it was added second, so the checks below can go by call
    // index.
    lm.SetLightPriority(sun, 10000.0f);
    const uint32_t receiver = lm.AddReceiver({}, 1.0f, "RenderModelInstance");
    lm.SetReceiverActive(receiver, true);
    lm.Update(0.0f, EverythingVolume());

    // A view that moves the world by (10, 20, 30) and swaps y and z.
    const float view[16] = {1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 10, 20, 30, 1};
    vxLoadMatrix(vx::MATRIX_MODELVIEW, view);
    LightCalls().clear();
    lm.ApplyReceiverLights(receiver);
    // Two lights and the closing mask call.
    ASSERT_EQ(LightCalls().size(), 3u);
    const vx::LightDesc& sunInView = LightCalls()[0].desc;
    // A direction is turned but not moved: (0, -1, 0) has y and z swapped to (0, 0, -1), and the
    // shift by (10, 20, 30) must not show.
    EXPECT_EQ(sunInView.direction[0], 0.0f);
    EXPECT_EQ(sunInView.direction[1], 0.0f);
    EXPECT_EQ(sunInView.direction[2], -1.0f);
    const vx::LightDesc& pointInView = LightCalls()[1].desc;
    // (1, 2, 3) with y and z swapped is (1, 3, 2), and the shift makes it (11, 23, 32).
    EXPECT_EQ(pointInView.position[0], 11.0f);
    EXPECT_EQ(pointInView.position[1], 23.0f);
    EXPECT_EQ(pointInView.position[2], 32.0f);
    // The manager's own copy stays in world space.
    EXPECT_EQ(lm.GetLightPosition(lm.FindLight("FXLight")), (Math::Vector3f{1, 2, 3}));
}

} // namespace
