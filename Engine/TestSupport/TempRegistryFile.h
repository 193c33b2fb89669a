#pragma once
// A registry of the test's own: while it lives, the registry stand-in
// (Engine/Win/Registry) reads and writes a settings file in a fresh
// TempFolder (missing at first, so the registry starts empty) instead of the
// user's $XDG_CONFIG_HOME/gravetide/registry.ini. Afterwards the registry
// goes back to the file it used before.
#include "Engine/TestSupport/TempFolder.h"

#include <gtest/gtest.h>

#include <string>

class TempRegistryFile {
public:
    TempRegistryFile();
    ~TempRegistryFile();
    TempRegistryFile(const TempRegistryFile&) = delete;
    TempRegistryFile& operator=(const TempRegistryFile&) = delete;

    const std::string& Path() const { return m_path; }

private:
    TempFolder m_folder;
    std::string m_path;
    std::string m_previous; // "" when the registry used its default file
};

// The fixture form, for test suites whose every test uses the registry.
class RegistryFileTest : public ::testing::Test {
protected:
    TempRegistryFile m_registry;
};
