#pragma once
// The display device set-up of the step "Graphics": the user's screen
// settings, the choice of driver and mode, and the set-up itself.
#include "Cross/Vantix/Common/vxRecords.h"
#include "Engine/Util/ConfigFile.h"

#include <cstdint>
#include <vector>

class TellanApp;

namespace AppInit {

struct ScreenSettings {
    char deviceName[256] = {};
    int32_t width = 800;
    int32_t height = 600;
    int32_t depth = 32;
    int32_t gamma = 10;
    int32_t adapter = 0;
    int32_t refresh = 0;
    int32_t windowed = 1;
    int32_t noVsync = 0;
    int32_t antialias = 0;
};

// Reads the ten "screen..." keys of the ini's current section; the target
// changes only when all ten are there.
bool ReadScreenSettings(const ConfigFile& ini, ScreenSettings& target);
void WriteScreenSettings(ConfigFile& ini, const ScreenSettings& settings);

// The driver the settings name (same adapter, name without regard to case),
// else the most capable one of the settings' adapter; null when none.
const vx::DriverDesc* SelectDisplayDriver(const std::vector<vx::DriverDesc>& drivers, const ScreenSettings& settings);
// A mode of the settings' size; retries with the default settings (and
// changes `settings` to them) when the stored ones find none.
bool SelectDisplayMode(ScreenSettings& settings, const vx::DriverDesc& driver, vx::DisplayMode& out);

// 2 ready, 1 no usable device, 0 failed (each failure with its log line).
// The marker "video_init.log" in the working folder exists while it runs.
// The options "window", "fullscreen", "force16bit" and "novsync" change the
// settings for this run. Local.ini then keeps the stored settings with what
// the mode that was set decided (the driver's name and adapter, the size,
// windowed or not, antialiasing; in fullscreen its depth and refresh, in a
// window refresh 0): what only an option changed for the run ("novsync",
// "force16bit" in a window) keeps its stored value.
int32_t SetUpDisplayDevice(TellanApp& app);
void ShutDownDisplayDevice();

} // namespace AppInit
