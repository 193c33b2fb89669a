// Mod messages as they arrive from peers, queued and collected. The input is
// a run of steps: 0x00, u16 length, that many bytes of a game message (a mod
// message is queued); any other byte, then one byte: a receive for that
// recipient id. Every queued message is taken once, dropped by a receive for
// another recipient (the messages ahead of the one taken, or all of them when
// none is for it), or stays queued.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "Engine/Debug/Debug.h"
#include "Src/GameObj/GameNetMessage.h"
#include "Src/GameObj/ModMessage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool fatalThrows = (db::SetFatalThrows(true), true);
    (void)fatalThrows;
    ModMessage channel;
    size_t queued = 0;
    size_t taken = 0;
    size_t dropped = 0;
    size_t at = 0;
    while (at < size) {
        const uint8_t step = data[at++];
        if (step == 0) {
            if (size - at < 2) break;
            const size_t length = std::min<size_t>(data[at] | (size_t{data[at + 1]} << 8), size - at - 2);
            at += 2;
            std::unique_ptr<GameNetMessage> message = GameNetMessage::StreamMessageIn(data + at, length);
            at += length;
            if (!message || message->GetType() != GameMsgMod::kType) continue;
            const auto& mod = static_cast<const GameMsgMod&>(*message);
            if (channel.AddReceived(1, mod.GetID(), mod.GetValues(), mod.GetPayload())) ++queued;
        } else {
            if (at >= size) break;
            std::vector<uint8_t> payload;
            uint32_t from = 0;
            const size_t before = channel.GetQueuedCount();
            const bool took = channel.Receive(data[at++], payload, from);
            const size_t after = channel.GetQueuedCount();
            if (after > before || (took && after == before)) std::abort();
            if (took) {
                if (payload.empty() || payload.size() > ModMessage::kMaxPayload) std::abort();
                ++taken;
            } else if (!payload.empty() || from != 0 || after != 0) {
                std::abort();
            }
            dropped += before - after - (took ? 1 : 0);
        }
    }
    if (taken + dropped + channel.GetQueuedCount() != queued) std::abort();
    return 0;
}
