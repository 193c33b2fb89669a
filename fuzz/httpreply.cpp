// A web reply as the server sends it: header lines, a blank line, then a
// body of "name: value" lines. The header lines go in as the transfer hands
// them over, the body is parsed for its lines and cookies. Cookies may come
// only from the reply's own Set-Cookie headers, each cut at its ';'; the
// reply headers stay first and unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "corvex/internal/core/HttpRequestAsync.h"
#include "corvex/internal/core/String.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 65536) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const size_t split = text.find("\r\n\r\n");
    const std::string head = split == std::string::npos ? std::string() : text.substr(0, split);
    const std::string body = split == std::string::npos ? text : text.substr(split + 4);

    Corvex::HttpResponse response;
    std::vector<std::string> setCookies;
    size_t at = 0;
    while (at < head.size()) {
        size_t end = head.find("\r\n", at);
        if (end == std::string::npos) end = head.size();
        const std::string line = head.substr(at, end - at);
        at = end + 2;
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        size_t valueAt = colon + 1;
        while (valueAt < line.size() && line[valueAt] == ' ') ++valueAt;
        const std::string name = line.substr(0, colon);
        const std::string value = line.substr(valueAt);
        if (!response.AppendReplyHeader(name.data(), uint32_t(name.size()), value.data(), uint32_t(value.size()))) {
            return 0;
        }
        if (name == "Set-Cookie") setCookies.push_back(value.substr(0, value.find(';')));
    }
    const uint32_t replyHeaders = response.GetReplyHeaderCount();
    response.AppendBody(body.data(), uint32_t(body.size()));

    NetworkArray<Corvex::NarrowString> cookies;
    cookies.PushBack(Corvex::NarrowString("kept=1"));
    response.ParseHeaderLines(cookies);
    (void)response.GetFailureCode();
    Corvex::NarrowString found;
    (void)response.GetHeader("Set-Cookie", found);

    if (response.GetReplyHeaderCount() != replyHeaders || response.Headers().Count() < replyHeaders) std::abort();
    std::vector<std::string> got;
    for (const Corvex::NarrowString& cookie : cookies) got.emplace_back(cookie.Data(), cookie.Length());
    const std::vector<std::string> expected = setCookies.empty() ? std::vector<std::string>{"kept=1"} : setCookies;
    if (got != expected) std::abort();
    return 0;
}
