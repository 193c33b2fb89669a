#pragma once
// The registry over a settings file of our own. The file lives at
// $XDG_CONFIG_HOME/gravetide/registry.ini (else ~/.config/gravetide/...),
// one section per key ("[HKLM\SOFTWARE\...]", "[HKCU\Software\...]"), one
// value per line: "name=sz:text" or "name=dword:123". Key and value names
// compare without regard to case, as the registry's do.
#include <chrono>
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

// Change watch for callers that cache what they read (asked every frame):
// a number that moves on whenever the file may have changed. Writes and path
// changes through this interface move it at once; a change by another
// process (path, identity, size or times of the file differ) is noticed at
// the first call at least kFileLookInterval after the file was last looked
// at, so the file is looked at no more than that often.
constexpr std::chrono::milliseconds kFileLookInterval{100};
uint64_t FileGeneration();
// Tests set the clock of the change watch; null restores the steady clock.
using WatchClock = std::chrono::steady_clock::time_point (*)();
void SetWatchClock(WatchClock clock);

} // namespace Win::Registry
