/*
 * Checks how packets store, view and release bytes on the session heap. Data goes in through Write
 * or Append, a PacketAlias shows the tail of another packet without copying it, and shared_ptr
 * handles decide when an object dies. A dead packet's memory goes to PacketRecycler, which holds
 * blocks for reuse while it has a user and gives them back when the last one leaves. The recycler
 * tests therefore pair AddUser with RemoveUser and compare heap counts with those taken before.
 */
#include "corvex/internal/session/Packet.h"

#include <gtest/gtest.h>

#include <vector>

#include "corvex/internal/session/SessionEvents.h"
#include "corvex/internal/session/tests/SessionTestSupport.h"

using Corvex::DefaultPacketAllocator;
using Corvex::Packet;
using Corvex::PacketAlias;
using Corvex::shared_ptr;

namespace {

class PacketTest : public SessionHeapTest {
protected:
    // Byte i holds i modulo 256, so a byte's value tells which position it was copied from.
    shared_ptr<Packet> Filled(uint32_t size)
    {
        shared_ptr<Packet> packet = allocator.AllocatePacket();
        std::vector<uint8_t> bytes(size);
        for (uint32_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i);
        EXPECT_TRUE(packet->Write(0, bytes.data(), size));
        return packet;
    }
    DefaultPacketAllocator allocator;
};

struct Counted : Packet {
    // The counter belongs to the test and has to outlive the packet, since the destructor writes
    // through this pointer.
    explicit Counted(int* deaths) : m_deaths(deaths) {}
    ~Counted() override { ++*m_deaths; }
    int* m_deaths;
};

} // namespace

