// Four stations over an in-process hub: joiners send their join data to
// the host, which decides, seats and reserves; slot requests, swap
// requests, answers and replies travel as match-message bodies; a station
// leaves and its slot is freed.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <vector>

#include "corvex/internal/core/JoinCustomData.h"
#include "corvex/internal/core/MatchMessages.h"
#include "corvex/internal/core/SlotRequests.h"
#include "corvex/internal/core/tests/SlotSessionFixture.h"

namespace {

using Corvex::JoinCustomData;
using Corvex::MatchMessage;
using Corvex::PartySessionReason;
using Corvex::SlotManager;
using Corvex::SlotSettings;
using Corvex::WideString;

constexpr uint8_t kHubHostPeer = 0;

// The host of the hub's match: its seating, its slot manager and the
// bodies it sent to each station.
class HubHost final : public Corvex::SlotRequestParty, public Corvex::JoinCheck {
public:
    HubHost()
    {
        seating.match.advertisement.matchId = 900;
        seating.match.password = WideString(u"pw");
        seating.match.advertisement.slots = SlotTest::MakeSlots({{0}, {1}, {0}, {1}});
        seating.hostStationId = kHubHostPeer;
        seating.AddPlayer(kHubHostPeer, 100);
        seating.profiles[100] = u"host";
        slots.UpdateSlotInfo(seating);
    }

    // --- SlotRequestParty
    Corvex::SlotSession& Session() override { return seating; }
    SlotManager& Slots() override { return slots; }
    int32_t NextSwapRequestID() override { return ++counter; }
    void DeliverSwapRequest(int64_t stationId, const SlotManager::SwapRequest& request) override
    {
        MatchMessage message;
        ASSERT_TRUE(message.WriteSwapRequest(request));
        outbox[stationId].push_back(message);
    }
    void DeliverSwapReply(int64_t stationId, const Corvex::PartySwapSlotReplyEvent::Info& reply) override
    {
        MatchMessage message;
        ASSERT_TRUE(message.WriteSwapReply(reply));
        outbox[stationId].push_back(message);
    }
    void MatchInfoChanged() override { ++changes; }

    // --- JoinCheck
    bool CanPlaceReservations(const NetworkArray<Corvex::SlotReservationInfo>& reservations) override
    {
        return slots.CanPlaceReservations(seating, reservations);
    }
    bool HoldsSlot(int64_t profileId) override
    {
        for (int64_t seated : seating.Occupants()) {
            if (seated == profileId) return true;
        }
        return false;
    }
    bool IsIgnored(int64_t) override { return false; }

    // A peer asks to join with `bytes`; admitted stations are seated.
    bool Join(uint8_t peerId, const NetworkArray<uint8_t>& bytes, PartySessionReason& refusal)
    {
        JoinCustomData join;
        if (!join.FromBytes(bytes)) {
            Corvex::SetJoinRefusal(refusal, Corvex::kJoinCorruptData);
            return false;
        }
        Corvex::JoinMatchFacts facts;
        facts.password = &seating.match.password;
        NetworkArray<int64_t> local;
        local.PushBack(100);
        if (!Corvex::ValidateJoin(join, false, true, facts, *this, local, Corvex::JoinCacheTargets(), refusal))
            return false;
        for (Corvex::PlayerInfo& player : join.station.players) {
            player.stationId = peerId;
            Corvex::PlayerInfo& added = seating.AddPlayer(peerId, player.profile.profileId);
            added = player;
            seating.profiles[player.profile.profileId] = std::u16string(player.profile.alias.c_str());
        }
        slots.ReserveSlots(seating, join.station.players[0].profile.profileId, join.reservations);
        slots.UpdateSlotInfo(seating);
        return true;
    }
    void Leave(uint8_t peerId)
    {
        NetworkArray<Corvex::StationInfo>& stations = seating.match.stations;
        for (uint32_t i = 0; i < stations.Count(); ++i) {
            if (stations[i].stationId == peerId) stations.Erase(stations.begin() + i, stations.begin() + i + 1);
        }
        slots.UpdateSlotInfo(seating);
    }
    // A request body from a station; a station speaks only for its own
    // players (the receive path's check).
    void Receive(uint8_t peerId, const MatchMessage& message)
    {
        if (message.GetKind() == Corvex::MMT_PlayerSlotRequest_To_Host) {
            Corvex::PlayerSlotRequest request;
            ASSERT_TRUE(message.ReadSlotRequest(request));
            const Corvex::PlayerInfo* player = seating.Player(request.profileID);
            if (player == nullptr || player->stationId != peerId) return;
            Corvex::HandleSlotRequest(*this, request.profileID, request.slotIndex, request.settings);
        } else if (message.GetKind() == Corvex::MMT_PlayerSwapSlotReply_To_Host) {
            Corvex::SwapSlotAnswer answer;
            ASSERT_TRUE(message.ReadSwapAnswer(answer));
            Corvex::HandleSwapSlotReply(*this, static_cast<int32_t>(answer.requestID), answer.answer, answer.settings);
        }
    }

