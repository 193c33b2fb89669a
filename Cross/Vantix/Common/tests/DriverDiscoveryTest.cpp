// Driver discovery over real shared libraries (built beside this test from
// tests/drivers/TestDriver.cpp) and device opening and destruction.
#include "Cross/Vantix/Common/tests/DeviceTestSupport.h"
#include "Cross/Vantix/Common/NullDisplayModes.h"
#include "Cross/Vantix/Common/tests/drivers/TestDriverProtocol.h"

#include "Engine/Debug/Debug.h"
#include "Engine/TestSupport/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <filesystem>

using vxtest::DeviceLayerTest;
namespace td = vx::testdriver;

namespace {

// Reduces a path to its last component, so that comparisons do not depend on where the test
// drivers were built.
std::string FileName(const std::string& path)
{
    return std::filesystem::path(path).filename().string();
}

// Returns a pointer into the layer's own driver list, or null when no entry has both this name and
// this adapter. The pointer is good only while that list stays unchanged, so a test that
// enumerates again must look the entry up again.
const vx::DriverDesc* Find(const std::string& name, int32_t adapter)
{
    for (const vx::DriverDesc& d : vxGetDriverList())
        if (d.name == name && d.adapter == adapter) return &d;
    return nullptr;
}

} // namespace

TEST_F(DeviceLayerTest, EnumerationListsOnlyLibrariesThatPassEveryCheck)
{
    // Collects the traced messages from here on, so it has to exist before the enumeration starts.
    db::CaptureSink capture;
    int32_t status = 0;
    // Taken before any library is loaded, to be compared once enumeration has finished.
    const int rounding = std::fegetround();
    const std::vector<vx::DriverDesc>& list = vxEnumerateDrivers(&status, VX_TEST_DRIVER_DIR);
    // vxoldversion.so changes the rounding mode when it loads.
    EXPECT_EQ(std::fegetround(), rounding);

    // Only vxgood.so passes; vx_skipped.so is never loaded (same contents).
    ASSERT_EQ(list.size(), 3u);
    // Checks the source of each entry, since the count alone would not show that a rejected
    // library had slipped in.
    for (const vx::DriverDesc& d : list) EXPECT_EQ(FileName(d.libraryPath), "vxgood.so");
    EXPECT_EQ(list[0].name, td::kRecordingDevice);
    EXPECT_EQ(list[0].adapter, 0);
    EXPECT_EQ(list[1].adapter, 1);
    EXPECT_EQ(list[1].description, "Recording device 1");
    // The id, mode and driver data checks show that the whole description came across from the
    // library, not just its name and adapter. Index 63 probes well into the data block.
    EXPECT_EQ(list[1].id[0], 0xA1);
    ASSERT_EQ(list[1].modes.size(), 1u);
    EXPECT_EQ(list[1].modes[0].width, 1024);
    EXPECT_EQ(list[1].driverData[63], 0x5A);
    EXPECT_EQ(list[2].name, td::kRefusingDevice);
    // The last library asked, vxunsupported.so, left its status behind.
    EXPECT_EQ(status, 1);

    // Directory order is sorted by name: good, nocreate (skipped silently),
    // nodevices, oldrevision, oldversion, unsupported.
    const std::vector<std::string> expected = {"DLL with no devices.", "DLL with different revision number.",
                                               "DLL with different version number.", "Unsupported Device."};
    // Compares the complete trace, so an additional message or a changed order fails as well as a
    // missing one.
    EXPECT_EQ(capture.Texts(), expected);
    // Both functions hand out the same list object, not equal copies, so a reference kept from one
    // enumeration shows the list of the next.
    EXPECT_EQ(&vxGetDriverList(), &list);
}

TEST_F(DeviceLayerTest, EmptyFolderDoesNotAskBuiltInDrivers)
{
    // Registered so that there is a built-in driver which could be asked. Without it an empty
    // result would prove nothing about the rule.
    vxRegisterBuiltInDriver(&vxtest::InspectCounting, &vxtest::CreateCounting);
    const TempFolder folder("vantix_no_drivers");
    const std::filesystem::path empty = folder.Path();
    db::CaptureSink capture;
    int32_t status = 0;
    // The folder is passed with a trailing slash, in the same form as VX_TEST_DRIVER_DIR, which
    // another test joins directly to a file name.
    EXPECT_TRUE(vxEnumerateDrivers(&status, (empty.string() + "/").c_str()).empty());
    EXPECT_TRUE(capture.Contains("Couldn't find any appropriate DLLs."));
    // InspectCounting returns one description whenever it is called, so an empty device list here
    // shows that it was not called at all.
    EXPECT_TRUE(vxGetBuiltInDrivers()[0].devices.empty());
}

