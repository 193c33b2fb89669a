#include "Engine/Win/AtomicFile.h"

#include "Engine/Win/Process.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Win {

namespace {

// Rounds of "the temporary file was renamed or removed while we waited for
// its lock": each means another writer finished, so this only trips when
// something keeps taking the name away.
constexpr int kMaxLockRounds = 100;

AtomicWriteResult Failed(AtomicWriteStep step, int error)
{
    return AtomicWriteResult{step, error};
}

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Flushes the folder entry of a finished rename. Best effort where the
// folder cannot be opened or the file system does not sync folders; a real
// I/O error is reported.
AtomicWriteResult SyncFolderOf(const std::string& path)
{
    const int folder = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return {};
    int error = 0;
    if (::fsync(folder) != 0 && errno != EINVAL && errno != EROFS && errno != ENOTSUP) error = errno;
    ::close(folder);
    return error ? Failed(AtomicWriteStep::SyncFolder, error) : AtomicWriteResult{};
}

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

std::string AtomicWriteResult::Reason() const
{
    const char* text = "";
    switch (failed) {
    case AtomicWriteStep::None: return {};
    case AtomicWriteStep::Create: text = "cannot create the temporary file"; break;
    case AtomicWriteStep::Write: text = "cannot write the temporary file"; break;
    case AtomicWriteStep::Sync: text = "cannot flush the temporary file to the disk"; break;
    case AtomicWriteStep::Rename: text = "cannot move the temporary file over the target"; break;
    case AtomicWriteStep::SyncFolder: text = "cannot flush the target's folder to the disk"; break;
    }
    return error ? std::string(text) + ": " + ErrorText(error) : std::string(text);
}

AtomicFile::~AtomicFile()
{
    Discard();
}

// Opens (creating when missing) the temporary file and takes its lock. The
// lock belongs to the open file, so after waiting for it the name must
// still lead to the same file: a writer that held it may have renamed it
// over the target or removed it meanwhile. Returns 0 or an errno.
int AtomicFile::OpenLocked()
{
    for (int round = 0; round < kMaxLockRounds; ++round) {
        // No O_TRUNC: the file may be another writer's until we hold the
        // lock. O_NOFOLLOW: never write through a link someone left under
        // our name. O_NONBLOCK: a pipe of that name must not hang the open.
        const int fd = ::open(m_temporaryPath.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666);
        if (fd < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        struct stat opened {};
        const int error = ::fstat(fd, &opened) != 0 ? errno : S_ISREG(opened.st_mode) ? 0 : EEXIST;
        if (error) {
            // EEXIST: something other than a file holds the name (a pipe, say).
            ::close(fd);
            return error;
        }
        int locked = 0;
        do {
            locked = ::flock(fd, LOCK_EX);
        } while (locked != 0 && errno == EINTR);
        // A file system without locks still gets the write, unguarded.
        struct stat named {};
        if (locked != 0 || (::stat(m_temporaryPath.c_str(), &named) == 0 && SameFile(named, opened))) {
            m_fd = fd;
            return ::ftruncate(fd, 0) == 0 ? 0 : errno;
        }
        ::close(fd);
    }
    return EBUSY;
}

bool AtomicFile::Write(const void* data, size_t size)
{
    const char* next = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t put = ::write(m_fd, next, size);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            m_writeError = put < 0 ? errno : EIO;
            return false;
        }
        next += put;
        size -= static_cast<size_t>(put);
    }
    return true;
}

// Removes the temporary file while still holding its lock (so the name is
// ours to remove), then lets go of it.
void AtomicFile::Discard()
{
    if (m_fd < 0) return;
    ::unlink(m_temporaryPath.c_str());
    ::close(m_fd);
    m_fd = -1;
}

// Puts the finished temporary file in the target's place. Without
// `replace` the name must be free: renameat2's no-replace rename, or where
// the file system lacks it a hard link (which fails on an existing name)
// and the removal of the temporary name.
static int PlaceFinished(const std::string& from, const std::string& to, bool replace)
{
    if (replace) return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
    if (::link(from.c_str(), to.c_str()) != 0) return errno;
    ::unlink(from.c_str());
    return 0;
}

AtomicWriteResult WriteAtomically(const std::string& osPath, const std::function<bool(AtomicFile&)>& write,
                                  bool replace)
{
    if (osPath.empty() || osPath.back() == '/') return Failed(AtomicWriteStep::Create, EINVAL);
    // Discards the temporary file on every early return and on an exception
    // from the writer.
    AtomicFile file(osPath + ".tmp");
    if (const int error = file.OpenLocked()) return Failed(AtomicWriteStep::Create, error);
    if (!write(file)) return Failed(AtomicWriteStep::Write, file.m_writeError);
    if (::fsync(file.m_fd) != 0) return Failed(AtomicWriteStep::Sync, errno);
    if (const int error = PlaceFinished(file.m_temporaryPath, osPath, replace))
        return Failed(AtomicWriteStep::Rename, error);
    // Renamed: the name is the target's now; closing lets go of the lock.
    ::close(file.m_fd);
    file.m_fd = -1;
    return SyncFolderOf(osPath);
}

AtomicWriteResult WriteFileAtomically(const std::string& osPath, const std::function<bool(AtomicFile&)>& write)
{
    return WriteAtomically(osPath, write, true);
}

AtomicWriteResult WriteNewFileAtomically(const std::string& osPath, const std::function<bool(AtomicFile&)>& write)
{
    return WriteAtomically(osPath, write, false);
}

AtomicWriteResult WriteFileAtomically(const std::string& osPath, const void* data, size_t size)
{
    return WriteFileAtomically(osPath, [&](AtomicFile& file) { return file.Write(data, size); });
}

FileClaim::~FileClaim()
{
    Release();
}

bool FileClaim::TryClaim(const std::string& osPath)
{
    Release();
    // No O_TRUNC: the file is another claimant's until the lock is ours.
    const int fd = ::open(osPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666);
    if (fd < 0) return false;
    int locked = 0;
    do {
        locked = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

void FileClaim::Release()
{
    if (m_fd < 0) return;
    ::close(m_fd);
    m_fd = -1;
}

AtomicWriteResult MoveFileOver(const std::string& from, const std::string& to)
{
    const int fd = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return Failed(AtomicWriteStep::Create, errno);
    const int synced = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    if (synced) return Failed(AtomicWriteStep::Sync, synced);
    if (::rename(from.c_str(), to.c_str()) != 0) return Failed(AtomicWriteStep::Rename, errno);
    return SyncFolderOf(to);
}

} // namespace Win
