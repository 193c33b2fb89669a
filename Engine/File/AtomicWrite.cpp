#include "Engine/File/AtomicWrite.h"

#include "Engine/Debug/Debug.h"
#include "Engine/File/FilePath.h"
#include "Engine/File/FilePathInternal.h"
#include "Engine/File/FileStream.h"

#include <fcntl.h>

#include <cerrno>

using namespace FilePathInternal;

namespace AtomicWrite {

namespace {

// Runs the writer on a stream over a duplicate of the temporary file's
// descriptor (the original stays with the atomic file, which syncs and
// renames it) and pushes the stream's buffer out before the sync. An empty
// name makes the stream report the temporary file's path. `writeError` gets
// the errno of a write of the stream that failed (a full disk), so that the
// result can say why.
bool WriteThroughStream(Win::AtomicFile& file, const std::string& name, const StreamWriter& write, int& writeError)
{
    std::unique_ptr<FileStream> stream = FileStream::FromDescriptor(::fcntl(file.Descriptor(), F_DUPFD_CLOEXEC, 0),
                                                                    FileStream::Mode_Write, file.TemporaryPath(), name);
    if (!stream) {
        writeError = errno;
        return false;
    }
    const bool written = write(*stream) && stream->Flush();
    if (!written) writeError = stream->GetWriteErrno();
    return written;
}

Result Failed(Step step, int error)
{
    return Result{step, error};
}

// The writer's own "no" carries no errno: a stream write that failed under
// it does.
Result WithWriteError(Result result, int writeError)
{
    if (result.failed == Step::Write && result.error == 0) result.error = writeError;
    return result;
}

} // namespace

namespace {

Result WriteAliased(const char* path, const StreamWriter& write, bool replace)
{
    if (!path || !*path) return Failed(Step::Create, EINVAL);
    WriteTarget target;
    const WriteTargetFound found = FindWriteTarget(path, target);
    if (found == WriteTargetFound::InvalidPath) return Failed(Step::Create, EINVAL);
    // What the stream and the listeners call the temporary file: the path
    // asked with ".tmp" added, as OpenStream would have named it.
    const std::string temporaryName = std::string(path) + ".tmp";
    const bool aliased = !target.alias.empty();
    Result result = Failed(Step::Create, ENOENT);
    if (found == WriteTargetFound::Yes) {
        int writeError = 0;
        const auto writer = [&](Win::AtomicFile& file) {
            NotifyFileAccess(target.alias.c_str(), target.source.c_str(), temporaryName.c_str(), FilePath::Mode_Write,
                             true);
            return WriteThroughStream(file, temporaryName, write, writeError);
        };
        result = WithWriteError(replace ? Win::WriteFileAtomically(target.osPath, writer)
                                        : Win::WriteNewFileAtomically(target.osPath, writer),
                                writeError);
    }
    if (result.failed == Step::Create) {
        if (aliased) dbTracef("FILE -- Unable to open '%s' for writing", temporaryName.c_str());
        NotifyFileAccess(target.alias.c_str(), "", temporaryName.c_str(), FilePath::Mode_Write, false);
    }
    return result;
}

} // namespace

Result WriteFile(const char* path, const StreamWriter& write)
{
    return WriteAliased(path, write, true);
}

Result WriteNewFile(const char* path, const StreamWriter& write)
{
    return WriteAliased(path, write, false);
}

Result WriteFile(const char* path, const void* data, size_t size)
{
    return WriteFile(path, [&](ByteStream& stream) { return stream.Write(data, size) == size; });
}

Result WriteOSFile(const std::string& osPath, const StreamWriter& write)
{
    int writeError = 0;
    return WithWriteError(
        Win::WriteFileAtomically(
            osPath, [&](Win::AtomicFile& file) { return WriteThroughStream(file, {}, write, writeError); }),
        writeError);
}

Result WriteOSFile(const std::string& osPath, const void* data, size_t size)
{
    return Win::WriteFileAtomically(osPath, data, size);
}

} // namespace AtomicWrite
