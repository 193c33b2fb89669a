// Event files: name normalisation, the EVCT/EVNT chunks against fixed
// bytes and written and read back, the readers' refusals of broken data,
// and whole files loaded and saved under "DATA:".
#include "Cross/RenderAnim/EventFile.h"

#include "Cross/RenderAnim/EventData.h"
#include "Cross/RenderAnim/EventList.h"
#include "Cross/RenderAnim/tests/EventTestSupport.h"
#include "Engine/Debug/Debug.h"
#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/Chunky.h"
#include "Engine/File/FilePath.h"
#include "Engine/File/RamStream.h"
#include "Engine/TestSupport/TempFolder.h"
#include "Engine/Util/Inventory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

using EventBytes = std::vector<uint8_t>;

// The event "Boom" with fx = "a" and fx without a value (equal keys, so
// the stored order does not depend on the dictionary's).
const EventBytes kBoomFile = {
    0x44, 0x4C, 0x4F, 0x46,                     // 'FOLD'
    0x54, 0x43, 0x56, 0x45,                     // "EVCT"
    0x01, 0x00, 0x00, 0x00,                     // version 1
    0x31, 0x00, 0x00, 0x00,                     // payload 49
    0x00, 0x00, 0x00, 0x00,                     // name ""
    0x41, 0x54, 0x41, 0x44,                     // 'DATA'
    0x54, 0x4E, 0x56, 0x45,                     // "EVNT"
    0x03, 0x00, 0x00, 0x00,                     // version 3
    0x19, 0x00, 0x00, 0x00,                     // payload 25
    0x04, 0x00, 0x00, 0x00, 'B', 'o', 'o', 'm', // name
    0x02, 0x00, 0x00, 0x00,                     // two pairs
    0x02, 0x00, 0x00, 0x00, 'f', 'x',           // "fx"
    0x01, 0x00, 0x00, 0x00, 'a',                // "a"
    0x02, 0x00, 0x00, 0x00, 'f', 'x',           // "fx"
    0x00, 0x00, 0x00, 0x00,                     // ""
};

EventBytes EventFileBytesOf(const RamStream& stream)
{
    return EventBytes(stream.GetData(), stream.GetData() + stream.GetSize());
}

// A hand-made chunked stream, for inputs the writers never make.
class EventChunkMaker {
public:
    EventChunkMaker() : m_adapter(m_stream), m_chunky(m_adapter) {}
    Chunky& Writer() { return m_chunky; }
    ByteStreamAdapter& Out() { return m_adapter; }
    EventBytes Bytes() const { return EventFileBytesOf(m_stream); }

private:
    RamStream m_stream;
    ByteStreamAdapter m_adapter;
    Chunky m_chunky;
};

class EventFiles : public EventFolderTest {
protected:
    static EventBytes Write(const EventList& events)
    {
        RamStream stream;
        ByteStreamAdapter adapter(stream);
        Chunky chunky(adapter);
        WriteEventList(chunky, events);
        return EventFileBytesOf(stream);
    }
    static void Read(const EventBytes& bytes, EventList& events)
    {
        auto stream = RamStream::CreateView(bytes.data(), bytes.size());
        ByteStreamAdapter adapter(*stream);
        Chunky chunky(adapter);
        ReadEventList(chunky, events);
    }
    // True when reading throws one of the two errors of the file library.
    static bool ReadFails(const EventBytes& bytes, EventList& events)
    {
        try {
            Read(bytes, events);
        } catch (const Chunky::Exception&) {
            return true;
        } catch (const ByteStream::Exception&) {
            return true;
        }
        return false;
    }
    static ra::EventData& Add(EventList& events, const char* name)
    {
        Inv::Resource* event = events.AddEvent(name);
        EXPECT_NE(event, nullptr);
        return *event->GetDataAs<ra::EventData>();
    }
};

