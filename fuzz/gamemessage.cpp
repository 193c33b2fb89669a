// Game network messages as they arrive from a peer; whatever reads back is
// written out again, which must succeed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Engine/Debug/Debug.h"
#include "Engine/File/ByteStream.h"
#include "Src/GameObj/GameNetMessage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool fatalThrows = (db::SetFatalThrows(true), true);
    (void)fatalThrows;
    try {
        const std::unique_ptr<GameNetMessage> message = GameNetMessage::StreamMessageIn(data, size);
        if (!message) return 0;
        // A message read back fits in the bytes it came from, plus slack
        // for fields the writer pads.
        std::vector<uint8_t> out(size + 4096);
        if (!GameNetMessage::StreamMessageOut(*message, out)) std::abort();
    } catch (const ByteStream::Exception&) {}
    return 0;
}
