// Event data: the sorted parameter pairs, their look-ups and copies, the
// fixed vocabulary, and the pool the events live in.
#include "Cross/RenderAnim/EventData.h"

#include "Cross/RenderAnim/tests/EventTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// Compares the numeric key values, not the spelling, so sorted here does not mean alphabetical.
// Equal neighbours pass, since one name may have several pairs, and an event with no pair or one
// pair passes without a comparison.
bool ParamsSortedByKey(const ra::EventData& event)
{
    for (int32_t i = 1; i < event.GetParamCount(); ++i)
        if (event.GetParam(i - 1).name.value > event.GetParam(i).name.value) return false;
    return true;
}

TEST(EventData, NewEventHasNoNameAndNoParameters)
{
    ra::EventData event;
    EXPECT_EQ(event.GetNameKey(), Dictionary::Key::INVALID);
    EXPECT_EQ(event.GetParamCount(), 0);
    // An index of -1 means absent, so a result of FindParam has to be checked before it is used as
    // an index.
    EXPECT_EQ(event.FindParam(KeyFromName("fx")), -1);
    EXPECT_EQ(event.GetParamValue("fx"), nullptr);
    event.SetName("Explosion");
    EXPECT_EQ(event.GetNameKey(), KeyFromName("Explosion"));
    EXPECT_STREQ(event.GetName(), "Explosion");
    // A null name takes the event back to the unnamed state instead of leaving "Explosion" in
    // place.
    event.SetName(nullptr);
    EXPECT_EQ(event.GetNameKey(), Dictionary::Key::INVALID);
}

// Equal keys keep their order of insertion, each at the place of its key.
TEST(EventData, AddKeepsPairsSortedAndEqualKeysInOrder)
{
    ra::EventData event;
    event.AddParam("fx", "smoke");
    event.AddParam("sound", "bang");
    event.AddParam("fx", "sparks");
    event.AddParam("decal", nullptr);
    ASSERT_EQ(event.GetParamCount(), 4);
    EXPECT_TRUE(ParamsSortedByKey(event));

    // The position is looked up because it depends on the key values, not on the order of the
    // calls. Sorting puts equal keys side by side, so the second "fx" must be at first + 1.
    const int32_t first = event.FindParam(KeyFromName("fx"));
    ASSERT_GE(first, 0);
    EXPECT_STREQ(event.GetParamValueText(first), "smoke");
    EXPECT_STREQ(event.GetParamValueText(first + 1), "sparks");
    EXPECT_STREQ(event.GetParamValue("fx"), "smoke");

    // No value text: the invalid key, read as "" by index and null by name.
    const int32_t decal = event.FindParam(KeyFromName("decal"));
    ASSERT_GE(decal, 0);
    EXPECT_EQ(event.GetParam(decal).value, Dictionary::Key::INVALID);
    EXPECT_STREQ(event.GetParamValueText(decal), "");
    EXPECT_EQ(event.GetParamValue("decal"), nullptr);
    // By name, null stands both for a pair without a value, as with "decal" above, and for no pair
    // at all. FindParam tells the two apart.
    EXPECT_EQ(event.GetParamValue("never_added_parameter_name"), nullptr);
}

TEST(EventData, SetAndRemoveTouchTheFirstPairOfTheName)
{
    ra::EventData event;
    event.AddParam("fx", "smoke");
    event.AddParam("fx", "sparks");
    // Overwrites "smoke" in place and leaves "sparks" behind it, so the event still has two "fx"
    // pairs.
    event.SetParam("fx", "fire");
    event.SetParam("marker", "hand"); // absent: added
    EXPECT_STREQ(event.GetParamValue("marker"), "hand");
    int32_t fx = event.FindParam(KeyFromName("fx"));
    EXPECT_STREQ(event.GetParamValueText(fx), "fire");
    EXPECT_STREQ(event.GetParamValueText(fx + 1), "sparks");

    event.RemoveParam("fx");
    // Looked up again because a removal can shift the pairs. "fire" was first and is gone, which
    // makes "sparks" the first "fx".
    fx = event.FindParam(KeyFromName("fx"));
    EXPECT_STREQ(event.GetParamValueText(fx), "sparks");
    event.RemoveParam("fx");
    event.RemoveParam("fx"); // none left: nothing
    event.RemoveParam("never_added_parameter_name");
    EXPECT_EQ(event.FindParam(KeyFromName("fx")), -1);
    EXPECT_EQ(PairsOfEvent(event), (EventPairs{{"marker", "hand"}}));
}

