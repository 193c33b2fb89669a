#pragma once
// A working folder of its own for each test: a TempFolder made with the
// fixture, entered in SetUp and left in TearDown, removed when the fixture
// goes (after the derived fixture's members, so what they close is still
// there to close). Fixtures that need more set-up derive and call these
// SetUp/TearDown around their own; tests that must keep the current folder
// hold a TempFolder instead.
#include "Engine/TestSupport/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

class WorkingFolderTest : public ::testing::Test {
protected:
    explicit WorkingFolderTest(const char* prefix = "work") : m_folder(prefix), m_dir(m_folder.Path()) {}

    void SetUp() override
    {
        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(m_dir);
    }
    void TearDown() override
    {
        if (!m_previous.empty()) std::filesystem::current_path(m_previous);
    }

    // Below the working folder; see TempFolder.
    void Write(const std::string& relative, const std::string& text) const { m_folder.Write(relative, text); }
    void WriteBytes(const std::string& relative, const std::vector<uint8_t>& bytes) const
    {
        m_folder.WriteBytes(relative, bytes);
    }
    std::string Read(const std::string& relative) const { return m_folder.Read(relative); }
    bool Exists(const std::string& relative) const { return m_folder.Exists(relative); }
    void MakeFolder(const std::string& relative) const { m_folder.MakeFolder(relative); }

    TempFolder m_folder;
    const std::filesystem::path m_dir; // m_folder.Path()
    std::filesystem::path m_previous;
};
