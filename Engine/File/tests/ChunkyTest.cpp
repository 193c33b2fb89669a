#include "Engine/File/Chunky.h"
#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/ChunkyMemento.h"
#include "Engine/File/RamStream.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

constexpr uint32_t ID(const char* text)
{
    return Chunky::MakeID(text);
}

// Builds chunk bytes in memory with a writer callback.
std::vector<uint8_t> WriteChunks(const std::function<void(Chunky&, ByteStreamAdapter&)>& write)
{
    RamStream stream;
    ByteStreamAdapter adapter(&stream);
    Chunky chunky(adapter);
    write(chunky, adapter);
    EXPECT_EQ(chunky.GetStackSize(), 0u);
    return stream.TakeBytes();
}

// A reader over a copy of the bytes.
struct Reader {
    explicit Reader(std::vector<uint8_t> bytes) : stream(std::move(bytes)), adapter(&stream), chunky(adapter) {}
    RamStream stream;
    ByteStreamAdapter adapter;
    Chunky chunky;
};

void PutU32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A raw header as the format lays it out.
std::vector<uint8_t> RawHeader(uint32_t kind, uint32_t id, uint32_t version, uint32_t size, uint32_t nameLength,
                               const std::string& name = {})
{
    std::vector<uint8_t> out;
    PutU32(out, kind);
    PutU32(out, id);
    PutU32(out, version);
    PutU32(out, size);
    PutU32(out, nameLength);
    out.insert(out.end(), name.begin(), name.end());
    return out;
}

} // namespace

TEST(ChunkyIds, PackFirstCharacterHighest)
{
    EXPECT_EQ(ID("MARK"), 0x4D41524Bu);
    EXPECT_EQ(Chunky::IDToString(0x4D41524Bu), "MARK");
}

// One small file byte for byte, so a mistake made the same way on both
// sides (big-endian sizes, ids reversed) cannot hide behind a round trip.
TEST(ChunkyFormat, FixedBytesOfASmallFile)
{
    const std::vector<uint8_t> bytes = WriteChunks([](Chunky& chunky, ByteStreamAdapter& adapter) {
        chunky.WriteFolderChunk(ID("POST"), 1, "Pg");
        chunky.WriteDataChunk(ID("DATA"), 2, nullptr);
        adapter.Write(int32_t{0x01020304});
        chunky.PopChunk();
        chunky.PopChunk();
    });
    const std::vector<uint8_t> expected = {
        'D',  'L',  'O',  'F',  // kind 'FOLD' as a little-endian u32
        'T',  'S',  'O',  'P',  // id 'POST'
        0x01, 0x00, 0x00, 0x00, // version 1
        0x18, 0x00, 0x00, 0x00, // payload 24 = data header 20 + 4
        0x02, 0x00, 0x00, 0x00, // name length 2
        'P',  'g',              // name
        'A',  'T',  'A',  'D',  // kind 'DATA'
        'A',  'T',  'A',  'D',  // id 'DATA'
        0x02, 0x00, 0x00, 0x00, // version 2
        0x04, 0x00, 0x00, 0x00, // payload 4
        0x00, 0x00, 0x00, 0x00, // no name
        0x04, 0x03, 0x02, 0x01, // the int32
    };
    EXPECT_EQ(bytes, expected);
}

TEST(ChunkyFormat, FileHeaderIsExplicitAndChecked)
{
    const std::vector<uint8_t> bytes = WriteChunks([](Chunky& chunky, ByteStreamAdapter&) {
        chunky.WriteFileHeader();
        chunky.WriteDataChunk(ID("ABCD"), 1, "x");
        chunky.PopChunk();
    });
    ASSERT_EQ(bytes.size(), Chunky::kFileHeaderSize + 21);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 8), "GTCHUNKY");
    {
        Reader reader(bytes);
        reader.chunky.ReadFileHeader();
        EXPECT_EQ(reader.chunky.ReadDataChunk(ID("ABCD"), 1).GetName(), std::string("x"));
    }
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int type;
    };
    std::vector<uint8_t> oldVersion = bytes;
    oldVersion[8] = 0;
    std::vector<uint8_t> newVersion = bytes;
    newVersion[8] = 2;
    const Case cases[] = {
        {"no signature", std::vector<uint8_t>(bytes.begin() + 12, bytes.end()), Chunky::Error_BadData},
        {"too short", {'G', 'T'}, Chunky::Error_BadData},
        {"old format", oldVersion, Chunky::Error_OldFile},
        {"newer format", newVersion, Chunky::Error_Version},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reader reader(c.bytes);
        try {
            reader.chunky.ReadFileHeader();
            ADD_FAILURE() << "accepted";
        } catch (const Chunky::Exception& error) {
            EXPECT_EQ(error.GetType(), c.type);
        }
    }
}

