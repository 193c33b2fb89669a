#pragma once
// Byte streams: the file library's unit of input and output. A stream moves
// raw bytes; ByteStreamAdapter (ByteStreamAdapter.h) reads and writes typed
// little-endian values over one.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

class ByteStream {
public:
    // Thrown by typed readers on a read past the end or a corrupt count.
    class Exception : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    virtual ~ByteStream() = default;

    // Each returns the number of bytes moved (fewer at the end of a stream).
    virtual size_t Read(void* destination, size_t count) = 0;
    virtual size_t Write(const void* source, size_t count) = 0;

    // Reads up to `count` bytes at `position` without moving the stream's
    // position (a chunk reader looks at headers ahead this way); returns the
    // number read, fewer at the end of the stream.
    virtual size_t ReadAt(uint64_t position, void* destination, size_t count)
    {
        const uint64_t saved = GetPosition();
        if (!Seek(position)) return 0;
        const size_t got = Read(destination, count);
        Seek(saved);
        return got;
    }

    virtual uint64_t GetPosition() const = 0;
    // False when the position lies outside what the stream can address.
    virtual bool Seek(uint64_t position) = 0;
    virtual uint64_t GetLength() const = 0;
    // Pushes buffered writes to their destination; false on an I/O error
    // (a full disk, say). Check it before trusting a write, e.g. before a
    // temporary file replaces the real one.
    virtual bool Flush() { return true; }
    // Why the last failed Write or Flush failed, in the system's words ("File
    // too large", "No space left on device"); "" when nothing failed or the
    // stream cannot tell.
    virtual std::string GetWriteError() const { return {}; }
    // The path of a file stream; "" for other streams.
    virtual std::string GetStreamName() const { return {}; }
};

// Owns one stream; empty when an open failed. Releasing the proxy deletes
// the stream (closing its file).
class ByteStreamProxy {
public:
    ByteStreamProxy() = default;
    explicit ByteStreamProxy(std::unique_ptr<ByteStream> stream) : m_stream(std::move(stream)) {}

    explicit operator bool() const { return m_stream != nullptr; }
    ByteStream* Get() const { return m_stream.get(); }
    ByteStream* operator->() const { return m_stream.get(); }
    ByteStream& operator*() const { return *m_stream; }
    void Release() { m_stream.reset(); }
    std::unique_ptr<ByteStream> Detach() { return std::move(m_stream); }

private:
    std::unique_ptr<ByteStream> m_stream;
};
