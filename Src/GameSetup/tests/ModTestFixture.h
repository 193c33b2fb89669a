#pragma once
// A working folder of its own for each mod-manager test: the test moves
// into it, writes module files and mod folders there, and everything the
// mod manager touched (the singleton, aliases, string tables, blueprints,
// the configuration) is reset afterwards.
#include "Engine/Debug/Debug.h"
#include "Engine/File/FilePath.h"
#include "Engine/Loc/Localizer.h"
#include "Engine/Sim/EntityBlueprintFactory.h"
#include "Src/GameSetup/AppConfig.h"
#include "Src/GameSetup/ModInterface.h"
#include "Engine/TestSupport/WorkingFolderTest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

class ModTest : public WorkingFolderTest {
protected:
    ModTest() : WorkingFolderTest("mod") {}

    void TearDown() override
    {
        ModInterface::Destroy();
        ModInterface::SetArchiveService(nullptr);
        UnloadConfigFiles();
        FilePath::RemoveAllAliases();
        Localizer::ResUnloadAll();
        EntityBlueprintFactory::Instance()->Clear();
        WorkingFolderTest::TearDown();
    }

    // A module file with every required key; `extra` lines are appended.
    static std::string ModuleText(const std::string& dll, const std::string& folder, const std::string& extra = "",
                                  const std::string& uiName = "Plain Name", int playable = 1)
    {
        return "UIName=" + uiName + "\nDescription=A test mod\nDllName=" + dll +
               "\nPlayable=" + std::to_string(playable) + "\nModFolder=" + folder + "\nModVersion=2.5\n" + extra;
    }

#if defined(GRAVETIDE_DATA_DIR)
    // Copies the bundled data (ini files, the "zubr" module file and its
    // folder) into the working folder.
    void InstallBundledData() const
    {
        namespace stdfs = std::filesystem;
        const stdfs::path data = GRAVETIDE_DATA_DIR;
        stdfs::copy(data, m_dir, stdfs::copy_options::recursive | stdfs::copy_options::overwrite_existing);
    }
#endif
};
