#include "Engine/File/Chunky.h"

#include "Engine/File/ByteStreamAdapter.h"

#include <cstring>

namespace {

constexpr uint32_t kKindFolder = Chunky::MakeID("FOLD");
constexpr uint32_t kKindData = Chunky::MakeID("DATA");
constexpr char kSignature[8] = {'G', 'T', 'C', 'H', 'U', 'N', 'K', 'Y'};

[[noreturn]] void Fail(const std::string& message, int type = Chunky::Error_BadData)
{
    throw Chunky::Exception(message, type);
}

} // namespace

void Chunky::ThrowBadData(const std::string& message)
{
    throw Exception(message, Error_BadData);
}

void Chunky::CheckFitsInChunk(const ByteStreamAdapter& in, uint64_t count, uint64_t itemBytes, const char* message)
{
    // Divided, not multiplied: a count from a file cannot overflow the test.
    if (itemBytes != 0 && count > in.GetBytesLeft() / itemBytes) ThrowBadData(message);
}

uint32_t Chunky::ReadCount(ByteStreamAdapter& in, uint64_t minBytes, const char* message)
{
    const uint32_t count = in.ReadUInt32();
    CheckFitsInChunk(in, count, minBytes, message);
    return count;
}

uint32_t Chunky::CheckCountLimit(uint32_t count, uint32_t limit, const char* what)
{
    if (count > limit) ThrowBadData(std::string("bad ") + what + " count " + std::to_string(count));
    return count;
}

std::string Chunky::IDToString(uint32_t id)
{
    std::string text(4, '?');
    for (int i = 0; i < 4; ++i) {
        const char c = static_cast<char>((id >> (24 - 8 * i)) & 0xFF);
        if (c >= 0x20 && c < 0x7F) text[static_cast<size_t>(i)] = c;
    }
    return text;
}

Chunky::Chunky(ByteStreamAdapter& adapter) : m_adapter(adapter), m_savedReadLimit(adapter.GetReadLimit()) {}

Chunky::~Chunky()
{
    m_adapter.SetReadLimit(m_savedReadLimit);
}

void Chunky::Seek(uint64_t position)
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
    if (m_adapter.GetBytesLeft() < kFileHeaderSize) Fail("Chunky: not a chunk file (too short)");
    char signature[8];
    m_adapter.ReadGenericStruct(signature, sizeof(signature));
    if (std::memcmp(signature, kSignature, sizeof(signature)) != 0) Fail("Chunky: not a chunk file");
    const uint32_t version = m_adapter.ReadUInt32();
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
    if (!m_stack.empty()) {
        const Entry& top = m_stack.back();
        if (!top.writing) Fail("Chunky: cannot write inside a chunk being read");
        if (top.header.GetType() == Type_Data)
            Fail("Chunky: data chunk '" + IDToString(top.header.GetID()) + "' cannot hold chunks");
    }
    const size_t nameLength = name ? std::strlen(name) : 0;
    if (nameLength > kMaxNameLength) Fail("Chunky: chunk name too long");

    Entry entry;
    entry.writing = true;
    entry.headerPosition = m_adapter.GetStream()->GetPosition();
    entry.header = ChunkHeader(type, id, version, 0, std::string(name ? name : "", nameLength));
    m_adapter.Write(type == Type_Folder ? kKindFolder : kKindData);
    m_adapter.Write(id);
    m_adapter.Write(version);
    m_adapter.Write(uint32_t{0}); // payload size, patched by PopChunk
    m_adapter.Write(static_cast<uint32_t>(nameLength));
    m_adapter.WriteGenericStruct(name, nameLength);
    entry.payloadStart = m_adapter.GetStream()->GetPosition();
    m_stack.push_back(std::move(entry));
}

// --- reading ----------------------------------------------------------------

uint64_t Chunky::CurrentLevelEnd() const
{
    if (m_stack.empty()) {
        const uint64_t length = m_adapter.GetStream()->GetLength();
        return length < m_savedReadLimit ? length : m_savedReadLimit;
    }
    return m_stack.back().end;
}

void Chunky::CheckReadableLevel() const
{
    if (m_stack.empty()) return;
    const Entry& top = m_stack.back();
    if (top.writing) Fail("Chunky: cannot read inside a chunk being written");
    if (top.header.GetType() == Type_Data)
        Fail("Chunky: data chunk '" + IDToString(top.header.GetID()) + "' holds no chunks");
}

void Chunky::ApplyReadLimit()
{
    if (!m_stack.empty() && !m_stack.back().writing) {
        m_adapter.SetReadLimit(m_stack.back().end);
    } else {
        m_adapter.SetReadLimit(m_savedReadLimit);
    }
}

