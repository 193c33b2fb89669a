#pragma once
// A byte stream over a block of memory with a position. It either owns a
// growable block (read and write; writing past the end grows it, up to an
// optional size limit) or views someone else's bytes read-only.
#include "Engine/File/ByteStream.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class RamStream final : public ByteStream {
public:
    // An empty, growable block, positioned at 0.
    RamStream() = default;
    // Owns these bytes; reading starts at 0, writing overwrites then grows.
    explicit RamStream(std::vector<uint8_t> bytes);
    // Owns a copy of these bytes.
    RamStream(const void* data, size_t size);

    // A read-only view of memory that the caller keeps alive and unchanged
    // for the stream's life; writes move nothing.
    static std::unique_ptr<RamStream> CreateView(const void* data, size_t size);

    size_t Read(void* destination, size_t count) override;
    size_t Write(const void* source, size_t count) override;
    size_t ReadAt(uint64_t position, void* destination, size_t count) override;
    uint64_t GetPosition() const override { return m_position; }
    // Any position up to the length; past it only while writable (the gap
    // is zero-filled by the next write).
    bool Seek(uint64_t position) override;
    uint64_t GetLength() const override { return m_view ? m_viewSize : m_bytes.size(); }

    // Caps the block's size: a write that would grow it beyond moves only
    // what fits (a fixed scratch buffer, as a record writer uses).
    void SetMaxSize(size_t maxSize) { m_maxSize = maxSize; }

    const uint8_t* GetData() const { return m_view ? m_view : m_bytes.data(); }
    size_t GetSize() const { return static_cast<size_t>(GetLength()); }
    // The owned block, leaving the stream empty at position 0 (a view copies).
    std::vector<uint8_t> TakeBytes();
    void Clear();
    bool IsReadOnly() const { return m_view != nullptr; }

private:
    std::vector<uint8_t> m_bytes;
    const uint8_t* m_view = nullptr; // not owned (CreateView)
    size_t m_viewSize = 0;
    uint64_t m_position = 0;
    size_t m_maxSize = SIZE_MAX;
};