// Every name of the vocabulary (and some others) is found where a walk of
// the pairs finds it first, through additions, removals, copies and sets.
TEST(EventData, EveryNameIsFoundWhereAWalkOfThePairsFindsIt)
{
    std::vector<std::string> names;
    // The 68 vocabulary names and 40 made-up ones give 108, at indices 0 to 107. The steps below
    // pick names by index, so the remainders by 3 and 6 decide which are present.
    for (int32_t n = 0; n < EventParam_Count; ++n) names.emplace_back(EventParamName(n));
    for (int i = 0; i < 40; ++i) names.push_back("event_data_test_name_" + std::to_string(i));
    // The reference answer: a plain scan from the front that returns the first match or -1,
    // without relying on the sort order as a faster search might.
    const auto walk = [](const ra::EventData& event, Dictionary::Key key) {
        for (int32_t i = 0; i < event.GetParamCount(); ++i)
            if (event.GetParam(i).name == key) return i;
        return -1;
    };
    // Asks for all the names after every step, the absent ones too, so a look-up that finds a
    // removed pair fails just like one that misses a present pair.
    const auto check = [&](const ra::EventData& event, const char* step) {
        SCOPED_TRACE(step);
        for (const std::string& name : names) {
            const Dictionary::Key key = KeyFromName(name.c_str());
            EXPECT_EQ(event.FindParam(key), walk(event, key)) << name;
        }
    };
    ra::EventData event;
    check(event, "empty");
    // Adds indices 0, 3, ... 105, which is 36 pairs.
    for (size_t i = 0; i < names.size(); i += 3) event.AddParam(names[i].c_str(), "a");
    check(event, "every third added");
    // Removes indices 0, 6, ... 102, which is 18 of the 36 pairs. The odd multiples of 3 stay.
    for (size_t i = 0; i < names.size(); i += 6) event.RemoveParam(names[i].c_str());
    check(event, "every sixth removed");
    // Index 1 is no multiple of 3, so the name was absent until now and exactly two equal pairs
    // exist after the next line.
    event.AddParam(names[1].c_str(), "b");
    event.AddParam(names[1].c_str(), "c");
    event.RemoveParam(names[1].c_str());
    check(event, "one of two equal names removed");
    event.RemoveParam(names[1].c_str());
    check(event, "the other removed");
    ra::EventData copy;
    // Index 2 was never added to the source event, so the check after the copy shows that the old
    // pairs were replaced and not merged.
    copy.AddParam(names[2].c_str(), "d");
    copy.CopyParams(event);
    check(copy, "copied over");
    event.SetParam(names[4].c_str(), "e");
    check(event, "set, absent before");
    while (event.GetParamCount() > 0) event.RemoveParam(event.GetParamName(0));
    // The pair at index 0 is also the first of its name, so each pass of the loop removes exactly
    // that pair and the loop ends.
    check(event, "all removed");
}

// The texts read back are the event's own: the caller's buffer may change
// or go, and a value set to none reads as none.
TEST(EventData, ValuesOutliveTheTextsTheyWereGivenIn)
{
    ra::EventData event;
    {
        std::string buffer = "embers_value_text";
        event.AddParam("fx", buffer.c_str());
        buffer = "rubble_value_text";
        event.AddParam("decal", buffer.c_str());
        buffer = "dirt_value_text";
        event.SetParam("decal", buffer.c_str());
        // This overwrite, and then the end of the scope, would spoil any value that still pointed
        // into the caller's buffer.
        buffer.assign(40, 'x');
    }
    EXPECT_STREQ(event.GetParamValue("fx"), "embers_value_text");
    EXPECT_STREQ(event.GetParamValueText(event.FindParam(KeyFromName("decal"))), "dirt_value_text");

    // The pair itself stays: FindParam still finds it below, and only its value is gone.
    event.SetParam("fx", nullptr);
    EXPECT_EQ(event.GetParamValue("fx"), nullptr);
    EXPECT_STREQ(event.GetParamValueText(event.FindParam(KeyFromName("fx"))), "");

    ra::EventData copied;
    copied.CopyParams(event);
    EXPECT_STREQ(copied.GetParamValue("decal"), "dirt_value_text");
}

