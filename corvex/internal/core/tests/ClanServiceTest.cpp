// The clan service against a scripted call sender: each operation's
// refusals before any call, the call it sends, what its answer does to the
// local clan, the offers and the clan relationships, and the clan
// notifications' handlers.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "corvex/internal/core/JsonStream.h"
#include "corvex/internal/core/Listener.h"
#include "corvex/internal/core/NetworkClock.h"
#include "corvex/internal/core/ServiceCaches.h"
#include "corvex/internal/core/WorldwideClanService.h"
#include "corvex/internal/core/WorldwideRelationshipService.h"
#include "corvex/internal/core/tests/ScriptedCallSender.h"

namespace ClanServiceCases {

using CallSenderTest::Answer;
using Corvex::ClanInfoFull;
using Corvex::ClanMemberInfo;
using Corvex::ClanOfferInfo;
using Corvex::ProfileInfo;
using C = Corvex::WorldwideClanService;
using R = Corvex::WorldwideRelationshipService;
namespace Codes = Corvex::EventCodes;

constexpr int64_t kSelf = 7;
constexpr int64_t kClan = 77;

// A clan or relationship event as heard: its code, result, request ID, and
// at the moment it was heard whether the service still held a clan.
struct ClanHeard {
    int32_t category = -1;
    int32_t code = -1;
    int32_t result = -99;
    int32_t requestID = -99;
    int64_t localClanAtDispatch = -99;
    Corvex::ClanMemberUpdateReceivedEvent::Info member;
    std::u16string text;
};

class ClanEvents final : public Corvex::EventListener {
public:
    explicit ClanEvents(C& service) : service_(service) {}
    void OnEvent(const Corvex::Event& e) override
    {
        if (e.GetCategory() != 19 && e.GetCategory() != 3) return;
        ClanHeard heard;
        heard.category = e.GetCategory();
        heard.code = e.GetCode();
        heard.localClanAtDispatch = service_.GetLocalClan().clanID;
        auto fill = [&](const auto* event) {
            if (event == nullptr) return;
            heard.result = event->info.result;
            heard.requestID = event->info.jobId;
        };
        fill(dynamic_cast<const Corvex::ClanCreateEvent*>(&e));
        fill(dynamic_cast<const Corvex::ClanDisbandEvent*>(&e));
        fill(dynamic_cast<const Corvex::ClanOfferMembershipEvent*>(&e));
        fill(dynamic_cast<const Corvex::ClanAcceptOfferEvent*>(&e));
        fill(dynamic_cast<const Corvex::ClanDeclineOfferEvent*>(&e));
        fill(dynamic_cast<const Corvex::ClanLeaveEvent*>(&e));
        fill(dynamic_cast<const Corvex::ClanKickMemberEvent*>(&e));
        fill(dynamic_cast<const Corvex::ClanSetLevelEvent*>(&e));
        fill(dynamic_cast<const Corvex::ClanTransferLeadershipEvent*>(&e));
        fill(dynamic_cast<const Corvex::ClanOfferMembershipUpdateReceivedEvent*>(&e));
        fill(dynamic_cast<const Corvex::ClanDisbandReceivedEvent*>(&e));
        if (auto* send = dynamic_cast<const Corvex::ClanSendTextEvent*>(&e)) {
            fill(send);
            heard.text.assign(send->info.message.c_str(), send->info.message.Length());
        }
        if (auto* text = dynamic_cast<const Corvex::ClanTextReceivedEvent*>(&e)) {
            fill(text);
            heard.text.assign(text->info.message.c_str(), text->info.message.Length());
        }
        if (auto* update = dynamic_cast<const Corvex::ClanMemberUpdateReceivedEvent*>(&e)) {
            fill(update);
            heard.member = update->info;
        }
        heard_.push_back(heard);
    }
    std::vector<int32_t> Codes() const
    {
        std::vector<int32_t> out;
        for (const ClanHeard& heard : heard_) out.push_back(heard.category * 100 + heard.code);
        return out;
    }
    std::vector<ClanHeard> heard_;

private:
    C& service_;
};

ProfileInfo ClanProfile(int64_t id, const char16_t* alias)
{
    ProfileInfo profile;
    profile.profileId = id;
    profile.alias = alias;
    profile.version = 1;
    return profile;
}

ClanMemberInfo Member(int64_t id, const char16_t* alias, int32_t rank = 1)
{
    ClanMemberInfo member;
    member.profile = ClanProfile(id, alias);
    member.profile.status = 1;
    member.rank = rank;
    member.status = 1;
    return member;
}

ClanInfoFull Clan(int64_t id, std::vector<ClanMemberInfo> members)
{
    ClanInfoFull clan;
    clan.clanID = id;
    clan.name = u"Tide";
    for (const ClanMemberInfo& member : members) clan.members.PushBack(member);
    return clan;
}

ClanOfferInfo Offer(int64_t recipient, int64_t clanId)
{
    ClanOfferInfo offer;
    offer.recipientID = recipient;
    offer.sender = ClanProfile(20, u"Bob");
    offer.clan.clanID = clanId;
    return offer;
}

std::string ResultReply(int32_t result)
{
    return "[" + std::to_string(result) + "]";
}

// [result, profile, clan] of the create and accept calls.
std::string ClanReply(int32_t result, const ProfileInfo& profile, const ClanInfoFull& clan)
{
    Corvex::JsonStream::WriteStream stream;
    stream.WriteRecord(true, [&] {
        return stream.WriteInt32(result) && profile.WriteJson(true, stream) && clan.WriteJson(true, stream);
    });
    return std::string(stream.GetData(), stream.GetSize());
}

class ClanServiceTest : public CallSenderTest::ScriptedCallSenderTest {
protected:
    void SetUp() override
    {
        ScriptedCallSenderTest::SetUp();
        Corvex::LocalProfileInfo hale;
        hale.profile = ClanProfile(kSelf, u"Hale");
        manager->GetAccountService().OnLoginResult(0);
        manager->GetAccountService().OnSelectProfile(0, hale);
        // The relationship lists are known, so the clan list can be kept.
        manager->GetRelationshipService().StoreRelationshipLists(kSelf, R::RelationshipLists());
    }
    void TearDown() override
    {
        Pump(4);
        ScriptedCallSenderTest::TearDown();
    }

