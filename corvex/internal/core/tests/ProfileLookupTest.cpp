/*
 * Drives the account service's profile lookups by name and by ID through their caches, with the
 * test playing the server. A lookup answers at once from what its cache holds and queues what it
 * lacks; pumping turns the queue into a call, and a further pump takes in the reply the test has
 * set. Answer wraps that cycle, while tests whose reply depends on the order of the keys run it
 * step by step. Results are read back through lookups, which may queue again, or through peeks,
 * which don't. Advancing the fixture's clock makes settled entries stale.
 */
#include "corvex/internal/core/WorldwideAccountJobs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corvex/internal/core/tests/AccountServiceFixture.h"
#include "Engine/TestSupport/LogCapture.h"

namespace {

using Corvex::CacheEntry;
using Corvex::ProfileInfo;
using Corvex::WideString;

class ProfileLookupTest : public AccountTest::AccountServiceTest {
protected:
    // Runs the caches until their fetch job has sent its call, answers it
    // with `reply` (or a failure with HTTP status 500 when empty) and runs
    // the job's reply step. Returns the call's parameter text.
    std::string Answer(const char* parameter, const Corvex::NarrowString& reply)
    {
        Pump(); // the cache makes its fetch job
        Pump(); // the job marks its call pending
        Corvex::WorldwideCallContext* call = PendingCall();
        // A marker that matches no parameter text, so a missing call shows up as a failed
        // comparison in the caller instead of a null dereference here.
        if (call == nullptr) return "<no call>";
        // Read before the call is answered, while it is still pending.
        const std::string sent = Param(*call, parameter);
        EXPECT_EQ(call->GetGuardLevel(), Corvex::WorldwideCallContext::kGuardLogin);
        if (reply.IsEmpty()) {
            call->SetFailure(Corvex::CallManager::Call::kResultKindHttpStatus, "server error", 500);
        } else {
            call->SetResponse(reply);
        }
        Pump();
        return sent;
    }
};

TEST_F(ProfileLookupTest, NamesAreFetchedTogetherAndSettleAsKnownOrUnknown)
{
    Corvex::WorldwideAccountService& account = Account();
    // Starts at 99 so that the check for -1 shows the lookup wrote the output even though it had
    // no answer.
    int64_t id = 99;
    EXPECT_FALSE(account.GetProfileIDByName(u"Ann", id));
    EXPECT_EQ(id, -1);
    EXPECT_FALSE(account.GetProfileIDByName(u"ANN", id)); // the same entry: one name sent
    EXPECT_FALSE(account.GetProfileIDByName(u"Nobody", id));
    EXPECT_EQ(account.GetProfileInfoByNameCache().GetPendingCount(), 2u);

    // Keys go in key order; the reply pairs profiles with them in that
    // order, so build it from the job's own list.
    Pump();
    Pump();
    Corvex::WorldwideCallContext* call = PendingCall();
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(std::string(call->GetRequest().GetPath().c_str()), "/game/account/getProfileID");
    const std::string names = Param(*call, "profile_names");
    // Either order is allowed, since names are queued under keys made from them and the test
    // doesn't rely on how those sort.
    const bool annFirst = names == "[\"Ann\",\"Nobody\"]";
    EXPECT_TRUE(annFirst || names == "[\"Nobody\",\"Ann\"]") << names;
    const ProfileInfo ann = Profile(31, u"ann", 4);
    // An ID of -1 is how the reply says that no profile has the name at its place.
    const ProfileInfo unknown = Profile(-1, u"", -1);
    call->SetResponse(
        LookupReplyText(0, annFirst ? std::vector<ProfileInfo>{ann, unknown} : std::vector<ProfileInfo>{unknown, ann}));
    Pump();

    EXPECT_TRUE(account.GetProfileIDByName(u"aNN", id));
    EXPECT_EQ(id, 31);
    // True with an ID of -1 means the question is settled: the name is known to belong to nobody.
    // False would mean the answer is still awaited.
    EXPECT_TRUE(account.GetProfileIDByName(u"Nobody", id));
    EXPECT_EQ(id, -1);
    // Only the by-name cache learnt of the profile.
    ProfileInfo peeked;
    EXPECT_EQ(Corvex::PeekProfileByID(account.GetProfileInfoByIDCache(), 31, peeked), CacheEntry::kNotFetched);
}

// The two caches treat a missing item differently. Names are matched by position, so a name past
// the end of the reply is failed; IDs are matched by the ID in each profile, so an absent one is
// left as it was.
TEST_F(ProfileLookupTest, ShortRepliesFailTheRestOfTheNamesButLeaveTheRestOfTheIDsQueued)
{
    Corvex::WorldwideAccountService& account = Account();
    int64_t id = -1;
    account.GetProfileIDByName(u"a", id);
    account.GetProfileIDByName(u"b", id);
    // Whichever name went first gets the one profile; the other fails.
    Pump();
    Pump();
    Corvex::WorldwideCallContext* call = PendingCall();
    ASSERT_NE(call, nullptr);
    const bool aFirst = Param(*call, "profile_names") == "[\"a\",\"b\"]";
    // One profile for two names. It must carry the name that was sent first, because position 0 of
    // the reply belongs to it.
    call->SetResponse(LookupReplyText(0, {Profile(1, aFirst ? u"a" : u"b")}));
    Pump();
    EXPECT_TRUE(account.GetProfileIDByName(aFirst ? u"a" : u"b", id));
    EXPECT_EQ(id, 1);
    EXPECT_TRUE(account.GetProfileIDByName(aFirst ? u"b" : u"a", id));
    EXPECT_EQ(id, -1);
    // The failed name is settled as well, so nothing remains to be fetched.
    EXPECT_EQ(account.GetProfileInfoByNameCache().GetPendingCount(), 0u);

    WideString alias;
    EXPECT_FALSE(account.GetProfileNameByID(5, alias));
    EXPECT_FALSE(account.GetProfileNameByID(6, alias));
    EXPECT_EQ(Answer("profile_ids", LookupReplyText(0, {Profile(5, u"Five")})), "[5,6]");
    EXPECT_TRUE(account.GetProfileNameByID(5, alias));
    EXPECT_EQ(AccountTest::Text(alias), u"Five");
    EXPECT_FALSE(account.GetProfileNameByID(6, alias)); // no state: still queued
    EXPECT_EQ(account.GetProfileInfoByIDCache().GetPendingCount(), 1u);
    // Moves the clock on so that the ID still queued goes out again, this time alone: the next
    // call carries [6] and not [5,6].
    clock.Advance(3000);
    EXPECT_EQ(Answer("profile_ids", LookupReplyText(0, {Profile(6, u"")})), "[6]");
    EXPECT_TRUE(account.GetProfileNameByID(6, alias)); // an empty alias fails the entry
    EXPECT_TRUE(alias.IsEmpty());
}

TEST_F(ProfileLookupTest, AFailedFetchFailsNewEntriesAndKeepsSettledOnes)
{
    Corvex::WorldwideAccountService& account = Account();
    // Settles profile 5 at version 2 before the failures start; profile 6 is left unknown, so each
    // round has one entry of either kind.
    UpdateProfileCaches(account.GetProfileInfoByIDCache(), Profile(5, u"Five", 2));
    struct Case {
        const char* what;
        Corvex::NarrowString reply; // empty: HTTP 500
    };
    // The first reply carries a newer record for 5, version 9 against 2. If the result code were
    // ignored, the alias would become Renamed and the check for Five below would fail.
    const Case cases[] = {
        {"a result other than 0", LookupReplyText(1, {Profile(5, u"Renamed", 9), Profile(6, u"Six", 1)})},
        {"an HTTP failure", Corvex::NarrowString()},
        {"a reply that does not read", Corvex::NarrowString("<html>busy</html>")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clock.Advance(7201 * 1000); // the settled entry is stale again
        ProfileInfo out;
        EXPECT_TRUE(account.GetProfileInfoByID(5, out)); // stale: answered, and queued
        account.GetProfileInfoByID(6, out);              // new at first, then a failed entry gone stale
        // Taken before the fetch runs, so an entry time at or above it shows that the failed fetch
        // stamped the entry.
        const int64_t before = Corvex::GetWallSeconds();
        // Has to exist before Answer runs, as the failure is logged while the reply is handled.
        db::CaptureSink capture;
        EXPECT_EQ(Answer("profile_ids", c.reply), "[5,6]");
        bool logged = false;
        for (const std::string& line : capture.Texts()) {
            if (line.find("Corvex::WorldwideGetUserNameAsync - () failed") != std::string::npos) logged = true;
        }
        EXPECT_TRUE(logged);
        ProfileInfo five;
        // A failed refresh must not cost a settled entry its record: 5 stays valid with its old
        // alias, while 6, which never had a record, turns failed.
        EXPECT_EQ(Corvex::PeekProfileByID(account.GetProfileInfoByIDCache(), 5, five), CacheEntry::kValid);
        EXPECT_EQ(AccountTest::Text(five.alias), u"Five");
        EXPECT_GE(account.GetProfileInfoByIDCache().FindEntry(5)->time, before); // stamped
        ProfileInfo six;
        EXPECT_EQ(Corvex::PeekProfileByID(account.GetProfileInfoByIDCache(), 6, six), CacheEntry::kFailed);
    }
}

// A record is replaced by a higher version only. The entry's time moves on regardless, or a
// profile that never changes would count as stale after every fetch.
TEST_F(ProfileLookupTest, AnOlderVersionKeepsTheRecordButStampsTheEntry)
{
    Corvex::WorldwideAccountService& account = Account();
    UpdateProfileCaches(account.GetProfileInfoByIDCache(), Profile(5, u"Five", 8));
    clock.Advance(7201 * 1000);
    ProfileInfo out;
    account.GetProfileInfoByID(5, out);
    const int64_t now = Corvex::GetWallSeconds();
    Answer("profile_ids", LookupReplyText(0, {Profile(5, u"Old", 8)})); // equal: not newer
    // FindEntry gives the base type; the cast reaches the profile that this cache's entries carry.
    const auto* entry =
        static_cast<const Corvex::ProfileInfoByIDCache::Entry*>(account.GetProfileInfoByIDCache().FindEntry(5));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->state, CacheEntry::kValid);
    EXPECT_EQ(AccountTest::Text(entry->profile.alias), u"Five");
    EXPECT_GE(entry->time, now);
}

TEST_F(ProfileLookupTest, NamesGoOutEscapedAndUnsendableNamesAreSettledAtOnce)
{
    Corvex::WorldwideAccountService& account = Account();
    int64_t id = 0;
    // One past the 64 characters that a name may have at most in the log check further down; here
    // it is settled as unknown without a call.
    const std::u16string tooLong(65, u'x');
    EXPECT_TRUE(account.GetProfileIDByName(WideString(tooLong.c_str()), id)); // never a profile's name
    EXPECT_EQ(id, -1);
    EXPECT_TRUE(account.GetProfileIDByName(u"", id));
    EXPECT_EQ(account.GetProfileInfoByNameCache().GetPendingCount(), 0u);

    EXPECT_FALSE(account.GetProfileIDByName(u"q\"\\\n", id));
    EXPECT_EQ(Answer("profile_names", LookupReplyText(0, {})), "[\"q\\\"\\\\\\u000a\"]");
}

TEST_F(ProfileLookupTest, ANameUnderAnotherNamesKeyIsLoggedBoundedAndWithoutControls)
{
    Corvex::WorldwideAccountService& account = Account();
    int64_t id = 0;
    account.GetProfileIDByName(u"first", id);
    // Force a second name onto the same key, as a hash collision would.
    auto* entry = static_cast<Corvex::ProfileInfoByNameCache::Entry*>(
        account.GetProfileInfoByNameCache().FindEntry(Corvex::ProfileNameKey(u"first")));
    ASSERT_NE(entry, nullptr);
    entry->requestedName = u"evil\nline\x1b[31m";
    db::CaptureSink capture;
    // The entry for this key now holds another requested name, so this lookup finds the mismatch
    // and logs both names.
    account.GetProfileIDByName(u"first", id);
    std::vector<std::string> lines;
    for (const std::string& line : capture.Texts()) {
        if (line.find("Collision on") != std::string::npos) lines.push_back(line);
    }
    ASSERT_EQ(lines.size(), 1u);
    // The newline and the escape character are dropped, and the printable rest of the sequence,
    // [31m, stays. The names thus can't start a log line of their own.
    EXPECT_NE(lines[0].find("Collision on evilline[31m and first."), std::string::npos) << lines[0];

    struct Case {
        std::u16string name;
        std::string logged;
    };
    // Up to 64 bytes pass, and a longer name gets three dots. In the last case 63 bytes are in
    // when the two-byte character comes; it is kept whole, giving 65 bytes, and the z is cut.
    const Case cases[] = {
        {u"plain", "plain"},
        {u"tab\there", "tabhere"},
        {std::u16string(70, u'n'), std::string(64, 'n') + "..."},
        // A cut never splits a character: 63 bytes, then a two-byte one.
        {std::u16string(63, u'a') + u"\u00e9z", std::string(63, 'a') + "\xc3\xa9..."},
    };
    for (const Case& c : cases) {
        const Corvex::NarrowString logged = Corvex::LoggableProfileName(WideString(c.name.c_str()));
        EXPECT_EQ(std::string(logged.c_str(), logged.Length()), c.logged);
    }
}

TEST_F(ProfileLookupTest, PeeksQueueNothingAndMemberProfilesComeOnlyFromValidEntries)
{
    Corvex::WorldwideAccountService& account = Account();
    UpdateProfileCaches(account.GetProfileInfoByIDCache(), Profile(5, u"Five"));
    ProfileInfo out;
    // Updating through the by-ID cache made the profile known by name as well, and the name is
    // matched without regard to case.
    EXPECT_EQ(Corvex::PeekProfileByName(out, account.GetProfileInfoByNameCache(), u"FIVE"), CacheEntry::kValid);
    EXPECT_EQ(out.profileId, 5);
    EXPECT_EQ(Corvex::PeekProfileByID(account.GetProfileInfoByIDCache(), 6, out), CacheEntry::kNotFetched);
    EXPECT_EQ(out.profileId, -1);
    EXPECT_EQ(account.GetProfileInfoByIDCache().GetPendingCount(), 0u);

    EXPECT_TRUE(account.LookupProfileName(6).IsEmpty()); // queues 6
    EXPECT_EQ(account.GetProfileInfoByIDCache().GetPendingCount(), 1u);
    NetworkArray<int64_t> members;
    // Member 6 is merely queued, so it is left out of the result; 5 is valid and comes through.
    members.PushBack(6);
    members.PushBack(5);
    NetworkArray<ProfileInfo> profiles;
    // The output starts with a leftover, so a count of 1 with ID 5 proves that the old contents
    // were cleared.
    profiles.PushBack(Profile(1, u"stale"));
    Corvex::GetMemberProfilesFromCache(account.GetProfileInfoByIDCache(), members, profiles);
    ASSERT_EQ(profiles.Count(), 1u);
    EXPECT_EQ(profiles[0].profileId, 5);
}

TEST_F(ProfileLookupTest, ADeletedAvatarLeavesBothCachesAndTheAccount)
{
    SignIn();
    Corvex::WorldwideAccountService& account = Account();
    UpdateProfileCaches(account.GetProfileInfoByIDCache(), Profile(8, u"Mira"));
    AccountTest::AccountEvents events;
    // The name is given in lower case while the cache learnt it as Mira; the entry must be found
    // all the same.
    Corvex::OnAvatarDeleted(8, account.GetProfileInfoByIDCache(), u"mira");
    ProfileInfo out;
    EXPECT_EQ(account.GetProfileInfoByIDCache().FindEntry(8), nullptr);
    EXPECT_EQ(Corvex::PeekProfileByName(out, account.GetProfileInfoByNameCache(), u"Mira"), CacheEntry::kNotFetched);
    // After sign-in the account still holds profile 7, so the deletion took out 8 and nothing
    // else.
    ASSERT_EQ(account.GetAccount().profiles.Count(), 1u);
    EXPECT_EQ(account.GetAccount().profiles[0].profile.profileId, 7);
    ASSERT_EQ(events.heard_.size(), 0u); // the delete event is of the account-management category
}

} // namespace
