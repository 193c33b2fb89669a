#include "corvex/internal/core/WorldwideAccountService.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/Steam/SteamStandIn.h"
#include "Engine/Steam/steam_api.h"
#include "corvex/internal/core/SteamUtilities.h"
#include "corvex/internal/core/tests/AccountServiceFixture.h"

namespace {

using AccountTest::Text;
using Corvex::CacheEntry;
using Corvex::LocalProfileInfo;
using Corvex::ProfileInfo;

// An individual Steam user (account type 1) and its alias.
constexpr uint64_t kSteamUser = (uint64_t{1} << 56) | (uint64_t{1} << 52) | (uint64_t{1} << 32) | 4242u;
const char16_t* const kSteamAlias = u"/steam/76561197960269970";

class LocalProfileQueriesTest : public AccountTest::AccountServiceTest {
protected:
    void TearDown() override
    {
        AccountServiceTest::TearDown();
        SteamAPI_Shutdown();
        SteamStandIn::SetNotRunning();
    }
    void RunSteam()
    {
        SteamIdentity identity;
        identity.steamId = kSteamUser;
        identity.personaName = "P\xc3\xa9rsona";
        SteamStandIn::SetRunning(identity);
        ASSERT_TRUE(Corvex::InitSteam(true));
    }
    void Select(const ProfileInfo& profile)
    {
        Corvex::AccountSelectProfileEvent event;
        event.info.result = 0;
        event.info.profile = profile;
        Account().OnSelectProfile(event);
    }
    std::vector<std::u16string> ProfileNames()
    {
        std::vector<std::u16string> names;
        for (const LocalProfileInfo& local : Account().GetAccount().profiles)
            names.push_back(Text(local.profile.alias));
        return names;
    }
};

TEST_F(LocalProfileQueriesTest, LocalProfileIDsInEveryState)
{
    struct Case {
        const char* what;
        int state; // 0 signed out, 1 signed in with Hale (7) selected, 2 the platform profile cached as 12
        int64_t id;
        bool local;
    };
    const Case cases[] = {
        {"-2 signed out", 0, -2, true},       {"-1 signed out", 0, -1, false}, {"-2 signed in", 1, -2, true},
        {"-1 signed in", 1, -1, false},       {"the selected", 1, 7, true},    {"another of the account", 1, 8, false},
        {"the platform user's", 2, 12, true}, {"nobody's", 2, 13, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        if (c.state == 1) SignIn();
        if (c.state == 2) {
            UpdateProfileCaches(Account().GetProfileInfoByIDCache(),
                                Profile(12, Corvex::WorldwideAccountService::GetPlatformUserName().c_str()));
        }
        EXPECT_EQ(Account().IsLocalProfileID(c.id), c.local);
    }
}

TEST_F(LocalProfileQueriesTest, WithoutASelectionTheDefaultIsThePlatformUsersPlaceholder)
{
    RunSteam();
    ASSERT_EQ(Text(Corvex::WorldwideAccountService::GetPlatformUserName()), kSteamAlias);
    LocalProfileInfo local;
    ASSERT_TRUE(Account().GetLocalProfileOrDefault(local));
    EXPECT_EQ(local.profile.profileId, -2);
    EXPECT_EQ(Text(local.profile.alias), kSteamAlias);
    EXPECT_EQ(Text(local.profile.wideText), u"P\u00e9rsona");
    EXPECT_EQ(local.profile.version, 0);
    ProfileInfo cached;
    EXPECT_EQ(Corvex::PeekProfileByID(Account().GetProfileInfoByIDCache(), -2, cached), CacheEntry::kValid);
    EXPECT_EQ(Corvex::PeekProfileByName(cached, Account().GetProfileInfoByNameCache(), kSteamAlias),
              CacheEntry::kValid);

    // Once the service has told us the platform user's real profile, that
    // one is the default.
    UpdateProfileCaches(Account().GetProfileInfoByIDCache(), Profile(12, kSteamAlias, 3));
    ASSERT_TRUE(Account().GetLocalProfileOrDefault(local));
    EXPECT_EQ(local.profile.profileId, 12);

    SignIn();
    ASSERT_TRUE(Account().GetLocalProfileOrDefault(local));
    EXPECT_EQ(local.profile.profileId, 7);
}

TEST_F(LocalProfileQueriesTest, PlatformUserProfileSelectedNeedsARealUserAndItsName)
{
    SignIn();
    Select(Profile(12, kSteamAlias));
    EXPECT_FALSE(Account().IsPlatformUserProfileSelected()); // no platform user
    RunSteam();
    EXPECT_TRUE(Account().IsPlatformUserProfileSelected());
    Select(Profile(7, u"Hale"));
    EXPECT_FALSE(Account().IsPlatformUserProfileSelected());
}

TEST_F(LocalProfileQueriesTest, TheLocalProfileComesFromTheCacheAndTheAccount)
{
    SignIn();
    LocalProfileInfo local;
    ASSERT_TRUE(Account().GetLocalProfile(local));
    EXPECT_EQ(local.profile.profileId, 7);
    EXPECT_EQ(local.clanID, 40);
    EXPECT_EQ(local.stats.profile.profileId, 7);
    // A selection whose profile the by-ID cache does not hold yet.
    Select(Profile(9, u""));
    ASSERT_TRUE(Account().GetLocalProfile(local));
    EXPECT_EQ(local.profile.profileId, -1);
    Account().Logout();
    EXPECT_FALSE(Account().GetLocalProfile(local));
}

TEST_F(LocalProfileQueriesTest, AccountQueriesAreFalseSignedOutAndRefreshProfilesSignedIn)
{
    Corvex::AccountInfo info;
    NetworkArray<LocalProfileInfo> profiles;
    profiles.PushBack(LocalProfileInfo());
    NetworkArray<Corvex::AvatarCategory> categories;
    EXPECT_FALSE(Account().GetAccountInfo(info));
    EXPECT_FALSE(Account().GetProfiles(profiles));
    EXPECT_EQ(profiles.Count(), 0u);
    EXPECT_FALSE(Account().GetAvatarCategories(categories));

    SignIn();
    UpdateProfileCaches(Account().GetProfileInfoByIDCache(), Profile(8, u"Mira", 6)); // newer than the login's
    ASSERT_TRUE(Account().GetProfiles(profiles));
    ASSERT_EQ(profiles.Count(), 2u);
    EXPECT_EQ(profiles[1].profile.version, 6);
    ASSERT_TRUE(Account().GetAccountInfo(info));
    EXPECT_EQ(Text(info.accountName), u"ann");
    EXPECT_EQ(info.profiles[1].profile.version, 6);
}

TEST_F(LocalProfileQueriesTest, DeletedProfilesGoByNameOnlyOnSuccessAndAlwaysTell)
{
    struct Case {
        const char* what;
        int32_t result;
        const char16_t* name;
        std::vector<std::u16string> left;
    };
    const Case cases[] = {
        {"a failed deletion", 1, u"Mira", {u"Hale", u"Mira", u"MIRA"}},
        {"the first of that name, case ignored", 0, u"mira", {u"Hale", u"MIRA"}},
        {"a name not in the account", 0, u"Zed", {u"Hale", u"Mira", u"MIRA"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        Account().OnLogin(
            LoginReply(u"ann", {Profile(7, u"Hale"), Profile(8, u"Mira"), Profile(9, u"MIRA")}, Profile(7, u"Hale")));
        struct Deletes final : Corvex::EventListener {
            void OnEvent(const Corvex::Event& e) override
            {
                if (auto* d = dynamic_cast<const Corvex::AccountManagementDeleteProfileEvent*>(&e)) {
                    results.push_back(d->info.result);
                }
            }
            std::vector<int32_t> results;
        } deletes;
        Corvex::AccountManagementDeleteProfileEvent::Info deleted;
        deleted.result = c.result;
        deleted.profileName = c.name;
        Account().RemoveDeletedProfile(deleted);
        EXPECT_EQ(ProfileNames(), c.left);
        EXPECT_EQ(deletes.results, (std::vector<int32_t>{c.result}));
    }
}

// The rename job hands over the profile the server returned; the record's
// own ID and new name are those of a reset record (-1, empty). Applying
// those would leave the account with a nameless profile of ID -1.
TEST_F(LocalProfileQueriesTest, ARenameAppliesTheReturnedProfile)
{
    Account().OnLogin(
        LoginReply(u"ann", {Profile(7, u"Hale"), Profile(8, u"Mira"), Profile(9, u"hale")}, Profile(7, u"Hale")));
    Corvex::AccountManagementRenameProfileEvent::Info renamed;
    renamed.result = 0;
    renamed.oldName = u"HALE";
    renamed.profile = Profile(7, u"Halo", 2);
    Account().RenameProfile(renamed);
    EXPECT_EQ(ProfileNames(), (std::vector<std::u16string>{u"Halo", u"Mira", u"Halo"}));
    EXPECT_EQ(Account().GetAccount().profiles[0].profile.profileId, 7);
    EXPECT_EQ(Account().GetAccount().profiles[0].stats.profile.profileId, 7);
    int64_t id = -1;
    EXPECT_TRUE(Account().GetProfileIDByName(u"halo", id));
    EXPECT_EQ(id, 7);

    // A record that carries no profile and no new name changes nothing.
    Corvex::AccountManagementRenameProfileEvent::Info empty;
    empty.result = 0;
    empty.oldName = u"Mira";
    Account().RenameProfile(empty);
    EXPECT_EQ(ProfileNames(), (std::vector<std::u16string>{u"Halo", u"Mira", u"Halo"}));
    EXPECT_EQ(Account().GetAccount().profiles[1].profile.profileId, 8);
    // The record's own ID and new name, when it has them, rename.
    Corvex::AccountManagementRenameProfileEvent::Info echoed;
    echoed.oldName = u"Mira";
    echoed.profileId = 8;
    echoed.newName = u"Mara";
    Account().RenameProfile(echoed);
    EXPECT_EQ(ProfileNames(), (std::vector<std::u16string>{u"Halo", u"Mara", u"Halo"}));
}

TEST_F(LocalProfileQueriesTest, AClanForAProfileOutsideTheAccountChangesNothing)
{
    SignIn();
    Account().SetProfileClanID(Profile(99, u"Stranger"), 5);
    ProfileInfo out;
    EXPECT_EQ(Corvex::PeekProfileByID(Account().GetProfileInfoByIDCache(), 99, out), CacheEntry::kNotFetched);
    Account().SetProfileClanID(Profile(8, u"Mira", 3), 5);
    EXPECT_EQ(Account().GetAccount().profiles[1].clanID, 5);
    EXPECT_EQ(Corvex::PeekProfileByID(Account().GetProfileInfoByIDCache(), 8, out), CacheEntry::kValid);
}

} // namespace
