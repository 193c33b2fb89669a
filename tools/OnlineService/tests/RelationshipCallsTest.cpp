// The relationship calls on the call handler itself (no sockets): each
// transition of a pair of profiles through requests, acceptances,
// refusals, ignores and clears, what the other side is told, and the
// refusal of a call that names a profile other than the caller's.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Engine/TestSupport/TempFolder.h"
#include "corvex/internal/core/NotificationMessages.h"
#include "corvex/internal/core/RelationshipEvents.h"
#include "corvex/internal/core/ReplyRecords.h"
#include "corvex/internal/service/worldwide/WorldwideNotifier.h"
#include "tools/OnlineService/CallHandler.h"
#include "tools/OnlineService/SqliteStore.h"
#include "tools/OnlineService/tests/InProcessCalls.h"
#include "tools/OnlineService/tests/OnlineTestClient.h"

namespace relationshipcalls_test {
namespace {

using OnlineService::WebReply;
using onlinetest::Params;

// Drives the call handler with three signed-in profiles and checks every outcome from two sides:
// the relationship rows read straight from the store, and the notifications waiting in the other
// session's poll. Index 0, 1 and 2 mean alice, bob and carol in the session, profile and poll
// arrays alike. A relationship is two directed rows, so a pair is always looked up as owner and
// other. The tests build their state through earlier calls, and a poll only proves something about
// the last call if the messages of the earlier ones were drained first.
constexpr int32_t kNone = 0, kIgnored = 1, kFriend = 3, kReceived = 4, kSent = 5;

// The order of the three names fixes the indices used throughout: sessions[1] and profiles[1] both
// belong to bob. Reordering the names would silently change what the tables below mean.
class RelationshipCallsTest : public onlinetest::SignedInCallsTest {
protected:
    RelationshipCallsTest() : SignedInCallsTest("relationshipcalls", {"alice", "bob", "carol"}) {}
    // Reads one direction only. After alice asks bob, Relation(alice, bob) is 5 and Relation(bob,
    // alice) is 4, so a test of a pair needs both look-ups.
    int32_t Relation(int64_t owner, int64_t other)
    {
        // Starts at a number that is none of the constants, so a look-up that leaves it unwritten
        // cannot pass for kNone, which is 0.
        int32_t type = -1;
        std::string reason;
        EXPECT_TRUE(store.FindRelationship(owner, other, type, reason)) << reason;
        return type;
    }
    // The notifications waiting in the session's poll: name and body.
    std::vector<std::pair<std::string, std::string>> Poll(size_t who)
    {
        // Each session has its own counter, so polling bob does not move alice's place in her
        // notifications.
        return onlinetest::PollInProcess(*handler, sessions[who], acked[who]);
    }