// A header's size depends only on its name: rewriting a fixed-size chunk in
// place leaves whatever follows it intact (a recording's frame count).
TEST(ChunkyFormat, FixedSizeChunkRewrittenInPlace)
{
    RamStream stream;
    ByteStreamAdapter adapter(&stream);
    adapter.Write(int32_t{10});
    auto writePost = [&](int32_t frames) {
        Chunky chunky(adapter);
        chunky.WriteFolderChunk(ID("POST"), 1, "PostGameInfo");
        chunky.WriteDataChunk(ID("DATA"), 1, "");
        adapter.Write(frames);
        chunky.PopChunk();
        chunky.PopChunk();
    };
    writePost(0);
    const uint64_t afterPost = stream.GetPosition();
    adapter.Write(int32_t{77}); // a record after the chunk
    ASSERT_TRUE(stream.Seek(4));
    writePost(123456);
    EXPECT_EQ(stream.GetPosition(), afterPost);

    ASSERT_TRUE(stream.Seek(4));
    Chunky reader(adapter);
    reader.ReadFolderChunk(ID("POST"), 1);
    reader.ReadDataChunk(ID("DATA"), 1);
    EXPECT_EQ(adapter.ReadInt32(), 123456);
    reader.PopChunk();
    reader.PopChunk();
    EXPECT_EQ(adapter.ReadInt32(), 77);
}

// Writes:  ROOT v3 "root"
//            INFO data v2 "info": int32 42, string "hello"
//            UNKN data v1: 3 bytes (an id this reader does not know)
//            LIST v1: ITEM data x3 (1, 2, 3), SKIP folder between
//            TAIL data v1: float 2.5
std::vector<uint8_t> SampleTree()
{
    return WriteChunks([](Chunky& c, ByteStreamAdapter& a) {
        c.WriteFolderChunk(ID("ROOT"), 3, "root");
        EXPECT_EQ(c.GetStackSize(), 1u);
        c.WriteDataChunk(ID("INFO"), 2, "info");
        EXPECT_EQ(c.GetStackSize(), 2u);
        a.Write(int32_t{42});
        a.WriteString("hello");
        c.PopChunk();
        c.WriteDataChunk(ID("UNKN"), 1, nullptr);
        a.Write(uint8_t{1});
        a.Write(uint8_t{2});
        a.Write(uint8_t{3});
        c.PopChunk();
        c.WriteFolderChunk(ID("LIST"), 1, nullptr);
        for (int32_t i = 1; i <= 3; ++i) {
            c.WriteDataChunk(ID("ITEM"), 1, nullptr);
            a.Write(i);
            c.PopChunk();
            if (i == 1) {
                c.WriteFolderChunk(ID("SKIP"), 1, "nested");
                c.WriteDataChunk(ID("ITEM"), 1, nullptr); // same id one level down: not a sibling
                a.Write(int32_t{99});
                c.PopChunk();
                c.PopChunk();
            }
        }
        c.PopChunk();
        c.WriteDataChunk(ID("TAIL"), 1, nullptr);
        a.Write(2.5f);
        c.PopChunk();
        c.PopChunk();
    });
}

