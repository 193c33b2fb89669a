// The display device: "Graphics" of the device list chooses a driver and a
// mode from the user's screen settings and opens the device; "Graphics
// Settings" of the profile list applies the gamma.
#include "Src/App/AppInit.h"
#include "Src/App/AppInitGraphics.h"

#include "Cross/Vantix/Common/Vantix.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Plat/File.h"
#include "Engine/Plat/NativeWindow.h"
#include "Engine/Plat/Options.h"
#include "Engine/Plat/Window.h"
#include "Engine/Win/Text.h"
#include "Src/GameSetup/AppConfig.h"
#include "Src/App/TellanApp.h"
#include "math/StringHash.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace AppInit {
namespace {

constexpr const char* kScreenKeys[10] = {"screendevice",  "screenwidth",    "screenheight",  "screendepth",
                                         "screengamma",   "screenwindowed", "screennovsync", "screenadapter",
                                         "screenrefresh", "screenantialias"};

int32_t* IntField(ScreenSettings& s, size_t key)
{
    int32_t* fields[10] = {nullptr,     &s.width,   &s.height,  &s.depth,   &s.gamma,
                           &s.windowed, &s.noVsync, &s.adapter, &s.refresh, &s.antialias};
    return fields[key];
}

std::string MarkerPath()
{
    const char* folder = Plat::File::GetPathWorking();
    return std::string(folder ? folder : "") + "video_init.log";
}

void OnCrashReleaseDevice()
{
    vxControl(32, nullptr);
}

constexpr int32_t kControlHookWindow = 0x10000001;

bool SameSettings(const ScreenSettings& a, const ScreenSettings& b)
{
    if (std::strcmp(a.deviceName, b.deviceName) != 0) return false;
    ScreenSettings left = a, right = b;
    for (size_t key = 1; key < 10; ++key) {
        if (*IntField(left, key) != *IntField(right, key)) return false;
    }
    return true;
}

// What Local.ini keeps once the request was set (see SetUpDisplayDevice).
ScreenSettings SettingsToStore(const ScreenSettings& stored, const vx::DriverDesc& driver,
                               const vx::DisplayMode& request)
{
    ScreenSettings record = stored;
    // The name the drivers were listed under, so the next start finds the
    // same driver by it.
    std::snprintf(record.deviceName, sizeof(record.deviceName), "%s", driver.name.c_str());
    record.width = request.width;
    record.height = request.height;
    record.antialias = (request.modeFlags & vx::MODE_ANTIALIAS) ? 1 : 0;
    record.windowed = (request.modeFlags & vx::MODE_WINDOWED) ? 1 : 0;
    record.adapter = driver.adapter;
    record.refresh = 0;
    if (!record.windowed) {
        record.depth = request.bitsPerPixel;
        record.refresh = request.refreshRate;
    }
    return record;
}

} // namespace

bool ReadScreenSettings(const ConfigFile& ini, ScreenSettings& target)
{
    ScreenSettings read = target;
    std::string device;
    if (!ini.GetString(kScreenKeys[0], device)) return false;
    for (size_t key = 1; key < 10; ++key) {
        int value = 0;
        if (!ini.GetInt(kScreenKeys[key], value)) return false;
        *IntField(read, key) = value;
    }
    // Only a complete set replaces what the caller had.
    std::snprintf(read.deviceName, sizeof(read.deviceName), "%s", device.c_str());
    target = read;
    return true;
}

void WriteScreenSettings(ConfigFile& ini, const ScreenSettings& settings)
{
    ini.SetString(kScreenKeys[0], settings.deviceName);
    ScreenSettings copy = settings;
    for (size_t key = 1; key < 10; ++key) ini.SetInt(kScreenKeys[key], *IntField(copy, key));
}

const vx::DriverDesc* SelectDisplayDriver(const std::vector<vx::DriverDesc>& drivers, const ScreenSettings& settings)
{
    if (settings.deviceName[0] != '\0') {
        for (const vx::DriverDesc& driver : drivers) {
            if (driver.adapter == settings.adapter && StrEqualsNoCase(driver.name.c_str(), settings.deviceName))
                return &driver;
        }
    }
    const int32_t preferences[] = {0x1 | 0x2 | 0x200, 0x1 | 0x2, 0x1, 0};
    for (int32_t wanted : preferences) {
        const vx::DriverDesc* found = nullptr;
        for (const vx::DriverDesc& driver : drivers) {
            if (driver.adapter == settings.adapter && (driver.capabilityFlags & wanted) == wanted) found = &driver;
        }
        if (found) return found;
    }
    return nullptr;
}

