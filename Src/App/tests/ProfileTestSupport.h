/*
 * Gives a test a directory of its own on disk, which becomes both the process's current directory
 * and the root of the "data" alias. SetUp builds it, TearDown undoes it, and the file helpers take
 * paths relative to it. The current directory and the aliases are shared by the whole process, so
 * such tests cannot overlap within one process.
 */
#pragma once
// A fresh working folder per test for the profile, team-colour and campaign
// tests; aliases and string tables are reset afterwards.
#include "Engine/File/FilePath.h"
#include "Engine/Loc/Localizer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

class ProfileFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        namespace stdfs = std::filesystem;
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_previous = stdfs::current_path();
        // The clock ticks keep a repeated run of the same test from meeting an earlier run's
        // leftovers.
        m_dir = stdfs::path(::testing::TempDir()) /
                (std::string("prof_") + info->test_suite_name() + "_" + info->name() + "_" +
                 std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        stdfs::remove_all(m_dir);
        stdfs::create_directories(m_dir / "data");
        stdfs::current_path(m_dir);
        FilePath::AddAlias("data", "test data", 150, FilePathHD::Create((m_dir / "data").string().c_str(), 3));
    }

    void TearDown() override
    {
        FilePath::RemoveAllAliases();
        Localizer::ResUnloadAll();
        // Step out before deleting: some platforms refuse to remove the current directory, and the
        // next test starts from here.
        std::filesystem::current_path(m_previous);
        // With an error code the removal does not throw, so a leftover folder cannot fail the
        // test.
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }

    // Missing parent folders are made and an existing file is replaced; binary mode keeps line
    // ends as given.
    void Write(const std::string& relative, const std::string& text) const
    {
        const std::filesystem::path path = m_dir / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary);
        out << text;
    }
    void WriteBytes(const std::string& relative, const std::vector<uint8_t>& bytes) const
    {
        const std::filesystem::path path = m_dir / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // A missing file also reads as an empty string; Exists tells the two apart.
    std::string Read(const std::string& relative) const
    {
        std::ifstream in(m_dir / relative, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    bool Exists(const std::string& relative) const { return std::filesystem::exists(m_dir / relative); }

    // An uncompressed 32-bit TGA of w x h pixels, every pixel `argb`.
    static std::vector<uint8_t> Tga(uint16_t w, uint16_t h, uint32_t argb)
    {
        // The 18-byte header stores sizes low byte first: a width of 300 becomes 44, 1.
        std::vector<uint8_t> bytes = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, uint8_t(w), uint8_t(w >> 8),
                                      uint8_t(h), uint8_t(h >> 8), 32, 0};
        for (uint32_t i = 0; i < uint32_t(w) * h; ++i) {
            // Pixels go out as blue, green, red, alpha: 0xFF961414 becomes 14 14 96 FF.
            bytes.push_back(uint8_t(argb));
            bytes.push_back(uint8_t(argb >> 8));
            bytes.push_back(uint8_t(argb >> 16));
            bytes.push_back(uint8_t(argb >> 24));
        }
        return bytes;
    }

    std::filesystem::path m_dir;
    std::filesystem::path m_previous;
};
