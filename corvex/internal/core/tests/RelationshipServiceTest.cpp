// The relationship service against a scripted call sender: its refusals,
// each request's call and what its answer does to the lists, the pending
// state of records while requests run, and the LAN records.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "corvex/internal/core/JsonStream.h"
#include "corvex/internal/core/Listener.h"
#include "corvex/internal/core/NetworkClock.h"
#include "corvex/internal/core/ServiceCaches.h"
#include "corvex/internal/core/WorldwideRelationshipService.h"
#include "corvex/internal/core/tests/ScriptedCallSender.h"

namespace RelationshipServiceCases {

using CallSenderTest::Answer;
using Corvex::NarrowString;
using Corvex::ProfileInfo;
using Corvex::RelationshipInfo;
using S = Corvex::WorldwideRelationshipService;

constexpr int64_t kOwner = 7;

struct Heard {
    int32_t code = -1;
    int32_t result = -99;
    int32_t requestID = -99;
    int64_t profileID = -99;
    std::u16string alias;
    int32_t type = -99; // the clear event's record
};

class RelationshipEvents final : public Corvex::RelationshipListener {
public:
    void OnEvent(const Corvex::Event& e) override
    {
        Heard heard;
        heard.code = e.GetCode();
        auto fill = [&](const auto& info, const ProfileInfo& profile) {
            heard.result = info.result;
            heard.requestID = info.jobId;
            heard.profileID = profile.profileId;
            heard.alias.assign(profile.alias.c_str(), profile.alias.Length());
        };
        if (auto* add = dynamic_cast<const Corvex::AddFriendEvent*>(&e)) fill(add->info, add->info.profile);
        if (auto* accept = dynamic_cast<const Corvex::AcceptFriendEvent*>(&e)) {
            fill(accept->info, accept->info.profile);
        }
        if (auto* decline = dynamic_cast<const Corvex::DeclineFriendEvent*>(&e)) {
            fill(decline->info, decline->info.profile);
        }
        if (auto* ignore = dynamic_cast<const Corvex::IgnoreEvent*>(&e)) fill(ignore->info, ignore->info.profile);
        if (auto* clear = dynamic_cast<const Corvex::ClearRelationshipEvent*>(&e)) {
            fill(clear->info, clear->info.profile);
            heard.type = clear->info.type;
        }
        if (auto* set = dynamic_cast<const Corvex::SetPresenceEvent*>(&e)) {
            heard.result = set->info.result;
            heard.requestID = set->info.jobId;
        }
        if (auto* presence = dynamic_cast<const Corvex::SetPresenceReceivedEvent*>(&e)) {
            heard.profileID = presence->relationship.profile.profileId;
        }
        heard_.push_back(heard);
    }
    std::vector<Heard> heard_;
};

ProfileInfo Profile(int64_t id, const char16_t* alias)
{
    ProfileInfo profile;
    profile.profileId = id;
    profile.alias = alias;
    profile.version = 1;
    return profile;
}

RelationshipInfo Record(int64_t id, const char16_t* alias, int32_t type, int32_t presence = -1)
{
    RelationshipInfo record;
    record.ownerProfileID = kOwner;
    record.profile = Profile(id, alias);
    record.type = type;
    record.presence.presenceType = presence;
    return record;
}

std::string Text(const Corvex::JsonStream::WriteStream& stream)
{
    return std::string(stream.GetData(), stream.GetSize());
}

// "[result]", "[result,profile]" or "[result,presence]".
std::string ResultReply(int32_t result)
{
    Corvex::JsonStream::WriteStream stream;
    bool outer = true;
    stream.BeginArray(outer);
    stream.WriteInt32(result);
    stream.EndArray(outer);
    return Text(stream);
}
std::string ProfileReply(int32_t result, const ProfileInfo& profile)
{
    Corvex::JsonStream::WriteStream stream;
    bool outer = true;
    stream.BeginArray(outer);
    stream.WriteInt32(result);
    profile.WriteJson(true, stream);
    stream.EndArray(outer);
    return Text(stream);
}
std::string PresenceReply(int32_t result, int32_t type, const char16_t* text)
{
    Corvex::PresenceInfo presence;
    presence.presenceType = type;
    presence.presenceText = text;
    Corvex::JsonStream::WriteStream stream;
    bool outer = true;
    stream.BeginArray(outer);
    stream.WriteInt32(result);
    presence.WriteJson(true, stream);
    stream.EndArray(outer);
    return Text(stream);
}

class RelationshipServiceTest : public CallSenderTest::ScriptedCallSenderTest {
protected:
    void SetUp() override
    {
        ScriptedCallSenderTest::SetUp();
        Corvex::LocalProfileInfo hale;
        hale.profile = Profile(kOwner, u"Hale");
        manager->GetAccountService().OnLoginResult(0);
        manager->GetAccountService().OnSelectProfile(0, hale);
        ASSERT_EQ(Local(), kOwner);
        // Profiles the lists name are known to the by-ID cache, so that
        // refreshing a record keeps its name.
        for (const ProfileInfo& known : {Profile(20, u"Bob"), Profile(21, u"bob"), Profile(22, u"Cy")}) {
            Corvex::UpdateProfileCaches(manager->GetAccountService().GetProfileInfoByIDCache(), known);
        }
    }
    void TearDown() override
    {
        Pump(4); // lets the scripted calls end before the shutdown waits for them
        ScriptedCallSenderTest::TearDown();
    }

