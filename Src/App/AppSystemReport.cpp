#include "Src/App/AppSystemReport.h"

#include "Cross/Vantix/Common/Vantix.h"
#include "Engine/MathBox/MathBox.h"
#include "Engine/Plat/System.h"
#include "Engine/Win/Format.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

// The speed is the time-stamp counter's advance over this share of a second
// of the performance counter. Both counters are read back to back at each
// end, so the error is the gap between two reads (well under a microsecond)
// over the interval: 20 ms give the megahertz figure to a few parts in a
// hundred thousand, and the start-up does not wait a whole second for it.
constexpr int64_t kSpeedIntervalDivisor = 50;

// A performance counter that stops advancing (a clock a test froze) must
// not hang the start-up: the wait gives up after this many polls.
constexpr int kMaxSpeedPolls = 500;

// The texts of the locale queries are read into buffers of this size.
constexpr size_t kLocaleTextMax = 2047;

std::string Cut(const std::string& text)
{
    return text.size() > kLocaleTextMax ? text.substr(0, kLocaleTextMax) : text;
}

} // namespace

SystemReport& SystemReport::Instance()
{
    static SystemReport report;
    return report;
}

std::string SystemReport::FormatMemory(uint64_t bytes)
{
    const uint64_t megabytes = (bytes + 0xFFFFF) >> 20;
    return Win::Format("%dMb phys. memory", static_cast<int>(megabytes));
}

void SystemReport::Fill()
{
    CpuIdInfo cpu;
    _cpuid(&cpu);
    m_texts[Field_Processor] = Win::Format(
        "Nr.Proc:%d, Type:%d, %s, %s, Fam:%d, Mdl:%d, St:%d, Fe:%d, OS:%d, Ch:%d",
        static_cast<int>(Plat::System::GetNumberOfProcessors()), static_cast<int>(Plat::System::GetProcessorType()),
        cpu.vendor, cpu.modelName, cpu.family, cpu.model, cpu.stepping, cpu.feature, cpu.osSupport, cpu.checks);

    if (m_cpuSpeed < 0.0) m_cpuSpeed = MeasureCpuSpeed();
    m_texts[Field_ProcessorSpeed] = Win::Format("CPUSpeed:%.1fMhz", m_cpuSpeed);

    Plat::System::OSVersion os;
    Plat::System::GetOSVersion(os);
    m_texts[Field_OperatingSystem] =
        Win::Format("OS %s %d.%d", os.ntFamily ? "NT" : "Win", static_cast<int>(os.major), static_cast<int>(os.minor));

    Plat::System::LocaleNames system;
    Plat::System::LocaleNames user;
    Plat::System::GetSystemLocaleNames(system);
    Plat::System::GetUserLocaleNames(user);
    m_texts[Field_Languages] =
        Win::Format("Language:%s, Country:%s, User Language:%s, User Country:%s", Cut(system.language).c_str(),
                    Cut(system.country).c_str(), Cut(user.language).c_str(), Cut(user.country).c_str());

    const vx::DriverDesc* driver = vxGetDriverInfo();
    m_texts[Field_GraphicsCard] =
        Win::Format("Card: %s, %s, %s", driver ? driver->description.c_str() : "", driver ? driver->name.c_str() : "",
                    driver ? driver->libraryPath.c_str() : "");

    const vx::DisplayMode* mode = vxGetMode();
    m_texts[Field_DisplayMode] = Win::Format("Mode: %d x %d x %d", mode ? mode->width : 0, mode ? mode->height : 0,
                                             mode ? static_cast<int>(mode->bitsPerPixel) : 0);

    uint64_t memory = 0;
    Plat::System::GetPhysicalMemoryTotal(memory);
    m_texts[Field_Memory] = FormatMemory(memory);
}

double MeasureCpuSpeed()
{
    int64_t start = 0;
    int64_t frequency = 0;
    uint64_t ticksStart = 0;
    if (!Plat::System::QueryPerformanceCounter(start) || !Plat::System::ReadTimeStampCounter(ticksStart) ||
        !Plat::System::QueryPerformanceFrequency(frequency) || frequency <= 0)
        return 0.0;
    const int64_t interval = std::max<int64_t>(frequency / kSpeedIntervalDivisor, 1);
    int64_t now = start;
    for (int poll = 0; now - start < interval; ++poll) {
        if (poll == kMaxSpeedPolls) return 0.0;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (!Plat::System::QueryPerformanceCounter(now)) return 0.0;
    }
    uint64_t ticksEnd = 0;
    if (!Plat::System::ReadTimeStampCounter(ticksEnd)) return 0.0;
    const double seconds = static_cast<double>(now - start) / static_cast<double>(frequency);
    return static_cast<double>(ticksEnd - ticksStart) / seconds / 1000000.0;
}
