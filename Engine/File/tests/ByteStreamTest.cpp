/*
 * Checks typed reads and writes made through a ByteStreamAdapter, and the RamStream and FileStream
 * objects that hold the bytes. An adapter shares the position of the stream it points at, so the
 * tests mix adapter calls with direct Seek, Read and Write calls on that stream. The two layers
 * report trouble differently: a stream returns a short count, false or an empty pointer, while the
 * adapter throws ByteStream::Exception. Memory streams also serve as the reference for file
 * streams, whose buffering must not show in the results.
 */
#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/FileStream.h"
#include "Engine/File/RamStream.h"
#include "Engine/TestSupport/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Taking ints lets hex values and character literals share one list; the cast keeps the low eight
// bits of each.
std::vector<uint8_t> ByteList(std::initializer_list<int> values)
{
    std::vector<uint8_t> out;
    for (int v : values) out.push_back(static_cast<uint8_t>(v));
    return out;
}

} // namespace

// Fixed bytes: every width little-endian, whatever the machine.
TEST(ByteStreamAdapter, WritesLittleEndianFieldByField)
{
    RamStream stream;
    ByteStreamAdapter a(&stream, nullptr);
    // The type of each argument decides how many bytes are written, so changing a type here
    // changes the expected list below.
    a.Write(int8_t{-2});
    a.Write(uint16_t{0x0102});
    a.Write(int32_t{-2});
    a.Write(uint64_t{0x0102030405060708ull});
    a.Write(1.0f);
    a.Write(true);
    a.Write('z');
    a.WriteString("ab");
    // The stored count is in UTF-16 units, not bytes: these two characters give a count of 2
    // followed by four bytes.
    a.WriteString(u"\u00e9x");
    const std::vector<uint8_t> expected = ByteList({
        0xFE,                                           // int8 -2
        0x02, 0x01,                                     // uint16
        0xFE, 0xFF, 0xFF, 0xFF,                         // int32 -2
        0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01, // uint64
        0x00, 0x00, 0x80, 0x3F,                         // 1.0f
        0x01,                                           // bool
        'z',                                            // char, one byte
        0x02, 0x00, 0x00, 0x00, 'a',  'b',              // narrow: u32 count, bytes
        0x02, 0x00, 0x00, 0x00, 0xE9, 0x00, 'x',  0x00, // wide: u32 count, UTF-16LE
    });
    EXPECT_EQ(stream.TakeBytes(), expected);
}

// The bytes carry no type marks, so the reads must repeat the order, types and element counts of
// the writes.
TEST(ByteStreamAdapter, RoundTripsEveryTypeAndArrays)
{
    RamStream stream;
    ByteStreamAdapter a(&stream);
    const float floats[3] = {1.5f, -0.0f, 3.25e10f};
    const int16_t shorts[2] = {-300, 300};
    a.Write(int64_t{-1234567890123ll});
    a.Write(uint32_t{0xDEADBEEF});
    a.Write(false);
    a.WriteArray(floats, 3);
    a.WriteArray(shorts, 2);
    a.WriteString(std::string("std"));
    a.WriteString(std::u16string(u"wide\u4e2d"));
    a.WriteString(static_cast<const char*>(nullptr));
    ASSERT_TRUE(stream.Seek(0));
    EXPECT_EQ(a.ReadInt64(), -1234567890123ll);
    EXPECT_EQ(a.ReadUInt32(), 0xDEADBEEFu);
    EXPECT_FALSE(a.ReadBool());
    float readFloats[3];
    a.ReadArray(readFloats, 3);
    // Compared as raw bytes because -0.0f == 0.0f: a comparison by value would miss a lost sign
    // bit.
    EXPECT_EQ(std::memcmp(readFloats, floats, sizeof(floats)), 0);
    int16_t readShorts[2];
    a.ReadArray(readShorts, 2);
    EXPECT_EQ(readShorts[0], -300);
    EXPECT_EQ(readShorts[1], 300);
    std::string narrow;
    a.ReadString(narrow);
    EXPECT_EQ(narrow, "std");
    std::u16string wide;
    a.ReadString(wide);
    EXPECT_EQ(wide, u"wide\u4e2d");
    // The string still holds "std" here, so an empty result shows both that the null pointer was
    // stored as an empty string and that a read replaces the old text.
    a.ReadString(narrow);
    EXPECT_EQ(narrow, "");
    // Nothing may be left over: the reads consumed exactly what the writes produced.
    EXPECT_EQ(a.GetBytesLeft(), 0u);
}