TEST(EventData, AssignTakesNameAndParametersCopyTakesParametersOnly)
{
    ra::EventData source;
    source.SetName("Hit");
    source.AddParam("sound", "thud");
    source.AddParam("fx", "dust");

    ra::EventData assigned;
    assigned.AddParam("marker", "foot");
    // The "marker" pair added before must disappear, which the comparison of all pairs below
    // shows.
    assigned.Assign(source);
    EXPECT_STREQ(assigned.GetName(), "Hit");
    EXPECT_EQ(assigned.GetNameKey(), source.GetNameKey());
    EXPECT_EQ(PairsOfEvent(assigned), PairsOfEvent(source));

    ra::EventData copied;
    copied.SetName("Other");
    copied.CopyParams(source);
    EXPECT_STREQ(copied.GetName(), "Other");
    EXPECT_EQ(PairsOfEvent(copied), PairsOfEvent(source));
    // Copying an event onto itself must not clear the pairs before reading them; both have to
    // survive.
    copied.CopyParams(copied);
    EXPECT_EQ(copied.GetParamCount(), 2);
}

TEST(EventData, VocabularyTables)
{
    struct Row {
        int32_t n;
        const char* name;
    };
    const Row params[] = {
        {EventParam_FootfallFx, "footfall_fx"},
        {EventParam_Fx, "fx"},
        {EventParam_FxWeather, "fx_weather"},
        {EventParam_Marker, "marker"},
        {EventParam_RandomMarker0, "random_marker_0"},
        {EventParam_RandomMarker9, "random_marker_9"},
        {EventParam_Sound, "sound"},
        {EventParam_Decal, "decal"},
        {EventParam_DecalStartDelay, "decal_start_delay"},
        {EventParam_CamShakeDuration, "cam_shake_duration"},
        {EventParam_AttachOurMarker, "attach_our_marker"},
        {EventParam_EntitySinkIntoGround, "entity_sink_into_ground"},
        {EventParam_PhysicsImpact, "physics_impact"},
        {EventParam_DetailLevel, "detail_level"},
        {EventParam_SpawnOutsideCameraView, "spawn_outside_camera_view"},
        {EventParam_SpawnRadius, "spawn_radius"},
    };
    // Pins the size of the vocabulary, as the rows above sample only 16 names. Adding or removing
    // a parameter name means updating this number.
    EXPECT_EQ(EventParam_Count, 68);
    for (const Row& row : params) {
        SCOPED_TRACE(row.name);
        EXPECT_STREQ(EventParamName(row.n), row.name);
        EXPECT_EQ(EventParamKey(row.n), KeyFromName(row.name));
    }
    // Every key names its own text, and no two names repeat.
    for (int32_t i = 0; i < EventParam_Count; ++i) {
        EXPECT_STREQ(NameFromKey(EventParamKey(i)), EventParamName(i));
        // With j below i each pair of names is compared once: 68 * 67 / 2 = 2278 comparisons.
        for (int32_t j = 0; j < i; ++j) EXPECT_NE(EventParamKey(i), EventParamKey(j)) << EventParamName(i);
    }

    const Row values[] = {
        {EventValue_Entity, "entity"},
        {EventValue_IntersectOtherAway, "intersect_other_away"},
        {EventValue_Yes, "yes"},
        {EventValue_TerrainType, "%terraintype%"},
        {EventValue_Zero, "0.0"},
        {EventValue_One, "1.0"},
        {EventValue_RandomSet, "random_set"},
    };
    // The rows sample 7 of the 23 values, and only their texts are compared, not their keys.
    EXPECT_EQ(EventValue_Count, 23);
    for (const Row& row : values) {
        SCOPED_TRACE(row.name);
        EXPECT_STREQ(EventValueName(row.n), row.name);
    }
}

// Events and their parameter arrays are drawn from "AnimStatic" and given
// back whole.
TEST(EventData, LivesInTheAnimStaticPool)
{
    MemoryPool* pool = AnimStaticPool();
    // A baseline, because other live objects may already have allocations in this pool.
    const size_t before = pool->GetStats().liveAllocations;
    {
        // Held by its base class, so the final count also covers destruction through an
        // Inv::NamedResource pointer.
        std::unique_ptr<Inv::NamedResource> event = std::make_unique<ra::EventData>();
        // Twenty pairs of one name are all kept, since AddParam never replaces, so the parameter
        // array has to hold them all.
        for (int i = 0; i < 20; ++i) static_cast<ra::EventData&>(*event).AddParam("fx", "smoke");
        // At least one allocation for the event and one for its parameter array.
        EXPECT_GE(pool->GetStats().liveAllocations, before + 2);
    }
    // Exact equality, so an array outgrown on the way to 20 pairs must have been given back as
    // well.
    EXPECT_EQ(pool->GetStats().liveAllocations, before);
}

} // namespace
