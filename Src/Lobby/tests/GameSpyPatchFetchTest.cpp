// The internet lobby's patch download: which local paths it writes to
// (only a file of safe characters directly in the patch folder), and that
// every refused request still ends in one failed completion while a
// started one waits for its fetch.
#include "Src/Lobby/GameSpyPatchFetch.h"

#include <gtest/gtest.h>

#include <memory>

#include <string>
#include <vector>

#include "Engine/File/FilePath.h"
#include "Engine/GameSpy/GSPatcher.h"
#include "Engine/TestSupport/TempFolder.h"
#include "Src/Lobby/LobbyEvents.h"
#include "Src/Lobby/tests/LobbyHandlerTestSupport.h"
#include "corvex/internal/core/NetworkManager.h"
#include "corvex/internal/core/NetworkManagerInternal.h"

namespace {

class PatchFetchResults final : public Lobby::LobbyListener {
public:
    void OnLobbyEvent(const LobbyOutputEvent& event) override
    {
        if (event.GetCode() == LOE_Download_Complete)
            completions.push_back(static_cast<const LobbyOutputEvent_Download_Complete&>(event).success);
    }
    std::vector<bool> completions;
};

class GameSpyPatchFetchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(
            FilePath::AddAlias("patch", "downloaded", 100, FilePathHD::Create(patch.Path().string().c_str(), 3)));
        lobby.AddListener(&results);
    }
    void TearDown() override
    {
        lobby.RemoveListener(&results);
        if (Corvex::NetworkManager::Instance() != nullptr) {
            Corvex::NetworkManagerInternal* manager = Corvex::NetworkManagerInternal::InternalInstance();
            NetworkArray<Corvex::AsyncJob*> jobs;
            manager->GetCallDriver().GetJobs(jobs, nullptr, false);
            for (Corvex::AsyncJob* job : jobs) manager->GetCallDriver().RemoveJob(job);
            Corvex::NetworkManager::Destroy();
        }
        FilePath::RemoveAllAliases();
    }
    std::u16string PatchPath(const std::string& name) const
    {
        std::string path = "patch:" + name;
        EXPECT_TRUE(FilePath::ConvertFromAlias(path, FilePath::Mode_Write));
        return std::u16string(path.begin(), path.end());
    }
    void Download(const char16_t* address, const std::u16string& path)
    {
        fetch.HandleInputEvent(LobbyInputEvent_PatchDownload(address, path.c_str()));
    }
    TempFolder patch{"patch"};
    GameInfoApplication app;
    LobbyGameSpy lobby;
    PatchFetchResults results;
    GameSpyPatchFetchHandler fetch{lobby};
};

TEST_F(GameSpyPatchFetchTest, WritesOnlyToASafeNameInThePatchFolder)
{
    std::string inside = "patch:update-1.2_b.bin";
    ASSERT_TRUE(FilePath::ConvertFromAlias(inside, FilePath::Mode_Write));
    const std::string folder = inside.substr(0, inside.find_last_of('/'));
    struct Case {
        std::string path;
        bool ok;
    };
    const Case cases[] = {
        {inside, true},
        {folder + "/../update.bin", false},
        {folder + "/sub/update.bin", false},
        {folder + "/.profile", false},
        {folder + "/run me.sh", false},
        {"/tmp/update.bin", false},
        {"update.bin", false},
        {folder + "/", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GameSpyPatchFetchHandler::IsPatchFolderFile(c.path), c.ok) << c.path;
    }
}

