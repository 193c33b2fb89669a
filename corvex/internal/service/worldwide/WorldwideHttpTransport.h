#pragma once
// How the login service's requests reach the wire: a transport makes the
// request job for one call or one long poll, and keeps the cookie store the
// replies fill. The default transport is libcurl through the runtime's
// HttpContext (two multi handles: 0 the long poll, on the long-poll thread;
// 1 the calls, on the main thread). Tests give the login service a scripted
// transport instead.
//
// Every request the login service makes is a POST with its parameters in
// the form body: session IDs, passwords and tickets never appear in a URL.
#include <cstdint>

#include "corvex/internal/core/AsyncJob.h"
#include "corvex/internal/core/HttpContext.h"
#include "corvex/internal/core/HttpRequestAsync.h"
#include "corvex/internal/core/NetworkArray.h"
#include "corvex/internal/core/OwningPtr.h"
#include "corvex/internal/core/String.h"
#include "corvex/internal/core/UrlBuilder.h"

namespace Corvex {

struct NetworkSettings;

class WorldwideHttpTransport {
public:
    static constexpr int32_t kLongPollHandle = HttpContext::kLongPollHandle;
    static constexpr int32_t kCallHandle = HttpContext::kServerCallHandle;

    virtual ~WorldwideHttpTransport() = default;
    // A job that sends `text` to `address` ("scheme://host:port") on the
    // handle and fills `response` (which outlives the job) when it ends;
    // empty when no request can be made. The job runs on the handle's
    // thread and stops touching `response` once it is deleted.
    virtual OwningPtr<AsyncJob> CreateRequest(int32_t handle, const char* address, const HttpRequestText& text,
                                              HttpResponse* response, uint32_t timeoutMs) = 0;
    // The cookies the replies set, sent with later requests.
    virtual NetworkArray<basic_string<char>>& GetCookies() = 0;
};

// The request text of a web call: always a POST of the builder's path and
// encoded parameters.
HttpRequestText MakePostText(HttpURLBuilder& builder);

// libcurl through an HttpContext that trusts the settings block's
// certificates; plain http only when `allowPlainHttp` (a loopback
// development address). Without a configured service (`configured` false:
// neither an address nor a domain was given, so the address names the
// built-in placeholder domain) it makes no request at all: nothing leaves
// the machine and the web libraries are never loaded; it says so once.
class CurlHttpTransport final : public WorldwideHttpTransport {
public:
    CurlHttpTransport(const NetworkSettings& settings, bool allowPlainHttp, bool configured = true);
    OwningPtr<AsyncJob> CreateRequest(int32_t handle, const char* address, const HttpRequestText& text,
                                      HttpResponse* response, uint32_t timeoutMs) override;
    NetworkArray<basic_string<char>>& GetCookies() override { return m_context.GetCookies(); }

private:
    HttpContext m_context;
    bool m_configured;
    bool m_toldUnconfigured = false;
};

} // namespace Corvex
