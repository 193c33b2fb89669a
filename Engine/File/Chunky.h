#pragma once
// Chunked files: a tree of folder chunks (which hold chunks) and data chunks
// (which hold bytes read and written through the adapter), each with a
// four-character id, a version and an optional name.
//
// Byte layout (all integers little-endian u32):
//
//   chunk header, 20 + n bytes:
//     +0   kind          'FOLD' (0x464F4C44) or 'DATA' (0x44415441)
//     +4   id            four characters, the first in the most significant
//                        byte ("MARK" = 0x4D41524B)
//     +8   version
//     +12  payload size  bytes after the header up to the chunk's end
//     +16  n             name length in bytes (at most kMaxNameLength)
//     +20  name          n bytes of UTF-8, no terminator
//   then the payload: a folder's child chunks back to back, or a data
//   chunk's bytes.
//
// A header's size depends only on its name, so a chunk whose content has a
// fixed size can be rewritten in place (a recording rewrites its frame
// count this way when it closes).
//
// Optional file signature, 12 bytes, written and checked only by explicit
// calls (WriteFileHeader / ReadFileHeader), because some files start with
// bytes of their own ahead of the first chunk:
//     "GTCHUNKY" (8 bytes), u32 format version (kFileFormatVersion)
//
// Chunky works from the stream's position when it is made; the outermost
// level ends at the end of the stream. Writing patches each chunk's payload
// size when PopChunk closes it (the stream must be able to seek back).
//
// Failures throw Chunky::Exception (Error_BadData, type 7, for broken data:
// sizes past the end of the stream or of the parent chunk, absurd name
// lengths, unknown kinds, a missing chunk; Error_Version, type 5, for a
// stored version above the one asked for) or ByteStream::Exception from the adapter (a data-chunk reader that
// reads past the chunk's end). No size read from a file is used before it
// has been checked against the bytes that are really there.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class ByteStreamAdapter;

class Chunky {
public:
    // The error types the program relies on.
    enum ErrorType : int {
        Error_OldFile = 0, // an unsupported old file
        Error_Version = 5, // a version that cannot be read
        Error_BadData = 7, // broken or missing data
    };

    class Exception : public std::runtime_error {
    public:
        Exception(const std::string& message, int type) : std::runtime_error(message), m_type(type) {}
        int GetType() const { return m_type; }

    private:
        int m_type;
    };

    enum ChunkType : int { Type_Folder = 0, Type_Data = 1 };

    class ChunkHeader {
    public:
        ChunkHeader() = default;
        ChunkHeader(int type, uint32_t id, uint32_t version, uint32_t size, std::string_view name)
            : m_type(type), m_id(id), m_version(version), m_size(size)
        {
            char* bytes = AllocateName(name.size());
            if (!name.empty()) std::memcpy(bytes, name.data(), name.size());
        }
        ChunkHeader(const ChunkHeader& other)
            : m_type(other.m_type), m_id(other.m_id), m_version(other.m_version), m_size(other.m_size),
              m_nameLength(other.m_nameLength)
        {
            std::memcpy(m_shortName, other.m_shortName, sizeof(m_shortName));
            if (other.m_longName) {
                m_longName.reset(new char[m_nameLength + 1]);
                std::memcpy(m_longName.get(), other.m_longName.get(), m_nameLength + 1);
            }
        }
        ChunkHeader(ChunkHeader&& other) noexcept = default;
        ChunkHeader& operator=(const ChunkHeader& other)
        {
            if (this != &other) {
                m_type = other.m_type;
                m_id = other.m_id;
                m_version = other.m_version;
                m_size = other.m_size;
                std::memcpy(AllocateName(other.m_nameLength), other.GetName(), other.m_nameLength);
            }
            return *this;
        }
        ChunkHeader& operator=(ChunkHeader&& other) noexcept = default;

