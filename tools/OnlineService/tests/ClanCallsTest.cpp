// The clan calls on the call handler itself (no sockets): each rank's
// rights as a walk through one clan's life, what the others are told, and
// the refusals: calls for another profile, another clan, or with texts
// that are not fit to keep.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Engine/TestSupport/TempFolder.h"
#include "corvex/internal/core/ClanEvents.h"
#include "corvex/internal/core/NotificationMessages.h"
#include "corvex/internal/service/worldwide/WorldwideLoginJobs.h"
#include "corvex/internal/service/worldwide/WorldwideNotifier.h"
#include "tools/OnlineService/CallHandler.h"
#include "tools/OnlineService/ClanCalls.h"
#include "tools/OnlineService/SqliteStore.h"
#include "tools/OnlineService/tests/InProcessCalls.h"
#include "tools/OnlineService/tests/OnlineTestClient.h"

namespace clancalls_test {
namespace {

using OnlineService::WebReply;
using onlinetest::Params;

// Each index picks the same person everywhere: in sessions, profiles and acked, in a step's told
// lists, and in the names given to the constructor. The order must stay alice, bob, carol in all
// of them.
constexpr size_t kAlice = 0, kBob = 1, kCarol = 2;

// Tests send requests through Call, read what others were told through Poll, and check what was
// really kept through ClanOf, which asks the store and not the handler. That way a reply that
// looks right but was not stored still fails.
class ClanCallsTest : public onlinetest::SignedInCallsTest {
protected:
    ClanCallsTest() : SignedInCallsTest("clancalls", {"alice", "bob", "carol"}) {}
    // Hides the inherited Call that takes a full path, so requests outside /game/clan/ go through
    // onlinetest::CallInProcess by name. params is a copy, so adding the session leaves the step
    // and case tables unchanged.
    WebReply Call(size_t who, const std::string& call, Params params)
    {
        params.emplace_back("sessionID", sessions[who]);
        return onlinetest::CallInProcess(*handler, "/game/clan/" + call, params);
    }
    std::string Id(size_t who) const { return std::to_string(profiles[who]); }
    // Gives -1 when the profile is in no clan. rank is optional and receives the stored rank,
    // where 0 is the leader, 1 an officer and 2 a plain member.
    int64_t ClanOf(size_t who, int32_t* rank = nullptr)
    {
        int64_t clan = -1;
        int32_t held = -1;
        std::string reason;
        EXPECT_TRUE(store.FindClanOfProfile(profiles[who], clan, held, reason)) << reason;
        if (rank != nullptr) *rank = held;
        return clan;
    }
    // The names of the notifications waiting for the session.
    std::vector<std::string> Poll(size_t who)
    {
        std::vector<std::string> out;
        // acked[who] remembers how far this session has read, so a second poll returns just the
        // news that came after the first.
        for (auto& [name, body] : onlinetest::PollInProcess(*handler, sessions[who], acked[who])) {
            out.push_back(name);
            // The names go back to the caller, but the bodies pile up in one list shared by all
            // sessions. A test that reads a body by index must clear that list first.
            bodies.push_back(std::move(body));
        }
        return out;
    }
    // Discards the names of what is waiting, so that the next Poll shows the effect of the next
    // call alone. The bodies are still added to the shared list.
    void PollAll()
    {
        for (size_t who = 0; who < 3; ++who) Poll(who);
    }