TEST(ChunkyRead, TreeRoundTripWithNamesVersionsAndPassingOver)
{
    Reader r(SampleTree());
    Chunky& c = r.chunky;
    const Chunky::ChunkHeader root = c.ReadFolderChunk(ID("ROOT"), 5);
    EXPECT_EQ(root.GetVersion(), 3u);
    EXPECT_STREQ(root.GetName(), "root");
    EXPECT_EQ(root.GetType(), Chunky::Type_Folder);

    // Out of order: TAIL first passes over INFO, UNKN and LIST...
    const Chunky::ChunkHeader tail = c.ReadDataChunk(ID("TAIL"), 1);
    EXPECT_EQ(tail.GetSize(), 4u);
    EXPECT_FLOAT_EQ(r.adapter.ReadFloat(), 2.5f);
    c.PopChunk();
    // ...so INFO is no longer ahead at this level.
    EXPECT_THROW(c.ReadDataChunk(ID("INFO"), 2), Chunky::Exception);
    c.PopChunk();
    EXPECT_EQ(c.GetStackSize(), 0u);

    Reader again(SampleTree());
    again.chunky.ReadFolderChunk(ID("ROOT"), 3);
    const Chunky::ChunkHeader info = again.chunky.ReadDataChunk(ID("INFO"), 2);
    EXPECT_STREQ(info.GetName(), "info");
    EXPECT_EQ(info.GetVersion(), 2u);
    EXPECT_EQ(again.adapter.ReadInt32(), 42);
    again.chunky.PopChunk(); // the string was not read: skipped
    const Chunky::ChunkHeader list = again.chunky.ReadFolderChunk(ID("LIST"), 1);
    EXPECT_STREQ(list.GetName(), "");
    EXPECT_EQ(again.chunky.GetStackSize(), 2u);
}

TEST(ChunkyRead, PeekLoopHandlesKnownIdsAndPassesOverOthers)
{
    Reader r(SampleTree());
    Chunky& c = r.chunky;
    c.ReadFolderChunk(ID("ROOT"), 3);
    std::vector<std::string> seen;
    Chunky::ChunkHeader header;
    int32_t infoValue = 0;
    float tailValue = 0;
    // The usual loop: peek, read what it knows, do nothing for the rest.
    while (c.PeekNextChunk(header)) {
        seen.push_back(Chunky::IDToString(header.GetID()));
        if (header.GetID() == ID("INFO")) {
            c.ReadDataChunk(ID("INFO"), 2);
            infoValue = r.adapter.ReadInt32();
            c.PopChunk();
        } else if (header.GetID() == ID("TAIL")) {
            c.ReadDataChunk(ID("TAIL"), 1);
            tailValue = r.adapter.ReadFloat();
            c.PopChunk();
        }
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"INFO", "UNKN", "LIST", "TAIL"}));
    EXPECT_EQ(infoValue, 42);
    EXPECT_FLOAT_EQ(tailValue, 2.5f);
    EXPECT_FALSE(c.PeekNextChunk(header));
    c.PopChunk();
    EXPECT_FALSE(c.PeekNextChunk(header)); // the outermost level has ended too
}

// Names of every length up to the limit survive writing, peeking, reading
// and copies of their headers, short ones (kept inside the header) and long
// ones alike.
TEST(ChunkyRead, NamesOfEveryLengthSurviveHeaderCopies)
{
    for (const size_t length :
         {size_t{0}, size_t{1}, size_t{26}, size_t{27}, size_t{28}, size_t{200}, size_t{Chunky::kMaxNameLength}}) {
        SCOPED_TRACE(length);
        std::string name(length, 'n');
        for (size_t i = 0; i < length; ++i) name[i] = static_cast<char>('a' + i % 26);
        const std::vector<uint8_t> bytes = WriteChunks([&](Chunky& c, ByteStreamAdapter& a) {
            c.WriteDataChunk(ID("NAME"), 1, name.c_str());
            a.Write(uint32_t{7});
            c.PopChunk();
        });
        Reader r(bytes);
        Chunky::ChunkHeader peeked;
        ASSERT_TRUE(r.chunky.PeekNextChunk(peeked));
        const Chunky::ChunkHeader copy(peeked);
        Chunky::ChunkHeader assigned(Chunky::Type_Data, ID("OTHR"), 1, 0, std::string(300, 'x'));
        assigned = copy;
        const Chunky::ChunkHeader read = r.chunky.ReadDataChunk(ID("NAME"), 1);
        const Chunky::ChunkHeader* const headers[] = {&peeked, &copy, &assigned, &read};
        for (const Chunky::ChunkHeader* header : headers) {
            EXPECT_EQ(header->GetName(), name);
            EXPECT_EQ(header->GetHeaderSize(), Chunky::kHeaderFixedSize + length);
            EXPECT_EQ(header->GetSize(), 4u);
        }
        EXPECT_EQ(r.chunky.GetCurrentHeader().GetName(), name);
        EXPECT_EQ(r.adapter.ReadUInt32(), 7u);
        r.chunky.PopChunk();
    }
}

