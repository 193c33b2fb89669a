/*
 * Reads and writes files of nested chunks through a ByteStreamAdapter. A chunk is five
 * little-endian 32-bit fields (kind, id, version, payload size, name length), then its name and
 * payload. Open chunks sit on a stack, and each needs its PopChunk: for a written chunk that
 * patches the size, for a read one it moves to the chunk's end. Opening a chunk for reading
 * searches forward among the siblings of the current level and narrows the adapter's read limit to
 * that chunk. A header found by a peek or scan is cached for the open that follows.
 */
#include "Engine/File/Chunky.h"

#include "Engine/File/ByteStreamAdapter.h"

#include <cstring>

namespace {

constexpr uint32_t kKindFolder = Chunky::MakeID("FOLD");
constexpr uint32_t kKindData = Chunky::MakeID("DATA");
// Eight characters with no terminator, so sizeof is exactly what goes into the file.
constexpr char kSignature[8] = {'G', 'T', 'C', 'H', 'U', 'N', 'K', 'Y'};

// Being noreturn, it can end a function that returns a value. Version mismatches pass their own
// type, so a caller can tell them from damaged data.
[[noreturn]] void Fail(const std::string& message, int type = Chunky::Error_BadData)
{
    throw Chunky::Exception(message, type);
}

void StoreU32(uint8_t* bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
}

// Each byte is widened before the shift; a top byte of 0x80 or more shifted by 24 would not fit in
// an int.
uint32_t LoadU32(const uint8_t* bytes)
{
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

} // namespace

void Chunky::ThrowBadData(const std::string& message)
{
    throw Exception(message, Error_BadData);
}

// With 1000 bytes left and items of 12 bytes, 83 passes and 84 throws. An itemBytes of 0 turns the
// test off.
void Chunky::CheckFitsInChunk(const ByteStreamAdapter& in, uint64_t count, uint64_t itemBytes, const char* message)
{
    // Divided, not multiplied: a count from a file cannot overflow the test.
    if (itemBytes != 0 && count > in.GetBytesLeft() / itemBytes) ThrowBadData(message);
}

// minBytes is the least one stored item can take. The test bounds the count before a caller
// allocates from it; larger items can still run out of bytes later.
uint32_t Chunky::ReadCount(ByteStreamAdapter& in, uint64_t minBytes, const char* message)
{
    const uint32_t count = in.ReadUInt32();
    CheckFitsInChunk(in, count, minBytes, message);
    return count;
}

// The limit itself is allowed: with limit 16, 16 passes and 17 throws. Returning the count lets
// the call wrap a read in one expression.
uint32_t Chunky::CheckCountLimit(uint32_t count, uint32_t limit, const char* what)
{
    if (count > limit) ThrowBadData(std::string("bad ") + what + " count " + std::to_string(count));
    return count;
}

// The highest byte comes first: 0x44415441 gives "DATA". A byte outside printable ASCII stays '?',
// so an id from a damaged file can go into a message.
std::string Chunky::IDToString(uint32_t id)
{
    std::string text(4, '?');
    for (int i = 0; i < 4; ++i) {
        const char c = static_cast<char>((id >> (24 - 8 * i)) & 0xFF);
        if (c >= 0x20 && c < 0x7F) text[static_cast<size_t>(i)] = c;
    }
    return text;
}

// The limit found here bounds the top level and is put back by the destructor, so a Chunky can
// work within a range its caller has already set.
Chunky::Chunky(ByteStreamAdapter& adapter) : m_adapter(adapter), m_savedReadLimit(adapter.GetReadLimit()) {}

// Restores the limit but closes nothing: a chunk still open for writing keeps the size 0 in its
// header, so PopChunk must come first.
Chunky::~Chunky()
{
    m_adapter.SetReadLimit(m_savedReadLimit);
}

inline void Chunky::Seek(uint64_t position)
{
    if (!m_adapter.GetStream()->Seek(position)) Fail("Chunky: seek failed");
}

// --- file signature ---------------------------------------------------------

void Chunky::WriteFileHeader()
{
    m_adapter.WriteGenericStruct(kSignature, sizeof(kSignature));
    m_adapter.Write(kFileFormatVersion);
}

void Chunky::ReadFileHeader()
{
    // Tested up front so that a very short file is reported as a Chunky::Exception rather than as
    // a failed stream read.
    if (m_adapter.GetBytesLeft() < kFileHeaderSize) Fail("Chunky: not a chunk file (too short)");
    char signature[8];
    m_adapter.ReadGenericStruct(signature, sizeof(signature));
    if (std::memcmp(signature, kSignature, sizeof(signature)) != 0) Fail("Chunky: not a chunk file");
    const uint32_t version = m_adapter.ReadUInt32();
    // Judged after the signature, so a foreign file is not mistaken for an old one. On success the
    // stream stands at the first chunk.
    if (version < kFileFormatVersion) Fail("Chunky: unsupported old chunk file", Error_OldFile);
    if (version > kFileFormatVersion) Fail("Chunky: chunk file of a newer format", Error_Version);
}

// --- writing ----------------------------------------------------------------

void Chunky::WriteFolderChunk(uint32_t id, uint32_t version, const char* name)
{
    WriteChunk(Type_Folder, id, version, name);
}

void Chunky::WriteDataChunk(uint32_t id, uint32_t version, const char* name)
{
    WriteChunk(Type_Data, id, version, name);
}

void Chunky::WriteChunk(int type, uint32_t id, uint32_t version, const char* name)
{
    // At the top level there is no parent to check. Inside a chunk, the parent must be a folder
    // that is itself being written.
    if (!m_stack.empty()) {
        const Entry& top = m_stack.back();
        if (!top.writing) Fail("Chunky: cannot write inside a chunk being read");
        if (top.header.GetType() == Type_Data)
            Fail("Chunky: data chunk '" + IDToString(top.header.GetID()) + "' cannot hold chunks");
    }
    const size_t nameLength = name ? std::strlen(name) : 0;
    // Also keeps the name within the fixed buffer below.
    if (nameLength > kMaxNameLength) Fail("Chunky: chunk name too long");

    // Writing changes the stream, so a header kept from an earlier peek or scan may no longer
    // match it.
    m_cacheValid = false;
    // The header goes out in one write: a file of many small chunks is
    // mostly headers.
    uint8_t bytes[kHeaderFixedSize + kMaxNameLength];
    StoreU32(bytes, type == Type_Folder ? kKindFolder : kKindData);
    StoreU32(bytes + 4, id);
    StoreU32(bytes + 8, version);
    StoreU32(bytes + 12, 0); // payload size, patched by PopChunk
    StoreU32(bytes + 16, static_cast<uint32_t>(nameLength));
    if (nameLength) std::memcpy(bytes + kHeaderFixedSize, name, nameLength);

    // Taken before the header is written, because PopChunk returns to this position to fill in the
    // size.
    const uint64_t headerPosition = m_adapter.GetStream()->GetPosition();
    const ChunkHeader header(type, id, version, 0, std::string_view(name ? name : "", nameLength));
    // The chunk is pushed after this succeeds, so a failed write leaves no open entry behind. Its
    // end is stored as 0, being unknown until PopChunk.
    m_adapter.WriteGenericStruct(bytes, kHeaderFixedSize + nameLength);
    // The adapter throws unless the stream took every byte.
    m_stack.emplace_back(header, true, headerPosition, headerPosition + kHeaderFixedSize + nameLength, 0);
}

// --- reading ----------------------------------------------------------------

inline uint64_t Chunky::CurrentLevelEnd() const
{
    // The top level ends at the stream's end or at the limit found at construction, whichever
    // comes first. An open chunk needs no such comparison: its end was checked against its parent
    // when its header was read.
    if (m_stack.empty()) {
        const uint64_t length = m_adapter.GetStream()->GetLength();
        return length < m_savedReadLimit ? length : m_savedReadLimit;
    }
    return m_stack.back().end;
}

// Chunks can be looked for at the top level or in a folder being read, not in a data chunk or one
// being written.
inline void Chunky::CheckReadableLevel() const
{
    if (m_stack.empty()) return;
    const Entry& top = m_stack.back();
    if (top.writing || top.header.GetType() == Type_Data) ThrowUnreadableLevel();
}

void Chunky::ThrowUnreadableLevel() const
{
    const Entry& top = m_stack.back();
    if (top.writing) Fail("Chunky: cannot read inside a chunk being written");
    Fail("Chunky: data chunk '" + IDToString(top.header.GetID()) + "' holds no chunks");
}

// Must follow each push or pop of a chunk being read; otherwise the adapter would stop at the
// wrong chunk's end.
inline void Chunky::ApplyReadLimit()
{
    if (!m_stack.empty() && !m_stack.back().writing) {
        m_adapter.SetReadLimit(m_stack.back().end);
    } else {
        m_adapter.SetReadLimit(m_savedReadLimit);
    }
}

// With advance set, the header is read through the adapter and the stream ends up behind it, so
// the stream must already stand at position. Without it, ReadAt leaves the stream's position
// alone.
void Chunky::ReadHeaderAt(uint64_t position, uint64_t levelEnd, bool advance, ChunkHeader& header)
{
    // Every size is checked against what the level really holds before it
    // is used, so a hostile header can neither make us read outside the
    // level nor allocate from a number it made up.
    if (position > levelEnd || levelEnd - position < kHeaderFixedSize) Fail("Chunky: truncated chunk header");
    // What the level can hold after the fixed part. With position 100 and level end 200, 80 bytes
    // remain; a 10-byte name then allows a payload of 70, and 71 fails.
    const uint64_t available = levelEnd - position - kHeaderFixedSize;
    // The level lies inside the adapter's read limit, so only the stream's
    // own end can cut a header short.
    ByteStream* stream = m_adapter.GetStream();
    const auto readBytes = [&](uint64_t at, void* destination, size_t count) {
        if (advance) {
            m_adapter.ReadGenericStruct(destination, count);
        } else if (stream->ReadAt(at, destination, count) != count) {
            throw ByteStream::Exception("ByteStream: read past the end of the stream");
        }
    };
    try {
        uint8_t bytes[kHeaderFixedSize];
        readBytes(position, bytes, sizeof(bytes));
        const uint32_t kind = LoadU32(bytes);
        const uint32_t id = LoadU32(bytes + 4);
        const uint32_t version = LoadU32(bytes + 8);
        const uint32_t size = LoadU32(bytes + 12);
        const uint32_t nameLength = LoadU32(bytes + 16);
        if (kind != kKindFolder && kind != kKindData) Fail("Chunky: unknown chunk kind");
        // Must come before the size test, whose subtraction would wrap if the name were longer
        // than the bytes available.
        if (nameLength > kMaxNameLength || nameLength > available)
            Fail("Chunky: bad name length in chunk '" + IDToString(id) + "'");
        if (size > available - nameLength)
            Fail("Chunky: chunk '" + IDToString(id) + "' runs past the end of its parent");
        header.m_type = kind == kKindFolder ? Type_Folder : Type_Data;
        header.m_id = id;
        header.m_version = version;
        header.m_size = size;
        char* name = header.AllocateName(nameLength);
        if (nameLength) readBytes(position + kHeaderFixedSize, name, nameLength);
    } catch (const ByteStream::Exception& error) {
        // The stream held fewer bytes than it said.
        Fail(std::string("Chunky: ") + error.what());
    }
}

Chunky::ChunkHeader Chunky::ReadFolderChunk(uint32_t id, uint32_t version)
{
    return ReadChunk(Type_Folder, id, version);
}

Chunky::ChunkHeader Chunky::ReadDataChunk(uint32_t id, uint32_t version)
{
    return ReadChunk(Type_Data, id, version);
}

// Searches forward from the stream's position, so a sibling already passed is not found. The first
// chunk of the right type and id decides; its version may be lower than asked, and the returned
// header tells the caller which it is.
Chunky::ChunkHeader Chunky::ReadChunk(int type, uint32_t id, uint32_t version)
{
    CheckReadableLevel();
    const uint64_t levelEnd = CurrentLevelEnd();
    ByteStream* stream = m_adapter.GetStream();
    const uint64_t start = stream->GetPosition();
    m_peekValid = false;
    // Remembered before the flag is cleared: the cached header serves this one search and is not
    // reused afterwards.
    const bool cached = CacheHolds(levelEnd);
    m_cacheValid = false;
    try {
        uint64_t position = start;
        uint64_t streamAt = start; // where the stream is, to spare a seek
        ChunkHeader scratch;
        while (position < levelEnd) {
            // The header a peek or scan just read and checked here is not
            // read again.
            const bool fromCache = cached && position == m_cachePosition;
            if (!fromCache) {
                // Read in passing where the stream already is, looked at
                // ahead without moving it elsewhere.
                const bool advance = position == streamAt;
                ReadHeaderAt(position, levelEnd, advance, scratch);
                // Skipping a payload puts position ahead of the stream, so later headers are
                // looked at from afar. After an empty chunk the next header lies right at streamAt
                // and is read in passing again.
                if (advance) streamAt = position + scratch.GetHeaderSize();
            }
            const ChunkHeader& header = fromCache ? m_cacheHeader : scratch;
            const uint64_t payloadStart = position + header.GetHeaderSize();
            if (header.GetType() == type && header.GetID() == id) {
                if (header.GetVersion() > version)
                    Fail("Chunky: chunk '" + IDToString(id) + "' version " + std::to_string(header.GetVersion()) +
                             " is newer than " + std::to_string(version),
                         Error_Version);
                // Needed after a cached header or one looked at ahead, as neither moved the stream
                // to the payload.
                if (streamAt != payloadStart) Seek(payloadStart);
                m_stack.emplace_back(header, false, position, payloadStart, payloadStart + header.GetSize());
                ApplyReadLimit();
                return header; // copied straight into the caller's header
            }
            position = payloadStart + header.GetSize();
        }
        Fail(std::string("Chunky: ") + (type == Type_Folder ? "folder" : "data") + " chunk '" + IDToString(id) +
             "' not found");
    } catch (...) {
        // Leave the reader where it was so a caller can catch and go on.
        stream->Seek(start);
        throw;
    }
}

// Closes the innermost chunk. Inner chunks are popped before their folder, so a folder's size
// covers their headers and payloads.
void Chunky::PopChunk()
{
    if (m_stack.empty()) Fail("Chunky: PopChunk with no chunk open");
    m_cacheValid = false;
    Entry& top = m_stack.back();
    if (top.writing) {
        ByteStream* stream = m_adapter.GetStream();
        const uint64_t end = stream->GetPosition();
        // The size field has 32 bits. An end before the payload start means the stream was moved
        // back, and the difference would wrap.
        if (end < top.payloadStart || end - top.payloadStart > UINT32_MAX)
            Fail("Chunky: chunk '" + IDToString(top.header.GetID()) + "' too large");
        // The size lies after kind, id and version, 12 bytes in. With a header at 100, payload
        // start 124 and end 174, 50 is written at 112 and the stream returns to 174 for the next
        // chunk.
        Seek(top.headerPosition + 12);
        m_adapter.Write(static_cast<uint32_t>(end - top.payloadStart));
        Seek(end);
        m_stack.pop_back();
    } else {
        // Copied first, since top refers to the entry that the next line removes.
        const uint64_t end = top.end;
        m_stack.pop_back();
        m_peekValid = false;
        ApplyReadLimit();
        // Goes to the chunk's end however much of it was read, so a reader may leave part of the
        // payload unread.
        Seek(end);
    }
}

// Says that the cached header belongs to the current level. ReadChunk still compares its position
// before using it.
inline bool Chunky::CacheHolds(uint64_t levelEnd) const
{
    return m_cacheValid && m_cacheDepth == m_stack.size() && m_cacheLevelEnd == levelEnd;
}

// m_cacheHeader must already be filled; this records where it was read and at which level.
inline void Chunky::KeepInCache(uint64_t position, uint64_t levelEnd)
{
    m_cacheValid = true;
    m_cacheDepth = m_stack.size();
    m_cacheLevelEnd = levelEnd;
    m_cachePosition = position;
}

// Walks a level one chunk per call and leaves the stream at the header, ready to be opened. With
// chunks at 0 to 40 and 40 to 90, the first call reports 0, the second passes over to 40, and the
// third returns false with the stream at 90. If the first was opened and popped, the stream is at
// 40 already.
bool Chunky::PeekNextChunk(ChunkHeader& header)
{
    CheckReadableLevel();
    const uint64_t levelEnd = CurrentLevelEnd();
    const uint64_t streamAt = m_adapter.GetStream()->GetPosition();
    uint64_t position = streamAt;
    if (m_peekValid && position == m_peekStart) position = m_peekEnd; // not entered: pass over it
    m_peekValid = false;
    // Cleared before m_cacheHeader is overwritten, so a header that fails halfway is not taken for
    // a good one.
    m_cacheValid = false;
    if (position >= levelEnd) {
        if (position == levelEnd) Seek(position);
        return false;
    }
    ReadHeaderAt(position, levelEnd, false, m_cacheHeader);
    m_peekValid = true;
    m_peekStart = position;
    m_peekEnd = position + m_cacheHeader.GetHeaderSize() + m_cacheHeader.GetSize();
    if (position != streamAt) Seek(position);
    KeepInCache(position, levelEnd);
    header = m_cacheHeader;
    return true;
}

// Tells whether such a chunk lies at or after the stream's position in this level, and puts the
// stream back. The version is not looked at. A damaged header on the way throws rather than
// counting as not found.
bool Chunky::ScanNextChunk(int type, uint32_t id)
{
    CheckReadableLevel();
    const uint64_t levelEnd = CurrentLevelEnd();
    ByteStream* stream = m_adapter.GetStream();
    const uint64_t start = stream->GetPosition();
    bool found = false;
    m_cacheValid = false;
    try {
        for (uint64_t position = start; position < levelEnd;) {
            ChunkHeader& header = m_cacheHeader;
            ReadHeaderAt(position, levelEnd, false, header);
            if (header.GetType() == type && header.GetID() == id) {
                found = true;
                // Lets a following ReadChunk use this header when its search reaches the position,
                // without reading it again.
                KeepInCache(position, levelEnd);
                break;
            }
            position += header.GetHeaderSize() + header.GetSize();
        }
    } catch (...) {
        stream->Seek(start);
        throw;
    }
    Seek(start);
    return found;
}

// The reference points into the stack entry, so copy the header if it is needed after PopChunk.
const Chunky::ChunkHeader& Chunky::GetCurrentHeader() const
{
    if (m_stack.empty()) Fail("Chunky: no chunk open");
    return m_stack.back().header;
}

uint64_t Chunky::GetCurrentPayloadStart() const
{
    if (m_stack.empty()) Fail("Chunky: no chunk open");
    return m_stack.back().payloadStart;
}

// Meaningful for a chunk being read; one being written holds 0 here.
uint64_t Chunky::GetCurrentEnd() const
{
    if (m_stack.empty()) Fail("Chunky: no chunk open");
    return m_stack.back().end;
}

namespace ChunkyReservedTypes {

// Writes a complete data chunk, so the current level must accept one: the top level or a folder
// being written. The payload is 13 bytes, a 32-bit count of 9 and the 9 characters.
void WriteBurnInfoChunk(Chunky& chunky)
{
    chunky.WriteDataChunk(kBurnInfoId, 1);
    chunky.GetAdapter().WriteString("Gravetide");
    chunky.PopChunk();
}

} // namespace ChunkyReservedTypes
