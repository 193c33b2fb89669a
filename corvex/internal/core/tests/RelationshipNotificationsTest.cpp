// What other profiles do to the signed-in profile's relationships: each
// notification handler's change of the lists and the events it posts, in
// order, presence arriving from the server, and the relationship cache
// fetching the lists it does not know.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "corvex/internal/core/JsonStream.h"
#include "corvex/internal/core/Listener.h"
#include "corvex/internal/core/NetworkClock.h"
#include "corvex/internal/core/ServiceCaches.h"
#include "corvex/internal/core/WorldwideAccountJobs.h"
#include "corvex/internal/core/WorldwideRelationshipService.h"
#include "corvex/internal/core/tests/ScriptedCallSender.h"

namespace RelationshipNoticeCases {

using CallSenderTest::Answer;
using Corvex::PresenceInfo;
using Corvex::ProfileInfo;
using Corvex::RelationshipInfo;
using S = Corvex::WorldwideRelationshipService;
namespace Codes = Corvex::EventCodes;

constexpr int64_t kOwner = 7;
constexpr int64_t kBob = 20;

// One relationship event as heard: its code and the record it carried.
struct NoticeHeard {
    // Stays -1 only if OnEvent fails to set it.
    int32_t code = -1;
    RelationshipInfo record;
};

// Keeps a copy of what it hears, in order of arrival, so a test can check records after the events
// themselves are gone.
class NoticeListener final : public Corvex::RelationshipListener {
public:
    void OnEvent(const Corvex::Event& e) override
    {
        NoticeHeard heard;
        heard.code = e.GetCode();
        // The event types share no base that exposes the record, so each is tried in turn. A cast
        // that doesn't match gives null and leaves the record as it was; an event of none of these
        // types is kept with a default record.
        auto take = [&](const auto* event) {
            if (event != nullptr) heard.record = event->relationship;
        };
        take(dynamic_cast<const Corvex::AddFriendReceivedEvent*>(&e));
        take(dynamic_cast<const Corvex::AcceptFriendReceivedEvent*>(&e));
        take(dynamic_cast<const Corvex::DeclineFriendReceivedEvent*>(&e));
        take(dynamic_cast<const Corvex::IgnoreReceivedEvent*>(&e));
        take(dynamic_cast<const Corvex::ClearRelationshipReceivedEvent*>(&e));
        take(dynamic_cast<const Corvex::SetPresenceReceivedEvent*>(&e));
        take(dynamic_cast<const Corvex::FriendOnlineReceivedEvent*>(&e));
        take(dynamic_cast<const Corvex::FriendOfflineReceivedEvent*>(&e));
        heard_.push_back(heard);
    }
    std::vector<int32_t> Codes() const
    {
        std::vector<int32_t> out;
        for (const NoticeHeard& heard : heard_) out.push_back(heard.code);
        return out;
    }
    // Gives the first event with this code, or null. The pointer goes into heard_, so it holds
    // until another event is added.
    const NoticeHeard* Find(int32_t code) const
    {
        for (const NoticeHeard& heard : heard_) {
            if (heard.code == code) return &heard;
        }
        return nullptr;
    }
    std::vector<NoticeHeard> heard_;
};

ProfileInfo NoticeProfile(int64_t id, const char16_t* alias)
{
    ProfileInfo profile;
    profile.profileId = id;
    profile.alias = alias;
    profile.version = 1;
    return profile;
}

// The alias is Bob whatever the ID, and the owner is the signed-in profile, which is the key Store
// files the lists under.
RelationshipInfo NoticeRecord(int64_t id, int32_t type, int32_t presence)
{
    RelationshipInfo record;
    record.ownerProfileID = kOwner;
    record.profile = NoticeProfile(id, u"Bob");
    record.type = type;
    record.presence.presenceType = presence;
    return record;
}

PresenceInfo Presence(int32_t type)
{
    PresenceInfo presence;
    presence.presenceType = type;
    return presence;
}

class RelationshipNotificationsTest : public CallSenderTest::ScriptedCallSenderTest {
protected:
    void SetUp() override
    {
        // The base creates the manager that the lines below use.
        ScriptedCallSenderTest::SetUp();
        Corvex::LocalProfileInfo hale;
        hale.profile = NoticeProfile(kOwner, u"Hale");
        // Login comes before the choice of profile, and together they make kOwner the signed-in
        // profile the notifications are addressed to.
        manager->GetAccountService().OnLoginResult(0);
        manager->GetAccountService().OnSelectProfile(0, hale);
        // Handlers take the sender's name from this cache. With Bob known in advance, the events
        // carry his alias without a fetch.
        Corvex::UpdateProfileCaches(manager->GetAccountService().GetProfileInfoByIDCache(),
                                    NoticeProfile(kBob, u"Bob"));
    }
    void TearDown() override
    {
        // Lets work still queued run while the manager and its sender exist.
        Pump(4);
        ScriptedCallSenderTest::TearDown();
    }