// What a peek or scan saw is reused only by the read that follows at the
// same place: a read after the reader moved on, a failed read, or a read of
// another id each find the chunk they ask for.
TEST(ChunkyRead, PeekedHeadersServeOnlyTheReadAtTheirPlace)
{
    const std::vector<uint8_t> bytes = WriteChunks([](Chunky& c, ByteStreamAdapter& a) {
        for (uint32_t i = 0; i < 3; ++i) {
            c.WriteDataChunk(ID(i == 1 ? "BBBB" : "AAAA"), 1 + i);
            a.Write(i);
            c.PopChunk();
        }
    });
    struct Case {
        const char* name;
        std::function<void(Reader&)> between; // after the peek of the first chunk
        const char* id;
        uint32_t version;
        uint32_t expected; // the value of the chunk entered
    };
    const Case kCases[] = {
        {"read at the peeked place", [](Reader&) {}, "AAAA", 9, 0},
        {"read of a later id", [](Reader&) {}, "BBBB", 9, 1},
        {"reader moved on by a read of its own",
         [](Reader& r) {
             r.chunky.ReadDataChunk(ID("AAAA"), 9);
             r.chunky.PopChunk();
         },
         "AAAA", 9, 2},
        {"reader moved by a seek", [](Reader& r) { ASSERT_TRUE(r.stream.Seek(24)); }, "AAAA", 9, 2},
        {"failed read of a newer version",
         [](Reader& r) { EXPECT_THROW(r.chunky.ReadDataChunk(ID("AAAA"), 0), Chunky::Exception); }, "AAAA", 9, 0},
        {"scan for a later chunk",
         [](Reader& r) { EXPECT_TRUE(r.chunky.ScanNextChunk(Chunky::Type_Data, ID("BBBB"))); }, "AAAA", 9, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Reader r(bytes);
        Chunky::ChunkHeader header;
        ASSERT_TRUE(r.chunky.PeekNextChunk(header));
        EXPECT_EQ(header.GetID(), ID("AAAA"));
        c.between(r);
        const Chunky::ChunkHeader entered = r.chunky.ReadDataChunk(ID(c.id), c.version);
        EXPECT_EQ(entered.GetID(), ID(c.id));
        EXPECT_EQ(r.stream.GetPosition(), r.chunky.GetCurrentPayloadStart());
        EXPECT_EQ(r.adapter.ReadUInt32(), c.expected);
        r.chunky.PopChunk();
    }
}

// A peek that meets a broken header throws and leaves the reader where it
// was, also when it was passing over the chunk peeked before.
TEST(ChunkyRead, FailedPeekLeavesTheReaderInPlace)
{
    std::vector<uint8_t> bytes = RawHeader(ID("DATA"), ID("GOOD"), 1, 0, 0);
    const std::vector<uint8_t> broken = RawHeader(ID("JUNK"), ID("BAD!"), 1, 0, 0);
    bytes.insert(bytes.end(), broken.begin(), broken.end());
    Reader r(bytes);
    Chunky::ChunkHeader header;
    ASSERT_TRUE(r.chunky.PeekNextChunk(header));
    EXPECT_THROW(r.chunky.PeekNextChunk(header), Chunky::Exception);
    EXPECT_EQ(r.stream.GetPosition(), 0u);
    EXPECT_EQ(r.chunky.ReadDataChunk(ID("GOOD"), 1).GetID(), ID("GOOD"));
}

TEST(ChunkyRead, ScanLoopVisitsEverySiblingOfThatIdOnly)
{
    Reader r(SampleTree());
    Chunky& c = r.chunky;
    c.ReadFolderChunk(ID("ROOT"), 3);
    c.ReadFolderChunk(ID("LIST"), 1);
    EXPECT_FALSE(c.ScanNextChunk(Chunky::Type_Folder, ID("ITEM"))); // ITEMs are data chunks
    std::vector<int32_t> items;
    while (c.ScanNextChunk(Chunky::Type_Data, ID("ITEM"))) {
        c.ReadDataChunk(ID("ITEM"), 1);
        items.push_back(r.adapter.ReadInt32());
        c.PopChunk();
    }
    EXPECT_EQ(items, (std::vector<int32_t>{1, 2, 3})); // not the 99 inside SKIP
    c.PopChunk();
    EXPECT_TRUE(c.ScanNextChunk(Chunky::Type_Data, ID("TAIL")));
    EXPECT_FALSE(c.ScanNextChunk(Chunky::Type_Folder, ID("LIST"))); // already behind us
}

TEST(ChunkyRead, MissingChunkOrNewerVersionThrowsAndLeavesReaderInPlace)
{
    Reader r(SampleTree());
    Chunky& c = r.chunky;
    c.ReadFolderChunk(ID("ROOT"), 3);
    try {
        c.ReadFolderChunk(ID("NONE"), 1);
        ADD_FAILURE() << "missing chunk accepted";
    } catch (const Chunky::Exception& error) {
        EXPECT_EQ(error.GetType(), Chunky::Error_BadData);
    }
    try {
        c.ReadDataChunk(ID("INFO"), 1); // stored version 2
        ADD_FAILURE() << "newer version accepted";
    } catch (const Chunky::Exception& error) {
        EXPECT_EQ(error.GetType(), Chunky::Error_Version);
    }
    EXPECT_THROW(c.ReadFolderChunk(ID("INFO"), 2), Chunky::Exception); // right id, wrong kind
    // Still at the start of ROOT's children: the caller may carry on.
    EXPECT_EQ(c.GetStackSize(), 1u);
    c.ReadDataChunk(ID("INFO"), 2);
    EXPECT_EQ(r.adapter.ReadInt32(), 42);
}

TEST(ChunkyRead, DataChunkReaderCannotRunIntoTheNextChunk)
{
    Reader r(SampleTree());
    Chunky& c = r.chunky;
    c.ReadFolderChunk(ID("ROOT"), 3);
    c.ReadDataChunk(ID("UNKN"), 1);
    uint8_t bytes[4];
    EXPECT_THROW(r.adapter.ReadGenericStruct(bytes, 4), ByteStream::Exception); // chunk holds 3
    r.adapter.ReadGenericStruct(bytes, 3);
    EXPECT_THROW(r.adapter.ReadUInt8(), ByteStream::Exception);
    EXPECT_THROW(c.ReadDataChunk(ID("ITEM"), 1), Chunky::Exception); // a data chunk holds no chunks
    c.PopChunk();
    c.ReadFolderChunk(ID("LIST"), 1); // the limit moved back out with the pop
    c.ReadDataChunk(ID("ITEM"), 1);
    EXPECT_EQ(r.adapter.ReadInt32(), 1);
}

TEST(ChunkyWrite, MisuseThrows)
{
    RamStream stream;
    ByteStreamAdapter adapter(&stream);
    Chunky c(adapter);
    EXPECT_THROW(c.PopChunk(), Chunky::Exception);
    c.WriteDataChunk(ID("DATA"), 1, "");
    EXPECT_THROW(c.WriteFolderChunk(ID("FOLD"), 1, ""), Chunky::Exception);
    EXPECT_THROW(c.WriteDataChunk(ID("DATA"), 1, std::string(Chunky::kMaxNameLength + 1, 'n').c_str()),
                 Chunky::Exception);
    c.PopChunk();
    // Writing into a read-only stream surfaces as a stream error.
    const uint8_t fixed[4] = {};
    auto view = RamStream::CreateView(fixed, sizeof(fixed));
    ByteStreamAdapter viewAdapter(view.get());
    Chunky viewChunky(viewAdapter);
    EXPECT_THROW(viewChunky.WriteFolderChunk(ID("FOLD"), 1, nullptr), ByteStream::Exception);
}

// Every hostile or broken header gives Chunky::Exception: never a read out
// of bounds, never an allocation from an unchecked size (the sanitizers
// watch the rest).
TEST(ChunkyRead, HostileHeadersAreRefused)
{
    const uint32_t FOLD = ID("FOLD");
    const uint32_t DATA = ID("DATA");
    const uint32_t X = ID("XXXX");
    auto concat = [](std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"truncated header", {'D', 'L', 'O', 'F', 'X', 'X'}},
        {"unknown kind", RawHeader(ID("JUNK"), X, 1, 0, 0)},
        {"size past the end", RawHeader(DATA, X, 1, 100, 0)},
        {"size 4 GB", RawHeader(DATA, X, 1, 0xFFFFFFFFu, 0)},
        {"name length huge", RawHeader(DATA, X, 1, 0, 0xFFFFFFF0u)},
        {"name length past the end", RawHeader(DATA, X, 1, 0, 8, "ab")},
        {"name longer than allowed", concat(RawHeader(DATA, X, 1, 0, Chunky::kMaxNameLength + 1),
                                            std::vector<uint8_t>(Chunky::kMaxNameLength + 1, 'n'))},
        // A child claiming more than its parent holds, although the stream
        // has the bytes (they belong to the parent's sibling).
        {"child past its parent", concat(concat(RawHeader(FOLD, X, 1, 24, 0), RawHeader(DATA, ID("KID!"), 1, 30, 0)),
                                         concat(std::vector<uint8_t>(4, 0), RawHeader(DATA, ID("NEXT"), 1, 30, 0)))},
        {"garbage after a good chunk", concat(RawHeader(DATA, ID("GOOD"), 1, 0, 0), {1, 2, 3})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each entry point that reads headers refuses the same bytes.
        const std::vector<std::function<void(Chunky&)>> readers = {
            [](Chunky& k) {
                k.ReadFolderChunk(ID("XXXX"), 1);
                k.ReadDataChunk(ID("KID!"), 1);
            },
            [](Chunky& k) { k.ReadDataChunk(ID("NONE"), 1); },
            [](Chunky& k) {
                Chunky::ChunkHeader h;
                while (k.PeekNextChunk(h))
                    if (h.GetType() == Chunky::Type_Folder) {
                        k.ReadFolderChunk(h.GetID(), h.GetVersion());
                    }
            },
            [](Chunky& k) { k.ScanNextChunk(Chunky::Type_Data, ID("NONE")); },
        };
        for (const auto& read : readers) {
            Reader r(c.bytes);
            try {
                read(r.chunky);
                ADD_FAILURE() << "accepted";
            } catch (const Chunky::Exception& error) {
                EXPECT_EQ(error.GetType(), Chunky::Error_BadData);
            }
        }
    }
}

TEST(ChunkyRead, TruncatedFilesThrowAtEveryCut)
{
    const std::vector<uint8_t> full = SampleTree();
    for (size_t cut = 1; cut < full.size(); ++cut) {
        SCOPED_TRACE(cut);
        Reader r(std::vector<uint8_t>(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut)));
        EXPECT_THROW(
            {
                r.chunky.ReadFolderChunk(ID("ROOT"), 3);
                r.chunky.ReadDataChunk(ID("TAIL"), 1);
            },
            Chunky::Exception);
    }
}

