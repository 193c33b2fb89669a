// The log-on token calls' replies as the service sends them. A reply
// either reads, and then an accepted issue reply holds a plain token no
// longer than the bound, or it does not; the stream is never read past its
// end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "corvex/internal/core/LoginTokenJobs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 100000) return 0;
    const bool issue = (data[0] & 1) != 0;
    const char* text = reinterpret_cast<const char*>(data + 1);
    const auto length = static_cast<uint32_t>(size - 1);
    Corvex::JsonStream::ReadStream stream(text, length, true);
    Corvex::LoginTokenReply reply;
    const bool read =
        issue ? Corvex::ReadIssueLoginTokenReply(stream, reply) : Corvex::ReadRevokeLoginTokenReply(stream, reply);
    if (stream.GetPosition() > stream.GetSize()) std::abort();
    if (issue && read && reply.result == 0) {
        if (reply.token.Length() == 0 || reply.token.Length() > Corvex::kMaxLoginTokenLength) std::abort();
        for (uint32_t i = 0; i < reply.token.Length(); ++i) {
            const char c = reply.token.c_str()[i];
            if (c == '\n' || c == '\r' || c == '/' || c == '\0') std::abort();
        }
    }
    if (!read && reply.token.Length() != 0) std::abort();
    return 0;
}