TEST_F(GameSpyPatchFetchTest, RefusalsEndInOneFailedCompletion)
{
    Download(u"https://cdn.example/update.bin", PatchPath("update.bin"));
    EXPECT_EQ(results.completions, std::vector<bool>{false}); // no online client
    Corvex::NetworkSettings settings;
    ASSERT_NE(Corvex::NetworkManager::Create(settings, 0, nullptr), nullptr);
    struct Case {
        const char16_t* address;
        std::u16string path;
    };
    const Case cases[] = {
        {u"https://cdn.example/update.bin", u"/tmp/update.bin"},
        {u"https://cdn.example/update.bin", PatchPath("sub") + u"/../update.bin"},
        {u"ftp://cdn.example/update.bin", PatchPath("update.bin")},
        {u"update.bin", PatchPath("update.bin")},
    };
    for (const Case& c : cases) {
        results.completions.clear();
        Download(c.address, c.path);
        EXPECT_EQ(results.completions, std::vector<bool>{false});
        EXPECT_FALSE(fetch.IsFetching());
    }
    // A started one waits for its fetch; a second meanwhile is refused.
    results.completions.clear();
    Download(u"https://127.0.0.1:1/update.bin#sha256=00", PatchPath("update.bin"));
    EXPECT_TRUE(fetch.IsFetching());
    EXPECT_TRUE(results.completions.empty());
    Download(u"https://127.0.0.1:1/other.bin", PatchPath("other.bin"));
    EXPECT_EQ(results.completions, std::vector<bool>{false});
    EXPECT_TRUE(fetch.IsFetching());
    // A cancel ends the download itself, not only its reports: nothing is
    // left running to write the file later.
    auto fetchJobs = [] {
        NetworkArray<Corvex::AsyncJob*> jobs;
        Corvex::NetworkManagerInternal::InternalInstance()->GetCallDriver().GetJobs(jobs, "PatchFetchAsync", false);
        return jobs.Count();
    };
    EXPECT_EQ(fetchJobs(), 1u);
    fetch.HandleInputEvent(LobbyInputEvent(LIE_PatchDownloadCancel));
    EXPECT_FALSE(fetch.IsFetching());
    EXPECT_EQ(fetchJobs(), 0u);
}

// The lobby's patch check reaches the online service through the handler,
// unless another patch service was there first.
TEST_F(GameSpyPatchFetchTest, ThePatchCheckGoesToTheServiceUnlessAnotherWasThere)
{
    // The lobby's own handler registered first, and holds it.
    GSPatcher::Service* lobbys = GSPatcher::GetService();
    ASSERT_NE(lobbys, nullptr);
    {
        LobbyGameSpy second;
        EXPECT_EQ(GSPatcher::GetService(), lobbys);
    }
    EXPECT_EQ(GSPatcher::GetService(), lobbys);
    EXPECT_FALSE(lobbys->StartCheck(0, u"1.0", 0)); // no online client
    Corvex::NetworkSettings settings;
    ASSERT_NE(Corvex::NetworkManager::Create(settings, 0, nullptr), nullptr);
    EXPECT_FALSE(lobbys->StartCheck(0, std::u16string(65, u'v'), 0));
    EXPECT_TRUE(lobbys->StartCheck(0, u"1.0", 0));
    NetworkArray<Corvex::AsyncJob*> jobs;
    Corvex::NetworkManagerInternal::InternalInstance()->GetCallDriver().GetJobs(jobs, "PatchCheckAsync", false);
    EXPECT_EQ(jobs.Count(), 1u);
}

TEST(GameSpyPatchCheck, TheLobbyLeavesItsServiceWhenItGoes)
{
    GameInfoApplication app;
    {
        LobbyGameSpy lobby;
        EXPECT_NE(GSPatcher::GetService(), nullptr);
    }
    EXPECT_EQ(GSPatcher::GetService(), nullptr);
}

// A lobby is replaced by the next one made while it still lives: the new
// one keeps a patch check when the old one goes, and the last to go leaves
// none behind.
TEST(GameSpyPatchCheck, AReplacedLobbysSuccessorStillChecksForPatches)
{
    GameInfoApplication app;
    auto first = std::make_unique<LobbyGameSpy>();
    GSPatcher::Service* service = GSPatcher::GetService();
    ASSERT_NE(service, nullptr);
    auto second = std::make_unique<LobbyGameSpy>();
    first.reset();
    EXPECT_EQ(GSPatcher::GetService(), service);
    second.reset();
    EXPECT_EQ(GSPatcher::GetService(), nullptr);
}

} // namespace
