/*
 * Exercises whole-file replacement, creation that refuses a taken name, and claims on names,
 * against real files in a working folder. Writers are callbacks that fill a temporary file beside
 * the target; returning false or throwing abandons the write. The tests look at the failed step
 * and errno, at what the target holds afterwards, and at whether a ".tmp" neighbour is left. The
 * last test sets threads racing on one target.
 */
#include "Engine/Win/AtomicFile.h"

#include "Engine/TestSupport/WorkingFolderTest.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace stdfs = std::filesystem;
using Win::AtomicWriteStep;

class AtomicFileTest : public WorkingFolderTest {
protected:
    AtomicFileTest() : WorkingFolderTest("gt_atomicfile_") {}
    // The inherited helpers are given bare names, while the functions under test get the name
    // joined to the working folder.
    std::string OsPath(const std::string& relative) const { return (m_dir / relative).string(); }
};

// Every case writes "new content" to `target` unless the writer gives up;
// a failure must leave the old file (or its absence) as it was and no
// temporary file behind.
TEST_F(AtomicFileTest, ReplacesWholeOrLeavesTheOldFile)
{
    enum class Writer { Writes, WritesHalfThenGivesUp };
    struct Case {
        const char* name;
        std::function<void()> setUp;
        const char* target;
        Writer writer;
        AtomicWriteStep failed;
        // Zero is checked too: a writer that gives up by itself is a failure without a system
        // error.
        int error;           // expected errno, -1 for any
        const char* content; // the target's content afterwards; null: no file
    };
    // The cases share the target name a.txt, apart from the one with a missing folder. In the last
    // case the target folder has another inside it, so it is not empty either.
    const Case cases[] = {
        {"new file", [] {}, "a.txt", Writer::Writes, AtomicWriteStep::None, 0, "new content"},
        {"longer old file is replaced, not overwritten in place",
         [this] { Write("a.txt", "old content that is longer"); }, "a.txt", Writer::Writes, AtomicWriteStep::None, 0,
         "new content"},
        {"temporary file left by a crash is reused",
         [this] {
             Write("a.txt", "old");
             Write("a.txt.tmp", "half a save from a crash, longer than the new one");
         },
         "a.txt", Writer::Writes, AtomicWriteStep::None, 0, "new content"},
        {"writer gives up", [this] { Write("a.txt", "old"); }, "a.txt", Writer::WritesHalfThenGivesUp,
         AtomicWriteStep::Write, 0, "old"},
        {"folder missing", [] {}, "missing/a.txt", Writer::Writes, AtomicWriteStep::Create, ENOENT, nullptr},
        {"a folder holds the temporary name",
         [this] {
             Write("a.txt", "old");
             MakeFolder("a.txt.tmp");
         },
         "a.txt", Writer::Writes, AtomicWriteStep::Create, -1, "old"},
        {"target is a folder", [this] { MakeFolder("a.txt/inside"); }, "a.txt", Writer::Writes, AtomicWriteStep::Rename,
         -1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case left; remove_all takes a file or a folder and accepts that
        // there is none.
        stdfs::remove_all(m_dir / "a.txt");
        stdfs::remove_all(m_dir / "a.txt.tmp");
        c.setUp();
        // Noted after the set-up and before the call: a folder the case put there must survive,
        // whereas a temporary file must not.
        const bool folderInTheWay = stdfs::is_directory(m_dir / "a.txt.tmp");

        const Win::AtomicWriteResult result = Win::WriteFileAtomically(OsPath(c.target), [&](Win::AtomicFile& file) {
            if (c.writer == Writer::WritesHalfThenGivesUp) {
                // These bytes have already been handed over when the writer gives up, so the check
                // for "old" shows that they did not reach the target.
                file.Write("new", 3);
                return false;
            }
            // Written in two pieces, so the content must be joined in order; a failed first piece
            // skips the second and abandons the write.
            return file.Write("new ", 4) && file.Write("content", 7);
        });

        EXPECT_EQ(result.failed, c.failed) << result.Reason();
        EXPECT_EQ(result.Ok(), c.failed == AtomicWriteStep::None);
        if (c.error >= 0) {
            EXPECT_EQ(result.error, c.error);
        }
        if (!result.Ok()) {
            EXPECT_NE(result.Reason(), "");
        }
        if (c.content) {
            EXPECT_EQ(Read(c.target), c.content);
        } else {
            // False for a missing path and for a folder alike, which covers both cases without
            // content.
            EXPECT_FALSE(stdfs::is_regular_file(m_dir / c.target));
        }
        EXPECT_EQ(stdfs::is_directory(m_dir / (std::string(c.target) + ".tmp")), folderInTheWay);
        if (!folderInTheWay) {
            EXPECT_FALSE(Exists(std::string(c.target) + ".tmp"));
        }
    }
}

TEST_F(AtomicFileTest, WriterExceptionPassesOnAndLeavesTheOldFile)
{
    Write("save.dat", "old");
    // The lambda never returns normally, so its bool result is spelled out. It writes before it
    // throws, so there is something to discard.
    EXPECT_THROW(Win::WriteFileAtomically(OsPath("save.dat"),
                                          [](Win::AtomicFile& file) -> bool {
                                              file.Write("partial", 7);
                                              throw std::runtime_error("writer failed");
                                          }),
                 std::runtime_error);
    EXPECT_EQ(Read("save.dat"), "old");
    EXPECT_FALSE(Exists("save.dat.tmp"));
}

TEST_F(AtomicFileTest, ByteFormAndReasonText)
{
    // The length is passed because the first byte is zero; measured as a C string the data would
    // be empty.
    ASSERT_TRUE(Win::WriteFileAtomically(OsPath("b.bin"), "\0\1\2", 3));
    EXPECT_EQ(Read("b.bin"), std::string("\0\1\2", 3));
    // Zero bytes are still a write: the three old bytes must give way to an empty file, which must
    // exist.
    ASSERT_TRUE(Win::WriteFileAtomically(OsPath("b.bin"), "", 0));
    EXPECT_EQ(Read("b.bin"), "");
    EXPECT_TRUE(Exists("b.bin"));

    const Win::AtomicWriteResult missing = Win::WriteFileAtomically(OsPath("no/b.bin"), "x", 1);
    // The failed step, a colon and the system's text for ENOENT, so this check depends on the C
    // library's wording.
    EXPECT_EQ(missing.Reason(), "cannot create the temporary file: No such file or directory");
    EXPECT_EQ(Win::AtomicWriteResult{}.Reason(), "");
}

// A new file never takes the place of one that is there, even one made
// after the writer looked: two games keeping a replay under one name.
TEST_F(AtomicFileTest, ANewFileNeverReplacesOneThatIsThere)
{
    // The inner lambda keeps only the pointer, which is enough for the string literals passed
    // here.
    const auto writes = [](const char* text) {
        return [text](Win::AtomicFile& file) { return file.Write(text, std::string(text).size()); };
    };
    ASSERT_TRUE(Win::WriteNewFileAtomically(OsPath("a.rec"), writes("first")));
    EXPECT_EQ(Read("a.rec"), "first");
    const Win::AtomicWriteResult taken = Win::WriteNewFileAtomically(OsPath("a.rec"), writes("second"));
    // A taken name shows up as a failure of the Rename step, with the first content untouched.
    EXPECT_EQ(taken.failed, AtomicWriteStep::Rename);
    EXPECT_EQ(taken.error, EEXIST);
    EXPECT_EQ(Read("a.rec"), "first");
    EXPECT_FALSE(Exists("a.rec.tmp"));
    // Made while the writer writes.
    const Win::AtomicWriteResult raced = Win::WriteNewFileAtomically(OsPath("b.rec"), [this](Win::AtomicFile& file) {
        // The rival file appears while the writer runs, after any look taken beforehand, so the
        // refusal has to come from the last step itself.
        Write("b.rec", "other game");
        return file.Write("late", 4);
    });
    EXPECT_EQ(raced.error, EEXIST);
    EXPECT_EQ(Read("b.rec"), "other game");
    EXPECT_FALSE(Exists("b.rec.tmp"));
}

// A claimed name is another claimant's until the claim ends; the claim
// never empties the file.
TEST_F(AtomicFileTest, AClaimedNameIsRefusedUntilItsClaimEnds)
{
    Write("temp.rec", "recording");
    Win::FileClaim first;
    ASSERT_TRUE(first.TryClaim(OsPath("temp.rec")));
    EXPECT_EQ(Read("temp.rec"), "recording");
    {
        // The braces matter: leaving them destroys `second`, which must end its claim on
        // temp.2.rec without a call to Release.
        Win::FileClaim second;
        // Refused even within one process and thread: a claim belongs to its object.
        EXPECT_FALSE(second.TryClaim(OsPath("temp.rec")));
        EXPECT_FALSE(second.IsHeld());
        // A refusal leaves the object usable for another name. Nothing here has made temp.2.rec
        // before, so claiming a name also creates its file.
        EXPECT_TRUE(second.TryClaim(OsPath("temp.2.rec")));
        EXPECT_TRUE(Exists("temp.2.rec"));
    }
    Win::FileClaim third;
    EXPECT_TRUE(third.TryClaim(OsPath("temp.2.rec"))) << "its claimant is gone";
    first.Release();
    // `third` already holds temp.2.rec here, so an object with a claim can take a different name.
    EXPECT_TRUE(third.TryClaim(OsPath("temp.rec")));
    // A claim does not create missing folders; it simply fails.
    EXPECT_FALSE(Win::FileClaim().TryClaim(OsPath("no/temp.rec")));
}

// Writers racing on one target: each writes its own byte in many small
// pieces. Without the lock on the temporary file their pieces would mix in
// it, or one would rename the other's half-written file; the target must
// always end as exactly one writer's whole content.
TEST_F(AtomicFileTest, RacingWritersNeverMixTheirBytes)
{
    constexpr int kWriters = 4;
    constexpr int kRounds = 10;
    constexpr size_t kPieces = 64;
    // Each round writes 64 pieces of 512 bytes, 32768 in all, and the four writers make 40
    // replacements between them.
    constexpr size_t kPieceSize = 512;
    const std::string target = OsPath("shared.dat");
    // Each thread touches only its own element, so the counters need no lock.
    std::vector<int> failures(kWriters, 0);
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        // `w` is copied because the loop changes it; the rest is shared by reference and outlives
        // the threads, which are joined below.
        writers.emplace_back([&, w] {
            const std::string piece(kPieceSize, char('A' + w));
            for (int round = 0; round < kRounds; ++round) {
                const bool ok = Win::WriteFileAtomically(target, [&](Win::AtomicFile& file) {
                                    for (size_t i = 0; i < kPieces; ++i) {
                                        if (!file.Write(piece.data(), piece.size())) return false;
                                        // Gives the other writers a turn between pieces, which
                                        // makes mixing likely if nothing prevents it.
                                        std::this_thread::yield();
                                    }
                                    return true;
                                }).Ok();
                if (!ok) ++failures[w];
            }
        });
    }
    // Only after the joins may the counters and the target be read.
    for (std::thread& t : writers) t.join();

    // Losing a race is no excuse to fail: a writer that finds the temporary file in use has to get
    // its turn.
    for (int w = 0; w < kWriters; ++w) EXPECT_EQ(failures[w], 0) << "writer " << w;
    const std::string content = Read("shared.dat");
    ASSERT_EQ(content.size(), kPieces * kPieceSize);
    // Which writer came last is open, so the content is compared with its own first byte: one
    // letter throughout means one writer.
    EXPECT_EQ(content.find_first_not_of(content[0]), std::string::npos);
    EXPECT_FALSE(Exists("shared.dat.tmp"));
}

} // namespace