    int64_t Local()
    {
        Corvex::LocalProfileInfo local;
        return manager->GetAccountService().GetLocalProfile(local) ? local.profile.profileId : -1;
    }
    S& Service() { return manager->GetRelationshipService(); }
    void Store(const std::vector<RelationshipInfo>& records)
    {
        S::RelationshipLists lists;
        for (const RelationshipInfo& record : records) lists[static_cast<uint32_t>(record.type)].PushBack(record);
        Service().StoreRelationshipLists(kOwner, lists);
    }
    // The type of the profile's records in the owner's lists, in type
    // order, e.g. "3" or "2,3"; "" when in none.
    std::string TypesOf(int64_t profileId)
    {
        std::string out;
        const S::RelationshipLists* lists = Service().FindRelationshipLists(kOwner);
        if (lists == nullptr) return out;
        for (const auto& list : *lists) {
            for (const RelationshipInfo& record : list) {
                if (record.profile.profileId != profileId) continue;
                if (!out.empty()) out += ",";
                out += std::to_string(record.type);
            }
        }
        return out;
    }
    const RelationshipInfo* Find(int64_t profileId, int32_t type)
    {
        const S::RelationshipLists* lists = Service().FindRelationshipLists(kOwner);
        if (lists == nullptr) return nullptr;
        for (const RelationshipInfo& record : (*lists)[static_cast<uint32_t>(type)]) {
            if (record.profile.profileId == profileId) return &record;
        }
        return nullptr;
    }
    const Heard* HeardCode(const RelationshipEvents& events, int32_t code)
    {
        for (const Heard& heard : events.heard_) {
            if (heard.code == code) return &heard;
        }
        return nullptr;
    }
    // Pumps until the request's event has been heard (or gives up).
    const Heard* Await(RelationshipEvents& events, int32_t code)
    {
        for (int i = 0; i < 20 && HeardCode(events, code) == nullptr; ++i) Pump();
        return HeardCode(events, code);
    }
    const CallSenderTest::SentCall* SentTo(const std::string& path)
    {
        for (const CallSenderTest::SentCall& call : Sender().sent) {
            if (call.path == path) return &call;
        }
        return nullptr;
    }