// A read stops within the capacity, terminates, and leaves the stream after
// the whole stored string.
TEST(ByteStreamAdapter, StringReadsRespectCapacity)
{
    struct Case {
        const char* text;
        // Counted in characters of the target buffer, terminator included: capacity 5 leaves room
        // for "hell", and capacity 1 for the terminator alone.
        size_t capacity;
        const char* expected;
    };
    const Case cases[] = {
        {"hello", 16, "hello"}, {"hello", 6, "hello"}, // exactly fits with its terminator
        {"hello", 5, "hell"},   {"hello", 1, ""},      {"", 4, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " in " + std::to_string(c.capacity));
        RamStream stream;
        ByteStreamAdapter a(&stream);
        a.WriteString(c.text);
        // Widens the text one char at a time, which is enough because the cases are plain ASCII.
        a.WriteString(std::u16string(c.text, c.text + std::strlen(c.text)));
        a.Write(int32_t{7});
        ASSERT_TRUE(stream.Seek(0));

        // One element more than the largest capacity, 16, so that the guard element at index
        // c.capacity exists in every case.
        char narrow[17];
        std::memset(narrow, 'X', sizeof(narrow));
        a.ReadString(narrow, c.capacity);
        EXPECT_STREQ(narrow, c.expected);
        EXPECT_EQ(narrow[c.capacity], 'X'); // nothing written past the capacity

        char16_t wide[17];
        std::fill(std::begin(wide), std::end(wide), u'X');
        a.ReadString(wide, c.capacity);
        EXPECT_EQ(std::u16string(wide), std::u16string(c.expected, c.expected + std::strlen(c.expected)));
        EXPECT_EQ(wide[c.capacity], u'X');

        EXPECT_EQ(a.ReadInt32(), 7); // the rest of each string was skipped
    }
}

TEST(ByteStreamAdapter, ShortAndCorruptInputThrows)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int read; // 0 int32, 1 narrow string, 2 wide string, 3 std::string, 4 skip 10
    };
    const Case cases[] = {
        {"int32 from 3 bytes", ByteList({1, 2, 3}), 0},
        {"narrow count past the end", ByteList({5, 0, 0, 0, 'a', 'b'}), 1},
        {"wide count past the end", ByteList({2, 0, 0, 0, 'a', 0, 'b'}), 2},
        {"absurd count", ByteList({0xFF, 0xFF, 0xFF, 0xFF, 'a'}), 3}, // must not allocate 4 GB
        {"count cut short", ByteList({1, 0}), 3},
        {"skip past the end", ByteList({1, 2}), 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new stream and adapter for each case keep one failed read from affecting the next.
        RamStream stream(c.bytes);
        ByteStreamAdapter a(&stream);
        // Eight elements hold the stored counts of 5 and 2 with a terminator, so capacity cuts
        // nothing and the short input alone has to cause the throw.
        char buffer[8];
        char16_t wide[8];
        std::string text;
        EXPECT_THROW(
            {
                switch (c.read) {
                case 0: a.ReadInt32(); break;
                case 1: a.ReadString(buffer, sizeof(buffer)); break;
                case 2: a.ReadString(wide, 8); break;
                case 3: a.ReadString(text); break;
                default: a.Skip(10); break;
                }
            },
            ByteStream::Exception);
    }
}

TEST(ByteStreamAdapter, ReadLimitStopsReadsAtAnAbsolutePosition)
{
    RamStream stream(ByteList({1, 2, 3, 4, 5, 6, 7, 8}));
    ByteStreamAdapter a(&stream);
    // With the limit at offset 6, the first int32 takes offsets 0 to 3 and leaves two bytes, too
    // few for a second one although the stream itself holds four more.
    a.SetReadLimit(6);
    EXPECT_EQ(a.ReadInt32(), 0x04030201);
    EXPECT_EQ(a.GetBytesLeft(), 2u);
    EXPECT_THROW(a.ReadInt32(), ByteStream::Exception);
    a.ClearReadLimit();
    // Getting the bytes at offsets 4 to 7 shows that the refused read did not move the position.
    EXPECT_EQ(a.ReadInt32(), 0x08070605);
}