    C& Service() { return manager->GetClanService(); }
    void SignOut() { manager->GetAccountService().OnLoginResult(1); }
    int64_t StoredClan()
    {
        Corvex::LocalProfileInfo local;
        return manager->GetAccountService().GetLocalProfile(local) ? local.clanID : -2;
    }
    // In the clan, with its members, as a login leaves it.
    void Join(const ClanInfoFull& clan)
    {
        manager->GetAccountService().SetProfileClanID(ClanProfile(kSelf, u"Hale"), clan.clanID);
        Service().SetLocalClan(clan);
        NetworkArray<Corvex::RelationshipInfo> list;
        C::BuildClanRelationships(clan, kSelf, list);
        manager->GetRelationshipService().GetRelationshipCache().SetRelationshipList(R::RT_ClanMember, kSelf, list);
    }
    std::vector<int64_t> ClanRelationships()
    {
        std::vector<int64_t> out;
        const R::RelationshipLists* lists = manager->GetRelationshipService().FindRelationshipLists(kSelf);
        if (lists == nullptr) return out;
        for (const Corvex::RelationshipInfo& record : (*lists)[R::RT_ClanMember]) {
            out.push_back(record.profile.profileId);
        }
        return out;
    }
    // Pumps until the code's event has been heard (or gives up).
    const ClanHeard* Await(const ClanEvents& events, int32_t code)
    {
        for (int i = 0; i < 20; ++i) {
            for (const ClanHeard& heard : events.heard_) {
                if (heard.category == 19 && heard.code == code) return &heard;
            }
            Pump();
        }
        return nullptr;
    }
    std::string SentParams(const std::string& path)
    {
        for (size_t i = 0; i < Sender().sent.size(); ++i) {
            if (Sender().sent[i].path == path) return Sender().ParamsOf(i);
        }
        return "<not sent>";
    }