        int GetType() const { return m_type; } // Type_Folder or Type_Data
        uint32_t GetID() const { return m_id; }
        uint32_t GetVersion() const { return m_version; }
        uint32_t GetSize() const { return m_size; } // payload bytes
        const char* GetName() const { return m_longName ? m_longName.get() : m_shortName; }
        // Bytes of the header itself on disk.
        uint32_t GetHeaderSize() const { return kHeaderFixedSize + m_nameLength; }

    private:
        friend class Chunky;
        // Room for a terminated name of `length` bytes; returns where its
        // bytes go. Short names (most are) live inside the header, so
        // headers are copied without touching the heap.
        char* AllocateName(size_t length)
        {
            m_nameLength = static_cast<uint32_t>(length);
            char* name = m_shortName;
            if (length < sizeof(m_shortName)) {
                m_longName.reset();
            } else {
                m_longName.reset(new char[length + 1]);
                name = m_longName.get();
            }
            name[length] = '\0';
            return name;
        }

        int m_type = Type_Folder;
        uint32_t m_id = 0;
        uint32_t m_version = 0;
        uint32_t m_size = 0;
        uint32_t m_nameLength = 0;
        char m_shortName[28] = {};
        std::unique_ptr<char[]> m_longName; // names too long for m_shortName
    };

    static constexpr uint32_t kHeaderFixedSize = 20;
    static constexpr uint32_t kMaxNameLength = 1024;
    static constexpr uint32_t kFileFormatVersion = 1;
    static constexpr size_t kFileHeaderSize = 12;

    // The checks every chunk reader makes on what it reads, so that a size
    // from a file is checked before anything is allocated from it. Each
    // throws Exception(message, Error_BadData).
    [[noreturn]] static void ThrowBadData(const std::string& message);
    // Throws unless `count` items of `itemBytes` bytes each fit in what the
    // adapter may still read (the rest of the chunk being read); an item
    // size of 0 always fits.
    static void CheckFitsInChunk(const ByteStreamAdapter& in, uint64_t count, uint64_t itemBytes, const char* message);
    // Reads a u32 count of entries of at least `minBytes` bytes each and
    // checks as CheckFitsInChunk does.
    static uint32_t ReadCount(ByteStreamAdapter& in, uint64_t minBytes, const char* message);
    // The count, unless it is above `limit`: then "bad <what> count <n>".
    static uint32_t CheckCountLimit(uint32_t count, uint32_t limit, const char* what);

    // Packs four characters, the first in the most significant byte.
    static constexpr uint32_t MakeID(const char* text)
    {
        return (static_cast<uint32_t>(static_cast<uint8_t>(text[0])) << 24) |
               (static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 16) |
               (static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 8) |
               static_cast<uint32_t>(static_cast<uint8_t>(text[3]));
    }
    // "MARK" from 0x4D41524B, for messages.
    static std::string IDToString(uint32_t id);

    // The adapter (and its stream) are not owned and must outlive us.
    explicit Chunky(ByteStreamAdapter& adapter);
    ~Chunky();
    Chunky(const Chunky&) = delete;
    Chunky& operator=(const Chunky&) = delete;

    // The adapter that reads and writes data-chunk contents.
    ByteStreamAdapter& GetAdapter() const { return m_adapter; }

    // The optional signature (see the layout above). ReadFileHeader throws
    // type 7 when the signature is missing and type 0 for another format
    // version.
    void WriteFileHeader();
    void ReadFileHeader();

    // Writing: open a chunk inside the chunk open for writing (a data chunk
    // cannot hold chunks: throws type 7). A null name writes an empty one.
    void WriteFolderChunk(uint32_t id, uint32_t version, const char* name = nullptr);
    void WriteDataChunk(uint32_t id, uint32_t version, const char* name = nullptr);

    // Reading: enter the next chunk of that kind and id at the current level,
    // passing over other chunks. Throws type 7 when none is left and type 5
    // when its stored version is above `version`; in both cases the reader
    // stays where it was, so a caller may catch and go on.
    ChunkHeader ReadFolderChunk(uint32_t id, uint32_t version);
    ChunkHeader ReadDataChunk(uint32_t id, uint32_t version);

