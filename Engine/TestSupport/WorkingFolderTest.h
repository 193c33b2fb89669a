#pragma once
// A working folder of its own for each test: made under the test temp
// folder, entered in SetUp, left and removed in TearDown, with helpers to
// write and read files below it. Fixtures that need more set-up derive and
// call these SetUp/TearDown around their own.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

class WorkingFolderTest : public ::testing::Test {
protected:
    explicit WorkingFolderTest(const char* prefix) : m_prefix(prefix) {}

    void SetUp() override
    {
        namespace stdfs = std::filesystem;
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_previous = stdfs::current_path();
        m_dir = stdfs::path(::testing::TempDir()) /
                (m_prefix + info->test_suite_name() + "_" + info->name() + "_" +
                 std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        stdfs::remove_all(m_dir);
        stdfs::create_directories(m_dir);
        stdfs::current_path(m_dir);
    }

    void TearDown() override
    {
        std::filesystem::current_path(m_previous);
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }

    // Writes a file below the working folder, creating its folders.
    void Write(const std::string& relative, const std::string& text) const
    {
        WriteBytes(relative, std::vector<uint8_t>(text.begin(), text.end()));
    }
    void WriteBytes(const std::string& relative, const std::vector<uint8_t>& bytes) const
    {
        const std::filesystem::path path = m_dir / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    std::string Read(const std::string& relative) const
    {
        std::ifstream in(m_dir / relative, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    bool Exists(const std::string& relative) const { return std::filesystem::exists(m_dir / relative); }
    void MakeFolder(const std::string& relative) const { std::filesystem::create_directories(m_dir / relative); }

    std::filesystem::path m_dir;
    std::filesystem::path m_previous;

private:
    std::string m_prefix;
};