TEST(EventFileName, Normalises)
{
    struct Case {
        const char* name;
        const char* result;
    };
    const Case cases[] = {
        {"Units\\Soldier.EVENTS", "art/events/units/soldier"},
        {"DATA:art/events/hit", "art/events/hit"},
        {"Explosion", "explosion"},
        {"", ""},
        {"Art/Events/Fire.events", "art/events/fire"}, // already under the folder
        {"\\boom", "art/events/boom"},                 // a leading separator marks a path
        {"/boom", "art/events/boom"},
        {"boom.events", "art/events/boom"},        // so does a '.'
        {"a:b:Deep/Name", "art/events/deep/name"}, // the part after the last ':'
        {"fx/a.b.c", "art/events/fx/a.b"},         // cut at the last '.'
        {"//twice", "art/events//twice"},          // one separator dropped only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char out[kEventNameSize];
        EventFileName(out, c.name);
        EXPECT_STREQ(out, c.result);
    }
    char out[kEventNameSize] = "x";
    EventFileName(out, nullptr);
    EXPECT_STREQ(out, "");
}

// Names longer than the buffer are cut to it, never written past it.
TEST(EventFileName, CutsLongNamesToTheBuffer)
{
    const std::string plain(400, 'q');
    char out[kEventNameSize + 8];
    std::fill(std::begin(out), std::end(out), '#');
    EventFileName(out, plain.c_str());
    EXPECT_EQ(std::string(out), std::string(kEventNameSize - 1, 'q'));
    EXPECT_EQ(out[kEventNameSize], '#');

    const std::string path = "fx/" + std::string(400, 'z');
    EventFileName(out, path.c_str());
    EXPECT_EQ(std::string(out).size(), kEventNameSize - 1);
    EXPECT_EQ(std::string(out).rfind("art/events/fx/zzz", 0), 0u);
}

TEST_F(EventFiles, WritesFixedBytesAndReadsThemBack)
{
    {
        EventList events;
        ra::EventData& boom = Add(events, "Boom");
        boom.AddParam("fx", "a");
        boom.AddParam("fx", nullptr);
        EXPECT_EQ(Write(events), kBoomFile);
    }

    Inv::Warehouse::Shutdown(); // a fresh warehouse: the reader registers its own
    Inv::Warehouse::Setup();
    EventList read;
    Read(kBoomFile, read);
    ASSERT_EQ(read.GetCount(), 1);
    const ra::EventData& event = *read.GetEvent(0);
    EXPECT_STREQ(event.GetName(), "Boom");
    EXPECT_EQ(PairsOfEvent(event), (EventPairs{{"fx", "a"}, {"fx", ""}}));
    EXPECT_EQ(Inv::Warehouse::Instance().FindNamedResource("Boom", EventDataTypeInfo::Instance()), read.GetItem(0));
}

TEST_F(EventFiles, RoundTripKeepsEventsInOrderAndParametersSorted)
{
    EventPairs hitPairs, stepPairs;
    EventBytes bytes;
    {
        EventList events;
        ra::EventData& hit = Add(events, "Hit");
        hit.AddParam("sound", "thud");
        hit.AddParam("fx", "dust");
        hit.AddParam("fx", "sparks");
        hit.AddParam("detail_level", "1");
        ra::EventData& step = Add(events, "Step");
        step.AddParam("footfall_fx", "%terraintype%");
        Add(events, "Silent");
        hitPairs = PairsOfEvent(hit);
        stepPairs = PairsOfEvent(step);
        bytes = Write(events);
    }

    Inv::Warehouse::Shutdown();
    Inv::Warehouse::Setup();
    EventList read;
    Read(bytes, read);
    ASSERT_EQ(read.GetCount(), 3);
    EXPECT_STREQ(read.GetEvent(0)->GetName(), "Hit");
    EXPECT_STREQ(read.GetEvent(1)->GetName(), "Step");
    EXPECT_STREQ(read.GetEvent(2)->GetName(), "Silent");
    EXPECT_EQ(PairsOfEvent(*read.GetEvent(0)), hitPairs);
    EXPECT_EQ(PairsOfEvent(*read.GetEvent(1)), stepPairs);
    EXPECT_EQ(read.GetEvent(2)->GetParamCount(), 0);
    EXPECT_EQ(Write(read), bytes);
}

