#include "Engine/Util/FilePathLogger.h"

#include "Engine/File/FilePath.h"
#include "Engine/TestSupport/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace stdfs = std::filesystem;

// "log:" and two "data" folders (an engine one and a mod one, as the
// application names them) of this test's own.
class FilePathLoggerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* sub : {"logs", "engine/art", "mod/art"}) m_folder.MakeFolder(sub);
        Write("engine/art/a.lua", "a");
        Write("engine/art/shared.lua", "engine");
        Write("mod/art/shared.lua", "mod");
        Write("raw.txt", "raw");
        ASSERT_TRUE(FilePath::AddAlias("log", "test-logs", 100, FilePathHD::Create((m_dir / "logs").c_str(), 3)));
        ASSERT_TRUE(FilePath::AddAlias("data", "Raw HD Data", 150, FilePathHD::Create((m_dir / "engine").c_str(), 1)));
        ASSERT_TRUE(FilePath::AddAlias("data", "Mod HD Data", 500, FilePathHD::Create((m_dir / "mod").c_str(), 1)));
    }
    void TearDown() override
    {
        FilePath::RemoveListener("test listener");
        FilePath::RemoveAlias("log", "test-logs");
        FilePath::RemoveAlias("data", "Raw HD Data");
        FilePath::RemoveAlias("data", "Mod HD Data");
    }
    void Write(const char* relative, const char* text) const { m_folder.Write(relative, text); }
    std::string Listing(const char* file) const { return m_folder.Read(std::string("logs/") + file); }
    static void Open(const std::string& path, int mode = FilePath::Mode_Read)
    {
        ByteStreamProxy stream = FilePath::OpenStream(path.c_str(), mode);
        (void)stream;
    }

    TempFolder m_folder{"fplog"};
    const stdfs::path m_dir = m_folder.Path();
};

// The four listings the application asks for, after a few opens: each file
// once where asked, every access in order where asked, filtered by alias and
// serving source.
TEST_F(FilePathLoggerTest, ListingsFilterByAliasAndSource)
{
    FilePathLogger logger;
    ASSERT_TRUE(logger.LogFiles("Data", "Raw HD Data", "Files-EngineData.txt", false));
    ASSERT_TRUE(logger.LogFiles("Data", "Mod HD Data", "Files-ModData.txt", false));
    ASSERT_TRUE(logger.LogFiles("Data", nullptr, "Files-AllData.txt", false));
    ASSERT_TRUE(logger.LogFiles(nullptr, nullptr, "Files-All.txt", true));
    ASSERT_EQ(logger.GetListingCount(), 4u);
    ASSERT_TRUE(FilePath::AddListener("test listener", &logger));

    logger.AddComment("[APP START]");
    Open("Data:art/a.lua");
    Open("DATA:Art\\A.lua");            // the same file again, spelled otherwise
    Open("data:art/shared.lua");        // the mod folder hides the engine's
    Open("data:art/missing.lua");       // found nowhere
    Open((m_dir / "raw.txt").string()); // an operating-system path
    Open("log:written.txt", FilePath::Mode_Write);
    logger.AddComment("[APP STOP]");

    EXPECT_EQ(Listing("Files-EngineData.txt"), "[APP START]\nData:art/a.lua\n[APP STOP]\n");
    EXPECT_EQ(Listing("Files-ModData.txt"), "[APP START]\ndata:art/shared.lua\n[APP STOP]\n");
    EXPECT_EQ(Listing("Files-AllData.txt"), "[APP START]\nData:art/a.lua\ndata:art/shared.lua\n[APP STOP]\n");
    EXPECT_EQ(Listing("Files-All.txt"), "[APP START]\n"
                                        "R Data:art/a.lua (Raw HD Data)\n"
                                        "R DATA:Art\\A.lua (Raw HD Data)\n"
                                        "R data:art/shared.lua (Mod HD Data)\n"
                                        "R data:art/missing.lua (not found)\n"
                                        "R " +
                                            (m_dir / "raw.txt").string() +
                                            " (os)\n"
                                            "W log:written.txt (test-logs)\n"
                                            "[APP STOP]\n");
}

// The logger's own listing files are opened before it listens, so they
// never show in its listings; a listing that cannot be created is refused
// and leaves the others working.
TEST_F(FilePathLoggerTest, OwnFilesAreNotListedAndFailedListingsAreDropped)
{
    FilePathLogger logger;
    ASSERT_TRUE(FilePath::AddListener("test listener", &logger));
    ASSERT_TRUE(logger.LogFiles(nullptr, nullptr, "Files-All.txt", true));
    // Created while listening: the first listing sees it being opened.
    ASSERT_TRUE(logger.LogFiles("log", nullptr, "Files-Logs.txt", false));
    EXPECT_FALSE(logger.LogFiles(nullptr, nullptr, "../outside.txt", true));
    EXPECT_EQ(logger.GetListingCount(), 2u);

    Open("Data:art/a.lua");
    // A path refused for leaving its folder is no open at all.
    EXPECT_EQ(Listing("Files-All.txt"), "W log:Files-Logs.txt (test-logs)\n"
                                        "R Data:art/a.lua (Raw HD Data)\n");
    EXPECT_EQ(Listing("Files-Logs.txt"), "");
}

} // namespace