    Corvex::TestClock clock;
};

TEST_F(ClanServiceTest, RefusalsArriveOneDispatchLaterWithTheirResultAndNoCall)
{
    struct Case {
        const char* what;
        bool signedIn;
        int64_t clan; // the stored clan of the signed-in profile
        int32_t code;
        int32_t result;
        std::function<int32_t(C&)> call;
    };
    const Case cases[] = {
        {"invite, signed out", false, -1, Codes::ClanOfferMembershipEvent, 7,
         [](C& c) { return c.OfferMembership(u"Bob"); }},
        {"invite, no clan", true, -1, Codes::ClanOfferMembershipEvent, 5,
         [](C& c) { return c.OfferMembership(u"Bob"); }},
        {"invite, nobody named", true, kClan, Codes::ClanOfferMembershipEvent, 3,
         [](C& c) { return c.OfferMembership(u""); }},
        {"accept, signed out", false, -1, Codes::ClanAcceptOfferEvent, 5, [](C& c) { return c.AcceptOffer(5); }},
        {"accept, already in a clan", true, kClan, Codes::ClanAcceptOfferEvent, 3,
         [](C& c) { return c.AcceptOffer(5); }},
        {"accept, clan -1", true, -1, Codes::ClanAcceptOfferEvent, 4, [](C& c) { return c.AcceptOffer(-1); }},
        {"decline, signed out", false, -1, Codes::ClanDeclineOfferEvent, 3, [](C& c) { return c.DeclineOffer(5); }},
        {"decline, no such offer", true, -1, Codes::ClanDeclineOfferEvent, 1, [](C& c) { return c.DeclineOffer(5); }},
        {"leave, signed out", false, -1, Codes::ClanLeaveEvent, 3, [](C& c) { return c.Leave(); }},
        {"leave, no clan", true, -1, Codes::ClanLeaveEvent, 1, [](C& c) { return c.Leave(); }},
        {"disband, signed out", false, -1, Codes::ClanDisbandEvent, 3, [](C& c) { return c.Disband(); }},
        {"kick, signed out", false, -1, Codes::ClanKickMemberEvent, 5, [](C& c) { return c.KickMember(20); }},
        {"kick, no clan", true, -1, Codes::ClanKickMemberEvent, 3, [](C& c) { return c.KickMember(20); }},
        {"kick, nobody", true, kClan, Codes::ClanKickMemberEvent, 1, [](C& c) { return c.KickMember(-1); }},
        {"rank, signed out", false, -1, Codes::ClanSetLevelEvent, 2, [](C& c) { return c.SetRank(20, 2); }},
        {"rank, no clan", true, -1, Codes::ClanSetLevelEvent, 2, [](C& c) { return c.SetRank(20, 2); }},
        {"create, signed out", false, -1, Codes::ClanCreateEvent, 9,
         [](C& c) { return c.Create(u"Tide", u"", 1, 0, 0, -1); }},
        {"create, already in a clan", true, kClan, Codes::ClanCreateEvent, 3,
         [](C& c) { return c.Create(u"Tide", u"", 1, 0, 0, -1); }},
        {"transfer, signed out", false, -1, Codes::ClanTransferLeadershipEvent, 2,
         [](C& c) { return c.TransferLeadership(20); }},
        {"transfer, no clan", true, -1, Codes::ClanTransferLeadershipEvent, 3,
         [](C& c) { return c.TransferLeadership(20); }},
        {"text, signed out", false, -1, Codes::ClanSendTextEvent, 4, [](C& c) { return c.SendText(u"hi"); }},
        {"text, no clan", true, -1, Codes::ClanSendTextEvent, 2, [](C& c) { return c.SendText(u"hi"); }},
        {"text, spaces only", true, kClan, Codes::ClanSendTextEvent, 5, [](C& c) { return c.SendText(u"   "); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Corvex::LocalProfileInfo hale;
        hale.profile = ClanProfile(kSelf, u"Hale");
        manager->GetAccountService().OnLoginResult(0);
        manager->GetAccountService().OnSelectProfile(0, hale);
        manager->GetAccountService().SetProfileClanID(hale.profile, c.clan);
        if (!c.signedIn) SignOut();
        ClanEvents events(Service());
        const int32_t id = c.call(Service());
        EXPECT_TRUE(events.heard_.empty()); // never from inside the call
        Pump();
        ASSERT_EQ(events.heard_.size(), 1u);
        EXPECT_EQ(events.heard_[0].code, c.code);
        EXPECT_EQ(events.heard_[0].result, c.result);
        EXPECT_EQ(events.heard_[0].requestID, id);
    }
    for (const CallSenderTest::SentCall& call : Sender().sent) {
        EXPECT_EQ(call.path.find("/game/clan/"), std::string::npos) << call.path;
    }
}

TEST_F(ClanServiceTest, EachOperationSendsItsParametersAndAnInvitationNamesTheWholeProfileID)
{
    Join(Clan(kClan, {Member(kSelf, u"Hale", 0), Member(20, u"Bob")}));
    Service().AddOrReplaceOffer(Offer(kSelf, 5));
    manager->GetChatInterface().SetFilterEnabled(true);
    NetworkArray<Corvex::WideString> words;
    words.PushBack(Corvex::WideString(u"darn"));
    manager->GetChatInterface().SetFilterWords(words);
    struct Case {
        const char* what;
        std::function<int32_t(C&)> call;
        const char* path;
        const char* params;
    };
    const Case cases[] = {
        {"invite by an ID past 32 bits", [](C& c) { return c.OfferMembership(int64_t{4294967301}); },
         "/game/clan/invite", "targetprofileid=4294967301&targetprofilename=&listid=77"},
        {"invite by name", [](C& c) { return c.OfferMembership(u"Cy"); }, "/game/clan/invite",
         "targetprofileid=-1&targetprofilename=Cy&listid=77"},
        {"decline names the offer's clan", [](C& c) { return c.DeclineOffer(5); }, "/game/clan/declineInvite",
         "listid=5"},
        {"kick", [](C& c) { return c.KickMember(20); }, "/game/clan/kickMember", "listid=77&kickprofileid=20"},
        {"rank", [](C& c) { return c.SetRank(20, 3); }, "/game/clan/changeMemberRank",
         "listid=77&changedplayerid=20&newrank=3"},
        {"text trimmed of spaces and filtered", [](C& c) { return c.SendText(u"  darn it  "); }, "/game/clan/sendText",
         "message=**** it&listid=77"},
        {"leave", [](C& c) { return c.Leave(); }, "/game/clan/leave", "listid=77"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Sender().sent.clear();
        ClanEvents events(Service());
        const int32_t id = c.call(Service());
        Pump(4);
        EXPECT_EQ(SentParams(c.path), c.params);
        ASSERT_FALSE(events.heard_.empty());
        EXPECT_EQ(events.heard_.back().requestID, id);
        if (std::string(c.path) == "/game/clan/sendText") {
            EXPECT_EQ(events.heard_.back().text, u"  darn it  "); // the event keeps the caller's text
        }
    }
    // A tab is no space: it is sent.
    Sender().sent.clear();
    Service().SendText(u"\t");
    Pump(4);
    EXPECT_EQ(SentParams("/game/clan/sendText"), "message=\t&listid=77");
    // Transferring the leadership sends nothing and posts nothing.
    ClanEvents quiet(Service());
    EXPECT_EQ(Service().TransferLeadership(20), -1);
    Pump(3);
    EXPECT_TRUE(quiet.heard_.empty());
}

TEST_F(ClanServiceTest, AnswersChangeTheStateBeforeTheirEventIsHeard)
{
    const ClanInfoFull joined = Clan(kClan, {Member(kSelf, u"Hale", 0), Member(20, u"Bob"), Member(21, u"Cy")});
    struct Case {
        const char* what;
        bool member; // in the clan before
        std::function<int32_t(C&)> call;
        const char* path;
        std::string reply;
        int32_t code;
        int64_t clanHeard;                // the local clan when the event is heard
        std::vector<int64_t> offersAfter; // clan IDs of the signed-in profile's offers
        std::vector<int64_t> relationshipsAfter;
    };
    const Case cases[] = {
        {"leave answered 2 clears the clan",
         true,
         [](C& c) { return c.Leave(); },
         "/game/clan/leave",
         ResultReply(2),
         Codes::ClanLeaveEvent,
         -1,
         {5, 6},
         {}},
        {"leave answered 3 keeps it",
         true,
         [](C& c) { return c.Leave(); },
         "/game/clan/leave",
         ResultReply(3),
         Codes::ClanLeaveEvent,
         kClan,
         {5, 6},
         {20, 21}},
        {"disband answered 1 clears the clan",
         true,
         [](C& c) { return c.Disband(); },
         "/game/clan/disband",
         ResultReply(1),
         Codes::ClanDisbandEvent,
         -1,
         {5, 6},
         {}},
        {"accept answered 0 joins and drops every offer",
         false,
         [](C& c) { return c.AcceptOffer(kClan); },
         "/game/clan/acceptInvite",
         ClanReply(0, ClanProfile(kSelf, u"Hale"), joined),
         Codes::ClanAcceptOfferEvent,
         kClan,
         {},
         {20, 21}},
        {"accept answered 2 drops only that offer",
         false,
         [](C& c) { return c.AcceptOffer(5); },
         "/game/clan/acceptInvite",
         ClanReply(2, ProfileInfo(), Clan(5, {})),
         Codes::ClanAcceptOfferEvent,
         -1,
         {6},
         {}},
        {"decline answered 0 drops the offer",
         false,
         [](C& c) { return c.DeclineOffer(6); },
         "/game/clan/declineInvite",
         ResultReply(0),
         Codes::ClanDeclineOfferEvent,
         -1,
         {5},
         {}},
        {"create answered 0 makes the clan",
         false,
         [](C& c) { return c.Create(u"Tide", u"d", 2, 0, 0, -1); },
         "/game/clan/create",
         ClanReply(0, ClanProfile(kSelf, u"Hale"), Clan(kClan, {Member(kSelf, u"Hale", 0)})),
         Codes::ClanCreateEvent,
         kClan,
         {5, 6},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Fresh state: out of any clan, two offers.
        Service().ClearLocalClan();
        Service().ClearOffers();
        Service().AddOrReplaceOffer(Offer(kSelf, 5));
        ClanOfferInfo second = Offer(kSelf, 6);
        second.clan.clanID = 6;
        Service().AddOrReplaceOffer(second);
        if (c.member) Join(joined);
        Sender().answers[c.path] = Answer{200, false, c.reply, 0};
        ClanEvents events(Service());
        c.call(Service());
        const ClanHeard* heard = Await(events, c.code);
        ASSERT_NE(heard, nullptr);
        EXPECT_EQ(heard->localClanAtDispatch, c.clanHeard);
        EXPECT_EQ(StoredClan(), c.clanHeard);
        int count = 0;
        for (const ClanHeard& h : events.heard_) count += h.category == 19 && h.code == c.code ? 1 : 0;
        EXPECT_EQ(count, 1);
        NetworkArray<ClanOfferInfo> offers;
        ASSERT_TRUE(Service().GetOffers(offers));
        std::vector<int64_t> clans;
        for (const ClanOfferInfo& offer : offers) clans.push_back(offer.clan.clanID);
        EXPECT_EQ(clans, c.offersAfter);
        EXPECT_EQ(ClanRelationships(), c.relationshipsAfter);
        Sender().answers.erase(c.path);
    }
}

TEST_F(ClanServiceTest, MemberNewsChangesTheListTheRelationshipsAndTheStoredClan)
{
    const ClanInfoFull clan = Clan(kClan, {Member(kSelf, u"Hale", 0), Member(20, u"Bob")});
    Corvex::PresenceInfo online;
    online.presenceType = 1;
    Corvex::PresenceInfo none;
    struct Case {
        const char* what;
        int32_t kind;
        int64_t clanOfNews;
        ClanMemberInfo member;
        Corvex::PresenceInfo presence;
        std::vector<int32_t> codes; // category * 100 + code
        std::vector<int64_t> membersAfter;
        std::vector<int64_t> relationshipsAfter;
        int64_t storedClanAfter;
        int64_t previousMember; // the event's record before
    };
    const Case cases[] = {
        {"a new member is appended and becomes a clan relationship",
         0,
         kClan,
         Member(30, u"Dee"),
         online,
         {300 + Codes::SetPresenceReceivedEvent, 300 + Codes::FriendOnlineReceivedEvent,
          1900 + Codes::ClanMemberUpdateReceivedEvent},
         {kSelf, 20, 30},
         {20, 30},
         kClan,
         -1},
        {"a changed member is replaced, its record before carried",
         2,
         kClan,
         Member(20, u"Bob", 5),
         online,
         {300 + Codes::SetPresenceReceivedEvent, 300 + Codes::FriendOnlineReceivedEvent,
          1900 + Codes::ClanMemberUpdateReceivedEvent},
         {kSelf, 20},
         {20},
         kClan,
         20},
        {"without a presence the relationships stay",
         7,
         kClan,
         Member(30, u"Dee"),
         none,
         {1900 + Codes::ClanMemberUpdateReceivedEvent},
         {kSelf, 20, 30},
         {20},
         kClan,
         -1},
        {"a removed member loses its relationship",
         1,
         kClan,
         Member(20, u"Bob"),
         none,
         {300 + Codes::ClearRelationshipReceivedEvent, 1900 + Codes::ClanMemberUpdateReceivedEvent},
         {kSelf},
         {},
         kClan,
         20},
        {"the own removal leaves the clan first",
         1,
         kClan,
         Member(kSelf, u"Hale"),
         none,
         {300 + Codes::ClearRelationshipTypeReceivedEvent, 1900 + Codes::ClanMemberUpdateReceivedEvent},
         {},
         {},
         -1,
         kSelf},
        {"news of another clan changes nothing", 0, 99, Member(30, u"Dee"), online, {}, {kSelf, 20}, {20}, kClan, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Join(clan);
        ClanEvents events(Service());
        Corvex::ClanMemberUpdateReceivedEvent::Info prepared;
        prepared.kind = c.kind >= 0 && c.kind <= 3 ? c.kind : 4;
        prepared.clan.clanID = c.clanOfNews;
        prepared.member = c.member;
        Service().OnMemberUpdate(prepared, c.presence);
        EXPECT_EQ(events.Codes(), c.codes);
        std::vector<int64_t> members;
        for (const ClanMemberInfo& member : Service().GetLocalClan().members) {
            members.push_back(member.profile.profileId);
        }
        EXPECT_EQ(members, c.membersAfter);
        EXPECT_EQ(ClanRelationships(), c.relationshipsAfter);
        EXPECT_EQ(StoredClan(), c.storedClanAfter);
        if (!events.heard_.empty()) {
            const ClanHeard& update = events.heard_.back();
            EXPECT_EQ(update.member.kind, prepared.kind);
            EXPECT_EQ(update.member.previousMember.profile.profileId, c.previousMember);
        }
    }
}

TEST_F(ClanServiceTest, OffersTextAndRemovalsFollowTheirClan)
{
    Join(Clan(kClan, {Member(kSelf, u"Hale", 0), Member(20, u"Bob")}));
    ClanEvents events(Service());
    // An offer filed under a negative recipient keeps its sign.
    Service().OnOfferUpdate(Offer(-5, 8), 0);
    Service().OnOfferUpdate(Offer(kSelf, 8), 0);
    Service().OnOfferUpdate(Offer(kSelf, 8), 0); // replaces
    Service().OnOfferUpdate(Offer(kSelf, 9), 2); // answered: files nothing
    NetworkArray<ClanOfferInfo> offers;
    ASSERT_TRUE(Service().GetOffers(offers));
    EXPECT_EQ(offers.Count(), 1u);
    EXPECT_EQ(Service().GetPendingOffers().Count(), 2u);
    EXPECT_EQ(events.heard_.size(), 4u);

    // Clan text: only the local clan's, filtered, not trimmed.
    manager->GetChatInterface().SetFilterEnabled(true);
    NetworkArray<Corvex::WideString> words;
    words.PushBack(Corvex::WideString(u"darn"));
    manager->GetChatInterface().SetFilterWords(words);
    events.heard_.clear();
    Service().OnClanText(ClanProfile(20, u"Bob"), 99, u"darn");
    EXPECT_TRUE(events.heard_.empty());
    Service().OnClanText(ClanProfile(20, u"Bob"), kClan, u" darn ");
    ASSERT_EQ(events.heard_.size(), 1u);
    EXPECT_EQ(events.heard_[0].text, u" **** ");
    // Control characters another player sent never reach the listeners.
    events.heard_.clear();
    Service().OnClanText(ClanProfile(20, u"Bob"), kClan, u"a\x1b[2Jb");
    ASSERT_EQ(events.heard_.size(), 1u);
    EXPECT_EQ(events.heard_[0].text, u"a\xfffd[2Jb");

    // The removal of another clan drops only the recipient's offer of it.
    events.heard_.clear();
    Corvex::ClanInfo other;
    other.clanID = 8;
    Service().OnClanRemove(other, ClanProfile(20, u"Bob"), kSelf);
    ASSERT_TRUE(Service().GetOffers(offers));
    EXPECT_TRUE(offers.IsEmpty());
    EXPECT_EQ(Service().GetLocalClan().clanID, kClan);
    EXPECT_EQ(events.Codes(), std::vector<int32_t>{1900 + Codes::ClanDisbandReceivedEvent});
    // The removal of the local clan leaves it.
    events.heard_.clear();
    Corvex::ClanInfo local;
    local.clanID = kClan;
    Service().OnClanRemove(local, ClanProfile(20, u"Bob"), kSelf);
    EXPECT_EQ(Service().GetLocalClan().clanID, -1);
    EXPECT_EQ(StoredClan(), -1);
    EXPECT_EQ(events.Codes(), (std::vector<int32_t>{300 + Codes::ClearRelationshipTypeReceivedEvent,
                                                    1900 + Codes::ClanDisbandReceivedEvent}));
    // The queries.
    NetworkArray<ClanMemberInfo> members;
    EXPECT_TRUE(Service().GetClanMembers(members));
    EXPECT_TRUE(members.IsEmpty());
    SignOut();
    EXPECT_FALSE(Service().GetClanMembers(members));
    EXPECT_FALSE(Service().GetOffers(offers));
}

} // namespace ClanServiceCases
