// The invitation service against a scripted call sender: extending,
// refusals, withdrawing and answering, expiry on a stepped wall clock,
// received invitations and requests to be invited, the platform-lobby
// lookup, and that no invitation's password reaches the log.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "corvex/internal/core/InvitationEvents.h"
#include "corvex/internal/core/Listener.h"
#include "corvex/internal/core/NetworkClock.h"
#include "corvex/internal/core/ServiceCaches.h"
#include "corvex/internal/core/WorldwideInvitationJobs.h"
#include "corvex/internal/core/WorldwideInvitationService.h"
#include "corvex/internal/core/tests/FakePartySessionLink.h"
#include "corvex/internal/core/tests/ScriptedCallSender.h"
#include "Engine/TestSupport/LogCapture.h"

// A named namespace: the test sources are built as one unit.
namespace InvitationCases {

using CallSenderTest::Answer;
using Corvex::InvitationInfo;
using Corvex::WideString;

// The local profile and two others. SetUp puts all three in the profile cache, so an invitee
// outside this set, such as 1234 in the refusal table, counts as unknown.
constexpr int64_t kLocalID = 7;
constexpr int64_t kFriendID = 42;
constexpr int64_t kInviteeID = 9;

// One event flattened so that different event classes can be compared alike. -99 marks a field the
// event did not fill. It is kept apart from -1, which is a real value here: a refusal has request
// ID -1.
struct Heard {
    int32_t code = -99;
    int32_t type = -99;
    int32_t callResult = -99;
    int32_t requestID = -99;
    int32_t result = -99;
    int64_t inviter = -99;
    int64_t invitee = -99;
    int64_t gathering = -99;
    int32_t reply = -99;
    int32_t userValue = -99;
};

// Records events in the order they arrive. No test registers it by hand: constructing it before
// the calls is enough, so it must be declared before the first call whose event matters.
class InvitationEvents final : public Corvex::InvitationListener {
public:
    void OnEvent(const Corvex::Event& e) override
    {
        Heard heard;
        heard.code = e.GetCode();
        // The info structs are unrelated types that share these three member names, hence a
        // generic lambda instead of one parameter type.
        auto fill = [&](const auto& info) {
            heard.callResult = info.resultCode;
            heard.requestID = info.jobId;
            heard.result = info.result;
        };
        auto invitation = [&](const InvitationInfo& record) {
            heard.type = record.invitationType;
            heard.inviter = record.inviter.profileId;
            heard.invitee = record.invitee.profileId;
            heard.gathering = record.gatheringID;
            heard.userValue = record.userValue;
        };
        // The comma runs both lambdas in one statement: fill takes the outcome, then invitation
        // takes the record inside the same info.
        if (auto* x = dynamic_cast<const Corvex::ExtendInvitationEvent*>(&e)) {
            fill(x->info), invitation(x->info.invitation);
        } else if (auto* c = dynamic_cast<const Corvex::CancelInvitationEvent*>(&e)) {
            fill(c->info), invitation(c->info.invitation);
        } else if (auto* r = dynamic_cast<const Corvex::ReplyToInvitationEvent*>(&e)) {
            fill(r->info), invitation(r->info.invitation);
            heard.reply = r->info.invitationReply;
        } else if (auto* xr = dynamic_cast<const Corvex::ExtendInvitationReceivedEvent*>(&e)) {
            fill(xr->info), invitation(xr->info.invitation);
        } else if (auto* cr = dynamic_cast<const Corvex::CancelInvitationReceivedEvent*>(&e)) {
            fill(cr->info), invitation(cr->info.invitation);
        } else if (auto* rr = dynamic_cast<const Corvex::ReplyToInvitationReceivedEvent*>(&e)) {
            fill(rr->info), invitation(rr->info.invitation);
            heard.reply = rr->info.invitationReply;
        } else if (auto* p = dynamic_cast<const Corvex::PlatformInvitationAcceptedEvent*>(&e)) {
            // This event carries an advertisement instead of an invitation record, so inviter,
            // invitee and userValue stay at -99. The gathering is taken from the match ID.
            fill(p->info);
            heard.type = p->GetInvitationType();
            heard.gathering = p->info.advertisement.matchId;
        }
        // Runs for an unrecognised event class too, which is then stored with just its code. The
        // size checks in the tests therefore also catch events nobody expected.
        heard_.push_back(heard);
    }
    std::vector<Heard> heard_;
};

class InvitationServiceTest : public CallSenderTest::ScriptedCallSenderTest {
protected:
    // The base SetUp has to come first, as it provides the manager used below. Login is reported
    // before the profile is selected, and both precede any invitation, since the service takes the
    // inviter from the selected profile.
    void SetUp() override
    {
        ScriptedCallSenderTest::SetUp();
        Corvex::WorldwideAccountService& account = manager->GetAccountService();
        account.OnLoginResult(0);
        Corvex::LocalProfileInfo local;
        local.profile = Profile(kLocalID, u"Hale");
        account.OnSelectProfile(0, local);
        // Invitations name people by ID alone. The cache supplies the rest, and an invitee it does
        // not hold is refused before any call is made.
        for (const Corvex::ProfileInfo& profile :
             {Profile(kLocalID, u"Hale"), Profile(kFriendID, u"Mira"), Profile(kInviteeID, u"Ode")}) {
            Corvex::UpdateProfileCaches(account.GetProfileInfoByIDCache(), profile);
        }
        // The lambda reads partyAdmits when the service asks, not when it is installed, so a test
        // may change the flag after SetUp and still affect the next invitation.
        Service().SetInvitationCheck([this](int64_t, int64_t, int64_t, const WideString&) { return partyAdmits; });
    }

