// The display set-up's choices: complete screen settings only, the driver
// and the mode it picks, a set-up on the null device, and the drivers
// folder's OpenGL device chosen by name, left unloaded for the null device.
#include "Src/App/AppInitGraphics.h"

#include "Cross/Vantix/Common/NullDevice.h"
#include "Cross/Vantix/Common/Vantix.h"
#include "Cross/Vantix/Common/vxDriver.h"
#include "Cross/Vantix/Common/vxRecords.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Plat/File.h"
#include "Engine/Plat/NativeWindow.h"
#include "Engine/Plat/Options.h"
#include "Engine/Plat/Window.h"
#include "Src/GameSetup/AppConfig.h"
#include "Src/App/TellanApp.h"
#include "Engine/TestSupport/TempFolder.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace stdfs = std::filesystem;
using AppInit::ScreenSettings;

// Each call overwrites the same screen.ini, so a test can build several ConfigFiles in one folder,
// one after the other. A failed load is recorded with EXPECT_TRUE because ASSERT_TRUE would need a
// function that returns void.
ConfigFile IniFrom(const stdfs::path& folder, const std::string& text)
{
    const stdfs::path file = folder / "screen.ini";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before Load opens it. A named stream would still be open at that point and could hold
    // unwritten text.
    std::ofstream(file) << text;
    ConfigFile ini;
    EXPECT_TRUE(ini.Load(file.string()));
    return ini;
}

// Nine of the ten keys; screenantialias is left out. The width and the device name differ from the
// defaults of ScreenSettings, so a value copied from this incomplete set would show.
const char* const kNineKeys = "screendevice=Fancy\nscreenwidth=1280\nscreenheight=720\nscreendepth=32\nscreengamma=12\n"
                              "screenwindowed=0\nscreennovsync=1\nscreenadapter=1\nscreenrefresh=75\n";

TEST(AppInitGraphicsTest, OnlyACompleteSetOfScreenKeysIsTaken)
{
    const TempFolder temp("gfx_keys");
    const stdfs::path folder = temp.Path();
    ScreenSettings settings;
    ConfigFile nine = IniFrom(folder, kNineKeys);
    // The keys that are present must not reach settings either: width stays at the default 800
    // although the text says 1280.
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
    // The copy starts from an empty file and the values are read into a fresh ScreenSettings, so
    // "Fancy", 1 and 12 can only arrive through the keys that WriteScreenSettings stored.
    AppInit::WriteScreenSettings(copy, settings);
    ScreenSettings again;
    ASSERT_TRUE(AppInit::ReadScreenSettings(copy, again));
    EXPECT_STREQ(again.deviceName, "Fancy");
    EXPECT_EQ(again.adapter, 1);
    EXPECT_EQ(again.gamma, 12);
}

// Fills in the fields that driver selection is tested on. The mode list stays as the default
// constructor leaves it, and a test that selects modes adds its own.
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
    // A and C tie with flags 0x203, B has only 0x1, and D is the one driver on adapter 1. The tie
    // shows which of two equals is taken.
    const std::vector<vx::DriverDesc> drivers = {Driver("A", 0, 0x1 | 0x2 | 0x200), Driver("B", 0, 0x1),
                                                 Driver("C", 0, 0x1 | 0x2 | 0x200), Driver("D", 1, 0x3)};
    ScreenSettings settings;
    std::snprintf(settings.deviceName, sizeof(settings.deviceName), "b");
    // The name outranks capability: B wins although A and C have more flags.
    EXPECT_EQ(AppInit::SelectDisplayDriver(drivers, settings)->name, "B") << "name without regard to case";

    std::snprintf(settings.deviceName, sizeof(settings.deviceName), "D"); // on another adapter
    // A name counts only on the chosen adapter. D is on adapter 1 while the settings still ask for
    // adapter 0, so the choice falls back to capability, where C beats A by coming later.
    EXPECT_EQ(AppInit::SelectDisplayDriver(drivers, settings)->name, "C") << "the last of the most capable";

    settings.adapter = 1;
    settings.deviceName[0] = '\0';
    EXPECT_EQ(AppInit::SelectDisplayDriver(drivers, settings)->name, "D");
    settings.adapter = 2;
    // An adapter without drivers gives a null pointer, so a caller has to test the result before
    // it reads the description.
    EXPECT_EQ(AppInit::SelectDisplayDriver(drivers, settings), nullptr);
}

