#pragma once
// Replacing a file whole, so that a failed save never destroys what was
// there: the new content goes to "<target>.tmp" in the target's own folder
// (a rename within one file system is atomic), is flushed to the disk
// (fsync), and only then renamed over the target; the folder is flushed
// last so the rename itself survives a power cut. The target is always
// either the old file or the complete new one. A failure before the rename
// removes the temporary file and leaves the target as it was.
//
// Every file the player would miss is written through here: the registry in
// this library, and everything above the file library through its
// AtomicWrite (Engine/File/AtomicWrite.h), which adds aliased paths and
// byte streams. This is the only implementation; it lives in the lowest
// library so that the registry, which may not use the file library, shares
// it.
//
// Two writers of one target (threads or processes) never mix their bytes:
// the temporary file is locked (flock) from its creation to its rename, and
// a writer that finds it locked waits, then starts again on a fresh
// temporary file. A temporary file left behind by a crash is emptied and
// reused. Last rename wins.
//
// Reports by result and never logs (the lowest library). Callable from any
// thread.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace Win {

// The step at which a replacement stopped.
enum class AtomicWriteStep : uint8_t {
    None,       // done: the target holds the new content
    Create,     // the temporary file could not be made (folder missing or not writable, a folder in its way)
    Write,      // the writer reported failure, or a write failed (a full disk)
    Sync,       // the temporary file could not be flushed to the disk
    Rename,     // the temporary file could not take the target's place (a folder of that name, say)
    SyncFolder, // the target already holds the new content, but its folder could not be flushed
};

struct AtomicWriteResult {
    AtomicWriteStep failed = AtomicWriteStep::None;
    int error = 0; // errno of the call that failed; 0 when the writer itself said no

    bool Ok() const { return failed == AtomicWriteStep::None; }
    explicit operator bool() const { return Ok(); }
    // "cannot write the temporary file: No space left on device"; "" when Ok.
    std::string Reason() const;
};

// The temporary file while the writer fills it. Created empty; the writer
// writes from the start.
class AtomicFile {
public:
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Writes every byte or returns false (the error is kept for the result).
    bool Write(const void* data, size_t size);
    // The open descriptor (write-only, locked): the file library wraps a
    // duplicate of it in a stream. Do not close it.
    int Descriptor() const { return m_fd; }
    const std::string& TemporaryPath() const { return m_temporaryPath; }

private:
    friend AtomicWriteResult WriteAtomically(const std::string&, const std::function<bool(AtomicFile&)>&, bool);
    explicit AtomicFile(std::string temporaryPath) : m_temporaryPath(std::move(temporaryPath)) {}
    ~AtomicFile();
    int OpenLocked();
    void Discard();

    std::string m_temporaryPath;
    int m_fd = -1;
    int m_writeError = 0;
};

// Replaces the file at the operating-system path `osPath` (taken as it is:
// no folders are made) by what `write` writes; `write` returns false to
// give up. An exception from `write` removes the temporary file and passes
// on.
AtomicWriteResult WriteFileAtomically(const std::string& osPath, const std::function<bool(AtomicFile&)>& write);
AtomicWriteResult WriteFileAtomically(const std::string& osPath, const void* data, size_t size);

// The same, for a file that must not exist yet: the finished file takes the
// name only when nothing holds it (a rename that refuses to replace), so of
// two writers racing for one new name exactly one wins and nothing is ever
// written over. When the name is taken the step is Rename with EEXIST and
// the existing file stays as it was.
AtomicWriteResult WriteNewFileAtomically(const std::string& osPath, const std::function<bool(AtomicFile&)>& write);

// A claim on a file name among the processes of this machine: the file is
// opened (made empty when missing, never emptied otherwise) and locked
// (flock) without waiting. The claim holds until Release or destruction;
// the system lets go of it when the process ends, however it ends, so a
// crash never leaves a name claimed. Two claims in one process exclude each
// other too.
class FileClaim {
public:
    FileClaim() = default;
    ~FileClaim();
    FileClaim(const FileClaim&) = delete;
    FileClaim& operator=(const FileClaim&) = delete;

    // False when another claim holds the name or the file cannot be opened
    // (a folder missing or not writable); a claim already held is released
    // first.
    bool TryClaim(const std::string& osPath);
    void Release();
    bool IsHeld() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// Moves a finished file `from` over `to` with the same care: `from` is
// flushed to the disk first and the folder of `to` after. Both should lie in
// one folder. A failed move leaves both files as they were; the step is
// Create when `from` cannot be opened.
AtomicWriteResult MoveFileOver(const std::string& from, const std::string& to);

} // namespace Win