    static Corvex::ProfileInfo Profile(int64_t id, const char16_t* alias)
    {
        Corvex::ProfileInfo profile;
        profile.profileId = id;
        profile.alias = alias;
        profile.version = 1;
        return profile;
    }

    // Looked up on every use, so no reference is held across the TearDown and SetUp that the table
    // tests run between cases.
    Corvex::WorldwideInvitationService& Service() { return manager->GetInvitationService(); }

    // The calls sent under the invitation and lookup paths, as
    // "path?params".
    std::vector<std::string> Sent() const
    {
        // Calls to other paths are left out, so the counts in the tests stay about invitations
        // even if other services send something. The const_cast is needed because Sender() is not
        // const.
        std::vector<std::string> out;
        auto& sender = const_cast<InvitationServiceTest*>(this)->Sender();
        for (size_t i = 0; i < sender.sent.size(); ++i) {
            const std::string& path = sender.sent[i].path;
            // rfind with position 0 can match only at the start, which makes it a prefix test. The
            // lookup path is compared whole, as it is listed separately from that prefix.
            if (path.rfind("/game/invitation/", 0) == 0 || path == Corvex::kAdvertisementByPlatformIDPath)
                out.push_back(path + "?" + sender.ParamsOf(i));
        }
        return out;
    }

    // Returns a copy, so a result taken earlier does not follow later changes to the service's
    // list. Call it again after a Pump to see the new state.
    std::vector<InvitationInfo> Extended()
    {
        NetworkArray<InvitationInfo> list;
        EXPECT_TRUE(Service().GetExtendedInvitations(0, list));
        return std::vector<InvitationInfo>(list.begin(), list.end());
    }
    std::vector<InvitationInfo> Received()
    {
        NetworkArray<InvitationInfo> list;
        EXPECT_TRUE(Service().GetReceivedInvitations(0, list));
        return std::vector<InvitationInfo>(list.begin(), list.end());
    }

    // Index 3 holds friends and index 1 ignored profiles. The same profile may be in both, which
    // the ignored friend case relies on. With both flags false, empty lists are stored, which
    // makes the profile a stranger.
    void SetRelationships(bool isFriend, bool ignored)
    {
        Corvex::WorldwideRelationshipService::RelationshipLists lists;
        Corvex::RelationshipInfo other;
        other.profile = Profile(kFriendID, u"Mira");
        if (isFriend) lists[3].PushBack(other);
        if (ignored) lists[1].PushBack(other);
        manager->GetRelationshipService().StoreRelationshipLists(kLocalID, lists);
    }