    int32_t acked[3] = {0, 0, 0}; // the last notification each poll took
};

// One table walks the pair of alice and bob through its states. After each call it checks the
// result, both stored directions, and what the profile that did not call has been told.
TEST_F(RelationshipCallsTest, EachTransitionChangesBothSidesAndTellsTheOther)
{
    struct Step {
        const char* what;
        size_t caller; // 0 alice, 1 bob
        const char* call;
        // 0 means the call took effect. 2 means the pair's present state does not allow it, and
        // such a row repeats the relations of the row before it.
        int32_t result;
        int32_t aliceToBob;
        int32_t bobToAlice;
        const char* told; // what the other one hears, "" for nothing
    };
    // The rows depend on their order, as each starts from the state the former left. For example,
    // "bob accepts" gives 3 and 3 only because "alice asks again" left 5 and 4. A row put in the
    // middle must leave the state the next one expects.
    const Step steps[] = {
        {"alice asks bob", 0, "addfriend", 0, kSent, kReceived, "FriendRequestMessage"},
        {"bob declines", 1, "rejectRequest", 0, kNone, kNone, "FriendRejectMessage"},
        {"declining again: no request", 1, "rejectRequest", 2, kNone, kNone, ""},
        {"accepting without a request", 1, "acceptFriend", 2, kNone, kNone, ""},
        {"alice asks again", 0, "addfriend", 0, kSent, kReceived, "FriendRequestMessage"},
        {"alice cannot accept her own request", 0, "acceptFriend", 2, kSent, kReceived, ""},
        {"bob accepts", 1, "acceptFriend", 0, kFriend, kFriend, "FriendAcceptMessage"},
        {"a friend cannot be asked", 0, "addfriend", 2, kFriend, kFriend, ""},
        {"alice clears bob", 0, "clearRelationship", 0, kNone, kNone, "FriendClearMessage"},
        {"bob ignores alice", 1, "ignore", 0, kNone, kIgnored, "IgnoreMessage"},
        {"an ignoring profile cannot be asked", 0, "addfriend", 2, kNone, kIgnored, ""},
        {"bob clears his ignore", 1, "clearRelationship", 0, kNone, kNone, "FriendClearMessage"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // Only callers 0 and 1 occur, so the subtraction picks the other one of the pair: 1 - 0 is
        // bob, 1 - 1 is alice. Carol cannot take part in this table.
        const size_t other = 1 - step.caller;
        const std::string call = step.call;
        Params params = {{"sessionID", sessions[step.caller]}};
        // Asking and ignoring name the target by profile name, while declining, accepting and
        // clearing name it by ID. A new call in the table has to be put on the right side of this
        // choice.
        if (call == "addfriend" || call == "ignore") {
            params.emplace_back("targetProfileName", other == 0 ? "alice" : "bob");
        } else {
            params.emplace_back("targetProfileID", std::to_string(profiles[other]));
        }
        // Without this, a message from an earlier row would be counted against this one, and the
        // check for exactly one message would fail.
        Poll(other); // empties what was told before
        EXPECT_EQ(Result(Call("/game/relationship/" + call, params)), step.result) << log;
        EXPECT_EQ(Relation(profiles[0], profiles[1]), step.aliceToBob);
        // The two directions differ while a request or an ignore stands. When bob ignores alice
        // his row is 1 and hers stays 0, so only he holds the ignore.
        EXPECT_EQ(Relation(profiles[1], profiles[0]), step.bobToAlice);
        const auto told = Poll(other);
        // A refused call must stay silent as well as change nothing, so an empty name demands an
        // empty poll.
        if (std::string(step.told).empty()) {
            EXPECT_TRUE(told.empty());
        } else {
            // An assertion that ends the test, since told[0] below would be read out of range on
            // an empty list.
            ASSERT_EQ(told.size(), 1u);
            EXPECT_EQ(told[0].first, step.told);
            // The body names the caller, as the client reads it.
            Corvex::Notifications::FriendRequestMessage read;
            Corvex::JsonStream::ReadStream stream(told[0].second.data(), uint32_t(told[0].second.size()), true);
            // Only the acceptance is read with its own record, because it also carries the
            // accepting profile's presence. The request, refusal, ignore and clear messages are
            // all read with the request's record, of which just the profile is checked.
            if (call == "acceptFriend") {
                Corvex::Notifications::FriendAcceptMessage accepted;
                ASSERT_TRUE(accepted.ReadJson(stream)) << told[0].second;
                EXPECT_EQ(accepted.profile.profileId, profiles[step.caller]);
                // Bob has set no presence in this test, so 1 is what a signed-in profile shows by
                // default.
                EXPECT_EQ(accepted.presenceID, 1);
            } else {
                ASSERT_TRUE(read.ReadJson(stream)) << told[0].second;
                EXPECT_EQ(read.profile.profileId, profiles[step.caller]);
            }
        }
    }
}

// Sets up one friendship, one ignore and one open request among the three profiles, then reads
// each profile's lists with the client's own reader and compares the IDs in them.
TEST_F(RelationshipCallsTest, TheListsComeAsTheClientReadsThem)
{
    Call("/game/relationship/addfriend", {{"sessionID", sessions[0]}, {"targetProfileName", "bob"}});
    Call("/game/relationship/acceptFriend",
         {{"sessionID", sessions[1]}, {"targetProfileID", std::to_string(profiles[0])}});
    // Carol is given no sign of this in her own lists: her expected row below holds only the
    // request she sends to bob.
    Call("/game/relationship/ignore", {{"sessionID", sessions[0]}, {"targetProfileName", "carol"}});
    Call("/game/relationship/addfriend", {{"sessionID", sessions[2]}, {"targetProfileName", "bob"}});

    struct Want {
        size_t who;
        std::vector<int64_t> friends, ignored, received, sent;
    };
    // The same link appears under a different list on each side. Carol's request is in bob's
    // received list as profiles[2] and in carol's sent list as profiles[1], while alice and bob
    // each have the other as a friend.
    const Want wants[] = {{0, {profiles[1]}, {profiles[2]}, {}, {}},
                          {1, {profiles[0]}, {}, {profiles[2]}, {}},
                          {2, {}, {}, {}, {profiles[1]}}};
    for (const Want& want : wants) {
        SCOPED_TRACE(want.who);
        const WebReply reply = Call("/game/relationship/getRelationships", {{"sessionID", sessions[want.who]}});
        Corvex::GetRelationshipEvent::Info info;
        Corvex::JsonStream::ReadStream stream(reply.body.data(), uint32_t(reply.body.size()), true);
        ASSERT_TRUE(info.ReadJson(stream)) << reply.body;
        EXPECT_EQ(info.result, 0);
        // Reduces a list of profiles to its IDs in reply order. The comparisons depend on that
        // order, which does not matter here since no expected list has more than one entry.
        auto ids = [](const NetworkArray<Corvex::ProfileInfo>& list) {
            std::vector<int64_t> out;
            for (const Corvex::ProfileInfo& profile : list) out.push_back(profile.profileId);
            return out;
        };
        EXPECT_EQ(ids(info.friends), want.friends);
        EXPECT_EQ(ids(info.ignored), want.ignored);
        EXPECT_EQ(ids(info.requestsReceived), want.received);
        EXPECT_EQ(ids(info.requestsSent), want.sent);
        EXPECT_TRUE(info.recentPlayers.IsEmpty());
    }
}

// Bob has a friend in alice and an unanswered request from carol. His presence change must show up
// in alice's poll and in her friend list, and not in carol's poll.
TEST_F(RelationshipCallsTest, APresenceChangeReachesFriendsOnly)
{
    Call("/game/relationship/addfriend", {{"sessionID", sessions[0]}, {"targetProfileName", "bob"}});
    Call("/game/relationship/acceptFriend",
         {{"sessionID", sessions[1]}, {"targetProfileID", std::to_string(profiles[0])}});
    Call("/game/relationship/addfriend", {{"sessionID", sessions[2]}, {"targetProfileName", "bob"}});
    // The setup itself sends messages, such as the acceptance to alice. They are taken out here so
    // that the single message expected below can only be the presence change.
    for (size_t who = 0; who < 3; ++who) Poll(who);

    EXPECT_EQ(Result(Call("/game/relationship/setPresence",
                          {{"sessionID", sessions[1]}, {"presenceType_id", "2"}, {"discoveredFriend", "0"}})),
              0);
    const auto told = Poll(0);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].first, "PresenceMessage");
    Corvex::Notifications::PresenceMessage read;
    Corvex::JsonStream::ReadStream stream(told[0].second.data(), uint32_t(told[0].second.size()), true);
    ASSERT_TRUE(read.ReadJson(stream)) << told[0].second;
    EXPECT_EQ(read.profile.profileId, profiles[1]);
    EXPECT_EQ(read.presenceID, 2);
    EXPECT_TRUE(Poll(2).empty()); // carol only asked