TEST(RamStream, GrowsSeeksAndHonoursItsLimits)
{
    RamStream stream;
    EXPECT_EQ(stream.Write("abc", 3), 3u);
    ASSERT_TRUE(stream.Seek(5)); // past the end while writable: the gap fills with zeros
    EXPECT_EQ(stream.Write("z", 1), 1u);
    EXPECT_EQ(stream.GetLength(), 6u);
    EXPECT_EQ(std::vector<uint8_t>(stream.GetData(), stream.GetData() + 6), ByteList({'a', 'b', 'c', 0, 0, 'z'}));

    RamStream capped;
    capped.SetMaxSize(4);
    ByteStreamAdapter a(&capped);
    // Takes two of the four bytes allowed, so the direct write below fits only "xy" and fills the
    // stream. The adapter then turns the stream's short count into an exception.
    a.Write(int16_t{1});
    EXPECT_EQ(capped.Write("xyz", 3), 2u); // only what fits
    EXPECT_THROW(a.Write(int32_t{1}), ByteStream::Exception);

    const uint8_t fixed[3] = {9, 8, 7};
    auto view = RamStream::CreateView(fixed, 3);
    EXPECT_EQ(view->Write("x", 1), 0u);
    // Unlike the writable stream above, a read-only view cannot fill a gap, so a seek beyond its
    // end is refused.
    EXPECT_FALSE(view->Seek(4));
    uint8_t out[4];
    // Asking for more than is left gives a short count, and a read at the end gives 0; neither
    // throws at this level.
    EXPECT_EQ(view->Read(out, 4), 3u);
    EXPECT_EQ(view->Read(out, 1), 0u);
}

TEST(FileStream, WritesSeeksBackAndReads)
{
    const TempFolder temp("filestream");
    const std::filesystem::path folder = temp.Path();
    const std::string path = (folder / "file.bin").string();
    {
        // The inner scope destroys this stream before the file is opened again. There is no Flush
        // call, so destruction has to bring the buffered bytes to the file.
        auto stream = FileStream::Open(path, FileStream::Mode_Write, "named");
        ASSERT_TRUE(stream);
        EXPECT_EQ(stream->GetStreamName(), "named");
        ByteStreamAdapter a(stream.get());
        a.Write(uint32_t{0});
        a.Write(uint32_t{2});
        // Going back to patch the first value must leave the second one alone and keep the length
        // at 8.
        ASSERT_TRUE(stream->Seek(0));
        a.Write(uint32_t{1});
        EXPECT_EQ(stream->GetLength(), 8u);
    }
    {
        // This mode keeps the existing content, as the first read below shows.
        auto stream = FileStream::Open(path, FileStream::Mode_ReadWrite);
        ASSERT_TRUE(stream);
        ByteStreamAdapter a(stream.get());
        EXPECT_EQ(a.ReadUInt32(), 1u); // read then write without an explicit seek
        // Lands at offset 4, where the four-byte read ended, and replaces the earlier 2. Anything
        // the stream buffered beyond that point must not shift the write.
        a.Write(uint32_t{3});
        ASSERT_TRUE(stream->Seek(4));
        EXPECT_EQ(a.ReadUInt32(), 3u);
    }
    {
        auto stream = FileStream::Open(path, FileStream::Mode_Read);
        ASSERT_TRUE(stream);
        // When no name is given, the path serves as the stream's name.
        EXPECT_EQ(stream->GetStreamName(), path);
        EXPECT_EQ(stream->GetLength(), 8u);
        EXPECT_EQ(stream->Write("x", 1), 0u);
        EXPECT_FALSE(stream->Seek(9));
        ByteStreamAdapter a(stream.get());
        // Skipping exactly to the end is allowed; only the next byte is too much.
        a.Skip(8);
        EXPECT_THROW(a.ReadUInt8(), ByteStream::Exception);
    }
    // A failed open is reported by an empty pointer, not by an exception, so callers must test the
    // result.
    EXPECT_FALSE(FileStream::Open((folder / "missing").string(), FileStream::Mode_Read));
    EXPECT_FALSE(FileStream::Open(folder.string(), FileStream::Mode_Read)); // a folder is no file
}

// The file stream buffers writes and reads in a window: chunk writers patch
// sizes behind it, inside it and across it. The same tree written to a file
// and to memory must give the same bytes, and read back the same values.
#include "Engine/File/Chunky.h"