    // Tests step time with Advance instead of waiting, which is how the thirty-second expiry can
    // be checked exactly.
    Corvex::TestClock clock;
    bool partyAdmits = true;
};

TEST_F(InvitationServiceTest, RefusedInvitationsReportMinusSixAndSendNothing)
{
    struct Case {
        const char* what;
        int32_t type;
        int64_t gathering;
        int64_t invitee;
        bool inMatch;
        bool partyAdmits;
    };
    // Each row breaks one rule and keeps the others satisfied, so a refusal can be traced to that
    // rule. The match row without a current match leaves the party willing, for example, while the
    // next row has the match and an unwilling party.
    const Case cases[] = {
        {"invitee not in the profile cache", 2, 5, 1234, false, true},
        {"request to be invited with a gathering", 3, 5, kInviteeID, false, true},
        {"unknown type", 7, 5, kInviteeID, false, true},
        {"match invitation without a current match", 1, 5, kInviteeID, false, true},
        {"match invitation the party refuses", 1, 5, kInviteeID, true, false},
        {"party-session invitation the party refuses", 4, 5, kInviteeID, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // gtest has already run SetUp for the first case and will run TearDown after the last.
        // Tearing down first in the loop keeps the two paired and gives every case a fresh
        // service.
        TearDown();
        SetUp();
        // 5 is also the gathering in the table, so the match row with inMatch set names the
        // current match and can fail just on the party's answer. -1 stands for no match.
        manager->GetMatchService().SetSessionID(c.inMatch ? 5 : -1);
        partyAdmits = c.partyAdmits;
        InvitationEvents events;
        Service().ExtendInvitation(c.type, c.gathering, c.invitee, u"pw", 0);
        Pump(4);
        ASSERT_EQ(events.heard_.size(), 1u);
        EXPECT_EQ(events.heard_[0].code, Corvex::EventCodes::ExtendInvitationEvent);
        EXPECT_EQ(events.heard_[0].type, c.type);
        EXPECT_EQ(events.heard_[0].callResult, Corvex::kResultRefused);
        // No job was started, so there is no request ID to report. The caller still hears the
        // outcome as an event, with the type it asked for echoed back.
        EXPECT_EQ(events.heard_[0].requestID, -1);
        EXPECT_EQ(events.heard_[0].result, 4);
        EXPECT_TRUE(Sent().empty());
        EXPECT_TRUE(Extended().empty());
    }
}

TEST_F(InvitationServiceTest, ExtendingSendsTheCallAndKeepsOnlyWhatTheServiceAccepted)
{
    struct Case {
        const char* what;
        int32_t type;
        int64_t gathering;
        Answer answer;
        int32_t result;
        bool kept;
    };
    // The number in the body is the service's own result, which is not passed through: 0 becomes
    // result 0, while 3, 9 and a 503 without a body all become 4. Only the rows with 0 leave an
    // entry in the extended list.
    const Case cases[] = {
        {"match", 1, 5, {200, false, "[0]"}, 0, true},
        {"automatch party", 2, 77, {200, false, "[0]"}, 0, true},
        {"request to be invited", 3, -1, {200, false, "[0]"}, 0, true},
        {"party session", 4, 88, {200, false, "[0]"}, 0, true},
        {"service refuses", 2, 77, {200, false, "[3]"}, 4, false},
        {"result the client does not know", 2, 77, {200, false, "[9]"}, 4, false},
        {"service unavailable", 2, 77, {503, false, ""}, 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        // The first row is a match invitation for gathering 5 and would be refused locally without
        // this. The other types do not need it.
        manager->GetMatchService().SetSessionID(5);
        Sender().answers = {{Corvex::kExtendInvitationPath, c.answer}};
        InvitationEvents events;
        Service().ExtendInvitation(c.type, c.gathering, kInviteeID, u"pw d", 11);
        Pump(6);
        const std::vector<std::string> sent = Sent();
        ASSERT_EQ(sent.size(), 1u);
        // The whole parameter string is compared, so names, order and the space inside the
        // password are fixed as well. A request to be invited still sends its gathering, as -1.
        EXPECT_EQ(sent[0], std::string(Corvex::kExtendInvitationPath) +
                               "?inviteeid=9&invitationtype=" + std::to_string(c.type) +
                               "&gatheringid=" + std::to_string(c.gathering) + "&gatheringpassword=pw d");
        ASSERT_EQ(events.heard_.size(), 1u);
        EXPECT_EQ(events.heard_[0].result, c.result);
        // Even when the service refuses, a call was made, so the event has a real request ID. That
        // is what separates this failure from a local refusal, which also has result 4 but ID -1.
        EXPECT_NE(events.heard_[0].requestID, -1);
        EXPECT_EQ(events.heard_[0].inviter, kLocalID);
        EXPECT_EQ(events.heard_[0].invitee, kInviteeID);
        EXPECT_EQ(events.heard_[0].userValue, 11);
        const std::vector<InvitationInfo> extended = Extended();
        ASSERT_EQ(extended.size(), c.kept ? 1u : 0u);
        if (c.kept) {
            EXPECT_EQ(extended[0].gatheringID, c.gathering);
        }
    }
}

TEST_F(InvitationServiceTest, ASecondInvitationOfTheSameTypeToTheSameProfileWithdrawsBoth)
{
    Sender().answers = {{Corvex::kExtendInvitationPath, {200, false, "[0]"}}};
    InvitationEvents events;
    Service().ExtendInvitation(2, 77, kInviteeID, u"", 0);
    Pump(6);
    ASSERT_EQ(Extended().size(), 1u);
    // The gathering differs, 78 against 77, yet this still collides: an outstanding invitation is
    // identified by type and invitee. The new one is refused and the old one leaves the list too.
    Service().ExtendInvitation(2, 78, kInviteeID, u"", 0);
    Pump(4);
    ASSERT_EQ(events.heard_.size(), 2u);
    EXPECT_EQ(events.heard_[1].callResult, Corvex::kResultRefused);
    EXPECT_EQ(events.heard_[1].result, 4);
    EXPECT_TRUE(Extended().empty());
    EXPECT_EQ(Sent().size(), 1u); // no call for the refused one
}

// Steps through one expiry with a failed withdrawal and a second one that works. The clock counts
// milliseconds, and the thirty seconds start again after a failed attempt.
TEST_F(InvitationServiceTest, AnOutstandingInvitationIsWithdrawnEveryThirtySecondsUntilTheWithdrawalHolds)
{
    Sender().answers = {{Corvex::kExtendInvitationPath, {200, false, "[0]"}},
                        {Corvex::kCancelInvitationPath, {503, false, ""}}};
    InvitationEvents events;
    Service().ExtendInvitation(2, 77, kInviteeID, u"", 0);
    Pump(6);
    ASSERT_EQ(Sent().size(), 1u);

    // 29,000 is one second short of the limit. Together with the next step of 1,000 it pins the
    // boundary at exactly 30,000.
    clock.Advance(29'000);
    Pump(4);
    EXPECT_EQ(Sent().size(), 1u) << "withdrawn early";

    clock.Advance(1'000);
    Pump(6);
    std::vector<std::string> sent = Sent();
    ASSERT_EQ(sent.size(), 2u);
    // The withdrawal names invitee, type and gathering but carries no password.
    EXPECT_EQ(sent[1], std::string(Corvex::kCancelInvitationPath) + "?inviteeid=9&invitationtype=2&gatheringid=77");
    ASSERT_EQ(events.heard_.size(), 2u);
    EXPECT_EQ(events.heard_[1].code, Corvex::EventCodes::CancelInvitationEvent);
    EXPECT_EQ(events.heard_[1].result, 4);
    EXPECT_EQ(Extended().size(), 1u) << "a failed withdrawal keeps the invitation";

    // Half a period after the failed attempt nothing may be sent. The second half brings the total
    // to 30,000 again, and the third call goes out.
    clock.Advance(15'000);
    Pump(4);
    EXPECT_EQ(Sent().size(), 2u);
    // Replaces the scripted answer for this path alone. It has to be in place before the clock
    // moves, because the pumps that follow send the withdrawal and read its answer.
    Sender().answers[Corvex::kCancelInvitationPath] = {200, false, "[0]"};
    clock.Advance(15'000);
    Pump(6);
    EXPECT_EQ(Sent().size(), 3u);
    ASSERT_EQ(events.heard_.size(), 3u);
    EXPECT_EQ(events.heard_[2].result, 0);
    EXPECT_TRUE(Extended().empty());
}

TEST_F(InvitationServiceTest, WithdrawingOrAnsweringWhatTheListsDoNotHoldFailsOneStepLater)
{
    InvitationEvents events;
    Service().CancelInvitation(2, kInviteeID);
    Service().ReplyToInvitation(1, kFriendID, 1);
    // Neither call may raise its event from inside itself, so callers need not expect their
    // listener to run before the call returns.
    EXPECT_TRUE(events.heard_.empty());
    Pump(3);
    ASSERT_EQ(events.heard_.size(), 2u);
    EXPECT_EQ(events.heard_[0].code, Corvex::EventCodes::CancelInvitationEvent);
    // With no stored invitation to copy from, the event is built from the arguments: a withdrawal
    // echoes its invitee, an answer its inviter and reply. This lets a listener tell which request
    // failed.
    EXPECT_EQ(events.heard_[0].invitee, kInviteeID);
    EXPECT_EQ(events.heard_[1].code, Corvex::EventCodes::ReplyToInvitationEvent);
    EXPECT_EQ(events.heard_[1].inviter, kFriendID);
    EXPECT_EQ(events.heard_[1].reply, 1);
    for (const Heard& heard : events.heard_) {
        EXPECT_EQ(heard.result, 4);
        EXPECT_EQ(heard.requestID, -1);
    }
    EXPECT_TRUE(Sent().empty());
}

TEST_F(InvitationServiceTest, AReceivedInvitationIsListedOnceAnsweredAndWithdrawnByItsInviter)
{
    Sender().answers = {{Corvex::kReplyToInvitationPath, {200, false, "[0]"}}};
    InvitationEvents events;
    // Received invitations are keyed by type and inviter. The one for 500 is kept, 501 has the
    // same key and is dropped without an event, and 600 has another type and is added. Three
    // notifications thus give two events and two entries.
    Service().OnExtendInvitationNotification(2, kFriendID, 500, u"pw");
    Service().OnExtendInvitationNotification(2, kFriendID, 501, u"pw"); // the first stays
    Service().OnExtendInvitationNotification(4, kFriendID, 600, u"");
    Pump(6);
    ASSERT_EQ(events.heard_.size(), 2u);
    EXPECT_EQ(events.heard_[0].code, Corvex::EventCodes::ExtendInvitationReceivedEvent);
    EXPECT_EQ(events.heard_[0].result, 0);
    EXPECT_EQ(events.heard_[0].inviter, kFriendID);
    EXPECT_EQ(events.heard_[0].invitee, kLocalID);
    EXPECT_EQ(events.heard_[0].gathering, 500);
    ASSERT_EQ(Received().size(), 2u);
    // The notification brings just the inviter's ID, so the alias has to be filled in from the
    // profile data that SetUp cached.
    EXPECT_EQ(Received()[0].inviter.alias, WideString(u"Mira"));

    Service().ReplyToInvitation(2, kFriendID, 6);
    Pump(6);
    ASSERT_EQ(Sent().size(), 1u);
    // The caller passed no gathering: 500 comes from the stored invitation. It also shows that the
    // later notification for 501 did not overwrite it.
    EXPECT_EQ(Sent()[0], std::string(Corvex::kReplyToInvitationPath) + "?inviterid=42&invitationtype=2&gatheringid=500&"
                                                                       "invitationreply=6");
    ASSERT_EQ(events.heard_.size(), 3u);
    EXPECT_EQ(events.heard_[2].result, 0);
    EXPECT_EQ(events.heard_[2].reply, 6);

    // Unlike the local requests, a withdrawal by the inviter raises its event at once, with no
    // Pump in between. The event has gathering 600 from the stored entry, since the notification
    // names just type and inviter.
    Service().OnCancelInvitationNotification(4, kFriendID);
    ASSERT_EQ(events.heard_.size(), 4u);
    EXPECT_EQ(events.heard_[3].code, Corvex::EventCodes::CancelInvitationReceivedEvent);
    EXPECT_EQ(events.heard_[3].gathering, 600);
    // The first entry went when it was answered and the second when it was withdrawn, so both ways
    // off the list are covered.
    EXPECT_TRUE(Received().empty());
}

TEST_F(InvitationServiceTest, UnmatchedCancelAndReplyNotificationsOnlyLog)
{
    InvitationEvents events;
    db::CaptureSink capture;
    // Sets bits above the low 32: the value is 21474836522, while the expected log lines show 42.
    // The log text thus carries the low half of the ID.
    const int64_t wide = (int64_t{5} << 32) | 42;
    Service().OnCancelInvitationNotification(2, wide);
    Service().OnReplyToInvitationNotification(1, wide, 1);
    EXPECT_TRUE(events.heard_.empty());
    const std::vector<std::string> lines = LinesStarting(capture, "");
    // Searches anywhere in the line, so whatever the logger puts in front of the message does not
    // matter.
    auto logged = [&](const std::string& text) {
        for (const std::string& line : lines) {
            if (line.find(text) != std::string::npos) return true;
        }
        return false;
    };
    EXPECT_TRUE(logged("OnCancelInvitationNotification - received unmatched cancel invitation with details "
                       "type:2 inviterProfileID:42"));
    EXPECT_TRUE(logged("OnReplyToInvitationNotification - reply from unmatched invitation with details type:1 "
                       "inviteeProfileID:42"));
}

// The notification is matched by type and invitee, as it carries no gathering. The entry leaves
// the list and the event is raised without a Pump.
TEST_F(InvitationServiceTest, TheInviteesReplyTakesTheInvitationOffTheList)
{
    Sender().answers = {{Corvex::kExtendInvitationPath, {200, false, "[0]"}}};
    InvitationEvents events;
    Service().ExtendInvitation(2, 77, kInviteeID, u"", 0);
    Pump(6);
    Service().OnReplyToInvitationNotification(2, kInviteeID, 5);
    ASSERT_EQ(events.heard_.size(), 2u);
    EXPECT_EQ(events.heard_[1].code, Corvex::EventCodes::ReplyToInvitationReceivedEvent);
    EXPECT_EQ(events.heard_[1].reply, 5);
    EXPECT_EQ(events.heard_[1].result, 0);
    EXPECT_TRUE(Extended().empty());
}

// A type 3 notification asks the local player for an invitation, and the service settles it alone.
// A friend gets a match invitation and reply 1 if there is a match, otherwise reply 8. A stranger
// gets 8 even with a match. An ignored profile gets nothing, friend or not.
TEST_F(InvitationServiceTest, ARequestToBeInvitedIsFollowedOnlyFromAFriendNotIgnored)
{
    struct Case {
        const char* what;
        bool isFriend;
        bool ignored;
        bool inMatch;
        const char* reply; // the answer sent, "" for none
        bool invited;      // a match invitation went to the requester
        size_t listed;     // received invitations right after the notification
    };
    const Case cases[] = {
        {"friend, open match", true, false, true, "1", true, 1},
        {"friend, no match", true, false, false, "8", false, 1},
        {"stranger, open match", false, false, true, "8", false, 1},
        {"ignored friend, open match", true, true, true, "", false, 0},
        {"ignored stranger, no match", false, true, false, "", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        SetRelationships(c.isFriend, c.ignored);
        // In a match: the current match is a connected session of the party.
        PartyTest::FakeParty party(manager->GetPartyService());
        // The party is built after SetUp because it takes the party service of the current
        // manager, and it goes out of scope before the next TearDown. Session and match ID are
        // both 5, so the match is one the party holds.
        if (c.inMatch) party.AddSession(5, true);
        manager->GetMatchService().SetSessionID(c.inMatch ? 5 : -1);
        Sender().answers = {{Corvex::kExtendInvitationPath, {200, false, "[0]"}},
                            {Corvex::kReplyToInvitationPath, {200, false, "[0]"}}};
        InvitationEvents events;
        Service().OnExtendInvitationNotification(3, kFriendID, -1, u"");
        // Two pumps are few enough to see the request while it is still listed, and the eight
        // below let the calls finish. Merging them would lose the check on listed.
        Pump(2);
        EXPECT_EQ(Received().size(), c.listed);
        Pump(8);
        std::vector<std::string> expected;
        if (c.invited) {
            expected.push_back(std::string(Corvex::kExtendInvitationPath) +
                               "?inviteeid=42&invitationtype=1&gatheringid=5&gatheringpassword=");
        }
        if (*c.reply != '\0') {
            expected.push_back(std::string(Corvex::kReplyToInvitationPath) +
                               "?inviterid=42&invitationtype=3&gatheringid=-1&invitationreply=" + c.reply);
        }
        std::vector<std::string> sent = Sent();
        // The order in which invitation and reply are sent is not part of the test. Sorting makes
        // the comparison independent of it; the expected list is filled in sorted order.
        std::sort(sent.begin(), sent.end());
        EXPECT_EQ(sent, expected);
        for (const Heard& heard : events.heard_) {
            EXPECT_NE(heard.code, Corvex::EventCodes::ExtendInvitationReceivedEvent) << "the service answers itself";
        }
        const std::vector<InvitationInfo> extended = Extended();
        ASSERT_EQ(extended.size(), c.invited ? 1u : 0u);
        if (c.invited) {
            // Marks an invitation the service sent by itself, as opposed to one with a user value
            // chosen by the caller.
            EXPECT_EQ(extended[0].userValue, Corvex::kInvitationUserValueAnswer);
        }
        EXPECT_TRUE(Received().empty());
    }
}

TEST_F(InvitationServiceTest, APlatformLobbyInvitationAsksForItsMatch)
{
    // Built and gone before the loop's managers count their allocations.
    const std::string reply = [] {
        Corvex::WWAdvertisement advertisement;
        // Needs 41 bits, so an ID cut to 32 bits anywhere between the reply and the event would
        // come out as 0 and fail the test.
        advertisement.advertisementId = int64_t{1} << 40;
        advertisement.platformLobbyId = 321;
        Corvex::JsonStream::WriteStream stream;
        bool outer = true;
        stream.BeginArray(outer);
        // The body is an array with the result first and the advertisement second, the layout the
        // client reads back. The advertisement writes itself, so the fields match its own format.
        stream.WriteInt32(0);
        advertisement.WriteJson(stream);
        stream.EndArray(outer);
        return std::string(stream.GetData(), stream.GetSize());
    }();

    struct Case {
        const char* what;
        Answer answer;
        int32_t callResult;
        int32_t result;
        int64_t matchId;
    };
    // When the call succeeds, callResult stays -1 and result says 0. When it fails, callResult
    // holds the reason, and result and match ID are both -1.
    const Case cases[] = {
        {"found", {200, false, reply}, -1, 0, int64_t{1} << 40},
        {"service unavailable", {503, false, ""}, Corvex::kResultUnavailable, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        Sender().answers = {{Corvex::kAdvertisementByPlatformIDPath, c.answer}};
        InvitationEvents events;
        // The ID is returned at once, before any answer, and must come back in the event, so a
        // caller can pair the two.
        const int32_t id = Service().PlatformInvitationAccepted(321);
        Pump(6);
        ASSERT_EQ(Sent().size(), 1u);
        EXPECT_EQ(Sent()[0], std::string(Corvex::kAdvertisementByPlatformIDPath) + "?platformlobbyID=321");
        ASSERT_EQ(events.heard_.size(), 1u);
        EXPECT_EQ(events.heard_[0].code, Corvex::EventCodes::PlatformInvitationAcceptedEvent);
        EXPECT_EQ(events.heard_[0].type, 4);
        EXPECT_EQ(events.heard_[0].requestID, id);
        EXPECT_EQ(events.heard_[0].callResult, c.callResult);
        EXPECT_EQ(events.heard_[0].result, c.result);
        EXPECT_EQ(events.heard_[0].gathering, c.matchId);
    }
}

TEST_F(InvitationServiceTest, NoInvitationPasswordReachesTheLog)
{
    // Capturing starts before the first call, so lines written while a request is being made are
    // searched as well.
    db::CaptureSink capture;
    // The calls below take separate paths: a server error with a body, a local refusal, a received
    // invitation, and one of a type the other tests do not use.
    Sender().answers = {{Corvex::kExtendInvitationPath, {500, true, "refused"}}};
    Service().ExtendInvitation(2, 77, kInviteeID, u"hunter2!", 0);
    Service().ExtendInvitation(3, 77, kInviteeID, u"hunter2!", 0); // refused
    Service().OnExtendInvitationNotification(2, kFriendID, 500, u"hunter2!");
    Service().OnExtendInvitationNotification(9, kFriendID, 500, u"hunter2!");
    Pump(10);
    // The search text leaves out the final punctuation mark, so a line that escapes or drops it
    // would still be found.
    for (const std::string& line : LinesStarting(capture, "")) {
        EXPECT_EQ(line.find("hunter2"), std::string::npos) << line;
    }
}

} // namespace InvitationCases