bool SelectDisplayMode(ScreenSettings& settings, const vx::DriverDesc& driver, vx::DisplayMode& out)
{
    for (;;) {
        const vx::DisplayMode* exact = nullptr;
        const vx::DisplayMode* good = nullptr;
        const vx::DisplayMode* candidate = nullptr;
        for (const vx::DisplayMode& mode : driver.modes) {
            if (mode.width != settings.width || mode.height != settings.height) continue;
            if (mode.bitsPerPixel != settings.depth && !settings.windowed) continue;
            candidate = &mode;
            const bool isGood = ((mode.surfaceFlags & 0x4) && (mode.surfaceFlags & 0x8)) ||
                                (settings.depth != 32 && settings.depth == mode.bitsPerPixel);
            if (isGood) {
                good = &mode;
                if (mode.refreshRate == settings.refresh) exact = &mode;
            }
        }
        const vx::DisplayMode* chosen = exact ? exact : good ? good : candidate;
        if (chosen) {
            out = *chosen;
            return true;
        }
        const ScreenSettings defaults;
        const bool atDefaults = settings.width == defaults.width && settings.height == defaults.height &&
                                settings.depth == defaults.depth && settings.refresh == 0 && settings.adapter == 0;
        if (atDefaults) return false;
        // Keep the device name: the driver is chosen already.
        char name[sizeof(settings.deviceName)];
        std::memcpy(name, settings.deviceName, sizeof(name));
        settings = defaults;
        std::memcpy(settings.deviceName, name, sizeof(name));
    }
}

