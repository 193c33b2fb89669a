/*
 * Compresses and decompresses whole buffers, each in a single zlib call. Every thread keeps its
 * own deflate and inflate stream and resets it at the start of a call, which spares zlib's set-up
 * per buffer and needs no lock.
 */
#include "corvex/internal/session/ZlibStreams.h"

#include <zlib.h>

#include <limits>

namespace Corvex {

namespace {

// One stream of each kind per thread, made on first use and ended with the
// thread.
class KeptDeflate {
public:
    KeptDeflate() { m_ready = deflateInit(&m_stream, 1) == Z_OK; }
    ~KeptDeflate()
    {
        if (m_ready) deflateEnd(&m_stream);
    }
    // zlib's internal state points back at its z_stream, so a copy would not work and would end
    // the same state twice.
    KeptDeflate(const KeptDeflate&) = delete;
    KeptDeflate& operator=(const KeptDeflate&) = delete;
    // Null when the set-up failed; it is not retried, so later calls on that thread fail too.
    z_stream* Get() { return m_ready ? &m_stream : nullptr; }

private:
    z_stream m_stream{};
    bool m_ready = false;
};

class KeptInflate {
public:
    KeptInflate() { m_ready = inflateInit(&m_stream) == Z_OK; }
    ~KeptInflate()
    {
        if (m_ready) inflateEnd(&m_stream);
    }
    KeptInflate(const KeptInflate&) = delete;
    KeptInflate& operator=(const KeptInflate&) = delete;
    z_stream* Get() { return m_ready ? &m_stream : nullptr; }

private:
    z_stream m_stream{};
    bool m_ready = false;
};

bool FitsZlib(size_t length)
{
    // zlib counts in uInt: with 32 bits, a length of 2^32 + 10 would be cut to 10.
    return length <= std::numeric_limits<uInt>::max();
}

} // namespace

bool DeflateLevel1(const uint8_t* data, size_t length, uint8_t* out, size_t capacity, size_t& written)
{
    written = 0;
    thread_local KeptDeflate kept;
    z_stream* stream = kept.Get();
    if (stream == nullptr || !FitsZlib(length) || !FitsZlib(capacity) || deflateReset(stream) != Z_OK) return false;
    stream->next_in = const_cast<Bytef*>(data);
    stream->avail_in = static_cast<uInt>(length);
    stream->next_out = out;
    stream->avail_out = static_cast<uInt>(capacity);
    // Any other result, such as a full `out`, is a failure: `written` stays 0, though `out` may
    // hold partial output.
    if (deflate(stream, Z_FINISH) != Z_STREAM_END) return false;
    written = capacity - stream->avail_out;
    return true;
}

bool InflateWhole(const uint8_t* data, size_t length, uint8_t* out, size_t capacity, size_t& written)
{
    written = 0;
    thread_local KeptInflate kept;
    z_stream* stream = kept.Get();
    if (stream == nullptr || !FitsZlib(length) || !FitsZlib(capacity) || inflateReset(stream) != Z_OK) return false;
    stream->next_in = const_cast<Bytef*>(data);
    stream->avail_in = static_cast<uInt>(length);
    stream->next_out = out;
    stream->avail_out = static_cast<uInt>(capacity);
    if (inflate(stream, Z_FINISH) != Z_STREAM_END) return false;
    // With a capacity of 100 and 40 bytes left over, `written` is 60.
    written = capacity - stream->avail_out;
    return true;
}

} // namespace Corvex
