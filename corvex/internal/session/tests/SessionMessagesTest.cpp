/*
 * Pins down how session messages look on the wire and as debug text, and how their readers behave
 * on bad input. Most tests start from hex text: Hex turns it into bytes, PacketOf wraps them in a
 * packet, and a reader or CreateFromPacket parses them, while Encode goes the other way. The
 * golden table drives both directions at once, so a layout change must be made there and in the
 * message together. Compression tests use zlib's own compress2 as the reference and compare byte
 * for byte. Message counters and registered factories are reached through free functions rather
 * than the fixture, so the tests that change them also reset them.
 */
#include "corvex/internal/session/SessionMessages.h"
#include "corvex/internal/session/ZlibStreams.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "corvex/internal/session/tests/SessionTestSupport.h"

using namespace Corvex;
using namespace Corvex::SessionMessage;

namespace {

// Tokens are split on white space, so "02 FF" gives two bytes and an empty text gives none, which
// is how the empty packet is written in the tables. A token that is not hex makes std::stoul
// throw, and one above FF is cut to its low byte.
std::vector<uint8_t> Hex(const std::string& text)
{
    std::vector<uint8_t> bytes;
    std::istringstream in(text);
    std::string byte;
    while (in >> byte) bytes.push_back(static_cast<uint8_t>(std::stoul(byte, nullptr, 16)));
    return bytes;
}

// A packet whose GetData(0) is null yields an empty vector, so callers can compare it without a
// check of their own.
std::vector<uint8_t> Bytes(const Packet& packet)
{
    const uint8_t* data = packet.GetData(0);
    return data ? std::vector<uint8_t>(data, data + packet.GetSize()) : std::vector<uint8_t>();
}

template <typename T>
NetworkArray<T> Array(std::initializer_list<T> items)
{
    NetworkArray<T> array;
    array.Assign(items.begin(), items.end());
    return array;
}

// Copies by length and not up to a terminator, so a zero byte inside a debug text would show up in
// a comparison.
std::string Text(const basic_string<char>& text)
{
    return std::string(text.Data(), text.Length());
}

class SessionMessagesTest : public SessionHeapTest {
protected:
    // EXPECT is used because the ASSERT macros need a function that returns void. An empty vector
    // is valid input here: writing zero bytes has to succeed for the empty packet cases.
    shared_ptr<Packet> PacketOf(const std::vector<uint8_t>& bytes)
    {
        shared_ptr<Packet> packet = allocator.AllocatePacket();
        EXPECT_TRUE(packet->Write(0, bytes.data(), static_cast<uint32_t>(bytes.size())));
        return packet;
    }
    // A failed Write is reported here, but the packet's bytes are still returned, so the caller's
    // own comparison runs as well.
    std::vector<uint8_t> Encode(Message& message)
    {
        shared_ptr<Packet> packet = allocator.AllocatePacket();
        EXPECT_TRUE(message.Write(packet));
        return Bytes(*packet);
    }
    DefaultPacketAllocator allocator;
};

// One wire layout with its expected bytes and debug text. The message is made by a function, so it
// is built inside the loop under its own trace name and freed before the next case.
struct GoldenCase {
    const char* name;
    std::function<std::unique_ptr<Message>()> make;
    const char* bytes;
    std::string debug;
};

// Wraps a typed filler into a function that returns the base type. T has to be named by the
// caller, since it can't be deduced from a lambda. The filler is captured by copy because the
// parameter is gone by the time the table runs it.
template <typename T>
std::function<std::unique_ptr<Message>()> Build(std::function<void(T&)> fill)
{
    return [fill] {
        auto message = std::make_unique<T>();
        fill(*message);
        return std::unique_ptr<Message>(std::move(message));
    };
}

// Usable from the table's lambdas, which capture nothing and so can't reach the fixture's
// allocator. The packet outlives the local allocator. The result of Write is not looked at; a
// failure would surface as wrong golden bytes.
shared_ptr<Packet> Encoded(Message& message)
{
    DefaultPacketAllocator allocator;
    shared_ptr<Packet> packet = allocator.AllocatePacket();
    message.Write(packet);
    return packet;
}

} // namespace

