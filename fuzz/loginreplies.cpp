// What the online service sends the login service: the login and
// select-profile replies (read with the reply convention of every web call)
// and the long poll's "<sequence>,<messages>" bodies (split, and the
// message array split into its elements). Whatever the readers accept they
// must accept without reading past the end; the element spans must lie
// inside the text.
//
// Input: one selector byte (0 login reply, 1 select-profile reply, 2 long
// poll body), then the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "corvex/internal/core/JsonStream.h"
#include "corvex/internal/core/String.h"
#include "corvex/internal/service/worldwide/WorldwideLoginJobs.h"
#include "corvex/internal/service/worldwide/WorldwideNotifier.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const uint8_t selector = data[0];
    const char* text = reinterpret_cast<const char*>(data + 1);
    const uint32_t length = static_cast<uint32_t>(size - 1);
    switch (selector % 3) {
    case 0: {
        Corvex::JsonStream::ReadStream stream(text, length, true);
        Corvex::LoginReply reply;
        reply.ReadJson(stream);
        if (stream.GetPosition() > length) std::abort();
        break;
    }
    case 1: {
        Corvex::JsonStream::ReadStream stream(text, length, true);
        Corvex::SelectProfileReply reply;
        reply.ReadJson(stream);
        if (stream.GetPosition() > length) std::abort();
        break;
    }
    default: {
        const Corvex::NarrowString body(text, length);
        int32_t sequence = 0;
        Corvex::NarrowString messages;
        Corvex::SplitLongPollReply(body, sequence, messages);
        std::vector<Corvex::JsonElementSpan> elements;
        if (Corvex::SplitJsonArray(messages, elements)) {
            for (const Corvex::JsonElementSpan& e : elements) {
                if (e.start > messages.Length() || e.length > messages.Length() - e.start) std::abort();
            }
        }
        Corvex::NarrowString envelopes;
        if (Corvex::SplitNotificationBatch(messages, envelopes, elements)) {
            for (const Corvex::JsonElementSpan& e : elements) {
                if (e.start > envelopes.Length() || e.length > envelopes.Length() - e.start) std::abort();
            }
        }
        break;
    }
    }
    return 0;
}