TEST_F(PacketTest, WriteSetsTheSizeToTheEndOfTheWrittenRange)
{
    const uint8_t src[3] = {0xA, 0xB, 0xC};
    struct Case {
        const char* name;
        // A write of count bytes at offset leaves offset + count as the size: 2 + 3 gives 5, so
        // bytes 5 to 9 of the ten are cut. The largest size is 65535, which 65534 + 1 just
        // reaches; 65535 + 1 fails and leaves size 0.
        uint32_t before, offset, count, size;
        bool result;
    } cases[] = {
        {"inside cuts the tail", 10, 2, 3, 5, true},
        {"beyond fills the gap with zeros", 4, 8, 3, 11, true},
        {"nothing at any offset changes nothing", 10, 70000, 0, 10, true},
        {"the last byte fits", 0, 65534, 1, 65535, true},
        {"past the last byte empties the packet", 10, 65535, 1, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shared_ptr<Packet> packet = Filled(c.before);
        // The sink starts after the packet is filled, so what it captures comes from the write
        // under test.
        db::CaptureSink capture;
        EXPECT_EQ(packet->Write(c.offset, src, c.count), c.result);
        EXPECT_EQ(packet->GetSize(), c.size);
        EXPECT_EQ(Logged(capture, "Copy failed for offset=65535, dataSize=1"), !c.result);
        if (c.result && c.count > 0) {
            EXPECT_EQ(*packet->GetData(c.offset + c.count - 1), src[c.count - 1]);
            // Runs where offset lies past the old end: with 4 old bytes and offset 8 it covers
            // positions 4 to 7.
            for (uint32_t i = c.before; i < c.offset; ++i) EXPECT_EQ(*packet->GetData(i), 0) << i;
        }
    }
}

TEST_F(PacketTest, WriteMayTakeItsSourceFromThePacketItself)
{
    struct Case {
        const char* name;
        uint32_t before, from, offset, count;
    } cases[] = {
        {"appended from its own bytes", 6, 1, 6, 3},
        {"inside, overlapping its source", 6, 3, 1, 3},
        {"past its room, from the buffer being replaced", 16, 0, 16, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shared_ptr<Packet> packet = Filled(c.before);
        // The copy is taken before the write, because the write may overwrite these bytes or move
        // them to a new buffer.
        std::vector<uint8_t> expected(packet->GetData(0), packet->GetData(0) + c.before);
        expected.resize(c.offset + c.count);
        // Source bytes equal their positions, so the result can be computed without reading the
        // packet: from 3 to offset 1, count 3, gives 0, 3, 4, 5.
        for (uint32_t i = 0; i < c.count; ++i) expected[c.offset + i] = static_cast<uint8_t>(c.from + i);
        ASSERT_TRUE(packet->Write(c.offset, packet->GetData(c.from), c.count));
        EXPECT_EQ(std::vector<uint8_t>(packet->GetData(0), packet->GetData(0) + packet->GetSize()), expected);
    }
}

TEST_F(PacketTest, ResizeZeroFillsAndClearForgetsTheReceiveTime)
{
    shared_ptr<Packet> packet = Filled(3);
    packet->SetReceiveTime(77);
    // Growing from 3 to 6 has to zero positions 3 to 5; the appended 9 and 8 then land at 6 and 7.
    ASSERT_TRUE(packet->Resize(6));
    EXPECT_EQ(*packet->GetData(5), 0);
    const uint8_t more[2] = {9, 8};
    ASSERT_TRUE(packet->Append(more, 2));
    EXPECT_EQ(packet->GetSize(), 8);
    EXPECT_EQ(*packet->GetData(7), 8);
    packet->Clear();
    EXPECT_TRUE(packet->IsEmpty());
    EXPECT_EQ(packet->GetReceiveTime(), 0u);
}

TEST_F(PacketTest, AliasViewsTheTailOfItsSourceAndRefusesChanges)
{
    shared_ptr<Packet> source = Filled(100);
    shared_ptr<Packet> handle = allocator.AllocateAlias();
    // The handle keeps ownership; this typed pointer is there to reach SetSource.
    auto* alias = static_cast<PacketAlias*>(handle.get());
    EXPECT_EQ(alias->GetSize(), 0);
    EXPECT_TRUE(alias->IsEmpty());
    EXPECT_EQ(alias->GetData(0), nullptr);

    alias->SetSource(30, source);
    EXPECT_EQ(alias->GetSize(), 70);
    EXPECT_EQ(alias->GetData(0), source->GetData(30));
    EXPECT_EQ(*alias->GetData(5), 35);
    // The alias works out its size from the source at the time of the call: 50 - 30 is 20, where
    // it was 70 before.
    ASSERT_TRUE(source->Resize(50));
    EXPECT_EQ(alias->GetSize(), 20);

    const uint8_t byte = 1;
    // An alias has no bytes of its own, so a change that went through would alter the source under
    // its other holders.
    EXPECT_FALSE(alias->Resize(4));
    EXPECT_FALSE(alias->Append(&byte, 1));
    EXPECT_FALSE(alias->Write(0, &byte, 1));
    EXPECT_EQ(source->GetSize(), 50);
    EXPECT_EQ(*source->GetData(30), 30);

    // An offset past the source's end views nothing.
    ASSERT_TRUE(source->Resize(20));
    EXPECT_EQ(alias->GetSize(), 0);

    // An alias of an alias adds the offsets.
    ASSERT_TRUE(source->Resize(100));
    shared_ptr<Packet> inner = allocator.AllocateAlias();
    // Offset 10 into an alias that starts at 30 is position 40 of the source, which leaves 60 of
    // its 100 bytes.
    static_cast<PacketAlias*>(inner.get())->SetSource(10, handle);
    EXPECT_EQ(inner->GetSize(), 60);
    EXPECT_EQ(inner->GetData(0), source->GetData(40));
}

TEST_F(PacketTest, TheLastHandleOfAnAliasFreesTheDatagram)
{
    int deaths = 0;
    shared_ptr<Packet> datagram(new Counted(&deaths));
    shared_ptr<Packet> alias = allocator.AllocateAlias();
    static_cast<PacketAlias*>(alias.get())->SetSource(0, datagram);
    // The alias holds its own handle to the datagram, so dropping this one leaves the object
    // alive.
    datagram.reset();
    EXPECT_EQ(deaths, 0);
    shared_ptr<Packet> copy = alias;
    alias = shared_ptr<Packet>();
    EXPECT_EQ(deaths, 0);
    copy.reset();
    EXPECT_EQ(deaths, 1);
}

// Other objects made per message keep their blocks by size, and a received
// game-data event keeps its block and its bytes' buffer for the next one.
TEST_F(PacketTest, RecyclerKeepsOtherBlocksBySizeAndTheEventsOfReceivedData)
{
    const int32_t sessionBefore = GetSessionAllocationCount();
    const int32_t networkBefore = GetNetworkAllocationCount();
    Corvex::PacketRecycler::AddUser();
    // (The event's own size: a size once kept keeps its shelf.)
    constexpr size_t kSize = sizeof(Corvex::GameDataReceivedEvent);
    void* block = Corvex::PacketRecycler::TakeBlock(kSize);
    ASSERT_NE(block, nullptr);
    // The size has to be the one the block was taken with, because blocks are filed by it.
    Corvex::PacketRecycler::KeepBlock(block, kSize);
    EXPECT_EQ(Corvex::PacketRecycler::KeptCount(), 1u);
    void* again = Corvex::PacketRecycler::TakeBlock(kSize);
    EXPECT_EQ(again, block);
    EXPECT_EQ(Corvex::PacketRecycler::KeptCount(), 0u);
    Corvex::PacketRecycler::KeepBlock(again, kSize);

    const Corvex::GameDataReceivedEvent* first = nullptr;
    const uint8_t* firstBytes = nullptr;
    {
        OwningPtr<Corvex::SessionEvent> event(new Corvex::GameDataReceivedEvent(7));
        auto& data = static_cast<Corvex::GameDataReceivedEvent&>(*event).data;
        Corvex::PacketRecycler::TakeBytes(data, 18);
        // TakeBytes gives the array a buffer but no elements, so Resize sets the length.
        ASSERT_TRUE(data.Resize(18, uint8_t(5)));
        // Both pointers outlive what they point to and serve as addresses to compare, not to read
        // through.
        first = static_cast<const Corvex::GameDataReceivedEvent*>(event.Get());
        firstBytes = data.begin();
    }
    {
        auto* event = new Corvex::GameDataReceivedEvent(8);
        Corvex::PacketRecycler::TakeBytes(event->data, 18);
        EXPECT_EQ(event, first);
        EXPECT_EQ(event->data.begin(), firstBytes);
        EXPECT_TRUE(event->data.IsEmpty()); // nothing of the last event's bytes
        EXPECT_EQ(event->sessionId, 8);
        delete event;
    }
    // Kept blocks stay counted until the last user leaves.
    EXPECT_GT(GetSessionAllocationCount(), sessionBefore);
    Corvex::PacketRecycler::RemoveUser();
    EXPECT_EQ(Corvex::PacketRecycler::KeptCount(), 0u);
    EXPECT_EQ(GetSessionAllocationCount(), sessionBefore);
    EXPECT_EQ(GetNetworkAllocationCount(), networkBefore);
    // Without a user nothing is kept.
    delete new Corvex::GameDataReceivedEvent(9);
    Corvex::PacketRecycler::KeepBlock(Corvex::PacketRecycler::TakeBlock(kSize), kSize);
    EXPECT_EQ(Corvex::PacketRecycler::KeptCount(), 0u);
    EXPECT_EQ(GetSessionAllocationCount(), sessionBefore);
}

TEST_F(PacketTest, SharedPointerCountsAcrossCopiesCastsAndSelfAssignment)
{
    shared_ptr<Packet> empty;
    EXPECT_FALSE(empty);
    // A default handle reports 1 although it holds nothing, while a moved-from one below reports
    // 0.
    EXPECT_EQ(empty.use_count(), 1u);

    shared_ptr<Packet> alias = allocator.AllocateAlias();
    shared_ptr<PacketAlias> typed = Corvex::StaticPointerCast<PacketAlias>(alias);
    EXPECT_EQ(alias.use_count(), 2u);
    shared_ptr<Packet> back = typed;
    EXPECT_EQ(back.use_count(), 3u);
    shared_ptr<Packet>& self = back; // the same handle, under another name
    back = self;
    EXPECT_EQ(back.use_count(), 3u);
    typed.reset();
    EXPECT_EQ(alias.use_count(), 2u);
    // A move hands over the count it held, so the total stays at 2.
    shared_ptr<Packet> moved = std::move(back);
    EXPECT_EQ(alias.use_count(), 2u);
    EXPECT_EQ(back.use_count(), 0u);
    back = alias;
    EXPECT_EQ(alias.use_count(), 3u);
}

TEST_F(PacketTest, AllocatorGivesAnEmptyHandleWhenTheSessionHeapHasNothing)
{
    SetSessionMemoryAccessor(OwningPtr<Corvex::MemoryAccessor>());
    EXPECT_FALSE(allocator.AllocatePacket());
    EXPECT_FALSE(allocator.AllocateAlias());
    // An accessor goes back in before the test ends, so the heap can serve whatever is allocated
    // next.
    SetSessionMemoryAccessor(OwningPtr<Corvex::MemoryAccessor>(new Corvex::StandardMemoryAccessor));
}

TEST_F(PacketTest, RecyclerKeepsBlocksCountedAndReturnsThemWithItsLastUser)
{
    const int32_t sessionBefore = GetSessionAllocationCount();
    const int32_t networkBefore = GetNetworkAllocationCount();
    Corvex::PacketRecycler::AddUser();
    // With two users, the first RemoveUser below must leave the kept blocks alone and the second
    // must give them back.
    Corvex::PacketRecycler::AddUser();
    const Packet* first = nullptr;
    {
        shared_ptr<Packet> datagram = Filled(1444); // a 2 KiB buffer
        shared_ptr<Packet> message = Filled(1000);  // a 1 KiB buffer
        shared_ptr<Packet> small = Filled(100);     // not kept
        // Locals die in reverse order, so datagram is kept last, and the next packet gets its
        // object.
        first = datagram.get();
    }
    // Three objects and two buffers stay, still counted as live.
    EXPECT_EQ(Corvex::PacketRecycler::KeptCount(), 5u);
    EXPECT_EQ(GetSessionAllocationCount(), sessionBefore + 3);
    EXPECT_EQ(GetNetworkAllocationCount(), networkBefore + 2);
    {
        // The next packets take them, and their contents are their own.
        shared_ptr<Packet> again = Filled(1400);
        EXPECT_EQ(again.get(), first);
        ASSERT_EQ(again->GetSize(), 1400u);
        EXPECT_EQ(again->GetData(0)[1399], static_cast<uint8_t>(1399));
        // The 1400 bytes fit the kept 2 KiB buffer, so neither heap count rises.
        EXPECT_EQ(GetSessionAllocationCount(), sessionBefore + 3);
        EXPECT_EQ(GetNetworkAllocationCount(), networkBefore + 2);
    }
    Corvex::PacketRecycler::RemoveUser();
    EXPECT_EQ(Corvex::PacketRecycler::KeptCount(), 5u);
    Corvex::PacketRecycler::RemoveUser();
    EXPECT_EQ(Corvex::PacketRecycler::KeptCount(), 0u);
    EXPECT_EQ(GetSessionAllocationCount(), sessionBefore);
    EXPECT_EQ(GetNetworkAllocationCount(), networkBefore);
    // Without a user, released packets go straight back.
    {
        shared_ptr<Packet> datagram = Filled(1444);
    }
    EXPECT_EQ(Corvex::PacketRecycler::KeptCount(), 0u);
    EXPECT_EQ(GetSessionAllocationCount(), sessionBefore);
}
