// The relay server's reader of client streams: the frame reader and every
// frame rule of the hub (hellos, resumes, game data, relayed packets,
// pings), across four connections of the same sessions.
//
// Input: a series of items, each u8 op | u16 length | length bytes. The low
// two bits of op pick connection 1 to 4, which receives the bytes; bit 2
// first closes and reopens it (its slot waits for a resume, or is
// forgotten if it proved nothing); bit 3 first moves the clock past the
// resume window (and the hello deadline); bit 4 first closes and reopens
// the oldest connection without a place, as the server does to make room;
// bit 5 makes the close of bit 2 one its client made (its place is
// announced to the others).
// The place caps are small, so new places take over waiting ones. Nothing
// may crash, every frame the hub sends must be one whole, well-formed
// frame, and the places never pass their cap.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "tools/RelayServer/RelayHub.h"

namespace {

class CheckingOutput final : public BattleServer::RelayHub::Output {
public:
    void Deliver(BattleServer::ConnectionId, const uint8_t* bytes, size_t length) override
    {
        if (length < 3 || (size_t(bytes[0]) | (size_t(bytes[1]) << 8)) != length - 2) std::abort();
    }
    void Close(BattleServer::ConnectionId) override {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CheckingOutput output;
    BattleServer::RelayHub::Limits limits;
    limits.historyMessages = 16;
    limits.slotsPerSession = 3;
    limits.slots = 3;
    BattleServer::RelayHub hub(output, limits);
    uint32_t now = 0;
    for (BattleServer::ConnectionId id = 1; id <= 4; ++id) hub.Open(id, now);
    size_t offset = 0;
    while (size - offset >= 3) {
        const uint8_t op = data[offset];
        const uint32_t length = uint32_t(data[offset + 1]) | (uint32_t(data[offset + 2]) << 8);
        offset += 3;
        if (length > size - offset) break;
        const BattleServer::ConnectionId id = (op & 3) + 1;
        if (op & 8) {
            now += limits.resumeWindowMS;
            hub.Tick(now);
        }
        if (op & 4) {
            hub.Closed(id, now,
                       (op & 32) ? BattleServer::RelayHub::Ending::kByClient
                                 : BattleServer::RelayHub::Ending::kByServer);
            hub.Open(id, now);
        }
        if (op & 16) {
            if (const BattleServer::ConnectionId oldest = hub.OldestWithoutPlace(now)) {
                hub.Closed(oldest, now);
                hub.Open(oldest, now);
            }
        }
        // A connection the hub closed (a resume elsewhere, the hello
        // deadline) or dropped comes back as a new one.
        if (!hub.Receive(id, data + offset, length, now)) hub.Open(id, now);
        if (hub.PlaceCount() > limits.slots) std::abort();
        offset += length;
        now += 10;
    }
    return 0;
}
