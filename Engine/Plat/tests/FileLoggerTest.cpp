#include "Engine/Plat/File.h"
#include "Engine/Plat/Logger.h"

#include "Engine/Debug/Debug.h"
#include "Engine/TestSupport/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

TEST(PlatFile, FoldersEndWithSeparator)
{
    ASSERT_TRUE(Plat::File::Setup(true));
    const std::string working = Plat::File::GetPathWorking();
    const std::string exe = Plat::File::GetPathExe();
    const std::string drivers = Plat::File::GetPathDrivers();
    EXPECT_EQ(working, std::filesystem::current_path().string() + "/");
    ASSERT_FALSE(exe.empty());
    EXPECT_EQ(exe.back(), '/');
    // The test program itself lives in the executable's folder.
    EXPECT_TRUE(std::filesystem::exists(exe + "engine_plat_tests"));
    EXPECT_EQ(drivers, exe + "drivers/");
    Plat::File::Shutdown();
}

TEST(PlatLogger, LogFileGetsLinesAndClosingExitCode)
{
    const TempFolder folder("plat_logger");
    const std::string path = folder.File("plat_logger.log");
    ASSERT_TRUE(Plat::Logger::LogFileCreate(path.c_str(), true));
    EXPECT_EQ(Plat::Logger::LogFilePath(), path);
    dbTracef("APP -- hello");
    Plat::Logger::LogFileClose(-1337);
    EXPECT_EQ(Plat::Logger::LogFilePath(), "");
    dbTracef("APP -- after close");

    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("APP -- hello"), std::string::npos);
    EXPECT_NE(text.str().find("PLAT -- Log closed, exit code -1337"), std::string::npos);
    EXPECT_EQ(text.str().find("after close"), std::string::npos);

    EXPECT_FALSE(Plat::Logger::LogFileCreate("/nonexistent-folder/x/log.txt", true));
    EXPECT_TRUE(Plat::Logger::LogFileCreate("ignored.log", false));
    EXPECT_EQ(Plat::Logger::LogFilePath(), "");
}

TEST(PlatLogger, DebugWindowKeepsItsPlacement)
{
    int32_t x = 7, y = 7, w = 7, h = 7;
    EXPECT_FALSE(Plat::Logger::DebugWindowGetPos(&x, &y, &w, &h));
    EXPECT_EQ(x, 7);
    ASSERT_TRUE(Plat::Logger::DebugWindowCreate(-1, -1, -1, -1));
    ASSERT_TRUE(Plat::Logger::DebugWindowGetPos(&x, &y, &w, &h));
    EXPECT_EQ(w, 480);
    Plat::Logger::DebugWindowMove(10, 20, 300, 200);
    ASSERT_TRUE(Plat::Logger::DebugWindowGetPos(&x, &y, &w, &h));
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 20);
    EXPECT_EQ(w, 300);
    EXPECT_EQ(h, 200);
    Plat::Logger::DebugWindowClose();
    EXPECT_FALSE(Plat::Logger::DebugWindowIsOpen());
}

} // namespace
