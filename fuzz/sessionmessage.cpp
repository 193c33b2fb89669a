// Session messages as they arrive from other machines: the factory reads
// any datagram. Whatever it accepts must describe itself, unpack its game
// data and proxy destinations, and write back to exactly the bytes it was
// read from; nothing may read past the packet or leak session memory.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "corvex/internal/core/NetworkMemoryPool.h"
#include "corvex/internal/session/SessionMessages.h"

using namespace Corvex;
using namespace Corvex::SessionMessage;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool heapReady = [] {
        SetSessionMemoryAccessor(OwningPtr<MemoryAccessor>(new StandardMemoryAccessor));
        return true;
    }();
    (void)heapReady;
    if (size > Packet::kMaxSize) return 0;
    const int32_t blocksBefore = GetSessionAllocationCount();
    {
        DefaultPacketAllocator allocator;
        shared_ptr<Packet> packet = allocator.AllocatePacket();
        if (!packet || !packet->Write(0, data, static_cast<uint32_t>(size))) return 0;
        shared_ptr<Message> message = CreateFromPacket(packet, allocator);
        if (message) {
            if (message->GetSize() != size) std::abort();
            shared_ptr<Packet> again = allocator.AllocatePacket();
            if (!message->Write(again) || again->GetSize() != size ||
                (size > 0 && std::memcmp(again->GetData(0), data, size) != 0)) {
                std::abort();
            }
            switch (message->type) {
            case kGameData: {
                NetworkArray<uint8_t> unpacked;
                UnpackGameData(static_cast<GameDataMessage*>(message.get())->payload, unpacked);
                break;
            }
            case kMultiGameData: {
                NetworkArray<MultiGameDataMessage::MessageData> out;
                static_cast<MultiGameDataMessage*>(message.get())->GetMessages(out);
                break;
            }
            case kProxy: {
                NetworkArray<ProxyMessage::ProxyInfo> infos;
                static_cast<ProxyMessage*>(message.get())->GetProxyInfos(infos, allocator);
                break;
            }
            default: break;
            }
            // Last: a peer envelope's text inflates its sub-packet in place.
            message->GetDebugText();
        }
        DescribePacket(packet);
    }
    if (GetSessionAllocationCount() != blocksBefore) std::abort();
    return 0;
}
