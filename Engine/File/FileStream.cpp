/*
 * Serves reads and writes of a regular disk file through positioned system calls and one 64 KiB
 * window, keeping the stream position itself instead of using the descriptor's. Open turns the
 * mode into flags and passes the descriptor to FromDescriptor, which checks it before a stream is
 * built. Reads and writes share the window: m_dirty tells whether it holds read-ahead or pending
 * bytes, and pending bytes must be flushed before it is refilled or moved. A failed write sets
 * m_failed, which stays set for the stream's life.
 */
#include "Engine/File/FileStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// Full positioned transfers, retrying on interruption and short counts.
size_t PRead(int fd, void* destination, size_t count, uint64_t offset)
{
    size_t done = 0;
    while (done < count) {
        const ssize_t got =
            ::pread(fd, static_cast<uint8_t*>(destination) + done, count - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        // End of file (0) and a read error both end the loop, so the caller sees no more than a
        // short count.
        if (got <= 0) break;
        done += static_cast<size_t>(got);
    }
    return done;
}

// 0, or the errno of the write that failed (EIO for one that moved nothing
// without saying why).
int PWrite(int fd, const void* source, size_t count, uint64_t offset)
{
    size_t done = 0;
    while (done < count) {
        const ssize_t put =
            ::pwrite(fd, static_cast<const uint8_t*>(source) + done, count - done, static_cast<off_t>(offset + done));
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) return errno != 0 ? errno : EIO;
        if (put == 0) return EIO;
        done += static_cast<size_t>(put);
    }
    return 0;
}

} // namespace

std::unique_ptr<FileStream> FileStream::Open(const std::string& osPath, int mode, const std::string& name)
{
    if (osPath.empty()) return nullptr;
    int flags = O_CLOEXEC;
    switch (mode) {
    case Mode_Read: flags |= O_RDONLY; break;
    // O_TRUNC empties an existing file at open, even if nothing is written afterwards.
    case Mode_Write: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
    case Mode_ReadWrite: flags |= O_RDWR | O_CREAT; break;
    default: return nullptr;
    }
    const int fd = ::open(osPath.c_str(), flags, 0666);
    if (fd < 0) return nullptr;
    return FromDescriptor(fd, mode, osPath, name);
}

std::unique_ptr<FileStream> FileStream::FromDescriptor(int fd, int mode, const std::string& osPath,
                                                       const std::string& name)
{
    if (fd < 0) return nullptr;
    struct stat info {};
    // The order matters: info is filled by fstat before S_ISREG looks at it.
    if (mode < Mode_Read || mode > Mode_ReadWrite || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        // Only regular files stream; a folder or a device is refused.
        ::close(fd);
        return nullptr;
    }
    // The length is taken once here; afterwards it grows through this stream's own writes, not
    // through changes made to the file elsewhere.
    return std::unique_ptr<FileStream>(
        new FileStream(fd, mode, osPath, name.empty() ? osPath : name, static_cast<uint64_t>(info.st_size)));
}

FileStream::FileStream(int fd, int mode, std::string osPath, std::string name, uint64_t length)
    : m_fd(fd), m_mode(mode), m_osPath(std::move(osPath)), m_name(std::move(name)), m_length(length)
{
    m_window.reset(new uint8_t[kBufferSize]);
}

FileStream::~FileStream()
{
    // Pending bytes have to go out while the descriptor is still open.
    Flush();
    ::close(m_fd);
}

bool FileStream::Flush()
{
    if (m_dirty) {
        if (const int error = PWrite(m_fd, m_window.get(), m_windowSize, m_windowStart)) {
            m_failed = true;
            if (m_writeError == 0) m_writeError = error;
        }
        // The window is emptied after a failed write too, so those bytes are not tried again;
        // m_failed makes the loss visible in this and later results.
        m_dirty = false;
        m_windowSize = 0;
    }
    return !m_failed;
}

std::string FileStream::GetWriteError() const
{
    if (!m_failed) return {};
    return m_writeError != 0 ? std::strerror(m_writeError) : "write failed";
}

