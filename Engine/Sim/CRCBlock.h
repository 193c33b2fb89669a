#pragma once
// Checksum blocks: a canonical, field-by-field record of some state with
// its CRC-32, so that two machines can compare states by one number and,
// when they differ, write the record as text to see where.
//
// The game rules fill a standalone block with their loaded data (the data
// checksum peers compare when loading is done); CRCBlockManager
// (CRCBlockManager.h) fills one with the world once a frame.
//
// Every value is added with a label; the checksum covers the values' bytes
// (little-endian, floats by their bits) and not the labels, which only make
// the text dump readable. A block is made every frame but dumped only when
// states differ, so the values are kept as they came (their bytes and a
// small record each) and the text is made only when first asked for.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class World;

class CRCBlock {
public:
    void AddUInt32(const char* label, uint32_t value);
    void AddInt32(const char* label, int32_t value);
    void AddFloat(const char* label, float value);
    void AddBytes(const char* label, const void* data, size_t size);
    void AddString(const char* label, const std::string& text);
    // Opens a labelled section of the text dump; adds nothing to the CRC.
    void AddHeading(const std::string& heading);
    // Empties the block and keeps its buffers, so that a block made again
    // and again (once a frame) allocates nothing once it has its size.
    void Clear();

    // CRC-32 (reflected polynomial 0xEDB88320) of everything added; 0 for an
    // empty block.
    uint32_t GetCRC() const;
    size_t GetByteCount() const { return m_bytes.size(); }
    const std::string& GetText() const;
    // Writes the text, one value a line, to `path`; false (with a trace
    // line) when the file cannot be written.
    bool WriteText(const std::string& path) const;

    // The world's state, in id order: the checksum peers compare each
    // frame. syncLevel 1 adds the whole transform and running state words.
    void AddWorld(const World& world, int syncLevel);

private:
    enum class Kind : uint8_t { UInt32, Int32, Float, Bytes, String, Heading, HeadingId, HeadingInt };
    // One value or heading of the text. A value's bytes are in m_bytes at
    // `at` (bytes and strings after their 4-byte count); a numbered heading
    // keeps its number in `at`. The label is a literal of this class
    // (AddWorld's), or null for a copy in m_labels at labelAt: callers'
    // labels may not outlive the call.
    struct Entry {
        const char* literal;
        uint32_t labelAt;
        uint32_t at;
        Kind kind;
    };

    void PutValue(Kind kind, const char* literal, uint32_t labelAt, uint32_t value);
    // Keeps a copy of a caller's label; returns where it is in m_labels.
    uint32_t CopyLabel(const char* label, size_t size);
    const char* LabelOf(const Entry& entry) const;
    // A heading "<prefix><id>" (id unsigned for HeadingId, signed for
    // HeadingInt; prefix a literal) without building the text now.
    void AddHeadingId(Kind kind, const char* prefix, uint32_t id);

    // Everything the CRC covers, in order, little-endian.
    std::vector<uint8_t> m_bytes;
    std::vector<Entry> m_entries;
    std::string m_labels; // copied labels, each ended by a NUL
    // The CRC is brought up to date when asked for, over the bytes added
    // since (one fast pass instead of a call per value).
    mutable uint32_t m_crc = 0;
    mutable size_t m_crcDone = 0;
    mutable std::string m_text;
    mutable bool m_textReady = true;
};
