#include "Engine/TestSupport/TempRegistryFile.h"

#include "Engine/Win/Registry.h"

TempRegistryFile::TempRegistryFile() : m_folder("registry"), m_path(m_folder.File("registry.ini"))
{
    // GetFilePath names the default file when none was set; remember "" then,
    // so the default follows $XDG_CONFIG_HOME again afterwards.
    m_previous = Win::Registry::GetFilePath();
    Win::Registry::SetFilePath("");
    if (Win::Registry::GetFilePath() == m_previous) m_previous.clear();
    Win::Registry::SetFilePath(m_path);
}

TempRegistryFile::~TempRegistryFile()
{
    Win::Registry::SetFilePath(m_previous);
}
