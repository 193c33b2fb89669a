// Driver discovery and device opening.
#include "Cross/Vantix/Common/vxDriver.h"

#include "Cross/Vantix/Common/DeviceLayerGlobals.h"
#include "Cross/Vantix/Common/NullDevice.h"
#include "Cross/Vantix/Common/Vantix.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Win/DynamicLibrary.h"
#include "Engine/Win/FloatControl.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

namespace {

// Finds renderer drivers, lists their devices and keeps at most one device active in the shared
// layer globals. Enumeration loads each candidate library, checks it through its inspect function,
// copies its descriptions into the shared driver list and unloads it; built-in drivers follow.
// Opening takes one such description and, by its name and library path, makes the null device,
// asks a built-in driver or loads the library again. That library then stays loaded until
// vxDestroyDevice has released the device. A built-in device can be opened only after an
// enumeration has filled its table entry.
vx::DeviceLayerGlobals& LayerGlobals()
{
    return vx::DeviceLayerGlobals::Instance();
}

constexpr const char* kNullDriverName = "Null";
constexpr const char* kDriverFilePrefix = "vx";
constexpr const char* kDriverFileSuffix = ".so";
constexpr size_t kMaxModulePath = 255;

// A driver's start-up code may change the floating-point environment; the
// game's arithmetic must not notice that a library was loaded.
Win::ModuleHandle LoadDriverLibrary(const std::string& path)
{
    // The guard lives until the function returns, so it covers whatever start-up code runs inside
    // the load.
    Win::FloatEnvironmentGuard guard;
    return Win::LoadLibrary(path);
}

// The library files the folder text names: "<folder>vx*.so", sorted by name
// so that discovery order does not depend on the file system.
std::vector<std::string> FindDriverFiles(const std::string& folder)
{
    namespace fs = std::filesystem;
    // The text after the last separator is the start of the file name, not a folder: "drivers/"
    // searches "drivers/" for "vx*.so", while "drivers" searches "." for "driversvx*.so". Callers
    // must end a folder with a separator.
    const size_t sep = folder.find_last_of("/\\");
    const std::string dir = sep == std::string::npos ? std::string(".") : folder.substr(0, sep + 1);
    const std::string namePrefix = (sep == std::string::npos ? folder : folder.substr(sep + 1)) + kDriverFilePrefix;
    const std::string suffix = kDriverFileSuffix;

    std::vector<std::string> names;
    std::error_code ec;
    // The error_code overloads make a missing or unreadable folder end the loop with no names
    // instead of throwing.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        const std::string name = it->path().filename().string();
        // Without this length test the prefix and suffix could overlap, and the subtraction in the
        // suffix test could wrap around. "vx.so" has exactly the 5 characters needed and passes.
        if (name.size() < namePrefix.size() + suffix.size()) continue;
        if (name.compare(0, namePrefix.size(), namePrefix) != 0) continue;
        if (name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) continue;
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    std::vector<std::string> paths;
    paths.reserve(names.size());
    const std::string base = sep == std::string::npos ? std::string() : folder.substr(0, sep + 1);
    for (const std::string& name : names) paths.push_back(base + name);
    return paths;
}

// Runs the inspect function and the four checks in their order; the first
// failure is traced and the driver is skipped.
bool InspectDriver(vx::InspectFunction inspect, int32_t* status, vx::DriverArray& devices)
{
    // Both start at 0, so an inspect function that writes nothing fails the version check below.
    int32_t version = 0;
    int32_t revision = 0;
    // Each driver is judged by what it wrote itself: an unsupported library
    // must not make the next one, which leaves the status alone, look
    // unsupported too. The caller still ends with the last status.
    int32_t own = 0;
    devices = inspect(&version, &revision, &own);
    *status = own;
    if (version != vx::kDriverVersion) {
        dbTracef("DLL with different version number.");
        return false;
    }
    if (revision != vx::kDriverRevision) {
        dbTracef("DLL with different revision number.");
        return false;
    }
    // Only the value 1 rejects a driver; another value still reaches the caller through the
    // status.
    if (own == 1) {
        dbTracef("Unsupported Device.");
        return false;
    }
    // The end pointer is one past the last description, so equal pointers mean an empty list,
    // which is refused like a null one.
    if (!devices.begin || !devices.end || devices.end <= devices.begin) {
        dbTracef("DLL with no devices.");
        return false;
    }
    return true;
}

// Accepts both kinds of slash. Working on the bare name means an underscore in a folder name
// doesn't exclude the libraries inside it.
std::string FileNameOf(const std::string& path)
{
    const size_t sep = path.find_last_of("/\\");
    return sep == std::string::npos ? path : path.substr(sep + 1);
}

std::string LowerCase(std::string text)
{
    // The cast to unsigned char is needed because std::tolower is undefined for negative values
    // other than EOF, which a plain char above 127 may become.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Libraries whose file name holds an underscore are never loaded.
bool IsSkippedFile(const std::string& path)
{
    return FileNameOf(path).find('_') != std::string::npos;
}

// Loads the library at `path`, appends the devices it lists to `list` when
// it passes the checks, and unloads it again.
void ListLibraryDevices(const std::string& path, int32_t* status, std::vector<vx::DriverDesc>& list)
{
    Win::ModuleHandle library = LoadDriverLibrary(path);
    if (!library) return;
    auto inspect = reinterpret_cast<vx::InspectFunction>(Win::GetProcAddress(library, vx::kInspectExport));
    // The create function isn't called here, but a library without it is left out of the list
    // because vxOpenDevice could not make its devices.
    auto create = Win::GetProcAddress(library, vx::kCreateExport);
    vx::DriverArray devices;
    if (inspect && create && InspectDriver(inspect, status, devices)) {
        std::string modulePath = Win::GetModuleFileName(library);
        if (modulePath.size() > kMaxModulePath) modulePath.resize(kMaxModulePath);
        for (const vx::DriverDesc* d = devices.begin; d != devices.end; ++d) {
            vx::DriverDesc copy = *d;
            // The path replaces whatever the library wrote there. vxOpenDevice uses it to load the
            // same library again, and its not being empty tells a library device from a built-in
            // one.
            copy.libraryPath = modulePath;
            list.push_back(std::move(copy));
        }
    }
    // The descriptions were copied: nothing of the library stays in use.
    Win::FreeLibrary(library);
}

// Appends the devices of the built-in drivers, after the libraries'.
void ListBuiltInDevices(int32_t* status, std::vector<vx::DriverDesc>& list)
{
    for (vx::BuiltInDriver& entry : LayerGlobals().builtIn) {
        vx::DriverArray devices;
        if (!entry.inspect || !InspectDriver(entry.inspect, status, devices)) continue;
        // The entry keeps its own copy because vxOpenDevice searches these lists to find which
        // built-in driver made a description.
        entry.devices.assign(devices.begin, devices.end);
        for (const vx::DriverDesc& d : entry.devices) {
            vx::DriverDesc copy = d;
            // An empty path marks the device as built in and steers vxOpenDevice to the table
            // instead of a library.
            copy.libraryPath.clear();
            list.push_back(std::move(copy));
        }
    }
}

} // namespace

void vxRegisterBuiltInDriver(vx::InspectFunction inspect, vx::CreateFunction create)
{
    vx::BuiltInDriver entry;
    entry.inspect = inspect;
    entry.create = create;
    // Order of registration counts: when two entries list the same adapter and name, vxOpenDevice
    // takes the earlier one that has a create function.
    LayerGlobals().builtIn.push_back(std::move(entry));
}

const std::vector<vx::BuiltInDriver>& vxGetBuiltInDrivers()
{
    return LayerGlobals().builtIn;
}

void vxClearBuiltInDrivers()
{
    LayerGlobals().builtIn.clear();
}

const std::vector<vx::DriverDesc>& vxGetDriverList()
{
    // This is the live list, not a copy: the next enumeration or vxResetState clears it, so
    // descriptions needed for longer must be copied.
    return LayerGlobals().driverList;
}

const std::vector<vx::DriverDesc>& vxEnumerateDrivers(int32_t* status, const char* folder)
{
    vx::DeviceLayerGlobals& g = LayerGlobals();
    g.driverList.clear();
    int32_t localStatus = 0;
    // Lets the code below write the status without testing for null. When no inspect function
    // runs, the caller's value stays as it was.
    if (!status) status = &localStatus;

    const std::vector<std::string> files = FindDriverFiles(folder ? folder : "");
    // The test counts files before the underscore rule is applied: a folder holding only "vx_a.so"
    // lists no library device, yet the built-in drivers are still asked.
    if (files.empty()) {
        dbTracef("Couldn't find any appropriate DLLs.");
        return g.driverList;
    }
    for (const std::string& path : files) {
        if (!IsSkippedFile(path)) ListLibraryDevices(path, status, g.driverList);
    }
    ListBuiltInDevices(status, g.driverList);
    return g.driverList;
}

const std::vector<vx::DriverDesc>& vxEnumerateDriversFor(int32_t* status, const char* folder, const char* deviceName,
                                                         int32_t adapter)
{
    vx::DeviceLayerGlobals& g = LayerGlobals();
    int32_t localStatus = 0;
    if (!status) status = &localStatus;
    // Tries the one library named after the device before falling back to a full enumeration. For
    // "Recorder" the wanted file is "vxrecorder.so", and since case is ignored "vxRecorder.so"
    // matches, sparing the other libraries a load.
    const std::string wanted = deviceName ? LowerCase(deviceName) : std::string();
    if (!wanted.empty()) {
        const std::string fileName = kDriverFilePrefix + wanted + kDriverFileSuffix;
        for (const std::string& path : FindDriverFiles(folder ? folder : "")) {
            if (IsSkippedFile(path) || LowerCase(FileNameOf(path)) != fileName) continue;
            g.driverList.clear();
            ListLibraryDevices(path, status, g.driverList);
            const bool listed = std::any_of(g.driverList.begin(), g.driverList.end(), [&](const vx::DriverDesc& d) {
                return d.adapter == adapter && LowerCase(d.name) == wanted;
            });
            // The library doesn't offer this device on this adapter. Leaving the loop leads to the
            // full enumeration, which clears what was just listed.
            if (!listed) break;
            ListBuiltInDevices(status, g.driverList);
            return g.driverList;
        }
    }
    return vxEnumerateDrivers(status, folder);
}

bool vxOpenDevice(const vx::DriverDesc* desc)
{
    vx::DeviceLayerGlobals& g = LayerGlobals();
    // A second open never replaces the active device; vxDestroyDevice has to come first, even
    // after an open that failed in the device's own Open.
    if (g.device) {
        dbTracef("Already have an active device.");
        return false;
    }
    if (!desc) return false;

    // The exact name is tested before the library path, so a description called "Null" gives the
    // null device whatever its path says.
    if (desc->name == kNullDriverName) {
        // Disposed of through Release, like every device.
        g.device = std::make_unique<vx::NullDevice>().release();
    } else if (desc->libraryPath.empty()) {
        vx::Device* device = nullptr;
        bool found = false;
        for (const vx::BuiltInDriver& entry : g.builtIn) {
            const bool listed = std::any_of(entry.devices.begin(), entry.devices.end(), [&](const vx::DriverDesc& d) {
                return d.adapter == desc->adapter && d.name == desc->name;
            });
            // Adapter and name must both match exactly, unlike the case-blind search in
            // vxEnumerateDriversFor. An entry without a create function is passed over and the
            // search goes on.
            if (!listed || !entry.create) continue;
            found = true;
            device = entry.create(desc->adapter, desc->name.c_str());
            break;
        }
        if (!found) return false;
        if (!device) {
            dbTracef("Unable to create device.");
            return false;
        }
        g.device = device;
        // A built-in device has no library, so it is handed null and vxDestroyDevice finds nothing
        // to unload.
        device->Control(vx::CONTROL_SET_LIBRARY, nullptr);
    } else {
        Win::ModuleHandle library = LoadDriverLibrary(desc->libraryPath);
        if (!library) {
            dbTracef("Couldn't find library.");
            return false;
        }
        auto create = reinterpret_cast<vx::CreateFunction>(Win::GetProcAddress(library, vx::kCreateExport));
        if (!create) {
            dbTracef("Invalid library. No device creation entry.");
            // Until a device exists this function owns the library handle, so each failure up to
            // that point must free it.
            Win::FreeLibrary(library);
            return false;
        }
        vx::Device* device = create(desc->adapter, desc->name.c_str());
        if (!device) {
            dbTracef("Unable to create device.");
            Win::FreeLibrary(library);
            return false;
        }
        g.device = device;
        // From here the device carries the handle, and vxDestroyDevice asks for it back.
        device->Control(vx::CONTROL_SET_LIBRARY, library);
    }

    if (!g.device->Open()) {
        // Stays active: the caller's shutdown destroys it (and unloads its
        // library), as after any other open.
        dbTracef("Device didn't want to be opened.");
        return false;
    }
    // A copy, because the description may sit in the driver list, which the next enumeration
    // clears. A failed open leaves the previous record in place.
    g.activeDriver = *desc;
    dbTracef("VANTIX - Driver[%s] on adapter[%d], version[%d,%d]", desc->name.c_str(), desc->adapter,
             vx::kDriverVersion, vx::kDriverRevision);
    return true;
}

void vxDestroyDevice()
{
    vx::DeviceLayerGlobals& g = LayerGlobals();
    if (!g.device) {
        dbTracef("No device to destroy.");
        return;
    }
    vx::Device* device = g.device;
    // The handle has to be fetched while the device still exists. The library goes last, since
    // Close and Release run code that lives in it.
    void* library = reinterpret_cast<void*>(device->Control(vx::CONTROL_GET_LIBRARY, nullptr));
    device->Close();
    device->Release();
    g.device = nullptr;
    if (library) Win::FreeLibrary(library);
}

const vx::DriverDesc* vxGetDriverInfo()
{
    vx::DeviceLayerGlobals& g = LayerGlobals();
    if (g.device) {
        // Refreshes the record from the device when it offers one; otherwise the result is the
        // last record kept. The returned pointer is never null, but its contents change with later
        // calls.
        if (const vx::DriverDesc* info = g.device->GetDriverInfo()) g.activeDriver = *info;
    }
    return &g.activeDriver;
}
