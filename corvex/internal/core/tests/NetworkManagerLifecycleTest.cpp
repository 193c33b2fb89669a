/*
 * Checks the network manager's life from creation to shutdown: which jobs it installs, what it
 * keeps of its settings, what it gives back and what it logs on the way out. Tests drive the
 * process-wide instance through Create, DispatchEvents and Destroy, and reach its drivers and
 * services through Internal(). The fixture's TearDown destroys whatever manager a test leaves
 * behind, so a failed ASSERT does not hand a live one to the next test. Listeners and capture
 * sinks must exist before the shutdown being tested, because the logout and the log lines appear
 * during it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Engine/Debug/Debug.h"
#include "corvex/internal/core/AsyncJobDriver.h"
#include "corvex/internal/core/AccountEvents.h"
#include "corvex/internal/core/Event.h"
#include "corvex/internal/core/HttpContext.h"
#include "corvex/internal/core/Listener.h"
#include "corvex/internal/core/NetworkClock.h"
#include "corvex/internal/core/NetworkInterfaces.h"
#include "corvex/internal/core/NetworkManager.h"
#include "corvex/internal/core/NetworkManagerInternal.h"
#include "corvex/internal/core/WorldwideService.h"
#include "corvex/internal/core/tests/LocalHttpServer.h"

namespace {

// An allocator that counts what passes through it.
class CountingAccessor final : public Corvex::MemoryAccessor {
public:
    // The counters and the flag are held by reference and must outlive the accessor, which the
    // manager destroys. The tests keep them as locals and finish with the accessor before those go
    // out of scope.
    CountingAccessor(int& allocations, int& frees, bool& deleted)
        : m_allocations(allocations), m_frees(frees), m_deleted(deleted)
    {}
    // The flag lives outside the object, so a test can still read it once the accessor is gone.
    ~CountingAccessor() override { m_deleted = true; }
    void* Allocate(uint32_t size) override
    {
        ++m_allocations;
        return std::malloc(size);
    }
    // A null pointer would raise the count too, although std::free ignores it. Comparing the two
    // counters therefore also relies on Free being called just once per block handed out.
    void Free(void* pointer) override
    {
        ++m_frees;
        std::free(pointer);
    }

private:
    int& m_allocations;
    int& m_frees;
    bool& m_deleted;
};

// Lines of the capture that contain `text`.
std::vector<std::string> LinesWith(const db::CaptureSink& capture, const std::string& text)
{
    // Copies the matching lines in capture order, so the result stays valid while the capture goes
    // on collecting.
    std::vector<std::string> lines;
    for (const std::string& line : capture.Texts()) {
        if (line.find(text) != std::string::npos) lines.push_back(line);
    }
    return lines;
}

// The cast is unchecked and the result is dereferenced, so call this only between a successful
// Create and Destroy; outside that span Instance() is null.
Corvex::NetworkManagerInternal& Internal()
{
    return *static_cast<Corvex::NetworkManagerInternal*>(Corvex::NetworkManager::Instance());
}

// Gives every test here the same ending. TearDown runs after a failed ASSERT as well, and tests
// that already destroyed the manager themselves count on a further Destroy having no effect. It
// runs after the test's locals are gone, so a test whose clock, listener or jobs the manager still
// uses must destroy the manager or remove the jobs itself.
class ManagerLifecycle : public ::testing::Test {
protected:
    void TearDown() override { Corvex::NetworkManager::Destroy(); }
};

TEST_F(ManagerLifecycle, ServicesThatAreJobsRunOnTheServiceDriverInOrder)
{
    Corvex::NetworkSettings settings;
    ASSERT_NE(Corvex::NetworkManager::Create(settings, 0, nullptr), nullptr);
    NetworkArray<Corvex::AsyncJob*> jobs;
    Internal().GetServiceDriver().GetJobs(jobs, nullptr, true);
    std::vector<std::string> names;
    for (Corvex::AsyncJob* job : jobs) names.push_back(job->GetName().c_str());
    // No login service: this library alone installs none (the web-service
    // library's tests check that it runs first).
    EXPECT_EQ(names, (std::vector<std::string>{"PartyInternal", "AdvertisementInternal", "AutomatchInternal",
                                               "InvitationInternal", "ItemInternal", "RelationshipInternal"}));
    // A fresh manager has no server call under way; the jobs it installs sit in the service and
    // cache drivers.
    EXPECT_EQ(Internal().GetCallDriver().GetJobCount(), 0u);
    // The account service's caches (the two profile caches and the status
    // cache), then the news service's, the chat service's, the relationship
    // service's, the leaderboard service's, the item service's, the
    // achievement service's, the advertisement service's and the automatch
    // service's.
    NetworkArray<Corvex::AsyncJob*> caches;
    Internal().GetCacheDriver().GetJobs(caches, nullptr, true);
    std::vector<std::string> cacheNames;
    for (Corvex::AsyncJob* cache : caches) cacheNames.push_back(cache->GetName().c_str());
    EXPECT_EQ(cacheNames, (std::vector<std::string>{"ProfileInfoByIDCache",
                                                    "ProfileInfoByNameCache",
                                                    "UserStatusCache",
                                                    "TipsCache",
                                                    "NewsCache",
                                                    "OnlineStatsCache",
                                                    "ChatChannelCache",
                                                    "OfflineMessageCache",
                                                    "RelationshipCache",
                                                    "PartyStatsCache",
                                                    "PartyByProfileIDCache",
                                                    "UserStatsCache",
                                                    "ItemInstanceCache",
                                                    "ItemDefinitionCache",
                                                    "ItemCategoryCache",
                                                    "AchievementCache",
                                                    "AdvertisementCache",
                                                    "ObservableAdvertisementCache",
                                                    "PingCache",
                                                    "AutomatchMapCache"}));
    // Long-lived: a pump leaves them all in place.
    Corvex::NetworkManager::Instance()->DispatchEvents();
    // The same six services as named above: had the pump taken one for finished, the count would
    // have dropped.
    EXPECT_EQ(Internal().GetServiceDriver().GetJobCount(), 6u);
    // The hooks do nothing; the message hooks answer false.
    EXPECT_FALSE(Corvex::NetworkManager::Instance()->ServiceProcessMessage(1));
    EXPECT_FALSE(Corvex::NetworkManager::Instance()->ServicePreTranslateMessage(1));
    // Both outputs start with a value, \"x\" and 7, so the checks below show that the call resets
    // them rather than leaving them untouched.
    Corvex::basic_string<char> call("x");
    uint32_t age = 7;
    Corvex::NetworkManager::Instance()->GetServiceResponseTimeMS(call, age);
    EXPECT_TRUE(call.IsEmpty());
    EXPECT_EQ(age, 0u);
}

TEST_F(ManagerLifecycle, TelemetryNotesWhenItWasMade)
{
    // Made before Create, since the telemetry service takes its creation time from the clock while
    // the manager is being built.
    Corvex::TestClock clock(123'456);
    Corvex::NetworkSettings settings;
    ASSERT_NE(Corvex::NetworkManager::Create(settings, 0, nullptr), nullptr);
    // A dynamic_cast to a reference throws std::bad_cast if the interface is some other
    // implementation, which fails the test instead of reading a wrong object.
    auto& telemetry =
        dynamic_cast<Corvex::WorldwideTelemetryService&>(Corvex::NetworkManager::Instance()->GetTelemetryInterface());
    EXPECT_EQ(telemetry.GetCreationTime(), 123'456u);
    EXPECT_FALSE(telemetry.IsReporting());
    Corvex::NetworkManager::Destroy(); // while the test clock still exists
}

TEST_F(ManagerLifecycle, TheHeapsAreBackWhereTheyStartedAndTheAccessorsAreGone)
{
    // The baseline need not be zero, because other code in the process may hold blocks. The test
    // asks for a return to this value.
    const int32_t before = GetNetworkAllocationCount();
    int allocations = 0;
    int frees = 0;
    bool deleted = false;
    db::CaptureSink capture;
    {
        Corvex::NetworkSettings settings;
        // The first accessor counts and the second is left empty, so both counters speak for the
        // first heap alone.
        ASSERT_NE(Corvex::NetworkManager::Create(
                      settings, OwningPtr<Corvex::MemoryAccessor>(new CountingAccessor(allocations, frees, deleted)),
                      OwningPtr<Corvex::MemoryAccessor>(), 0, nullptr),
                  nullptr);
        EXPECT_GT(GetNetworkAllocationCount(), before); // the manager and its parts
        Corvex::NetworkManager::Instance()->DispatchEvents();
        // Destroyed here and not in TearDown, because the counters, the flag and the capture are
        // locals that the checks below still read.
        Corvex::NetworkManager::Destroy();
    }
    EXPECT_EQ(Corvex::NetworkManager::Instance(), nullptr);
    EXPECT_EQ(GetNetworkAllocationCount(), before);
    EXPECT_GT(allocations, 0);
    // Equal counts mean that everything taken through the accessor also went back through it. The
    // check above rules out a trivial 0 == 0.
    EXPECT_EQ(allocations, frees);
    EXPECT_TRUE(deleted);
    // The text searched for ends where the numbers begin, so the test does not depend on their
    // values. The session count is looked for in the same line.
    const auto exits = LinesWith(capture, "NetworkManager::Destroy - exit allocation counts Network (cur/max) = ");
    ASSERT_EQ(exits.size(), 1u);
    EXPECT_NE(exits[0].find(", Session = "), std::string::npos);
    // Blocks that were live before the test would be reported as left over too, so the absence of
    // that line means something only from a baseline of zero.
    if (before == 0) {
        EXPECT_TRUE(LinesWith(capture, "still live after shutdown").empty());
    }
}

// A block the manager's users never gave back is named once the manager's
// own members are gone.
TEST_F(ManagerLifecycle, AllocationsLeftAfterShutdownAreReported)
{
    const int32_t before = GetNetworkAllocationCount();
    // The exact figure \"Network = 1\" below holds only if no other block is live, hence a skip
    // rather than a failure.
    if (before != 0) GTEST_SKIP() << "other blocks are live in this process";
    db::CaptureSink capture;
    Corvex::NetworkSettings settings;
    ASSERT_NE(Corvex::NetworkManager::Create(settings, 0, nullptr), nullptr);
    // One block of 16 bytes shows up as 1 in the report: the figure counts blocks, not bytes.
    void* kept = NetworkMalloc(16, "test", __LINE__);
    Corvex::NetworkManager::Destroy();
    const auto lines = LinesWith(capture, "NetworkManager::Destroy - allocations still live after shutdown: ");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Network = 1, Session = 0"), std::string::npos) << lines[0];
    // Given back after the report, so that the count returns to its baseline and later tests do
    // not start from a block left by this one.
    NetworkFree(kept);
}

TEST_F(ManagerLifecycle, ASecondCreateDeletesTheAccessorsItWasGiven)
{
    Corvex::NetworkSettings settings;
    Corvex::NetworkManager* first = Corvex::NetworkManager::Create(settings, 0, nullptr);
    int allocations = 0;
    int frees = 0;
    bool networkDeleted = false;
    bool sessionDeleted = false;
    // Ownership passes to Create even when it refuses. Both accessors must be gone by the time it
    // returns null, as the caller has no pointer left to delete them with.
    EXPECT_EQ(Corvex::NetworkManager::Create(
                  settings, OwningPtr<Corvex::MemoryAccessor>(new CountingAccessor(allocations, frees, networkDeleted)),
                  OwningPtr<Corvex::MemoryAccessor>(new CountingAccessor(allocations, frees, sessionDeleted)), 0,
                  nullptr),
              nullptr);
    EXPECT_TRUE(networkDeleted);
    EXPECT_TRUE(sessionDeleted);
    // The two accessors share the counters, so this zero shows that neither was used before being
    // deleted.
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(Corvex::NetworkManager::Instance(), first);
}

TEST_F(ManagerLifecycle, TheSettingsRecordIsCopiedAndHandedToTheServices)
{
    // Static storage keeps the text alive until TearDown destroys the manager, after the test's
    // locals have gone.
    static const char kCertificate[] = "-----BEGIN CERTIFICATE-----";
    Corvex::NetworkSettings settings;
    settings.itemValueA = 3;
    settings.itemValueB = 4;
    settings.certificateCount = 1;
    settings.certificates[0] = kCertificate;
    settings.minorVersion = 2;
    std::strcpy(settings.version, "0.0.0");
    std::strcpy(settings.title, "qwy1gt");
    std::strcpy(settings.serviceName, "test");
    std::strcpy(settings.language, "de");
    ASSERT_NE(Corvex::NetworkManager::Create(settings, 0, nullptr), nullptr);
    std::strcpy(settings.title, "changed"); // the manager keeps its own copy

    const Corvex::NetworkSettings& kept = Corvex::NetworkManager::Instance()->GetSettings();
    EXPECT_EQ(kept.itemValueA, 3);
    EXPECT_EQ(kept.itemValueB, 4);
    EXPECT_EQ(kept.certificateCount, 1);
    // Compares addresses, not text: the record's copy holds the caller's pointer, so a certificate
    // string must outlive its use by the manager. The texts below are compared by content.
    EXPECT_EQ(kept.certificates[0], kCertificate);
    EXPECT_EQ(kept.minorVersion, 2);
    EXPECT_STREQ(kept.version, "0.0.0");
    EXPECT_STREQ(kept.title, "qwy1gt");
    EXPECT_STREQ(kept.serviceName, "test");
    EXPECT_STREQ(kept.language, "de");
    // The two values must reach the item service as well as the kept record, so they are read back
    // from the service itself.
    auto& item = dynamic_cast<Corvex::WorldwideItemService&>(Corvex::NetworkManager::Instance()->GetItemInterface());
    EXPECT_EQ(item.GetValueA(), 3);
    EXPECT_EQ(item.GetValueB(), 4);
}

// Records the logouts it hears.
struct Logouts final : Corvex::AccountListener {
    // The cast yields null for any other event, which is then ignored, so the results hold one
    // entry per logout heard.
    void OnEvent(const Corvex::Event& e) override
    {
        if (auto* logout = dynamic_cast<const Corvex::AccountLogoutEvent*>(&e)) results.push_back(logout->info.result);
    }
    std::vector<int32_t> results;
};

TEST_F(ManagerLifecycle, DestroyQueuesTheLogoutAndPumpsItWithoutAWaitedLine)
{
    Corvex::NetworkSettings settings;
    ASSERT_NE(Corvex::NetworkManager::Create(settings, 0, nullptr), nullptr);
    // Feeds a successful result straight into the account service, which signs the client in
    // without a server. Without a signed-in account there would be no logout to observe.
    Internal().GetAccountService().OnLoginResult(0);
    ASSERT_TRUE(Internal().GetAccountInterface().IsLoggedIn());
    Logouts listener;
    db::CaptureSink capture;
    // Must be called while the listener and the capture are alive; by TearDown both would be gone
    // and the logout unheard.
    Corvex::NetworkManager::Destroy();
    EXPECT_EQ(listener.results, (std::vector<int32_t>{0})); // the logout ran before the manager went
    // With no job outstanding the shutdown has nothing to wait for, so neither the waiting line
    // nor the unfinished-job line may appear.
    EXPECT_TRUE(LinesWith(capture, "waited").empty());
    EXPECT_TRUE(LinesWith(capture, "still running").empty());
}

// A server call that never ends; each step moves the clocks on a second.
class EndlessCall final : public Corvex::AsyncJob {
public:
    // The clock is held by reference and must outlive the job, which the manager's call driver
    // owns. The test declares the clock first and destroys the manager before it goes.
    explicit EndlessCall(Corvex::TestClock& clock) : AsyncJob("EndlessCallJob"), m_clock(clock) {}
    // Never marks itself finished, so the driver keeps the job and runs it again at the next step.
    bool Run() override
    {
        ++runs;
        // Time passes only through this step of 1000 ms, so the ten-second wait takes ten runs and
        // almost no real time.
        m_clock.Advance(1000);
        return true;
    }
    int runs = 0;

private:
    Corvex::TestClock& m_clock;
};

TEST_F(ManagerLifecycle, AJobThatNeverEndsIsWaitedForTenSecondsThenLoggedByName)
{
    Corvex::TestClock clock;
    Corvex::NetworkSettings settings;
    ASSERT_NE(Corvex::NetworkManager::Create(settings, 0, nullptr), nullptr);
    auto* endless = new EndlessCall(clock);
    // The driver owns the job from here on. The raw pointer is kept just to read the run count and
    // must not be used after Destroy.
    Internal().GetCallDriver().AddOwnedJob(OwningPtr<Corvex::AsyncJob>(endless));
    NetworkArray<Corvex::basic_string<char>> running;
    Corvex::NetworkManager::Instance()->GetRunningJobNames(running);
    ASSERT_EQ(running.Count(), 1u);
    EXPECT_EQ(running[0], "EndlessCallJob");

    Logouts listener;
    db::CaptureSink capture;
    // Called directly instead of through Destroy, so that the job still exists when its run count
    // is read.
    Internal().Uninitalize();
    // One run moves the clock on by one second, so the number of runs equals the seconds waited,
    // the same 10 that the log line names.
    EXPECT_EQ(endless->runs, Corvex::NetworkManagerInternal::kShutdownWaitSeconds);
    EXPECT_EQ(listener.results, (std::vector<int32_t>{0})); // the logout still went out
    EXPECT_EQ(LinesWith(capture, "NetworkManagerInternal waited 10 seconds for async jobs to complete without success")
                  .size(),
              1u);
    EXPECT_EQ(LinesWith(capture, "EndlessCallJob job did not complete before NetworkManagerInternal shut down").size(),
              1u);
    // The manager has already been shut down once above. Destroy must cope with that and adds its
    // own line for the owned job still in the driver.
    Corvex::NetworkManager::Destroy();
    EXPECT_EQ(LinesWith(capture, "dynamically allocated job EndlessCallJob is still running").size(), 1u);
}

// A cache: a job that drives its own fetches.
class FetchingCache final : public Corvex::AsyncJob, public Corvex::AsyncJobDriver {
public:
    FetchingCache() : AsyncJob("SomeCache") {}
    // Running the cache runs the fetches added to it, and the cache itself stays in place, as a
    // long-lived job does.
    bool Run() override
    {
        Process();
        return true;
    }
};

class Idle final : public Corvex::AsyncJob {
public:
    // A job without work that counts as running until SetFinished(true) is called on it.
    explicit Idle(const char* name) : AsyncJob(name) {}
    bool Run() override { return true; }
};

TEST_F(ManagerLifecycle, RunningJobNamesListCallsThenTheFetchesOfTheCaches)
{
    Corvex::NetworkSettings settings;
    ASSERT_NE(Corvex::NetworkManager::Create(settings, 0, nullptr), nullptr);
    // This cache and the jobs below are locals, not heap objects handed over with AddOwnedJob, so
    // the test has to take them out of the manager's drivers itself.
    FetchingCache cache;
    Idle fetch("FetchJob");
    Idle doneFetch("DoneFetchJob");
    // Already finished when it is added, so it must be missing from the list although the cache
    // still holds it.
    doneFetch.SetFinished(true);
    cache.AddJob(&fetch, false);
    cache.AddJob(&doneFetch, false);
    Idle plainJob("NotACacheJob");
    Internal().GetCacheDriver().AddJob(&cache, false);
    Internal().GetCacheDriver().AddJob(&plainJob, false);
    Idle call("SomeCallJob");
    Internal().GetCallDriver().AddJob(&call, false);

    NetworkArray<Corvex::basic_string<char>> names;
    // An old entry shows that the array is emptied first: if it were only appended to, the count
    // below would be 3.
    names.PushBack(Corvex::basic_string<char>("stale"));
    Corvex::NetworkManager::Instance()->GetRunningJobNames(names);
    // The call comes first, then the one unfinished fetch. The finished fetch, the plain job in
    // the cache driver and SomeCache itself are all left out.
    ASSERT_EQ(names.Count(), 2u);
    EXPECT_EQ(names[0], "SomeCallJob");
    EXPECT_EQ(names[1], "FetchJob");
    // Must happen before the locals go out of scope: the manager lives until TearDown and would be
    // left with dangling pointers.
    Internal().GetCallDriver().RemoveJob(&call);
    Internal().GetCacheDriver().RemoveJob(&cache);
    Internal().GetCacheDriver().RemoveJob(&plainJob);
}

TEST_F(ManagerLifecycle, TheSettingsCertificatesLoadIntoAContextSkippingUnreadableOnes)
{
    CorvexTest::TestCertificateAuthority first;
    CorvexTest::TestCertificateAuthority second;
    // Named strings, because the settings hold bare pointers from c_str(), which have to stay
    // valid through both rounds.
    const std::string firstPem = first.CertificatePem();
    const std::string secondPem = second.CertificatePem();
    Corvex::NetworkSettings settings;
    settings.certificates[0] = firstPem.c_str();
    settings.certificates[1] = nullptr;
    // The markers are right but the body is not base64, so this entry gets past the memory buffer
    // and fails in the PEM reader. The null entry before it fails at the buffer.
    settings.certificates[2] = "-----BEGIN CERTIFICATE-----\nnot base64\n-----END CERTIFICATE-----\n";
    settings.certificates[3] = secondPem.c_str();
    // Covers slots 0 to 3 including the null one, so loading has to go on past a bad entry to
    // reach the last certificate.
    settings.certificateCount = 4;

    // The second round repeats everything with a new context. Were the list shared between
    // contexts, its count would reach 4 instead of 2.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        db::CaptureSink capture;
        // The login service's transport loads them so, once per manager.
        Corvex::HttpContext context(true);
        context.LoadCertificates(settings);
        EXPECT_TRUE(context.GetVerify());
        EXPECT_NE(context.GetMultiHandle(0), nullptr);
        EXPECT_NE(context.GetMultiHandle(1), nullptr);
        // The unreadable entries are logged and skipped, the others kept,
        // and a second context starts from its own empty list.
        EXPECT_EQ(context.GetCertificates().Count(), 2u);
        // One line each: an entry stops at its first failing step, so the null entry gives no PEM
        // line and the malformed one no buffer line.
        EXPECT_EQ(LinesWith(capture, "BIO_new_mem_buf failed...").size(), 1u);
        EXPECT_EQ(LinesWith(capture, "PEM_read_bio_X509 failed...").size(), 1u);
    }
}

TEST_F(ManagerLifecycle, InstanceIsReadableFromAnotherThreadWhileTheManagerComesAndGoes)
{
    std::atomic<bool> stop{false};
    std::atomic<uint32_t> seen{0};
    // The reader compares the pointer with null and never dereferences it, as the manager may be
    // destroyed right after Instance() returns.
    std::thread reader([&] {
        while (!stop.load()) {
            if (Corvex::NetworkManager::Instance() != nullptr) seen.fetch_add(1);
            std::this_thread::yield();
        }
    });
    Corvex::NetworkSettings settings;
    for (int round = 0; round < 3; ++round) {
        ASSERT_NE(Corvex::NetworkManager::Create(settings, 0, nullptr), nullptr);
        Corvex::NetworkManager::Destroy();
    }
    // The reader loops until it sees this flag, so setting it has to come before the join, which
    // would otherwise never return.
    stop.store(true);
    reader.join();
    EXPECT_EQ(Corvex::NetworkManager::Instance(), nullptr);
}

} // namespace
