#include "Cross/RenderAnim/EventFileDB.h"

#include "Engine/Util/Inventory.h"

#include <gtest/gtest.h>

namespace {

class EventFileDBTest : public ::testing::Test {
protected:
    void TearDown() override { EventFileDB::Destroy(); }
};

TEST_F(EventFileDBTest, OneDatabaseBetweenCreateAndDestroy)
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

TEST_F(EventFileDBTest, DetailLevelLivesWithTheDatabase)
{
    EventFileDB::SetDetailLevel(0.0f); // no database: ignored
    EXPECT_EQ(EventFileDB::GetDetailLevel(), 2.0f);
    ASSERT_TRUE(EventFileDB::Create());
    EXPECT_EQ(EventFileDB::GetDetailLevel(), 2.0f);
    EventFileDB::SetDetailLevel(1.0f);
    EXPECT_EQ(EventFileDB::GetDetailLevel(), 1.0f);
    EventFileDB::Destroy();
    ASSERT_TRUE(EventFileDB::Create()); // a new database starts afresh
    EXPECT_EQ(EventFileDB::GetDetailLevel(), 2.0f);
}

// Cached lists hold a reference on each event until they are replaced or
// the database goes, so the warehouse cannot flush an event in use.
TEST_F(EventFileDBTest, ListsHoldTheirEventsUntilDestroy)
{
    Inv::Resource hit, boom, dust;
    ASSERT_TRUE(EventFileDB::Create());
    EventFileDB& database = *EventFileDB::Instance();
    const Dictionary::Key soldier = KeyFromName("art/events/units/soldier");
    const Dictionary::Key tank = KeyFromName("art/events/units/tank");
    EXPECT_EQ(database.Find(soldier), nullptr);

    database.Store(soldier, {&hit, nullptr, &boom});
    database.Store(tank, {&boom});
    ASSERT_NE(database.Find(soldier), nullptr);
    EXPECT_EQ(database.Find(soldier)->size(), 2u);
    EXPECT_EQ(database.GetFileCount(), 2u);
    EXPECT_EQ(hit.GetRefCount(), 1u);
    EXPECT_EQ(boom.GetRefCount(), 2u);

    database.Store(soldier, {&dust}); // replaces, releasing the old list
    EXPECT_EQ(hit.GetRefCount(), 0u);
    EXPECT_EQ(boom.GetRefCount(), 1u);
    EXPECT_EQ(dust.GetRefCount(), 1u);

    EventFileDB::Destroy();
    EXPECT_EQ(boom.GetRefCount(), 0u);
    EXPECT_EQ(dust.GetRefCount(), 0u);
}

} // namespace