// Builds a mode as a driver lists it. Request below starts from the same fields and adds the mode
// flags that the set-up sends along.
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
    // Both 1024 x 768 modes are 16-bit and the only 32-bit mode has the default size. A wish for
    // 1024 x 768 x 32 can therefore be met in a window, where depth is no filter, but not in
    // fullscreen.
    driver.modes = {Mode(1024, 768, 16, 60, 0), Mode(1024, 768, 16, 75, 0), Mode(800, 600, 32, 0, 0xC)};
    ScreenSettings settings;
    settings.width = 1024;
    settings.height = 768;
    settings.depth = 32;
    settings.refresh = 60;

    vx::DisplayMode mode;
    settings.windowed = 1;
    ASSERT_TRUE(AppInit::SelectDisplayMode(settings, driver, mode));
    // The wished refresh of 60 does not decide here: the 60 Hz mode comes first in the list, yet
    // the later 75 Hz one is returned.
    EXPECT_EQ(mode.refreshRate, 75) << "no good mode: the last candidate";
    EXPECT_EQ(settings.width, 1024);

    // Fullscreen finds no 32-bit 1024 x 768 and falls back to the defaults.
    settings.windowed = 0;
    // The settings are passed by reference and rewritten by the fallback. The wish for 1024 x 768
    // fullscreen comes back as 800 x 600 in a window, together with the 800 x 600 mode that fits
    // it.
    ASSERT_TRUE(AppInit::SelectDisplayMode(settings, driver, mode));
    EXPECT_EQ(mode.width, 800);
    EXPECT_EQ(settings.width, 800);
    EXPECT_EQ(settings.windowed, 1);

    // Already at the defaults and nothing fits: none.
    vx::DriverDesc empty = Driver("Null", 0, 0x3);
    ScreenSettings defaults;
    // Falling back would change nothing when the settings already are the defaults, so the
    // selection reports failure instead of trying again.
    EXPECT_FALSE(AppInit::SelectDisplayMode(defaults, empty, mode));
}

// A working folder's settings for the null device in a 1024 x 768 window,
// read as the game reads them at start, and the headless window; false when
// the settings cannot be read.
bool SetUpNullDeviceSettings(const stdfs::path& folder)
{
    std::ofstream(folder / "Quon.ini") << "consoleKey=grave\n";
    std::ofstream(folder / "Regions.ini") << "lang=english\n";
    std::ofstream(folder / "Local.ini") << "[global]\nscreendevice=Null\nscreenwidth=1024\nscreenheight=768\n"
                                           "screendepth=32\nscreengamma=10\nscreenwindowed=1\nscreennovsync=0\n"
                                           "screenadapter=0\nscreenrefresh=60\nscreenantialias=0\n";
    const char* args[] = {"gravetide"};
    Plat::Options::SetCommandLine(1, args);
    Plat::Options::Setup();
    Plat::File::Setup(true);
    // The three ini files are written before this call, which reads them. On failure the function
    // returns before the window is set up, so the caller must stop there.
    if (!LoadConfigFiles(folder.string() + "/")) return false;
    Plat::Window::Setup(nullptr, "{test}");
    return true;
}