int32_t SetUpDisplayDevice(TellanApp& app)
{
    // What the player keeps (Local.ini's settings, else the product's, else
    // the defaults), and what this run uses: the command line's options
    // count for this run only. Only what the mode that was set decides is
    // written back (SettingsToStore).
    ScreenSettings stored;
    const std::string marker = MarkerPath();
    if (!std::filesystem::exists(marker)) {
        ConfigFile* local = AppConfig::GetLocalIni();
        ConfigFile* product = AppConfig::GetProductIni();
        if (!(local && ReadScreenSettings(*local, stored)) && product) ReadScreenSettings(*product, stored);
    }
    ScreenSettings settings = stored;
    if (Plat::Options::Exist("window")) {
        settings.windowed = 1;
    } else if (Plat::Options::Exist("fullscreen")) {
        settings.windowed = 0;
    }
    if (Plat::Options::Exist("force16bit")) settings.depth = 16;
    const bool noVsyncOption = Plat::Options::Exist("novsync");
    if (noVsyncOption) settings.noVsync = 1;
    if (Plat::Options::Exist("norender")) app.ToggleUI();

    // Stays on disk only if this set-up dies: the next start then uses the
    // default settings.
    std::ofstream(marker).close();

    vxResetState();
    int32_t status = 0;
    // The named device's own library alone when it lists the device: a run
    // on the null device then never loads the OpenGL driver's libraries.
    const std::vector<vx::DriverDesc>& drivers =
        vxEnumerateDriversFor(&status, Plat::File::GetPathDrivers(), settings.deviceName, settings.adapter);
    // The status is the last library's: one that cannot run here, listed
    // after those that can (by name, or a built-in driver), would otherwise
    // refuse the start while usable devices are listed.
    if (status == 1 && drivers.empty()) {
        dbTracef("GAME -- No supported D3D devices found!");
        return 1;
    }
    if (status == 1) {
        dbTracef("GAME -- A driver cannot run on this machine; choosing among the %zu devices the others list",
                 drivers.size());
    }
    if (drivers.empty()) {
        dbTracef("GAME -- Vantix driver not found. Verify that DirectX is properly installed.");
        return 0;
    }
    const vx::DriverDesc* driver = SelectDisplayDriver(drivers, settings);
    if (!driver) {
        dbTracef("GAME -- Failed to find a suitable hardware rendering device");
        return 0;
    }
    // A named device whose library is missing, or cannot run here (its
    // inspection said so and it was left out of the list), gives way to the
    // most capable device listed: say which.
    if (settings.deviceName[0] != '\0' && !StrEqualsNoCase(driver->name.c_str(), settings.deviceName)) {
        dbTracef("GAME -- Display device '%s' is not offered by the drivers folder; using '%s'", settings.deviceName,
                 driver->name.c_str());
    }
    if (!vxOpenDevice(driver)) {
        dbTracef("GAME -- Failed to initialize vantix");
        // The marker file stays, so the next start takes the default
        // settings (and with them the default device).
        dbTracef("GAME -- Display device '%s' did not open; the next start uses the default screen settings",
                 driver->name.c_str());
        return 0;
    }
    const vx::DriverDesc* info = vxGetDriverInfo();
    vx::DisplayMode request;
    const ScreenSettings asked = settings;
    if (!info || !SelectDisplayMode(settings, *info, request)) {
        dbTracef("GAME -- Failed to find a working mode");
        return 0;
    }
    if (!SameSettings(asked, settings)) {
        // No mode of the asked size: the defaults stand in for the stored
        // settings. Vertical sync has no say in the mode, so the option
        // still holds for this run.
        stored = settings;
        if (noVsyncOption) settings.noVsync = 1;
    }

    if (settings.windowed) {
        Plat::Window::SetWindowSize(0, 0, settings.width, settings.height);
    } else {
        Plat::Window::SetFullscreenSize(settings.width, settings.height);
    }
    // The device draws into the window this names (System None: headless).
    static Plat::NativeWindow windowHandle;
    windowHandle = Plat::Window::GetWindowHandle();
    vxControl(kControlHookWindow, &windowHandle);

    if (settings.windowed) {
        request.bitsPerPixel = 0;
        request.refreshRate = 0;
    } else if (settings.refresh == 0) {
        request.refreshRate = 0;
    }
    request.surfaceFlags |= 0x1 | 0x2;
    if (settings.depth == 32) {
        request.surfaceFlags |= 0x4 | 0x8;
        request.modeFlags |= vx::MODE_32BIT;
    } else {
        request.surfaceFlags &= ~(0x4 | 0x8);
        request.modeFlags &= ~vx::MODE_32BIT;
    }
    auto setOption = [&request](int32_t bit, bool on) {
        request.modeFlags = on ? (request.modeFlags | bit) : (request.modeFlags & ~bit);
    };
    setOption(vx::MODE_WINDOWED, settings.windowed != 0);
    setOption(vx::MODE_NOVSYNC, settings.noVsync != 0);
    setOption(vx::MODE_ANTIALIAS, settings.antialias != 0 && (info->capabilityFlags & vx::CAPS_ANTIALIAS) != 0);

    int32_t result = vxSetMode(&request);
    if (result == 1) return 1;
    if (result == 0 && settings.depth == 32) {
        request.surfaceFlags &= ~0x4;
        result = vxSetMode(&request);
    }
    if (result == 0) {
        request.width = 800;
        request.height = 600;
        request.bitsPerPixel = 16;
        request.refreshRate = 0;
        request.surfaceFlags &= ~0x4;
        request.modeFlags &= ~(vx::MODE_WINDOWED | vx::MODE_32BIT | vx::MODE_ANTIALIAS | vx::MODE_NOVSYNC);
        Plat::Window::SetFullscreenSize(800, 600);
        result = vxSetMode(&request);
    }
    if (result != 2) {
        dbTracef("GAME -- Failed to setmode in vantix");
        return result == 1 ? 1 : 0;
    }

    dbCrashCallbackAdd(&OnCrashReleaseDevice, -1);
    vxSetDepthFunc(vx::kCompareLessEqual);
    vxSetDepthWrite(true);
    Plat::Window::SetVisible(true);

    if (ConfigFile* local = AppConfig::GetLocalIni()) {
        WriteScreenSettings(*local, SettingsToStore(stored, *driver, request));
    }
    std::error_code ignored;
    std::filesystem::remove(marker, ignored);
    return 2;
}

void ShutDownDisplayDevice()
{
    dbCrashCallbackRmv(&OnCrashReleaseDevice);
    vxControl(kControlHookWindow, nullptr);
    vxDestroyDevice();
    vxResetState();
}

EntryPtr InitGfx(TellanApp& app)
{
    return std::make_unique<InitList::EntryTemplate>(
        [&app] {
            const int32_t result = SetUpDisplayDevice(app);
            if (result == 2) return true;
            if (result == 1) {
                ShowErrorBox(1706, "Graphics error");
            } else {
                ShowErrorBox(1676, "Graphics error");
            }
            return false;
        },
        [] { ShutDownDisplayDevice(); });
}

EntryPtr InitSettingsGraphics()
{
    return std::make_unique<InitList::EntryTemplate>(
        [] {
            int stored = 10;
            ConfigFile* local = AppConfig::GetLocalIni();
            if (local && !local->GetInt("ScreenGamma", stored)) {
                stored = 10;
                local->SetInt("ScreenGamma", 10);
            }
            float gamma = static_cast<float>(stored) / 10.0f;
            vxControl(21, &gamma);
            return true;
        },
        nullptr);
}

} // namespace AppInit