    // Closes the innermost chunk being written (patching its size), or leaves
    // the innermost chunk being read, skipping what was not read. Throws
    // type 7 when no chunk is open.
    void PopChunk();

    // The header of the next chunk at the current level, without entering
    // it; false at the level's end. A peeked chunk that is not entered before
    // the next peek is passed over by that peek, so a loop of "peek, read the
    // ids handled, ignore the others" ends. A peek that throws leaves the
    // reader where it was. The read that follows a peek (or a scan) at the
    // same place takes the header it found instead of reading it again.
    bool PeekNextChunk(ChunkHeader& header);

    // True when a chunk of that type (Type_Folder or Type_Data) and id remains
    // at the current level; moves nothing, so the following Read*Chunk finds
    // it.
    bool ScanNextChunk(int type, uint32_t id);

    // Number of chunks open (written or entered).
    size_t GetStackSize() const { return m_stack.size(); }

    // Header and extent of the innermost open chunk (reading or writing);
    // throws type 7 when none is open.
    const ChunkHeader& GetCurrentHeader() const;
    // Stream positions of the innermost entered chunk's payload.
    uint64_t GetCurrentPayloadStart() const;
    uint64_t GetCurrentEnd() const;

private:
    struct Entry {
        Entry(const ChunkHeader& header_, bool writing_, uint64_t headerPosition_, uint64_t payloadStart_,
              uint64_t end_)
            : header(header_), writing(writing_), headerPosition(headerPosition_), payloadStart(payloadStart_),
              end(end_)
        {}
        ChunkHeader header;
        bool writing;
        uint64_t headerPosition;
        uint64_t payloadStart;
        uint64_t end; // reading only: payloadStart + size
    };

    void WriteChunk(int type, uint32_t id, uint32_t version, const char* name);
    ChunkHeader ReadChunk(int type, uint32_t id, uint32_t version);
    // Reads and checks the header at `position` of a level that ends at
    // levelEnd. With `advance` the stream is at `position` and is left
    // after the header; otherwise the stream does not move.
    void ReadHeaderAt(uint64_t position, uint64_t levelEnd, bool advance, ChunkHeader& header);
    uint64_t CurrentLevelEnd() const;
    void CheckReadableLevel() const;
    [[noreturn, gnu::cold, gnu::noinline]] void ThrowUnreadableLevel() const;
    void ApplyReadLimit();
    void Seek(uint64_t position);

    ByteStreamAdapter& m_adapter; // not owned
    std::vector<Entry> m_stack;
    uint64_t m_savedReadLimit; // the adapter's limit before we entered anything
    // The chunk the last peek reported: passed over by the next peek unless
    // the reader has moved since.
    bool m_peekValid = false;
    uint64_t m_peekStart = 0;
    uint64_t m_peekEnd = 0;
    // The header the last peek or scan found and checked (read into
    // m_cacheHeader), kept for the read that usually follows at the same
    // place and level; any other call drops it.
    bool CacheHolds(uint64_t levelEnd) const;
    void KeepInCache(uint64_t position, uint64_t levelEnd);
    bool m_cacheValid = false;
    size_t m_cacheDepth = 0;
    uint64_t m_cacheLevelEnd = 0;
    uint64_t m_cachePosition = 0;
    ChunkHeader m_cacheHeader;
};

// The library's own chunks that writers of some files place ahead of their
// content; readers pass over them like any chunk they do not ask for.
namespace ChunkyReservedTypes {

// "BURN" data chunk, version 1, unnamed: the string "Gravetide" (the
// writing program).
constexpr uint32_t kBurnInfoId = Chunky::MakeID("BURN");
void WriteBurnInfoChunk(Chunky& chunky);

} // namespace ChunkyReservedTypes
