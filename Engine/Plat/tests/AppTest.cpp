#include "Engine/Plat/App.h"

#include "Engine/TestSupport/TempFolder.h"
#include "Engine/Win/AtomicFile.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

namespace {

class TestApp final : public Plat::App::Application {
public:
    std::string GetApplicationGuid() const override { return "{test}"; }
    int32_t Init() override { return 0; }
    int32_t Shutdown() override { return 7; }
    int32_t InitDevices() override { return 0; }
    void ShutdownDevices() override {}
    bool Frame() override { return false; }
    bool IsRestartRequested() override { return false; }
};

TEST(Application, ConstructionRegistersAndDestructionUnregisters)
{
    Plat::App::RegisterApplication(nullptr);
    EXPECT_EQ(Plat::App::GetApplication(), nullptr);
    {
        auto first = std::make_unique<TestApp>();
        EXPECT_EQ(Plat::App::GetApplication(), first.get());
        EXPECT_EQ(Plat::App::GetApplication()->Shutdown(), 7);
        auto second = std::make_unique<TestApp>();
        EXPECT_EQ(Plat::App::GetApplication(), second.get());
        // Destroying an application that is not the registered one leaves
        // the registration alone.
        first.reset();
        EXPECT_EQ(Plat::App::GetApplication(), second.get());
    }
    EXPECT_EQ(Plat::App::GetApplication(), nullptr);
}

// Under a file-size limit a save larger than the limit must fail as a
// result, keep the old file and leave no temporary file, and the process
// must live on. The limit is set in a child so the test program keeps its
// own; the child reports each check as a bit of its exit code.
TEST(ProcessSignals, SaveBeyondTheFileSizeLimitFailsAndKeepsTheOldFile)
{
    TempFolder folder("fsize");
    const std::string target = folder.File("Local.ini");
    folder.Write("Local.ini", "old settings");
    const std::vector<char> save(64 * 1024, 'x');
    constexpr rlim_t kLimit = 4096;

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const struct rlimit limit = {kLimit, kLimit};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(64);
        Plat::App::SetUpProcessSignals();
        const Win::AtomicWriteResult result = Win::WriteFileAtomically(target, save.data(), save.size());
        int failures = 0;
        if (result.failed != Win::AtomicWriteStep::Write) failures |= 1;
        if (result.error != EFBIG) failures |= 2;
        if (folder.Read("Local.ini") != "old settings") failures |= 4;
        if (folder.Exists("Local.ini.tmp")) failures |= 8;
        // A save within the limit still goes through.
        if (!Win::WriteFileAtomically(target, "new settings", 12).Ok() || folder.Read("Local.ini") != "new settings")
            failures |= 16;
        ::_exit(failures);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_FALSE(WIFSIGNALED(status)) << "killed by signal " << WTERMSIG(status);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "failed checks (bits): 1 step, 2 errno, 4 old file, 8 temporary file, "
                                         "16 small save, 64 setrlimit";
}

} // namespace