    // The new presence has to be stored as well as pushed: a friend who fetches the lists later
    // must see status 2 too.
    const WebReply lists = Call("/game/relationship/getRelationships", {{"sessionID", sessions[0]}});
    Corvex::GetRelationshipEvent::Info info;
    Corvex::JsonStream::ReadStream listStream(lists.body.data(), uint32_t(lists.body.size()), true);
    ASSERT_TRUE(info.ReadJson(listStream)) << lists.body;
    ASSERT_EQ(info.friends.Count(), 1u);
    EXPECT_EQ(info.friends[0].status, 2);

    // A type that is not a number is answered with -400, in contrast to the 2 of a call that is
    // well formed but not allowed.
    EXPECT_EQ(Result(Call("/game/relationship/setPresence", {{"sessionID", sessions[1]}, {"presenceType_id", "x"}})),
              -400);
    for (const char* path : {"/game/relationship/setPresenceContext", "/game/relationship/setPresenceProperty"}) {
        SCOPED_TRACE(path);
        // Both paths get the same parameters, the context pair for one and the property for the
        // other, so each call also carries a parameter meant for its neighbour and still succeeds.
        EXPECT_EQ(Result(Call(path, {{"sessionID", sessions[1]},
                                     {"contextID", "1"},
                                     {"contextvalueID", "4"},
                                     {"presencepropertyID", "1"}})),
                  0);
    }
}

// Bob sets a type, contexts and properties, and the exact status replies show who sees them. Then
// the bound on values, a malformed look-up and the end of the session are tried in turn.
TEST_F(RelationshipCallsTest, PresenceValuesAreKeptWhileTheSessionLastsAndShownToFriendsOnly)
{
    Call("/game/relationship/addfriend", {{"sessionID", sessions[0]}, {"targetProfileName", "bob"}});
    Call("/game/relationship/acceptFriend",
         {{"sessionID", sessions[1]}, {"targetProfileID", std::to_string(profiles[0])}});
    Call("/game/relationship/setPresence", {{"sessionID", sessions[1]}, {"presenceType_id", "3"}});
    // Contexts are keyed by ID, so setting 7 to 4 and then to 5 must leave the single pair [7,5].
    // Negative IDs are allowed. The last two rows are refused and must leave no trace, which the
    // exact reply further down proves. 4294967296 is 2 to the power 32, one more than 32 bits can
    // hold.
    const struct {
        const char* what;
        const char* path;
        Params params;
        int32_t result;
    } sets[] = {
        {"a context", "/game/relationship/setPresenceContext", {{"contextID", "7"}, {"contextvalueID", "4"}}, 0},
        {"the context changed",
         "/game/relationship/setPresenceContext",
         {{"contextID", "7"}, {"contextvalueID", "5"}},
         0},
        {"a second context",
         "/game/relationship/setPresenceContext",
         {{"contextID", "-2"}, {"contextvalueID", "1"}},
         0},
        {"a property", "/game/relationship/setPresenceProperty", {{"presencepropertyID", "9"}}, 0},
        {"no value", "/game/relationship/setPresenceContext", {{"contextID", "7"}}, -400},
        {"a value past 32 bits",
         "/game/relationship/setPresenceProperty",
         {{"presencepropertyID", "4294967296"}},
         -400},
    };
    for (const auto& set : sets) {
        SCOPED_TRACE(set.what);
        Params params = set.params;
        // The rows leave the session out, as it is only known at run time, and each call adds it
        // to its own copy.
        params.insert(params.begin(), {"sessionID", sessions[1]});
        EXPECT_EQ(Result(Call(set.path, params)), set.result);
    }
    const std::string bob = std::to_string(profiles[1]);
    const std::string asked = "[" + bob + "," + std::to_string(profiles[2]) + ",999999]";
    // A friend sees bob's type and values; carol, no friend, only that he
    // is online; nobody is behind 999999.
    const std::string carolShown = "[" + std::to_string(profiles[2]) + ",1,1,[],[]]";
    // Each entry holds the profile ID, whether it is online, its presence type, its contexts as
    // pairs and its properties. Context -2 stands before 7 although it was set later, and the
    // entries follow the order of the IDs asked for, with an unknown ID answered by zeros and
    // empty lists.
    EXPECT_EQ(Call("/game/relationship/getUserStatus", {{"sessionID", sessions[0]}, {"profileIDs", asked}}).body,
              "[0,[[" + bob + ",1,3,[[-2,1],[7,5]],[9]]," + carolShown + ",[999999,0,0,[],[]]]]");
    // The same bob seen by carol has type 1 in place of 3 and no values, although her request to
    // him was never sent.
    EXPECT_EQ(
        Call("/game/relationship/getUserStatus", {{"sessionID", sessions[2]}, {"profileIDs", "[" + bob + "]"}}).body,
        "[0,[[" + bob + ",1,1,[],[]]]]");
    // Bounded: 32 values a profile, 64 profiles a look-up.
    for (int i = 0; i < 31; ++i) { // 32 with property 9
        Call("/game/relationship/setPresenceProperty",
             {{"sessionID", sessions[1]}, {"presencepropertyID", std::to_string(100 + i)}});
    }
    // Setting a held value again adds nothing, so it must succeed even with the properties at
    // their bound.
    EXPECT_EQ(Result(Call("/game/relationship/setPresenceProperty",
                          {{"sessionID", sessions[1]}, {"presencepropertyID", "9"}})),
              0); // already held
    EXPECT_EQ(Result(Call("/game/relationship/setPresenceProperty",
                          {{"sessionID", sessions[1]}, {"presencepropertyID", "500"}})),
              2);
    std::string many = "[1";
    for (int i = 0; i < 64; ++i) many += ",1";
    EXPECT_EQ(Result(Call("/game/relationship/getUserStatus", {{"sessionID", sessions[0]}, {"profileIDs", many}})),
              -400);
    // One bad element refuses the whole look-up; the valid ID 1 is not answered on its own.
    EXPECT_EQ(Result(Call("/game/relationship/getUserStatus", {{"sessionID", sessions[0]}, {"profileIDs", "[1,x]"}})),
              -400);
    // The values go with bob's session: after a new login he shows none.
    EXPECT_EQ(Call("/game/login/logout", {{"sessionID", sessions[1]}}).status, 200u);
    // Alice is still his friend, but with no session left bob shows as offline with type 0 and
    // empty lists.
    EXPECT_EQ(
        Call("/game/relationship/getUserStatus", {{"sessionID", sessions[0]}, {"profileIDs", "[" + bob + "]"}}).body,
        "[0,[[" + bob + ",0,0,[],[]]]]");
    // Replaces the ended session's ID, so that index 1 again names a live session.
    sessions[1] = SignIn("bob");
    const std::string shown =
        Call("/game/relationship/getUserStatus", {{"sessionID", sessions[0]}, {"profileIDs", "[" + bob + "]"}}).body;
    EXPECT_EQ(shown.find("[7,5]"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("[9"), std::string::npos) << shown;
}

// The caller is taken from the session. A profileID parameter can only confirm it, and a call
// whose session has no selected profile is refused.
TEST_F(RelationshipCallsTest, CallsActOnlyForTheCallersOwnProfile)
{
    struct Case {
        const char* what;
        Params params;
        int32_t result;
    };
    const std::string bob = std::to_string(profiles[1]);
    const std::string alice = std::to_string(profiles[0]);
    // Codes by cause: -403 when the named sender is not the caller's profile or cannot be read, 1
    // when the target is unknown or the caller itself, -401 without a session. Only the third row
    // succeeds, so it alone accounts for the request checked after the loop.
    const Case cases[] = {
        {"naming bob as the sender",
         {{"sessionID", sessions[0]}, {"profileID", bob}, {"targetProfileName", "carol"}},
         -403},
        {"naming a malformed sender",
         {{"sessionID", sessions[0]}, {"profileID", "x"}, {"targetProfileName", "carol"}},
         -403},
        {"naming itself is fine",
         {{"sessionID", sessions[0]}, {"profileID", alice}, {"targetProfileName", "carol"}},
         0},
        {"an unknown target", {{"sessionID", sessions[0]}, {"targetProfileName", "nobody"}}, 1},
        {"itself as the target", {{"sessionID", sessions[0]}, {"targetProfileName", "alice"}}, 1},
        {"no session", {{"targetProfileName", "carol"}}, -401},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Result(Call("/game/relationship/addfriend", c.params)), c.result);
    }
    // Bob's side of carol is untouched; alice's own request stands.
    EXPECT_EQ(Relation(profiles[1], profiles[2]), kNone);
    EXPECT_EQ(Relation(profiles[0], profiles[2]), kSent);

    // Without a selected profile nothing is done for anyone.
    EXPECT_EQ(Call("/game/login/deselectProfile", {{"sessionID", sessions[1]}}).status, 200u);
    // The session itself still lives, so the refusal is -403 and not the -401 given when there is
    // no session.
    EXPECT_EQ(
        Result(Call("/game/relationship/addfriend", {{"sessionID", sessions[1]}, {"targetProfileName", "carol"}})),
        -403);
    EXPECT_EQ(Relation(profiles[1], profiles[2]), kNone);
}

} // namespace
} // namespace relationshipcalls_test