    std::vector<std::string> bodies; // of every notification polled, in order
    int32_t acked[3] = {0, 0, 0};
};

// One clan lives through the whole table, so each step relies on the ranks and members left by
// those before it. Moving or removing a step changes what the later ones should return.
TEST_F(ClanCallsTest, EachRankMayDoOnlyWhatItsRankAllows)
{
    const WebReply founded = Call(kAlice, "create", {{"name", "Tide"}, {"description", "d"}, {"categoryid", "2"}});
    ASSERT_EQ(Result(founded), 0) << log;
    Corvex::ClanCreateEvent::Info created;
    Corvex::JsonStream::ReadStream stream(founded.body.data(), uint32_t(founded.body.size()), true);
    ASSERT_TRUE(created.ReadJson(stream)) << founded.body;
    const int64_t clan = created.clan.clanID;
    ASSERT_NE(clan, -1);
    // Stops the test here if the founder is missing, since the next line reads the first member.
    ASSERT_EQ(created.clan.members.Count(), 1u);
    EXPECT_EQ(created.clan.members[0].rank, 0);
    // The calls take the clan's ID as text, under the name listid.
    const std::string list = std::to_string(clan);

    struct Step {
        const char* what;
        size_t caller;
        const char* call;
        Params params;
        // The codes belong to each call and have no shared meaning: too low a rank gives 4 from
        // invite, 3 from changeMemberRank and 2 from disband.
        int32_t result;
        // An empty inner list is a check too: that person must hear nothing. In each step the
        // caller's own list is empty, because the caller learns the outcome from the reply.
        std::vector<std::vector<std::string>> told; // what alice, bob and carol hear
    };
    // Bob goes from outsider to member (2) to officer (1), and carol from outsider to member and
    // out again. Most refusals come just before or after a step that succeeds, so rank is what
    // differs: bob's invite of carol gives 4 as a member and 0 once he is an officer. The invite
    // finds its target by ID, or by name when the ID is -1.
    const Step steps[] = {
        {"a member cannot be asked before being invited", kBob, "acceptInvite", {{"listid", list}}, 1, {{}, {}, {}}},
        {"the leader invites bob by his whole ID",
         kAlice,
         "invite",
         {{"targetprofileid", Id(kBob)}, {"targetprofilename", ""}, {"listid", list}},
         0,
         {{}, {"ClanInviteUpdateMessage"}, {}}},
        {"bob joins", kBob, "acceptInvite", {{"listid", list}}, 0, {{"ClanMemberUpdateMessage"}, {}, {}}},
        {"a member may not invite",
         kBob,
         "invite",
         {{"targetprofileid", "-1"}, {"targetprofilename", "carol"}, {"listid", list}},
         4,
         {{}, {}, {}}},
        {"a member may not rank",
         kBob,
         "changeMemberRank",
         {{"listid", list}, {"changedplayerid", Id(kAlice)}, {"newrank", "2"}},
         3,
         {{}, {}, {}}},
        {"the leader makes bob an officer",
         kAlice,
         "changeMemberRank",
         {{"listid", list}, {"changedplayerid", Id(kBob)}, {"newrank", "1"}},
         0,
         {{}, {"ClanMemberUpdateMessage"}, {}}},
        {"an officer invites carol by name",
         kBob,
         "invite",
         {{"targetprofileid", "-1"}, {"targetprofilename", "carol"}, {"listid", list}},
         0,
         {{}, {}, {"ClanInviteUpdateMessage"}}},
        {"carol joins",
         kCarol,
         "acceptInvite",
         {{"listid", list}},
         0,
         {{"ClanMemberUpdateMessage"}, {"ClanMemberUpdateMessage"}, {}}},
        {"an officer may not raise a member to his own rank",
         kBob,
         "changeMemberRank",
         {{"listid", list}, {"changedplayerid", Id(kCarol)}, {"newrank", "1"}},
         3,
         {{}, {}, {}}},
        {"an officer may not remove the leader",
         kBob,
         "kickMember",
         {{"listid", list}, {"kickprofileid", Id(kAlice)}},
         4,
         {{}, {}, {}}},
        {"an officer may not disband", kBob, "disband", {{"listid", list}}, 2, {{}, {}, {}}},
        {"the leader may not leave others behind", kAlice, "leave", {{"listid", list}}, 3, {{}, {}, {}}},
        {"clan text reaches the others",
         kCarol,
         "sendText",
         {{"message", "hi all"}, {"listid", list}},
         0,
         {{"ClanChatMessage"}, {"ClanChatMessage"}, {}}},
        {"an officer removes a member, who hears it too",
         kBob,
         "kickMember",
         {{"listid", list}, {"kickprofileid", Id(kCarol)}},
         0,
         {{"ClanMemberUpdateMessage"}, {}, {"ClanMemberUpdateMessage"}}},
        {"the removed one no longer speaks for the clan",
         kCarol,
         "sendText",
         {{"message", "x"}, {"listid", list}},
         1,
         {{}, {}, {}}},
        {"bob leaves", kBob, "leave", {{"listid", list}}, 0, {{"ClanMemberUpdateMessage"}, {}, {}}},
        {"the leader disbands", kAlice, "disband", {{"listid", list}}, 0, {{}, {}, {}}},
    };
    // Clears what founding the clan or signing in may have queued, which would otherwise be
    // counted against the first step.
    PollAll();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        EXPECT_EQ(Result(Call(step.caller, step.call, step.params)), step.result) << log;
        // All three are polled after every step, even those expected to hear nothing, so a stray
        // notice fails at the step that caused it and does not spill into the next.
        for (size_t who = 0; who < 3; ++who) EXPECT_EQ(Poll(who), step.told[who]) << who;
    }
    EXPECT_EQ(ClanOf(kAlice), -1);
    std::string reason;
    OnlineService::ClanRow gone;
    // Looking up a clan that is gone still succeeds; its absence shows in the row's ID of -1. A
    // false return would mean that the lookup itself failed.
    ASSERT_TRUE(store.FindClan(clan, gone, reason));
    EXPECT_EQ(gone.id, -1);
}

TEST_F(ClanCallsTest, TheInvitationAndTheJoinCarryWhatTheClientReads)
{
    const WebReply founded = Call(kAlice, "create", {{"name", "Tide"}});
    Corvex::ClanCreateEvent::Info created;
    Corvex::JsonStream::ReadStream stream(founded.body.data(), uint32_t(founded.body.size()), true);
    ASSERT_TRUE(created.ReadJson(stream)) << founded.body;
    const std::string list = std::to_string(created.clan.clanID);
    PollAll();
    // Must follow PollAll, which adds to this list. After it, bodies[0] is the invitation that bob
    // polls below.
    bodies.clear();
    ASSERT_EQ(Result(Call(kAlice, "invite", {{"targetprofileid", Id(kBob)}, {"listid", list}})), 0);
    ASSERT_EQ(Poll(kBob), std::vector<std::string>{"ClanInviteUpdateMessage"});
    Corvex::Notifications::ClanInviteUpdateMessage invite;
    Corvex::JsonStream::ReadStream inviteStream(bodies[0].data(), uint32_t(bodies[0].size()), true);
    ASSERT_TRUE(invite.ReadJson(inviteStream)) << bodies[0];
    // offerID holds the invited profile's ID, while the profile beside it is the one who invited.
    EXPECT_EQ(invite.offerID, profiles[kBob]);
    EXPECT_EQ(invite.profile.profileId, profiles[kAlice]);
    EXPECT_EQ(invite.clan.clanID, created.clan.clanID);

    const WebReply joined = Call(kBob, "acceptInvite", {{"listid", list}});
    Corvex::ClanAcceptOfferEvent::Info accepted;
    Corvex::JsonStream::ReadStream joinStream(joined.body.data(), uint32_t(joined.body.size()), true);
    ASSERT_TRUE(accepted.ReadJson(joinStream)) << joined.body;
    EXPECT_EQ(accepted.result, 0);
    EXPECT_EQ(accepted.profile.profileId, profiles[kBob]);
    // The joiner is listed after the founder, so bob is at index 1. The count is asserted first
    // because the next line reads that entry.
    ASSERT_EQ(accepted.clan.members.Count(), 2u);
    EXPECT_EQ(accepted.clan.members[1].rank, 2);
    int32_t rank = -1;
    // The reply has shown bob as a member; this confirms that the store holds the same clan and
    // rank.
    EXPECT_EQ(ClanOf(kBob, &rank), created.clan.clanID);
    EXPECT_EQ(rank, 2);
    // The offer is used up.
    EXPECT_EQ(Result(Call(kBob, "declineInvite", {{"listid", list}})), 1);
}

// Alice and bob each lead a clan of their own, so a refusal between them comes from the clan being
// another's and not from a low rank. Carol stays without one, so her bad names are judged as names
// and not refused with 3 for being in a clan already.
TEST_F(ClanCallsTest, CallsForAnotherProfileOrClanAndUnfitTextsAreRefused)
{
    ASSERT_EQ(Result(Call(kAlice, "create", {{"name", "Tide"}})), 0);
    ASSERT_EQ(Result(Call(kBob, "create", {{"name", "Reef"}})), 0);
    const int64_t tide = ClanOf(kAlice);
    const int64_t reef = ClanOf(kBob);
    struct Case {
        const char* what;
        size_t caller;
        const char* call;
        Params params;
        // Positive codes are the call's own answers. Negative ones refuse the request as a whole:
        // -403 when the session may not act for the profile, -400 when a needed parameter such as
        // listid is absent.
        int32_t result;
    };
    // Names are compared without regard to case, so TIDE collides with Tide and gives 1. Each case
    // is meant to be refused without changing anything, so unlike the steps of the walk above they
    // do not build on one another.
    const Case cases[] = {
        {"naming another profile as the caller",
         kAlice,
         "sendText",
         {{"profileID", Id(kBob)}, {"message", "x"}, {"listid", std::to_string(tide)}},
         -403},
        {"a name already taken, in another case", kCarol, "create", {{"name", "TIDE"}}, 1},
        {"a name too long", kCarol, "create", {{"name", std::string(65, 'a')}}, 2},
        {"a name with a control character", kCarol, "create", {{"name", "a\x01"}}, 2},
        {"a description too long", kCarol, "create", {{"name", "Kelp"}, {"description", std::string(300, 'd')}}, 4},
        {"founding while in a clan", kAlice, "create", {{"name", "Kelp"}}, 3},
        {"text to another clan", kAlice, "sendText", {{"message", "x"}, {"listid", std::to_string(reef)}}, 1},
        {"kicking in another clan",
         kAlice,
         "kickMember",
         {{"listid", std::to_string(reef)}, {"kickprofileid", Id(kBob)}},
         2},
        {"disbanding another clan", kAlice, "disband", {{"listid", std::to_string(reef)}}, 3},
        {"inviting into another clan",
         kAlice,
         "invite",
         {{"targetprofileid", Id(kCarol)}, {"listid", std::to_string(reef)}},
         5},
        {"inviting a profile in a clan",
         kAlice,
         "invite",
         {{"targetprofileid", Id(kBob)}, {"listid", std::to_string(tide)}},
         2},
        {"inviting nobody", kAlice, "invite", {{"targetprofileid", "-1"}, {"listid", std::to_string(tide)}}, 3},
        {"inviting oneself", kAlice, "invite", {{"targetprofileid", Id(kAlice)}, {"listid", std::to_string(tide)}}, 1},
        {"a text with a control character",
         kAlice,
         "sendText",
         {{"message", "a\x1b[2J"}, {"listid", std::to_string(tide)}},
         3},
        {"a text too long",
         kAlice,
         "sendText",
         {{"message", std::string(513, 'x')}, {"listid", std::to_string(tide)}},
         3},
        {"no clan named", kAlice, "leave", {}, -400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Result(Call(c.caller, c.call, c.params)), c.result) << log;
    }
    // Carol's refused foundings left her in no clan, and bob is still in his after alice tried to
    // remove him and disband it.
    EXPECT_EQ(ClanOf(kCarol), -1);
    EXPECT_EQ(ClanOf(kBob), reef);
    // The offers one profile holds are bounded.
    std::string reason;
    std::vector<int64_t> offering;
    // Fills carol's offers to the limit by writing to the store directly. Each offer needs a
    // different clan, because a second one from the same clan renews the first and does not add to
    // the count.
    for (size_t i = 0; i < OnlineService::ClanCalls::kMaxOffersHeld; ++i) {
        const int64_t founder = onlinetest::AddTestAccount(store, "founder" + std::to_string(i));
        OnlineService::ClanRow made;
        made.name = "Clan" + std::to_string(i);
        bool taken = false;
        ASSERT_TRUE(store.CreateClan(made, founder, taken, reason)) << reason;
        // CreateClan has filled in made.id by now. The offer names the clan, then the invited
        // profile, then the one who invites.
        ASSERT_TRUE(store.SetClanOffer({made.id, profiles[kCarol], founder}, reason)) << reason;
        offering.push_back(made.id);
    }
    const Params inviteCarol = {{"targetprofileid", Id(kCarol)}, {"listid", std::to_string(tide)}};
    EXPECT_EQ(Result(Call(kAlice, "invite", inviteCarol)), 6);
    // Declining one offer frees one place: the count goes from the limit to one below it, and
    // alice's next invitation brings it back to the limit. Her repeat still gives 0 there, so a
    // renewal is not held against the limit.
    ASSERT_EQ(Result(Call(kCarol, "declineInvite", {{"listid", std::to_string(offering[0])}})), 0);
    EXPECT_EQ(Result(Call(kAlice, "invite", inviteCarol)), 0);
    EXPECT_EQ(Result(Call(kAlice, "invite", inviteCarol)), 0); // renewing the same offer
    // Without a selected profile nothing is done.
    ASSERT_EQ(
        onlinetest::CallInProcess(*handler, "/game/login/deselectProfile", {{"sessionID", sessions[kCarol]}}).status,
        200u);
    // Carol is in no clan and the name Kelp was never taken, so the lack of a selected profile is
    // what refuses her.
    EXPECT_EQ(Result(Call(kCarol, "create", {{"name", "Kelp"}})), -403);
}

// A profile selected anew finds its friends, its clan and the offers it
// holds in the selection's reply, so that news that came before the
// selection is not lost to an empty list.
TEST_F(ClanCallsTest, TheSelectionCarriesTheFriendsTheClanAndTheOffers)
{
    // Sets up three different situations: alice leads, carol has joined, and bob only holds an
    // offer. Carol has to be invited before she can accept.
    ASSERT_EQ(Result(Call(kAlice, "create", {{"name", "Tide"}})), 0);
    const int64_t tide = ClanOf(kAlice);
    ASSERT_EQ(Result(Call(kAlice, "invite", {{"targetprofileid", Id(kCarol)}, {"listid", std::to_string(tide)}})), 0);
    ASSERT_EQ(Result(Call(kCarol, "acceptInvite", {{"listid", std::to_string(tide)}})), 0);
    ASSERT_EQ(Result(Call(kAlice, "invite", {{"targetprofileid", Id(kBob)}, {"listid", std::to_string(tide)}})), 0);
    // by is the name of the parameter that carries the target, since addfriend is given a name
    // here and acceptFriend an ID. The replies are not looked at; the friends lists below show
    // whether both calls worked.
    auto relate = [&](size_t who, const char* call, const std::string& target, const char* by) {
        return onlinetest::CallInProcess(*handler, std::string("/game/relationship/") + call,
                                         {{"sessionID", sessions[who]}, {by, target}});
    };
    relate(kBob, "addfriend", "alice", "targetProfileName");
    relate(kAlice, "acceptFriend", Id(kBob), "targetProfileID");

    struct Want {
        size_t who;
        std::vector<int64_t> friends;
        int64_t clan;
        size_t members;
        std::vector<int64_t> offers;
    };
    // Bob's offer must not pass for membership: he has clan -1 and no members, but tide among his
    // offers. Carol accepted hers, so she has the clan with two members and no offer left.
    const Want wants[] = {
        {kAlice, {profiles[kBob]}, tide, 2, {}}, {kBob, {profiles[kAlice]}, -1, 0, {tide}}, {kCarol, {}, tide, 2, {}}};
    // Must follow the order of the indices, because the profile is selected by this name and
    // checked against the ID at the same index.
    const char* names[] = {"alice", "bob", "carol"};
    for (const Want& want : wants) {
        SCOPED_TRACE(names[want.who]);
        const WebReply reply =
            onlinetest::CallInProcess(*handler, "/game/login/selectProfile",
                                      {{"sessionID", sessions[want.who]}, {"profilename", names[want.who]}});
        Corvex::SelectProfileReply read;
        Corvex::JsonStream::ReadStream stream(reply.body.data(), uint32_t(reply.body.size()), true);
        ASSERT_TRUE(read.ReadJson(stream)) << reply.body;
        std::vector<int64_t> friends;
        for (const Corvex::ProfileInfo& profile : read.relationships.friends) friends.push_back(profile.profileId);
        // Comparing whole lists catches an extra friend as well as a missing one.
        EXPECT_EQ(friends, want.friends);
        EXPECT_EQ(read.clan.clanID, want.clan);
        EXPECT_EQ(read.clan.members.Count(), want.members);
        std::vector<int64_t> offers;
        for (const Corvex::ClanOfferInfo& offer : read.clanOffers) {
            offers.push_back(offer.clan.clanID);
            EXPECT_EQ(offer.recipientID, profiles[want.who]);
            EXPECT_EQ(offer.sender.profileId, profiles[kAlice]);
        }
        // The checks inside the loop do not run for an empty list, so this comparison is what
        // catches an offer that is missing.
        EXPECT_EQ(offers, want.offers);
    }
}

} // namespace
} // namespace clancalls_test
