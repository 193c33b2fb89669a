// Event sinks and triggers: sink variables, the trigger's detail,
// always-spawn and radius decisions, %variable% substitution (cut to its
// buffer), the camera-volume test, and callback lists.
#include "Cross/RenderAnim/EventSink.h"

#include "Cross/RenderAnim/EventData.h"
#include "Cross/RenderAnim/EventFileDB.h"
#include "Engine/Util/Inventory.h"
#include "math/Frustum.h"
#include "math/Vector3f.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// Tests what decides whether and how an event fires, without a list: the sink's callbacks are
// empty because the tests question the trigger directly. An event is built from name and value
// pairs, a trigger is tied to it and to a sink by Init, and its answers are then read. Parameter
// values pass through the sink's variables before they are read as numbers, so variables are set
// before Init. Detail level and camera volume are shared settings rather than the trigger's own,
// and the fixture creates a fresh database around each of its tests. Callback lists are tested on
// their own.
class TriggerTestSink final : public ra::EventSink {
public:
    void OnEvent(EventTrigger&, const char*) override {}
    void OnEventAt(EventTrigger&, CallbackList*, bool) override {}
    void Reset() override {}
};

using TriggerParams = std::vector<std::pair<const char*, const char*>>;

// One event resource outside the warehouse, made from its pairs.
std::unique_ptr<Inv::Resource> MakeTriggerEvent(const TriggerParams& params)
{
    // The resource takes over the data, and the caller owns the resource. A trigger counts a
    // reference on it, so tests declare the event before the trigger: locals die in reverse order,
    // and the reference is given back while the resource still exists.
    auto data = std::make_unique<ra::EventData>();
    data->SetName("TriggerTestEvent");
    for (const auto& [name, value] : params) data->AddParam(name, value);
    return std::make_unique<Inv::Resource>(std::move(data));
}

class EventTriggers : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(EventFileDB::Create()); }
    void TearDown() override { EventFileDB::Destroy(); }
    TriggerTestSink m_sink;
};

TEST(EventSinkVariables, SortedOnePerKeyAndEmptyReadsAsAbsent)
{
    TriggerTestSink sink;
    const char* names[] = {"terraintype", "weapon", "armour", "terraintype"};
    const char* texts[] = {"grass", "sword", "", "mud"};
    // The second "terraintype" replaces "grass" with "mud", so four calls leave three variables.
    // "armour" is one of the three, although its empty text reads back as null.
    for (int i = 0; i < 4; ++i) sink.SetVariable(KeyFromName(names[i]), texts[i]);
    EXPECT_EQ(sink.GetVariableCount(), 3u);
    EXPECT_STREQ(sink.GetVariableByName("terraintype"), "mud");
    EXPECT_STREQ(sink.GetVariable(KeyFromName("weapon")), "sword");
    EXPECT_EQ(sink.GetVariableByName("armour"), nullptr); // empty text
    EXPECT_EQ(sink.GetVariableByName("no_such_variable_anywhere"), nullptr);
    EXPECT_EQ(sink.GetVariableByName(nullptr), nullptr);

    // A copy is kept, not the caller's pointer.
    std::string text = "sand";
    sink.SetVariable(KeyFromName("terraintype"), text.c_str());
    text = "lava";
    EXPECT_STREQ(sink.GetVariableByName("terraintype"), "sand");

    // The length decides where the name ends: 6 characters of "weaponry" give "weapon", while all
    // 8 give a name that no variable has.
    EXPECT_STREQ(sink.GetVariableBySubstring("weaponry", 6), "sword");
    EXPECT_EQ(sink.GetVariableBySubstring("weaponry", 8), nullptr);
    const std::string longName(1100, 'w');
    EXPECT_EQ(sink.GetVariableBySubstring(longName.c_str(), 1024), nullptr);
    sink.SetVariable(KeyFromName(std::string(1023, 'w').c_str()), "kept");
    // The name is 1100 characters long, but just the first 1023 are used, which match the variable
    // set above.
    EXPECT_STREQ(sink.GetVariableBySubstring(longName.c_str(), 1023), "kept");
}

