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
// states differ, so the values are kept as they came and the text is made
// when first asked for.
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

    // CRC-32 (reflected polynomial 0xEDB88320) of everything added; 0 for an
    // empty block.
    uint32_t GetCRC() const { return m_crc; }
    size_t GetByteCount() const { return m_byteCount; }
    const std::string& GetText() const;
    // Writes the text, one value a line, to `path`; false (with a trace
    // line) when the file cannot be written.
    bool WriteText(const std::string& path) const;

    // The world's state, in id order: the checksum peers compare each
    // frame. syncLevel 1 adds the whole transform and running state words.
    void AddWorld(const World& world, int syncLevel);

private:
    enum class Kind : uint8_t { UInt32, Int32, Float, Bytes, String, Heading, HeadingId };
    struct Entry {
        Kind kind;
        uint32_t value;    // the number, a float's bits, or a heading's id
        std::string label; // the label, or a heading (the prefix of a HeadingId)
        std::string data;  // bytes and strings
    };

    void Add(const void* data, size_t size);
    // A heading "<prefix><id>" without building the text now.
    void AddHeadingId(const char* prefix, uint32_t id);

    uint32_t m_crc = 0;
    size_t m_byteCount = 0;
    std::vector<Entry> m_entries;
    mutable std::string m_text;
    mutable bool m_textReady = true;
};
