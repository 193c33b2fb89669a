#include "Src/GameObj/RecordedGame.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "Engine/Debug/Debug.h"
#include "Engine/File/ByteStream.h"
#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Src/GameSetup/GameInfo.h"
#include "Src/GameSetup/ModInterface.h"
#include "Src/GameObj/GameNetMessage.h"
#include "Src/GameObj/GameMsgSyncCommand.h"

namespace {

constexpr uint32_t kPostId = Chunky::MakeID("POST");
constexpr uint32_t kDataId = Chunky::MakeID("DATA");
constexpr uint32_t kInfoId = Chunky::MakeID("INFO");
constexpr uint32_t kChunkVersion = 1;
constexpr const char* kPostName = "PostGameInfo";
constexpr const char* kInfoName = "GameInfo";

// Record framing: i32 type, i32 body length.
constexpr uint64_t kRecordHeadSize = 8;
// A sync command's game-message framing: the header byte, then frame,
// command total, checksum and entry count; each entry adds its id, byte
// count and check byte.
constexpr size_t kSyncCommandFixedSize = 1 + 16;
constexpr size_t kSyncCommandEntryOverhead = 8 + 4 + 1;

void WriteModName(ByteStreamAdapter& adapter, const char* modName)
{
    // Copied like strncpy: at most 32 characters, zero-filled, no
    // terminator when the name fills the field.
    char field[kRecordedGameModNameSize] = {};
    if (modName != nullptr) {
        for (size_t i = 0; i < kRecordedGameModNameSize && modName[i] != '\0'; ++i) field[i] = modName[i];
    }
    adapter.WriteGenericStruct(field, sizeof(field));
}

void WritePost(Chunky& chunky, int32_t frameCount)
{
    chunky.WriteFolderChunk(kPostId, kChunkVersion, kPostName);
    chunky.WriteDataChunk(kDataId, kChunkVersion);
    chunky.GetAdapter().Write(frameCount);
    chunky.PopChunk();
    chunky.PopChunk();
}

bool ModNameMatches(const char (&stored)[kRecordedGameModNameSize], const char* modName)
{
    if (modName == nullptr || *modName == '\0') return false;
    return std::strncmp(stored, modName, kRecordedGameModNameSize) == 0;
}

void PutI32(std::vector<uint8_t>& out, int32_t value)
{
    const uint32_t v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Stores `value` little-endian at `at` and returns the byte after it.
uint8_t* StoreI32(uint8_t* at, int32_t value)
{
    const uint32_t v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
    return at + 4;
}

int32_t GetI32(const uint8_t* p)
{
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

// Writes the record whole: framing and body go to the stream in one write,
// so a record is either there or, after a failed write, a cut tail that the
// reader stops at.
void PutRecord(ByteStream& stream, int32_t type, const std::vector<uint8_t>& body)
{
    std::vector<uint8_t> bytes;
    bytes.reserve(kRecordHeadSize + body.size());
    PutI32(bytes, type);
    PutI32(bytes, static_cast<int32_t>(body.size()));
    bytes.insert(bytes.end(), body.begin(), body.end());
    ByteStreamAdapter adapter(stream);
    adapter.WriteGenericStruct(bytes.data(), bytes.size());
}

// The size of a sync command framed as a game message.
size_t SyncCommandMessageSize(const GameMsgSyncCommand& message)
{
    size_t size = kSyncCommandFixedSize;
    for (const GameMsgSyncCommand::Entry& entry : message.GetEntries()) {
        size += kSyncCommandEntryOverhead + entry.bytes.size();
    }
    return size;
}

} // namespace

RecordedGameRecord::RecordedGameRecord() = default;
RecordedGameRecord::~RecordedGameRecord() = default;
RecordedGameRecord::RecordedGameRecord(RecordedGameRecord&&) noexcept = default;
RecordedGameRecord& RecordedGameRecord::operator=(RecordedGameRecord&&) noexcept = default;

std::string CurrentRecordingModName()
{
    ModInterface* mods = ModInterface::Instance();
    const ModInfo* mod = mods ? mods->GetCurrentModInfo() : nullptr;
    if (mod == nullptr) return {};
    return std::string(mod->Name, strnlen(mod->Name, sizeof(mod->Name)));
}

void WriteRecordedGameHead(ByteStream& stream, const char* modName, int32_t frameCount, GameInfo& info,
                           std::string* infoError)
{
    ByteStreamAdapter adapter(stream);
    adapter.Write(kRecordedGameVersion);
    WriteModName(adapter, modName);
    {
        Chunky chunky(adapter);
        WritePost(chunky, frameCount);
    }
    const uint64_t infoStart = stream.GetPosition();
    try {
        Chunky chunky(adapter);
        chunky.WriteFolderChunk(kInfoId, kChunkVersion, kInfoName);
        GameInfo::WriteChunks(chunky, info);
        chunky.PopChunk();
    } catch (const std::exception& e) {
        if (infoError) *infoError = e.what();
        // The half-written description is dropped so that the records still
        // follow a chunk a reader can step over.
        stream.Seek(infoStart);
        Chunky chunky(adapter);
        chunky.WriteFolderChunk(kInfoId, kChunkVersion, kInfoName);
        chunky.PopChunk();
    }
}

void RewriteRecordedGameFrameCount(ByteStream& stream, int32_t frameCount)
{
    const uint64_t end = stream.GetPosition();
    if (!stream.Seek(kRecordedGameHeaderSize)) {
        throw ByteStream::Exception("cannot seek to the frame count");
    }
    ByteStreamAdapter adapter(stream);
    {
        Chunky chunky(adapter);
        WritePost(chunky, frameCount);
    }
    stream.Seek(end);
}

RecordedGameHeadResult ReadRecordedGameHead(ByteStream& stream, const char* modName, GameInfo& info,
                                            int32_t& frameCount)
{
    frameCount = 0;
    ByteStreamAdapter adapter(stream);
    try {
        if (adapter.GetBytesLeft() < kRecordedGameHeaderSize) return RecordedGameHeadResult::BadHeader;
        if (adapter.ReadInt32() != kRecordedGameVersion) return RecordedGameHeadResult::BadHeader;
        char stored[kRecordedGameModNameSize];
        adapter.ReadGenericStruct(stored, sizeof(stored));
        if (!ModNameMatches(stored, modName)) return RecordedGameHeadResult::OtherMod;
        Chunky chunky(adapter);
        chunky.ReadFolderChunk(kPostId, kChunkVersion);
        chunky.ReadDataChunk(kDataId, kChunkVersion);
        frameCount = adapter.ReadInt32();
        chunky.PopChunk();
        chunky.PopChunk();
    } catch (const std::exception&) {
        frameCount = 0;
        return RecordedGameHeadResult::BadHeader;
    }
    try {
        Chunky chunky(adapter);
        chunky.ReadFolderChunk(kInfoId, kChunkVersion);
        GameInfo::ReadChunks(chunky, info);
        chunky.PopChunk();
    } catch (const std::exception&) {
        return RecordedGameHeadResult::BadInfo;
    }
    return RecordedGameHeadResult::Ok;
}

bool WriteSyncCommandRecord(ByteStream& stream, const GameMsgSyncCommand& message, std::string& error)
{
    std::vector<uint8_t> scratch;
    return WriteSyncCommandRecord(stream, message, scratch, error);
}

bool WriteSyncCommandRecord(ByteStream& stream, const GameMsgSyncCommand& message, std::vector<uint8_t>& scratch,
                            std::string& error)
{
    // Sized to the message, so a frame with many participants is written
    // like any other and a replay never misses it. Written field by field
    // as GameMsgSyncCommand::Write lays them out behind the game message's
    // header byte: a recorder writes one of these every frame, and going
    // through a message stream and two more buffers cost as much as the
    // game object's whole frame besides.
    const size_t body = SyncCommandMessageSize(message);
    if (body > static_cast<size_t>(INT32_MAX)) {
        error = "sync command could not be serialised";
        return false;
    }
    // Stored in place: a frame without entries (most frames) on the stack,
    // others into room the scratch keeps from record to record.
    const size_t total = kRecordHeadSize + body;
    uint8_t bare[kRecordHeadSize + kSyncCommandFixedSize];
    uint8_t* record = bare;
    if (!message.GetEntries().empty()) {
        if (scratch.size() < total) scratch.resize(total);
        record = scratch.data();
    }
    uint8_t* at = record;
    at = StoreI32(at, RecordType_SyncCommand);
    at = StoreI32(at, static_cast<int32_t>(body));
    *at++ = static_cast<uint8_t>(GameMsgSyncCommand::kType << 4);
    at = StoreI32(at, message.GetFrame());
    at = StoreI32(at, message.GetCommandTotal());
    at = StoreI32(at, message.GetChecksum());
    at = StoreI32(at, static_cast<int32_t>(message.GetEntryCount()));
    for (const GameMsgSyncCommand::Entry& entry : message.GetEntries()) {
        at = StoreI32(at, static_cast<int32_t>(static_cast<uint32_t>(entry.id)));
        at = StoreI32(at, static_cast<int32_t>(static_cast<uint32_t>(entry.id >> 32)));
        at = StoreI32(at, static_cast<int32_t>(entry.bytes.size()));
        *at++ = static_cast<uint8_t>(entry.bytes.size() & 0xFFu);
        if (!entry.bytes.empty()) at = std::copy(entry.bytes.begin(), entry.bytes.end(), at);
    }
    // Whole, as ByteStreamAdapter writes: a short write throws.
    if (stream.Write(record, total) != total) throw ByteStream::Exception("ByteStream: write failed");
    return true;
}

bool WriteRecordedCommandRecord(ByteStream& stream, uint32_t kind, const uint8_t* bytes, size_t size,
                                std::string& error)
{
    if (size > static_cast<size_t>(INT32_MAX) - 9) {
        error = "recorded command too large";
        return false;
    }
    std::vector<uint8_t> body;
    body.reserve(4 + 4 + 1 + size);
    PutI32(body, static_cast<int32_t>(kind));
    PutI32(body, static_cast<int32_t>(size));
    body.push_back(static_cast<uint8_t>(size & 0xFF));
    if (size != 0) body.insert(body.end(), bytes, bytes + size);
    PutRecord(stream, RecordType_Command, body);
    return true;
}

bool WriteRecord(ByteStream& stream, const RecordedGameRecord& record, std::string& error)
{
    if (record.type == RecordType_SyncCommand) {
        if (!record.syncCommand) {
            error = "sync-command record without a sync command";
            return false;
        }
        return WriteSyncCommandRecord(stream, *record.syncCommand, error);
    }
    return WriteRecordedCommandRecord(stream, record.kind, record.bytes.data(), record.bytes.size(), error);
}

std::unique_ptr<RecordedGameRecord> ReadRecord(ByteStream& stream)
{
    const uint64_t length = stream.GetLength();
    const uint64_t position = stream.GetPosition();
    if (position > length || length - position < kRecordHeadSize) return nullptr;
    uint8_t head[kRecordHeadSize];
    if (stream.Read(head, sizeof(head)) != sizeof(head)) return nullptr;
    const int32_t type = GetI32(head);
    const int32_t bodyLength = GetI32(head + 4);
    // The length comes from the file: it must fit in what is left of it
    // before a byte is allocated for the body.
    if (bodyLength < 0 || static_cast<uint64_t>(bodyLength) > length - position - kRecordHeadSize) {
        return nullptr;
    }
    if (type != RecordType_SyncCommand && type != RecordType_Command) return nullptr;
    std::vector<uint8_t> body(static_cast<size_t>(bodyLength));
    if (bodyLength > 0 && stream.Read(body.data(), body.size()) != body.size()) return nullptr;

    auto record = std::make_unique<RecordedGameRecord>();
    record->type = type;
    if (type == RecordType_SyncCommand) {
        std::unique_ptr<GameNetMessage> message = GameNetMessage::StreamMessageIn(body);
        if (!message || message->GetType() != GameNetMessage::Type_SyncCommand) return nullptr;
        record->syncCommand.emplace(std::move(static_cast<GameMsgSyncCommand&>(*message)));
        return record;
    }
    // Recorded command: i32 kind, then the counted bytes.
    try {
        if (body.size() < 9) throw ByteStream::Exception("stream is corrupt!");
        record->kind = static_cast<uint32_t>(GetI32(body.data()));
        const int32_t count = GetI32(body.data() + 4);
        const uint8_t check = body[8];
        if (count < 0 || check != static_cast<uint8_t>(count & 0xFF) || static_cast<size_t>(count) > body.size() - 9) {
            throw ByteStream::Exception("stream is corrupt!");
        }
        record->bytes.assign(body.begin() + 9, body.begin() + 9 + count);
    } catch (const std::exception& e) {
        dbTracef("REC -- Error reading GameObjCommand from stream -- %s", e.what());
        return nullptr;
    }
    return record;
}