TEST(AppInitGraphicsTest, TheNullDeviceOpensInAWindowAndTheSettingsAreKept)
{
    // The working folder too: the device set-up leaves a marker file there
    // while it runs.
    const TempWorkingFolder temp("gfx_setup");
    const stdfs::path folder = temp.Path();
    ASSERT_TRUE(SetUpNullDeviceSettings(folder));
    TellanApp app(TellanApp::Steps::None);

    // The tests here take 2 as the result of a set-up that ended with an open device.
    ASSERT_EQ(AppInit::SetUpDisplayDevice(app), 2);
    EXPECT_NE(vxGetDevice(), nullptr);
    // The marker has to be gone after a successful set-up, because one that is still there at the
    // next start makes the game use the defaults instead of the stored settings.
    EXPECT_FALSE(stdfs::exists(std::string(Plat::File::GetPathWorking()) + "video_init.log"));
    ConfigFile* local = AppConfig::GetLocalIni();
    std::string device;
    // Starting at -1 keeps a key that was not read from passing as the expected 0 or 32, since the
    // results of GetInt are not checked.
    int refresh = -1, depth = -1;
    ASSERT_TRUE(local->GetString("screendevice", device));
    local->GetInt("screenrefresh", refresh);
    local->GetInt("screendepth", depth);
    EXPECT_EQ(device, "Null");
    EXPECT_EQ(refresh, 0) << "a window keeps no refresh rate";
    EXPECT_EQ(depth, 32) << "and the depth stored before";
    EXPECT_EQ(Plat::Window::GetWidth(), 1024);
    EXPECT_TRUE(Plat::Window::IsVisible());

    // Taken down with the device first, while its window still exists. The configuration goes
    // before the file layer and the temporary folder, because unloading it saves Local.ini.
    AppInit::ShutDownDisplayDevice();
    EXPECT_EQ(vxGetDevice(), nullptr);
    UnloadConfigFiles();
    Plat::Window::Shutdown();
    Plat::File::Shutdown();
}

// The game's own drivers folder (beside the test program, as beside the
// game): the screen settings' device name picks the OpenGL driver, and the
// null device otherwise.
TEST(AppInitGraphicsTest, TheScreenSettingsPickTheDriversFolderDevice)
{
    struct Case {
        const char* device; // screendevice in Local.ini
        const char* opened; // the driver that opens and is written back
        bool replaced;      // the log says the named device gave way
    };
    // "opengl" shows that case is ignored and that the driver's own spelling is written back. An
    // empty name opens the null device without a log line, while the unknown "Vulkan" opens it
    // with one.
    const Case cases[] = {
        {"OpenGL", "OpenGL", false}, {"opengl", "OpenGL", false}, {"Null", "Null", false},
        {"", "Null", false},         {"Vulkan", "Null", true},
    };
    // Options, files, configuration, window and device are state of the whole process, so each
    // case goes through the complete set-up and shutdown before the next begins.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        const TempWorkingFolder temp("gfx_driver");
        const stdfs::path folder = temp.Path();
        std::ofstream(folder / "Quon.ini") << "consoleKey=grave\n";
        std::ofstream(folder / "Regions.ini") << "lang=english\n";
        std::ofstream(folder / "Local.ini") << "[global]\nscreendevice=" << c.device
                                            << "\nscreenwidth=1024\nscreenheight=768\nscreendepth=32\nscreengamma=10\n"
                                               "screenwindowed=1\nscreennovsync=0\nscreenadapter=0\nscreenrefresh=60\n"
                                               "screenantialias=0\n";
        const char* args[] = {"gravetide"};
        Plat::Options::SetCommandLine(1, args);
        Plat::Options::Setup();
        Plat::File::Setup(true);
        ASSERT_TRUE(LoadConfigFiles(folder.string() + "/"));
        Plat::Window::Setup(nullptr, "{test}");
        TellanApp app(TellanApp::Steps::None);
        // Created before the set-up so that its messages are caught, and inside the loop so that a
        // line from an earlier case cannot satisfy a later one.
        const db::CaptureSink log;

        ASSERT_EQ(AppInit::SetUpDisplayDevice(app), 2);
        const std::string opened = std::string("VANTIX - Driver[") + c.opened + "] on adapter[0], version[4,32]";
        EXPECT_TRUE(log.Contains(opened));
        // Comparing with the flag checks both directions: the line must appear when the named
        // device gave way and must be absent in the other cases.
        EXPECT_EQ(log.Contains(std::string("GAME -- Display device '") + c.device +
                               "' is not offered by the drivers folder; using 'Null'"),
                  c.replaced);
        ScreenSettings stored;
        // Reading succeeds only with all ten keys present, so this also shows that the set-up left
        // a complete set in Local.ini.
        ASSERT_TRUE(AppInit::ReadScreenSettings(*AppConfig::GetLocalIni(), stored));
        EXPECT_STREQ(stored.deviceName, c.opened);
        if (std::string(c.opened) == "OpenGL") {
            // The device draws: a cleared and presented frame is grabbed at
            // the mode's size.
            ASSERT_TRUE(vxBeginScene());
            vxClear(vx::CLEAR_COLOUR | vx::CLEAR_DEPTH, 0xFF336699u, 1.0f, 0);
            vxEndScene();
            vxPresent();
            // For this operation the integer result carries a pointer to the grabbed frame. The
            // frame stays in use until it is handed back with CONTROL_RELEASE_GRAB, so its pixels
            // must not be read after that.
            auto* grab = reinterpret_cast<vx::FrameGrab*>(vxControl(vx::CONTROL_GRAB_FRAME, nullptr));
            ASSERT_NE(grab, nullptr);
            EXPECT_EQ(grab->width, 1024);
            EXPECT_EQ(grab->height, 768);
            // Four bytes a pixel and rows without padding: row 384, column 512 is pixel 384 * 1024
            // + 512 = 393728, at byte 1574912. The centre lies well inside the frame whether rows
            // run from the top or the bottom.
            const uint8_t* middle = grab->pixels + (384 * 1024 + 512) * 4;
            // The clear colour 0xFF336699 is alpha FF, red 33, green 66, blue 99. The grab stores
            // blue first, so the bytes read 99 66 33 FF.
            EXPECT_EQ(std::vector<uint8_t>(middle, middle + 4), (std::vector<uint8_t>{0x99, 0x66, 0x33, 0xFF}));
            vxControl(vx::CONTROL_RELEASE_GRAB, grab);
        }

        AppInit::ShutDownDisplayDevice();
        UnloadConfigFiles();
        Plat::Window::Shutdown();
        Plat::File::Shutdown();
    }
}