TEST_F(EventFiles, EmptyListWritesNoFolderAndReadsEmpty)
{
    EventList events;
    EXPECT_TRUE(Write(events).empty());
    Add(events, "Leftover");
    Read({}, events); // the list is cleared first
    EXPECT_EQ(events.GetCount(), 0);

    EventChunkMaker maker; // a folder without events
    maker.Writer().WriteFolderChunk(Chunky::MakeID("EVCT"), 1, "");
    maker.Writer().PopChunk();
    Read(maker.Bytes(), events);
    EXPECT_EQ(events.GetCount(), 0);
}

// Path-like chunk names become lower-case names under "art/events/"; plain
// ones keep their case. Other chunks in the folder are passed over.
TEST_F(EventFiles, ReaderNamesEventsAndSkipsOtherChunks)
{
    EventChunkMaker maker;
    Chunky& out = maker.Writer();
    out.WriteFolderChunk(Chunky::MakeID("EVCT"), 1, "");
    const char* names[] = {"fx/Boom", "Explosion", "Dust.events"};
    for (const char* name : names) {
        out.WriteDataChunk(Chunky::MakeID("EVNT"), 3, name);
        maker.Out().Write(int32_t(0));
        out.PopChunk();
        out.WriteDataChunk(Chunky::MakeID("JUNK"), 1, "ignored");
        maker.Out().Write(int32_t(77));
        out.PopChunk();
    }
    out.WriteFolderChunk(Chunky::MakeID("EVNT"), 3, "a folder, not an event");
    out.PopChunk();
    // No name: the warehouse would refuse it by name, but the file still
    // fires it, so it is kept (hidden, under a name of the warehouse's).
    out.WriteDataChunk(Chunky::MakeID("EVNT"), 3, "");
    maker.Out().Write(int32_t(1));
    maker.Out().WriteString("fx");
    maker.Out().WriteString("smoke");
    out.PopChunk();
    out.PopChunk();

    EventList events;
    Read(maker.Bytes(), events);
    ASSERT_EQ(events.GetCount(), 4);
    EXPECT_STREQ(events.GetEvent(0)->GetName(), "art/events/fx/boom");
    EXPECT_STREQ(events.GetEvent(1)->GetName(), "Explosion");
    EXPECT_STREQ(events.GetEvent(2)->GetName(), "art/events/dust");
    EXPECT_STRNE(events.GetEvent(3)->GetName(), "");
    EXPECT_STREQ(events.GetEvent(3)->GetParamValue("fx"), "smoke");
}

// The first event to register a name is the one every later reader gets.
TEST_F(EventFiles, ReaderKeepsTheEventTheWarehouseHolds)
{
    EventList model;
    ra::EventData& first = Add(model, "Boom");
    first.AddParam("sound", "first");
    EventList read;
    Read(kBoomFile, read);
    ASSERT_EQ(read.GetCount(), 1);
    EXPECT_EQ(read.GetItem(0), model.GetItem(0));
    EXPECT_STREQ(read.GetEvent(0)->GetParamValue("sound"), "first");
    EXPECT_EQ(read.GetItem(0)->GetRefCount(), 2u);
}

// Texts beyond 259 characters are cut by the writer as the reader would cut
// them, so what is read back is what the file holds.
TEST_F(EventFiles, LongTextsAreCutToTheReadersBuffers)
{
    const std::string longName(300, 'n');
    const std::string longParam(300, 'p');
    const std::string longValue(300, 'v');
    EventBytes bytes;
    {
        EventList events;
        Add(events, longName.c_str()).AddParam(longParam.c_str(), longValue.c_str());
        bytes = Write(events);
    }

    Inv::Warehouse::Shutdown();
    Inv::Warehouse::Setup();
    EventList read;
    Read(bytes, read);
    ASSERT_EQ(read.GetCount(), 1);
    EXPECT_EQ(std::string(read.GetEvent(0)->GetName()), longName.substr(0, 259));
    EXPECT_EQ(PairsOfEvent(*read.GetEvent(0)), (EventPairs{{longParam.substr(0, 259), longValue.substr(0, 259)}}));
    EXPECT_EQ(Write(read), bytes);
}

