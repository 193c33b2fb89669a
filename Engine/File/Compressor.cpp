/*
 * Wraps zlib so that compression runs in steps of the caller's choosing and expansion runs in one
 * call. The constructor only points zlib at the input; each Compress call continues the same
 * deflate stream until it ends, which also releases zlib's memory.
 */
#include "Engine/File/Compressor.h"

#include <zlib.h>

#include <climits>
#include <cstring>

struct Compressor::State {
    z_stream stream{};
    bool open = false;
};

Compressor::Compressor(const void* input, size_t size) : m_state(std::make_unique<State>())
{
    z_stream& z = m_state->stream;
    // zlib counts bytes in 32-bit fields, so a larger size would be cut off.
    if (size > UINT_MAX || deflateInit(&z, Z_DEFAULT_COMPRESSION) != Z_OK) {
        m_finished = true; // nothing to hand out
        return;
    }
    m_state->open = true;
    z.next_in = static_cast<Bytef*>(const_cast<void*>(input));
    z.avail_in = static_cast<uInt>(size);
}

Compressor::~Compressor()
{
    if (m_state->open) deflateEnd(&m_state->stream);
}

size_t Compressor::Compress(void* output, size_t capacity)
{
    if (m_finished || capacity == 0) return 0;
    z_stream& z = m_state->stream;
    z.next_out = static_cast<Bytef*>(output);
    z.avail_out = static_cast<uInt>(capacity > UINT_MAX ? UINT_MAX : capacity);
    const uInt before = z.avail_out;
    const int result = deflate(&z, Z_FINISH);
    const size_t produced = before - z.avail_out;
    // Z_OK and Z_BUF_ERROR mean only that the output space ran out, so the next call goes on.
    // Other results end the stream here, and clearing `open` keeps the destructor from ending it
    // twice.
    if (result == Z_STREAM_END || (result != Z_OK && result != Z_BUF_ERROR)) {
        m_finished = true;
        deflateEnd(&z);
        m_state->open = false;
    }
    return produced;
}

bool Expander::Expand(const void* input, size_t inputSize, void* output, size_t outputSize)
{
    if (inputSize > UINT_MAX || outputSize > UINT_MAX) return false;
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return false;
    z.next_in = static_cast<Bytef*>(const_cast<void*>(input));
    z.avail_in = static_cast<uInt>(inputSize);
    z.next_out = static_cast<Bytef*>(output);
    z.avail_out = static_cast<uInt>(outputSize);
    int result = inflate(&z, Z_FINISH);
    // A block that would produce more than the storage holds stops with
    // the storage full and input left: that is too long, not complete.
    const bool complete = result == Z_STREAM_END && z.avail_out == 0 && z.avail_in == 0;
    inflateEnd(&z);
    return complete;
}