// A set-up on the null device loads the null driver's library alone: the
// OpenGL driver's inspection would open EGL and a software rasteriser that
// stay mapped for the whole run (tens of megabytes). Checked in a process of
// its own, since the other tests here load that driver for good.
TEST(AppInitGraphicsTest, TheNullDeviceSetUpLeavesTheOpenGlDriverUnloaded)
{
    // The threadsafe style starts the test program anew for the child instead of going on from a
    // plain fork. A driver library that earlier tests mapped into the parent is therefore not
    // already present in the child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child ends with _Exit (the set-up's singletons are not torn
    // down), so its working folder goes before that, with the code kept.
    const auto setUp = []() -> int {
        const TempWorkingFolder temp("gfx_null_alone");
        const stdfs::path folder = temp.Path();
        if (!SetUpNullDeviceSettings(folder)) return 2;
        // Static, so that it is not destroyed when the lambda returns; _Exit then skips the
        // destructors of static objects as well.
        static TellanApp app(TellanApp::Steps::None);
        const std::string drivers = Plat::File::GetPathDrivers();
        // Without the library in the folder the check below would pass for the wrong reason, so
        // its absence gets an exit code of its own and fails the test.
        if (!stdfs::exists(drivers + "vxgl.so")) return 3; // nothing to leave alone
        if (AppInit::SetUpDisplayDevice(app) != 2) return 4;
        const bool nullOpen = dynamic_cast<vx::NullDevice*>(vxGetDevice()) != nullptr;
        // RTLD_NOLOAD returns a handle only when the library is already mapped, so asking does not
        // load it. RTLD_LAZY is there because dlopen requires either lazy or immediate binding to
        // be named.
        const bool glLoaded = ::dlopen((drivers + "vxgl.so").c_str(), RTLD_NOLOAD | RTLD_LAZY) != nullptr;
        // The codes 2 to 6 tell which step failed. The device is judged first, since whether the
        // OpenGL library is loaded means little if the null device did not open.
        return !nullOpen ? 5 : glLoaded ? 6 : 0;
    };
    EXPECT_EXIT(std::_Exit(setUp()), testing::ExitedWithCode(0), "");
}