// Events without "detail_level" fire at every level; others only at levels
// not below their own. Values go through the strict number parser.
TEST_F(EventTriggers, DetailFlagAgainstTheProgramLevel)
{
    struct Case {
        const char* value; // of "detail_level"; null = absent
        float level;
        bool detail;
    };
    // "yes" and "1.5x" do not parse as numbers and pass even at level 0, where "0.5" fails, so an
    // unreadable value sets no threshold. Equal levels pass: "2" fires at 2 and not at 1.
    const Case cases[] = {
        {nullptr, 0.0f, true}, {nullptr, 2.0f, true}, {"2", 2.0f, true},  {"2", 1.0f, false},
        {"2", 0.0f, false},    {"1.0", 1.0f, true},   {"1", 2.0f, true},  {"yes", 0.0f, true},
        {"1.5x", 0.0f, true},  {"", 0.0f, true},      {"-1", 0.0f, true}, {"0.5", 0.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.value ? c.value : "(absent)") + " at " + std::to_string(c.level));
        // Set before Init, so the trigger meets this level whichever moment it reads it.
        SetEventDetailLevel(c.level);
        auto event = c.value ? MakeTriggerEvent({{"detail_level", c.value}}) : MakeTriggerEvent({{"fx", "smoke"}});
        EventTrigger trigger;
        trigger.Init(&m_sink, event.get());
        EXPECT_EQ(trigger.GetDetail(), c.detail);
    }
}

TEST_F(EventTriggers, AlwaysSpawnAndRadius)
{
    struct Case {
        const char* name;
        TriggerParams params;
        bool alwaysSpawn;
        float radius;
    };
    // fx_weather counts by being present, even with the value "no" or none at all, while
    // spawn_outside_camera_view is read as a number, so "yes" does not turn it on. The radius has
    // two fallbacks: 1 when the parameter is absent, 0 when it is there but is not a number.
    const Case cases[] = {
        {"plain", {{"fx", "smoke"}}, false, 1.0f},
        {"weather, any value", {{"fx_weather", "no"}}, true, 1.0f},
        {"weather without value", {{"fx_weather", nullptr}}, true, 1.0f},
        {"outside view 1.0", {{"spawn_outside_camera_view", "1.0"}}, true, 1.0f},
        {"outside view yes", {{"spawn_outside_camera_view", "yes"}}, false, 1.0f},
        {"outside view 0", {{"spawn_outside_camera_view", "0"}}, false, 1.0f},
        {"radius", {{"spawn_radius", "12.5"}}, false, 12.5f},
        {"radius not a number", {{"spawn_radius", "wide"}}, false, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto event = MakeTriggerEvent(c.params);
        EventTrigger trigger;
        trigger.Init(&m_sink, event.get());
        EXPECT_EQ(trigger.GetAlwaysSpawn(), c.alwaysSpawn);
        // Exact comparison works here because 12.5, 1 and 0 have exact float values.
        EXPECT_EQ(trigger.GetSpawnRadius(), c.radius);
    }
}

// A volume of five planes all facing +x through x = 0: spheres wholly at
// negative x are outside.
TEST_F(EventTriggers, VisibilityAgainstTheCameraVolume)
{
    Frustum volume;
    for (MathPrim::Planef& plane : volume.planes) plane.normal = {1.0f, 0.0f, 0.0f};
    struct Case {
        const char* name;
        TriggerParams params;
        float x;
        bool visible;
    };
    // A sphere passes when x plus its radius is not below 0: -1 + 1 = 0 just touches, -5 + 6 = 1
    // reaches in, and -5 + 1 = -4 stays out. Events that always spawn skip this sum.
    const Case cases[] = {
        {"inside", {}, 5.0f, true},
        {"outside", {}, -5.0f, false},
        {"touching with radius 1", {}, -1.0f, true},
        {"reached by its radius", {{"spawn_radius", "6"}}, -5.0f, true},
        {"weather ignores the volume", {{"fx_weather", "1"}}, -5.0f, true},
        {"outside view ignores the volume", {{"spawn_outside_camera_view", "1.0"}}, -5.0f, true},
        {"outside view yes is tested", {{"spawn_outside_camera_view", "yes"}}, -5.0f, false},
    };
    auto plain = MakeTriggerEvent({});
    EventTrigger unset;
    unset.Init(&m_sink, plain.get());
    // Has to come before SetEventCameraVolume, since the volume applies to every trigger tested
    // after it.
    EXPECT_TRUE(unset.IsVisible({-1000.0f, 0.0f, 0.0f})) << "no volume set: every point passes";

    SetEventCameraVolume(volume);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto event = MakeTriggerEvent(c.params);
        EventTrigger trigger;
        trigger.Init(&m_sink, event.get());
        EXPECT_EQ(trigger.IsVisible({c.x, 0.0f, 0.0f}), c.visible);
    }
}