    S& Service() { return manager->GetRelationshipService(); }
    void Store(const std::vector<RelationshipInfo>& records)
    {
        S::RelationshipLists lists;
        // The type is the index of the list, so a record can't end up in a list of another type.
        // The type must be a valid index; kTypeNone is not meant to come here.
        for (const RelationshipInfo& record : records) lists[static_cast<uint32_t>(record.type)].PushBack(record);
        Service().StoreRelationshipLists(kOwner, lists);
    }
    // The types of the profile's records, in type order ("3", "2,3", "").
    std::string TypesOf(int64_t profileId)
    {
        std::string out;
        const S::RelationshipLists* lists = Service().FindRelationshipLists(kOwner);
        // Keeps lists that were never stored apart from lists without this profile, which give an
        // empty text.
        if (lists == nullptr) return "unknown";
        for (const auto& list : *lists) {
            for (const RelationshipInfo& record : list) {
                if (record.profile.profileId != profileId) continue;
                out += (out.empty() ? "" : ",") + std::to_string(record.type);
            }
        }
        return out;
    }
    // -1 no entry, else 0 online, 1 offline.
    int32_t OfflineFlag(int64_t profileId)
    {
        // FindEntry doesn't create an entry, so asking leaves the cache as it was.
        const auto* entry = static_cast<const Corvex::UserStatusCache::Entry*>(
            manager->GetAccountService().GetUserStatusCache().FindEntry(profileId));
        return entry == nullptr ? -1 : (entry->offline ? 1 : 0);
    }

