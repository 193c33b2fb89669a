#pragma once
// The registry over a settings file of our own. The file lives at
// $XDG_CONFIG_HOME/gravetide/registry.ini (else ~/.config/gravetide/...),
// one section per key ("[HKLM\SOFTWARE\...]", "[HKCU\Software\...]"), one
// value per line: "name=sz:text" or "name=dword:123". Key and value names
// compare without regard to case, as the registry's do.
#include <cstdint>
#include <string>

namespace Win::Registry {

enum class Root { LocalMachine, CurrentUser };

// Tests point the registry at a file of their own.
void SetFilePath(const std::string& path);
std::string GetFilePath();

bool KeyExists(Root root, const std::string& key);
// False when the key or value is missing or has another type.
bool GetString(Root root, const std::string& key, const std::string& name, std::string& out);
bool GetDword(Root root, const std::string& key, const std::string& name, uint32_t& out);
// Writes the whole file anew through a temporary file; false when it could
// not be written (the old file is then left as it was).
bool SetString(Root root, const std::string& key, const std::string& name, const std::string& value);
bool SetDword(Root root, const std::string& key, const std::string& name, uint32_t value);

} // namespace Win::Registry
