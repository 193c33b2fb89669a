// A model's animation events: the list, the warehouse resources, and the
// triggers on a recording sink (detail level, position test, the event file
// database for events the list lacks).
#include "Cross/RenderAnim/EventList.h"

#include "Cross/RenderAnim/EventFileDB.h"
#include "Engine/Util/Dictionary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Fired {
    std::string event;
    std::string text; // OnEvent's value as text, or "" for positioned calls
    const void* target = nullptr;
    bool positioned = false;
};

class RecordingSink final : public ra::EventSink {
public:
    void OnEvent(ra::EventInstance& instance, const void* value) override
    {
        fired.push_back({instance.GetEvent().GetName(), value ? static_cast<const char*>(value) : "", nullptr, false});
    }
    void OnEventAt(ra::EventInstance& instance, const void* target, bool flag) override
    {
        EXPECT_TRUE(flag);
        fired.push_back({instance.GetEvent().GetName(), "", target, true});
    }
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const Fired& f : fired) names.push_back(f.event);
        return names;
    }
    std::vector<Fired> fired;
};

bool WestOnly(const Math::Vector3f& position)
{
    return position.x < 0.0f;
}

class EventListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Inv::Warehouse::Setup();
        ASSERT_TRUE(EventFileDB::Create());
        EventFileDB::SetDetailLevel(1.0f);
    }
    void TearDown() override
    {
        ra::EventInstance::SetPositionTest(nullptr);
        EventFileDB::Destroy();
        Inv::Warehouse::Shutdown();
    }

    ra::EventData& Data(const EventList& list, int32_t index)
    {
        return *list.GetItem(index)->GetDataAs<ra::EventData>();
    }

    RecordingSink m_sink;
};

TEST_F(EventListTest, AddNewRegistersOneResourcePerNameAndHoldsIt)
{
    EventList list;
    EXPECT_EQ(list.FindEvent(KeyFromName("fire").value), -1);
    EXPECT_EQ(list.AddNew("fire"), 0);
    EXPECT_EQ(list.AddNew("smoke"), 1);
    EXPECT_EQ(list.AddNew(""), -1);
    EXPECT_EQ(list.FindEvent(KeyFromName("smoke").value), 1);
    Inv::Resource* fire = list.GetItem(0);
    EXPECT_EQ(Inv::Warehouse::Instance().FindNamedResource("fire", EventDataTypeInfo::Instance()), fire);
    EXPECT_STREQ(EventDataTypeInfo::Instance().GetTypeName(), "EventData");

    {
        EventList other; // a second model with the same event shares it
        EXPECT_EQ(other.AddNew("fire"), 0);
        EXPECT_EQ(other.GetItem(0), fire);
        EXPECT_EQ(fire->GetRefCount(), 2u);
    }
    EXPECT_EQ(fire->GetRefCount(), 1u);
    list.RemoveAt(0);
    EXPECT_EQ(fire->GetRefCount(), 0u);
    EXPECT_EQ(list.FindEvent(KeyFromName("smoke").value), 0);
    list.PushBack(nullptr);
    EXPECT_EQ(list.GetCount(), 1);
}

TEST_F(EventListTest, TriggerFiresValidEventsWithTheirText)
{
    EventList list;
    list.AddNew("dust");
    list.AddNew("sparks");
    list.AddNew("debris");
    Data(list, 1).SetDetailLevel(2.0f); // above the program's level 1
    list.Trigger(&m_sink, "precache");
    ASSERT_EQ(m_sink.fired.size(), 2u);
    EXPECT_EQ(m_sink.fired[0].text, "dust\n\tprecache");
    EXPECT_EQ(m_sink.fired[1].text, "debris\n\tprecache");
    EXPECT_FALSE(m_sink.fired[0].positioned);
    list.Trigger(nullptr, "nobody"); // no sink: nothing
    EXPECT_EQ(list.GetItem(0)->GetRefCount(), 1u) << "instances give their references back";
}

TEST_F(EventListTest, PositionedTriggersAskThePositionTest)
{
    EventList list;
    list.AddNew("step");
    list.AddNew("shout");
    Data(list, 1).SetAlwaysAccept(true);
    ra::EventInstance::SetPositionTest(&WestOnly);
    const int target = 0;
    struct Case {
        float x;
        std::vector<std::string> fired;
    };
    const Case cases[] = {{-1.0f, {"step", "shout"}}, {1.0f, {"shout"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        m_sink.fired.clear();
        list.TriggerAllAt(&m_sink, &target, Math::Matrix43f::MakeTranslation({c.x, 0.0f, 0.0f}));
        EXPECT_EQ(m_sink.Names(), c.fired);
        for (const Fired& f : m_sink.fired) EXPECT_EQ(f.target, &target);

        m_sink.fired.clear();
        list.TriggerEventAt(KeyFromName("step").value, &m_sink, &target,
                            Math::Matrix43f::MakeTranslation({c.x, 0.0f, 0.0f}));
        EXPECT_EQ(m_sink.fired.size(), c.x < 0.0f ? 1u : 0u);
    }
}

TEST_F(EventListTest, EventsTheListLacksComeFromTheEventFiles)
{
    EventList model;
    model.AddNew("roar");
    EventList file; // the events of the file "art/events/boom"
    file.AddNew("flash");
    file.AddNew("bang");
    EventFileDB::Instance()->Store(KeyFromName("art/events/boom"), {file.GetItem(0), file.GetItem(1)});

    const int value = 0;
    model.TriggerEvent(KeyFromName("roar").value, &m_sink, &value);
    ASSERT_EQ(m_sink.fired.size(), 1u);
    EXPECT_EQ(m_sink.fired[0].event, "roar");

    m_sink.fired.clear();
    model.TriggerEvent(KeyFromName("art/events/boom").value, &m_sink, &value);
    ASSERT_EQ(m_sink.Names(), (std::vector<std::string>{"flash", "bang"}));
    EXPECT_EQ(m_sink.fired[0].text, "flash\n\tart/events/boom\n\tEVENT TRIGGER");

    m_sink.fired.clear();
    model.TriggerEventAt(KeyFromName("art/events/boom").value, &m_sink, &value, Math::Matrix43f::Identity());
    EXPECT_EQ(m_sink.Names(), (std::vector<std::string>{"flash", "bang"}));
    EXPECT_TRUE(m_sink.fired[0].positioned);

    m_sink.fired.clear();
    model.TriggerEvent(KeyFromName("art/events/unknown").value, &m_sink, &value);
    model.TriggerEvent(KeyFromName("roar").value, nullptr, &value);
    EXPECT_TRUE(m_sink.fired.empty());
}

} // namespace
