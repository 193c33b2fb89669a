// A model's animation events: the list, its warehouse resources, and the
// firing paths on a recording sink (detail flag, camera volume, the event
// file database for events the list lacks).
#include "Cross/RenderAnim/EventList.h"

#include "Cross/RenderAnim/EventFile.h"
#include "Cross/RenderAnim/EventFileDB.h"
#include "Cross/RenderAnim/tests/EventTestSupport.h"
#include "Engine/File/FilePath.h"
#include "Engine/TestSupport/TempFolder.h"
#include "Engine/Util/Dictionary.h"
#include "Engine/Util/Inventory.h"
#include "math/Frustum.h"
#include "math/Matrix43f.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Runs event lists against a sink that writes down what it is told, so tests can compare the
// order, text and callbacks of what fired. A test fills a list, triggers it whole or by key, and
// reads the records back; plain calls arrive through OnEvent and positioned ones through
// OnEventAt. Keys the list does not hold go on to the event file database, which the fixture
// creates before a test and destroys after it. That database also keeps the detail level, so it
// has to exist before the level is set.
struct FiredEvent {
    std::string event;
    std::string text; // OnEvent's text; "" for positioned calls
    // Kept as a bare address, not owned, so a test can check that the caller's own list was handed
    // through.
    CallbackList* callbacks = nullptr;
    bool positioned = false;
};

class RecordingEventSink final : public ra::EventSink {
public:
    void OnEvent(EventTrigger& trigger, const char* text) override
    {
        // Checked inside the call, so an event above the detail level that still reaches the sink
        // fails the test even if its name is not compared.
        EXPECT_TRUE(trigger.GetDetail());
        fired.push_back({trigger.GetEvent()->GetName(), text ? text : "", nullptr, false});
    }
    void OnEventAt(EventTrigger& trigger, CallbackList* callbacks, bool forced) override
    {
        EXPECT_TRUE(forced);
        fired.push_back({trigger.GetEvent()->GetName(), "", callbacks, true});
    }
    void Reset() override { fired.clear(); }
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const FiredEvent& f : fired) names.push_back(f.event);
        return names;
    }
    std::vector<FiredEvent> fired;
};

// Only points at x >= 0 are in view.
Frustum EastHalfVolume()
{
    Frustum volume;
    // The normals alone are set. With the default spawn radius of 1, a point at x = 5 passes,
    // while one at x = -5 is 4 units beyond reach and fails.
    for (MathPrim::Planef& plane : volume.planes) plane.normal = {1.0f, 0.0f, 0.0f};
    return volume;
}

class EventListFiring : public EventFolderTest {
protected:
    void SetUp() override
    {
        EventFolderTest::SetUp();
        ASSERT_TRUE(EventFileDB::Create());
        // Must follow Create, because a level set without a database is ignored. A new database
        // starts at 2, which would let the "sparks" event below fire.
        SetEventDetailLevel(1.0f);
    }
    void TearDown() override
    {
        EventFileDB::Destroy();
        EventFolderTest::TearDown();
    }

    // Gives a reference into the resource itself. Lists that add the same name share that
    // resource, so a parameter added here shows in all of them. The index must be valid, as
    // nothing checks it.
    static ra::EventData& Data(const EventList& list, int32_t index)
    {
        return *list.GetItem(index)->GetDataAs<ra::EventData>();
    }

    RecordingEventSink m_sink;
};

// Follows the count of "fire": 1 from the list, 2 with a second list, still 2 after the move, 1
// when the inner scope ends and 0 after RemoveAt. The resource is read at 0, so losing its last
// holder must not free it.
TEST_F(EventListFiring, AddEventRegistersOneResourcePerNameAndHoldsIt)
{
    EventList list;
    EXPECT_EQ(list.Find(KeyFromName("fire")), -1);
    Inv::Resource* fire = list.AddEvent("fire");
    ASSERT_NE(fire, nullptr);
    EXPECT_NE(list.AddEvent("smoke"), nullptr);
    EXPECT_EQ(list.AddEvent(""), nullptr);
    EXPECT_EQ(list.AddEvent(nullptr), nullptr);
    EXPECT_EQ(list.Find(KeyFromName("smoke")), 1);
    EXPECT_EQ(Inv::Warehouse::Instance().FindNamedResource("fire", EventDataTypeInfo::Instance()), fire);
    EXPECT_STREQ(EventDataTypeInfo::Instance().GetTypeName(), "EventData");

    {
        EventList other; // a second model with the same event shares it
        EXPECT_EQ(other.AddEvent("fire"), fire);
        EXPECT_EQ(fire->GetRefCount(), 2u);
        EventList moved(std::move(other));
        EXPECT_EQ(fire->GetRefCount(), 2u);
    }
    EXPECT_EQ(fire->GetRefCount(), 1u);
    list.RemoveAt(0);
    EXPECT_EQ(fire->GetRefCount(), 0u);
    // Removing index 0 moves "smoke" down from 1, so indexes found earlier do not survive a
    // removal.
    EXPECT_EQ(list.Find(KeyFromName("smoke")), 0);
    list.PushBack(nullptr);
    EXPECT_EQ(list.GetCount(), 1);
}