TEST_F(SessionMessagesTest, EveryLayoutHasItsGoldenBytesDebugTextAndRoundTrip)
{
    const GoldenCase cases[] = {
        {"join", Build<RequestJoinMessage>([](RequestJoinMessage& m) {
             // Texts and byte arrays carry a two-byte count, low byte first: "a;b" becomes 03 00
             // 61 3B 62 and the custom data 01 00 AA. The two 8-byte identities follow, also low
             // byte first, for 1 + 5 + 3 + 16 = 25 bytes. The debug text prints both in hex.
             m.addresses = "a;b";
             m.customData = Array<uint8_t>({0xAA});
             m.sessionId = 0x0102030405060708;
             m.peerUid = 0x1122334455667788;
         }),
         "02 03 00 61 3B 62 01 00 AA 08 07 06 05 04 03 02 01 88 77 66 55 44 33 22 11",
         "join Addrs:a;b, SIdent:102030405060708, PIdent:1122334455667788, CustomSize:1"},
        {"join defaults", Build<RequestJoinMessage>([](RequestJoinMessage&) {}),
         "02 00 00 00 00 FF FF FF FF FF FF FF FF 00 00 00 00 00 00 00 00",
         "join Addrs:, SIdent:ffffffffffffffff, PIdent:0, CustomSize:0"},
        {"ichk", Build<IntegrityCheckMessage>([](IntegrityCheckMessage& m) {
             // The debug text pads the host to three places and the peers to two, hence "HP#  2"
             // and " 1, 2,13". The wire order is peers, host, state.
             m.peerIds = Array<uint8_t>({1, 2, 13});
             m.proposedHost = 2;
             m.migrateState = 1;
         }),
         "03 03 00 01 02 0D 02 01", "ichk HP#  2P#: 1, 2,13"},
        {"deny", Build<RequestJoinDeniedMessage>([](RequestJoinDeniedMessage& m) {
             // The custom data comes before the reason on the wire but after it in the debug text.
             // -2 travels as two's complement, FE FF FF FF.
             m.customData = Array<uint8_t>({7});
             m.reason = -2;
             m.debugText = "no";
         }),
         "05 01 00 07 FE FF FF FF 02 00 6E 6F 00 00 00 00 00 00 00 00",
         "deny Reason: -2 PIdent:0 CustomSize:1 Debug:no"},
        {"Padd host and recipient", Build<AddPeerMessage>([](AddPeerMessage& m) {
             // Host and local flags take one byte each after the peer id and show as H and L; the
             // plain case below prints a dash for each.
             m.addresses = "x";
             m.peerId = 3;
             m.hostFlag = 1;
             m.localFlag = 1;
             m.peerUid = 5;
         }),
         "06 01 00 78 00 00 03 01 01 05 00 00 00 00 00 00 00", "Padd Addrs:x, P#:3, HL, PIdent:5, CustomSize:0"},
        {"Padd plain", Build<AddPeerMessage>([](AddPeerMessage& m) {
             m.customData = Array<uint8_t>({1, 2});
             m.peerId = 4;
         }),
         "06 00 00 02 00 01 02 04 00 00 00 00 00 00 00 00 00 00", "Padd Addrs:, P#:4, --, PIdent:0, CustomSize:2"},
        {"Pdel", Build<RemovePeerMessage>([](RemovePeerMessage& m) {
             // The reason takes four bytes, the text follows with its count, and the peer id comes
             // last: 07, 04 00 00 00, 03 00 62 79 65, 09.
             m.reason = 4;
             m.reasonText = "bye";
             m.peerId = 9;
         }),
         "07 04 00 00 00 03 00 62 79 65 09", "Pdel P#:9 Reason:4, RString:bye"},
        {"drop", Build<DropoutPeerMessage>([](DropoutPeerMessage& m) {
             m.reason = -1;
             m.peerId = 2;
         }),
         "08 FF FF FF FF 00 00 02", "drop P#:2 Reason:-1, RString:"},
        {"data empty on channel 11", Build<GameDataMessage>([](GameDataMessage& m) { m.channel = 11; }), "09 0B 00 00",
         std::string("data DestChannel:\x0b, Size:0 ")},
        {"data", Build<GameDataMessage>([](GameDataMessage& m) {
             // The channel is printed as a raw character, so 0x41 reads as A and channel 11 above
             // appears as the control byte 0x0B. The multi-sender message prints it as a number
             // instead.
             m.channel = 'A';
             m.payload = Array<uint8_t>({0, 2});
         }),
         "09 41 02 00 00 02", "data DestChannel:A, Size:2 "},
        {"mdat", Build<MultiGameDataMessage>([](MultiGameDataMessage& m) {
             // Each entry is a sender, a two-byte count and a payload that still has its leading
             // pack flag: 01, 02 00, 00 61. The senders without data follow as a counted array, 01
             // 00 02.
             m.channel = 11;
             MultiGameDataMessage::Entry entry;
             entry.senderId = 1;
             entry.payload = Array<uint8_t>({0, 'a'});
             m.entries.PushBack(entry);
             m.emptySenders = Array<uint8_t>({2});
         }),
         "0A 0B 01 00 01 02 00 00 61 01 00 02", "mdat Channel:11, Entries:1, Empty:1"},
        {"voip", Build<GameVoiceMessage>([](GameVoiceMessage& m) {
             m.voiceData = Array<uint8_t>({5, 6});
         }),
         "0B 02 00 05 06", "voip Size:2"},
        {"rchk", Build<RouteCheckMessage>([](RouteCheckMessage& m) {
             // The session id keeps its default of all ones, printed here as the signed number -1
             // while the join message prints it in hex. 0x0102 is sent as 02 01 and shown as 258.
             m.peerId = 4;
             m.relayCount = 0x0102;
         }),
         "0C FF FF FF FF FF FF FF FF 04 02 01", "rchk SIdent:-1, P#:4, RelayCount:258"},
        {"nudg", Build<NudgeMessage>([](NudgeMessage&) {}), "0D", "nudg "},
        {"Peer", Build<PeerMessage>([](PeerMessage& m) {
             // The header is 16 bytes: type, flags, message number, NSack, the 16-bit field, then
             // Sack. NSack goes first on the wire although the debug text shows Sack first; the
             // different values 1 and 6 would expose a swap.
             m.SetFlags(PeerMessage::kReliable | PeerMessage::kSequenced);
             m.SetMessageNumber(7);
             m.SetNSack(1);
             m.SetField16(0x0203);
             m.SetSack(6);
             NudgeMessage nudge;
             m.m_subPacket = Encoded(nudge);
         }),
         "0F 03 07 00 00 00 01 00 00 00 03 02 06 00 00 00 0D",
         "Peer RS--- M#00000007 Sack00000006 NSack00000001 (C0.0% S:0.0) [ PKT SIZE:1 nudg  ]"},
        {"Peer fragment", Build<PeerMessage>([](PeerMessage& m) {
             // The sub-packet of a fragment is not described, since a part of a message can't be
             // parsed by itself; the text shows a marker instead. 12345678 is 0xBC614E, sent as 4E
             // 61 BC 00.
             m.SetFlags(PeerMessage::kReliable | PeerMessage::kFragment | PeerMessage::kExtra);
             m.SetMessageNumber(12345678);
             // Encoded takes a non-const reference, which a plain temporary can't bind to.
             // Dereferencing the temporary pointer gives an lvalue that lives until the end of the
             // statement.
             m.m_subPacket = Encoded(*std::make_unique<NudgeMessage>());
         }),
         "0F 31 4E 61 BC 00 00 00 00 00 00 00 00 00 00 00 0D",
         "Peer R-fE- M#12345678 Sack00000000 NSack00000000 (C0.0% S:0.0) [ <fragment> ]"},
        {"PPrx", Build<ProxyMessage>([](ProxyMessage& m) {
             // The payload is the shared data, here the single byte 0D, followed by one 15-byte
             // envelope header per destination. That header is the Peer header without its type
             // byte, so 1 + 15 = 16, sent as 10 00.
             m.sourcePeer = 1;
             m.destinationPeers = Array<uint8_t>({2});
             m.payload = Array<uint8_t>({0x0D, 1, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
         }),
         "10 01 01 00 02 10 00 0D 01 05 00 00 00 00 00 00 00 00 00 00 00 00 00",
         "PPrx SrcP#:1 DstP#s:2 DataSize:  16[Peer R---- M#00000005 Sack00000000 NSack00000000 (C0.0% S:0.0) "
         "[ PKT SIZE:1 nudg  ]]"},
        {"rely", Build<LobbyRelayMessage>([](LobbyRelayMessage& m) {
             // The destination byte comes before the source byte on the wire, while the debug text
             // prints the source first.
             m.destinationPeer = 2;
             m.sourcePeer = 1;
             m.m_subPacket = Encoded(*std::make_unique<NudgeMessage>());
         }),
         "13 02 01 0D", "rely SrcP#:1 DstP#:2 Size1[PKT SIZE:1 nudg ]"},
        {"rely without sub-packet", Build<LobbyRelayMessage>([](LobbyRelayMessage& m) { m.sourcePeer = 3; }),
         "13 00 03", "rely SrcP#:3 DstP#:0 Size0"},
        {"cdat", Build<GameDataAndChecksumMessage>([](GameDataAndChecksumMessage& m) {
             // Unlike the other arrays, the checksums have a one-byte count. Each entry is two
             // 32-bit values, 8 bytes, and whatever follows the last entry is the sub-packet.
             m.checksums.PushBack(ChecksumInfo{1, 0x02000000});
             GameDataMessage data;
             data.channel = 11;
             m.m_subPacket = Encoded(data);
         }),
         "17 01 01 00 00 00 00 00 00 02 09 0B 00 00", "cdat "},
        {"sorq", Build<StartObserveRequestMessage>([](StartObserveRequestMessage& m) { m.sessionId = 16; }),
         "18 10 00 00 00 00 00 00 00", "sorq "},
        {"sorp", Build<StartObserveResponseMessage>([](StartObserveResponseMessage& m) { m.result = 3; }),
         "19 03 00 00 00", "sorp Result:3"},
        {"acto", Build<ActivateObserverMessage>([](ActivateObserverMessage&) {}), "1A", "acto "},
        {"spob", Build<StopObserveMessage>([](StopObserveMessage&) {}), "1B", "spob "},
    };
    for (const GoldenCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Message> message = c.make();
        const std::vector<uint8_t> expected = Hex(c.bytes);
        // GetSize has to match the encoded length exactly, including the sub-packet.
        EXPECT_EQ(message->GetSize(), expected.size());
        EXPECT_EQ(Encode(*message), expected);
        EXPECT_EQ(Text(message->GetDebugText()), c.debug);

        // The same golden bytes are read back through the factory, so this also checks that the
        // type byte selects the right class.
        shared_ptr<Message> back = CreateFromPacket(PacketOf(expected), allocator);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->type, message->type);
        // Encoding again compares the fields that the debug text leaves out, such as the 16-bit
        // field of Peer and the checksums of cdat.
        EXPECT_EQ(Encode(*back), expected);
        EXPECT_EQ(Text(back->GetDebugText()), c.debug);
    }
}

// Two kinds of refusal are told apart by the logged line: a type with no class to create, and a
// class whose Read fails. Besides truncated fields the table has counts that reach past the end
// and single bytes left over, because a message of fixed layout must use up its packet exactly.
TEST_F(SessionMessagesTest, HostileInputIsRefusedByTheFactory)
{
    db::CaptureSink capture;
    const struct {
        const char* name;
        const char* bytes;
        int32_t code; // logged code; -1 for the empty packet
        bool invalidType;
    } cases[] = {
        {"empty packet", "", -1, true},
        {"type 0", "00", 0, true},
        {"type past the table", "1C", 28, true},
        {"type 255", "FF 01", 255, true},
        {"transport header without a registered class", "0E 00", 14, true},
        {"join address count past the end", "02 FF FF 61", 2, false},
        {"join without the identities", "02 00 00 00 00", 2, false},
        {"join with a byte left over", "02 00 00 00 00 FF FF FF FF FF FF FF FF 00 00 00 00 00 00 00 00 00", 2, false},
        {"ichk without the migrate state", "03 00 00 02", 3, false},
        {"deny reason cut", "05 00 00 01 02", 5, false},
        {"Padd custom count past the end", "06 00 00 05 00 01", 6, false},
        {"Pdel of 4 bytes", "07 01 00 00", 7, false},
        {"Pdel text count past the end", "07 01 00 00 00 09 00 41", 7, false},
        {"data without a channel", "09", 9, false},
        {"data payload count past the end", "09 0B 03 00 01 02", 9, false},
        {"data payload count cut", "09 0B 03", 9, false},
        {"data with a byte left over", "09 0B 01 00 05 06", 9, false},
        {"mdat entry count beyond what remains", "0A 0B FF FF 01 00 00 00 00", 10, false},
        {"mdat entry payload past the end", "0A 0B 01 00 01 05 00 00", 10, false},
        {"voip with a byte left over", "0B 01 00 05 06", 11, false},
        {"rchk of 11 bytes", "0C FF FF FF FF FF FF FF FF 04 02", 12, false},
        {"rchk of 13 bytes", "0C FF FF FF FF FF FF FF FF 04 02 01 00", 12, false},
        {"nudg with a byte left over", "0D 00", 13, false},
        {"Peer header cut", "0F 01 02 03 04 05 06 07 08 09", 15, false},
        {"PPrx destination count past the end", "10 01 05 00 02", 16, false},
        {"PPrx payload count past the end", "10 01 00 00 20 00 0D", 16, false},
        {"rely without a source peer", "13 02", 19, false},
        {"cdat without a count", "17", 23, false},
        {"cdat count beyond its entries", "17 03 01 00 00 00 02 00 00 00 09 0B 00 00 00 00", 23, false},
        {"sorq of 8 bytes", "18 01 02 03 04 05 06 07", 24, false},
        {"sorp with a byte left over", "19 00 00 00 00 00", 25, false},
        {"acto with a byte left over", "1A 1A", 26, false},
        {"spob with a byte left over", "1B 00", 27, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing makes sure the line found below was logged by this case and not by an earlier
        // one.
        capture.Clear();
        EXPECT_FALSE(CreateFromPacket(PacketOf(Hex(c.bytes)), allocator));
        const std::string line = c.invalidType ? "Invalid Packet type passed in to create message, messageType was: "
                                               : "Fail creating message from packet, messageType was: ";
        EXPECT_TRUE(Logged(capture, line + std::to_string(c.code)));
    }
    // A null packet pointer is refused as well, without a crash.
    EXPECT_FALSE(CreateFromPacket(shared_ptr<Packet>(), allocator));
}

// Game data is written whole when short and head first when long: both
// give the field layout, at the sizes around the switch, into a fresh packet
// and into one that held a longer message before.
TEST_F(SessionMessagesTest, GameDataOfAnySizeHasTheFieldLayout)
{
    // Kept across all sizes, so each Write has to replace the content of an earlier message.
    shared_ptr<Packet> used = allocator.AllocatePacket();
    for (uint32_t size : {0u, 1u, 123u, 124u, 125u, 300u, 1436u}) {
        SCOPED_TRACE(size);
        GameDataMessage message;
        message.channel = 0xC8;
        // The layout written out by hand: type, channel, then the payload count low byte first.
        // For 300 that is 2C 01. The channel is above 127 to catch a sign error.
        std::vector<uint8_t> expected = {0x09, 0xC8, static_cast<uint8_t>(size), static_cast<uint8_t>(size >> 8)};
        for (uint32_t i = 0; i < size; ++i) {
            // The pattern differs from one byte to the next and repeats only after 256 bytes, so a
            // block copied to a slightly wrong place is noticed.
            message.payload.PushBack(static_cast<uint8_t>(i * 7 + 1));
            expected.push_back(static_cast<uint8_t>(i * 7 + 1));
        }
        EXPECT_EQ(message.GetSize(), expected.size());
        EXPECT_EQ(Encode(message), expected);
        // Fills the packet with 1500 bytes of EE, longer than the largest message here. If Write
        // did not shorten the packet, these bytes would show after the payload.
        ASSERT_TRUE(used->Write(0, std::vector<uint8_t>(1500, 0xEE).data(), 1500));
        ASSERT_TRUE(message.Write(used));
        EXPECT_EQ(Bytes(*used), expected);
        GameDataMessage back;
        ASSERT_TRUE(back.Read(PacketOf(expected), allocator));
        EXPECT_EQ(back.channel, 0xC8);
        EXPECT_EQ(std::vector<uint8_t>(back.payload.begin(), back.payload.end()),
                  std::vector<uint8_t>(expected.begin() + 4, expected.end()));
    }
}

// Read stores fields as it goes and does not roll back. After a false result the object holds a
// mix of new and old values, and callers must not use it as a whole message.
TEST_F(SessionMessagesTest, ReadersKeepWhatTheyReadBeforeAFailure)
{
    RemovePeerMessage remove;
    EXPECT_FALSE(remove.Read(PacketOf(Hex("07 01 00 00")), allocator));
    EXPECT_EQ(remove.type, kRemovePeer);

    // A drop-out read as a removal fails on the type byte, and the reverse.
    DropoutPeerMessage dropout;
    EXPECT_FALSE(remove.Read(PacketOf(Hex("08 00 00 00 00 00 00 02")), allocator));
    EXPECT_EQ(remove.type, kDropoutPeer);
    EXPECT_FALSE(dropout.Read(PacketOf(Hex("07 00 00 00 00 00 00 02")), allocator));
    EXPECT_TRUE(dropout.Read(PacketOf(Hex("08 05 00 00 00 00 00 02")), allocator));
    EXPECT_EQ(dropout.reason, 5);

    // This packet has one byte too many. The refusal comes only at the end, after all fields are
    // stored, so the session id and the relay count can be read.
    RouteCheckMessage check;
    EXPECT_FALSE(check.Read(PacketOf(Hex("0C 01 00 00 00 00 00 00 00 04 02 01 00")), allocator));
    EXPECT_EQ(check.sessionId, 1);
    EXPECT_EQ(check.relayCount, 0x0102);

    // Invalidate marks the message with the code named "inval".
    check.Invalidate();
    EXPECT_EQ(check.type, kInvalid);
}

TEST_F(SessionMessagesTest, ByteArraysLongerThanTheLengthFieldCannotBeWritten)
{
    GameVoiceMessage voice;
    std::vector<uint8_t> big(65536, 1);
    voice.voiceData.Assign(big.begin(), big.end());
    // 65536 does not fit the two-byte count, whose largest value is 65535, so only the type and
    // the count itself are included: 1 + 2 = 3.
    EXPECT_EQ(voice.GetSize(), 3u); // counted as empty
    shared_ptr<Packet> packet = allocator.AllocatePacket();
    db::CaptureSink capture;
    EXPECT_FALSE(voice.Write(packet));
    // Write gives up before it hands the array to the packet, so the packet has no copy failure to
    // log at offset 3.
    EXPECT_EQ(CountLogged(capture, "Copy failed for offset=3, dataSize=65536"), 0u);

    // 65535 bytes fit the field but not the packet: the packet's Write
    // refuses and empties it.
    voice.voiceData.Resize(65535, 1);
    EXPECT_FALSE(voice.Write(packet));
    EXPECT_TRUE(Logged(capture, "Copy failed for offset=3, dataSize=65535"));
    EXPECT_TRUE(packet->IsEmpty());

    // Writing into an alias is refused at once.
    NudgeMessage nudge;
    EXPECT_FALSE(nudge.Write(allocator.AllocateAlias()));
}

// The checksum count is a single byte, so 255 is the last number of entries that can be sent.
TEST_F(SessionMessagesTest, ChecksumCarrierRefusesMoreEntriesThanItsCountByteHolds)
{
    GameDataAndChecksumMessage message;
    message.checksums.Resize(255, ChecksumInfo{7, 8});
    std::vector<uint8_t> bytes = Encode(message);
    // 255 entries of 8 bytes plus the type and the count byte make 2042.
    ASSERT_EQ(bytes.size(), 8u * 255 + 2);
    EXPECT_EQ(bytes[1], 0xFF);
    GameDataAndChecksumMessage back;
    ASSERT_TRUE(back.Read(PacketOf(bytes), allocator));
    EXPECT_EQ(back.checksums.Count(), 255u);
    // Nothing follows the entries, so the reader leaves the sub-packet null and does not create an
    // empty one.
    EXPECT_FALSE(back.m_subPacket);

    message.checksums.PushBack(ChecksumInfo{9, 9});
    // The count is checked before the first write, so a refused message leaves the old content in
    // place. This differs from a copy that fails inside the packet, which empties it.
    shared_ptr<Packet> packet = PacketOf({1, 2, 3});
    EXPECT_FALSE(message.Write(packet));
    EXPECT_EQ(Bytes(*packet), (std::vector<uint8_t>{1, 2, 3}));
}

TEST_F(SessionMessagesTest, SubPacketIsAnAliasOfTheReceivedPacket)
{
    // A header with nothing behind it is a valid relay message with a null sub-packet, so users
    // must check the pointer.
    LobbyRelayMessage bare;
    ASSERT_TRUE(bare.Read(PacketOf(Hex("13 02 01")), allocator));
    EXPECT_FALSE(bare.m_subPacket);

    // Three header bytes, then eight for the sub-packet. Those eight are too few for a route
    // check, yet the relay is read: the inner message is not parsed at this stage.
    shared_ptr<Packet> datagram = PacketOf(Hex("13 02 01 0C 01 02 03 04 05 06 07"));
    LobbyRelayMessage relay;
    ASSERT_TRUE(relay.Read(datagram, allocator));
    ASSERT_TRUE(relay.m_subPacket);
    EXPECT_EQ(relay.m_subPacket->GetSize(), 8);
    auto* alias = dynamic_cast<PacketAlias*>(relay.m_subPacket.get());
    ASSERT_NE(alias, nullptr);
    // The alias starts right behind the three header bytes and points into the datagram's own
    // memory, so no bytes are copied and a change to the datagram shows through.
    EXPECT_EQ(alias->GetOffset(), 3);
    EXPECT_EQ(alias->GetData(0), datagram->GetData(3));
    // The message keeps the datagram alive.
    EXPECT_EQ(datagram.use_count(), 2u);
}

// A packed payload starts with a flag byte: 1 means a zlib stream follows, and any other value
// means the rest is plain data.
TEST_F(SessionMessagesTest, GameDataPacksAndUnpacks)
{
    NetworkArray<uint8_t> payload;
    std::vector<uint8_t> zeros(100, 0);
    ASSERT_TRUE(PackGameData(zeros.data(), 100, payload));
    EXPECT_EQ(payload[0], 1);
    EXPECT_LT(payload.Count(), 30u);
    NetworkArray<uint8_t> data;
    ASSERT_TRUE(UnpackGameData(payload, data));
    EXPECT_EQ(std::vector<uint8_t>(data.begin(), data.end()), zeros);

    const uint8_t noise[10] = {0x8F, 0x13, 0xC2, 0x77, 0x01, 0xEE, 0x5A, 0x39, 0xB4, 0x60};
    // The same output array is used again, and the exact comparison shows that packing replaces
    // its content and does not append.
    ASSERT_TRUE(PackGameData(noise, 10, payload));
    EXPECT_EQ(std::vector<uint8_t>(payload.begin(), payload.end()), Hex("00 8F 13 C2 77 01 EE 5A 39 B4 60"));
    // A null pointer is allowed when the size is zero. The result is the lone flag byte, so packed
    // data is never empty.
    ASSERT_TRUE(PackGameData(nullptr, 0, payload));
    EXPECT_EQ(std::vector<uint8_t>(payload.begin(), payload.end()), Hex("00"));

    const struct {
        const char* name;
        const char* payload;
        bool result;
        std::vector<uint8_t> data;
    } cases[] = {
        {"flag 0 alone", "00", true, {}},
        {"flag 0 with text", "00 61 62 63", true, {'a', 'b', 'c'}},
        {"another flag is plain too", "07 61", true, {'a'}},
        {"flag 1 with a corrupt stream", "01 13 37 00 42", false, {}},
        {"flag 1 without a stream", "01", false, {}},
        {"empty payload leaves the output", "", false, {'x'}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> bytes = Hex(c.payload);
        payload.Assign(bytes.begin(), bytes.end());
        // Starting with 'x' separates the failures: a bad stream clears the output, while an empty
        // payload returns before touching it.
        data = Array<uint8_t>({'x'});
        EXPECT_EQ(UnpackGameData(payload, data), c.result);
        EXPECT_EQ(std::vector<uint8_t>(data.begin(), data.end()), c.data);
    }
}

// Checks the choice between compressed and raw against zlib itself. Data is compressed only from
// 96 bytes on and only if the stream is shorter than the input; otherwise it is stored raw behind
// flag 0.
TEST_F(SessionMessagesTest, GameDataIsOneShotZlibWhenThatShrinksItFromTheFloorOnElseRaw)
{
    // A linear congruential generator with a fixed seed gives the same bytes on every run. The top
    // byte is taken because the low bits of such a generator repeat quickly. A narrower mask
    // leaves fewer distinct values, which makes the data easier to compress.
    auto noise = [](size_t size, uint8_t mask) {
        std::vector<uint8_t> bytes(size);
        uint32_t state = 0x2468ACE1u;
        for (uint8_t& byte : bytes) {
            state = state * 1664525u + 1013904223u;
            byte = static_cast<uint8_t>(state >> 24) & mask;
        }
        return bytes;
    };
    // Mostly zeros with a small value at every sixth byte: 0x10 at 0, 0x16 at 6, 0x15 at 12.
    auto game = [](size_t size) {
        std::vector<uint8_t> bytes(size, 0);
        for (size_t i = 0; i < size; i += 6) bytes[i] = static_cast<uint8_t>(0x10 + i % 7);
        return bytes;
    };
    std::vector<uint8_t> twice = noise(512, 0xFF);
    twice.insert(twice.end(), twice.begin(), twice.end());
    std::vector<uint8_t> text(3000);
    // Repeats a ten-letter phrase and moves each letter up by one every 700 bytes, so 'g' is 'h'
    // from 700 on. Long matches exist, but the text is not one endless repeat.
    for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<uint8_t>("game data "[i % 10] + (i / 700));
    // The sizes 95 and 96 lie on both sides of the floor. 95 zeros would shrink well, so only the
    // size rule can keep them raw.
    const struct {
        const char* name;
        std::vector<uint8_t> data;
    } cases[] = {
        {"empty", {}},
        {"18-byte tick", game(18)},
        {"78-byte command", game(78)},
        {"95 zeros, under the floor", std::vector<uint8_t>(95, 0)},
        {"96 zeros", std::vector<uint8_t>(96, 0)},
        {"160-byte message", game(160)},
        {"200 bytes of noise", noise(200, 0xFF)},
        {"1 KiB of noise", noise(1024, 0xFF)},
        {"1 KiB of 7-bit noise", noise(1024, 0x7F)},
        {"1 KiB of 4-bit noise", noise(1024, 0x0F)},
        {"noise repeated once", twice},
        {"text", text},
        {"64 KiB of noise", noise(65535, 0xFF)},
        {"64 KiB of zeros", std::vector<uint8_t>(65535, 0)},
    };
    NetworkArray<uint8_t> payload;
    NetworkArray<uint8_t> data;
    // Large enough for input that does not compress: zlib can make 65535 bytes slightly longer,
    // and compress2 fails when its output does not fit.
    std::vector<uint8_t> oneShot(70000);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // compress2 takes the capacity in this variable and returns the written length in it, so
        // it must be set again for each case.
        uLongf oneShotLength = static_cast<uLongf>(oneShot.size());
        ASSERT_EQ(compress2(oneShot.data(), &oneShotLength, c.data.data(), c.data.size(), 1), Z_OK);
        std::vector<uint8_t> expected{0};
        // A stream of the same length as the input counts as no gain, so the data stays raw.
        if (c.data.size() >= 96 && oneShotLength < c.data.size()) {
            expected = {1};
            expected.insert(expected.end(), oneShot.begin(),
                            oneShot.begin() + static_cast<std::ptrdiff_t>(oneShotLength));
        } else {
            expected.insert(expected.end(), c.data.begin(), c.data.end());
        }
        ASSERT_TRUE(PackGameData(c.data.data(), static_cast<uint32_t>(c.data.size()), payload));
        EXPECT_EQ(std::vector<uint8_t>(payload.begin(), payload.end()), expected);
        ASSERT_TRUE(UnpackGameData(payload, data));
        EXPECT_EQ(std::vector<uint8_t>(data.begin(), data.end()), c.data);
    }
}

// The deflate and inflate helpers keep their zlib streams between calls. The output must still
// equal that of a fresh stream, and a failed call must not spoil the next one.
TEST_F(SessionMessagesTest, KeptZlibStreamsMakeWhatOneShotZlibMakesAndRecoverFromFailures)
{
    std::vector<uint8_t> text(3000);
    for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<uint8_t>("game data "[i % 10] + (i / 700));
    // Long, short, long again: leftover state from one input, such as its window, would change the
    // bytes made for the next.
    const std::vector<uint8_t> inputs[] = {text, std::vector<uint8_t>(text.begin(), text.begin() + 70), text};
    std::vector<uint8_t> packed(8192);
    std::vector<uint8_t> unpacked(8192);
    for (const std::vector<uint8_t>& input : inputs) {
        uLongf expectedLength = static_cast<uLongf>(packed.size());
        std::vector<uint8_t> expected(packed.size());
        ASSERT_EQ(compress2(expected.data(), &expectedLength, input.data(), input.size(), 1), Z_OK);
        expected.resize(expectedLength);
        size_t length = 0;
        ASSERT_TRUE(DeflateLevel1(input.data(), input.size(), packed.data(), packed.size(), length));
        EXPECT_EQ(std::vector<uint8_t>(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(length)), expected);

        size_t out = 0;
        // A stream cut short and an output too small both fail, and the
        // kept stream works again afterwards.
        EXPECT_FALSE(InflateWhole(packed.data(), length - 1, unpacked.data(), unpacked.size(), out));
        EXPECT_FALSE(InflateWhole(packed.data(), length, unpacked.data(), input.size() - 1, out));
        EXPECT_FALSE(DeflateLevel1(input.data(), input.size(), packed.data(), 4, length));
        // Packs again because the failed call above was given the same buffer and length, so
        // neither can be relied on for the inflate below.
        ASSERT_TRUE(DeflateLevel1(input.data(), input.size(), packed.data(), packed.size(), length));
        ASSERT_TRUE(InflateWhole(packed.data(), length, unpacked.data(), unpacked.size(), out));
        EXPECT_EQ(std::vector<uint8_t>(unpacked.begin(), unpacked.begin() + static_cast<std::ptrdiff_t>(out)), input);
    }
}

// One corrupt entry costs only its own data. The result is false, yet the good entries and the
// empty senders are still delivered, so callers can use the output after a failure.
TEST_F(SessionMessagesTest, MultiGameDataExpandsEntriesThenEmptySendersAndDropsCorruptData)
{
    MultiGameDataMessage message;
    MultiGameDataMessage::Entry entry;
    entry.senderId = 4;
    std::vector<uint8_t> zeros(50, 0);
    PackGameData(zeros.data(), 50, entry.payload);
    message.entries.PushBack(entry);
    entry.senderId = 5;
    // Flag 1 announces a zlib stream, but DE AD is not a valid zlib header, so unpacking this
    // entry fails.
    entry.payload = Array<uint8_t>({1, 0xDE, 0xAD});
    message.entries.PushBack(entry);
    message.emptySenders = Array<uint8_t>({6, 7});

    NetworkArray<MultiGameDataMessage::MessageData> out;
    EXPECT_FALSE(message.GetMessages(out));
    // Sender 5 is dropped, which leaves one good entry plus two empty senders. The empty ones come
    // after the entries and are marked by their flag, not just by having no data.
    ASSERT_EQ(out.Count(), 3u);
    EXPECT_EQ(out[0].senderId, 4);
    EXPECT_FALSE(out[0].empty);
    EXPECT_EQ(out[0].data.Count(), 50u);
    EXPECT_EQ(out[1].senderId, 6);
    EXPECT_TRUE(out[1].empty);
    EXPECT_TRUE(out[1].data.IsEmpty());
    EXPECT_EQ(out[2].senderId, 7);
}

// On success the destination packet takes the place of the sub-packet and the compressed flag is
// cleared while the others stay. That makes a second call harmless, as it finds nothing to
// inflate.
TEST_F(SessionMessagesTest, PeerMessageInflatesItsSubPacket)
{
    const std::string text = "route check route check route check route check";
    std::vector<uint8_t> packed(200);
    uLongf packedLength = packed.size();
    ASSERT_EQ(compress2(packed.data(), &packedLength, reinterpret_cast<const Bytef*>(text.data()), text.size(), 1),
              Z_OK);
    packed.resize(packedLength);

    PeerMessage message;
    message.SetFlags(PeerMessage::kReliable | PeerMessage::kCompressed);
    message.m_subPacket = PacketOf(packed);
    shared_ptr<Packet> destination = allocator.AllocatePacket();
    ASSERT_TRUE(message.UncompressSubpacket(destination));
    EXPECT_EQ(message.m_subPacket.get(), destination.get());
    EXPECT_EQ(Bytes(*destination), std::vector<uint8_t>(text.begin(), text.end()));
    EXPECT_EQ(message.GetFlags(), PeerMessage::kReliable);

    // Without flag C nothing changes.
    EXPECT_TRUE(message.UncompressSubpacket(allocator.AllocatePacket()));
    EXPECT_EQ(message.m_subPacket.get(), destination.get());

    db::CaptureSink capture;
    message.SetFlags(PeerMessage::kCompressed);
    // 78 01 is a valid zlib header, so the failure comes from the block data: the bits of FF name
    // a block type that does not exist. The message then loses both its sub-packet and the flag,
    // so corrupt bytes can't be taken for plain ones.
    message.m_subPacket = PacketOf(Hex("78 01 FF FF FF"));
    EXPECT_FALSE(message.UncompressSubpacket(allocator.AllocatePacket()));
    EXPECT_FALSE(message.m_subPacket);
    EXPECT_EQ(message.GetFlags(), 0);

    // The sub-packet is still null from the failure above. Null is an error, whereas the empty
    // packet further down is a success with nothing to do.
    message.SetFlags(PeerMessage::kCompressed);
    EXPECT_FALSE(message.UncompressSubpacket(allocator.AllocatePacket()));
    EXPECT_TRUE(Logged(capture, "PeerMessage::UncompressSubpacket - null m_subPacket, bailing"));
    message.SetFlags(PeerMessage::kCompressed);
    message.m_subPacket = allocator.AllocatePacket();
    EXPECT_TRUE(message.UncompressSubpacket(allocator.AllocatePacket()));
    EXPECT_TRUE(Logged(capture, "PeerMessage::UncompressSubpacket - empty m_subPacket, nothing to do"));
    EXPECT_EQ(message.GetFlags(), 0);
}

// The debug text of a compressed message describes the inflated content, so its size and type name
// are those of the plain message.
TEST_F(SessionMessagesTest, PeerDebugTextShowsTheCompressionSaving)
{
    NetworkArray<uint8_t> customData;
    // 200 equal bytes make sure the message shrinks. With the other fields of the layout, 16
    // bytes, the plain message has 216.
    customData.Resize(200, 0x41);
    AddPeerMessage inner;
    inner.customData = customData;
    const std::vector<uint8_t> plain = Encode(inner);
    std::vector<uint8_t> packed(400);
    uLongf packedLength = packed.size();
    ASSERT_EQ(compress2(packed.data(), &packedLength, plain.data(), plain.size(), 1), Z_OK);
    packed.resize(packedLength);

    PeerMessage message;
    message.SetFlags(PeerMessage::kCompressed);
    message.m_subPacket = PacketOf(packed);
    const std::string text = Text(message.GetDebugText());
    char expected[64];
    // C is the saving in percent of the plain size and S the saving in bytes. If 216 bytes shrank
    // to 54, it would read (C75.0% S:162.0).
    std::snprintf(expected, sizeof(expected), "(C%3.1f%% S:%3.1f)",
                  100.0 * (1.0 - double(packedLength) / double(plain.size())), double(plain.size() - packedLength));
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(text.rfind("Peer ----- M#", 0), 0u) << text;
    EXPECT_NE(text.find(expected), std::string::npos) << text;
    EXPECT_NE(text.find("[ PKT SIZE:" + std::to_string(plain.size()) + " Padd "), std::string::npos) << text;
}

// A proxy message carries one copy of the data for several destinations, so only messages with
// identical data can share it. Envelope headers and destinations are matched by position.
TEST_F(SessionMessagesTest, ProxyPayloadIsBuiltAndTakenApartByDestination)
{
    // The number serves as both peer id and message number, so a header handed to the wrong
    // destination is noticed below.
    auto envelope = [&](uint32_t number, const std::vector<uint8_t>& data) {
        ProxyMessage::ProxyInfo info;
        info.peerId = static_cast<uint8_t>(number);
        info.message = NewOnSessionHeap<PeerMessage>();
        info.message->SetFlags(PeerMessage::kReliable);
        info.message->SetMessageNumber(number);
        info.message->m_subPacket = PacketOf(data);
        return info;
    };
    ProxyMessage proxy;
    proxy.sourcePeer = 1;
    ASSERT_TRUE(proxy.AddProxyInfo(envelope(2, {0x0D})));
    ASSERT_TRUE(proxy.AddProxyInfo(envelope(3, {0x0D})));
    db::CaptureSink capture;
    EXPECT_FALSE(proxy.AddProxyInfo(envelope(4, {0x0E})));
    EXPECT_TRUE(Logged(capture, "ProxyMessage::AddProxyInfo dropping PROXY message (data different)"));
    // The refused message added neither a destination nor a header; a half-done add would shift
    // the pairing of the two lists.
    EXPECT_EQ(proxy.destinationPeers.Count(), 2u);
    // One data byte stored once, then two headers of 15 bytes: 31.
    EXPECT_EQ(proxy.payload.Count(), 1u + 2 * 15);
    // The sum is 39: type and source, 2 + 2 for the destinations, 2 + 31 for the payload.
    EXPECT_EQ(proxy.GetSize(), 2u + 2 + 6 + 31 - 2);

    NetworkArray<ProxyMessage::ProxyInfo> infos;
    ASSERT_TRUE(proxy.GetProxyInfos(infos, allocator));
    ASSERT_EQ(infos.Count(), 2u);
    for (uint32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(infos[i].peerId, i + 2);
        EXPECT_EQ(infos[i].message->GetMessageNumber(), i + 2);
        EXPECT_EQ(Bytes(*infos[i].message->m_subPacket), std::vector<uint8_t>{0x0D});
    }
    const std::string text = Text(proxy.GetDebugText());
    EXPECT_EQ(text.rfind("PPrx SrcP#:1 DstP#s:2,3 DataSize:  31[Peer R---- M#00000002", 0), 0u) << text;

    // Four destinations would need 60 bytes of headers, but the payload has 31. It can't be split,
    // so reading the envelopes fails and the debug text lists the destinations without describing
    // any message.
    proxy.destinationPeers.PushBack(9);
    proxy.destinationPeers.PushBack(9);
    infos.Clear();
    EXPECT_FALSE(proxy.GetProxyInfos(infos, allocator));
    EXPECT_TRUE(
        Logged(capture, "ProxyMessage::GetProxyInfos dropping PROXY message (malformed payload) from peerID 1"));
    EXPECT_EQ(Text(proxy.GetDebugText()), "PPrx SrcP#:1 DstP#s:2,3,9,9 DataSize:  31");
}

TEST_F(SessionMessagesTest, DescribePacketStopsAtADepthLimit)
{
    // 0x63 is 99, beyond the known types, so no message can be made for it.
    EXPECT_EQ(Text(DescribePacket(PacketOf(Hex("63")))), "Bad Packet");
    EXPECT_EQ(Text(DescribePacket(PacketOf(Hex("0D")))), "PKT SIZE:1 nudg ");
    // Relay envelopes nested deeper than the limit: shown by size from there on.
    std::vector<uint8_t> bytes = {0x0D};
    // Each round puts a three-byte relay header in front, which gives 9001 bytes. Reading the
    // outer message takes three of them, hence the 8998 below.
    for (int i = 0; i < 3000; ++i) bytes.insert(bytes.begin(), {0x13, 0x00, 0x01});
    LobbyRelayMessage relay;
    ASSERT_TRUE(relay.Read(PacketOf(bytes), allocator));
    const std::string text = Text(relay.GetDebugText());
    EXPECT_EQ(text.rfind("rely SrcP#:1 DstP#:0 Size8998[PKT SIZE:8998 rely", 0), 0u);
    // Each described level adds dozens of characters, so 3000 levels would go far beyond this. The
    // bound shows that the nested description stops early and its recursion stays shallow.
    EXPECT_LT(text.size(), 1000u);
}

TEST_F(SessionMessagesTest, NamesCountersAndDropoutCopies)
{
    EXPECT_STREQ(GetTypeName(0), "inval");
    // Type 14 has a name although the factory has no class for it, so a name does not mean that a
    // type can be created.
    EXPECT_STREQ(GetTypeName(14), "Thdr");
    EXPECT_STREQ(GetTypeName(27), "spob");
    EXPECT_STREQ(GetTypeName(28), "");
    EXPECT_STREQ(GetTypeName(-1), "");

    // The counters are shared by all messages in the process, so what earlier tests wrote and read
    // has to be cleared first.
    ResetMessageCounts();
    NudgeMessage nudge;
    Encode(nudge);
    const std::vector<uint8_t> bytes = Encode(nudge);
    EXPECT_TRUE(nudge.Read(PacketOf(bytes), allocator));
    EXPECT_FALSE(nudge.Read(PacketOf(Hex("0D 00")), allocator)); // counted: the type matched
    EXPECT_FALSE(nudge.Read(PacketOf(Hex("0C")), allocator));    // not counted
    EXPECT_EQ(GetWrittenCount(kNudge), 2u);
    EXPECT_EQ(GetReadCount(kNudge), 2u);
    db::CaptureSink capture;
    LogMessageCounts();
    const std::vector<std::string> lines = capture.Texts();
    // ASSERT is needed because back() on an empty list is undefined.
    ASSERT_FALSE(lines.empty());
    const std::string& line = lines.back();
    EXPECT_NE(line.find("MessageCounts: inval=0/0, seek=0/0, join=0/0, "), std::string::npos) << line;
    EXPECT_NE(line.find(", nudg=2/2, Thdr=0/0, "), std::string::npos) << line;
    EXPECT_NE(line.find(", spob=0/0"), std::string::npos) << line;
    ResetMessageCounts();
    EXPECT_EQ(GetWrittenCount(kNudge), 0u);

    DropoutPeerMessage dropout;
    dropout.reason = 3;
    dropout.reasonText = "lag";
    dropout.peerId = 6;
    shared_ptr<DropoutPeerMessage> copy = DropoutPeerMessage::Copy(dropout);
    ASSERT_TRUE(copy);
    // Comparing the encoded bytes covers the reason, the text and the peer id at once.
    EXPECT_EQ(Encode(*copy), Encode(dropout));
}

namespace {
// Deliberately makes the wrong class for the type it gets registered under, so the test can see
// that the created object's own Read decides.
shared_ptr<Message> MakeNudgeForPing()
{
    return shared_ptr<Message>(NewOnSessionHeap<NudgeMessage>());
}
} // namespace

TEST_F(SessionMessagesTest, TransportClassesRegisterTheirFactories)
{
    EXPECT_FALSE(RegisterMessageFactory(kPeer, &MakeNudgeForPing)); // a class of this library
    EXPECT_FALSE(RegisterMessageFactory(kInvalid, &MakeNudgeForPing));
    EXPECT_FALSE(RegisterMessageFactory(kTypeCount, &MakeNudgeForPing));
    ASSERT_TRUE(RegisterMessageFactory(kPing, &MakeNudgeForPing));
    // The registered class reads the packet: a nudge refuses the ping's type.
    EXPECT_FALSE(CreateFromPacket(PacketOf(Hex("11")), allocator));
    // A null factory is accepted and takes the registration back; without this the nudge would
    // stay in place for later tests in the same process.
    ASSERT_TRUE(RegisterMessageFactory(kPing, nullptr));
}