TEST_F(EventTriggers, ResolveSubstitutesSinkVariables)
{
    m_sink.SetVariable(KeyFromName("terraintype"), "mud");
    m_sink.SetVariable(KeyFromName("side"), "left");
    struct Case {
        const char* stored; // null = the parameter is absent
        const char* text;   // null = none
        EventTrigger::Tag tag;
    };
    // The first '%' opens the name and the next one closes it; what follows is copied as it
    // stands, so a second variable stays unresolved. An unknown or empty name is replaced by
    // nothing: "100%" loses its sign, and "%%" becomes empty text, which is still not null.
    const Case cases[] = {
        {nullptr, nullptr, EventTrigger::Tag_Absent},
        {"dust", "dust", EventTrigger::Tag_Stored},
        {"", "", EventTrigger::Tag_Stored},
        {"%terraintype%", "mud", EventTrigger::Tag_Substituted},
        {"fx/step_%terraintype%_big", "fx/step_mud_big", EventTrigger::Tag_Substituted},
        {"fx/%side%/%terraintype%", "fx/left/%terraintype%", EventTrigger::Tag_Substituted}, // one variable only
        {"fx/%terraintype", "fx/mud", EventTrigger::Tag_Substituted}, // one '%': the rest names it
        {"fx/%unknown%/x", "fx//x", EventTrigger::Tag_Substituted},
        {"100%", "100", EventTrigger::Tag_Substituted},
        {"%%", "", EventTrigger::Tag_Substituted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "(absent)");
        // The absent case still has a parameter, "fx", so it tests a missing key rather than an
        // event with no parameters.
        auto event = c.stored ? MakeTriggerEvent({{"footfall_fx", c.stored}}) : MakeTriggerEvent({{"fx", "x"}});
        EventTrigger trigger;
        trigger.Init(&m_sink, event.get());
        const EventTrigger::Param param = trigger.ResolveParam(EventParamKey(EventParam_FootfallFx));
        EXPECT_EQ(param.tag, c.tag);
        if (c.text) {
            EXPECT_STREQ(param.text, c.text);
        } else {
            EXPECT_EQ(param.text, nullptr);
        }
        // Compares addresses, not characters: resolving the same parameter again must give the
        // same pointer, so a substituted text is not newly allocated for each call.
        EXPECT_EQ(trigger.GetParam(EventParamKey(EventParam_FootfallFx)), param.text);
    }

    // Without the variable the value is the empty text, still tag 2.
    TriggerTestSink bare;
    auto event = MakeTriggerEvent({{"footfall_fx", "%terraintype%"}});
    EventTrigger trigger;
    // Variables come from the sink given to Init. m_sink is another object and plays no part here,
    // whatever it holds.
    trigger.Init(&bare, event.get());
    const EventTrigger::Param param = trigger.ResolveParam(EventParamKey(EventParam_FootfallFx));
    EXPECT_STREQ(param.text, "");
    EXPECT_EQ(param.tag, EventTrigger::Tag_Substituted);
}

