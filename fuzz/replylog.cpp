// A reply or failure body as a web job logs it. The first byte gives the
// length of a password that the call sent (the next bytes), the rest is the
// body, which the service may have filled with that password, its form
// spelling or "name=value" echoes. Whatever the body, the logged text stays
// within its bound, holds no control character and never shows the
// password, not even when line breaks inside the body split it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "corvex/internal/core/String.h"
#include "corvex/internal/core/UrlBuilder.h"
#include "corvex/internal/core/WorldwideAsyncJob.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > 65536) return 0;
    const size_t secretLength = data[0] % 32 < size - 1 ? data[0] % 32 : size - 1;
    const std::string secret(reinterpret_cast<const char*>(data + 1), secretLength);
    const std::string body(reinterpret_cast<const char*>(data + 1 + secretLength), size - 1 - secretLength);

    Corvex::HttpURLBuilder request;
    request.SetPath("/game/advertisement/join");
    request.SetParam("password", Corvex::NarrowString(secret.c_str(), static_cast<uint32_t>(secret.size())));
    const Corvex::NarrowString text(body.c_str(), static_cast<uint32_t>(body.size()));
    constexpr uint32_t kLimit = Corvex::WorldwideAsyncJob::kLoggedFailureChars;
    const Corvex::NarrowString shown = Corvex::LoggableCallText(text, 0, kLimit, false, request);
    const std::string out(shown.c_str(), shown.Length());
    if (out.size() > kLimit) std::abort();
    for (const char c : out) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) std::abort();
    }
    bool checkable = false;
    for (const char c : secret) {
        checkable = checkable || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    }
    // A password with a control character never shows whole (the bounding
    // drops those), and one with a "*" could be made of the "***" that
    // replaces it.
    for (const char c : secret) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f || c == '*') checkable = false;
    }
    if (checkable && out.find(secret) != std::string::npos) std::abort();
    return 0;
}