// A driver that cannot run here, asked after the drivers folder's: its
// status is the enumeration's last, and the game still opens a listed device.
vx::DriverArray InspectUnsupported(int32_t* version, int32_t* revision, int32_t* status)
{
    *version = vx::kDriverVersion;
    *revision = vx::kDriverRevision;
    *status = 1;
    // No devices are listed, while version and revision are set to the expected constants. That
    // leaves the status as the reason to turn this driver down, not a version mismatch.
    return {};
}

// Registration takes an inspect and a create function together. This driver lists nothing that
// could be opened, so its create function has no device to give.
vx::Device* CreateNothing(int32_t, const char*)
{
    return nullptr;
}

TEST(AppInitGraphicsTest, ADriverThatCannotRunLastDoesNotRefuseTheListedDevices)
{
    const TempWorkingFolder temp("gfx_unsupported");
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
    // Registered before the set-up so that the enumeration asks it. The registration outlasts the
    // device, which is why the test clears the built-in drivers at the end.
    vxRegisterBuiltInDriver(&InspectUnsupported, &CreateNothing);
    TellanApp app(TellanApp::Steps::None);
    const db::CaptureSink log;

    EXPECT_EQ(AppInit::SetUpDisplayDevice(app), 2);
    // This line proves that the driver was asked at all. The next check then shows that its status
    // was not taken as the result for the whole list.
    EXPECT_TRUE(log.Contains("Unsupported Device."));
    EXPECT_FALSE(log.Contains("GAME -- No supported D3D devices found!"));
    EXPECT_TRUE(log.Contains("VANTIX - Driver[Null] on adapter[0], version[4,32]"));

    AppInit::ShutDownDisplayDevice();
    vxClearBuiltInDrivers();
    UnloadConfigFiles();
    Plat::Window::Shutdown();
    Plat::File::Shutdown();
}

// A device whose mode sets answer from a script, listed by a built-in driver
// so that the set-up can choose it by name, or as the most capable driver.
constexpr const char* kScriptedDevice = "Scripted";

// The link between a test and the device that the set-up creates: the test puts the answers in,
// and the device records what it was asked.
struct ModeScript {
    std::vector<int32_t> results; // answers of the successive mode sets; 2 after the last
    std::vector<vx::DisplayMode> requests;
    std::optional<Plat::NativeWindow> hooked; // what the window hook handed the device
};

// The device is created through a plain function pointer that has no room for test data, so the
// script is a single static object that both sides reach here.
ModeScript& TheModeScript()
{
    static ModeScript script;
    return script;
}

// The inspection and GetDriverInfo both hand out the address of this object, so it has to be
// static. CAPS_ANTIALIAS is included because one case expects MODE_ANTIALIAS in its requests.
const vx::DriverDesc& ScriptedDescription()
{
    static const vx::DriverDesc s_desc = [] {
        vx::DriverDesc d = Driver(kScriptedDevice, 0, 0x1 | 0x2 | 0x200 | vx::CAPS_ANTIALIAS);
        d.modes = {Mode(800, 600, 32, 0, 0xC), Mode(1024, 768, 32, 60, 0xC), Mode(1024, 768, 16, 60, 0)};
        return d;
    }();
    return s_desc;
}

// A null device that can refuse modes. Whatever the script does not answer goes on to NullDevice,
// so the rest of the set-up runs as it would on that device.
class ScriptedModeDevice final : public vx::NullDevice {
public:
    const vx::DriverDesc* GetDriverInfo() override { return &ScriptedDescription(); }
    int32_t SetMode(const vx::DisplayMode* mode) override
    {
        ModeScript& script = TheModeScript();
        // The index is taken before the request is added. With results {0, 2} the first call
        // answers 0, a refusal, and the second 2; counting after push_back would skip the first
        // answer. A scripted answer does not reach NullDevice::SetMode.
        const size_t call = script.requests.size();
        script.requests.push_back(*mode);
        return call < script.results.size() ? script.results[call] : vx::NullDevice::SetMode(mode);
    }
    intptr_t Control(int32_t operation, void* data) override
    {
        // The window is copied, so the test can look at it after the call has returned. A null
        // pointer leaves hooked empty, and the operation is passed on to the base class either
        // way.
        if (operation == vx::CONTROL_HOOK_WINDOW && data)
            TheModeScript().hooked = *static_cast<const Plat::NativeWindow*>(data);
        return vx::NullDevice::Control(operation, data);
    }
};

