// The party service over scripted session links: the answers for unknown
// sessions, the connection state, the host's edits of the match info and
// the per-frame step.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>

#include "corvex/internal/core/WorldwidePartyService.h"
#include "corvex/internal/core/tests/AccountServiceFixture.h"
#include "corvex/internal/core/tests/FakePartySessionLink.h"

namespace {

using Corvex::WorldwidePartyService;

class PartyServiceTest : public AccountTest::AccountServiceTest {
protected:
    void SetUp() override
    {
        AccountServiceTest::SetUp();
        PartyTest::InstallFakePartySessionLinks(Party(), scripts);
    }
    WorldwidePartyService& Party() { return manager->GetPartyService(); }

    std::map<int64_t, PartyTest::FakePartySessionScript> scripts;
};

TEST_F(PartyServiceTest, AnUnknownSessionAnswersNothing)
{
    WorldwidePartyService& party = Party();
    Corvex::MatchInfo match;
    Corvex::StationInfo station;
    EXPECT_EQ(party.GetMatchState(77), Corvex::MS_None);
    EXPECT_EQ(party.GetLocalStationID(77), -1);
    EXPECT_EQ(party.GetHostStationID(77), -1);
    EXPECT_FALSE(party.HasSession(77));
    EXPECT_FALSE(party.GetMatchInfo(77, match));
    EXPECT_FALSE(party.GetLocalStation(77, station));
    EXPECT_FALSE(party.IsHost(77));
    EXPECT_FALSE(party.IsConnected(77));
    EXPECT_TRUE(party.IsDisconnected(77));
    EXPECT_FALSE(party.IsJoinable(77));
    EXPECT_EQ(party.LeaveSessionInternal(77), -1);
}

} // namespace
