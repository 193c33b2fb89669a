/*
 * Checks what the lobby's match context reports from the online client in three situations: signed
 * in, logged out, and with no client at all. The fixture creates the network manager and fills its
 * advertisement cache before each test; signing in is left to the tests, as being logged out is
 * one of the cases. Tests may destroy the manager midway to reach the last situation.
 */
#include "Src/Lobby/OnlineMatchContext.h"

#include "corvex/internal/core/NetworkInterfaces.h"
#include "corvex/internal/core/NetworkManager.h"
#include "corvex/internal/core/NetworkManagerInternal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

Corvex::MatchAdvertisementInfo Advertisement(int64_t matchId, int64_t host, const char16_t* name)
{
    Corvex::MatchAdvertisementInfo ad;
    ad.matchId = matchId;
    ad.hostProfileId = host;
    ad.name = name;
    return ad;
}

// A manager of the online client with a signed-in local profile (id 500)
// and cached advertisements of two hosts.
class OnlineMatchContextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Corvex::NetworkSettings settings;
        ASSERT_NE(Corvex::NetworkManager::Create(settings, 0, nullptr), nullptr);
        auto* manager = static_cast<Corvex::NetworkManagerInternal*>(Corvex::NetworkManager::Instance());
        Corvex::WorldwideAdvertisementService& ads = manager->GetAdvertisementService();
        // The entry of host 600 sits between the two of host 500, so a correct result has to
        // filter by host and still keep the cache's order.
        ads.CacheAdvertisement(Advertisement(1, 500, u"mine"));
        ads.CacheAdvertisement(Advertisement(2, 600, u"theirs"));
        ads.CacheAdvertisement(Advertisement(3, 500, u"mine too"));
    }
    // Some tests have already destroyed the manager by now, so Destroy must also cope with a
    // second call.
    void TearDown() override { Corvex::NetworkManager::Destroy(); }

    // Looks the manager up on each call because a test may have replaced it since SetUp. The login
    // result is delivered before the profile is selected.
    void SignIn(int64_t profileId)
    {
        auto* manager = static_cast<Corvex::NetworkManagerInternal*>(Corvex::NetworkManager::Instance());
        manager->GetAccountService().OnLoginResult(0);
        Corvex::LocalProfileInfo profile;
        profile.profile.profileId = profileId;
        profile.profile.value64 = 77;
        manager->GetAccountService().OnSelectProfile(0, profile);
    }
};

std::vector<std::u16string> Names(const std::vector<Corvex::MatchAdvertisementInfo>& ads)
{
    std::vector<std::u16string> names;
    for (const auto& ad : ads) names.emplace_back(ad.name.Data(), ad.name.Length());
    return names;
}

TEST_F(OnlineMatchContextTest, LocalProfileAdvertisementsComeFromTheCache)
{
    SignIn(500);
    // Starting with a stale entry shows that the request replaces the contents and does not append
    // to them.
    std::vector<Corvex::MatchAdvertisementInfo> out{Advertisement(9, 9, u"stale")};
    OnlineMatchContext::Get().RequestLocalProfileAdvertisements(out);
    EXPECT_EQ(Names(out), (std::vector<std::u16string>{u"mine", u"mine too"}));

    // A profile that hosts nothing: the array is emptied.
    Corvex::NetworkManager::Destroy();
    // This manager is created by hand, so it is not given the advertisements from SetUp. The array
    // still holds the two names found above, which the request must remove.
    Corvex::NetworkSettings settings;
    Corvex::NetworkManager::Create(settings, 0, nullptr);
    SignIn(700);
    OnlineMatchContext::Get().RequestLocalProfileAdvertisements(out);
    EXPECT_TRUE(out.empty());
}

TEST_F(OnlineMatchContextTest, WithoutALocalProfileNothingIsAsked)
{
    // Having no profile differs from having a profile without matches: here the caller's array
    // keeps its contents, there it is emptied.
    const std::vector<Corvex::MatchAdvertisementInfo> before{Advertisement(9, 9, u"kept")};

    // Logged out: no profile.
    std::vector<Corvex::MatchAdvertisementInfo> out = before;
    OnlineMatchContext::Get().RequestLocalProfileAdvertisements(out);
    EXPECT_EQ(Names(out), Names(before));

    // Without the online client at all.
    Corvex::NetworkManager::Destroy();
    OnlineMatchContext::Get().RequestLocalProfileAdvertisements(out);
    EXPECT_EQ(Names(out), Names(before));
    EXPECT_EQ(OnlineMatchContext::Get().GetAccountInterface(), nullptr);
}

TEST_F(OnlineMatchContextTest, NoSessionIsActiveWithoutACurrentMatch)
{
    NetworkSessionStateImp state;
    EXPECT_FALSE(state.IsSessionActive());
    Corvex::NetworkManager::Destroy();
    // The same object is asked again after the manager is gone, so it must not rely on a manager
    // it saw earlier.
    EXPECT_FALSE(state.IsSessionActive());
}

} // namespace