TEST(FileStream, ChunkTreeMatchesTheMemoryStreamAcrossBufferWindows)
{
    // One lambda writes both trees, so any difference in the bytes comes from the streams.
    auto writeTree = [](ByteStreamAdapter& a) {
        Chunky c(a);
        c.WriteFolderChunk(Chunky::MakeID("ROOT"), 1, "root");
        for (uint32_t i = 0; i < 6; ++i) {
            c.WriteDataChunk(Chunky::MakeID("BLOB"), i, nullptr);
            // 10 bytes up to 1.5 MB: some chunks inside one window, some larger than it.
            const size_t count = i == 0 ? 10 : size_t{6000} << (2 * (i - 1));
            // Gives 2, 1501, 6002, 24003, 96004 and 384005 values; the last chunk's payload is
            // therefore 1536020 bytes plus its count.
            std::vector<uint32_t> values(count / 4 + i);
            // Each value follows from its index and the chunk number, so the reader can check it
            // without keeping the data. For chunk 1 the last value is 1500 * 7 + 1 = 10501.
            for (size_t k = 0; k < values.size(); ++k) values[k] = static_cast<uint32_t>(k * 7 + i);
            a.Write(static_cast<uint32_t>(values.size()));
            a.WriteArray(values.data(), values.size());
            c.PopChunk();
        }
        // Closing the root sets a size about 2 MB behind the current position, far outside the
        // buffered window.
        c.PopChunk();
    };
    RamStream memory;
    ByteStreamAdapter memoryAdapter(&memory);
    writeTree(memoryAdapter);

    const TempFolder temp("filestream");
    const std::string path = temp.File("tree.bin");
    {
        auto file = FileStream::Open(path, FileStream::Mode_Write);
        ASSERT_TRUE(file);
        ByteStreamAdapter adapter(file.get());
        writeTree(adapter);
        EXPECT_TRUE(file->Flush());
    }
    auto file = FileStream::Open(path, FileStream::Mode_Read);
    ASSERT_TRUE(file);
    // Must stop the test on a mismatch: the comparison below reads this many bytes from the memory
    // stream and would run past its end if that were shorter.
    ASSERT_EQ(file->GetLength(), memory.GetLength());
    std::vector<uint8_t> onDisk(static_cast<size_t>(file->GetLength()));
    ASSERT_EQ(file->Read(onDisk.data(), onDisk.size()), onDisk.size());
    EXPECT_TRUE(std::equal(onDisk.begin(), onDisk.end(), memory.GetData()));

    // Read it back through the window, peeking (which seeks back each time).
    ASSERT_TRUE(file->Seek(0));
    ByteStreamAdapter adapter(file.get());
    Chunky c(adapter);
    c.ReadFolderChunk(Chunky::MakeID("ROOT"), 1);
    Chunky::ChunkHeader header;
    uint32_t seen = 0;
    // Peeking does not enter the chunk, so ReadDataChunk still has to open it. The loop ends when
    // the root has no further children.
    while (c.PeekNextChunk(header)) {
        // The second argument is the newest version accepted, and 10 covers the stored versions 0
        // to 5.
        c.ReadDataChunk(Chunky::MakeID("BLOB"), 10);
        EXPECT_EQ(header.GetVersion(), seen);
        const uint32_t count = adapter.ReadUInt32();
        std::vector<uint32_t> values(count);
        adapter.ReadArray(values.data(), count);
        // Safe to take the last element, as the smallest chunk holds two values.
        EXPECT_EQ(values.back(), (count - 1) * 7 + seen);
        c.PopChunk();
        ++seen;
    }
    EXPECT_EQ(seen, 6u);
}

