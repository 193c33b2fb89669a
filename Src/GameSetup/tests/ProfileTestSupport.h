#pragma once
// A fresh working folder per test for the profile, team-colour and campaign
// tests; aliases and string tables are reset afterwards.
#include "Engine/File/FilePath.h"
#include "Engine/Loc/Localizer.h"
#include "Engine/TestSupport/WorkingFolderTest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

class ProfileFolderTest : public WorkingFolderTest {
protected:
    ProfileFolderTest() : WorkingFolderTest("prof") {}

    void SetUp() override
    {
        WorkingFolderTest::SetUp();
        MakeFolder("data");
        FilePath::AddAlias("data", "test data", 150, FilePathHD::Create((m_dir / "data").string().c_str(), 3));
    }

    void TearDown() override
    {
        FilePath::RemoveAllAliases();
        Localizer::ResUnloadAll();
        WorkingFolderTest::TearDown();
    }

    // An uncompressed 32-bit TGA of w x h pixels, every pixel `argb`.
    static std::vector<uint8_t> Tga(uint16_t w, uint16_t h, uint32_t argb)
    {
        std::vector<uint8_t> bytes = {
            0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, uint8_t(w), uint8_t(w >> 8), uint8_t(h), uint8_t(h >> 8), 32, 0};
        for (uint32_t i = 0; i < uint32_t(w) * h; ++i) {
            bytes.push_back(uint8_t(argb));
            bytes.push_back(uint8_t(argb >> 8));
            bytes.push_back(uint8_t(argb >> 16));
            bytes.push_back(uint8_t(argb >> 24));
        }
        return bytes;
    }
};
