// The slot manager over a scripted session: where a player is seated, what
// clearing and placing a slot keep, reservations and their expiry, swaps,
// the host's reassignment run and the rankings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "Engine/TestSupport/LogCapture.h"
#include "corvex/internal/core/SlotManager.h"
#include "corvex/internal/core/tests/SlotSessionFixture.h"

namespace {

using Corvex::SlotInfo;
using Corvex::SlotManager;
using Corvex::SlotReservationInfo;
using Corvex::SlotSettings;
using SlotTest::FakeSlotSession;
using SlotTest::MakeSlots;
using SlotTest::SlotSetup;

// Matches by substring, so a test can give just the telling part of a captured line, and the order
// of the lines does not matter.
bool SlotLogged(const db::CaptureSink& sink, const std::string& text)
{
    for (const std::string& line : sink.Texts()) {
        if (line.find(text) != std::string::npos) return true;
    }
    return false;
}

// Only slots of the team the player asks for, as the automatch's does.
class OwnTeamBehavior final : public Corvex::SlotBehavior {
public:
    // Leaves the settings as they came, so CanTakeSlot compares against the player's own team.
    void AssignSlot(int64_t, int32_t, int32_t, SlotSettings&) override {}
    bool CanTakeSlot(const NetworkArray<SlotInfo>& slots, int32_t slotIndex, const SlotSettings& settings) override
    {
        // Indexes without a range check, so the caller has to pass a valid slot. A team of -1 is
        // compared like any other value and does not mean "any team" here.
        return slots[slotIndex].team == settings.team;
    }
};

// With the default of -1 no team is asked for, which leaves the choice to the balancing.
SlotReservationInfo Request(int64_t profileId, int32_t team = -1)
{
    SlotReservationInfo request;
    request.profileID = profileId;
    request.team = team;
    return request;
}

TEST(SlotManagerSeating, FindFreeSlotBalancesTeamsAndHonoursReservations)
{
    struct Case {
        const char* what;
        // Each entry reads {team, state, occupant profile}, with -1 as the occupant of an empty
        // slot.
        std::vector<SlotSetup> slots;
        int64_t reservedAt; // slot index reserved for the player, -1 none
        bool ownTeamOnly;
        int32_t team;
        int32_t expected;
    };
    // In the first row team 0 has one slot filled and team 1 has two, so the empty slot of team 0
    // at index 1 wins. In the tie both teams have one filled, and "first" goes by slot order: team
    // 1 owns index 0, so its empty slot at index 1 is given. In the state 2 row that slot counts
    // for team 0, which makes it 1 against 0 and sends the player to index 2.
    const Case cases[] = {
        {"team with fewer filled", {{0, 0, 5}, {0, 0, -1}, {1, 0, 6}, {1, 0, 7}, {1, 0, -1}}, -1, false, -1, 1},
        {"tie goes to the first team", {{1, 0, 5}, {1, 0, -1}, {0, 0, 6}, {0, 0, -1}}, -1, false, -1, 1},
        {"reservation before balancing", {{0, 0, -1}, {1, 0, 6}, {1, 0, -1}}, 2, false, -1, 2},
        {"state 2 counts as filled, never given", {{0, 2, -1}, {0, 0, -1}, {1, 0, -1}, {1, 0, -1}}, -1, false, -1, 2},
        {"closed states skipped, 5 takeable", {{0, 1, -1}, {0, 3, -1}, {0, 4, -1}, {0, 5, -1}}, -1, false, -1, 3},
        {"chosen team full: any team", {{0, 1, -1}, {1, 0, 6}, {1, 0, -1}}, -1, false, -1, 2},
        {"nothing takeable", {{0, 0, 5}, {0, 2, -1}}, -1, false, -1, -1},
        {"no slots", {}, -1, false, -1, -1},
        {"own-team behaviour", {{0, 0, -1}, {1, 0, 6}, {1, 0, -1}}, -1, true, 1, 2},
        {"own-team behaviour, team full", {{0, 0, -1}, {1, 0, 6}}, -1, true, 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SlotManager manager;
        if (c.ownTeamOnly) manager.SetSlotBehavior(new OwnTeamBehavior, true);
        NetworkArray<SlotInfo> slots = MakeSlots(c.slots);
        // Profile 9 is also the one searched for below, so this is the player's own reservation
        // and outranks the balancing: index 2 wins although team 0 has nobody in it.
        if (c.reservedAt != -1) slots[static_cast<uint32_t>(c.reservedAt)].reservationProfileId = 9;
        SlotSettings settings;
        settings.team = c.team;
        EXPECT_EQ(manager.FindFreeSlot(slots, 9, settings), c.expected);
    }
}

TEST(SlotManagerSeating, SlotsReservedForAnotherAreNotFree)
{
    SlotManager manager;
    NetworkArray<SlotInfo> slots = MakeSlots({{0, 0, -1}, {0, 0, -1}});
    slots[0].reservationProfileId = 4;
    // Both slots are empty and of one team, so the reservation for 4 is the sole reason index 0 is
    // passed over for 9.
    EXPECT_EQ(manager.FindFreeSlot(slots, 9, SlotSettings()), 1);
    EXPECT_FALSE(SlotManager::IsSlotFreeFor(slots, 0, 9));
    EXPECT_TRUE(SlotManager::IsSlotFreeFor(slots, 0, 4));
    // An index past the end and a negative one both answer false instead of reading the array.
    EXPECT_FALSE(SlotManager::IsSlotFreeFor(slots, 2, 4));
    EXPECT_FALSE(SlotManager::IsSlotFreeFor(slots, -1, 4));
    // An occupied slot is closed to others but still takeable by its own occupant, which is what
    // allows a seated player to keep its place when the seat is checked again.
    slots[1].occupant.profileId = 5;
    EXPECT_FALSE(manager.CanPlayerTakeSlot(slots, 1, 9, SlotSettings()));
    EXPECT_TRUE(manager.CanPlayerTakeSlot(slots, 1, 5, SlotSettings()));
}

TEST(SlotManagerSeating, ClearSlotKeepsSettingsOnlyInStateTwo)
{
    struct Case {
        const char* what;
        int32_t state;
        int64_t reservedFor;
        bool keepsSettings;
        bool keepsReservation;
    };
    // Two rules are crossed here. State 2 decides whether the settings survive, and the
    // reservation's profile decides whether the reservation survives: it is dropped when it was
    // for the occupant 5 being removed and kept when it is for 8.
    const Case cases[] = {
        {"open slot", 0, -1, false, true},
        {"state 2", 2, -1, true, true},
        {"reserved for its occupant", 0, 5, false, false},
        {"reserved for another", 5, 8, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NetworkArray<SlotInfo> slots = MakeSlots({{3, c.state, 5}});
        // ClearSlot works in place on the array, so this reference sees the result.
        SlotInfo& slot = slots[0];
        slot.value64 = 50;
        slot.boolFlag = true;
        slot.lastValue16 = 30;
        slot.value16 = 20;
        slot.firstValue16 = 1;
        slot.flag = 1;
        slot.byteValue = 7;
        slot.blob.PushBack(0xAB);
        slot.reservationProfileId = c.reservedFor;
        // A slot without a reservation has profile -1, value -1 and time 0. The test sets the
        // three together so that each row starts from a consistent slot.
        slot.reservationValue = c.reservedFor == -1 ? -1 : 1;
        slot.reservationTime = c.reservedFor == -1 ? 0 : 99;
        SlotManager::ClearSlot(slots, 0);
        SlotManager::ClearSlot(slots, 1); // out of range: nothing
        EXPECT_EQ(slot.occupant.profileId, -1);
        EXPECT_EQ(slot.value64, -1);
        EXPECT_FALSE(slot.boolFlag);
        // These four held 30, 20, 1 and 1 before the call.
        EXPECT_EQ(slot.lastValue16 + slot.value16 + slot.firstValue16 + slot.flag, 0);
        // Team and state belong to the slot and not to its occupant, so both outlast the clearing.
        EXPECT_EQ(slot.team, 3);
        EXPECT_EQ(slot.state, c.state);
        // The blob and byteValue are the settings that state 2 protects; in the other states they
        // go with the player.
        EXPECT_EQ(slot.blob.Count(), c.keepsSettings ? 1u : 0u);
        EXPECT_EQ(slot.byteValue, c.keepsSettings ? 7 : 0);
        EXPECT_EQ(slot.reservationProfileId, c.keepsReservation ? c.reservedFor : -1);
        // The time is expected to stay at 99 in the last row alone. In the first two rows there
        // was no reservation, so it is 0 before and after.
        EXPECT_EQ(slot.reservationTime, c.keepsReservation && c.reservedFor != -1 ? 99 : 0);
    }
}

TEST(SlotManagerSeating, AssignPlayerTakesItsSettingsRanksAndClearsItsRequests)
{
    db::CaptureSink sink;
    FakeSlotSession session;
    session.match.advertisement.slots = MakeSlots({{0, 0, -1}, {1, 2, -1}, {1, 0, -1}});
    session.Slots()[0].blob.PushBack(1);
    session.Slots()[2].reservationProfileId = 1; // made for the player elsewhere: goes
    session.Slots()[2].reservationValue = 7;
    Corvex::PlayerInfo& player = session.AddPlayer(3, 1);
    // The nested values map to slot fields: the first to team, the second to value32, the third to
    // rankCondition. A -1 in the first leaves the slot's team of 0 as it is.
    player.nestedValues[0] = -1; // team not set: the slot keeps its own
    player.nestedValues[1] = 4;
    player.nestedValues[2] = 6;
    // An open request for slot 2, although the player is about to be placed in slot 0. It shows
    // below that being placed uses up the request whichever slot it named.
    player.unsignedValue = 2;
    SlotManager manager;
    // The three requests put the player on the source side, on the target side and on neither, so
    // that the removal is checked for both sides and for sparing strangers.
    SlotManager::SwapRequest asked;
    asked.swapRequestID = 1;
    asked.sourceProfile = player.profile;
    asked.targetProfile.profileId = 2;
    SlotManager::SwapRequest answered;
    answered.swapRequestID = 2;
    answered.sourceProfile.profileId = 2;
    answered.targetProfile = player.profile;
    SlotManager::SwapRequest others;
    others.swapRequestID = 3;
    others.sourceProfile.profileId = 2;
    others.targetProfile.profileId = 8;
    ASSERT_TRUE(manager.AddSwapRequest(asked) && manager.AddSwapRequest(answered) && manager.AddSwapRequest(others));

    manager.AssignPlayerToSlot(session, 0, player);
    const SlotInfo& slot = session.Slots()[0];
    EXPECT_EQ(slot.occupant.profileId, 1);
    // The slot keeps the station id, 3 here, in value64, while the occupant holds the profile id
    // 1.
    EXPECT_EQ(slot.value64, 3);
    EXPECT_EQ(slot.team, 0);
    EXPECT_EQ(slot.value32, 4);
    EXPECT_EQ(slot.rankCondition, 6);
    EXPECT_EQ(slot.blob.Count(), 1u); // the player brought no settings data
    EXPECT_EQ(slot.lastValue16, 30);  // the station's ping to the host
    EXPECT_EQ(slot.byteValue, 9);
    EXPECT_EQ(slot.secondValue32, 1);
    // One rank lookup goes out, for the placed player and nobody else.
    EXPECT_EQ(session.ranks.statProfiles, std::vector<int64_t>({1}));
    // All bits set is the value for "no slot requested".
    EXPECT_EQ(player.unsignedValue, 0xFFFFFFFFu);
    // Placing a player releases its reservation in other slots too; otherwise slot 2 would stay
    // blocked for everyone else while the player sits in slot 0.
    EXPECT_EQ(session.Slots()[2].reservationProfileId, -1);
    ASSERT_EQ(manager.GetSwapRequests().Count(), 1u);
    EXPECT_EQ(manager.GetSwapRequests()[0].swapRequestID, 3);
    EXPECT_TRUE(SlotLogged(sink, "Removing obsolete swap request for source user = one"));
    EXPECT_TRUE(SlotLogged(sink, "Removing obsolete swap request for target user = one"));

    // A state-2 slot gets no ping to the host.
    Corvex::PlayerInfo& second = session.AddPlayer(4, 2);
    manager.AssignPlayerToSlot(session, 1, second);
    EXPECT_EQ(session.Slots()[1].lastValue16, 0);
}

TEST(SlotManagerSwaps, SwapListRefusesDuplicatesAndRemovesByID)
{
    db::CaptureSink sink;
    SlotManager manager;
    SlotManager::SwapRequest request;
    request.swapRequestID = 4;
    request.sourceProfile.profileId = 1;
    request.sourceProfile.alias = u"one";
    request.targetProfile.profileId = 2;
    request.targetProfile.alias = u"two";
    EXPECT_TRUE(manager.AddSwapRequest(request));
    // Duplicates are judged by the pair of source and target, not by id: the same pair under id 5
    // is still refused.
    request.swapRequestID = 5;
    EXPECT_FALSE(manager.AddSwapRequest(request));
    EXPECT_TRUE(SlotLogged(sink, "Ignoring duplicate swap request for source = one, target = two"));
    SlotManager::SwapRequest found;
    // The refused request left no trace in the list, and the earlier one with id 4 is not
    // overwritten by it.
    EXPECT_FALSE(manager.FindSwapRequest(5, found));
    ASSERT_TRUE(manager.FindSwapRequest(4, found));
    EXPECT_EQ(found.targetProfile.profileId, 2);
    manager.RemoveSwapRequest(4);
    EXPECT_TRUE(manager.GetSwapRequests().IsEmpty());
    EXPECT_TRUE(SlotLogged(sink, "Removing obsolete swap request id = 4"));
}

// Unset settings, as the direct swap with the default behaviour gives.
TEST(SlotManagerSwaps, SwapExchangesPlayersAndStates)
{
    struct Case {
        const char* what;
        int32_t sourceState;
        int32_t targetState;
    };
    // The states travel with the players while the teams stay with the slots. In the first row
    // slot 0 goes from state 0 to 5 and slot 1 from 5 to 0.
    const Case cases[] = {{"two open slots", 0, 5}, {"source in state 2", 2, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeSlotSession session;
        session.match.advertisement.slots = MakeSlots({{0, c.sourceState, 1}, {1, c.targetState, 2}});
        session.Slots()[0].blob.PushBack(0xA);
        session.Slots()[1].blob.PushBack(0xB);
        // Set on the slot alone. With unset settings the swap does not write value32, so the 10
        // stays in slot 0 after its player has left.
        session.Slots()[0].value32 = 10;
        session.AddPlayer(1, 1);
        session.AddPlayer(2, 2);
        SlotManager manager;
        ASSERT_TRUE(manager.SwapPlayers(session, 0, 1, SlotSettings(), SlotSettings()));
        EXPECT_EQ(session.Occupants(), std::vector<int64_t>({2, 1}));
        EXPECT_EQ(session.Slots()[0].state, c.targetState);
        EXPECT_EQ(session.Slots()[1].state, c.sourceState);
        EXPECT_EQ(session.Slots()[0].team, 0);
        EXPECT_EQ(session.Slots()[1].team, 1);
        EXPECT_EQ(session.Slots()[0].value32, 10);
        // The swap follows the rule ClearSlot keeps: slot 0 retains its blob when it was in state
        // 2 at the start, even though its state is 0 afterwards. Slot 1 starts in state 5 or 0, so
        // its blob goes in both rows.
        EXPECT_EQ(session.Slots()[0].blob.Count(), c.sourceState == 2 ? 1u : 0u);
        EXPECT_EQ(session.Slots()[1].blob.Count(), 0u);
    }
}

// Gives each mover the team of the slot it leaves, and records the asks.
class TeamKeepingBehavior final : public Corvex::SlotBehavior {
public:
    void AssignSlot(int64_t profileId, int32_t previousSlot, int32_t nextSlot, SlotSettings& settings) override
    {
        // Kept in call order, so a test can check who was asked first as well as the arguments.
        asks.push_back({profileId, previousSlot, nextSlot});
        // The number is built from the index being left: slot 0 gives 10 and slot 1 gives 11.
        // Neither is a team the slots start with, so a team found in a slot afterwards can be
        // traced to the mover that brought it.
        settings.team = previousSlot + 10;
    }
    bool CanTakeSlot(const NetworkArray<SlotInfo>&, int32_t, const SlotSettings&) override { return true; }
    std::vector<std::vector<int64_t>> asks;
};

TEST(SlotManagerSwaps, DirectSwapAsksTheBehaviourForBothAndOnlyRunsOnTheHost)
{
    FakeSlotSession session;
    session.match.advertisement.slots = MakeSlots({{0, 0, 1}, {1, 0, 2}});
    session.AddPlayer(1, 1);
    session.AddPlayer(2, 2);
    SlotManager manager;
    TeamKeepingBehavior behavior;
    // The behaviour lives on the stack and is destroyed before the manager, being declared after
    // it. Passing false keeps the manager from deleting it.
    manager.SetSlotBehavior(&behavior, false);
    // There are two slots, so index 2 is one past the end.
    EXPECT_FALSE(manager.DirectSwap(session, 0, 2));
    session.host = false;
    EXPECT_FALSE(manager.DirectSwap(session, 0, 1));
    // Both refusals, for the index and for not being the host, come before the behaviour is
    // consulted, so a rejected swap has no side effects there.
    EXPECT_TRUE(behavior.asks.empty());
    session.host = true;
    ASSERT_TRUE(manager.DirectSwap(session, 0, 1));
    // The source is asked first, moving from 0 to 1, then the target, moving from 1 to 0.
    EXPECT_EQ(behavior.asks, (std::vector<std::vector<int64_t>>{{1, 0, 1}, {2, 1, 0}}));
    EXPECT_EQ(session.Occupants(), std::vector<int64_t>({2, 1}));
    // Slot 0 now holds player 2, which left slot 1 and was given 1 + 10 = 11; slot 1 holds player
    // 1 with 0 + 10 = 10.
    EXPECT_EQ(session.Slots()[0].team, 11);
    EXPECT_EQ(session.Slots()[1].team, 10);
}

TEST(SlotManagerSwaps, SwapGivesEachPlayerItsSettingsAndFailsWithoutBothPlayers)
{
    FakeSlotSession session;
    // Slot 2 is occupied by profile 8, for which no player is added, and slot 3 is empty. They
    // provide two different ways for a swap to lack a second player.
    session.match.advertisement.slots = MakeSlots({{0, 0, 1}, {1, 0, 2}, {1, 0, 8}, {1, 0, -1}});
    session.AddPlayer(1, 1);
    session.AddPlayer(2, 2);
    SlotManager manager;
    SlotSettings sourceWants;
    sourceWants.team = 5;
    sourceWants.data.PushBack(3);
    ASSERT_TRUE(manager.SwapPlayers(session, 0, 1, sourceWants, SlotSettings()));
    EXPECT_EQ(session.Slots()[1].team, 5); // the source moved to 1 with its settings
    EXPECT_EQ(session.Slots()[1].blob.Count(), 1u);
    // The team is written to the player as well as to the slot. The two have to agree, because the
    // reassignment run checks a seat against the player's own values.
    EXPECT_EQ(session.Player(1)->nestedValues[0], 5);

    // The first swap has already happened, so this is {2, 1, 8, -1}. Each refusal below must leave
    // it untouched.
    const std::vector<int64_t> before = session.Occupants();
    EXPECT_FALSE(manager.SwapPlayers(session, 0, 4, SlotSettings(), SlotSettings()));
    EXPECT_FALSE(manager.SwapPlayers(session, -1, 0, SlotSettings(), SlotSettings()));
    EXPECT_FALSE(manager.SwapPlayers(session, 0, 2, SlotSettings(), SlotSettings())); // 8 is no player
    EXPECT_FALSE(manager.SwapPlayers(session, 0, 3, SlotSettings(), SlotSettings())); // 3 is empty
    EXPECT_EQ(session.Occupants(), before);
}

TEST(SlotManagerReservations, ReserveSlotChecksTheSlotAndTheProfile)
{
    struct Case {
        const char* what;
        std::vector<SlotSetup> slots;
        int64_t reservedFor0;
        int32_t index;
        bool reserves;
    };
    // A profile may reserve the slot it sits in but no other, so that it cannot hold two places at
    // once. A reservation already made for the same profile is no obstacle and is renewed.
    const Case cases[] = {
        {"free slot", {{0, 0, -1}}, -1, 0, true},
        {"out of range", {{0, 0, -1}}, -1, 1, false},
        {"negative index", {{0, 0, -1}}, -1, -1, false},
        {"profile holds another slot", {{0, 0, -1}, {0, 0, 9}}, -1, 0, false},
        {"profile holds this slot", {{0, 0, 9}}, -1, 0, true},
        {"reserved for another", {{0, 0, -1}}, 4, 0, false},
        {"reserved for the profile", {{0, 0, -1}}, 9, 0, true},
        {"closed state", {{0, 3, -1}}, -1, 0, false},
        {"occupied by another", {{0, 0, 4}}, -1, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeSlotSession session;
        session.match.advertisement.slots = MakeSlots(c.slots);
        session.Slots()[0].reservationProfileId = c.reservedFor0;
        SlotManager manager;
        // 7 is the profile that makes the reservation and 9 the one it is for. The slot stores
        // them as reservationValue and reservationProfileId.
        EXPECT_EQ(manager.ReserveSlot(session, c.index, 7, Request(9)), c.reserves);
        if (c.reserves) {
            EXPECT_EQ(session.Slots()[0].reservationProfileId, 9);
            EXPECT_EQ(session.Slots()[0].reservationValue, 7);
            // What is stored is the moment of expiry, not the length: a reservation lasts 10000,
            // so this is 1000 + 10000.
            EXPECT_EQ(session.Slots()[0].reservationTime, 11000);
        }
    }
}

TEST(SlotManagerReservations, ANewReservationReplacesTheProfilesEarlierOne)
{
    FakeSlotSession session;
    session.match.advertisement.slots = MakeSlots({{0, 0, -1}, {0, 0, -1}});
    SlotManager manager;
    ASSERT_TRUE(manager.ReserveSlot(session, 0, 7, Request(9)));
    // Slot 0 is released as part of this call, so a profile has one reservation at a time and the
    // newest wins.
    ASSERT_TRUE(manager.ReserveSlot(session, 1, 7, Request(9)));
    EXPECT_EQ(session.Slots()[0].reservationProfileId, -1);
    EXPECT_EQ(session.Slots()[1].reservationProfileId, 9);
    SlotManager::ClearReservationsFor(session.Slots(), 9);
    EXPECT_EQ(session.Slots()[1].reservationProfileId, -1);
    // Clearing resets the time along with the profile, which brings the slot back to the values of
    // one that was not reserved.
    EXPECT_EQ(session.Slots()[1].reservationTime, 0);
}

TEST(SlotManagerReservations, ReservationsLapseAfterTheirTimeOrWithTheirMaker)
{
    struct Case {
        const char* what;
        uint32_t later;
        bool makerStays;
        bool kept;
    };
    // The expiry itself still belongs to the reservation: it is kept at 10000 and gone at 10001.
    // The last row moves the clock by just 1, so the absence of the maker alone ends it.
    const Case cases[] = {
        {"at the expiry", 10000, true, true},
        {"a second past", 10001, true, false},
        {"maker left", 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeSlotSession session;
        session.match.advertisement.slots = MakeSlots({{0, 0, -1}});
        // The maker is profile 7, as passed to ReserveSlot. Reserving succeeds without it in the
        // session; its presence matters when the reservations are expired.
        if (c.makerStays) session.AddPlayer(1, 7);
        SlotManager manager;
        ASSERT_TRUE(manager.ReserveSlot(session, 0, 7, Request(9)));
        session.now += c.later;
        SlotManager::ExpireReservations(session);
        EXPECT_EQ(session.Slots()[0].reservationProfileId, c.kept ? 9 : -1);
    }
}

TEST(SlotManagerReservations, ReserveSlotsPlacesAllOrUndoesItsOwn)
{
    struct Case {
        const char* what;
        std::vector<SlotSetup> slots;
        std::vector<int64_t> requests;
        bool host;
        bool result;
        std::vector<int64_t> reservedFor;
    };
    // In the first row team 0 has 7 seated and team 1 nobody, so 20 gets index 2. For 21 the held
    // slot does not count as filled: it is still 1 against 0, and index 3 follows. Had it counted,
    // the tie would have gone to the first team at index 1.
    const Case cases[] = {
        {"two members, balanced",
         {{0, 0, 7}, {0, 0, -1}, {1, 0, -1}, {1, 0, -1}},
         {20, 21},
         true,
         true,
         {-1, -1, 20, 21}},
        {"no slot at all: passed over", {{0, 0, 7}}, {20}, true, true, {-1}},
        {"not the host", {{0, 0, -1}}, {20}, false, true, {-1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeSlotSession session;
        session.host = c.host;
        session.match.advertisement.slots = MakeSlots(c.slots);
        session.AddPlayer(1, 7);
        SlotManager manager;
        NetworkArray<SlotReservationInfo> requests;
        for (int64_t id : c.requests) requests.PushBack(Request(id));
        // True does not mean that every member got a slot: a request for which none is found is
        // skipped, and off the host nothing is done, both with a true result. CanPlaceReservations
        // is the one that answers whether all fit.
        EXPECT_EQ(manager.ReserveSlots(session, 7, requests), c.result);
        std::vector<int64_t> reservedFor;
        for (const SlotInfo& slot : session.Slots()) reservedFor.push_back(slot.reservationProfileId);
        EXPECT_EQ(reservedFor, c.reservedFor);
    }
}

TEST(SlotManagerReservations, AFoundSlotThatCannotBeReservedUndoesTheCall)
{
    // The second member already sits in a (closed) slot, so neither the
    // slot found for it nor any other can be reserved: the first member's
    // reservation of this call goes too, an older one stays.
    FakeSlotSession session;
    session.match.advertisement.slots = MakeSlots({{0, 0, -1}, {0, 0, -1}, {0, 0, 21}, {0, 0, -1}});
    session.AddPlayer(1, 7);
    session.Slots()[3].reservationProfileId = 30;
    // The older reservation has the same maker as this call. An undo that cleared by maker would
    // remove it too, so the undo has to go by what this call placed.
    session.Slots()[3].reservationValue = 7;
    // Far beyond the session's clock, so the reservation cannot lapse during the test.
    session.Slots()[3].reservationTime = 999999;
    SlotManager manager;
    NetworkArray<SlotReservationInfo> requests;
    requests.PushBack(Request(20));
    requests.PushBack(Request(21));
    session.Slots()[2].state = 1;
    // 20 is given slot 0. For 21 the search finds slot 1, but ReserveSlot refuses it because 21
    // already sits in slot 2, and slot 2 is closed. The call then fails and slot 0 is released
    // again.
    EXPECT_FALSE(manager.ReserveSlots(session, 7, requests));
    EXPECT_EQ(session.Slots()[0].reservationProfileId, -1);
    EXPECT_EQ(session.Slots()[1].reservationProfileId, -1);
    EXPECT_EQ(session.Slots()[3].reservationProfileId, 30);
}

TEST(SlotManagerReservations, CanPlaceReservationsNeedsASlotForEveryRequest)
{
    struct Case {
        const char* what;
        std::vector<SlotSetup> slots;
        std::vector<int64_t> requests;
        bool result;
    };
    // Each request needs a slot of its own. In the third row 21 is counted on slot 0, where it
    // sits, which leaves slot 1 for 20. In the fourth, slot 0 is free but does not help, since 21
    // is bound to its closed slot.
    const Case cases[] = {
        {"one each", {{0, 0, -1}, {0, 0, -1}}, {20, 21}, true},
        {"one short", {{0, 0, -1}, {0, 1, -1}}, {20, 21}, false},
        {"member holding its own slot", {{0, 0, 21}, {0, 0, -1}}, {20, 21}, true},
        {"member holding a closed slot", {{0, 0, -1}, {0, 1, 21}}, {21}, false},
        {"none asked", {}, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeSlotSession session;
        session.match.advertisement.slots = MakeSlots(c.slots);
        SlotManager manager;
        NetworkArray<SlotReservationInfo> requests;
        for (int64_t id : c.requests) requests.PushBack(Request(id));
        EXPECT_EQ(manager.CanPlaceReservations(session, requests), c.result);
        // The check is a rehearsal: whatever it works out, the session's slots carry no
        // reservation afterwards.
        for (const SlotInfo& slot : session.Slots()) EXPECT_EQ(slot.reservationProfileId, -1);
    }
}

// GoogleTest builds a new fixture for each test, so no seating, kick or swap request carries over
// between them.
class SlotManagerUpdate : public ::testing::Test {
protected:
    FakeSlotSession session;
    SlotManager manager;
};

TEST_F(SlotManagerUpdate, SeatsInStationOrderAndKicksThoseLeftOver)
{
    db::CaptureSink sink;
    session.match.advertisement.slots = MakeSlots({{0, 0, -1}, {1, 0, -1}, {0, 1, -1}});
    session.AddPlayer(1, 1);
    session.AddPlayer(2, 2);
    session.AddPlayer(3, 3).profile.alias = u"late";
    // A second player on station 3. Both are left without a slot, yet the kicks below list the
    // station once.
    session.AddPlayer(3, 4);
    manager.UpdateSlotInfo(session);
    EXPECT_EQ(session.Occupants(), std::vector<int64_t>({1, 2, -1}));
    EXPECT_EQ(session.kicks, std::vector<int64_t>({3}));
    EXPECT_EQ(session.kickReasons, std::vector<int32_t>({109}));
    EXPECT_EQ(session.kickTexts[0], "WorldwidePartyService::UpdateSlotInfo - No available slots");
    EXPECT_TRUE(SlotLogged(sink, "Kicking player = late - no available slots"));
    // MakeSlots order and slotIndex must match after a run, since the index is what copies of a
    // slot are known by.
    for (uint32_t i = 0; i < session.Slots().Count(); ++i) EXPECT_EQ(session.Slots()[i].slotIndex, int32_t(i));
}

TEST_F(SlotManagerUpdate, RequestsAreHonouredOnlyWhereAllowed)
{
    struct Case {
        const char* what;
        std::vector<SlotSetup> slots;
        uint32_t requested;
        std::vector<int64_t> expected;
    };
    // In the first row player 2 moves from index 1 to 2 and its old slot is emptied. In the other
    // rows the request is turned down or absent, and the player stays where it was instead of
    // losing its seat.
    const Case cases[] = {
        {"free slot asked for", {{0, 0, 1}, {0, 0, 2}, {1, 0, -1}}, 2, {1, -1, 2}},
        {"closed slot asked for", {{0, 0, 1}, {0, 0, 2}, {1, 1, -1}}, 2, {1, 2, -1}},
        {"taken slot asked for", {{0, 0, 1}, {0, 0, 2}, {1, 0, -1}}, 0, {1, 2, -1}},
        {"no request", {{0, 0, 1}, {0, 0, 2}, {1, 0, -1}}, 0xFFFFFFFFu, {1, 2, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row needs its own session and manager; the fixture's would carry the seating of the
        // previous row along.
        FakeSlotSession match;
        match.match.advertisement.slots = MakeSlots(c.slots);
        match.AddPlayer(1, 1);
        match.AddPlayer(2, 2).unsignedValue = c.requested;
        SlotManager seats;
        seats.UpdateSlotInfo(match);
        EXPECT_EQ(match.Occupants(), c.expected);
        // The request is used up even when it was refused, so it is not tried again on later runs.
        EXPECT_EQ(match.Player(2)->unsignedValue, 0xFFFFFFFFu);
        EXPECT_TRUE(match.kicks.empty());
    }
}

TEST_F(SlotManagerUpdate, APlayerWhoseSlotNoLongerFitsMovesOrIsKicked)
{
    manager.SetSlotBehavior(new OwnTeamBehavior, true);
    session.match.advertisement.slots = MakeSlots({{0, 0, 1}, {1, 0, 2}, {1, 0, -1}});
    // The team has to be set for each player here, because the behaviour compares it exactly and
    // an unset one would fit none of these slots.
    session.AddPlayer(1, 1).nestedValues[0] = 0;
    session.AddPlayer(2, 2).nestedValues[0] = 0; // wants team 0, sits in team 1
    session.AddPlayer(3, 3).nestedValues[0] = 1;
    manager.UpdateSlotInfo(session);
    // 2 loses its slot and finds none of team 0; 3 takes a team-1 slot.
    EXPECT_EQ(session.Occupants(), std::vector<int64_t>({1, 3, -1}));
    // Slot 1 is emptied before 3 is seated, which is why 3 lands there and not in slot 2. Team 0
    // has a single slot, held by 1, so nothing is left for 2.
    EXPECT_EQ(session.kicks, std::vector<int64_t>({2}));
}

TEST_F(SlotManagerUpdate, TheHostOpensAStateTwoSlotForItself)
{
    session.match.advertisement.slots = MakeSlots({{0, 0, 5}, {1, 2, -1}, {1, 2, -1}});
    session.Slots()[1].byteValue = 4;
    // This player is on station 2 and already seated. The one without a slot is profile 1 on
    // station 1, which is made the host's station below.
    session.AddPlayer(2, 5);
    session.AddPlayer(1, 1);
    session.hostStationId = 1;
    manager.UpdateSlotInfo(session);
    // The free-slot search does not give out state 2 slots, so the host would be left over with
    // both remaining slots in that state. One of them is opened, the first, and the other keeps
    // its state.
    EXPECT_EQ(session.stateChanges, std::vector<int32_t>({1}));
    EXPECT_EQ(session.Occupants(), std::vector<int64_t>({5, 1, -1}));
    EXPECT_EQ(session.Slots()[1].state, 0);
    EXPECT_TRUE(session.kicks.empty());
}

TEST_F(SlotManagerUpdate, SweepsNonPlayersAndDoesNothingOffTheHost)
{
    // Profile 77 occupies a slot but belongs to no player of the session.
    session.match.advertisement.slots = MakeSlots({{0, 0, 1}, {0, 0, 77}});
    session.AddPlayer(1, 1);
    session.host = false;
    manager.UpdateSlotInfo(session);
    // The stale occupant is still there, which shows that the run stopped before the sweep and not
    // just before the seating.
    EXPECT_EQ(session.Occupants(), std::vector<int64_t>({1, 77}));
    session.host = true;
    manager.UpdateSlotInfo(session);
    EXPECT_EQ(session.Occupants(), std::vector<int64_t>({1, -1}));
}

TEST(SlotManagerBehaviour, SettingABehaviourDeletesOnlyAnOwnedOne)
{
    struct Counted final : Corvex::DefaultSlotBehavior {
        explicit Counted(int* deaths) : count(deaths) {}
        // Counting in the destructor makes each deletion visible, including those at the end of
        // the scope.
        ~Counted() override { ++*count; }
        int* count;
    };
    int deaths = 0;
    {
        SlotManager manager;
        // A new manager starts with a behaviour it owns, so there is one to ask even before
        // SetSlotBehavior is called.
        EXPECT_TRUE(manager.OwnsSlotBehavior());
        // Declared after the manager and so destroyed before it. By then the manager has moved on
        // to an owned behaviour and no longer points at this one.
        Counted borrowed(&deaths);
        manager.SetSlotBehavior(&borrowed, false);
        // Replaces the borrowed behaviour, which must survive; the next call replaces an owned
        // one, which must not.
        manager.SetSlotBehavior(new Counted(&deaths), true);
        EXPECT_EQ(deaths, 0);
        manager.SetSlotBehavior(new Counted(&deaths), true);
        EXPECT_EQ(deaths, 1);
    }
    EXPECT_EQ(deaths, 3); // the owned one with the manager, the borrowed one here
}

TEST(SlotManagerLookups, SlotCopiesCarryIndexAndCachedProfile)
{
    FakeSlotSession session;
    session.match.advertisement.slots = MakeSlots({{0, 0, -1}, {0, 2, 5}, {0, 2, 6}});
    session.profiles[5] = u"five";
    SlotInfo out;
    // An empty slot needs no profile, so the lookup succeeds.
    EXPECT_TRUE(SlotManager::GetSlotInfo(session, 0, out));
    EXPECT_EQ(out.slotIndex, 0);
    EXPECT_TRUE(SlotManager::GetSlotInfoByProfileID(session, 5, out));
    EXPECT_EQ(out.slotIndex, 1);
    EXPECT_TRUE(out.occupant.alias == u"five");
    EXPECT_FALSE(SlotManager::GetSlotInfo(session, 2, out)); // 6 is not cached
    // The copy is filled even when the result is false because the profile is not cached. A caller
    // must not take false to mean that out was left alone.
    EXPECT_EQ(out.occupant.profileId, 6);
    EXPECT_FALSE(SlotManager::GetSlotInfo(session, 3, out));
    EXPECT_FALSE(SlotManager::GetSlotInfoByProfileID(session, 8, out));
    NetworkArray<SlotInfo> inState;
    ASSERT_TRUE(SlotManager::GetSlotsInState(session, 2, inState));
    ASSERT_EQ(inState.Count(), 2u);
    // The copy carries its place in the session, 2, and not its place in the result, 1.
    EXPECT_EQ(inState[1].slotIndex, 2);
    // No slot in the state gives false, not true with an empty array.
    EXPECT_FALSE(SlotManager::GetSlotsInState(session, 4, inState));
}

TEST(SlotManagerRanking, RankingsAreCopiedAndLoggedAtTheStart)
{
    db::CaptureSink sink;
    FakeSlotSession session;
    session.match.advertisement.slots = MakeSlots({{0, 0, 2}, {0, 0, -1}, {0, 0, 1}});
    session.AddPlayer(2, 2).value32 = 900;
    Corvex::PlayerInfo& steam = session.AddPlayer(1, 1);
    steam.profile.alias = u"/steam/76561197960287930";
    steam.value32 = 1500;
    steam.value64 = 42;
    // LogMatchStarted receives the slots alone, so the aliases it prints have to be in the
    // occupants. Copying the whole profile puts them there.
    session.Slots()[0].occupant = session.Player(2)->profile;
    session.Slots()[2].occupant = steam.profile;
    SlotManager::CopyRankings(session.match);
    // Player 1 was added second and sits in slot 2, so the values are matched by profile and not
    // by position.
    EXPECT_EQ(session.Slots()[2].trailingValue64, 42);
    EXPECT_EQ(session.Slots()[2].trailingValue32, 1500);
    EXPECT_EQ(session.Slots()[1].trailingValue32, -1);
    NetworkArray<uint64_t> playedWith;
    SlotManager::LogMatchStarted(session.Slots(), playedWith);
    // The empty slot adds no entry, so the positions here are not slot indices: the entry at 1
    // comes from slot 2.
    ASSERT_EQ(playedWith.Count(), 2u);
    // An alias without a Steam path still gets its entry, as 0. For the other one the digits after
    // "/steam/" are the id.
    EXPECT_EQ(playedWith[0], 0u);
    EXPECT_EQ(playedWith[1], 76561197960287930ull);
    // The slot is padded to two places and the ranking to four, hence the two spaces before 2 and
    // before 900 but one before 1500.
    EXPECT_TRUE(
        SlotLogged(sink, "Match Started - [00000000:00000001 /steam/76561197960287930], slot =  2, ranking = 1500"));
    EXPECT_TRUE(SlotLogged(sink, "Match Started - [00000000:00000002 two], slot =  0, ranking =  900"));
}

} // namespace

namespace {

TEST_F(SlotManagerUpdate, APartysReservationsHoldAgainstStrangersUntilUsedOrOrphaned)
{
    session.match.advertisement.slots = MakeSlots({{0, 0, -1}, {0, 0, -1}, {1, 0, -1}, {1, 0, -1}});
    session.AddPlayer(1, 1); // the host
    manager.UpdateSlotInfo(session);
    session.AddPlayer(2, 7); // a party leader with two members to come
    // The host took slot 0, so team 1 has fewer filled and the leader goes to slot 2. That leaves
    // slots 1 and 3 for the two members.
    manager.UpdateSlotInfo(session);
    NetworkArray<SlotReservationInfo> members;
    members.PushBack(Request(20));
    members.PushBack(Request(21));
    ASSERT_TRUE(manager.CanPlaceReservations(session, members));
    ASSERT_TRUE(manager.ReserveSlots(session, 7, members));
    // Reserving seats nobody: the held slots still count as empty in the occupants.
    EXPECT_EQ(session.Occupants(), std::vector<int64_t>({1, -1, 7, -1}));

    // A stranger finds no slot: both free ones are held for the party.
    session.AddPlayer(3, 30);
    manager.UpdateSlotInfo(session);
    EXPECT_EQ(session.kicks, std::vector<int64_t>({3}));
    // Takes the stranger's station out, so that the next run does not meet 30 again. The host's
    // and the leader's stations stay as the first two.
    session.match.stations.Erase(session.match.stations.begin() + 2, session.match.stations.end());

    // One member arrives and takes its own slot, which loses its hold.
    session.AddPlayer(4, 21);
    manager.UpdateSlotInfo(session);
    const std::vector<int64_t> seated = session.Occupants();
    // Searched for, since either of the two held slots could be the member's. If it was not seated
    // the result is 4, which the check below stops before it is used as an index.
    const int32_t memberSlot = static_cast<int32_t>(std::find(seated.begin(), seated.end(), 21) - seated.begin());
    ASSERT_LT(memberSlot, 4);
    EXPECT_EQ(session.Slots()[memberSlot].reservationProfileId, -1);

    // The leader leaves: the other member's hold goes at the next expiry.
    session.match.stations.Erase(session.match.stations.begin() + 1, session.match.stations.begin() + 2);
    manager.UpdateSlotInfo(session);
    // The clock has not moved, so the hold for 20 ends because its maker 7 is gone and not because
    // its time ran out.
    SlotManager::ExpireReservations(session);
    for (const SlotInfo& slot : session.Slots()) EXPECT_EQ(slot.reservationProfileId, -1);
    const std::vector<int64_t> after = session.Occupants();
    // The run has also emptied the leader's own seat, so neither the player nor its holds keep a
    // slot blocked.
    EXPECT_EQ(std::count(after.begin(), after.end(), 7), 0);
}

} // namespace
