/*
 * Checks how slot requests and swap answers change a match, with SrqParty standing in for both the
 * party and its session. The tests call HandleSlotRequest, which may move a player at once or
 * leave a pending request in the slot manager; HandleSwapSlotReply or ProcessSwapRequest then
 * settles that request. Nothing goes over a network: SrqParty stores outgoing requests and replies
 * with their station, and the tests compare those records, the seating, the change count and the
 * captured log. Request IDs start at 1 in every new party, so a test can name the request it has
 * just caused.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Engine/TestSupport/LogCapture.h"
#include "corvex/internal/core/SlotRequests.h"

namespace {

using Corvex::MatchInfo;
using Corvex::PartySwapSlotReplyEvent;
using Corvex::PlayerInfo;
using Corvex::ProfileInfo;
using Corvex::SlotInfo;
using Corvex::SlotManager;
using Corvex::SlotSettings;
using Corvex::StationInfo;
using Corvex::WideString;

// A host seating four players of four stations (station N holds profile
// 100 + N) in a match of five slots on two teams; slot 4 stays free.
class SrqParty final : public Corvex::SlotRequestParty, public Corvex::SlotSession {
public:
    SrqParty()
    {
        for (int32_t i = 0; i < 5; ++i) {
            SlotInfo slot;
            // Teams alternate, so slots 0, 2 and 4 are team 0 and slots 1 and 3 are team 1. Ann in
            // slot 1 and cid in slot 3 are therefore teammates, while a move to slot 4 changes
            // ann's team.
            slot.team = i % 2;
            match.advertisement.slots.PushBack(slot);
        }
        match.advertisement.matchId = 900;
        const char16_t* names[] = {u"host", u"ann", u"bob", u"cid"};
        for (int32_t i = 0; i < 4; ++i) {
            StationInfo station;
            station.stationId = i;
            PlayerInfo player;
            player.profile.profileId = 100 + i;
            player.profile.alias = WideString(names[i]);
            player.stationId = i;
            station.players.PushBack(player);
            match.stations.PushBack(station);
            // The slot and the station must hold the same profile, since seating is read from the
            // slots and profiles are looked up through the stations.
            match.advertisement.slots[i].occupant = player.profile;
            match.advertisement.slots[i].value64 = i;
        }
    }

    // --- SlotRequestParty
    Corvex::SlotSession& Session() override { return *this; }
    SlotManager& Slots() override { return slots; }
    // Increments before returning, so the first request of a party gets ID 1, the number the tests
    // below answer.
    int32_t NextSwapRequestID() override { return ++counter; }
    void DeliverSwapRequest(int64_t stationId, const SlotManager::SwapRequest& request) override
    {
        // Stores a copy, so the test can still inspect what was sent after the slot manager has
        // dropped its pending entry.
        requests.emplace_back(stationId, request);
    }
    void DeliverSwapReply(int64_t stationId, const PartySwapSlotReplyEvent::Info& reply) override
    {
        replies.emplace_back(stationId, reply);
    }
    void MatchInfoChanged() override { ++changes; }

    // --- SlotSession
    MatchInfo& Match() override { return match; }
    const MatchInfo& Match() const override { return match; }
    bool IsHost() const override { return true; }
    int64_t HostStationID() const override { return 0; }
    Corvex::UpdateSlotRankBehavior& RankBehavior() override { return rank; }
    bool GetCachedProfile(int64_t profileId, ProfileInfo& out) const override
    {
        for (const StationInfo& station : match.stations) {
            for (const PlayerInfo& player : station.players) {
                // The comma expression first copies the profile into out and then yields true as
                // the return value.
                if (player.profile.profileId == profileId) return out = player.profile, true;
            }
        }
        // A miss leaves out as the caller passed it.
        return false;
    }
    bool GetPlayerStats(int64_t, Corvex::UserStats&) override { return false; }
    uint32_t NowSeconds() const override { return 1000; }
    void SetSlotState(int32_t slotIndex, int32_t state, uint8_t) override
    {
        // The rank byte is ignored here; only the new state reaches the slot.
        match.advertisement.slots[slotIndex].state = state;
    }
    // Records the station only; its players stay in the match and keep their slots.
    void KickStation(int64_t stationId, int32_t, const char*) override { kicks.push_back(stationId); }

    int64_t Occupant(int32_t slot) const { return match.advertisement.slots[slot].occupant.profileId; }
    // One profile ID per slot in slot order, with -1 for an empty slot, so a whole seating
    // compares in one assertion.
    std::vector<int64_t> Seating() const
    {
        std::vector<int64_t> seated;
        for (const SlotInfo& slot : match.advertisement.slots) seated.push_back(slot.occupant.profileId);
        return seated;
    }

    MatchInfo match;
    SlotManager slots;
    Corvex::DefaultUpdateSlotRankBehavior rank;
    int32_t counter = 0;
    int32_t changes = 0;
    std::vector<std::pair<int64_t, SlotManager::SwapRequest>> requests;
    std::vector<std::pair<int64_t, PartySwapSlotReplyEvent::Info>> replies;
    std::vector<int64_t> kicks;
};

SlotSettings SrqSettings(int32_t team, int32_t race)
{
    SlotSettings settings;
    settings.team = team;
    settings.race = race;
    return settings;
}

// Matches a substring of a single line, so an expected text may leave out a prefix but can't span
// two lines.
bool SrqLogged(const db::CaptureSink& capture, const std::string& text)
{
    for (const std::string& line : capture.Texts()) {
        if (line.find(text) != std::string::npos) return true;
    }
    return false;
}

TEST(SlotRequestsTest, RequestsForFreeSlotsAndSettingsMoveWithoutAsking)
{
    struct Case {
        const char* name;
        int64_t profile;
        int32_t index;
        std::vector<int64_t> seating;
        int32_t changes;
    };
    const Case cases[] = {
        {"a free slot", 101, 4, {100, -1, 102, 103, 101}, 1},
        {"index -1 keeps the slot", 101, -1, {100, 101, 102, 103, -1}, 1},
        {"its own slot", 102, 2, {100, 101, 102, 103, -1}, 1},
        {"no player of the match", 555, 4, {100, 101, 102, 103, -1}, 0},
    };
    // A new party per row keeps the move of one case from changing the seating the next one
    // expects.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SrqParty party;
        Corvex::HandleSlotRequest(party, c.profile, c.index, SrqSettings(-1, 7));
        EXPECT_EQ(party.Seating(), c.seating);
        EXPECT_EQ(party.changes, c.changes);
        EXPECT_TRUE(party.requests.empty());
        EXPECT_TRUE(party.slots.GetSwapRequests().IsEmpty());
        // The row for profile 555 is skipped, as no slot received its settings.
        if (c.changes != 0) {
            // The settings asked for replace the player's, and reach its slot.
            const int32_t seat = c.index != -1 ? c.index : 1;
            EXPECT_EQ(party.match.advertisement.slots[seat].rankCondition, 7);
        }
    }
}

TEST(SlotRequestsTest, AnOccupiedSlotBecomesOneSwapRequestToItsHolder)
{
    db::CaptureSink capture;
    SrqParty party;
    Corvex::HandleSlotRequest(party, 101, 3, SrqSettings(1, 4));
    EXPECT_EQ(party.Seating(), (std::vector<int64_t>{100, 101, 102, 103, -1})); // nobody moved
    EXPECT_EQ(party.changes, 0);
    // A fatal check, because the lines below index the first entry and would read past an empty
    // vector.
    ASSERT_EQ(party.requests.size(), 1u);
    EXPECT_EQ(party.requests[0].first, 3); // cid's station
    const SlotManager::SwapRequest& sent = party.requests[0].second;
    EXPECT_EQ(sent.swapRequestID, 1);
    EXPECT_EQ(sent.sessionID, 900);
    EXPECT_EQ(sent.sourceSlot, 1);
    EXPECT_EQ(sent.sourceProfile.profileId, 101);
    EXPECT_EQ(sent.sourceSettings.race, 4);
    EXPECT_EQ(sent.targetSlot, 3);
    EXPECT_EQ(sent.targetProfile.profileId, 103);
    // The log prints profile IDs as two hexadecimal halves: 103 is 67 and 101 is 65.
    EXPECT_TRUE(
        SrqLogged(capture, "Sending swap request to [00000000:00000067 cid] on behalf of [00000000:00000065 ann]."));

    // The same request again while the first is pending: it is neither sent nor stored a second
    // time, so both counts stay at 1.
    Corvex::HandleSlotRequest(party, 101, 3, SrqSettings(1, 4));
    EXPECT_EQ(party.requests.size(), 1u);
    EXPECT_EQ(party.slots.GetSwapRequests().Count(), 1u);
    EXPECT_TRUE(SrqLogged(capture, "Ignoring duplicate swap request for source = ann, target = cid"));
}

TEST(SlotRequestsTest, ASlotReservedForAThirdProfileMovesNobody)
{
    SrqParty party;
    // Slot 4 is empty, but 777 is not the asking profile 101, so the reservation alone must block
    // the move, and with no occupant there is nobody to ask for a swap.
    party.match.advertisement.slots[4].reservationProfileId = 777;
    Corvex::HandleSlotRequest(party, 101, 4, SrqSettings(-1, -1));
    EXPECT_EQ(party.Seating(), (std::vector<int64_t>{100, 101, 102, 103, -1}));
    EXPECT_TRUE(party.requests.empty());
    EXPECT_TRUE(party.slots.GetSwapRequests().IsEmpty());
}

TEST(SlotRequestsTest, AnswersSwapDropOrRefuseAndTellTheAsker)
{
    struct Case {
        const char* name;
        int32_t answer;
        int32_t requestId;
        bool sourceMoves; // ann leaves her slot before the answer comes
        std::vector<int64_t> seating;
        // Replies the asker should receive: a refusal or a failed swap still produces one, while
        // an unknown ID produces none.
        size_t replies;
        const char* logged;
    };
    // Starting from 100, 101, 102, 103, an accepted swap exchanges slots 1 and 3 and gives 100,
    // 103, 102, 101. In the last row ann stands in slot 4 through her own move, and the accepted
    // answer must change nothing more.
    const Case cases[] = {
        {"accepted", 1, 1, false, {100, 103, 102, 101, -1}, 1, "Swapping source = ann, target = cid"},
        {"refused", 0, 1, false, {100, 101, 102, 103, -1}, 1, "OnMMT_PlayerSwapSlotReply_To_Host: rejected request 1"},
        {"unknown request",
         1,
         9,
         false,
         {100, 101, 102, 103, -1},
         0,
         "OnMMT_PlayerSwapSlotReply_To_Host: no such request 9"},
        {"source has moved",
         1,
         1,
         true,
         {100, -1, 102, 103, 101},
         1,
         "Cant swap source = ann, target = cid - source has moved"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db::CaptureSink capture;
        SrqParty party;
        Corvex::HandleSlotRequest(party, 101, 3, SrqSettings(-1, 4));
        if (c.sourceMoves) {
            // Moving by a request of her own places her anew, which drops
            // her requests: put the stale one back as the answer finds it.
            const SlotManager::SwapRequest stale = party.slots.GetSwapRequests()[0];
            Corvex::HandleSlotRequest(party, 101, 4, SrqSettings(-1, -1));
            party.slots.AddSwapRequest(stale);
        }
        // Ann's own move already counted one change in the last row, so only the difference shows
        // what the answer did.
        const int32_t changesBefore = party.changes;
        // The request ID comes before the answer here, the reverse of their order in the table;
        // both are integers, so the compiler would not notice a mix-up.
        Corvex::HandleSwapSlotReply(party, c.requestId, c.answer, SrqSettings(-1, 9));
        EXPECT_EQ(party.Seating(), c.seating);
        EXPECT_TRUE(SrqLogged(capture, c.logged));
        // Failing here leaves the whole test, so the remaining rows would not run.
        ASSERT_EQ(party.replies.size(), c.replies);
        if (c.replies != 0) {
            EXPECT_EQ(party.replies[0].first, 1); // ann's station
            // The reply carries the answer as given, so the asker is sent 1 in the last row even
            // though the swap failed.
            EXPECT_EQ(party.replies[0].second.answer, c.answer);
            EXPECT_EQ(party.replies[0].second.request.swapRequestID, 1);
            EXPECT_EQ(party.replies[0].second.request.targetProfile.profileId, 103);
            EXPECT_EQ(party.replies[0].second.answerSettings.race, 9);
        }
        // The row is recognised by its name: renaming "accepted" would turn these expectations
        // around.
        const bool swapped = std::string(c.name) == "accepted";
        EXPECT_EQ(party.changes - changesBefore, swapped ? 1 : 0);
        if (swapped) {
            EXPECT_EQ(party.match.advertisement.slots[3].rankCondition, 4); // ann's asked race
            EXPECT_EQ(party.match.advertisement.slots[1].rankCondition, 9); // cid's answered race
        }
        // Once answered, the request is gone: a second answer finds nothing.
        if (c.requestId == 1 && !c.sourceMoves) {
            EXPECT_TRUE(party.slots.GetSwapRequests().IsEmpty());
        }
    }
}

TEST(SlotRequestsTest, ASwapIsRefusedWhenEitherSideChanged)
{
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas in the table can't capture anything and reach
        // the match through their argument.
        void (*change)(SrqParty&);
        const char* logged;
    };
    // The two "slot is invalid" messages name the player who would arrive, not the one seated
    // there: closing slot 3 stops ann, the source, and reserving slot 1 stops cid, the target.
    // Shrinking to two slots keeps source slot 1 but puts target slot 3 out of range.
    const Case cases[] = {
        {"target has moved",
         [](SrqParty& p) {
             // Cid now sits in slot 4 and slot 3 is empty, while the pending request still names
             // slot 3 as his.
             std::swap(p.match.advertisement.slots[3].occupant, p.match.advertisement.slots[4].occupant);
         },
         "target has moved"},
        {"target slot closed", [](SrqParty& p) { p.match.advertisement.slots[3].state = 1; },
         "sources slot is invalid"},
        {"source slot reserved for another",
         [](SrqParty& p) { p.match.advertisement.slots[1].reservationProfileId = 5; }, "targets slot is invalid"},
        {"slots shrank", [](SrqParty& p) { p.match.advertisement.slots.Resize(2, SlotInfo()); },
         "target slot out of range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db::CaptureSink capture;
        SrqParty party;
        Corvex::HandleSlotRequest(party, 101, 3, SrqSettings(-1, -1));
        c.change(party);
        // Taken after the change, so the comparison covers only what the refused swap might have
        // moved.
        const std::vector<int64_t> before = party.Seating();
        EXPECT_FALSE(Corvex::ProcessSwapRequest(party, 1, SlotSettings()));
        EXPECT_EQ(party.Seating(), before);
        EXPECT_TRUE(SrqLogged(capture, std::string("Cant swap source = ann, target = cid - ") + c.logged));
    }
    db::CaptureSink capture;
    SrqParty party;
    // This party has made no request, so no ID can be found.
    EXPECT_FALSE(Corvex::ProcessSwapRequest(party, 4, SlotSettings()));
    EXPECT_TRUE(SrqLogged(capture, "Cant process request = 4 - no such request"));
}

} // namespace
