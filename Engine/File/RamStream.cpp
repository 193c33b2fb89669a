/*
 * Reads and writes a block of memory that is either an owned vector or a view of outside bytes. A
 * non-null m_view marks a view: GetData and GetLength then answer from it, and Write refuses.
 * Read, Write and Seek share m_position, while ReadAt leaves it alone.
 */
#include "Engine/File/RamStream.h"

#include <algorithm>
#include <cstring>

RamStream::RamStream(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}

RamStream::RamStream(const void* data, size_t size)
    : m_bytes(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size)
{}

std::unique_ptr<RamStream> RamStream::CreateView(const void* data, size_t size)
{
    auto stream = std::make_unique<RamStream>();
    // A view of nothing still reads as an empty stream, never as writable.
    static const uint8_t kEmpty = 0;
    // m_view must not stay null, or the stream would count as an owned, writable block.
    stream->m_view = data ? static_cast<const uint8_t*>(data) : &kEmpty;
    stream->m_viewSize = data ? size : 0;
    return stream;
}

size_t RamStream::Read(void* destination, size_t count)
{
    const uint64_t length = GetLength();
    // Leaving here when the position is at or past the end keeps the subtraction below from
    // wrapping.
    if (m_position >= length || count == 0) return 0;
    const size_t moved = static_cast<size_t>(std::min<uint64_t>(count, length - m_position));
    std::memcpy(destination, GetData() + m_position, moved);
    m_position += moved;
    return moved;
}

size_t RamStream::ReadAt(uint64_t position, void* destination, size_t count)
{
    const uint64_t length = GetLength();
    if (position >= length || count == 0) return 0;
    const size_t moved = static_cast<size_t>(std::min<uint64_t>(count, length - position));
    std::memcpy(destination, GetData() + position, moved);
    return moved;
}

size_t RamStream::Write(const void* source, size_t count)
{
    if (m_view || count == 0) return 0;
    // Past this check the position is below m_maxSize, so it fits a size_t and the room left is at
    // least 1.
    if (m_position >= m_maxSize) return 0;
    const size_t position = static_cast<size_t>(m_position);
    const size_t moved = std::min(count, m_maxSize - position);
    const uint8_t* bytes = static_cast<const uint8_t*>(source);
    if (position > m_bytes.size()) m_bytes.resize(position); // the gap after a seek reads as zeros
    // Overwritten in place up to the end, appended after it (no zero-fill
    // of bytes that are written at once).
    const size_t inPlace = std::min(moved, m_bytes.size() - position);
    if (inPlace) std::memcpy(m_bytes.data() + position, bytes, inPlace);
    m_bytes.insert(m_bytes.end(), bytes + inPlace, bytes + moved);
    m_position += moved;
    return moved;
}

bool RamStream::Seek(uint64_t position)
{
    // A growable block may be positioned right at m_maxSize, where Write moves nothing.
    if (position > GetLength() && (m_view || position > m_maxSize)) return false;
    m_position = position;
    return true;
}

std::vector<uint8_t> RamStream::TakeBytes()
{
    std::vector<uint8_t> bytes;
    if (m_view) {
        bytes.assign(m_view, m_view + m_viewSize);
    } else {
        bytes.swap(m_bytes);
    }
    // A view keeps its bytes and can be read again from the start.
    m_position = 0;
    return bytes;
}

void RamStream::Clear()
{
    // For a view, just the position changes; a size limit stays in force as well.
    m_bytes.clear();
    m_position = 0;
}
