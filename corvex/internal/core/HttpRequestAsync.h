#pragma once
// One web request of the online client: a job that builds a libcurl easy
// handle, adds it to one of the HTTP context's multi handles and pumps the
// transfer one non-blocking step per Run until it completes. The status and
// body land in the caller's HttpResponse, which outlives the request.
//
// The address is "[scheme://]host[:port]". The scheme decides TLS, whatever
// the port: "https://" (the default when none is given, port 443 unless one
// is named) or "http://" (port 80), which is refused unless the context's
// developer settings allow plain http. Every request sends the form content
// type and "no-cache"/"no-store"; a POST carries its parameters as the form
// body, a GET in the path's query. Redirects are not followed: a 3xx reaches
// the caller as it is.
//
// A request runs on the thread that owns its multi handle. Construction and
// destruction register it in a process-wide list of live requests, which
// any thread may read.
#include <cstdint>

#include "corvex/internal/core/AsyncJob.h"
#include "corvex/internal/core/NetworkArray.h"
#include "corvex/internal/core/NetworkMemoryPool.h"
#include "corvex/internal/core/OwningPtr.h"
#include "corvex/internal/core/String.h"

using CURL = void;
using CURLM = void;
struct curl_slist;

namespace Corvex {

class HttpContext;

struct HttpHeader {
    basic_string<char> name;
    basic_string<char> value;
};

// The outcome of one request, owned by the caller.
class HttpResponse : public NetworkMemoryPool {
public:
    // Before completion.
    static constexpr int32_t kStatusPending = -50;
    // The transfer took longer than its time-out.
    static constexpr int32_t kStatusTimedOut = -49;
    // The TLS handshake failed: the certificate was refused (untrusted,
    // expired, not yet valid, another host's) or TLS could not be set up.
    static constexpr int32_t kStatusTlsFailure = -48;
    // A plain http address without the developer setting that allows it.
    static constexpr int32_t kStatusPlainHttpRefused = -47;
    // Any other transfer failure (name look-up, connection, lost reply).
    static constexpr int32_t kStatusUnavailable = 503;

    HttpResponse() = default;

    // Empties the body and the headers; status pending, not parsed.
    void Reset();
    // Parses the body as "name: value" lines separated by "\r\n" and
    // appends them to the headers. Each non-empty line must split at ":"
    // into exactly two parts, else the result is false and the line is
    // skipped. Then, when the reply's own headers hold "Set-Cookie" values,
    // they replace `cookies` (each cut at its first ';'); body lines never
    // set cookies.
    bool ParseHeaderLines(NetworkArray<basic_string<char>>& cookies);
    void GetBody(basic_string<char>& out) const;
    // The value of the first header with exactly this name.
    bool GetHeader(const char* name, basic_string<char>& out) const;
    // The "Failure-Code" header as a decimal number; 0 when it is absent or
    // does not start with one.
    int32_t GetFailureCode() const;

    // The most body bytes taken (0: no bound, the default); a reply that
    // grows past it fails its transfer. Kept across Reset.
    void SetBodyLimit(uint32_t bytes) { m_bodyLimit = bytes; }
    uint32_t GetBodyLimit() const { return m_bodyLimit; }

    // Called by the request as the transfer proceeds.
    bool AppendBody(const char* bytes, uint32_t length);
    bool AppendReplyHeader(const char* name, uint32_t nameLength, const char* value, uint32_t valueLength);
    void SetStatus(int32_t status) { m_status = status; }

    basic_string<char>& UserText() { return m_userText; }
    int32_t GetStatus() const { return m_status; }
    bool IsParsed() const { return m_parsed; }
    const basic_string<char>& Body() const { return m_body; }
    // The reply's headers in the order received, then the parsed body lines.
    const NetworkArray<HttpHeader>& Headers() const { return m_headers; }
    // How many of Headers() came with the reply itself.
    uint32_t GetReplyHeaderCount() const { return m_replyHeaderCount; }

private:
    basic_string<char> m_userText; // the caller's own use
    int32_t m_status = kStatusPending;
    bool m_parsed = false;
    basic_string<char> m_body; // bytes as received (may hold zeros)
    NetworkArray<HttpHeader> m_headers;
    uint32_t m_replyHeaderCount = 0;
    uint32_t m_bodyLimit = 0;
};

// What a request sends, as the URL builder composes it: for a POST the bare
// path and the form body, for a GET the path with its query and no body.
struct HttpRequestText {
    bool post = false;
    basic_string<char> path;
    basic_string<char> body;

