/*
 * Checks how the job driver runs, lists, deletes and finally releases jobs. Each test adds StepJob
 * objects, pumps the driver with Process and compares the shared log with the expected run order.
 * A job stays in the driver while its Run returns true and is removed once it returns false. Jobs
 * are either owned, and then deleted by the driver on removal, or merely borrowed from the test's
 * stack.
 */
#include "corvex/internal/core/AsyncJobDriver.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Engine/TestSupport/LogCapture.h"
#include "corvex/internal/core/NetworkClock.h"

namespace {

// A job that records each run in a shared log and runs `steps` times
// (0 = done on the first run); `action` runs inside Run.
class StepJob final : public Corvex::AsyncJob {
public:
    StepJob(const char* name, std::vector<std::string>& log, int steps, bool* deleted = nullptr)
        : AsyncJob(name), m_log(log), m_steps(steps), m_deleted(deleted)
    {}
    ~StepJob() override
    {
        // Lets a test see the deletion of an owned job without touching the freed object.
        if (m_deleted) *m_deleted = true;
    }
    bool Run() override
    {
        m_log.push_back(GetName().c_str());
        // Runs after the log entry and inside the driver's pump, so an action can add or delete
        // jobs while the driver is walking its list.
        if (action) action();
        // Compares first and then counts down: with 1 step the first run returns true and the
        // second false, so the job runs twice in total.
        return m_steps-- > 0;
    }
    std::function<void()> action;

private:
    // A reference, so the log has to outlive the job; the tests declare it first for that reason.
    std::vector<std::string>& m_log;
    int m_steps;
    bool* m_deleted;
};

TEST(AsyncJobTest, IdsAreConsecutiveInConstructionOrder)
{
    std::vector<std::string> log;
    StepJob a("a", log, 0);
    StepJob b("b", log, 0);
    StepJob c("c", log, 0);
    // Only the lower bound is fixed for the first id, because jobs made by other tests in the same
    // process may already have used some.
    EXPECT_GE(a.GetJobID(), 0);
    EXPECT_EQ(b.GetJobID(), a.GetJobID() + 1);
    EXPECT_EQ(c.GetJobID(), b.GetJobID() + 1);
    EXPECT_EQ(a.GetDriver(), nullptr);
    EXPECT_FALSE(a.IsFinished());
}

TEST(AsyncJobDriverTest, PumpsInOrderOfAdditionAndRemovesDoneJobs)
{
    std::vector<std::string> log;
    bool onceDeleted = false;
    Corvex::AsyncJobDriver driver;
    StepJob twice("twice", log, 1);
    EXPECT_EQ(driver.AddJob(&twice, false), twice.GetJobID());
    EXPECT_EQ(twice.GetDriver(), &driver);
    // The driver takes over this job and deletes it when it is done; the two borrowed jobs are
    // only taken off the list.
    driver.AddOwnedJob(OwningPtr<Corvex::AsyncJob>(new StepJob("once", log, 0, &onceDeleted)));
    StepJob thrice("thrice", log, 2);
    driver.AddJob(&thrice, false);

    driver.Process();
    EXPECT_EQ(log, (std::vector<std::string>{"twice", "once", "thrice"}));
    EXPECT_TRUE(onceDeleted); // owned and done on its first run
    EXPECT_EQ(driver.GetJobCount(), 2u);
    log.clear();
    driver.Process();
    EXPECT_EQ(log, (std::vector<std::string>{"twice", "thrice"}));
    log.clear();
    driver.Process();
    EXPECT_EQ(log, (std::vector<std::string>{"thrice"}));
    EXPECT_EQ(driver.GetJobCount(), 0u);
}

TEST(AsyncJobDriverTest, JobsAddedDuringAPumpRunFromTheNextPump)
{
    std::vector<std::string> log;
    Corvex::AsyncJobDriver driver;
    StepJob adder("adder", log, 0);
    StepJob late("late", log, 0);
    // The driver's list grows while it is being pumped. The new job must wait for the next
    // Process, so the first log holds "adder" alone.
    adder.action = [&] { driver.AddJob(&late, false); };
    driver.AddJob(&adder, false);
    driver.Process();
    EXPECT_EQ(log, (std::vector<std::string>{"adder"}));
    driver.Process();
    EXPECT_EQ(log, (std::vector<std::string>{"adder", "late"}));
}

TEST(AsyncJobDriverTest, AJobDeletedByAnEarlierJobIsNotRunAndNothingElseIsSkipped)
{
    std::vector<std::string> log;
    bool victimDeleted = false;
    Corvex::AsyncJobDriver driver;
    StepJob killer("killer", log, 5);
    auto* victim = new StepJob("victim", log, 5, &victimDeleted);
    StepJob bystander("bystander", log, 5);
    driver.AddJob(&killer, false);
    const int32_t victimId = driver.AddOwnedJob(OwningPtr<Corvex::AsyncJob>(victim));
    driver.AddJob(&bystander, false);
    int32_t held = victimId;
    // DeleteJob returns -1, so assigning its result to the variable that held the id clears that
    // id in the same step.
    killer.action = [&] { held = driver.DeleteJob(held); };

    driver.Process();
    // The victim is removed while the pump stands on the job before it. A walk by plain index
    // could then run the freed job or jump over the bystander.
    EXPECT_EQ(log, (std::vector<std::string>{"killer", "bystander"}));
    EXPECT_TRUE(victimDeleted);
    EXPECT_EQ(held, -1);
    EXPECT_FALSE(driver.JobExists(victimId));
    EXPECT_EQ(driver.FindJob(bystander.GetJobID()), &bystander);
}

TEST(AsyncJobDriverTest, DeleteJobOfAnUnknownIdChangesNothing)
{
    std::vector<std::string> log;
    Corvex::AsyncJobDriver driver;
    StepJob a("a", log, 3);
    driver.AddJob(&a, false);
    // The return value is -1 whether or not the id was found, so only the job count tells the two
    // cases apart.
    EXPECT_EQ(driver.DeleteJob(a.GetJobID() + 1000), -1);
    EXPECT_EQ(driver.GetJobCount(), 1u);
    EXPECT_EQ(driver.DeleteJob(a.GetJobID()), -1);
    EXPECT_EQ(driver.GetJobCount(), 0u); // unowned: removed, not deleted
    EXPECT_EQ(a.GetName(), "a");
}

TEST(AsyncJobDriverTest, NullJobIsRefused)
{
    Corvex::AsyncJobDriver driver;
    EXPECT_EQ(driver.AddJob(nullptr, true), -1);
    EXPECT_EQ(driver.AddOwnedJob(OwningPtr<Corvex::AsyncJob>()), -1);
    EXPECT_EQ(driver.GetJobCount(), 0u);
}

TEST(AsyncJobDriverTest, ListingsSkipFinishedJobsAndTheIgnoredOne)
{
    std::vector<std::string> log;
    // Has to exist before the first job is added, since start times are taken from it. Advance
    // counts milliseconds and the start time seconds, so 3'000 moves it by 3.
    Corvex::TestClock clock(5'000, 1'800'000'000);
    Corvex::AsyncJobDriver driver;
    StepJob fetchA("fetch", log, 9);
    StepJob other("other", log, 9);
    StepJob fetchB("fetch", log, 9);
    driver.AddJob(&fetchA, false);
    clock.Advance(3'000);
    driver.AddJob(&other, false);
    driver.AddJob(&fetchB, false);

    EXPECT_TRUE(driver.IsRunning("fetch"));
    // The second argument leaves out one job, so a job can ask whether another of the same name is
    // running. Here fetchB still answers.
    EXPECT_TRUE(driver.IsRunning("fetch", &fetchA));
    // Marks the job without removing it: the driver still holds it, but IsRunning and the default
    // listings pass over it.
    fetchB.SetFinished(true);
    EXPECT_FALSE(driver.IsRunning("fetch", &fetchA));
    // Names must match in full; a prefix is not enough.
    EXPECT_FALSE(driver.IsRunning("fetc"));

    NetworkArray<Corvex::AsyncJob*> jobs;
    driver.GetJobs(jobs, "fetch", false);
    ASSERT_EQ(jobs.Count(), 1u);
    EXPECT_EQ(jobs[0], &fetchA);
    NetworkArray<Corvex::AsyncJob*> all;
    // A null name matches every job, and true includes finished ones, so all three appear in the
    // order they were added.
    driver.GetJobs(all, nullptr, true);
    ASSERT_EQ(all.Count(), 3u);
    EXPECT_EQ(all[2], &fetchB);

    NetworkArray<Corvex::AsyncJobInfo> infos;
    driver.GetJobInfos(infos);
    driver.GetJobInfos(infos); // replaces, never appends
    ASSERT_EQ(infos.Count(), 2u);
    EXPECT_EQ(infos[0].jobId, fetchA.GetJobID());
    EXPECT_EQ(infos[0].startTime, 1'800'000'000);
    EXPECT_EQ(infos[1].jobId, other.GetJobID());
    // All three jobs were constructed before the clock moved, yet this one starts 3 seconds later:
    // the time is taken when a job is added, not when it is made.
    EXPECT_EQ(infos[1].startTime, 1'800'000'003);
    EXPECT_FALSE(infos[1].owned);
}

TEST(AsyncJobDriverTest, DestroyingTheDriverDeletesAndLogsOwnedJobsOnly)
{
    std::vector<std::string> log;
    bool ownedDeleted = false;
    bool keptDeleted = false;
    // Has to be listening before the inner scope ends, because the driver logs from its
    // destructor.
    db::CaptureSink capture;
    StepJob kept("kept", log, 9, &keptDeleted);
    {
        Corvex::AsyncJobDriver driver;
        driver.AddJob(&kept, false);
        driver.AddOwnedJob(OwningPtr<Corvex::AsyncJob>(new StepJob("leftover", log, 9, &ownedDeleted)));
    }
    EXPECT_TRUE(ownedDeleted);
    EXPECT_FALSE(keptDeleted);
    bool logged = false;
    // The empty prefix selects every captured line, so the check inside the loop also proves that
    // the borrowed job is not reported.
    for (const std::string& line : LinesStarting(capture, "")) {
        logged = logged || line.find("AsyncJobDriver::~AsyncJobDriver() - dynamically allocated job leftover is "
                                     "still running") != std::string::npos;
        EXPECT_EQ(line.find("kept"), std::string::npos);
    }
    EXPECT_TRUE(logged);
}

} // namespace
