/*
 * Answers questions about the machine and its user (processor, memory, locale, disk space, clocks,
 * random bytes, network address) from Linux system calls, /proc and the environment. The parsers
 * take text rather than a path, so the reading of a file stays apart from its interpretation.
 * Nothing is cached: a query goes back to its source on every call, and no order of calls is
 * needed. Failure is reported through a false return, except in the few functions that return a
 * plain value and fall back to a default.
 */
#include "Engine/Plat/System.h"

#include "Engine/Win/AsciiText.h"

#include <chrono>
#include <fstream>
#include <sstream>

#include <ifaddrs.h>
#include <net/if.h>
#include <netpacket/packet.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/statvfs.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Plat {

namespace {

// A file that cannot be opened gives the same empty text as an empty one; the parsers then find no
// fields in it. The stream is copied to its end instead of by file size, since files under /proc
// report a size of 0.
std::string ReadTextFile(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Blanks and line ends only: a narrower set than Win::kAsciiSpace.
std::string Trim(const std::string& text)
{
    return std::string(Win::TrimAscii(text, " \t\r\n"));
}

std::string Machine()
{
    utsname names{};
    if (uname(&names) != 0) return {};
    return names.machine;
}

CpuInfoFields ReadCpuInfo()
{
    return ParseCpuInfo(ReadTextFile("/proc/cpuinfo"));
}

bool ReadMemInfo(uint64_t& total, uint64_t& available)
{
    return System::ParseMemInfo(ReadTextFile("/proc/meminfo"), total, available);
}

struct CodeName {
    const char* code;
    const char* name;
};

constexpr CodeName kLanguages[] = {
    {"cs", "Czech"},     {"da", "Danish"},     {"de", "German"},  {"el", "Greek"},     {"en", "English"},
    {"es", "Spanish"},   {"fi", "Finnish"},    {"fr", "French"},  {"hu", "Hungarian"}, {"it", "Italian"},
    {"ja", "Japanese"},  {"ko", "Korean"},     {"nl", "Dutch"},   {"no", "Norwegian"}, {"nb", "Norwegian"},
    {"pl", "Polish"},    {"pt", "Portuguese"}, {"ru", "Russian"}, {"sv", "Swedish"},   {"tr", "Turkish"},
    {"uk", "Ukrainian"}, {"zh", "Chinese"},
};

constexpr CodeName kCountries[] = {
    {"AT", "Austria"}, {"AU", "Australia"},      {"BE", "Belgium"}, {"BR", "Brazil"},
    {"CA", "Canada"},  {"CH", "Switzerland"},    {"CN", "China"},   {"CZ", "Czech Republic"},
    {"DE", "Germany"}, {"DK", "Denmark"},        {"ES", "Spain"},   {"FI", "Finland"},
    {"FR", "France"},  {"GB", "United Kingdom"}, {"GR", "Greece"},  {"HU", "Hungary"},
    {"IE", "Ireland"}, {"IT", "Italy"},          {"JP", "Japan"},   {"KR", "Korea"},
    {"MX", "Mexico"},  {"NL", "Netherlands"},    {"NO", "Norway"},  {"NZ", "New Zealand"},
    {"PL", "Poland"},  {"PT", "Portugal"},       {"RU", "Russia"},  {"SE", "Sweden"},
    {"TR", "Turkey"},  {"TW", "Taiwan"},         {"UA", "Ukraine"}, {"US", "United States"},
};

// The match is exact and regard is paid to case. A code the table lacks comes back unchanged: "sv"
// gives "Swedish", "xx" stays "xx" and an empty country stays empty.
template <size_t N>
std::string NameOf(const CodeName (&table)[N], const std::string& code)
{
    for (const CodeName& entry : table)
        if (code == entry.code) return entry.name;
    return code;
}

// "de_AT.UTF-8@euro" -> "de", "AT"; "C" and "POSIX" -> "C", "".
void SplitLocale(const std::string& locale, std::string& language, std::string& country)
{
    // With neither character present, find_first_of gives npos and substr keeps the whole text.
    std::string base = locale.substr(0, locale.find_first_of(".@"));
    const size_t separator = base.find_first_of("_-");
    language = base.substr(0, separator);
    country = separator == std::string::npos ? std::string() : base.substr(separator + 1);
}

// The prefix test catches forms such as "C.UTF-8", which name an encoding but no language.
bool IsPlainLocale(const std::string& locale)
{
    return locale.empty() || locale == "C" || locale == "POSIX" || locale.rfind("C.", 0) == 0;
}

// The order is the precedence: LC_ALL overrides LC_MESSAGES, which overrides LANG. A variable set
// to nothing counts as unset. The result is empty when none of them holds a value.
std::string UserLocale()
{
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value) return value;
    }
    return {};
}