TEST_F(DeviceLayerTest, BuiltInDriversFollowTheLibraries)
{
    vxRegisterBuiltInDriver(&vxtest::InspectCounting, &vxtest::CreateCounting);
    int32_t status = 0;
    const std::vector<vx::DriverDesc>& list = vxEnumerateDrivers(&status, VX_TEST_DRIVER_DIR);
    // Three devices from vxgood.so plus the one from InspectCounting, which must come last.
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list.back().name, vxtest::kCountingName);
    // A built-in device has no library path, and this is what tells it apart from one found in a
    // file.
    EXPECT_TRUE(list.back().libraryPath.empty());
    EXPECT_EQ(vxGetBuiltInDrivers()[0].devices.size(), 1u);
}

// A set-up that names its device asks the library named after it alone when
// that library lists the device; any other case asks every library. The
// folder's other library traces "Unsupported Device." when it is inspected.
TEST_F(DeviceLayerTest, EnumerationForANamedDeviceAsksItsOwnLibraryAlone)
{
    // Registered once for all cases: the built-in device has to follow the library devices
    // whichever way the libraries were searched.
    vxRegisterBuiltInDriver(&vxtest::InspectCounting, &vxtest::CreateCounting);
    struct Case {
        const char* what;
        const char* device;
        int32_t adapter;
        bool alone; // only vxrecorder.so was loaded
    };
    // The first two cases match a library and a device it lists, so the search stops at that
    // library. The other four each break one part of the match and fall back to the full search.
    const Case cases[] = {
        {"its library lists it", td::kRecordingDevice, 1, true},
        {"name without regard to case", "RECORDER", 0, true},
        {"not on that adapter", td::kRecordingDevice, 5, false},
        {"no library of that name", td::kRefusingDevice, 0, false},
        {"no name", "", 0, false},
        {"null name", nullptr, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        db::CaptureSink capture;
        int32_t status = 0;
        const std::vector<vx::DriverDesc>& list =
            vxEnumerateDriversFor(&status, VX_TEST_NAMED_DRIVER_DIR, c.device, c.adapter);
        EXPECT_EQ(&vxGetDriverList(), &list);
        // The message serves as the witness: it appears only if the other library was inspected,
        // so its absence means the recorder was asked alone.
        EXPECT_EQ(capture.Contains("Unsupported Device."), !c.alone);
        // Either way the recorder's three devices, then the built-in one.
        ASSERT_EQ(list.size(), 4u);
        for (size_t i = 0; i < 3; ++i) EXPECT_EQ(FileName(list[i].libraryPath), "vxrecorder.so");
        // The list is not narrowed to the device asked for. Even the case that names adapter 0
        // gets the recorder's adapter 1 entry too.
        EXPECT_EQ(list[1].adapter, 1);
        EXPECT_EQ(list.back().name, vxtest::kCountingName);
    }
}

TEST_F(DeviceLayerTest, OpenAndDestroyADriverDevice)
{
    int32_t status = 0;
    vxEnumerateDrivers(&status, VX_TEST_DRIVER_DIR);
    // Adapter 1 rather than 0, so that an adapter number lost on the way to the driver would show
    // in the trace and in the log.
    const vx::DriverDesc* desc = Find(td::kRecordingDevice, 1);
    ASSERT_NE(desc, nullptr);

    db::CaptureSink capture;
    ASSERT_TRUE(vxOpenDevice(desc));
    EXPECT_TRUE(capture.Contains("VANTIX - Driver[Recorder] on adapter[1], version[4,32]"));
    // The device writes to this log until it is destroyed, so the log has to outlive the
    // vxDestroyDevice call below.
    td::Log log;
    ASSERT_EQ(vxControl(td::kControlAttachLog, &log), 1);
    // The device was handed its library so the layer can unload it later.
    EXPECT_EQ(vxControl(td::kControlHasLibrary, nullptr), 1);
    EXPECT_EQ(vxGetDriverInfo()->description, "Recording device 1");

    // A second open is refused and leaves the first device in place, which the log checked after
    // the destroy confirms.
    EXPECT_FALSE(vxOpenDevice(desc));
    EXPECT_TRUE(capture.Contains("Already have an active device."));

    vxDestroyDevice();
    // The order matters: the library is fetched from the device while it still exists, and the
    // device is closed before it is deleted.
    EXPECT_EQ(log, (td::Log{"adapter 1 Recorder", "GetLibrary", "Close", "destroyed"}));
    EXPECT_EQ(vxGetDevice(), nullptr);

    capture.Clear();
    // Destroying twice does no more than trace this one message.
    vxDestroyDevice();
    EXPECT_EQ(capture.Texts(), std::vector<std::string>{"No device to destroy."});
}

TEST_F(DeviceLayerTest, OpenFailuresAreTracedAndLeaveNoDevice)
{
    int32_t status = 0;
    vxEnumerateDrivers(&status, VX_TEST_DRIVER_DIR);
    const vx::DriverDesc* good = Find(td::kRecordingDevice, 0);
    ASSERT_NE(good, nullptr);

    struct Case {
        const char* what;
        std::string name;
        std::string library;
        const char* message;
    };
    const std::string dir = VX_TEST_DRIVER_DIR;
    // Each case stops the open at a later stage: loading the library, finding its create function,
    // then creating the device. The last case keeps the good library, so only the name can be at
    // fault.
    const Case cases[] = {
        {"missing library", td::kRecordingDevice, dir + "vxmissing.so", "Couldn't find library."},
        {"no create export", td::kRecordingDevice, dir + "vxnocreate.so", "Invalid library. No device creation entry."},
        {"unknown device", "Nobody", good->libraryPath, "Unable to create device."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts from a description that is known to work, so the replaced name and library are
        // the only differences.
        vx::DriverDesc desc = *good;
        desc.name = c.name;
        desc.libraryPath = c.library;
        db::CaptureSink capture;
        EXPECT_FALSE(vxOpenDevice(&desc));
        // Exactly one message is expected, so a failed open must stop at its first error.
        EXPECT_EQ(capture.Texts(), std::vector<std::string>{c.message});
        EXPECT_EQ(vxGetDevice(), nullptr);
    }

    // A built-in description that no entry lists.
    vx::DriverDesc builtIn = *good;
    // With no library path the name is looked up among the built-in drivers, and the fixture has
    // cleared that table.
    builtIn.libraryPath.clear();
    EXPECT_FALSE(vxOpenDevice(&builtIn));
}

// Unlike the failures in the test above, a device that was created but declined to open stays in
// place. A caller that gets false here must still destroy it.
TEST_F(DeviceLayerTest, RefusedOpenKeepsTheDeviceUntilDestroyed)
{
    int32_t status = 0;
    vxEnumerateDrivers(&status, VX_TEST_DRIVER_DIR);
    const vx::DriverDesc* desc = Find(td::kRefusingDevice, 0);
    ASSERT_NE(desc, nullptr);
    db::CaptureSink capture;
    EXPECT_FALSE(vxOpenDevice(desc));
    EXPECT_TRUE(capture.Contains("Device didn't want to be opened."));
    EXPECT_NE(vxGetDevice(), nullptr);
    vxDestroyDevice();
    EXPECT_EQ(vxGetDevice(), nullptr);
}

// The name Null opens the null device with no driver registered or enumerated. The lower-case name
// misses that special case and fails, as the built-in table is empty.
TEST_F(DeviceLayerTest, NullNameOpensTheNullDeviceExactCaseOnly)
{
    db::CaptureSink capture;
    vx::DriverDesc desc;
    desc.name = "null";
    desc.libraryPath = "";
    EXPECT_FALSE(vxOpenDevice(&desc)); // looked up as an ordinary built-in driver
    EXPECT_EQ(vxGetDevice(), nullptr);

    ASSERT_TRUE(OpenNull());
    EXPECT_NE(dynamic_cast<vx::NullDevice*>(vxGetDevice()), nullptr);
    EXPECT_TRUE(capture.Contains("VANTIX - Driver[Null] on adapter[0], version[4,32]"));
    // This is the device's own description, not the one passed to vxOpenDevice: the name asked for
    // was Null, and the one reported is longer.
    const vx::DriverDesc* info = vxGetDriverInfo();
    EXPECT_EQ(info->name, "vantix NULL driver");
    EXPECT_EQ(info->description, "Dummy Device structure");
    EXPECT_EQ(info->libraryPath, "null");
    const uint8_t id[4] = {0x51, 0x73, 0xD7, 0xB4};
    EXPECT_TRUE(std::equal(id, id + 4, info->id));
    // Together with the first four bytes this checks both ends of the id, so a shortened copy
    // would be noticed.
    EXPECT_EQ(info->id[15], 0xE4);
}

TEST_F(DeviceLayerTest, TheGamesDriversFolderOffersTheNullDevice)
{
    // Starts at -1 so that the 0 expected below must have been written by the enumeration.
    int32_t status = -1;
    const std::vector<vx::DriverDesc>& list = vxEnumerateDrivers(&status, VX_NULL_DRIVER_DIR);
    EXPECT_EQ(status, 0);
    const vx::DriverDesc* desc = Find("Null", 0);
    ASSERT_NE(desc, nullptr);
    EXPECT_EQ(FileName(desc->libraryPath), "vxnull.so");
    // The folder also holds the OpenGL driver; the null device is listed once.
    EXPECT_EQ(std::count_if(list.begin(), list.end(), [](const vx::DriverDesc& d) { return d.name == "Null"; }), 1);
    ASSERT_TRUE(vxOpenDevice(desc));
    EXPECT_NE(dynamic_cast<vx::NullDevice*>(vxGetDevice()), nullptr);

    // The display set-up picks its mode from the open device's description.
    const vx::DriverDesc* info = vxGetDriverInfo();
    const bool has800x600x32 = std::any_of(info->modes.begin(), info->modes.end(), [](const vx::DisplayMode& m) {
        // Both bits of 0xC have to be set: surface flags of 0xF pass, while 0x3 or 0x4 alone do
        // not.
        return m.width == 800 && m.height == 600 && m.bitsPerPixel == 32 && (m.surfaceFlags & 0xC) == 0xC;
    });
    EXPECT_TRUE(has800x600x32);
    // A copy, since the description is read-only and vxSetMode takes a pointer to a request.
    vx::DisplayMode request = info->modes[0];
    EXPECT_EQ(vxSetMode(&request), 2);
}

// Callers decide on stencil work (shadow volumes) from what the open device
// reports: the null device must report the capabilities the null driver
// listed and the mode the display set-up gave it, not a blank record.
TEST_F(DeviceLayerTest, TheOpenNullDeviceReportsItsCapabilitiesAndTheModeItWasSetTo)
{
    ASSERT_TRUE(OpenNull());
    const vx::DriverDesc* info = vxGetDriverInfo();
    EXPECT_EQ(info->capabilityFlags, vx::kNullDriverCapabilities);
    EXPECT_NE(info->capabilityFlags & vx::CAPS_COLOURWRITEMASK, 0);
    EXPECT_EQ(info->capabilityFlags & vx::CAPS_SMALLTEXTURES, 0);
    // Read before any vxSetMode call, so that the flags checked later can only come from the
    // requests.
    EXPECT_EQ(vxGetMode()->surfaceFlags, 0); // no mode yet

    struct Case {
        int32_t width, height;
        uint8_t depth;
        int32_t surfaceFlags, modeFlags;
    };
    // The second case changes the size, depth, surface flags and mode flags, so a value left over
    // from the first would be caught. Both run on the same open device, which covers a repeated
    // mode change.
    const Case cases[] = {
        {1280, 720, 32, 0xF, vx::MODE_32BIT | vx::MODE_NOVSYNC},
        {800, 600, 16, 0x3, vx::MODE_WINDOWED | vx::MODE_NOVSYNC},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        vx::DisplayMode request;
        request.width = c.width;
        request.height = c.height;
        request.bitsPerPixel = c.depth;
        request.refreshRate = 75;
        request.surfaceFlags = c.surfaceFlags;
        request.modeFlags = c.modeFlags;
        ASSERT_EQ(vxSetMode(&request), 2);
        // Fetched again after each change, so the test does not assume that an earlier pointer
        // shows the new mode.
        const vx::DisplayMode* mode = vxGetMode();
        EXPECT_EQ(mode->width, c.width);
        EXPECT_EQ(mode->height, c.height);
        EXPECT_EQ(mode->bitsPerPixel, c.depth);
        EXPECT_EQ(mode->refreshRate, 75);
        EXPECT_EQ(mode->surfaceFlags, c.surfaceFlags);
        EXPECT_EQ(mode->modeFlags, c.modeFlags);
    }
}