// The trigger's own parameters may use variables too.
TEST_F(EventTriggers, TriggerParametersUseVariables)
{
    m_sink.SetVariable(KeyFromName("lod"), "2");
    // "%lod%" becomes "2", which is above level 1, so the detail flag is false. "%lod%0" becomes
    // "20", because the text after the closing '%' is joined on before the number is parsed.
    auto event = MakeTriggerEvent({{"detail_level", "%lod%"}, {"spawn_radius", "%lod%0"}});
    SetEventDetailLevel(1.0f);
    EventTrigger trigger;
    trigger.Init(&m_sink, event.get());
    EXPECT_FALSE(trigger.GetDetail());
    EXPECT_EQ(trigger.GetSpawnRadius(), 20.0f);
}

// A substituted text never runs past the buffer: whatever does not fit is
// cut, the terminator always stays.
TEST_F(EventTriggers, SubstitutionIsCutToItsBuffer)
{
    // One place is kept for the terminator, so this is the longest text that can come out.
    const size_t limit = EventTrigger::kSubstitutionSize - 1;
    const std::string longValue(2000, 'v');
    m_sink.SetVariable(KeyFromName("big"), longValue.c_str());
    const std::string before(1000, 'b');
    struct Case {
        const char* name;
        std::string stored;
        std::string text;
    };
    // The fixed lengths suit a limit from 1000 to 1500. Below that, limit - 1000 would wrap round,
    // as size_t has no negatives; above it, 1500 's' would no longer fill the buffer. Check these
    // cases when kSubstitutionSize changes. "%lod%" is not set in this test, so it adds nothing
    // and the suffix starts at the front. In the last case three places are left, so three 'v'
    // fit.
    const Case cases[] = {
        {"value too long", "%big%", std::string(limit, 'v')},
        {"prefix and value", "pre_%big%", "pre_" + std::string(limit - 4, 'v')},
        {"prefix fills it", before + "%big%tail", before + std::string(limit - 1000, 'v')},
        {"suffix cut", "%lod%" + std::string(1500, 's'), std::string(limit, 's')},
        {"just fits", std::string(limit - 3, 'a') + "%big%", std::string(limit - 3, 'a') + "vvv"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto event = MakeTriggerEvent({{"fx", c.stored.c_str()}});
        EventTrigger trigger;
        trigger.Init(&m_sink, event.get());
        const EventTrigger::Param param = trigger.ResolveParam(EventParamKey(EventParam_Fx));
        EXPECT_EQ(param.tag, EventTrigger::Tag_Substituted);
        // The string is built up to the terminator, so a text that ran on past the limit would
        // show up as a longer one.
        EXPECT_EQ(std::string(param.text), c.text);
    }
}

// A resource starts at count 0, since the unique_ptr that owns it is not counted; what the counts
// show is the trigger's hold alone.
TEST_F(EventTriggers, HoldsTheEventUntilReleased)
{
    auto first = MakeTriggerEvent({});
    auto second = MakeTriggerEvent({});
    {
        EventTrigger trigger;
        trigger.Init(&m_sink, first.get());
        EXPECT_EQ(first->GetRefCount(), 1u);
        trigger.Init(&m_sink, second.get()); // a second Init lets the first go
        EXPECT_EQ(first->GetRefCount(), 0u);
        EXPECT_EQ(second->GetRefCount(), 1u);
        trigger.Release();
        EXPECT_EQ(second->GetRefCount(), 0u);
        EXPECT_EQ(trigger.GetEvent(), nullptr);
        // A released trigger can still be asked for parameters: with no event to look in, it
        // answers as if the parameter were absent.
        EXPECT_EQ(trigger.ResolveParam(EventParamKey(EventParam_Fx)).tag, EventTrigger::Tag_Absent);
        // Init works again after Release. This time the reference is left for the destructor to
        // give back at the end of the scope, which the last check confirms.
        trigger.Init(&m_sink, first.get());
    }
    EXPECT_EQ(first->GetRefCount(), 0u);
}

// Uses no fixture, because it has to begin without a database. Reading then gives the default of
// 2, the same value a new database starts with, and the 0 set beforehand is not carried over into
// it.
TEST(EventSettings, KeptByTheDatabase)
{
    SetEventDetailLevel(0.0f); // no database: ignored
    EXPECT_EQ(GetEventDetailLevel(), 2.0f);
    ASSERT_TRUE(EventFileDB::Create());
    EXPECT_EQ(GetEventDetailLevel(), 2.0f);
    SetEventDetailLevel(1.0f);
    EXPECT_EQ(GetEventDetailLevel(), 1.0f);
    EventFileDB::Destroy();
    ASSERT_TRUE(EventFileDB::Create()); // a new database starts afresh
    EXPECT_EQ(GetEventDetailLevel(), 2.0f);
    // Leaves no database behind, as the fixtures of other tests create their own.
    EventFileDB::Destroy();
}

// Functions that answer false leave; the last takes the place and is
// asked next.
TEST(CallbackList, RemoveDropsThoseThatAnswerFalse)
{
    std::vector<std::string> calls;
    // Builds functions that log their name with the code they were given and then return a fixed
    // answer. The log is captured by reference, so it is declared before the lists that call into
    // it.
    auto answer = [&calls](const char* name, bool keep) {
        return [&calls, name, keep](int32_t code) {
            calls.push_back(std::string(name) + std::to_string(code));
            return keep;
        };
    };
    CallbackList list;
    list.Add(answer("A", false));
    list.Add(answer("B", true));
    list.Add(answer("C", true));
    list.Remove(CallbackList::Code_IsAlive);
    // A answers false, so C, the last, moves into its place and is asked before B. The digit is
    // the code passed to the function, 3 for Code_IsAlive.
    EXPECT_EQ(calls, (std::vector<std::string>{"A3", "C3", "B3"}));
    ASSERT_EQ(list.GetCount(), 2u);
    calls.clear();
    list.Remove(CallbackList::Code_Hide);
    EXPECT_EQ(calls, (std::vector<std::string>{"C1", "B1"})) << "the survivors are C, B";

    CallbackList leaving;
    // Everyone leaves from the first place: A goes and D moves in, then C, then B. The position
    // must not advance after a removal, or the function just moved in would not be asked.
    for (const char* name : {"A", "B", "C", "D"}) leaving.Add(answer(name, false));
    calls.clear();
    leaving.Remove(CallbackList::Code_Stop);
    EXPECT_TRUE(leaving.IsEmpty());
    EXPECT_EQ(calls, (std::vector<std::string>{"A2", "D2", "C2", "B2"}));
}

// An empty function is never added, so Remove cannot meet one and throw
// out of the frame that prunes the list.
TEST(CallbackList, EmptyFunctionsAreNotKept)
{
    CallbackList list;
    list.Add(CallbackList::Function());
    EXPECT_TRUE(list.IsEmpty());
    int calls = 0;
    // Answers true on the first call and false on the second, so the first Remove below keeps it
    // and the second drops it.
    list.Add([&calls](int32_t) { return ++calls < 2; });
    list.Add(CallbackList::Function());
    EXPECT_EQ(list.GetCount(), 1u);
    EXPECT_NO_THROW(list.Remove(CallbackList::Code_Show));
    EXPECT_NO_THROW(list.Remove(CallbackList::Code_Show));
    EXPECT_TRUE(list.IsEmpty());
    // Remove on a list that is already empty has nothing to ask and must simply return.
    EXPECT_NO_THROW(list.Remove(CallbackList::Code_Show));
}

} // namespace
