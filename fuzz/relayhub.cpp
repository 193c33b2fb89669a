// The relay server's reader of client streams: the frame reader and every
// frame rule of the hub (hellos, resumes, game data, relayed packets,
// pings), across four connections of the same sessions.
//
// Input: a series of items, each u8 op | u16 length | length bytes. The low
// two bits of op pick connection 1 to 4, which receives the bytes; bit 2
// first closes and reopens it (its slot waits for a resume); bit 3 first
// moves the clock past the resume window. Nothing may crash, and every
// frame the hub sends must be one whole, well-formed frame.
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
    BattleServer::RelayHub hub(output, limits);
    for (BattleServer::ConnectionId id = 1; id <= 4; ++id) hub.Open(id);
    uint32_t now = 0;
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
            hub.Closed(id, now);
            hub.Open(id);
        }
        if (!hub.Receive(id, data + offset, length, now)) hub.Open(id);
        offset += length;
        now += 10;
    }
    return 0;
}
