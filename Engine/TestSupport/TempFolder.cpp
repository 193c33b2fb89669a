#include "Engine/TestSupport/TempFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <system_error>

namespace {

// The running test's "Suite.Name" with anything but letters, digits and '_'
// made '_' (parameterised names hold '/'), cut short: paths stay readable
// and well below the lengths Windows-minded code checks.
std::string TestNameForPath()
{
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    if (!info) return "";
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!plain) c = '_';
    }
    constexpr size_t kMaxName = 40;
    return "_" + name.substr(0, kMaxName);
}

} // namespace

TempFolder::TempFolder(const std::string& prefix)
{
    namespace stdfs = std::filesystem;
    // One count for the whole program: the process id tells programs apart,
    // the count the folders of one program (tests may make several).
    static std::atomic<uint32_t> s_counter{0};
    const stdfs::path base = ::testing::TempDir();
    const std::string stem = "gravetide_" + prefix + "_" + std::to_string(::getpid()) + "_";
    const std::string test = TestNameForPath();
    stdfs::create_directories(base);
    // create_directory is false when the name is taken (left by a crashed
    // run whose process id came round again): take the next number.
    for (;;) {
        m_path = base / (stem + std::to_string(s_counter++) + test);
        if (stdfs::create_directory(m_path)) break;
    }
}

TempFolder::~TempFolder()
{
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

void TempFolder::Write(const std::string& relative, const std::string& text) const
{
    const std::filesystem::path path = m_path / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

void TempFolder::WriteBytes(const std::string& relative, const std::vector<uint8_t>& bytes) const
{
    const std::filesystem::path path = m_path / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::string TempFolder::Read(const std::string& relative) const
{
    std::ifstream in(m_path / relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool TempFolder::Exists(const std::string& relative) const
{
    return std::filesystem::exists(m_path / relative);
}

void TempFolder::MakeFolder(const std::string& relative) const
{
    std::filesystem::create_directories(m_path / relative);
}

TempWorkingFolder::TempWorkingFolder(const std::string& prefix)
    : TempFolder(prefix), m_previous(std::filesystem::current_path())
{
    std::filesystem::current_path(Path());
}

TempWorkingFolder::~TempWorkingFolder()
{
    std::error_code ignored;
    std::filesystem::current_path(m_previous, ignored);
}