    Corvex::TestClock clock;
};

TEST_F(RelationshipNotificationsTest, EachNotificationMovesTheSenderAndPostsItsEventsInOrder)
{
    // The codes are compared in order and in full, so an extra, missing or misplaced event fails
    // the case. A carriedType of -99 stands in rows that expect no event and is never compared.
    struct Case {
        const char* what;
        std::vector<RelationshipInfo> before;
        std::function<void(S&)> notify;
        std::vector<int32_t> codes;
        int32_t carriedType; // the record of the last event: the relationship before the change
        std::string typesAfter;
        int32_t offlineAfter; // the user status flag: -1 untouched
    };
    // Presence type 1 is online and 0 offline. An online friend who clears the relationship
    // therefore gives three events: presence, offline and the clear. Bob goes from list 3 to none,
    // and his status flag becomes 1.
    const Case cases[] = {
        {"a request from an ignored profile is dropped without a trace",
         {NoticeRecord(kBob, S::RT_Ignored, -1)},
         [](S& s) { s.OnFriendRequestReceived(kOwner, kBob); },
         {},
         -99,
         "1",
         -1},
        {"a request from a profile asked before carries the old request",
         {NoticeRecord(kBob, S::RT_FriendRequestSent, 0)},
         [](S& s) { s.OnFriendRequestReceived(kOwner, kBob); },
         {Codes::AddFriendReceivedEvent},
         S::RT_FriendRequestSent,
         "4",
         0},
        {"a request from a stranger carries a reset record",
         {},
         [](S& s) { s.OnFriendRequestReceived(kOwner, kBob); },
         {Codes::AddFriendReceivedEvent},
         RelationshipInfo::kTypeNone,
         "4",
         0},
        {"an acceptance makes a friend who comes online",
         {NoticeRecord(kBob, S::RT_FriendRequestSent, 0)},
         [](S& s) { s.OnFriendAcceptReceived(kOwner, kBob, Presence(1)); },
         {Codes::AcceptFriendReceivedEvent, Codes::SetPresenceReceivedEvent, Codes::FriendOnlineReceivedEvent},
         S::RT_Friend,
         "3",
         0},
        {"a rejection drops the request",
         {NoticeRecord(kBob, S::RT_FriendRequestSent, 0)},
         [](S& s) { s.OnFriendRejectReceived(kOwner, kBob); },
         {Codes::DeclineFriendReceivedEvent},
         S::RT_FriendRequestSent,
         "",
         -1},
        {"a clear from an ignored profile leaves it ignored and carries a reset record",
         {NoticeRecord(kBob, S::RT_Ignored, -1)},
         [](S& s) { s.OnFriendClearReceived(kOwner, kBob); },
         {Codes::SetPresenceReceivedEvent, Codes::ClearRelationshipReceivedEvent},
         RelationshipInfo::kTypeNone,
         "1",
         1},
        {"a clear from an online friend: offline, then gone",
         {NoticeRecord(kBob, S::RT_Friend, 1)},
         [](S& s) { s.OnFriendClearReceived(kOwner, kBob); },
         {Codes::SetPresenceReceivedEvent, Codes::FriendOfflineReceivedEvent, Codes::ClearRelationshipReceivedEvent},
         S::RT_Friend,
         "",
         1},
        {"an ignore from an online friend: offline, and still a friend",
         {NoticeRecord(kBob, S::RT_Friend, 1)},
         [](S& s) { s.OnIgnoreReceived(kOwner, kBob); },
         {Codes::SetPresenceReceivedEvent, Codes::FriendOfflineReceivedEvent, Codes::IgnoreReceivedEvent},
         S::RT_Friend,
         "3",
         1},
        {"a recent player's presence has no online event",
         {NoticeRecord(kBob, S::RT_RecentPlayer, 0)},
         [](S& s) { s.OnPresenceMessage(kOwner, kBob, Presence(1)); },
         {Codes::SetPresenceReceivedEvent},
         S::RT_RecentPlayer,
         "6",
         -1},
        {"a clan member's presence has one",
         {NoticeRecord(kBob, S::RT_ClanMember, 0)},
         [](S& s) { s.OnPresenceMessage(kOwner, kBob, Presence(1)); },
         {Codes::SetPresenceReceivedEvent, Codes::FriendOnlineReceivedEvent},
         S::RT_ClanMember,
         "2",
         -1},
        {"the presence of a profile in no list posts nothing",
         {},
         [](S& s) { s.OnPresenceMessage(kOwner, kBob, Presence(1)); },
         {},
         -99,
         "",
         -1},
        {"a friend's connect status: online",
         {NoticeRecord(kBob, S::RT_Friend, 0)},
         [](S& s) { s.OnPresenceReceived(kOwner, kBob, Presence(1), -1, Corvex::WideString(), S::RT_Friend); },
         {Codes::SetPresenceReceivedEvent, Codes::FriendOnlineReceivedEvent},
         S::RT_Friend,
         "3",
         -1},
        {"a second connect is only a presence",
         {NoticeRecord(kBob, S::RT_Friend, 1)},
         [](S& s) { s.OnPresenceReceived(kOwner, kBob, Presence(1), -1, Corvex::WideString(), S::RT_Friend); },
         {Codes::SetPresenceReceivedEvent},
         S::RT_Friend,
         "3",
         -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The flag from the case before would otherwise remain, and -1 could not show that a
        // handler left the status alone.
        manager->GetAccountService().GetUserStatusCache().RemoveEntry(kBob);
        Store(c.before);
        // Created after the lists are stored, so that it hears what the notification causes and
        // nothing from the preparation.
        NoticeListener events;
        c.notify(Service());
        EXPECT_EQ(events.Codes(), c.codes);
        if (!events.heard_.empty()) {
            // The last event is the one that names the notification or ends the chain, and its
            // record tells which relationship the change started from.
            const RelationshipInfo& carried = events.heard_.back().record;
            EXPECT_EQ(carried.type, c.carriedType);
            // Two cases carry kTypeNone. The stranger's request still names Bob, filled in from
            // the profile cache, and leaves type 4; the clear from an ignored profile leaves type
            // 1 and names nobody, so ID -1 and an empty alias are expected.
            const bool reset = c.carriedType == RelationshipInfo::kTypeNone && c.typesAfter == "1";
            EXPECT_EQ(carried.profile.profileId, reset ? -1 : kBob); // from the profile cache
            EXPECT_EQ(std::u16string(carried.profile.alias.c_str(), carried.profile.alias.Length()),
                      reset ? u"" : u"Bob");
        }
        EXPECT_EQ(TypesOf(kBob), c.typesAfter);
        EXPECT_EQ(OfflineFlag(kBob), c.offlineAfter);
    }
}

TEST_F(RelationshipNotificationsTest, ChangesBeforeTheListsAreKnownMakeAFreshEntry)
{
    // The point of this test is the state before any lists exist, so it stops if the fixture ever
    // starts storing some.
    ASSERT_EQ(Service().FindRelationshipLists(kOwner), nullptr);
    NoticeListener events;
    // Presence changes nothing until the lists are known.
    Service().OnPresenceMessage(kOwner, kBob, Presence(1));
    EXPECT_TRUE(events.heard_.empty());
    // The presence message must not create empty lists either, since they would pass for known
    // ones and keep the true ones from being fetched.
    EXPECT_EQ(Service().FindRelationshipLists(kOwner), nullptr);
    // A request, unlike a presence, is a change worth keeping: it makes the entry and files Bob
    // under type 4.
    Service().OnFriendRequestReceived(kOwner, kBob);
    EXPECT_EQ(events.Codes(), std::vector<int32_t>{Codes::AddFriendReceivedEvent});
    EXPECT_EQ(TypesOf(kBob), "4");
    EXPECT_TRUE(Service().IsProfileIgnored(kBob) == false);
}

TEST_F(RelationshipNotificationsTest, TheCacheFetchesUnknownListsAndRebuildsThemFromTheReply)
{
    NetworkArray<ProfileInfo> friends;
    ProfileInfo bob = NoticeProfile(kBob, u"Bob");
    // The status in the fetched profile becomes the presence type of the rebuilt record, checked
    // as 1 below.
    bob.status = 1;
    friends.PushBack(bob);
    NetworkArray<ProfileInfo> ignored;
    ignored.PushBack(NoticeProfile(30, u"Dee"));
    const NetworkArray<ProfileInfo> none;
    Corvex::JsonStream::WriteStream stream;
    // The reply is a result of 0 followed by five profile arrays: friends first, ignored second
    // and three empty ones. The order decides the type each profile gets, as the reply itself
    // names none.
    stream.WriteRecord(true, [&] {
        return stream.WriteInt32(0) && stream.WriteProfileInfoArray(true, friends) &&
               stream.WriteProfileInfoArray(true, ignored) && stream.WriteProfileInfoArray(true, none) &&
               stream.WriteProfileInfoArray(true, none) && stream.WriteProfileInfoArray(true, none);
    });
    Sender().answers["/game/relationship/getRelationships"] =
        Answer{200, false, std::string(stream.GetData(), stream.GetSize()), 0};

    NoticeListener events;
    NetworkArray<RelationshipInfo> out;
    // The query succeeds even though the lists are unknown: it starts the fetch and gives an empty
    // array. A caller can't tell this from having no friends until GetRelationshipEvent arrives.
    ASSERT_TRUE(Service().GetRelationshipsByType(S::RT_Friend, out));
    EXPECT_TRUE(out.IsEmpty()); // asked for, not there yet
    // The clock moves with each pump so that waits inside the cache run out. Ten rounds bound the
    // loop, and the assertion after it reports an event that never came.
    for (int i = 0; i < 10 && events.Find(Codes::GetRelationshipEvent) == nullptr; ++i) {
        clock.Advance(1000);
        Pump();
    }
    ASSERT_NE(events.Find(Codes::GetRelationshipEvent), nullptr);
    ASSERT_TRUE(Service().GetRelationshipsByType(S::RT_Friend, out));
    ASSERT_EQ(out.Count(), 1u);
    EXPECT_EQ(out[0].profile.profileId, kBob);
    // The reply holds bare profiles, so the owner has to be filled in while the records are
    // rebuilt.
    EXPECT_EQ(out[0].ownerProfileID, kOwner);
    EXPECT_EQ(out[0].presence.presenceType, 1); // the profile's status
    EXPECT_TRUE(Service().IsProfileIgnored(30));
    EXPECT_FALSE(Service().IsProfileIgnored(kBob));
    // The lists were asked for several times, before and after the reply, yet one call must serve
    // them all.
    size_t fetches = 0;
    for (const CallSenderTest::SentCall& call : Sender().sent) {
        if (call.path == "/game/relationship/getRelationships") ++fetches;
    }
    EXPECT_EQ(fetches, 1u);
}

TEST_F(RelationshipNotificationsTest, TheUserStatusCacheFetchesAndTheFriendsPresenceFollows)
{
    const std::string bob = std::to_string(kBob);
    struct Case {
        const char* what;
        std::string reply;
        int32_t offlineAfter;  // -1: no valid entry
        int32_t presenceAfter; // the friend record's presence type
        bool heardPresence;
    };
    // In the first reply 20 is the profile and the 1 after it the status, giving offline flag 0
    // and presence 1. The second has status 0, which gives flag 1 and presence 0. The other three
    // say nothing usable about Bob, so his presence stays 2.
    const Case cases[] = {
        {"online", "[0,[[" + bob + ",1,3,[[7,5]],[9]]]]", 0, 1, true},
        {"offline", "[0,[[" + bob + ",0,0,[],[]]]]", 1, 0, true},
        {"another profile named", "[0,[[21,1,1,[],[]]]]", -1, 2, false},
        {"refused", "[1]", -1, 2, false},
        {"malformed", "[0,[[" + bob + ",1]]]", -1, 2, false},
    };
    Corvex::UserStatusCache& statuses = manager->GetAccountService().GetUserStatusCache();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        statuses.RemoveEntry(kBob);
        // Starts at presence 2, which neither good reply gives, so both online and offline show as
        // a change.
        Store({NoticeRecord(kBob, S::RT_Friend, 2)});
        // Empties the log of calls so that the count of 1 and the index 0 below refer to this
        // case.
        Sender().sent.clear();
        Sender().answers[Corvex::WorldwideGetUserStatusAsync::kPath] = Answer{200, false, c.reply, 0};
        NoticeListener events;
        // Asking for an entry the cache doesn't hold is what queues the fetch; the result isn't
        // needed here.
        statuses.GetEntry(kBob);
        // Stops as soon as the call has gone out, so the clock isn't pushed further and no second
        // fetch falls due.
        for (int i = 0; i < 10 && Sender().sent.empty(); ++i) {
            clock.Advance(1000);
            Pump();
        }
        // Gives the reply time to arrive and be applied to the status entry and the friend's
        // record.
        Pump(4);
        ASSERT_EQ(Sender().sent.size(), 1u);
        EXPECT_EQ(Sender().sent[0].path, Corvex::WorldwideGetUserStatusAsync::kPath);
        const Corvex::CacheEntry* entry = statuses.FindEntry(kBob);
        ASSERT_NE(entry, nullptr);
        // The entry exists even after a bad reply, with its flag at some default. The flag counts
        // only when the entry is valid; otherwise -1 is compared.
        EXPECT_EQ(entry->state == Corvex::CacheEntry::kValid ? OfflineFlag(kBob) : -1, c.offlineAfter);
        NetworkArray<RelationshipInfo> friends;
        ASSERT_TRUE(Service().GetRelationshipsByType(S::RT_Friend, friends));
        ASSERT_EQ(friends.Count(), 1u);
        EXPECT_EQ(friends[0].presence.presenceType, c.presenceAfter);
        // A reply that didn't settle Bob must stay silent, so listeners never hear of a presence
        // that wasn't received.
        EXPECT_EQ(events.Find(Codes::SetPresenceReceivedEvent) != nullptr, c.heardPresence);
    }
}

TEST_F(RelationshipNotificationsTest, ARecordAddedUnderAnAltIDIsReportedWithTheNextPresence)
{
    // Lets the later SetPresence call succeed.
    Sender().answers["/game/relationship/setPresence"] = Answer{200, false, "[0]", 0};
    Store({NoticeRecord(kBob, S::RT_Friend, 0)});
    NoticeListener events;
    // Profile 40 is in no list, but the message carries an alternate ID, 900, and a name, so a
    // friend record is added for it. Contrast the presence of an unlisted profile above, which
    // came without these and posted nothing.
    Service().OnPresenceReceived(kOwner, 40, Presence(1), 900, Corvex::WideString(u"lan"), S::RT_Friend);
    EXPECT_EQ(events.Codes(),
              (std::vector<int32_t>{Codes::SetPresenceReceivedEvent, Codes::FriendOnlineReceivedEvent}));
    // Set by the added record and held until the next presence is sent.
    EXPECT_TRUE(Service().HasDiscoveredFriend(kOwner));
    clock.Advance(1000);
    ASSERT_TRUE(Service().SetPresence(4));
    Pump(4);
    std::vector<std::string> sent;
    // Other calls may have gone out as well, so those to the presence path are picked out with
    // their own index.
    for (size_t i = 0; i < Sender().sent.size(); ++i) {
        if (Sender().sent[i].path == "/game/relationship/setPresence") sent.push_back(Sender().ParamsOf(i));
    }
    // One call, carrying both the new presence and the discovery flag.
    EXPECT_EQ(sent, std::vector<std::string>{"presenceType_id=4&discoveredFriend=1"});
    // Cleared once reported, so the following presence won't announce the same discovery again.
    EXPECT_FALSE(Service().HasDiscoveredFriend(kOwner));
}

} // namespace RelationshipNoticeCases
