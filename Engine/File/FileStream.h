#pragma once
// A byte stream over a file on disk: POSIX positioned reads and writes
// behind one buffer, so the seeks a chunk reader makes (peek, then go back)
// and the size patches a chunk writer makes cost no system call while they
// stay inside the buffered window. Opened through
// FilePath::OpenStream or FilePathHDRaw::UnaliasedFileOpen; open it directly
// only with an operating-system path.
#include "Engine/File/ByteStream.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

class FileStream final : public ByteStream {
public:
    // Stream modes, shared with FilePath::OpenStream.
    enum Mode : int {
        Mode_Read = 1,      // existing file, reading only
        Mode_Write = 2,     // created or emptied, writing (and seeking back)
        Mode_ReadWrite = 3, // existing file kept (created when missing), both
    };

    // Null when the file cannot be opened in that mode (no log line: the
    // caller knows what the file was for). `name` is what GetStreamName
    // reports; empty means the OS path.
    static std::unique_ptr<FileStream> Open(const std::string& osPath, int mode, const std::string& name = {});
    // A stream over a descriptor already open in a mode that suits `mode`
    // (AtomicWrite hands it a duplicate of the temporary file's). The stream
    // owns the descriptor from then on, also when it returns null (not a
    // regular file).
    static std::unique_ptr<FileStream> FromDescriptor(int fd, int mode, const std::string& osPath,
                                                      const std::string& name = {});

    ~FileStream() override;
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;

    size_t Read(void* destination, size_t count) override;
    size_t Write(const void* source, size_t count) override;
    size_t ReadAt(uint64_t position, void* destination, size_t count) override;
    uint64_t GetPosition() const override { return m_position; }
    bool Seek(uint64_t position) override;
    uint64_t GetLength() const override { return m_length; }
    std::string GetStreamName() const override { return m_name; }

    // Pushes buffered bytes to the operating system; false on an I/O error
    // (a write error found then is also reported by every later Write). The
    // destructor flushes too but cannot report.
    bool Flush() override;
    std::string GetWriteError() const override;
    // The errno of the first write that failed (ENOSPC for a full disk), 0
    // while none did.
    int GetWriteErrno() const { return m_writeError; }
    const std::string& GetOSPath() const { return m_osPath; }
    // FilePath names a stream after the aliased path it was asked for.
    void SetStreamName(std::string name) { m_name = std::move(name); }

private:
    FileStream(int fd, int mode, std::string osPath, std::string name, uint64_t length);
    bool FillReadWindow(uint64_t position);
    // Marks the stream failed, keeping the errno of the first failure.

    static constexpr size_t kBufferSize = 64 * 1024;

    int m_fd = -1; // owned; closed by the destructor
    int m_mode = 0;
    std::string m_osPath;
    std::string m_name;
    uint64_t m_position = 0;
    uint64_t m_length = 0;
    bool m_failed = false; // a flush failed: later writes report nothing moved
    int m_writeError = 0;  // errno of the first failed write
    // Either bytes read ahead (m_dirty false) or bytes written and not yet
    // flushed (m_dirty true), for the file range starting at m_windowStart:
    // the first m_windowSize bytes of a block of kBufferSize, which is never
    // cleared (only bytes that were read or written are ever used).
    std::unique_ptr<uint8_t[]> m_window;
    size_t m_windowSize = 0;
    uint64_t m_windowStart = 0;
    bool m_dirty = false;
};
