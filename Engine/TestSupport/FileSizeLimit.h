#pragma once
// A full disk for a test: while one of these lives, no file of the process
// may grow past `bytes` (the file-size limit), and a write beyond it fails
// with EFBIG ("File too large") instead of raising the signal that would
// end the process. Unlike a read-only folder it holds for every user, the
// superuser too. Not for tests that write big files on other threads.
#include <cstdint>

class FileSizeLimit {
public:
    explicit FileSizeLimit(uint64_t bytes);
    // Restores the earlier limit and signal handling.
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    uint64_t m_softBefore = 0;
    void (*m_signalBefore)(int) = nullptr;
};
