// A notification an operator or a test writes by hand for the online
// service ("notifyraw <profile> <name> <body>"): the input is the name, a
// blank, then the body. Whatever it holds, the checks must not read past
// it, and a body they take must be what the client can frame: within its
// bound, the literal null or an array, its brackets (outside strings)
// balanced and never deeper than the bound.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tools/OnlineService/NotificationQueues.h"

// Its own namespace: the replay program compiles harnesses in batches.
namespace notificationbody_fuzz {

// Brackets and braces outside strings, counted without the checker's
// rules: false when they do not balance or nest too deep.
bool Balanced(std::string_view body)
{
    size_t depth = 0;
    bool inString = false;
    for (size_t i = 0; i < body.size(); ++i) {
        const char c = body[i];
        if (inString) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > OnlineService::kMaxRawNotificationDepth) return false;
        } else if (c == ']' || c == '}') {
            if (depth == 0) return false;
            --depth;
        }
    }
    return depth == 0 && !inString;
}

} // namespace notificationbody_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 2 * OnlineService::kMaxRawNotificationBodyBytes) return 0;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t blank = input.find(' ');
    const std::string name = input.substr(0, blank);
    const std::string body = blank == std::string::npos ? std::string() : input.substr(blank + 1);
    if (OnlineService::IsNotificationName(name) && (name.empty() || name.size() > 64)) std::abort();
    std::string reason;
    if (!OnlineService::IsNotificationBody(body, reason)) {
        if (reason.empty()) std::abort(); // a refusal always says why
        return 0;
    }
    if (body.size() > OnlineService::kMaxRawNotificationBodyBytes || !notificationbody_fuzz::Balanced(body))
        std::abort();
    const size_t first = body.find_first_not_of(" \t\r\n");
    if (first == std::string::npos || (body[first] != '[' && body[first] != 'n')) std::abort();
    return 0;
}