// The first file with a non-empty LANG decides. The "C" at the end means the result is never
// empty, which GetUserLocaleNames relies on for its own fallback.
std::string SystemLocale()
{
    for (const char* path : {"/etc/default/locale", "/etc/locale.conf"}) {
        std::istringstream lines(ReadTextFile(path));
        std::string line;
        while (std::getline(lines, line)) {
            line = Trim(line);
            // The '=' belongs to the prefix, so a LANGUAGE= line is not mistaken for LANG.
            if (line.rfind("LANG=", 0) != 0) continue;
            std::string value = Trim(line.substr(5));
            // The length check comes first because a lone quote is both front and back of its
            // text, and size() - 2 would wrap around.
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
                value = value.substr(1, value.size() - 2);
            if (!value.empty()) return value;
        }
    }
    return "C";
}

} // namespace

// Counts every "processor" line but takes family, model and stepping from the first processor's
// block only. Two blocks with models 158 and 85 give processors 2 and model 158.
CpuInfoFields ParseCpuInfo(const std::string& text)
{
    CpuInfoFields fields;
    std::istringstream lines(text);
    std::string line;
    bool firstDone = false;
    while (std::getline(lines, line)) {
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        const std::string key = Trim(line.substr(0, colon));
        const std::string value = Trim(line.substr(colon + 1));
        if (key == "processor") {
            // Seeing a second "processor" line ends the first block; from here on only the count
            // changes.
            if (fields.processors > 0) firstDone = true;
            ++fields.processors;
            continue;
        }
        if (firstDone || value.empty()) continue;
        char* end = nullptr;
        const long number = std::strtol(value.c_str(), &end, 10);
        // No leading digits, as in a "model name" text: the line is skipped. Keys are compared
        // whole, so "model name" could not pass for "model" either.
        if (end == value.c_str()) continue;
        if (key == "cpu family")
            fields.family = static_cast<int32_t>(number);
        else if (key == "model")
            fields.model = static_cast<int32_t>(number);
        else if (key == "stepping")
            fields.stepping = static_cast<int32_t>(number);
    }
    return fields;
}

// An unknown machine name gives false and leaves `out` untouched. The i?86 test looks at the
// first, third and fourth characters, so "i386" and "i686" both pass. "arm64" has to be tested
// before the "arm" prefix, which would also match it.
bool GetProcessorArchitecture(uint32_t& out)
{
    const std::string machine = Machine();
    if (machine == "x86_64")
        out = 9;
    else if (machine.size() == 4 && machine[0] == 'i' && machine.substr(2) == "86")
        out = 0;
    else if (machine == "aarch64" || machine == "arm64")
        out = 12;
    else if (machine.rfind("arm", 0) == 0)
        out = 5;
    else
        return false;
    return true;
}

bool GetProcessorLevel(uint32_t& out)
{
    const CpuInfoFields fields = ReadCpuInfo();
    if (fields.family < 0) return false;
    out = static_cast<uint32_t>(fields.family);
    return true;
}

// Model in the high byte, stepping in the low one: model 158 (0x9E) and stepping 10 (0x0A) give
// 0x9E0A. The masks keep a larger number from spilling into the other byte.
bool GetProcessorRevision(uint32_t& out)
{
    const CpuInfoFields fields = ReadCpuInfo();
    if (fields.model < 0 || fields.stepping < 0) return false;
    out = (static_cast<uint32_t>(fields.model & 0xFF) << 8) | static_cast<uint32_t>(fields.stepping & 0xFF);
    return true;
}

// Counts the processors online now; GetNumberOfProcessors counts the configured ones, so the two
// can differ.
bool GetLogicalProcessorCount(uint32_t& out)
{
    const long count = sysconf(_SC_NPROCESSORS_ONLN);
    if (count <= 0) return false;
    out = static_cast<uint32_t>(count);
    return true;
}