TEST_F(EventListFiring, TriggerFiresEventsAtTheDetailLevelWithTheirText)
{
    EventList list;
    list.AddEvent("dust");
    list.AddEvent("sparks");
    list.AddEvent("debris");
    Data(list, 1).AddParam("detail_level", "2"); // above the program's level 1
    list.Trigger(&m_sink, "precache");
    EXPECT_EQ(m_sink.Names(), (std::vector<std::string>{"dust", "debris"}));
    // Trigger puts the event's name before the caller's text, parted by a newline and a tab;
    // TriggerByKey below passes the caller's text on unchanged.
    EXPECT_EQ(m_sink.fired[0].text, "dust\n\tprecache");
    EXPECT_FALSE(m_sink.fired[0].positioned);
    list.Trigger(nullptr, "nobody"); // no sink: nothing
    EXPECT_EQ(list.GetItem(0)->GetRefCount(), 1u) << "triggers give their references back";

    m_sink.Reset();
    list.TriggerByKey(KeyFromName("sparks"), &m_sink, "by key");
    // Asking for an event by its key does not get round the detail level: 2 is still above 1.
    EXPECT_TRUE(m_sink.fired.empty());
    list.TriggerByKey(KeyFromName("debris"), &m_sink, "by key");
    ASSERT_EQ(m_sink.fired.size(), 1u);
    EXPECT_EQ(m_sink.fired[0].text, "by key");
}

TEST_F(EventListFiring, PositionedTriggersTestTheCameraVolume)
{
    EventList list;
    list.AddEvent("step");
    list.AddEvent("rain");
    Data(list, 1).AddParam("fx_weather", "rain_fx");
    SetEventCameraVolume(EastHalfVolume());
    CallbackList callbacks;
    struct Case {
        float x;
        std::vector<std::string> fired;
    };
    // "step" is tested against the volume, so it fires at 5 and not at -5. "rain" carries
    // fx_weather, which exempts it, so it fires at both.
    const Case cases[] = {{5.0f, {"step", "rain"}}, {-5.0f, {"rain"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        const Math::Matrix43f at = Math::Matrix43f::MakeTranslation({c.x, 0.0f, 0.0f});
        m_sink.Reset();
        list.TriggerAt(&m_sink, &callbacks, at);
        EXPECT_EQ(m_sink.Names(), c.fired);
        for (const FiredEvent& f : m_sink.fired) EXPECT_EQ(f.callbacks, &callbacks);

        m_sink.Reset();
        list.TriggerByKeyAt(KeyFromName("step"), &m_sink, &callbacks, at);
        EXPECT_EQ(m_sink.fired.size(), c.x > 0.0f ? 1u : 0u);
    }
}

TEST_F(EventListFiring, EventsTheListLacksComeFromTheEventFiles)
{
    EventList file;
    file.AddEvent("flash");
    file.AddEvent("bang");
    // The file has to be saved before the key is triggered, since the model's own list holds just
    // "roar".
    ASSERT_TRUE(SaveEventFile("art/events/boom", file));
    EventList model;
    model.AddEvent("roar");

    model.TriggerByKey(KeyFromName("roar"), &m_sink, "caller");
    EXPECT_EQ(m_sink.Names(), (std::vector<std::string>{"roar"}));

    m_sink.Reset();
    // One key stands for a whole file here, so both of its events fire, in the order they were
    // added.
    model.TriggerByKey(KeyFromName("art/events/boom"), &m_sink, "caller");
    ASSERT_EQ(m_sink.Names(), (std::vector<std::string>{"flash", "bang"}));
    // An event from a file gets three parts: its own name, the file's name and the caller's text.
    EXPECT_EQ(m_sink.fired[0].text, "flash\n\tart/events/boom\n\tcaller");

    m_sink.Reset();
    CallbackList callbacks;
    model.TriggerByKeyAt(KeyFromName("art/events/boom"), &m_sink, &callbacks, Math::Matrix43f::Identity());
    EXPECT_EQ(m_sink.Names(), (std::vector<std::string>{"flash", "bang"}));
    EXPECT_TRUE(m_sink.fired[0].positioned);

    m_sink.Reset();
    model.TriggerByKey(KeyFromName("roar"), nullptr, "caller");
    model.TriggerByKeyAt(KeyFromName("roar"), nullptr, &callbacks, Math::Matrix43f::Identity());
    EXPECT_TRUE(m_sink.fired.empty());
}

} // namespace
