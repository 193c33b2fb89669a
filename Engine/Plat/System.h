#pragma once
// What the machine says about itself: processor, memory, operating system,
// languages, disk space, network adapter, and the two counters a processor
// speed is measured with.
//
// Every query may fail and then answers false with its outputs untouched;
// callers leave out what they could not learn. The values come from
// /proc/cpuinfo, /proc/meminfo, sysinfo, uname, statvfs, getifaddrs and the
// locale variables; numbers keep the meaning the Windows queries of the
// same names give them (architecture 0 x86, 9 x64, 5 ARM, 12 ARM64; level
// the processor family; revision model << 8 | stepping).
//
// Any thread may call these; none keeps state.
#include <cstddef>
#include <cstdint>
#include <string>

namespace Plat {

bool GetProcessorArchitecture(uint32_t& out);
bool GetProcessorLevel(uint32_t& out);
bool GetProcessorRevision(uint32_t& out);
bool GetLogicalProcessorCount(uint32_t& out);

// The fields of /proc/cpuinfo's first processor that the queries above use;
// -1 where the text lacks the field.
struct CpuInfoFields {
    int32_t family = -1;
    int32_t model = -1;
    int32_t stepping = -1;
    int32_t processors = 0; // "processor" entries
};
CpuInfoFields ParseCpuInfo(const std::string& text);

namespace System {

bool GetPhysicalMemoryTotal(uint64_t& bytes);
bool GetPhysicalMemoryAvailable(uint64_t& bytes);
// What this process may still map: the address-space limit when one is set,
// else the user address space less what the process has mapped.
bool GetVirtualAddressSpaceAvailable(uint64_t& bytes);

// "MemTotal" and "MemAvailable" of /proc/meminfo in bytes; false when the
// text has no MemTotal. Available falls back to MemFree.
bool ParseMemInfo(const std::string& text, uint64_t& total, uint64_t& available);

struct OSVersion {
    uint32_t major = 0;
    uint32_t minor = 0;
    uint32_t build = 0;
    bool ntFamily = true; // the kernel of this family of systems
    std::string name;     // "Linux"
};
bool GetOSVersion(OSVersion& out);
// "6.1.0-18-amd64" -> 6, 1, 0; false without a leading number.
bool ParseKernelRelease(const std::string& release, OSVersion& out);

// The user's locale as a name "en-US"; false when none is set (or "C").
bool GetUsersLocale(std::string& out);

// Language and country names of a locale ("English", "United States").
struct LocaleNames {
    std::string language;
    std::string country;
};
// The system's default locale (its configuration file) and the user's (the
// environment: LC_ALL, LC_MESSAGES, LANG). The "C" locale reads as English
// without a country.
bool GetSystemLocaleNames(LocaleNames& out);
bool GetUserLocaleNames(LocaleNames& out);
// "de_AT.UTF-8@euro" -> "German", "Austria"; codes without a name are kept.
LocaleNames LocaleNamesOf(const std::string& locale);

// Free bytes this user may write on the disk holding `path` ("" = the
// working folder).
bool GetFreeBytesAvailibleToUser(uint64_t& bytes, const std::string& path = "");

// Total processors of the system information record, and the processor type
// number that record gives (386, 486, 586, 8664 for x64, 0 unknown).
uint32_t GetNumberOfProcessors();
uint32_t GetProcessorType();

// The performance counter (nanoseconds of the machine's monotonic clock; a
// hardware counter, so not the game clock that Plat::Time lets tests
// replace) and its frequency; the processor's time-stamp counter. False
// where there is no such counter.
bool QueryPerformanceCounter(int64_t& count);
bool QueryPerformanceFrequency(int64_t& countsPerSecond);
bool ReadTimeStampCounter(uint64_t& ticks);

// Fills `out` with `length` bytes of the kernel's cryptographic random
// generator (getrandom); false, the bytes unspecified, when it cannot.
bool GetCryptoRandom(void* out, size_t length);

} // namespace System

namespace Network {

// The hardware address of the first network adapter that has one (the
// loopback has none), as "%02X-%02X-%02X-%02X-%02X-%02X".
bool GetMacAddress(std::string& out);

} // namespace Network

} // namespace Plat
