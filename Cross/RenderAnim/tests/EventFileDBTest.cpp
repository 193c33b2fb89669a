// The event file database: one instance between Create and Destroy, files
// loaded on their first request under the warehouse frames of the database
// and the file, cached whether or not they loaded.
#include "Cross/RenderAnim/EventFileDB.h"

#include "Cross/RenderAnim/EventFile.h"
#include "Cross/RenderAnim/tests/EventTestSupport.h"
#include "Engine/Debug/Debug.h"
#include "Engine/File/FilePath.h"
#include "Engine/TestSupport/TempFolder.h"
#include "Engine/Util/Inventory.h"
#include "math/Matrix43f.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class EventDatabase : public EventFolderTest {
protected:
    // The database goes first, so that its cached lists let go of their events before the base
    // fixture tears down. Destroy does nothing when a test has already destroyed the database.
    void TearDown() override
    {
        EventFileDB::Destroy();
        EventFolderTest::TearDown();
    }

    // The frame the warehouse recorded for an event.
    static std::string FrameOf(const char* name)
    {
        Inv::DumpInfo info;
        Inv::Warehouse::Instance().Dump(info);
        for (const Inv::DumpInfo::Type& type : info.types)
            if (type.typeName == "EventData")
                for (const Inv::DumpInfo::Item& item : type.resources)
                    if (item.name == name) return item.frame;
        // Differs from an empty frame, so a failed comparison shows whether the event was missing
        // or was recorded without a frame.
        return "(not held)";
    }
};

TEST_F(EventDatabase, OneDatabaseBetweenCreateAndDestroy)
{
    EXPECT_EQ(EventFileDB::Instance(), nullptr);
    ASSERT_TRUE(EventFileDB::Create());
    EventFileDB* first = EventFileDB::Instance();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetFileCount(), 0u);
    EXPECT_FALSE(EventFileDB::Create()); // the first one stays
    EXPECT_EQ(EventFileDB::Instance(), first);
    EventFileDB::Destroy();
    EXPECT_EQ(EventFileDB::Instance(), nullptr);
    EventFileDB::Destroy();
}

TEST_F(EventDatabase, LoadsOnFirstRequestUnderItsFramesAndHoldsTheEvents)
{
    {
        EventList file;
        file.AddEvent("hit")->GetDataAs<ra::EventData>()->AddParam("fx", "sparks");
        file.AddEvent("dust");
        ASSERT_TRUE(SaveEventFile("art/events/units/soldier", file));
    }
    // The list above is out of scope, so nothing refers to "hit" and "dust" and both are dropped.
    // If they were still held, the reader would hand back the old events, and their frames would
    // not come from this load.
    ASSERT_EQ(Inv::Warehouse::Instance().Flush(), 2u); // the reader makes them anew

    ASSERT_TRUE(EventFileDB::Create());
    EventFileDB& database = *EventFileDB::Instance();
    const Dictionary::Key soldier = KeyFromName("art/events/units/soldier");
    // Find looks only in the cache and never loads, so it returns null until GetOrLoad has run.
    EXPECT_EQ(database.Find(soldier), nullptr);
    const EventList& events = database.GetOrLoad(soldier, "test");
    ASSERT_EQ(events.GetCount(), 2);
    EXPECT_EQ(database.Find(soldier), &events);
    // The same address, not just equal contents: the second request is answered from the cache.
    EXPECT_EQ(&database.GetOrLoad(soldier, "test"), &events);
    EXPECT_STREQ(events.GetEvent(0)->GetParamValue("fx"), "sparks");
    EXPECT_EQ(FrameOf("hit"), "art/events/units/soldier");
    EXPECT_STREQ(Inv::Warehouse::Instance().GetFrame(), "") << "both frames popped";

    Inv::Resource* hit = events.GetItem(0);
    // The one reference belongs to the cached list; neither the warehouse nor the raw pointer here
    // adds to the count.
    EXPECT_EQ(hit->GetRefCount(), 1u);
    EXPECT_EQ(Inv::Warehouse::Instance().Flush(), 0u) << "cached events are held";
    EventFileDB::Destroy();
    // Destroy released that reference, so both events can now be flushed. From here on, events and
    // hit must not be used.
    EXPECT_EQ(Inv::Warehouse::Instance().Flush(), 2u);
}

TEST_F(EventDatabase, MissingFileIsReportedOnceAndStaysEmpty)
{
    ASSERT_TRUE(EventFileDB::Create());
    EventFileDB& database = *EventFileDB::Instance();
    // Must exist before the first request, because the only warning is written there.
    db::CaptureSink log;
    const Dictionary::Key missing = KeyFromName("art/events/nowhere");
    EXPECT_EQ(database.GetOrLoad(missing, "Units/Ghost").GetCount(), 0);
    EXPECT_EQ(database.GetOrLoad(missing, "Units/Ghost").GetCount(), 0);

    // Counts both kinds of callback, so a call through either trigger path below would show.
    struct FiringSink final : ra::EventSink {
        void OnEvent(EventTrigger&, const char*) override { ++fired; }
        void OnEventAt(EventTrigger&, CallbackList*, bool) override { ++fired; }
        void Reset() override {}
        int fired = 0;
    } sink;
    database.TriggerNamed(missing, &sink, "again");
    database.TriggerAt(missing, &sink, nullptr, Math::Matrix43f::Identity());
    EXPECT_EQ(sink.fired, 0);
    EXPECT_EQ(log.Count("EVENTS -- 'Units/Ghost': Unable to load event 'art/events/nowhere'!"), 1u);
    // No other text either: the two triggers found the cached empty list, so "again" never turns
    // up in a second warning.
    EXPECT_EQ(log.Texts().size(), 1u);
    // The failed file has an entry of its own, and that entry is what keeps later requests from
    // trying the load again.
    EXPECT_EQ(database.GetFileCount(), 1u);
}

} // namespace