Chunky::ChunkHeader Chunky::ReadHeaderAt(uint64_t position, uint64_t levelEnd)
{
    // Every size is checked against what the level really holds before it
    // is used, so a hostile header can neither make us read outside the
    // level nor allocate from a number it made up.
    if (position > levelEnd || levelEnd - position < kHeaderFixedSize) Fail("Chunky: truncated chunk header");
    const uint64_t available = levelEnd - position - kHeaderFixedSize;
    Seek(position);
    try {
        const uint32_t kind = m_adapter.ReadUInt32();
        const uint32_t id = m_adapter.ReadUInt32();
        const uint32_t version = m_adapter.ReadUInt32();
        const uint32_t size = m_adapter.ReadUInt32();
        const uint32_t nameLength = m_adapter.ReadUInt32();
        if (kind != kKindFolder && kind != kKindData) Fail("Chunky: unknown chunk kind");
        if (nameLength > kMaxNameLength || nameLength > available)
            Fail("Chunky: bad name length in chunk '" + IDToString(id) + "'");
        if (size > available - nameLength)
            Fail("Chunky: chunk '" + IDToString(id) + "' runs past the end of its parent");
        std::string name(nameLength, '\0');
        m_adapter.ReadGenericStruct(name.data(), nameLength);
        return ChunkHeader(kind == kKindFolder ? Type_Folder : Type_Data, id, version, size, std::move(name));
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

Chunky::ChunkHeader Chunky::ReadChunk(int type, uint32_t id, uint32_t version)
{
    CheckReadableLevel();
    const uint64_t levelEnd = CurrentLevelEnd();
    ByteStream* stream = m_adapter.GetStream();
    const uint64_t start = stream->GetPosition();
    m_peekValid = false;
    try {
        uint64_t position = start;
        while (position < levelEnd) {
            ChunkHeader header = ReadHeaderAt(position, levelEnd);
            const uint64_t payloadStart = position + header.GetHeaderSize();
            if (header.GetType() == type && header.GetID() == id) {
                if (header.GetVersion() > version)
                    Fail("Chunky: chunk '" + IDToString(id) + "' version " + std::to_string(header.GetVersion()) +
                             " is newer than " + std::to_string(version),
                         Error_Version);
                Entry entry;
                entry.header = header;
                entry.headerPosition = position;
                entry.payloadStart = payloadStart;
                entry.end = payloadStart + header.GetSize();
                m_stack.push_back(std::move(entry));
                ApplyReadLimit();
                return header;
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

void Chunky::PopChunk()
{
    if (m_stack.empty()) Fail("Chunky: PopChunk with no chunk open");
    Entry& top = m_stack.back();
    if (top.writing) {
        ByteStream* stream = m_adapter.GetStream();
        const uint64_t end = stream->GetPosition();
        if (end < top.payloadStart || end - top.payloadStart > UINT32_MAX)
            Fail("Chunky: chunk '" + IDToString(top.header.GetID()) + "' too large");
        Seek(top.headerPosition + 12);
        m_adapter.Write(static_cast<uint32_t>(end - top.payloadStart));
        Seek(end);
        m_stack.pop_back();
    } else {
        const uint64_t end = top.end;
        m_stack.pop_back();
        m_peekValid = false;
        ApplyReadLimit();
        Seek(end);
    }
}

bool Chunky::PeekNextChunk(ChunkHeader& header)
{
    CheckReadableLevel();
    const uint64_t levelEnd = CurrentLevelEnd();
    uint64_t position = m_adapter.GetStream()->GetPosition();
    if (m_peekValid && position == m_peekStart) position = m_peekEnd; // not entered: pass over it
    m_peekValid = false;
    if (position >= levelEnd) {
        if (position == levelEnd) Seek(position);
        return false;
    }
    header = ReadHeaderAt(position, levelEnd);
    m_peekValid = true;
    m_peekStart = position;
    m_peekEnd = position + header.GetHeaderSize() + header.GetSize();
    Seek(position);
    return true;
}

bool Chunky::ScanNextChunk(int type, uint32_t id)
{
    CheckReadableLevel();
    const uint64_t levelEnd = CurrentLevelEnd();
    ByteStream* stream = m_adapter.GetStream();
    const uint64_t start = stream->GetPosition();
    bool found = false;
    try {
        for (uint64_t position = start; position < levelEnd;) {
            const ChunkHeader header = ReadHeaderAt(position, levelEnd);
            if (header.GetType() == type && header.GetID() == id) {
                found = true;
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

uint64_t Chunky::GetCurrentEnd() const
{
    if (m_stack.empty()) Fail("Chunky: no chunk open");
    return m_stack.back().end;
}