    // From anything with the URL builder's Build (true for POST),
    // GetRequestPath and GetParameterText.
    template <typename Builder>
    static HttpRequestText From(Builder& builder)
    {
        HttpRequestText text;
        text.post = builder.Build();
        text.path = builder.GetRequestPath();
        if (text.post) {
            text.body = builder.GetParameterText();
        }
        return text;
    }
};

class HttpRequestAsync : public AsyncJob {
public:
    enum State : int32_t {
        kNotStarted = 0,
        kTransferring = 1,
        kCompleted = 2, // with an HTTP status
        kTransferFailed = 3,
    };

    // `context` (whose `multi` handle this is) and `response` (not null)
    // belong to the caller; the response must outlive the request. A
    // context that goes first detaches its requests (DetachContext).
    HttpRequestAsync(HttpContext* context, CURLM* multi, const char* address, const HttpRequestText& text,
                     HttpResponse* response, uint32_t timeoutMs);
    ~HttpRequestAsync() override;

    // State 0 sets the transfer up, state 1 pumps it; false once completed.
    bool Run() override;

    const basic_string<char>& GetHost() const { return m_host; }
    int32_t GetPort() const { return m_port; }
    bool IsSecure() const { return m_secure; }
    const basic_string<char>& GetPath() const { return m_path; }
    const basic_string<char>& GetBody() const { return m_body; }
    const basic_string<char>& GetMethod() const { return m_method; }
    uint32_t GetTimeoutMs() const { return m_timeoutMs; }
    int32_t GetState() const { return m_state; }
    // The full URL: scheme, host, ":", port, path.
    basic_string<char> GetUrl() const;

    // How many requests exist in the process.
    static uint32_t GetLiveRequestCount();
    // Called by a context that goes while requests made through it still
    // exist: they let go of its multi handle (a transfer under way fails
    // as unavailable) and can no longer start.
    static void DetachContext(const HttpContext* context);

private:
    bool SetUp();
    void Complete(int32_t curlCode);
    static size_t ReceiveBody(char* bytes, size_t size, size_t count, void* request);
    static size_t ReceiveHeader(char* bytes, size_t size, size_t count, void* request);

    basic_string<char> m_host;
    int32_t m_port = 80;
    bool m_secure = true;
    basic_string<char> m_path;
    basic_string<char> m_body;
    basic_string<char> m_method;
    uint32_t m_timeoutMs;
    CURLM* m_multi;
    curl_slist* m_headerList = nullptr;
    CURL* m_easy = nullptr;
    HttpContext* m_context;
    int32_t m_state = kNotStarted;
    HttpResponse* m_response;
    bool m_bodyLost = false;
};

// Makes a request on the context's multi handle of `index` (0 long poll,
// 1 server calls) into `out`; false, and `out` empty, when the context has
// no such handle or the request could not be allocated.
bool CreateRequest(HttpContext* context, OwningPtr<HttpRequestAsync>& out, int32_t index, const char* address,
                   const HttpRequestText& text, HttpResponse* response, uint32_t timeoutMs);

template <typename Builder>
requires requires(Builder& builder)
{
    builder.Build();
}
bool CreateRequest(HttpContext* context, OwningPtr<HttpRequestAsync>& out, int32_t index, const char* address,
                   Builder& builder, HttpResponse* response, uint32_t timeoutMs)
{
    return CreateRequest(context, out, index, address, HttpRequestText::From(builder), response, timeoutMs);
}

} // namespace Corvex