    SlotTest::FakeSlotSession seating;
    SlotManager slots;
    int32_t counter = 0;
    int32_t changes = 0;
    std::map<int64_t, std::vector<MatchMessage>> outbox; // by station
};

NetworkArray<uint8_t> HubJoinData(uint8_t peerId, int64_t profileId, const char16_t* alias, const char16_t* password)
{
    Corvex::JoinBuildInput input;
    input.localPeerId = peerId;
    input.stationName = WideString(u"box");
    input.password = WideString(password);
    input.profile.profileId = profileId;
    input.profile.alias = WideString(alias);
    JoinCustomData data;
    Corvex::FillJoinCustomData(input, data);
    NetworkArray<uint8_t> bytes;
    EXPECT_TRUE(data.ToBytes(bytes));
    return bytes;
}

TEST(StationHubTest, FourStationsJoinSwapAndLeave)
{
    HubHost host;
    PartySessionReason refusal;
    ASSERT_TRUE(host.Join(1, HubJoinData(1, 101, u"ann", u"pw"), refusal));
    ASSERT_TRUE(host.Join(2, HubJoinData(2, 102, u"bob", u"pw"), refusal));
    ASSERT_TRUE(host.Join(3, HubJoinData(3, 103, u"cid", u"pw"), refusal));
    // Teams balanced in join order: host and bob on team 0, ann and cid on 1.
    EXPECT_EQ(host.seating.Occupants(), (std::vector<int64_t>{100, 101, 102, 103}));

    // Refused: a wrong password, a second station claiming a seated
    // profile, and data that does not decode.
    struct Refused {
        const char* name;
        NetworkArray<uint8_t> bytes;
        int32_t code;
    };
    NetworkArray<uint8_t> cut = HubJoinData(4, 104, u"dan", u"pw");
    cut.Resize(cut.Count() - 1, 0);
    const Refused refused[] = {
        {"wrong password", HubJoinData(4, 104, u"dan", u"guess"), 100},
        {"a seated profile", HubJoinData(4, 102, u"bob", u"pw"), 110},
        {"cut short", cut, 113},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.name);
        EXPECT_FALSE(host.Join(4, r.bytes, refusal));
        EXPECT_EQ(refusal.code, r.code);
        EXPECT_EQ(host.seating.match.stations.Count(), 4u);
    }

    // Ann asks for cid's slot: cid's station is asked, nobody moves yet.
    MatchMessage ask;
    SlotSettings race;
    race.race = 5;
    ASSERT_TRUE(ask.WriteSlotRequest(101, 3, race));
    host.Receive(1, ask);
    EXPECT_EQ(host.seating.Occupants(), (std::vector<int64_t>{100, 101, 102, 103}));
    ASSERT_EQ(host.outbox[3].size(), 1u);
    Corvex::PartySwapSlotRequestEvent::Info asked;
    ASSERT_TRUE(host.outbox[3][0].ReadSwapRequest(asked));
    EXPECT_EQ(asked.sourceProfile.profileId, 101);
    EXPECT_EQ(asked.targetSlot, 3);

    // Bob cannot ask on ann's behalf.
    MatchMessage forged;
    ASSERT_TRUE(forged.WriteSlotRequest(101, 2, SlotSettings()));
    host.Receive(2, forged);
    EXPECT_EQ(host.seating.Occupants(), (std::vector<int64_t>{100, 101, 102, 103}));

    // Cid accepts: the two change places, and ann hears the answer.
    MatchMessage accept;
    ASSERT_TRUE(accept.WriteSwapAnswer(static_cast<uint32_t>(asked.swapRequestID), 1, SlotSettings()));
    host.Receive(3, accept);
    EXPECT_EQ(host.seating.Occupants(), (std::vector<int64_t>{100, 103, 102, 101}));
    EXPECT_EQ(host.seating.Slots()[3].rankCondition, 5);
    ASSERT_EQ(host.outbox[1].size(), 1u);
    Corvex::PartySwapSlotReplyEvent::Info reply;
    ASSERT_TRUE(host.outbox[1][0].ReadSwapReply(reply));
    EXPECT_EQ(reply.answer, 1);
    EXPECT_EQ(reply.request.swapRequestID, asked.swapRequestID);

    // The same answer again finds the request gone.
    host.Receive(3, accept);
    EXPECT_EQ(host.seating.Occupants(), (std::vector<int64_t>{100, 103, 102, 101}));
    EXPECT_EQ(host.outbox[1].size(), 1u);

    // Bob leaves: his slot is free again, the others stay, and a newcomer
    // takes the freed place.
    host.Leave(2);
    EXPECT_EQ(host.seating.Occupants(), (std::vector<int64_t>{100, 103, -1, 101}));
    ASSERT_TRUE(host.Join(4, HubJoinData(4, 104, u"dan", u"pw"), refusal));
    EXPECT_EQ(host.seating.Occupants(), (std::vector<int64_t>{100, 103, 104, 101}));
}

} // namespace