namespace System {

// Lines may come in any order, as the sums are done after the last one. The figures are in kB:
// "MemTotal: 16384 kB" gives 16777216 bytes. Without a MemTotal line both outputs stay untouched.
bool ParseMemInfo(const std::string& text, uint64_t& total, uint64_t& available)
{
    uint64_t totalKb = 0;
    uint64_t availableKb = 0;
    uint64_t freeKb = 0;
    bool haveTotal = false;
    bool haveAvailable = false;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string key;
        uint64_t value = 0;
        // Extraction stops at a blank, so the key keeps its colon and the unit after the number is
        // left unread.
        if (!(fields >> key >> value)) continue;
        if (key == "MemTotal:") {
            totalKb = value;
            haveTotal = true;
        } else if (key == "MemAvailable:") {
            availableKb = value;
            haveAvailable = true;
        } else if (key == "MemFree:") {
            freeKb = value;
        }
    }
    if (!haveTotal) return false;
    total = totalKb * 1024;
    // Older kernels write no MemAvailable line; MemFree then stands in, a lower figure because it
    // leaves out reclaimable cache.
    available = (haveAvailable ? availableKb : freeKb) * 1024;
    return true;
}

bool GetPhysicalMemoryTotal(uint64_t& bytes)
{
    uint64_t total = 0;
    uint64_t available = 0;
    if (ReadMemInfo(total, available)) {
        bytes = total;
        return true;
    }
    struct sysinfo info {};
    if (sysinfo(&info) != 0) return false;
    // sysinfo counts in units of mem_unit bytes. The cast comes before the product so that it is
    // computed in 64 bits where unsigned long has 32.
    bytes = static_cast<uint64_t>(info.totalram) * info.mem_unit;
    return true;
}

bool GetPhysicalMemoryAvailable(uint64_t& bytes)
{
    uint64_t total = 0;
    uint64_t available = 0;
    if (ReadMemInfo(total, available)) {
        bytes = available;
        return true;
    }
    struct sysinfo info {};
    if (sysinfo(&info) != 0) return false;
    bytes = static_cast<uint64_t>(info.freeram) * info.mem_unit;
    return true;
}

// Takes what is mapped from the size limit of the address space: a limit of 4 GiB with 1 GiB
// mapped leaves 3 GiB. Fails only when VmSize cannot be read.
bool GetVirtualAddressSpaceAvailable(uint64_t& bytes)
{
    // VmSize of /proc/self/status: what the process has mapped.
    uint64_t mappedKb = 0;
    bool haveMapped = false;
    std::istringstream lines(ReadTextFile("/proc/self/status"));
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string key;
        uint64_t value = 0;
        if ((fields >> key >> value) && key == "VmSize:") {
            mappedKb = value;
            haveMapped = true;
            break;
        }
    }
    if (!haveMapped) return false;
    const uint64_t mapped = mappedKb * 1024;

    // 128 TiB for a 64-bit process, 3 GiB for a 32-bit one, unless a finite RLIMIT_AS replaces it
    // below.
    uint64_t limit = sizeof(void*) == 8 ? (uint64_t{1} << 47) : (uint64_t{3} << 30);
    rlimit addressSpace{};
    if (getrlimit(RLIMIT_AS, &addressSpace) == 0 && addressSpace.rlim_cur != RLIM_INFINITY)
        limit = static_cast<uint64_t>(addressSpace.rlim_cur);
    // The limit can be set below what is already mapped; the unsigned difference would then wrap
    // to a huge number.
    bytes = limit > mapped ? limit - mapped : 0;
    return true;
}

// Reads up to three leading numbers and ignores the rest: "6.8.0-45-generic" gives 6, 8, 0 and
// "6.1-rc3" gives 6, 1, 0. Text that does not start with a number, or is empty, fails.
bool ParseKernelRelease(const std::string& release, OSVersion& out)
{
    unsigned major = 0;
    unsigned minor = 0;
    unsigned build = 0;
    const int read = std::sscanf(release.c_str(), "%u.%u.%u", &major, &minor, &build);
    if (read < 1) return false;
    out.major = major;
    out.minor = read >= 2 ? minor : 0;
    out.build = read >= 3 ? build : 0;
    return true;
}

bool GetOSVersion(OSVersion& out)
{
    utsname names{};
    if (uname(&names) != 0) return false;
    // Filled in a local record first, so a release that does not parse leaves `out` as it was.
    OSVersion version;
    if (!ParseKernelRelease(names.release, version)) return false;
    version.ntFamily = true;
    version.name = names.sysname;
    out = version;
    return true;
}

// "de_AT.UTF-8" gives "de-AT" and "fr" gives "fr". Unlike GetUserLocaleNames it does not turn to
// the system's locale: an unset or plain one is a failure.
bool GetUsersLocale(std::string& out)
{
    const std::string locale = UserLocale();
    if (IsPlainLocale(locale)) return false;
    std::string language;
    std::string country;
    SplitLocale(locale, language, country);
    if (language.empty()) return false;
    out = country.empty() ? language : language + "-" + country;
    return true;
}

