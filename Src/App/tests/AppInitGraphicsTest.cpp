// The display set-up's choices: complete screen settings only, the driver
// and the mode it picks, and a set-up on the null device.
#include "Src/App/AppInitGraphics.h"

#include "Cross/Vantix/Common/Vantix.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Plat/File.h"
#include "Engine/Plat/Options.h"
#include "Engine/Plat/Window.h"
#include "Src/GameSetup/AppConfig.h"
#include "Src/App/TellanApp.h"
#include "Engine/TestSupport/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace stdfs = std::filesystem;
using AppInit::ScreenSettings;

ConfigFile IniFrom(const stdfs::path& folder, const std::string& text)
{
    const stdfs::path file = folder / "screen.ini";
    std::ofstream(file) << text;
    ConfigFile ini;
    EXPECT_TRUE(ini.Load(file.string()));
    return ini;
}

const char* const kNineKeys = "screendevice=Fancy\nscreenwidth=1280\nscreenheight=720\nscreendepth=32\nscreengamma=12\n"
                              "screenwindowed=0\nscreennovsync=1\nscreenadapter=1\nscreenrefresh=75\n";

TEST(AppInitGraphicsTest, OnlyACompleteSetOfScreenKeysIsTaken)
{
    const TempFolder temp("gfx_keys");
    const stdfs::path folder = temp.Path();
    ScreenSettings settings;
    ConfigFile nine = IniFrom(folder, kNineKeys);
    EXPECT_FALSE(AppInit::ReadScreenSettings(nine, settings));
    EXPECT_EQ(settings.width, 800) << "nothing of an incomplete set is mixed in";
    EXPECT_STREQ(settings.deviceName, "");

    ConfigFile ten = IniFrom(folder, std::string(kNineKeys) + "screenantialias=1\n");
    ASSERT_TRUE(AppInit::ReadScreenSettings(ten, settings));
    EXPECT_STREQ(settings.deviceName, "Fancy");
    EXPECT_EQ(settings.width, 1280);
    EXPECT_EQ(settings.refresh, 75);
    EXPECT_EQ(settings.antialias, 1);
    EXPECT_EQ(settings.windowed, 0);

    // Written back in the same keys, read again unchanged.
    ConfigFile copy = IniFrom(folder, "");
    AppInit::WriteScreenSettings(copy, settings);
    ScreenSettings again;
    ASSERT_TRUE(AppInit::ReadScreenSettings(copy, again));
    EXPECT_STREQ(again.deviceName, "Fancy");
    EXPECT_EQ(again.adapter, 1);
    EXPECT_EQ(again.gamma, 12);
}

vx::DriverDesc Driver(const char* name, int32_t adapter, int32_t flags)
{
    vx::DriverDesc driver;
    driver.name = name;
    driver.adapter = adapter;
    driver.capabilityFlags = flags;
    return driver;
}

TEST(AppInitGraphicsTest, DriverByNameElseTheMostCapableOfTheAdapter)
{
    const std::vector<vx::DriverDesc> drivers = {Driver("A", 0, 0x1 | 0x2 | 0x200), Driver("B", 0, 0x1),
                                                 Driver("C", 0, 0x1 | 0x2 | 0x200), Driver("D", 1, 0x3)};
    ScreenSettings settings;
    std::snprintf(settings.deviceName, sizeof(settings.deviceName), "b");
    EXPECT_EQ(AppInit::SelectDisplayDriver(drivers, settings)->name, "B") << "name without regard to case";

    std::snprintf(settings.deviceName, sizeof(settings.deviceName), "D"); // on another adapter
    EXPECT_EQ(AppInit::SelectDisplayDriver(drivers, settings)->name, "C") << "the last of the most capable";

    settings.adapter = 1;
    settings.deviceName[0] = '\0';
    EXPECT_EQ(AppInit::SelectDisplayDriver(drivers, settings)->name, "D");
    settings.adapter = 2;
    EXPECT_EQ(AppInit::SelectDisplayDriver(drivers, settings), nullptr);
}