TEST_F(EventFiles, ReaderRefusesBrokenEvents)
{
    struct Case {
        const char* name;
        int32_t count;
        int pairsWritten;
        bool countRefused; // before a single pair is read
    };
    const Case cases[] = {
        {"negative count", -1, 0, true},
        {"count past the chunk", 1000000, 0, true},
        {"huge count", 0x7FFFFFFF, 1, true},
        {"third pair missing", 3, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EventChunkMaker maker;
        maker.Writer().WriteFolderChunk(Chunky::MakeID("EVCT"), 1, "");
        maker.Writer().WriteDataChunk(Chunky::MakeID("EVNT"), 3, "Broken");
        maker.Out().Write(c.count);
        for (int i = 0; i < c.pairsWritten; ++i) {
            maker.Out().WriteString("fx");
            maker.Out().WriteString("smoke");
        }
        maker.Writer().PopChunk();
        maker.Writer().PopChunk();
        EventList events;
        if (c.countRefused) {
            EXPECT_THROW(Read(maker.Bytes(), events), Chunky::Exception);
        } else {
            EXPECT_TRUE(ReadFails(maker.Bytes(), events));
        }
        EXPECT_EQ(events.GetCount(), 0);
    }

    // A newer version of either chunk is refused, not misread.
    EventBytes newer = kBoomFile;
    newer[28] = 4; // EVNT version
    EventList events;
    EXPECT_THROW(Read(newer, events), Chunky::Exception);
    newer = kBoomFile;
    newer[8] = 2; // EVCT version
    EXPECT_THROW(Read(newer, events), Chunky::Exception);

    // Cut anywhere inside, the file throws one of the two library errors.
    for (size_t size = 1; size < kBoomFile.size(); ++size) {
        SCOPED_TRACE(size);
        const EventBytes cut(kBoomFile.begin(), kBoomFile.begin() + static_cast<std::ptrdiff_t>(size));
        EXPECT_TRUE(ReadFails(cut, events));
    }
}

TEST_F(EventFiles, SaveAndLoadThroughTheDataAlias)
{
    EventList events;
    Add(events, "Roar").AddParam("sound", "roar_01");
    Add(events, "Stomp").AddParam("cam_shake_intensity", "0.5");
    ASSERT_TRUE(SaveEventFile("art/events/units/beast", events));
    EXPECT_TRUE(m_folder.Exists("art/events/units/beast.events"));
    EXPECT_FALSE(m_folder.Exists("art/events/units/beast.events.tmp"));

    struct Case {
        const char* name;
    };
    const Case cases[] = {{"art/events/units/beast"}, {"DATA:art/events/units/beast.events"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EventList read;
        ASSERT_TRUE(LoadEventFile(c.name, "test", read));
        ASSERT_EQ(read.GetCount(), 2);
        EXPECT_EQ(read.GetItem(0), events.GetItem(0)); // the held events
        EXPECT_EQ(read.GetItem(1), events.GetItem(1));
    }
}

TEST_F(EventFiles, LoadAndSaveFailuresWarn)
{
    db::CaptureSink log;
    EventList events;
    EXPECT_FALSE(LoadEventFile("art/events/missing", "Units/Soldier", events));
    EXPECT_EQ(log.Count("EVENTS -- 'Units/Soldier': Unable to load event 'art/events/missing'!"), 1u);

    m_folder.WriteBytes("art/events/broken.events", {0x44, 0x4C, 0x4F, 0x46, 0x54});
    EXPECT_FALSE(LoadEventFile("art/events/broken", "ctx", events));
    EXPECT_EQ(log.Count("EVENTS -- 'ctx': Unable to load event 'art/events/broken'!"), 1u);
    EXPECT_EQ(events.GetCount(), 0);

    const std::string tooLong(300, 'x');
    EXPECT_FALSE(SaveEventFile(tooLong.c_str(), events));
    EXPECT_EQ(log.Count("EVENTS -- '" + tooLong + "': Unable to save!"), 1u);
}

} // namespace
