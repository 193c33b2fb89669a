#pragma once
// A file the player would miss (the settings file, a profile's
// configuration) that is there but no longer reads is never written over:
// before a fresh file takes its name, the damaged one is renamed beside it,
// so that whatever it still holds can be looked at or mended by hand.
//
// Main thread only.
#include <cstddef>
#include <string>

// How many kept copies of one file may pile up (the first is
// "<name>.damaged", then "<name>.damaged.2" up to this number).
inline constexpr size_t kMaxDamagedCopies = 100;

// Renames the file at the operating-system path `osPath` to the first free
// name of "<osPath>.damaged", "<osPath>.damaged.2", "<osPath>.damaged.3"...
// A copy kept earlier is never replaced, not even by another process that
// keeps a copy at the same moment. Logs one line naming both files and
// answers the new path. Answers "" when the file could not be renamed (no
// free name, a folder we may not change): it is then still where it was
// and the caller must not write over it. The failure is logged too.
std::string KeepDamagedFileAside(const std::string& osPath);
