/*
 * Checks the system queries in two ways. The parsers of processor, memory, kernel and locale text
 * get fixed strings, so their results can be compared exactly on any machine. The queries that ask
 * the running machine are held only to loose bounds and to relations between their answers, such
 * as available memory not exceeding the total.
 */
#include "Engine/Plat/System.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace {

TEST(PlatSystem, ParsesCpuInfoOfTheFirstProcessor)
{
    // The second processor carries other numbers on purpose: family, model and stepping must stay
    // those of the first block (6, 158, 10), while both "processor" lines are counted.
    const std::string text = "processor\t: 0\n"
                             "vendor_id\t: GenuineIntel\n"
                             "cpu family\t: 6\n"
                             "model\t\t: 158\n"
                             "model name\t: Intel(R) Core(TM) i7 CPU @ 3.60GHz\n"
                             "stepping\t: 10\n"
                             "\n"
                             "processor\t: 1\n"
                             "cpu family\t: 99\n"
                             "model\t\t: 1\n"
                             "stepping\t: 2\n";
    const Plat::CpuInfoFields fields = Plat::ParseCpuInfo(text);
    EXPECT_EQ(fields.family, 6);
    EXPECT_EQ(fields.model, 158); // "model name" is not the model
    EXPECT_EQ(fields.stepping, 10);
    EXPECT_EQ(fields.processors, 2);

    const Plat::CpuInfoFields arm = Plat::ParseCpuInfo("processor : 0\nBogoMIPS : 50.00\nCPU architecture: 8\n");
    // A field the text does not have reads -1, so it can be told from a real zero.
    EXPECT_EQ(arm.family, -1);
    EXPECT_EQ(arm.processors, 1);
}

TEST(PlatSystem, ParsesMemInfoAndKernelRelease)
{
    uint64_t total = 0;
    uint64_t available = 0;
    ASSERT_TRUE(
        Plat::System::ParseMemInfo("MemTotal: 2048 kB\nMemFree: 512 kB\nMemAvailable: 1024 kB\n", total, available));
    // The text counts in kB and the results are bytes: 2048 kB become 2097152.
    EXPECT_EQ(total, 2048u * 1024);
    EXPECT_EQ(available, 1024u * 1024);
    ASSERT_TRUE(Plat::System::ParseMemInfo("MemTotal: 2048 kB\nMemFree: 512 kB\n", total, available));
    EXPECT_EQ(available, 512u * 1024); // older kernels: free memory
    // Without a MemTotal line there is no answer at all.
    EXPECT_FALSE(Plat::System::ParseMemInfo("SwapTotal: 1 kB\n", total, available));

    struct Case {
        const char* release;
        bool ok;
        uint32_t major, minor, build;
    };
    const Case kCases[] = {
        {"6.1.0-18-amd64", true, 6, 1, 0},
        {"5.15.153.1-microsoft-standard-WSL2", true, 5, 15, 153},
        {"4", true, 4, 0, 0},
        {"unknown", false, 0, 0, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.release);
        Plat::System::OSVersion v;
        ASSERT_EQ(Plat::System::ParseKernelRelease(c.release, v), c.ok);
        // After a failed parse the fields are not looked at.
        if (!c.ok) continue;
        EXPECT_EQ(v.major, c.major);
        EXPECT_EQ(v.minor, c.minor);
        EXPECT_EQ(v.build, c.build);
    }
}

TEST(PlatSystem, LocaleNames)
{
    struct Case {
        const char* locale;
        const char* language;
        const char* country;
    };
    // The encoding after the dot and the modifier after the "@" play no part. "C" counts as
    // English without a country, and codes that are not known come back as they are, "xx" and
    // "YY".
    const Case kCases[] = {
        {"en_US.UTF-8", "English", "United States"},
        {"de_AT.UTF-8@euro", "German", "Austria"},
        {"pt_BR", "Portuguese", "Brazil"},
        {"C", "English", ""},
        {"C.UTF-8", "English", ""},
        {"xx_YY", "xx", "YY"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.locale);
        const Plat::System::LocaleNames names = Plat::System::LocaleNamesOf(c.locale);
        EXPECT_EQ(names.language, c.language);
        EXPECT_EQ(names.country, c.country);
    }
}

// What this machine answers; robust to the machine.
TEST(PlatSystem, QueriesOfThisMachine)
{
    uint32_t count = 0;
    ASSERT_TRUE(Plat::GetLogicalProcessorCount(count));
    EXPECT_GE(count, 1u);
    uint64_t total = 0;
    uint64_t available = 0;
    ASSERT_TRUE(Plat::System::GetPhysicalMemoryTotal(total));
    ASSERT_TRUE(Plat::System::GetPhysicalMemoryAvailable(available));
    EXPECT_GT(total, 0u);
    EXPECT_LE(available, total);
    uint64_t virtualSpace = 0;
    EXPECT_TRUE(Plat::System::GetVirtualAddressSpaceAvailable(virtualSpace));
    EXPECT_GT(virtualSpace, 0u);
    uint64_t disk = 0;
    EXPECT_TRUE(Plat::System::GetFreeBytesAvailibleToUser(disk));
    Plat::System::OSVersion os;
    ASSERT_TRUE(Plat::System::GetOSVersion(os));
    EXPECT_GE(os.major, 2u);
    EXPECT_FALSE(os.name.empty());

    std::string mac;
    // A machine may have no address to give, so a false answer is accepted and only a given
    // address is checked.
    if (Plat::Network::GetMacAddress(mac)) {
        // Six pairs of hex digits and five dashes make 17 characters, with the dashes at indexes
        // 2, 5, 8, 11 and 14.
        ASSERT_EQ(mac.size(), 17u) << mac;
        for (size_t i = 0; i < mac.size(); ++i) {
            if (i % 3 == 2) {
                EXPECT_EQ(mac[i], '-') << mac;
            } else {
                // The casts matter because the cctype functions are undefined for negative char
                // values. Digits and capital letters pass, small letters do not.
                EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(mac[i])) &&
                            !std::islower(static_cast<unsigned char>(mac[i])))
                    << mac;
            }
        }
    }

    int64_t a = 0;
    int64_t b = 0;
    int64_t frequency = 0;
    ASSERT_TRUE(Plat::System::QueryPerformanceCounter(a));
    ASSERT_TRUE(Plat::System::QueryPerformanceCounter(b));
    ASSERT_TRUE(Plat::System::QueryPerformanceFrequency(frequency));
    // Two readings in a row may fall on the same tick, so equal is allowed.
    EXPECT_GE(b, a);
    EXPECT_GT(frequency, 0);
}

} // namespace
