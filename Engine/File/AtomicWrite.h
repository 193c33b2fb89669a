#pragma once
// Saving a file the player would miss (a profile, a saved game, a replay, a
// settings file): written whole under "<target>.tmp" beside the target,
// flushed to the disk, then renamed over the target, so that a failure at
// any point leaves the old file as it was and no temporary file behind.
// This is the file library's face of the one implementation in
// Engine/Win/AtomicFile.h (see there for the steps, the locking of two
// writers of one target and what each failed step means); use it for every
// such save instead of writing and renaming by hand.
//
// The writer gets a byte stream over the temporary file. It may seek back
// and patch what it wrote (chunk sizes); it returns false, or throws, to
// give up. Its exception passes on after the temporary file is removed.
#include "Engine/Win/AtomicFile.h"

#include <cstddef>
#include <functional>
#include <string>

class ByteStream;

namespace AtomicWrite {

using Result = Win::AtomicWriteResult;
using Step = Win::AtomicWriteStep;
using StreamWriter = std::function<bool(ByteStream&)>;

// An aliased ("Data:Save/x.sav") or operating-system path, resolved as
// FilePath::OpenStream resolves a write: the first writable source of the
// alias, an existing file matched without regard to case, missing folders
// made. Logs and tells the file-access listeners what OpenStream would for
// opening "<path>.tmp" (e.g. "FILE -- Unable to open '<path>.tmp' for
// writing" when the temporary file cannot be made in an aliased folder).
Result WriteFile(const char* path, const StreamWriter& write);
Result WriteFile(const char* path, const void* data, size_t size);
// The same for a file that must not exist yet (a new replay under a fresh
// name): never written over another file, even one made meanwhile by
// another process; a taken name fails at the Rename step with EEXIST and
// leaves that file as it was (Win::WriteNewFileAtomically).
Result WriteNewFile(const char* path, const StreamWriter& write);

// An operating-system path taken exactly as it is: no alias, no case-blind
// match, no folders made, no log line.
Result WriteOSFile(const std::string& osPath, const StreamWriter& write);
Result WriteOSFile(const std::string& osPath, const void* data, size_t size);

} // namespace AtomicWrite
