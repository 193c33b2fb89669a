/*
 * Tests the machine description that SystemReport builds as a set of texts. The memory format is
 * checked against fixed byte counts. The other fields depend on the machine, so they are checked
 * for their form, or compared with what /proc gives for the kernel version and the total memory.
 */
#include "Src/App/AppSystemReport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <cstdio>
#include <sstream>
#include <string>

namespace {

// Reads to the end of the stream instead of asking for a size, because files under /proc report a
// size of 0. A file that cannot be opened gives an empty text.
std::string ReadFile(const char* path)
{
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

TEST(AppSystemReport, MemoryRoundsPartMegabytesUp)
{
    struct Case {
        uint64_t bytes;
        const char* text;
    };
    // A single byte already counts as a megabyte: 2^30 + 1 bytes are 1024 MB and one byte, which
    // gives 1025.
    const Case kCases[] = {
        {0, "0Mb phys. memory"},
        {1, "1Mb phys. memory"},
        {uint64_t{1} << 20, "1Mb phys. memory"},
        {(uint64_t{1} << 30) + 1, "1025Mb phys. memory"},
        {uint64_t{3} << 29, "1536Mb phys. memory"}, // 1.5 GiB
    };
    for (const Case& c : kCases) EXPECT_EQ(SystemReport::FormatMemory(c.bytes), c.text) << c.bytes;
}

// Filled from this machine: the texts have their forms and agree with what
// /proc says, without depending on the machine's numbers.
TEST(AppSystemReport, FillDescribesThisMachine)
{
    SystemReport& report = SystemReport::Instance();
    report.Fill();

    const std::string& processor = report.Get(SystemReport::Field_Processor);
    int processors = 0;
    int type = -1;
    // sscanf returns the number of values it converted, so 2 means both numbers stood in their
    // places. The type itself is not checked, as it differs between machines.
    ASSERT_EQ(std::sscanf(processor.c_str(), "Nr.Proc:%d, Type:%d, ", &processors, &type), 2) << processor;
    EXPECT_GE(processors, 1);
    for (const char* field : {", Fam:", ", Mdl:", ", St:", ", Fe:", ", OS:", ", Ch:"})
        EXPECT_NE(processor.find(field), std::string::npos) << field << " in " << processor;

    const std::string& speed = report.Get(SystemReport::Field_ProcessorSpeed);
    double mhz = -1.0;
    ASSERT_EQ(std::sscanf(speed.c_str(), "CPUSpeed:%lfMhz", &mhz), 1) << speed;
    // Checked separately, because sscanf has already counted the number when it reaches the unit
    // and would return 1 even with a wrong one.
    EXPECT_EQ(speed.substr(speed.size() - 3), "Mhz");
#if defined(__x86_64__) || defined(__i386__)
    EXPECT_GT(mhz, 10.0); // some megahertz, whatever the machine
#endif

    // The kernel release gives the version.
    const std::string release = ReadFile("/proc/sys/kernel/osrelease");
    // The inner find gives the first dot and the outer one the second. For a release of 6.8.0
    // these are at 1 and 3, and the first three characters, 6.8, remain.
    const std::string majorMinor = release.substr(0, release.find('.', release.find('.') + 1));
    EXPECT_EQ(report.Get(SystemReport::Field_OperatingSystem), "OS NT " + majorMinor);

    const std::string& languages = report.Get(SystemReport::Field_Languages);
    EXPECT_EQ(languages.rfind("Language:", 0), 0u) << languages;
    EXPECT_NE(languages.find(", User Language:"), std::string::npos) << languages;
    EXPECT_NE(languages.find(", User Country:"), std::string::npos) << languages;
    EXPECT_EQ(report.Get(SystemReport::Field_GraphicsCard).rfind("Card: ", 0), 0u);
    int width = -1;
    int height = -1;
    int depth = -1;
    EXPECT_EQ(
        std::sscanf(report.Get(SystemReport::Field_DisplayMode).c_str(), "Mode: %d x %d x %d", &width, &height, &depth),
        3);

    // The memory text follows /proc/meminfo's total.
    std::istringstream meminfo(ReadFile("/proc/meminfo"));
    // The loop reads a name and a number from each line and skips the rest of it, until it meets
    // MemTotal or the text ends.
    std::string key;
    uint64_t kb = 0;
    while (meminfo >> key >> kb && key != "MemTotal:") meminfo.ignore(1 << 10, '\n');
    ASSERT_EQ(key, "MemTotal:");
    // The file gives kilobytes and FormatMemory takes bytes, hence the factor of 1024.
    EXPECT_EQ(report.Get(SystemReport::Field_Memory), SystemReport::FormatMemory(kb * 1024));

    // A second fill (the next device start-up) keeps the measured speed.
    report.Fill();
    EXPECT_EQ(report.Get(SystemReport::Field_ProcessorSpeed), speed);
}

} // namespace
