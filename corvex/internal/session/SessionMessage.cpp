/*
 * Turns a received packet into a message object, renders packets as log text, and keeps per-type
 * counts of messages written and read. The first byte of a packet picks a factory, from the fixed
 * switch or else from the table filled at run time; the object it makes then decodes the packet
 * itself. Describing a packet takes the same path and asks the decoded message for its debug text,
 * which may describe an embedded packet in turn. The factory table and the counters are
 * process-wide atomics, while the nesting depth is kept per thread.
 */
#include "corvex/internal/session/SessionMessage.h"

#include <array>
#include <cstdarg>

#include "Engine/Win/Format.h"
#include "corvex/internal/core/NetworkLog.h"
#include "corvex/internal/session/SessionMessages.h"

namespace Corvex {
namespace SessionMessage {

namespace {

// Indexed by type code, so the order must follow MessageType: entry 15 is "Peer" because kPeer is
// 15. A code added without a name here would leave a null pointer for GetTypeName to return.
constexpr const char* kTypeNames[kTypeCount] = {
    "inval", "seek", "join", "ichk", "sk_r", "deny", "Padd", "Pdel", "drop", "data", "mdat", "voip", "rchk", "nudg",
    "Thdr",  "Peer", "PPrx", "ping", "Pfrg", "rely", "lb_p", "lb_c", "cast", "cdat", "sorq", "sorp", "acto", "spob",
};

std::array<std::atomic<uint32_t>, kTypeCount> g_writtenCounts{};
std::array<std::atomic<uint32_t>, kTypeCount> g_readCounts{};
// A null entry means that no factory is registered, and CreateFromPacket then treats the code as
// unknown.
std::array<std::atomic<MessageFactory>, kTypeCount> g_registeredFactories{};

// Gives every class a maker with the plain signature of MessageFactory. When the heap refuses the
// object the empty handle passes through, and CreateFromPacket reports a failed creation.
template <typename T>
shared_ptr<Message> Make()
{
    return shared_ptr<Message>(NewOnSessionHeap<T>());
}

// The classes of this library, by code; null where the transport's own
// classes register theirs.
MessageFactory BuiltInFactory(int32_t code)
{
    switch (code) {
    case kRequestJoin: return &Make<RequestJoinMessage>;
    case kIntegrityCheck: return &Make<IntegrityCheckMessage>;
    case kRequestJoinDenied: return &Make<RequestJoinDeniedMessage>;
    case kAddPeer: return &Make<AddPeerMessage>;
    case kRemovePeer: return &Make<RemovePeerMessage>;
    case kDropoutPeer: return &Make<DropoutPeerMessage>;
    case kGameData: return &Make<GameDataMessage>;
    case kMultiGameData: return &Make<MultiGameDataMessage>;
    case kGameVoice: return &Make<GameVoiceMessage>;
    case kRouteCheck: return &Make<RouteCheckMessage>;
    case kNudge: return &Make<NudgeMessage>;
    case kPeer: return &Make<PeerMessage>;
    case kProxy: return &Make<ProxyMessage>;
    case kLobbyRelay: return &Make<LobbyRelayMessage>;
    case kGameDataAndChecksum: return &Make<GameDataAndChecksumMessage>;
    case kStartObserveRequest: return &Make<StartObserveRequestMessage>;
    case kStartObserveResponse: return &Make<StartObserveResponseMessage>;
    case kActivateObserver: return &Make<ActivateObserverMessage>;
    case kStopObserve: return &Make<StopObserveMessage>;
    default: return nullptr;
    }
}

// How deep DescribePacket is nested on this thread.
thread_local int32_t t_describeDepth = 0;

} // namespace

void AppendDebugFormat(basic_string<char>& text, const char* format, ...)
{
    char piece[1024];
    va_list args;
    va_start(args, format);
    const int length = Win::VSNPrintf(piece, sizeof(piece), format, args);
    va_end(args);
    // The length may exceed the buffer: 1500 is clamped to 1023, so Append never reads past the
    // piece. Zero or a negative result appends nothing.
    if (length > 0) {
        text.Append(piece, static_cast<uint32_t>(length < int(sizeof(piece)) ? length : int(sizeof(piece)) - 1));
    }
}

// Overrides call this first to restart the text, then append their details to the same member. The
// returned reference therefore changes with the next call and lasts only as long as the message.
const basic_string<char>& Message::GetDebugText()
{
    m_debugText.Clear();
    m_debugText += GetTypeName(type);
    m_debugText += " ";
    return m_debugText;
}

const char* GetTypeName(int32_t code)
{
    return code >= 0 && code < kTypeCount ? kTypeNames[code] : "";
}

bool RegisterMessageFactory(int32_t code, MessageFactory factory)
{
    if (code <= kInvalid || code >= kTypeCount || BuiltInFactory(code) != nullptr) {
        return false;
    }
    // The release store pairs with the acquire load in CreateFromPacket, so a thread that sees the
    // factory also sees what was set up before it was registered. Registering a code again
    // replaces its factory.
    g_registeredFactories[code].store(factory, std::memory_order_release);
    return true;
}

shared_ptr<Message> CreateFromPacket(const shared_ptr<Packet>& packet, PacketAllocator& allocator)
{
    if (!packet || packet->IsEmpty()) {
        NetworkLog("Invalid Packet type passed in to create message, messageType was: %d", -1);
        return shared_ptr<Message>();
    }
    // The byte gives 0 to 255, so only the upper bound matters before the table is indexed; 200,
    // for example, ends as an unknown code.
    const int32_t code = *packet->GetData(0);
    MessageFactory factory = code < kTypeCount ? BuiltInFactory(code) : nullptr;
    if (factory == nullptr && code > kInvalid && code < kTypeCount) {
        factory = g_registeredFactories[code].load(std::memory_order_acquire);
    }
    if (factory == nullptr) {
        NetworkLog("Invalid Packet type passed in to create message, messageType was: %d", code);
        return shared_ptr<Message>();
    }
    shared_ptr<Message> message = factory();
    // A message that fails partway through Read is dropped here, so callers never receive
    // half-filled fields.
    if (!message || !message->Read(packet, allocator)) {
        NetworkLog("Fail creating message from packet, messageType was: %d", code);
        return shared_ptr<Message>();
    }
    return message;
}

basic_string<char> DescribePacket(const shared_ptr<Packet>& packet)
{
    basic_string<char> text;
    if (!packet) {
        text = "Bad Packet";
        return text;
    }
    // Tested before the increment: depths 0 to 7 are decoded, and a ninth nested packet shows only
    // its size.
    if (t_describeDepth >= kMaxDescribeDepth) {
        AppendDebugFormat(text, "PKT SIZE:%u ", unsigned(packet->GetSize()));
        return text;
    }
    ++t_describeDepth;
    DefaultPacketAllocator allocator;
    // This runs the message's Read, so describing a packet of a built-in class also raises its
    // read counter.
    shared_ptr<Message> message = CreateFromPacket(packet, allocator);
    if (!message) {
        text = "Bad Packet";
    } else {
        AppendDebugFormat(text, "PKT SIZE:%u ", unsigned(packet->GetSize()));
        text += message->GetDebugText();
    }
    // Must be reached on every path after the increment; a return added in between would leave
    // this thread's depth too high for good.
    --t_describeDepth;
    return text;
}

uint32_t GetWrittenCount(int32_t code)
{
    return code >= 0 && code < kTypeCount ? g_writtenCounts[code].load(std::memory_order_relaxed) : 0;
}

uint32_t GetReadCount(int32_t code)
{
    return code >= 0 && code < kTypeCount ? g_readCounts[code].load(std::memory_order_relaxed) : 0;
}

void CountWritten(int32_t code)
{
    if (code >= 0 && code < kTypeCount) g_writtenCounts[code].fetch_add(1, std::memory_order_relaxed);
}

void CountRead(int32_t code)
{
    if (code >= 0 && code < kTypeCount) g_readCounts[code].fetch_add(1, std::memory_order_relaxed);
}

// The counters are loaded one by one, so messages counted meanwhile may show in some figures and
// not in others.
void LogMessageCounts()
{
    basic_string<char> line("MessageCounts: ");
    for (int32_t code = 0; code < kTypeCount; ++code) {
        if (code > 0) line += ", ";
        const char* name = GetTypeName(code);
        if (*name != '\0') {
            AppendDebugFormat(line, "%s=%u/%u", name, GetWrittenCount(code), GetReadCount(code));
        } else {
            AppendDebugFormat(line, "type%u=%u/%u", unsigned(code), GetWrittenCount(code), GetReadCount(code));
        }
    }
    NetworkLog("%s", line.c_str());
}

void ResetMessageCounts()
{
    for (int32_t code = 0; code < kTypeCount; ++code) {
        g_writtenCounts[code].store(0, std::memory_order_relaxed);
        g_readCounts[code].store(0, std::memory_order_relaxed);
    }
}

} // namespace SessionMessage
} // namespace Corvex
