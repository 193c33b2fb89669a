// The chat room drop-down: one item per room id with its name and player
// count, the form's own selection unreported, the user's reported.
#include "Src/FrontEnd/UIFrontEnd/Groups/RoomListCombo.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Src/FrontEnd/tests/GroupsTestSupport.h"

namespace {

class RoomListComboTest : public GroupsScreenTest {
protected:
    void SetUp() override
    {
        GroupsScreenTest::SetUp();
        MakeScreen();
        combo = std::make_unique<RoomListCombo>(kScreen, "lstRoomsDropdown");
        combo->BindRoomSelected([this](const RoomRecord* r) { picked.push_back(r ? r->name : u"<none>"); });
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp: the combo goes before the base class takes down
        // its own part.
        combo.reset();
        GroupsScreenTest::TearDown();
    }
    // Reads the widget's rows, not the combo's records, so the tests compare what is on the
    // screen.
    static std::vector<std::u16string> Texts()
    {
        std::vector<std::u16string> texts;
        for (const auto& item : W("lstRoomsDropdown")->items) texts.push_back(item.text);
        return texts;
    }

    std::unique_ptr<RoomListCombo> combo;
    std::vector<std::u16string> picked;
};

TEST_F(RoomListComboTest, RoomsAreKeptByIdInTheOrderFirstReported)
{
    struct RoomReport {
        RoomRecord room;
        std::vector<std::u16string> texts; // after it
    };
    // The third report repeats id 4 with a new name and 13 players, so row 0 changes in place and
    // no third row appears.
    const std::vector<RoomReport> reports = {
        {{u"Main", 4, 12, 100, 1, 2}, {u"Main [12]"}},
        {{u"Side", 9, 0, 50, 0, 0}, {u"Main [12]", u"Side [0]"}},
        {{u"Main hall", 4, 13, 100, 3, 4}, {u"Main hall [13]", u"Side [0]"}},
    };
    for (const RoomReport& r : reports) {
        combo->AddOrUpdateRoom(r.room);
        EXPECT_EQ(Texts(), r.texts);
    }
    ASSERT_EQ(combo->GetRoomCount(), 2u);
    const RoomRecord* first = combo->GetRoom(0);
    EXPECT_EQ(first->name, u"Main hall");
    EXPECT_EQ(first->playerCount, 13);
    EXPECT_EQ(first->value3, 4);
    // A row's data is its room id, here 9 for Side, whose row index is 1.
    EXPECT_EQ(W("lstRoomsDropdown")->items[1].data, 9);
    // With two rooms the valid indexes are 0 and 1; the count itself as an index gives null.
    EXPECT_EQ(combo->GetRoom(2), nullptr);
    EXPECT_TRUE(picked.empty());

    combo->Clear();
    EXPECT_EQ(combo->GetRoomCount(), 0u);
    EXPECT_TRUE(Texts().empty());
    EXPECT_TRUE(picked.empty());
}

TEST_F(RoomListComboTest, OnlyTheUsersChoiceIsReported)
{
    combo->AddOrUpdateRoom({u"Main", 4, 1});
    combo->AddOrUpdateRoom({u"Side", 9, 2});
    combo->SelectRoom(9);
    EXPECT_EQ(W("lstRoomsDropdown")->selected, 1);
    combo->SelectRoom(77); // unknown: the selection stays
    EXPECT_EQ(W("lstRoomsDropdown")->selected, 1);
    EXPECT_TRUE(picked.empty());

    EXPECT_TRUE(W("lstRoomsDropdown")->PickRow(0));
    EXPECT_EQ(picked, std::vector<std::u16string>{u"Main"});
}

} // namespace