vx::DisplayMode Mode(int32_t w, int32_t h, uint8_t depth, int32_t refresh, int32_t flags)
{
    vx::DisplayMode mode;
    mode.width = w;
    mode.height = h;
    mode.bitsPerPixel = depth;
    mode.refreshRate = refresh;
    mode.surfaceFlags = flags;
    return mode;
}

TEST(AppInitGraphicsTest, ModesMatchTheSizeAndInAWindowAnyDepth)
{
    vx::DriverDesc driver = Driver("Null", 0, 0x3);
    driver.modes = {Mode(1024, 768, 16, 60, 0), Mode(1024, 768, 16, 75, 0), Mode(800, 600, 32, 0, 0xC)};
    ScreenSettings settings;
    settings.width = 1024;
    settings.height = 768;
    settings.depth = 32;
    settings.refresh = 60;

    vx::DisplayMode mode;
    settings.windowed = 1;
    ASSERT_TRUE(AppInit::SelectDisplayMode(settings, driver, mode));
    EXPECT_EQ(mode.refreshRate, 75) << "no good mode: the last candidate";
    EXPECT_EQ(settings.width, 1024);

    // Fullscreen finds no 32-bit 1024 x 768 and falls back to the defaults.
    settings.windowed = 0;
    ASSERT_TRUE(AppInit::SelectDisplayMode(settings, driver, mode));
    EXPECT_EQ(mode.width, 800);
    EXPECT_EQ(settings.width, 800);
    EXPECT_EQ(settings.windowed, 1);

    // Already at the defaults and nothing fits: none.
    vx::DriverDesc empty = Driver("Null", 0, 0x3);
    ScreenSettings defaults;
    EXPECT_FALSE(AppInit::SelectDisplayMode(defaults, empty, mode));
}

TEST(AppInitGraphicsTest, TheNullDeviceOpensInAWindowAndTheSettingsAreKept)
{
    // The working folder too: the device set-up leaves a marker file there
    // while it runs.
    const TempWorkingFolder temp("gfx_setup");
    const stdfs::path folder = temp.Path();
    std::ofstream(folder / "Quon.ini") << "consoleKey=grave\n";
    std::ofstream(folder / "Regions.ini") << "lang=english\n";
    std::ofstream(folder / "Local.ini") << "[global]\nscreendevice=Null\nscreenwidth=1024\nscreenheight=768\n"
                                           "screendepth=32\nscreengamma=10\nscreenwindowed=1\nscreennovsync=0\n"
                                           "screenadapter=0\nscreenrefresh=60\nscreenantialias=0\n";
    const char* args[] = {"gravetide"};
    Plat::Options::SetCommandLine(1, args);
    Plat::Options::Setup();
    Plat::File::Setup(true);
    ASSERT_TRUE(LoadConfigFiles(folder.string() + "/"));
    Plat::Window::Setup(nullptr, "{test}");
    TellanApp app(TellanApp::Steps::None);

    ASSERT_EQ(AppInit::SetUpDisplayDevice(app), 2);
    EXPECT_NE(vxGetDevice(), nullptr);
    EXPECT_FALSE(stdfs::exists(std::string(Plat::File::GetPathWorking()) + "video_init.log"));
    ConfigFile* local = AppConfig::GetLocalIni();
    std::string device;
    int refresh = -1, depth = -1;
    ASSERT_TRUE(local->GetString("screendevice", device));
    local->GetInt("screenrefresh", refresh);
    local->GetInt("screendepth", depth);
    EXPECT_EQ(device, "Null");
    EXPECT_EQ(refresh, 0) << "a window keeps no refresh rate";
    EXPECT_EQ(depth, 32) << "and the depth stored before";
    EXPECT_EQ(Plat::Window::GetWidth(), 1024);
    EXPECT_TRUE(Plat::Window::IsVisible());

    AppInit::ShutDownDisplayDevice();
    EXPECT_EQ(vxGetDevice(), nullptr);
    UnloadConfigFiles();
    Plat::Window::Shutdown();
    Plat::File::Shutdown();
}

} // namespace