TEST(ChunkyMementoTest, CapturesAFolderAndReadsItLater)
{
    const std::vector<uint8_t> bytes = WriteChunks([](Chunky& c, ByteStreamAdapter& a) {
        c.WriteFolderChunk(ID("GAIF"), 2, "AI Data");
        c.WriteDataChunk(ID("STAT"), 4, "state");
        a.WriteString(u"wide");
        c.PopChunk();
        c.WriteFolderChunk(ID("SUBF"), 1, nullptr);
        c.PopChunk();
        c.PopChunk();
        c.WriteDataChunk(ID("AFTR"), 1, nullptr);
        a.Write(int16_t{-5});
        c.PopChunk();
    });
    std::unique_ptr<ChunkyMemento> memento;
    {
        Reader r(bytes);
        r.chunky.ReadFolderChunk(ID("GAIF"), 2);
        r.chunky.ReadDataChunk(ID("STAT"), 4); // partly read before capture: still whole
        r.chunky.PopChunk();
        memento = ChunkyMemento::Capture(r.chunky);
        r.chunky.PopChunk();
        r.chunky.ReadDataChunk(ID("AFTR"), 1); // the reader goes on after the folder
        EXPECT_EQ(r.adapter.ReadInt16(), -5);
    }
    ASSERT_TRUE(memento);
    for (int pass = 0; pass < 2; ++pass) { // a memento may be read more than once
        auto reader = memento->OpenReader();
        Chunky& c = reader->GetChunky();
        EXPECT_EQ(c.ReadDataChunk(ID("STAT"), 4).GetVersion(), 4u);
        std::u16string text;
        reader->GetAdapter().ReadString(text);
        EXPECT_EQ(text, u"wide");
        c.PopChunk();
        c.ReadFolderChunk(ID("SUBF"), 1);
        c.PopChunk();
        Chunky::ChunkHeader header;
        EXPECT_FALSE(c.PeekNextChunk(header)); // the outermost level is the folder's content
    }

    // Written back into a new folder it gives the same content.
    const std::vector<uint8_t> rewritten = WriteChunks([&](Chunky& c, ByteStreamAdapter&) {
        c.WriteFolderChunk(ID("GAIF"), 2, "AI Data");
        memento->WriteTo(c);
        c.PopChunk();
    });
    EXPECT_EQ(rewritten,
              std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(rewritten.size())));

    Reader r(bytes);
    r.chunky.ReadFolderChunk(ID("GAIF"), 2);
    r.chunky.ReadDataChunk(ID("STAT"), 4);
    EXPECT_THROW(ChunkyMemento::Capture(r.chunky), Chunky::Exception); // a data chunk is no folder
}