    Corvex::TestClock clock;
};

TEST_F(RelationshipServiceTest, RequestsWithoutATargetOrAProfileAreRefusedAtOnceWithoutACall)
{
    struct Case {
        const char* what;
        bool signedIn;
        int32_t code;
        std::function<int32_t(S&)> call;
    };
    const Case cases[] = {
        {"add, empty name", true, Corvex::EventCodes::AddFriendEvent, [](S& s) { return s.AddFriend(u""); }},
        {"ignore, empty name", true, Corvex::EventCodes::IgnoreEvent, [](S& s) { return s.Ignore(u""); }},
        {"accept, ID -1", true, Corvex::EventCodes::AcceptFriendEvent, [](S& s) { return s.AcceptFriend(-1); }},
        {"decline, ID -1", true, Corvex::EventCodes::DeclineFriendEvent, [](S& s) { return s.DeclineFriend(-1); }},
        {"clear, ID -1", true, Corvex::EventCodes::ClearRelationshipEvent,
         [](S& s) { return s.ClearRelationship(-1); }},
        {"add, signed out", false, Corvex::EventCodes::AddFriendEvent, [](S& s) { return s.AddFriend(u"Bob"); }},
        {"accept, signed out", false, Corvex::EventCodes::AcceptFriendEvent, [](S& s) { return s.AcceptFriend(20); }},
        {"clear, signed out", false, Corvex::EventCodes::ClearRelationshipEvent,
         [](S& s) { return s.ClearRelationship(20); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.signedIn) manager->GetAccountService().OnLoginResult(1);
        RelationshipEvents events;
        EXPECT_EQ(c.call(Service()), -1);
        ASSERT_EQ(events.heard_.size(), 1u); // heard during the call
        EXPECT_EQ(events.heard_[0].code, c.code);
        EXPECT_EQ(events.heard_[0].result, S::kResultRefused);
        EXPECT_EQ(events.heard_[0].requestID, -1);
        Pump(3);
        EXPECT_EQ(events.heard_.size(), 1u);
    }
    NetworkArray<Corvex::AsyncJob*> jobs;
    manager->GetCallDriver().GetJobs(jobs, "WorldwideAddFriendAsync", true);
    EXPECT_TRUE(jobs.IsEmpty());
    for (const CallSenderTest::SentCall& call : Sender().sent) {
        EXPECT_EQ(call.path.find("/game/relationship/"), std::string::npos) << call.path;
    }
}

TEST_F(RelationshipServiceTest, EachRequestPostsItsTargetAndItsAnswerMovesTheProfile)
{
    struct Case {
        const char* what;
        std::vector<RelationshipInfo> before;
        std::function<int32_t(S&)> call;
        const char* path;
        const char* params;
        std::string reply;
        int32_t code;
        int64_t heardProfile;
        std::string typesOf20; // after the answer
    };
    const RelationshipInfo ignoredBob = Record(20, u"Bob", S::RT_Ignored);
    const RelationshipInfo askingBob = Record(20, u"Bob", S::RT_FriendRequestReceived);
    const RelationshipInfo friendBob = Record(20, u"Bob", S::RT_Friend, 1);
    const RelationshipInfo clanBob = Record(20, u"Bob", S::RT_ClanMember);
    const Case cases[] = {
        {"add moves an ignored profile to requests sent",
         {ignoredBob},
         [](S& s) { return s.AddFriend(u"Bob"); },
         "/game/relationship/addfriend",
         "targetProfileName=Bob",
         ProfileReply(0, Profile(20, u"Bob")),
         Corvex::EventCodes::AddFriendEvent,
         20,
         "5"},
        {"add refused by the server changes nothing",
         {ignoredBob},
         [](S& s) { return s.AddFriend(u"Bob"); },
         "/game/relationship/addfriend",
         "targetProfileName=Bob",
         ProfileReply(1, Profile(20, u"Bob")),
         Corvex::EventCodes::AddFriendEvent,
         20,
         "1"},
        {"accept makes a friend of a request",
         {askingBob},
         [](S& s) { return s.AcceptFriend(20); },
         "/game/relationship/acceptFriend",
         "targetProfileID=20",
         PresenceReply(0, 2, u"in a game"),
         Corvex::EventCodes::AcceptFriendEvent,
         20,
         "3"},
        {"decline drops the request",
         {askingBob},
         [](S& s) { return s.DeclineFriend(20); },
         "/game/relationship/rejectRequest",
         "targetProfileID=20",
         ResultReply(0),
         Corvex::EventCodes::DeclineFriendEvent,
         20,
         ""},
        {"ignore moves a friend to the ignore list",
         {friendBob},
         [](S& s) { return s.Ignore(u"Bob"); },
         "/game/relationship/ignore",
         "targetProfileName=Bob",
         ProfileReply(0, Profile(20, u"Bob")),
         Corvex::EventCodes::IgnoreEvent,
         20,
         "1"},
        {"clear keeps the clan membership",
         {clanBob, friendBob},
         [](S& s) { return s.ClearRelationship(20); },
         "/game/relationship/clearRelationship",
         "targetProfileID=20",
         ResultReply(0),
         Corvex::EventCodes::ClearRelationshipEvent,
         20,
         "2"},
        {"a failed call changes nothing",
         {friendBob},
         [](S& s) { return s.ClearRelationship(20); },
         "/game/relationship/clearRelationship",
         "targetProfileID=20",
         "",
         Corvex::EventCodes::ClearRelationshipEvent,
         20,
         "3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Store(c.before);
        Sender().sent.clear();
        Sender().answers.clear();
        Sender().answers[c.path] = c.reply.empty() ? Answer{500, false, "", 0} : Answer{200, false, c.reply, 0};
        RelationshipEvents events;
        const int32_t id = c.call(Service());
        ASSERT_NE(id, -1);
        const Heard* heard = Await(events, c.code);
        ASSERT_NE(heard, nullptr);
        EXPECT_EQ(heard->requestID, id);
        EXPECT_EQ(heard->profileID, c.heardProfile);
        EXPECT_EQ(heard->alias, u"Bob"); // from the reply or the by-ID cache
        const CallSenderTest::SentCall* sent = SentTo(c.path);
        ASSERT_NE(sent, nullptr);
        std::string params;
        for (const auto& [name, value] : sent->params) params += (params.empty() ? "" : "&") + name + "=" + value;
        EXPECT_EQ(params, c.params);
        EXPECT_EQ(TypesOf(20), c.typesOf20);
    }
}

TEST_F(RelationshipServiceTest, AnAcceptedFriendKeepsTheRepliedPresenceAndAClearReportsTheRemovedRecord)
{
    Store({Record(20, u"Bob", S::RT_FriendRequestReceived), Record(22, u"Cy", S::RT_Friend, 1)});
    Sender().answers["/game/relationship/acceptFriend"] = Answer{200, false, PresenceReply(0, 2, u"in a game"), 0};
    Sender().answers["/game/relationship/clearRelationship"] = Answer{200, false, ResultReply(0), 0};
    RelationshipEvents events;
    Service().AcceptFriend(20);
    ASSERT_NE(Await(events, Corvex::EventCodes::AcceptFriendEvent), nullptr);
    const RelationshipInfo* bob = Find(20, S::RT_Friend);
    ASSERT_NE(bob, nullptr);
    EXPECT_EQ(bob->presence.presenceType, 2);
    EXPECT_EQ(std::u16string(bob->presence.presenceText.c_str()), u"in a game");

    NetworkArray<int64_t> online;
    Service().GetOnlineFriendIDs(online);
    ASSERT_EQ(online.Count(), 2u);
    EXPECT_EQ(online[0], 22);
    EXPECT_EQ(online[1], 20);

    const int32_t cleared = Service().ClearRelationship(22);
    const Heard* clear = Await(events, Corvex::EventCodes::ClearRelationshipEvent);
    ASSERT_NE(clear, nullptr);
    EXPECT_EQ(clear->type, S::RT_Friend);
    EXPECT_EQ(clear->requestID, cleared);
    EXPECT_EQ(clear->result, 0);

    // Of a profile in no list the record keeps the unknown type.
    events.heard_.clear();
    Service().ClearRelationship(21);
    const Heard* none = Await(events, Corvex::EventCodes::ClearRelationshipEvent);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->type, S::RT_Unknown);
    EXPECT_EQ(none->alias, u"bob");
}

TEST_F(RelationshipServiceTest, RecordsShowTheChangeARunningRequestWillMake)
{
    Store({Record(20, u"Bob", S::RT_FriendRequestReceived), Record(21, u"bob", S::RT_Friend),
           Record(22, u"Cy", S::RT_RecentPlayer)});
    Sender().answers["/game/relationship/addfriend"] = Answer{200, false, ProfileReply(0, Profile(20, u"Bob")), 50};
    Sender().answers["/game/relationship/clearRelationship"] = Answer{200, false, ResultReply(1), 50};
    ASSERT_NE(Service().AddFriend(u"Bob"), -1);
    ASSERT_NE(Service().ClearRelationship(22), -1);
    Pump();

    NetworkArray<RelationshipInfo> all;
    ASSERT_TRUE(Service().GetRelationships(all));
    ASSERT_EQ(all.Count(), 3u);
    struct Want {
        int64_t id;
        bool pending;
        int32_t pendingType;
    };
    const Want wants[] = {{21, false, S::RT_Unknown}, {20, true, S::RT_Friend}, {22, true, S::RT_None}};
    // Type order: friend (21), request received (20), recent player (22).
    for (uint32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(wants[i].id);
        EXPECT_EQ(all[i].profile.profileId, wants[i].id);
        EXPECT_EQ(all[i].pending, wants[i].pending);
        EXPECT_EQ(all[i].pendingType, wants[i].pendingType);
    }
    RelationshipInfo one;
    ASSERT_TRUE(Service().GetRelationship(kOwner, 20, one));
    EXPECT_EQ(one.type, S::RT_FriendRequestReceived);
    EXPECT_TRUE(one.pending);
    EXPECT_FALSE(Service().GetRelationship(kOwner, 99, one));
    EXPECT_EQ(one.type, S::RT_None);
    EXPECT_FALSE(Service().GetRelationship(-1, 20, one));
    Pump(120);
}

TEST_F(RelationshipServiceTest, ListsByTypeNameOnlyTheEightLists)
{
    Store({Record(20, u"Bob", S::RT_Friend)});
    NetworkArray<RelationshipInfo> out;
    struct Case {
        int32_t type;
        bool answered;
        uint32_t count;
    };
    const Case cases[] = {{S::RT_Friend, true, 1}, {S::RT_Ignored, true, 0},  {S::RT_LAN, true, 0},
                          {S::RT_Count, false, 0}, {S::RT_Unknown, false, 0}, {-1, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(Service().GetRelationshipsByType(c.type, out), c.answered);
        EXPECT_EQ(out.Count(), c.count);
    }
    // Signed out: no lists, but the LAN records are still answered.
    NetworkArray<int64_t> station;
    station.PushBack(30);
    Service().UpdateLANRelationship(Record(30, u"Lan", S::RT_LAN), station);
    manager->GetAccountService().OnLoginResult(1);
    EXPECT_FALSE(Service().GetRelationships(out));
    EXPECT_TRUE(Service().GetRelationshipsByType(S::RT_Friend, out));
    EXPECT_TRUE(out.IsEmpty());
    EXPECT_TRUE(Service().GetRelationshipsByType(S::RT_LAN, out));
    ASSERT_EQ(out.Count(), 1u);
    EXPECT_EQ(out[0].profile.profileId, 30);
}

TEST_F(RelationshipServiceTest, LANRecordsComeOnlyFromTheirOwnStationAreBoundedAndExpire)
{
    RelationshipEvents events;
    NetworkArray<int64_t> station;
    station.PushBack(30);
    NetworkArray<RelationshipInfo> out;

    // Another station cannot speak for profile 30, nor a record lack a name.
    NetworkArray<int64_t> other;
    other.PushBack(31);
    Service().UpdateLANRelationship(Record(30, u"Lan", S::RT_LAN, 1), other);
    Service().UpdateLANRelationship(Record(30, u"", S::RT_LAN, 1), station);
    Service().GetLANRelationships(out);
    EXPECT_TRUE(out.IsEmpty());
    EXPECT_TRUE(events.heard_.empty());

    // Stored once; only the first arrival posts its presence.
    Service().UpdateLANRelationship(Record(30, u"Lan", S::RT_LAN, 1), station);
    Service().UpdateLANRelationship(Record(30, u"Lan", S::RT_LAN, 2), station);
    Service().GetLANRelationships(out);
    ASSERT_EQ(out.Count(), 1u);
    EXPECT_EQ(out[0].presence.presenceType, 2);
    ASSERT_EQ(events.heard_.size(), 1u);
    EXPECT_EQ(events.heard_[0].code, Corvex::EventCodes::SetPresenceReceivedEvent);

    // Bounded: the record seen longest ago makes room.
    for (int64_t id = 100; id < 100 + int64_t{S::kMaxLANRelationships}; ++id) {
        clock.Advance(1000);
        NetworkArray<int64_t> sender;
        sender.PushBack(id);
        Service().UpdateLANRelationship(Record(id, u"Many", S::RT_LAN), sender);
    }
    Service().GetLANRelationships(out);
    ASSERT_EQ(out.Count(), S::kMaxLANRelationships);
    EXPECT_EQ(out[0].profile.profileId, 100); // 30 went

    // Expired once no broadcast carried them for the lifetime.
    clock.Advance(uint64_t(S::kLANRelationshipLifetime) * 1000 + 1000);
    Service().GetLANRelationships(out);
    EXPECT_TRUE(out.IsEmpty());
    RelationshipInfo gone;
    EXPECT_FALSE(Service().GetRelationship(kOwner, 150, gone));
}

TEST_F(RelationshipServiceTest, PresenceCallsPostToTheirOwnPathsAndReportTheirOutcome)
{
    Sender().answers["/game/relationship/setPresenceContext"] = Answer{200, false, ResultReply(0), 0};
    Sender().answers["/game/relationship/setPresenceProperty"] = Answer{200, false, ResultReply(0), 0};
    struct Case {
        const char* what;
        std::function<bool(S&)> call;
        const char* path;
        const char* params;
        int32_t result;
    };
    const Case cases[] = {
        {"context", [](S& s) { return s.SetPresenceContext(4, 9); }, "/game/relationship/setPresenceContext",
         "contextID=4&contextvalueID=9", 0},
        {"property", [](S& s) { return s.SetPresenceProperty(12, 0, 0); }, "/game/relationship/setPresenceProperty",
         "presencepropertyID=12", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Sender().sent.clear();
        RelationshipEvents events;
        ASSERT_TRUE(c.call(Service()));
        const Heard* heard = Await(events, Corvex::EventCodes::SetPresenceEvent);
        ASSERT_NE(heard, nullptr);
        EXPECT_EQ(heard->result, c.result);
        const CallSenderTest::SentCall* sent = SentTo(c.path);
        ASSERT_NE(sent, nullptr);
        std::string params;
        for (const auto& [name, value] : sent->params) params += (params.empty() ? "" : "&") + name + "=" + value;
        EXPECT_EQ(params, c.params);
    }
    // A failed call is reported too.
    Sender().answers.erase("/game/relationship/setPresenceProperty");
    RelationshipEvents failed;
    ASSERT_TRUE(Service().SetPresenceProperty(3, 0, 0));
    const Heard* heard = Await(failed, Corvex::EventCodes::SetPresenceEvent);
    ASSERT_NE(heard, nullptr);
    EXPECT_EQ(heard->result, -1);

    manager->GetAccountService().OnLoginResult(1);
    EXPECT_FALSE(Service().SetPresenceContext(1, 1));
    EXPECT_FALSE(Service().SetPresenceProperty(1, 0, 0));
}

TEST_F(RelationshipServiceTest, AChangedPresenceTypeIsSentAtMostOnceEveryFiveSeconds)
{
    Sender().answers["/game/relationship/setPresence"] = Answer{200, false, ResultReply(0), 0};
    auto sentPresence = [&] {
        std::vector<std::string> out;
        for (size_t i = 0; i < Sender().sent.size(); ++i) {
            if (Sender().sent[i].path == "/game/relationship/setPresence") out.push_back(Sender().ParamsOf(i));
        }
        return out;
    };
    Corvex::PresenceInfo presence;
    ASSERT_TRUE(Service().GetPresence(presence)); // online from the selection
    EXPECT_EQ(presence.presenceType, 1);
    ASSERT_TRUE(Service().SetPresence(1));
    EXPECT_FALSE(Service().IsPresenceDirty()); // no change, nothing to send

    ASSERT_TRUE(Service().SetPresence(2));
    Pump(3);
    EXPECT_EQ(sentPresence(), (std::vector<std::string>{"presenceType_id=2&discoveredFriend=0"}));
    ASSERT_TRUE(Service().SetPresence(3));
    clock.Advance(4000);
    Pump(3);
    EXPECT_EQ(sentPresence().size(), 1u); // within five seconds of the last
    clock.Advance(1000);
    Pump(3);
    EXPECT_EQ(sentPresence(), (std::vector<std::string>{"presenceType_id=2&discoveredFriend=0",
                                                        "presenceType_id=3&discoveredFriend=0"}));
    EXPECT_FALSE(Service().IsPresenceDirty());
}

} // namespace RelationshipServiceCases
