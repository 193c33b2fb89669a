#pragma once
// A working folder of its own for each mod-manager test: the test moves
// into it, writes module files and mod folders there, and everything the
// mod manager touched (the singleton, aliases, string tables, blueprints,
// the configuration) is reset afterwards.
#include "Engine/Debug/Debug.h"
#include "Engine/File/FilePath.h"
#include "Engine/Loc/Localizer.h"
#include "Engine/Sim/EntityBlueprintFactory.h"
#include "Src/App/AppConfig.h"
#include "Src/App/ModInterface.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

class ModTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        namespace stdfs = std::filesystem;
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_previous = stdfs::current_path();
        m_dir = stdfs::path(::testing::TempDir()) /
                (std::string("mod_") + info->test_suite_name() + "_" + info->name() + "_" +
                 std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        stdfs::remove_all(m_dir);
        stdfs::create_directories(m_dir);
        stdfs::current_path(m_dir);
    }

    void TearDown() override
    {
        ModInterface::Destroy();
        ModInterface::SetArchiveService(nullptr);
        UnloadConfigFiles();
        FilePath::RemoveAllAliases();
        Localizer::ResUnloadAll();
        EntityBlueprintFactory::Instance()->Clear();
        std::filesystem::current_path(m_previous);
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }

    // Writes a file below the working folder, creating its folders.
    void Write(const std::string& relative, const std::string& text) const
    {
        const std::filesystem::path path = m_dir / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary);
        out << text;
    }
    std::string Read(const std::string& relative) const
    {
        std::ifstream in(m_dir / relative, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    void MakeFolder(const std::string& relative) const { std::filesystem::create_directories(m_dir / relative); }

    // A module file with every required key; `extra` lines are appended.
    static std::string ModuleText(const std::string& dll, const std::string& folder, const std::string& extra = "",
                                  const std::string& uiName = "Plain Name", int playable = 1)
    {
        return "UIName=" + uiName + "\nDescription=A test mod\nDllName=" + dll +
               "\nPlayable=" + std::to_string(playable) + "\nModFolder=" + folder + "\nModVersion=2.5\n" + extra;
    }

    // Copies the bundled data (ini files, the "zubr" module file and its
    // folder) into the working folder.
    void InstallBundledData() const
    {
        namespace stdfs = std::filesystem;
        const stdfs::path data = GRAVETIDE_DATA_DIR;
        stdfs::copy(data, m_dir, stdfs::copy_options::recursive | stdfs::copy_options::overwrite_existing);
    }

    std::filesystem::path m_dir;
    std::filesystem::path m_previous;
};