vx::DriverArray InspectScripted(int32_t* version, int32_t* revision, int32_t*)
{
    *version = vx::kDriverVersion;
    *revision = vx::kDriverRevision;
    // A range of exactly one entry: the address of the static description and the address one past
    // it.
    return {&ScriptedDescription(), &ScriptedDescription() + 1};
}

// The device leaves as a raw pointer, so ownership passes to whoever called the create function.
vx::Device* CreateScripted(int32_t, const char*)
{
    return std::make_unique<ScriptedModeDevice>().release();
}

// Filled by position, in another order than the parameters of LocalScreen. {800, 600, 16, 0, 0, 0,
// 1} means refresh 0, fullscreen, no antialiasing and noVsync set.
struct StoredScreen {
    int32_t width;
    int32_t height;
    int32_t depth;
    int32_t refresh;
    int32_t windowed;
    int32_t antialias;
    int32_t noVsync;
};

// One start of the game: what is stored and given on the command line, how the device answers, and
// then the requests, stored settings and window state that must follow. Empty results let
// NullDevice answer the first request.
struct SetUpCase {
    const char* name;
    const char* localScreen; // the ten keys after screendevice=Scripted
    std::vector<const char*> options;
    bool markerPresent;
    std::vector<int32_t> results;
    std::vector<vx::DisplayMode> requests; // surface and mode flags included
    StoredScreen stored;
    bool fullscreen;
};

// The surface flags describe the mode's surface and the options are the MODE_ flags of the
// request; the test compares the two separately.
vx::DisplayMode Request(int32_t w, int32_t h, uint8_t depth, int32_t refresh, int32_t surface, int32_t options)
{
    vx::DisplayMode mode = Mode(w, h, depth, refresh, surface);
    mode.modeFlags = options;
    return mode;
}

// The text begins without a section or device line, because the test writes those in front of it.
// Each key ends with a newline, as a key running into the next would leave the set incomplete.
std::string LocalScreen(int32_t w, int32_t h, int32_t depth, int32_t windowed, int32_t noVsync, int32_t refresh,
                        int32_t antialias)
{
    return "screenwidth=" + std::to_string(w) + "\nscreenheight=" + std::to_string(h) +
           "\nscreendepth=" + std::to_string(depth) + "\nscreengamma=10\nscreenwindowed=" + std::to_string(windowed) +
           "\nscreennovsync=" + std::to_string(noVsync) +
           "\nscreenadapter=0\nscreenrefresh=" + std::to_string(refresh) +
           "\nscreenantialias=" + std::to_string(antialias) + "\n";
}