bool FileStream::FillReadWindow(uint64_t position)
{
    // Pending bytes live in the buffer about to be overwritten. In Mode_ReadWrite, reading goes on
    // even after a failed write.
    if (!Flush() && m_mode == Mode_Read) return false;
    const size_t got = PRead(m_fd, m_window.get(), kBufferSize, position);
    m_windowSize = got;
    m_windowStart = position;
    return got > 0;
}

size_t FileStream::Read(void* destination, size_t count)
{
    if (count == 0 || m_mode == Mode_Write) return 0;
    uint8_t* out = static_cast<uint8_t*>(destination);
    size_t done = 0;
    // Sends pending writes to the file first, so the read sees them, and leaves the window empty
    // for refilling.
    if (m_dirty) Flush();
    while (done < count && m_position < m_length) {
        const bool inWindow = m_position >= m_windowStart && m_position < m_windowStart + m_windowSize;
        if (!inWindow) {
            if (count - done >= kBufferSize) {
                // A large read goes straight to the caller's memory.
                const size_t got = PRead(m_fd, out + done, count - done, m_position);
                done += got;
                m_position += got;
                // PRead has already retried short counts, so another round would gain nothing.
                break;
            }
            if (!FillReadWindow(m_position)) break;
        }
        const size_t offset = static_cast<size_t>(m_position - m_windowStart);
        // With a window of 500 bytes from 1000 and the position at 1400, a read of 300 takes 100
        // here, then refills from 1500 for the other 200.
        const size_t take = std::min(count - done, m_windowSize - offset);
        std::memcpy(out + done, m_window.get() + offset, take);
        done += take;
        m_position += take;
    }
    return done;
}

size_t FileStream::ReadAt(uint64_t position, void* destination, size_t count)
{
    if (count == 0 || m_mode == Mode_Write || position >= m_length) return 0;
    if (count > m_length - position) count = static_cast<size_t>(m_length - position);
    // A range wholly inside read-ahead bytes is copied without touching the position. Otherwise
    // Read does the work with m_position moved for the moment, so two threads cannot share a
    // stream without a lock of their own.
    if (!m_dirty && position >= m_windowStart && position - m_windowStart + count <= m_windowSize) {
        std::memcpy(destination, m_window.get() + (position - m_windowStart), count);
        return count;
    }
    const uint64_t saved = m_position;
    m_position = position;
    const size_t got = Read(destination, count);
    m_position = saved;
    return got;
}

size_t FileStream::Write(const void* source, size_t count)
{
    if (count == 0 || m_mode == Mode_Read || m_failed) return 0;
    if (!m_dirty) {
        m_windowSize = 0; // read-ahead bytes may be overwritten now
        m_windowStart = m_position;
        m_dirty = true;
    }
    const uint64_t windowEnd = m_windowStart + m_windowSize;
    // Pending bytes must stay one unbroken run, since Flush writes them as a single block. With
    // 100 bytes pending from 0, 4 bytes at 40 patch them, 8 at 100 extend them to 108, and a write
    // at 200 forces a flush.
    const bool joins =
        m_position >= m_windowStart && m_position <= windowEnd && m_position + count <= m_windowStart + kBufferSize;
    if (joins) {
        // Inside or right after the pending bytes: a size patch or the next field.
        const size_t offset = static_cast<size_t>(m_position - m_windowStart);
        std::memcpy(m_window.get() + offset, source, count);
        if (offset + count > m_windowSize) m_windowSize = offset + count;
    } else {
        // A first write larger than the buffer arrives here with an empty window; Flush then
        // writes nothing but clears m_dirty.
        if (!Flush()) return 0;
        if (count >= kBufferSize) {
            if (const int error = PWrite(m_fd, source, count, m_position)) {
                m_failed = true;
                if (m_writeError == 0) m_writeError = error;
                return 0;
            }
        } else {
            m_dirty = true;
            m_windowStart = m_position;
            std::memcpy(m_window.get(), source, count);
            m_windowSize = count;
        }
    }
    m_position += count;
    if (m_position > m_length) m_length = m_position;
    return count;
}

bool FileStream::Seek(uint64_t position)
{
    // Reading cannot go past the end; writing may (the gap reads as zeros).
    if (m_mode == Mode_Read && position > m_length) return false;
    // The system calls take a signed offset, so a larger position would turn negative in the cast.
    if (position > static_cast<uint64_t>(INT64_MAX)) return false;
    m_position = position;
    return true;
}
