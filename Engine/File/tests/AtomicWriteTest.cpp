/*
 * Tests that AtomicWrite replaces a file completely or leaves the old one as it was. Writes go
 * through an alias, where the path is resolved first, or straight to an operating-system path.
 * Most writers here call WritePatched, which leaves "headbody" when it gets through, so the final
 * content tells whether the new file took over. The fixture's two alias sources decide where an
 * aliased save lands.
 */
#include "Engine/File/AtomicWrite.h"

#include "Engine/Debug/Debug.h"
#include "Engine/File/ByteStream.h"
#include "Engine/File/FilePath.h"
#include "Engine/TestSupport/WorkingFolderTest.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

namespace stdfs = std::filesystem;

// The alias "save" over "shipped" (priority 200, read-only) and "user" (50,
// writable): saves go to "user".
class AtomicWriteTest : public WorkingFolderTest {
protected:
    AtomicWriteTest() : WorkingFolderTest("gt_atomicwrite_") {}
    void SetUp() override
    {
        WorkingFolderTest::SetUp();
        MakeFolder("shipped");
        MakeFolder("user");
        // The read-only folder has the higher priority, so a save must pass over it to reach the
        // writable one.
        ASSERT_TRUE(FilePath::AddAlias("save", "shipped", 200, FilePathHD::Create((m_dir / "shipped").c_str(), 1)));
        ASSERT_TRUE(FilePath::AddAlias("save", "user", 50, FilePathHD::Create((m_dir / "user").c_str(), 3)));
    }
    void TearDown() override
    {
        // Aliases are reached through static calls and would otherwise outlast the test's folder
        // setup.
        FilePath::RemoveAllAliases();
        WorkingFolderTest::TearDown();
    }
};

// Writes like a chunk writer: a placeholder, the body, then back to the
// start to patch the placeholder.
bool WritePatched(ByteStream& out)
{
    // The chain stops at the first step that fails. The last write replaces the 4 placeholder
    // bytes, giving "headbody".
    return out.Write("????", 4) == 4 && out.Write("body", 4) == 4 && out.Seek(0) && out.Write("head", 4) == 4;
}

TEST_F(AtomicWriteTest, AliasedSavesGoWhereAWriteWouldAndFailuresKeepTheOldFile)
{
    struct Case {
        const char* name;
        const char* path;
        // Kept apart from ok because a save can fail although its writer would succeed, as in the
        // last three rows.
        bool writerSucceeds;
        bool ok;
        const char* file;    // the file (under the working folder) that holds the result
        const char* content; // its content afterwards; null: no file
        const char* trace;   // a trace line the call must give, or null
    };
    Write("user/Game.SAV", "old save");
    Write("user/keep.sav", "old keep");
    Write("shipped/base.sav", "shipped");
    // A folder occupying the temporary file's name makes opening that file fail.
    MakeFolder("user/blocked.sav.tmp");
    Write("user/blocked.sav", "old blocked");
    const Case cases[] = {
        {"folders to be made", "save:Sub/Deeper/new.sav", true, true, "user/Sub/Deeper/new.sav", "headbody", nullptr},
        {"existing file matched without regard to case", "save:game.sav", true, true, "user/Game.SAV", "headbody",
         nullptr},
        {"a read-only source's file is shadowed, not written", "save:base.sav", true, true, "user/base.sav", "headbody",
         nullptr},
        {"writer gives up", "save:keep.sav", false, false, "user/keep.sav", "old keep", nullptr},
        {"temporary file cannot be made", "save:blocked.sav", true, false, "user/blocked.sav", "old blocked",
         "FILE -- Unable to open 'save:blocked.sav.tmp' for writing"},
        {"unknown alias", "nowhere:x.sav", true, false, "x.sav", nullptr,
         "FILE -- Unknown alias 'nowhere' in path 'nowhere:x.sav'"},
        {"path leaving its alias folder", "save:../escape.sav", true, false, "escape.sav", nullptr,
         "FILE -- Refused path 'save:../escape.sav': it leaves its alias folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db::CaptureSink capture;
        const AtomicWrite::Result result =
            AtomicWrite::WriteFile(c.path, [&](ByteStream& out) { return WritePatched(out) && c.writerSucceeds; });
        EXPECT_EQ(result.Ok(), c.ok) << result.Reason();
        if (c.content) {
            EXPECT_EQ(Read(c.file), c.content);
        } else {
            // For the path that climbs out, this is where the file would have landed: beside
            // "user", not inside it.
            EXPECT_FALSE(Exists(c.file));
        }
        // Looks for a regular file because the blocked case has a folder of that name on purpose.
        EXPECT_FALSE(stdfs::is_regular_file(m_dir / (std::string(c.file) + ".tmp")));
        if (c.trace) {
            EXPECT_TRUE(capture.Contains(c.trace));
        }
    }
    // The save of base.sav went to "user" and left the read-only original alone.
    EXPECT_EQ(Read("shipped/base.sav"), "shipped");
    // The existing Game.SAV was replaced under its own spelling, with no second file beside it.
    // This needs a file system that tells case apart.
    EXPECT_FALSE(Exists("user/game.sav"));
}

TEST_F(AtomicWriteTest, OperatingSystemPathsAreTakenAsTheyAre)
{
    Write("Local.ini", "old");
    const std::string bytes = "[global]\n";
    // No case-blind match and no folders made, unlike an aliased save.
    ASSERT_TRUE(AtomicWrite::WriteOSFile((m_dir / "LOCAL.ini").string(), bytes.data(), bytes.size()));
    // Both spellings exist side by side as separate files.
    EXPECT_EQ(Read("Local.ini"), "old");
    EXPECT_EQ(Read("LOCAL.ini"), bytes);
    const AtomicWrite::Result missing = AtomicWrite::WriteOSFile((m_dir / "no" / "x.ini").string(), WritePatched);
    // With its folder missing, the save already fails at the Create step, and the folder is not
    // made.
    EXPECT_EQ(missing.failed, AtomicWrite::Step::Create);
    EXPECT_FALSE(Exists("no"));

    ASSERT_TRUE(AtomicWrite::WriteOSFile((m_dir / "Local.ini").string(), WritePatched));
    EXPECT_EQ(Read("Local.ini"), "headbody");
}

TEST_F(AtomicWriteTest, WriterExceptionPassesOnAndLeavesTheOldFile)
{
    Write("user/save.dat", "old");
    EXPECT_THROW(AtomicWrite::WriteFile("save:save.dat",
                                        [](ByteStream& out) -> bool {
                                            // The whole content is written before the throw, so
                                            // what is tested is that finished bytes alone do not
                                            // replace the old file.
                                            WritePatched(out);
                                            throw std::runtime_error("chunk writer failed");
                                        }),
                 std::runtime_error);
    EXPECT_EQ(Read("user/save.dat"), "old");
    // The temporary file must be removed on the exception path as well.
    EXPECT_FALSE(Exists("user/save.dat.tmp"));
}

} // namespace
