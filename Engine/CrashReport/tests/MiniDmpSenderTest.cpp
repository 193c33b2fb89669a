/*
 * Checks a sender's fields, its attachment rules and the text it adds to a real crash record. The
 * fixture points the process-wide record path into a temporary folder, and the crash test throws
 * inside the crash guard, then reads the file back. Because the sender pointer and record path are
 * shared by the whole process, the fixture resets both after each test.
 */
#include "Engine/CrashReport/MiniDmpSender.h"

#include "Engine/Debug/Debug.h"
#include "Engine/TestSupport/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace {

class MiniDmpSenderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_previousPath = db::GetCrashRecordPath();
        db::SetCrashRecordPath(m_record.string());
    }
    void TearDown() override
    {
        // The pointer is cleared here too, so a test that stops early cannot leave its sender
        // registered for the next one.
        dbCrashSetSender(nullptr);
        db::SetCrashRecordPath(m_previousPath);
    }

    std::string ReadRecord() const { return m_folder.Read("crash_record.txt"); }

    // Has the signature the crash guard expects. The exception text comes back in the record as
    // "reason: exception: boom".
    static void Crash(void*) { throw std::runtime_error("boom"); }

    TempFolder m_folder{"crash"};
    // Declared after m_folder because it is built from it; members are initialized in declaration
    // order.
    const std::filesystem::path m_record = m_folder / "crash_record.txt";
    std::string m_previousPath;
};

TEST_F(MiniDmpSenderTest, KeepsItsIdentity)
{
    MiniDmpSender sender("Qwy_Gravetide", "Gravetide", "0.0.0.0", "AppIdNil", 0x2016);
    EXPECT_EQ(sender.GetDatabase(), "Qwy_Gravetide");
    EXPECT_EQ(sender.GetApplication(), "Gravetide");
    EXPECT_EQ(sender.GetVersion(), "0.0.0.0");
    EXPECT_EQ(sender.GetAppIdentifier(), "AppIdNil");
    EXPECT_EQ(sender.GetFlags(), 0x2016u);
}

TEST_F(MiniDmpSenderTest, AttachmentsAreKeptOnceAndRefusedWhenEmpty)
{
    MiniDmpSender sender("db", "app", "1", "id", 0);
    EXPECT_TRUE(sender.AddAttachment("Quon.ini"));
    EXPECT_FALSE(sender.AddAttachment("Quon.ini"));
    EXPECT_FALSE(sender.AddAttachment(""));
    EXPECT_FALSE(sender.AddAttachment(nullptr));
    EXPECT_TRUE(sender.AddAttachment("Local.ini"));
    EXPECT_TRUE(sender.RemoveAttachment("Quon.ini"));
    EXPECT_FALSE(sender.RemoveAttachment("Quon.ini"));
    // Removing the first path leaves the second, which shows that the refused calls added nothing
    // to the list.
    EXPECT_EQ(sender.GetAttachments(), std::vector<std::string>{"Local.ini"});
}

TEST_F(MiniDmpSenderTest, CrashRecordNamesTheSenderAndItsAttachments)
{
    {
        // The inner scope ends the sender's life halfway through the test, so the second crash
        // below runs without it.
        MiniDmpSender sender("Qwy_Gravetide", "Gravetide", "0.0.0.0", "AppIdNil", 0x2016);
        sender.AddAttachment("Regions.ini");
        dbCrashSetSender(&sender);
        // False means the guard caught the exception, and by then the record has been written and
        // closed.
        ASSERT_FALSE(dbCrash::CallFunctionSafe(&Crash, nullptr));

        const std::string record = ReadRecord();
        EXPECT_NE(record.find("database: Qwy_Gravetide\n"), std::string::npos) << record;
        EXPECT_NE(record.find("flags: 0x2016\n"), std::string::npos);
        EXPECT_NE(record.find("sender attachment: Regions.ini\n"), std::string::npos);
        // The debug library's own entry lists it too, after the sender's block.
        const size_t block = record.find("=== Crash reporter ===");
        const size_t entry = record.find("=== Crash ===");
        ASSERT_NE(block, std::string::npos);
        EXPECT_NE(record.find("reason: exception: boom"), std::string::npos);
        ASSERT_NE(entry, std::string::npos);
        EXPECT_LT(block, entry);
        // The leading line feed and the search start at the library's heading keep this from
        // matching the sender's own "sender attachment:" line.
        EXPECT_NE(record.find("\nattachment: Regions.ini\n", entry), std::string::npos);
    }
    // The destroyed sender let go of the debug library and its attachments.
    EXPECT_EQ(dbCrashGetSender(), nullptr);
    // Records are appended, so the first one must go or its text would still be found below.
    std::filesystem::remove(m_record);
    ASSERT_FALSE(dbCrash::CallFunctionSafe(&Crash, nullptr));
    const std::string record = ReadRecord();
    EXPECT_EQ(record.find("Crash reporter"), std::string::npos) << record;
    EXPECT_EQ(record.find("Regions.ini"), std::string::npos) << record;
}

} // namespace