TEST(AppInitGraphicsTest, SetUpPathsOnAScriptedDevice)
{
    using vx::MODE_32BIT;
    using vx::MODE_ANTIALIAS;
    using vx::MODE_NOVSYNC;
    using vx::MODE_WINDOWED;
    // The cases keep only the c_str() pointers of these strings, so the strings must be named
    // locals that live as long as the table.
    const std::string full32 = LocalScreen(1024, 768, 32, 0, 0, 60, 0);
    const std::string full32Extras = LocalScreen(1024, 768, 32, 0, 1, 60, 1);
    const std::string full16 = LocalScreen(1024, 768, 16, 0, 0, 60, 0);
    const std::string window32 = LocalScreen(1024, 768, 32, 1, 0, 0, 0);
    const std::string window32At60 = LocalScreen(1024, 768, 32, 1, 0, 60, 0);
    const std::string small = LocalScreen(640, 480, 32, 1, 0, 0, 0); // no mode of the device has it
    // How the flags come about: a listed 32-bit mode has 0xC and is requested with 0xF, and the
    // retry without 0x4 gives 0xB. The 16-bit mode has 0 and is requested with 0x3. The 800 x 600
    // x 16 fallback keeps the surface flags of the last try, 0xB or 0x3. A window is requested
    // with depth 0 and refresh 0, and MODE_32BIT alone tells its depth.
    const SetUpCase cases[] = {
        {"a refused 32-bit mode is retried once with flag 0x4 cleared",
         full32.c_str(),
         {},
         false,
         {0, 2},
         {Request(1024, 768, 32, 60, 0xF, MODE_32BIT), Request(1024, 768, 32, 60, 0xB, MODE_32BIT)},
         {1024, 768, 32, 60, 0, 0, 0},
         true},
        {"after both 32-bit tries: 800 x 600 x 16, fullscreen, with vertical sync, no antialiasing",
         full32Extras.c_str(),
         {},
         false,
         {0, 0, 2},
         {Request(1024, 768, 32, 60, 0xF, MODE_32BIT | MODE_ANTIALIAS | MODE_NOVSYNC),
          Request(1024, 768, 32, 60, 0xB, MODE_32BIT | MODE_ANTIALIAS | MODE_NOVSYNC),
          Request(800, 600, 16, 0, 0xB, 0)},
         {800, 600, 16, 0, 0, 0, 1},
         true},
        {"a refused 16-bit mode falls back at once",
         full16.c_str(),
         {},
         false,
         {0, 2},
         {Request(1024, 768, 16, 60, 0x3, 0), Request(800, 600, 16, 0, 0x3, 0)},
         {800, 600, 16, 0, 0, 0, 0},
         true},
        {"a refused window falls back to fullscreen",
         window32.c_str(),
         {},
         false,
         {0, 0, 2},
         {Request(1024, 768, 0, 0, 0xF, MODE_32BIT | MODE_WINDOWED),
          Request(1024, 768, 0, 0, 0xB, MODE_32BIT | MODE_WINDOWED), Request(800, 600, 16, 0, 0xB, 0)},
         {800, 600, 16, 0, 0, 0, 0},
         true},
        {"window and fullscreen together: windowed wins",
         full32.c_str(),
         {"-window", "-fullscreen"},
         false,
         {},
         {Request(1024, 768, 0, 0, 0xF, MODE_32BIT | MODE_WINDOWED)},
         {1024, 768, 32, 0, 1, 0, 0},
         false},
        {"fullscreen alone turns a stored window to fullscreen",
         window32At60.c_str(),
         {"-fullscreen"},
         false,
         {},
         {Request(1024, 768, 32, 60, 0xF, MODE_32BIT)},
         {1024, 768, 32, 60, 0, 0, 0},
         true},
        // Options count for the run; Local.ini keeps what they changed only
        // where the mode that was set decides it.
        {"novsync: this run without vertical sync, Local.ini keeps it on",
         full32.c_str(),
         {"-novsync"},
         false,
         {},
         {Request(1024, 768, 32, 60, 0xF, MODE_32BIT | MODE_NOVSYNC)},
         {1024, 768, 32, 60, 0, 0, 0},
         true},
        {"novsync where no mode has the stored size: the defaults, still without vertical sync",
         small.c_str(),
         {"-novsync"},
         false,
         {},
         {Request(800, 600, 0, 0, 0xF, MODE_32BIT | MODE_WINDOWED | MODE_NOVSYNC)},
         {800, 600, 32, 0, 1, 0, 0},
         false},
        {"force16bit in a window: a 16-bit run, Local.ini keeps its depth",
         window32.c_str(),
         {"-force16bit"},
         false,
         {},
         {Request(1024, 768, 0, 0, 0x3, MODE_WINDOWED)},
         {1024, 768, 32, 0, 1, 0, 0},
         false},
        {"force16bit in fullscreen: the mode's depth is kept, as every fullscreen mode's",
         full32.c_str(),
         {"-force16bit"},
         false,
         {},
         {Request(1024, 768, 16, 60, 0x3, 0)},
         {1024, 768, 16, 60, 0, 0, 0},
         true},
        {"a marker left by an earlier start: the defaults, not the stored settings",
         full32.c_str(),
         {},
         true,
         {},
         {Request(800, 600, 0, 0, 0xF, MODE_32BIT | MODE_WINDOWED)},
         {800, 600, 32, 0, 1, 0, 0},
         false},
    };
    for (const SetUpCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TempWorkingFolder temp("gfx_paths");
        const stdfs::path folder = temp.Path();
        std::ofstream(folder / "Quon.ini") << "consoleKey=grave\n";
        std::ofstream(folder / "Regions.ini") << "lang=english\n";
        std::ofstream(folder / "Local.ini") << "[global]\nscreendevice=" << kScriptedDevice << "\n" << c.localScreen;
        // The program name comes first, as in argv, and the options of the case follow it.
        std::vector<const char*> args = {"gravetide"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        Plat::Options::SetCommandLine(static_cast<int>(args.size()), args.data());
        Plat::Options::Setup();
        Plat::File::Setup(true);
        const std::string marker = std::string(Plat::File::GetPathWorking()) + "video_init.log";
        // An empty file is enough, since its presence alone is the signal. Its path comes from the
        // file layer, so this can only happen after File::Setup.
        if (c.markerPresent) std::ofstream(marker).close();
        ASSERT_TRUE(LoadConfigFiles(folder.string() + "/"));
        Plat::Window::Setup(nullptr, "{test}");
        vxRegisterBuiltInDriver(&InspectScripted, &CreateScripted);
        // Old requests would shift the index into the new answers, so the whole script is replaced
        // before each set-up.
        TheModeScript() = ModeScript{c.results, {}, std::nullopt};
        TellanApp app(TellanApp::Steps::None);

        EXPECT_EQ(AppInit::SetUpDisplayDevice(app), 2);
        const std::vector<vx::DisplayMode>& requests = TheModeScript().requests;
        // The sizes must agree before the loop, which uses one index for both lists. This also
        // catches a retry too many or too few.
        ASSERT_EQ(requests.size(), c.requests.size());
        for (size_t i = 0; i < requests.size(); ++i) {
            SCOPED_TRACE("request " + std::to_string(i));
            EXPECT_EQ(requests[i].width, c.requests[i].width);
            EXPECT_EQ(requests[i].height, c.requests[i].height);
            EXPECT_EQ(requests[i].bitsPerPixel, c.requests[i].bitsPerPixel);
            EXPECT_EQ(requests[i].refreshRate, c.requests[i].refreshRate);
            EXPECT_EQ(requests[i].surfaceFlags, c.requests[i].surfaceFlags);
            EXPECT_EQ(requests[i].modeFlags, c.requests[i].modeFlags);
        }
        EXPECT_EQ(Plat::Window::IsFullscreen(), c.fullscreen);
        // The window to draw into reaches the device: none, headless.
        ASSERT_TRUE(TheModeScript().hooked.has_value());
        EXPECT_EQ(TheModeScript().hooked->system, Plat::NativeWindow::None);
        EXPECT_EQ(TheModeScript().hooked->display, nullptr);
        // The window takes the size of the mode that was set, not the one asked for: after a
        // refused 1024 x 768 it measures 800 x 600.
        EXPECT_EQ(Plat::Window::GetWidth(), c.stored.width);
        EXPECT_EQ(Plat::Window::GetHeight(), c.stored.height);
        EXPECT_FALSE(stdfs::exists(marker));

        ScreenSettings stored;
        ASSERT_TRUE(AppInit::ReadScreenSettings(*AppConfig::GetLocalIni(), stored));
        EXPECT_STREQ(stored.deviceName, kScriptedDevice);
        EXPECT_EQ(stored.width, c.stored.width);
        EXPECT_EQ(stored.height, c.stored.height);
        EXPECT_EQ(stored.depth, c.stored.depth);
        EXPECT_EQ(stored.refresh, c.stored.refresh);
        EXPECT_EQ(stored.windowed, c.stored.windowed);
        EXPECT_EQ(stored.antialias, c.stored.antialias);
        // What ran and what is stored can differ. The fallback runs with vertical sync yet noVsync
        // stays 1, and "-novsync" runs without it yet the stored value stays 0.
        EXPECT_EQ(stored.noVsync, c.stored.noVsync);

        AppInit::ShutDownDisplayDevice();
        // Cleared after the device is gone, because this driver made it, and before the next case
        // registers the same driver again.
        vxClearBuiltInDrivers();
        UnloadConfigFiles();
        Plat::Window::Shutdown();
        Plat::File::Shutdown();
    }
}

} // namespace
