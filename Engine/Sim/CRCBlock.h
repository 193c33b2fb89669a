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
// states differ, so the values are kept as they came (their bytes, with a
// small record per value, or one per captured world) and the text is made
// only when first asked for.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class EntityBlueprint;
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
    // Every value of an entity blueprint that the simulation reads (its id,
    // speed, bounds radius, which spawn positions follow, scale and ground
    // dynamics), for the data checksum: two machines whose blueprints
    // differ in any of them would play different games. The values only the
    // visuals read (extents, ground shape) are left out.
    void AddBlueprint(const EntityBlueprint& blueprint);

private:
    enum class Kind : uint8_t { UInt32, Int32, Float, Bytes, String, Heading, World, WorldFull };
    // One record of the text. A value's bytes are in m_bytes at `at` (bytes
    // and strings after their 4-byte count), its label in m_labels at
    // labelAt (a copy: callers' labels may not outlive the call). A heading
    // keeps its length in `at`. A world (AddWorld; WorldFull at sync level
    // 1) is one record: its values start at `at` and say themselves how
    // many players, entities and members follow; which entities have an
    // attack target (kFlagFights) or a production order (kFlagProduces) is
    // in m_flags from labelAt. So capturing a world costs a 4-byte store a
    // value, and the labels come back with the text.
    static constexpr uint8_t kFlagFights = 1;
    static constexpr uint8_t kFlagProduces = 2;
    struct Entry {
        uint32_t labelAt;
        uint32_t at;
        Kind kind;
    };

    void PutValue(Kind kind, const char* label, uint32_t value);
    void AppendWorldText(const Entry& entry) const;

    // Everything the CRC covers, in order, little-endian.
    std::vector<uint8_t> m_bytes;
    std::vector<Entry> m_entries;
    std::string m_labels; // copied labels and headings, each ended by a NUL
    std::vector<uint8_t> m_flags;
    // The CRC is brought up to date when asked for, over the bytes added
    // since (one fast pass instead of a call per value).
    mutable uint32_t m_crc = 0;
    mutable size_t m_crcDone = 0;
    mutable std::string m_text;
    mutable bool m_textReady = true;
};