// The readers' shared checks are bounded by the chunk being read, not by the
// stream: the bytes of the next chunk hold no entries of this one.
TEST(ChunkyChecks, CountsAreCheckedAgainstTheRestOfTheChunk)
{
    struct Case {
        const char* name;
        uint32_t count; // stored ahead of 8 payload bytes
        uint64_t minBytes;
        bool ok;
    };
    const Case kCases[] = {
        {"exactly fills", 2, 4, true},
        {"one entry too many", 3, 4, false},
        {"fits in a part", 1, 8, true},
        {"only the next chunk would hold it", 9, 1, false},
        {"zero entries", 0, 1000, true},
        {"entries of no size", 0xFFFFFFFFu, 0, true},
        {"a product that would wrap to 0", 4, uint64_t{1} << 62, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Reader r(WriteChunks([&](Chunky& w, ByteStreamAdapter& out) {
            w.WriteDataChunk(ID("LIST"), 1);
            out.Write(c.count);
            out.Write(uint64_t{0});
            w.PopChunk();
            w.WriteDataChunk(ID("NEXT"), 1);
            for (int i = 0; i < 64; ++i) out.Write(uint8_t{0});
            w.PopChunk();
        }));
        r.chunky.ReadDataChunk(ID("LIST"), 1);
        if (c.ok) {
            EXPECT_EQ(Chunky::ReadCount(r.adapter, c.minBytes, "Invalid count"), c.count);
            EXPECT_EQ(r.adapter.GetBytesLeft(), 8u); // after the count
        } else {
            try {
                Chunky::ReadCount(r.adapter, c.minBytes, "Invalid count");
                ADD_FAILURE() << "no exception";
            } catch (const Chunky::Exception& error) {
                EXPECT_EQ(error.GetType(), Chunky::Error_BadData);
                EXPECT_STREQ(error.what(), "Invalid count");
            }
        }
    }
}

TEST(ChunkyChecks, CountLimitsAndBadDataKeepTheirTexts)
{
    struct Case {
        uint32_t count, limit;
        const char* what;
        const char* message; // null: accepted
    };
    const Case kCases[] = {
        {8, 8, "seat", nullptr},
        {0, 0, "option", nullptr},
        {9, 8, "seat", "bad seat count 9"},
        {0xFFFFFFFFu, 16, "win condition", "bad win condition count 4294967295"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what + std::string(" ") + std::to_string(c.count));
        if (!c.message) {
            EXPECT_EQ(Chunky::CheckCountLimit(c.count, c.limit, c.what), c.count);
            continue;
        }
        try {
            Chunky::CheckCountLimit(c.count, c.limit, c.what);
            ADD_FAILURE() << "no exception";
        } catch (const Chunky::Exception& error) {
            EXPECT_EQ(error.GetType(), Chunky::Error_BadData);
            EXPECT_STREQ(error.what(), c.message);
        }
    }
    try {
        Chunky::ThrowBadData("IMAG: pixel data is short");
    } catch (const Chunky::Exception& error) {
        EXPECT_EQ(error.GetType(), 7); // the value files and callers rely on
        EXPECT_STREQ(error.what(), "IMAG: pixel data is short");
    }
}