// ReadAt reads ahead without moving the stream, inside and outside a file
// stream's buffered window, over bytes still waiting to be written, and
// stops at the end, for every kind of stream alike.
TEST(ByteStream, ReadAtLeavesThePositionAlone)
{
    const TempFolder temp("readat");
    const std::string path = (temp.Path() / "file.bin").string();
    // Longer than the file stream's 64 KiB window.
    std::vector<uint8_t> bytes(200 * 1024);
    // i * 7 alone repeats every 256 bytes. With i / 251 added, bytes 65536 apart differ by 5 or 6
    // (modulo 256), so data taken from the wrong window cannot pass for the right one.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
    {
        auto stream = FileStream::Open(path, FileStream::Mode_Write);
        ASSERT_TRUE(stream);
        ASSERT_EQ(stream->Write(bytes.data(), bytes.size()), bytes.size());
    }
    // A stream with only the base class's ReadAt.
    struct PlainStream final : ByteStream {
        // The base class knows nothing of this member, so its ReadAt has to work through the
        // overrides below.
        RamStream inner;
        size_t Read(void* d, size_t c) override { return inner.Read(d, c); }
        size_t Write(const void* s, size_t c) override { return inner.Write(s, c); }
        uint64_t GetPosition() const override { return inner.GetPosition(); }
        bool Seek(uint64_t p) override { return inner.Seek(p); }
        uint64_t GetLength() const override { return inner.GetLength(); }
    };
    PlainStream plain;
    plain.inner.Write(bytes.data(), bytes.size());
    // The write left the position at the end; the loop below needs four readable bytes at the
    // start.
    plain.inner.Seek(0);
    RamStream ram(bytes);
    auto file = FileStream::Open(path, FileStream::Mode_Read);
    ASSERT_TRUE(file);
    auto readWrite = FileStream::Open(path, FileStream::Mode_ReadWrite);
    ASSERT_TRUE(readWrite);
    // Written and not flushed yet: ReadAt must see the new bytes.
    ASSERT_TRUE(readWrite->Seek(100));
    const uint8_t pending[3] = {0xAA, 0xBB, 0xCC};
    ASSERT_EQ(readWrite->Write(pending, 3), 3u);
    std::vector<uint8_t> expectReadWrite = bytes;
    std::copy(pending, pending + 3, expectReadWrite.begin() + 100);

    struct Case {
        const char* name;
        ByteStream* stream;
        const std::vector<uint8_t>* expect;
    };
    // The order matters: "file" and "read-write file" share one file on disk, and "file" expects
    // the old bytes at 100 to 102. Reading through the other stream first could write its pending
    // bytes out.
    const Case kStreams[] = {{"ram", &ram, &bytes},
                             {"file", file.get(), &bytes},
                             {"read-write file", readWrite.get(), &expectReadWrite},
                             {"plain", &plain, &bytes}};
    for (const Case& c : kStreams) {
        SCOPED_TRACE(c.name);
        const uint64_t position = c.stream->GetPosition();
        uint8_t first[4];
        ASSERT_EQ(c.stream->Read(first, 4), 4u); // fills a file stream's window at the position
        // This is 107 for the read-write stream, whose seek to 100 and three-byte write left it at
        // 103, and 4 for the others. Offset 10 in the table below thus lies behind the read-write
        // stream's position.
        const uint64_t at = position + 4;
        struct Read {
            uint64_t offset;
            size_t count;
            size_t expected;
        };
        const Read kReads[] = {
            {10, 20, 20},              // inside the window
            {98, 8, 8},                // over the written bytes
            {70000, 100, 100},         // past the window
            {65530, 20, 20},           // across its end
            {0, 140000, 140000},       // larger than a window
            {bytes.size() - 5, 20, 5}, // cut at the end
            {bytes.size(), 4, 0},      // at the end
            {bytes.size() + 10, 4, 0}, // beyond it
        };
        for (const Read& r : kReads) {
            SCOPED_TRACE(r.offset);
            // The fill marks bytes that ReadAt left untouched, so a correct count with missing
            // data still fails the comparison.
            std::vector<uint8_t> out(r.count, 0xEE);
            EXPECT_EQ(c.stream->ReadAt(r.offset, out.data(), r.count), r.expected);
            // The offset is clamped because an iterator ten past the end must not even be formed;
            // the expected length is 0 there, so nothing is compared.
            EXPECT_TRUE(std::equal(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(r.expected),
                                   c.expect->begin() + static_cast<std::ptrdiff_t>(std::min(r.offset, bytes.size()))));
            EXPECT_EQ(c.stream->GetPosition(), at);
        }
        uint8_t next = 0;
        // An ordinary read confirms that the data, and not only the reported position, continues
        // where it stopped before the ReadAt calls.
        ASSERT_EQ(c.stream->Read(&next, 1), 1u);
        EXPECT_EQ(next, (*c.expect)[at]);
    }
    // A write-only stream reads nothing, ahead or not.
    auto writeOnly = FileStream::Open((temp.Path() / "w.bin").string(), FileStream::Mode_Write);
    ASSERT_TRUE(writeOnly);
    ASSERT_EQ(writeOnly->Write(bytes.data(), 10), 10u);
    uint8_t out[4];
    // Ten bytes exist at this offset, yet the result is a count of 0 and not an exception.
    EXPECT_EQ(writeOnly->ReadAt(0, out, 4), 0u);
}