LocaleNames LocaleNamesOf(const std::string& locale)
{
    LocaleNames names;
    if (IsPlainLocale(locale)) {
        names.language = "English";
        return names;
    }
    std::string language;
    std::string country;
    SplitLocale(locale, language, country);
    names.language = NameOf(kLanguages, language);
    names.country = NameOf(kCountries, country);
    return names;
}

bool GetSystemLocaleNames(LocaleNames& out)
{
    out = LocaleNamesOf(SystemLocale());
    return true;
}

bool GetUserLocaleNames(LocaleNames& out)
{
    const std::string locale = UserLocale();
    // Only an unset locale falls back to the system's. A user who chose "C" gets "English" even on
    // a German system.
    out = LocaleNamesOf(locale.empty() ? SystemLocale() : locale);
    return true;
}

bool GetFreeBytesAvailibleToUser(uint64_t& bytes, const std::string& path)
{
    struct statvfs disk {};
    if (statvfs(path.empty() ? "." : path.c_str(), &disk) != 0) return false;
    // f_bavail leaves out the blocks reserved for the superuser, and it counts in units of
    // f_frsize, not f_bsize.
    bytes = static_cast<uint64_t>(disk.f_bavail) * disk.f_frsize;
    return true;
}

uint32_t GetNumberOfProcessors()
{
    const long count = sysconf(_SC_NPROCESSORS_CONF);
    return count > 0 ? static_cast<uint32_t>(count) : 1;
}

uint32_t GetProcessorType()
{
    const std::string machine = Machine();
    if (machine == "x86_64") return 8664;
    if (machine == "i686" || machine == "i586") return 586;
    if (machine == "i486") return 486;
    if (machine == "i386") return 386;
    return 0;
}

// The steady clock never runs backwards when the system time is set. Counts are nanoseconds from
// an arbitrary start, so only differences mean anything.
bool QueryPerformanceCounter(int64_t& count)
{
    count = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
                .count();
    return true;
}

bool QueryPerformanceFrequency(int64_t& countsPerSecond)
{
    // Must match the nanosecond unit of QueryPerformanceCounter: a difference of 500000000 counts
    // is half a second.
    countsPerSecond = 1000000000;
    return true;
}

bool ReadTimeStampCounter(uint64_t& ticks)
{
#if defined(__x86_64__) || defined(__i386__)
    ticks = __rdtsc();
    return true;
#else
    (void)ticks;
    return false;
#endif
}

// getrandom may deliver fewer bytes than asked, so the loop continues where the last call stopped.
// An interrupted call is repeated; on any other error the buffer may be partly filled. A length of
// 0 succeeds at once.
bool GetCryptoRandom(void* out, size_t length)
{
    auto* bytes = static_cast<uint8_t*>(out);
    size_t filled = 0;
    while (filled < length) {
        const ssize_t got = getrandom(bytes + filled, length - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        filled += static_cast<size_t>(got);
    }
    return true;
}

} // namespace System

namespace Network {

// Gives the first usable hardware address in the order the system lists its interfaces, as
// "02-1A-00-00-00-5F".
bool GetMacAddress(std::string& out)
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    bool found = false;
    for (const ifaddrs* entry = list; entry && !found; entry = entry->ifa_next) {
        // An interface can be listed without an address, so null is checked before the family is
        // read. AF_PACKET entries are the ones that carry the hardware address, which makes the
        // cast to sockaddr_ll below valid.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_PACKET) continue;
        if (entry->ifa_flags & IFF_LOOPBACK) continue;
        const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
        if (link->sll_halen != 6) continue;
        bool allZero = true;
        for (int i = 0; i < 6; ++i) allZero = allZero && link->sll_addr[i] == 0;
        if (allZero) continue;
        // Six pairs of digits, five dashes and the closing zero: 12 + 5 + 1.
        char text[18];
        std::snprintf(text, sizeof text, "%02X-%02X-%02X-%02X-%02X-%02X", link->sll_addr[0], link->sll_addr[1],
                      link->sll_addr[2], link->sll_addr[3], link->sll_addr[4], link->sll_addr[5]);
        out = text;
        found = true;
    }
    // The loop ends through `found` rather than a return, so the list is freed on both outcomes.
    freeifaddrs(list);
    return found;
}

} // namespace Network

} // namespace Plat
