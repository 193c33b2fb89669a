/*
 * Runs web requests over libcurl's multi interface and collects each reply in the caller's
 * HttpResponse. CreateRequest builds a request without starting it; its first Run goes through
 * SetUp, which configures an easy handle and adds it to the context's multi handle, and later Runs
 * pump that multi handle. Pumping moves the other transfers on the handle too, so one request's
 * Run can receive another's bytes and complete it. Bytes come in through ReceiveHeader and
 * ReceiveBody, and Complete turns libcurl's result into a status and a final state. A
 * mutex-guarded list of live requests lets a context that goes away detach the requests still
 * pointing at it.
 */
#include "corvex/internal/core/HttpRequestAsync.h"

#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "Engine/Win/CurlLibrary.h"
#include "corvex/internal/core/HttpContext.h"
#include "corvex/internal/core/NetworkClock.h"
#include "corvex/internal/core/NetworkLog.h"
#include "corvex/internal/core/NetworkMutex.h"

namespace Corvex {

namespace {

// The process-wide list of live requests. Made on first use and never
// destroyed, so a request that outlives static destruction still finds it;
// it lives on the general heap, apart from the counted network heap.
struct LiveHttpRequests {
    // Guards the vector below. DetachContext also holds it while changing the requests, so that
    // none can leave the list in the middle of its walk.
    NetworkMutex mutex;
    // Plain pointers, not owned: the constructor adds a request and the destructor takes it out.
    std::vector<HttpRequestAsync*> requests;
};

LiveHttpRequests& GetLiveHttpRequests()
{
    // The language makes the first initialisation of a function's static thread-safe, so two
    // threads making their first request together still share one list.
    static LiveHttpRequests* live = new LiveHttpRequests;
    return *live;
}

// A pump is reported when it takes longer than this; exactly 50 ms is not.
constexpr uint64_t kSlowPumpMs = 50;

// Tells the libcurl results that Complete reports as kStatusTlsFailure from those that end as
// kStatusUnavailable. A code missing here still fails the request, but under the general status.
bool IsTlsFailureCode(CURLcode code)
{
    switch (code) {
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_USE_SSL_FAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS: return true;
    default: return false;
    }
}

// OpenSSL's chain check, with a log line naming the certificate's fault.
// Nothing is forgiven: an expired or not yet valid certificate fails like
// any other.
int VerifyHttpPeer(int preverified, X509_STORE_CTX* store)
{
    if (preverified == 0) {
        const int error = X509_STORE_CTX_get_error(store);
        NetworkLog("HttpRequestAsync certificate refused: %s (error %d, depth %d)",
                   X509_verify_cert_error_string(error), error, X509_STORE_CTX_get_error_depth(store));
    }
    // The verdict goes back unchanged. Zero makes OpenSSL end the handshake, so this callback adds
    // a log line and no decision of its own.
    return preverified;
}

// Gives the connection a certificate store of the context's trusted
// certificates alone, whatever libcurl loaded or cached before (so trust is
// pinned to the list), and, with verification on, has OpenSSL check the
// peer's chain during the handshake.
CURLcode SetUpHttpTls(CURL* easy, void* sslContext, void* httpContext)
{
    (void)easy;
    // libcurl calls this while it prepares a connection's TLS context, before the handshake. Any
    // result but CURLE_OK ends the transfer; the code returned here is one that IsTlsFailureCode
    // knows, so the caller sees kStatusTlsFailure.
    SSL_CTX* ssl = static_cast<SSL_CTX*>(sslContext);
    const HttpContext* context = static_cast<const HttpContext*>(httpContext);
    X509_STORE* store = X509_STORE_new();
    if (store == nullptr) {
        NetworkLog("error adding certificate");
        return CURLE_SSL_CERTPROBLEM;
    }
    // As libcurl sets it: a trusted certificate need not be self-signed.
    X509_STORE_set_flags(store, X509_V_FLAG_PARTIAL_CHAIN);
    // An empty list leaves an empty store, and with verification on no peer can then pass.
    for (x509_st* certificate : context->GetCertificates()) {
        if (X509_STORE_add_cert(store, certificate) != 1) {
            // The store is still ours until it is handed to the TLS context, so it must be freed
            // here. Adding a certificate takes a reference of its own, which leaves the context's
            // certificates valid.
            X509_STORE_free(store);
            NetworkLog("error adding certificate");
            return CURLE_SSL_CERTPROBLEM;
        }
    }
    SSL_CTX_set_cert_store(ssl, store); // the context owns it now
    if (context->GetVerify()) {
        SSL_CTX_set_verify(ssl, SSL_VERIFY_PEER, VerifyHttpPeer);
    }
    return CURLE_OK;
}

bool StartsWith(const char* text, const char* prefix)
{
    // The comparison stops at the end of a shorter text, so an address shorter than the prefix is
    // not read past its terminator.
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// The index just past the next "\r\n" at or after `from`, or `length`.
uint32_t FindLineEnd(const char* text, uint32_t length, uint32_t from, uint32_t& lineLength)
{
    // Writing the bound as i + 1 keeps the look at the second byte inside the text and avoids
    // wrapping below zero for a length of 0. For "ab\r\ncd" (length 6), a search from 0 gives a
    // line of 2 and returns 4; from 4 it gives 2 and returns 6. A lone '\r' or '\n' stays part of
    // its line.
    for (uint32_t i = from; i + 1 < length; ++i) {
        if (text[i] == '\r' && text[i + 1] == '\n') {
            lineLength = i - from;
            return i + 2;
        }
    }
    lineLength = length - from;
    return length;
}

} // namespace

// HttpResponse ---------------------------------------------------------------

void HttpResponse::Reset()
{
    m_body.Clear();
    m_headers.Clear();
    // Must fall to zero together with the headers, since AppendReplyHeader uses it as the
    // insertion index. The body limit and the user text are left as they are.
    m_replyHeaderCount = 0;
    m_status = kStatusPending;
    m_parsed = false;
}

bool HttpResponse::AppendBody(const char* bytes, uint32_t length)
{
    const uint32_t before = m_body.Length();
    // Compares by subtraction so that the sum cannot overflow. With a limit of 100 and 60 bytes
    // held, 50 more are refused (60 > 100 - 50) and 40 more are taken (60 is not above 60).
    // Testing the length first keeps the subtraction from wrapping.
    if (m_bodyLimit != 0 && (length > m_bodyLimit || before > m_bodyLimit - length)) return false;
    m_body.Append(bytes, length);
    // A length that did not grow by the full amount means the append failed, and ReceiveBody then
    // aborts the transfer.
    return m_body.Length() == before + length;
}

bool HttpResponse::AppendReplyHeader(const char* name, uint32_t nameLength, const char* value, uint32_t valueLength)
{
    // Reply headers stay ahead of any parsed body lines.
    HttpHeader header{basic_string<char>(name, nameLength), basic_string<char>(value, valueLength)};
    // With 2 reply headers and 3 parsed lines held, a new reply header goes in at index 2. The
    // count rises only after a successful insert, so it keeps marking where the reply's own
    // headers end.
    if (!m_headers.Insert(m_replyHeaderCount, header)) {
        return false;
    }
    ++m_replyHeaderCount;
    return true;
}

// Body lines are appended after the reply headers without moving m_replyHeaderCount, which is how
// the cookie pass below tells the two apart. Calling this again without Reset would append the
// same lines a second time.
bool HttpResponse::ParseHeaderLines(NetworkArray<basic_string<char>>& cookies)
{
    bool wellFormed = true;
    const char* text = m_body.Data();
    const uint32_t length = m_body.Length();
    uint32_t at = 0;
    while (at < length) {
        uint32_t lineLength = 0;
        const uint32_t next = FindLineEnd(text, length, at, lineLength);
        const char* line = text + at;
        at = next;
        // Blank lines are passed over and do not count as malformed.
        if (lineLength == 0) {
            continue;
        }
        const char* colon = static_cast<const char*>(std::memchr(line, ':', lineLength));
        const uint32_t nameLength = colon ? static_cast<uint32_t>(colon - line) : 0;
        // A second colon spoils the line as much as a missing one: "Time: 12:30" is skipped and
        // makes the result false, while the lines after it are still parsed.
        if (colon == nullptr || std::memchr(colon + 1, ':', lineLength - nameLength - 1) != nullptr) {
            wellFormed = false;
            continue;
        }
        const char* value = colon + 1;
        uint32_t valueLength = lineLength - nameLength - 1;
        // Exactly one character is dropped, so lines are expected as "name: value". For "A: b" the
        // line length is 4 and the name length 1, which leaves 2 value bytes, then 1 after the
        // blank: "b".
        if (valueLength > 0) { // the blank after the colon
            ++value;
            --valueLength;
        }
        HttpHeader header{basic_string<char>(line, nameLength), basic_string<char>(value, valueLength)};
        if (!m_headers.PushBack(header)) {
            wellFormed = false;
        }
    }
    // Set even when some lines were malformed; the return value is what reports those.
    m_parsed = true;

    // Cookies come from the reply's own headers only: a body line that says
    // "Set-Cookie" is data from the server's payload, not a cookie.
    NetworkArray<basic_string<char>> received;
    for (uint32_t i = 0; i < m_replyHeaderCount; ++i) {
        const HttpHeader& header = m_headers[i];
        if (!(header.name == "Set-Cookie")) continue;
        const char* value = header.value.Data();
        const char* semicolon = static_cast<const char*>(std::memchr(value, ';', header.value.Length()));
        // "id=5; Path=/" is kept as "id=5"; a value without a semicolon is kept whole.
        const uint32_t cut = semicolon ? static_cast<uint32_t>(semicolon - value) : header.value.Length();
        received.PushBack(basic_string<char>(value, cut));
    }
    // A reply that sets no cookies leaves the caller's list untouched; one that does replaces the
    // whole list and merges nothing.
    if (!received.IsEmpty()) {
        cookies = std::move(received);
    }
    return wellFormed;
}

void HttpResponse::GetBody(basic_string<char>& out) const
{
    // Copies by length, because the body may hold zero bytes that would cut a C string short.
    out.Assign(m_body.Data(), m_body.Length());
}

bool HttpResponse::GetHeader(const char* name, basic_string<char>& out) const
{
    // Reply headers come first in the list, so one of them wins over a parsed body line of the
    // same name.
    for (const HttpHeader& header : m_headers) {
        if (header.name == name) {
            out = header.value;
            return true;
        }
    }
    return false;
}

int32_t HttpResponse::GetFailureCode() const
{
    basic_string<char> value;
    if (!GetHeader("Failure-Code", value)) {
        return 0;
    }
    const char* text = value.c_str();
    char* end = nullptr;
    const long number = std::strtol(text, &end, 10);
    // No digits were read. "12abc" gives 12 and "abc" gives 0, so a result of 0 does not tell a
    // missing code from a code of zero.
    if (end == text) {
        return 0;
    }
    return static_cast<int32_t>(std::clamp<long>(number, INT32_MIN, INT32_MAX));
}

// HttpRequestAsync -----------------------------------------------------------

HttpRequestAsync::HttpRequestAsync(HttpContext* context, CURLM* multi, const char* address, const HttpRequestText& text,
                                   HttpResponse* response, uint32_t timeoutMs)
    : AsyncJob("HttpRequestAsync"), m_timeoutMs(timeoutMs), m_multi(multi), m_context(context), m_response(response)
{
    // A null address is treated as an empty one. What follows the scheme is split at its first
    // colon into host and port; the path comes from the request text, not from the address.
    const char* rest = address ? address : "";
    if (StartsWith(rest, "https://")) {
        rest += 8;
    } else if (StartsWith(rest, "http://")) {
        rest += 7;
        m_secure = false;
    }
    // The scheme's default port, replaced below when the address names one: "host:8443" gives host
    // "host" and port 8443.
    m_port = m_secure ? 443 : 80;
    const char* colon = std::strchr(rest, ':');
    if (colon != nullptr) {
        m_host.Assign(rest, static_cast<uint32_t>(colon - rest));
        // Read as atoi does (digits up to the first other character), but
        // an overlong number cannot overflow.
        m_port = static_cast<int32_t>(std::clamp<long>(std::strtol(colon + 1, nullptr, 10), INT32_MIN, INT32_MAX));
    } else {
        m_host = rest;
    }
    m_path = text.path;
    if (text.post) {
        m_method = "POST";
        m_body = text.body;
    } else {
        m_method = "GET";
    }
    // Registered last, once the other members are filled in, because DetachContext may reach the
    // request as soon as it is in the list.
    LiveHttpRequests& live = GetLiveHttpRequests();
    NetworkMutex::ScopedLock lock(live.mutex);
    if (std::find(live.requests.begin(), live.requests.end(), this) == live.requests.end()) {
        live.requests.push_back(this);
    }
}

HttpRequestAsync::~HttpRequestAsync()
{
    // libcurl wants the easy handle out of the multi handle before it is cleaned up. The multi
    // handle is null after DetachContext, but that call has already released the easy handle as
    // well.
    if (m_easy != nullptr) {
        if (m_multi != nullptr) HttpLibrary().multi_remove_handle(m_multi, m_easy);
        HttpLibrary().easy_cleanup(m_easy);
        m_easy = nullptr;
    }
    // Freed after the easy handle, which refers to this list for as long as it exists.
    if (m_headerList != nullptr) HttpLibrary().slist_free_all(m_headerList);
    m_headerList = nullptr;
    LiveHttpRequests& live = GetLiveHttpRequests();
    NetworkMutex::ScopedLock lock(live.mutex);
    live.requests.erase(std::remove(live.requests.begin(), live.requests.end(), this), live.requests.end());
}

uint32_t HttpRequestAsync::GetLiveRequestCount()
{
    LiveHttpRequests& live = GetLiveHttpRequests();
    NetworkMutex::ScopedLock lock(live.mutex);
    return static_cast<uint32_t>(live.requests.size());
}

void HttpRequestAsync::DetachContext(const HttpContext* context)
{
    LiveHttpRequests& live = GetLiveHttpRequests();
    NetworkMutex::ScopedLock lock(live.mutex);
    for (HttpRequestAsync* request : live.requests) {
        if (request->m_context != context) continue;
        // Outside SetUp, a non-null easy handle is one that was added to the multi handle, so it
        // can be removed without asking the state. Completed requests still hold theirs.
        if (request->m_easy != nullptr) {
            HttpLibrary().multi_remove_handle(request->m_multi, request->m_easy);
            HttpLibrary().easy_cleanup(request->m_easy);
            request->m_easy = nullptr;
        }
        // A transfer under way gets its failure here, since no completion message can reach it any
        // more. A finished request keeps its status, and one not yet started fails in SetUp when
        // it is run.
        if (request->m_state == kTransferring) {
            request->m_response->SetStatus(HttpResponse::kStatusUnavailable);
            request->m_state = kTransferFailed;
        }
        request->m_multi = nullptr;
        request->m_context = nullptr;
    }
}

basic_string<char> HttpRequestAsync::GetUrl() const
{
    // Large enough for any 32-bit port value: a colon, up to 11 characters and the terminator make
    // 13.
    char port[16];
    std::snprintf(port, sizeof(port), ":%d", m_port);
    basic_string<char> url(m_secure ? "https://" : "http://");
    url += m_host;
    url += port;
    url += m_path;
    return url;
}

// Sets the response's status on each failing path, so that Run need only record the failed state.
// What was built before a failure is either released here or left to the destructor.
bool HttpRequestAsync::SetUp()
{
    if (m_context == nullptr || m_multi == nullptr) {
        NetworkLog("HttpRequestAsync::Run no HTTP context");
        m_response->SetStatus(HttpResponse::kStatusUnavailable);
        return false;
    }
    if (!m_secure && !m_context->GetDeveloperSettings().allowPlainHttp) {
        NetworkLog("HttpRequestAsync::Run plain http refused for %s", m_host.c_str());
        m_response->SetStatus(HttpResponse::kStatusPlainHttpRefused);
        return false;
    }
    for (const char* header : {"Content-Type: application/x-www-form-urlencoded; charset=UTF-8", "Pragma: no-cache",
                               "Cache-Control: no-store"}) {
        // A failed append returns null and leaves the old list intact. Keeping the result apart
        // until it is checked preserves the pointer that the destructor frees.
        curl_slist* grown = HttpLibrary().slist_append(m_headerList, header);
        if (grown == nullptr) {
            NetworkLog("HttpRequestAsync::Run curl_slist_append failed");
            m_response->SetStatus(HttpResponse::kStatusUnavailable);
            return false;
        }
        m_headerList = grown;
    }
    m_easy = HttpLibrary().easy_init();
    if (m_easy == nullptr) {
        NetworkLog("HttpRequestAsync::Run curl_easy_init failed");
        m_response->SetStatus(HttpResponse::kStatusUnavailable);
        return false;
    }
    const basic_string<char> url = GetUrl();
    const bool verify = m_context->GetVerify();
    HttpLibrary().easy_setopt(m_easy, CURLOPT_HEADER, 0L);
    HttpLibrary().easy_setopt(m_easy, CURLOPT_URL, url.c_str());
    // Keeps libcurl from using signals for time-outs, which is needed where several threads run
    // transfers.
    HttpLibrary().easy_setopt(m_easy, CURLOPT_NOSIGNAL, 1L);
    HttpLibrary().easy_setopt(m_easy, CURLOPT_HTTPHEADER, m_headerList);
    HttpLibrary().easy_setopt(m_easy, CURLOPT_HEADERFUNCTION, &HttpRequestAsync::ReceiveHeader);
    HttpLibrary().easy_setopt(m_easy, CURLOPT_HEADERDATA, this);
    HttpLibrary().easy_setopt(m_easy, CURLOPT_WRITEFUNCTION, &HttpRequestAsync::ReceiveBody);
    HttpLibrary().easy_setopt(m_easy, CURLOPT_WRITEDATA, this);
    HttpLibrary().easy_setopt(m_easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(m_timeoutMs));
    // Bounds the whole transfer, with connecting included; the option before it bounds the
    // connection phase by the same value.
    HttpLibrary().easy_setopt(m_easy, CURLOPT_TIMEOUT_MS, static_cast<long>(m_timeoutMs));
    // -1 keeps looked-up host names in the DNS cache without an expiry.
    HttpLibrary().easy_setopt(m_easy, CURLOPT_DNS_CACHE_TIMEOUT, -1L);
    HttpLibrary().easy_setopt(m_easy, CURLOPT_SSL_VERIFYPEER, verify ? 1L : 0L);
    // 2 asks for a certificate that matches the host name. This check is separate from the chain
    // check, and both follow the context's setting.
    HttpLibrary().easy_setopt(m_easy, CURLOPT_SSL_VERIFYHOST, verify ? 2L : 0L);
    HttpLibrary().easy_setopt(m_easy, CURLOPT_SSLCERTTYPE, "PEM");
    // Pinned trust: no default bundle (the TLS set-up puts the context's
    // certificates in a store of their own).
    HttpLibrary().easy_setopt(m_easy, CURLOPT_CAINFO, static_cast<const char*>(nullptr));
    HttpLibrary().easy_setopt(m_easy, CURLOPT_CAPATH, static_cast<const char*>(nullptr));
    // No store kept from an earlier connection: each trusts the list as it
    // is now.
    HttpLibrary().easy_setopt(m_easy, CURLOPT_CA_CACHE_TIMEOUT, 0L);
    HttpLibrary().easy_setopt(m_easy, CURLOPT_SSL_CTX_FUNCTION, &SetUpHttpTls);
    HttpLibrary().easy_setopt(m_easy, CURLOPT_SSL_CTX_DATA, m_context);
    // Compressed replies are welcome; the body arrives decoded.
    HttpLibrary().easy_setopt(m_easy, CURLOPT_ACCEPT_ENCODING, "");
    // Completion messages of the multi handle find their request by it.
    HttpLibrary().easy_setopt(m_easy, CURLOPT_PRIVATE, this);
    if (m_method == "POST") {
        HttpLibrary().easy_setopt(m_easy, CURLOPT_POST, 1L);
        // libcurl keeps this pointer and does not copy the bytes, so the body has to be a member
        // that stays unchanged until the transfer ends. The URL and cookie strings are copied and
        // may be locals.
        HttpLibrary().easy_setopt(m_easy, CURLOPT_POSTFIELDS, m_body.c_str());
        HttpLibrary().easy_setopt(m_easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(m_body.Length()));
    } else {
        HttpLibrary().easy_setopt(m_easy, CURLOPT_HTTPGET, 1L);
    }
    const NetworkArray<basic_string<char>>& cookies = m_context->GetCookies();
    if (!cookies.IsEmpty()) {
        basic_string<char> cookieText;
        for (const basic_string<char>& cookie : cookies) {
            cookieText += cookie;
            cookieText += ";";
        }
        // "a=1" and "b=2" are sent as "a=1;b=2;". A failure here is logged and the request goes
        // out without the cookies.
        const CURLcode code = HttpLibrary().easy_setopt(m_easy, CURLOPT_COOKIE, cookieText.c_str());
        if (code != CURLE_OK) {
            NetworkLog("CURLOPT_COOKIE failed: %i", static_cast<int>(code));
        }
    }
    const CURLMcode added = HttpLibrary().multi_add_handle(m_multi, m_easy);
    if (added != CURLM_OK) {
        NetworkLog("HttpRequestAsync::Run curl_multi_add_handle failed: %i", static_cast<int>(added));
        m_response->SetStatus(HttpResponse::kStatusUnavailable);
        // Cleaned up at once and set to null, so that the destructor does not try to remove a
        // handle that was not added.
        HttpLibrary().easy_cleanup(m_easy);
        m_easy = nullptr;
        return false;
    }
    return true;
}

void HttpRequestAsync::Complete(int32_t curlCode)
{
    const CURLcode code = static_cast<CURLcode>(curlCode);
    // Any HTTP status counts as completed, a 404 or 500 included; callers must look at the status
    // as well as the state. The easy handle stays in place until the destructor or DetachContext
    // releases it.
    if (code == CURLE_OK) {
        long status = 0;
        HttpLibrary().easy_getinfo(m_easy, CURLINFO_RESPONSE_CODE, &status);
        m_response->SetStatus(static_cast<int32_t>(status));
        m_state = kCompleted;
        return;
    }
    m_state = kTransferFailed;
    if (code == CURLE_OPERATION_TIMEDOUT) {
        m_response->SetStatus(HttpResponse::kStatusTimedOut);
    } else if (IsTlsFailureCode(code)) {
        const basic_string<char> url = GetUrl();
        NetworkLog("HttpRequestAsync::Run TLS failure %i (%s) for %s", curlCode, HttpLibrary().easy_strerror(code),
                   url.c_str());
        m_response->SetStatus(HttpResponse::kStatusTlsFailure);
    } else {
        m_response->SetStatus(HttpResponse::kStatusUnavailable);
    }
}

bool HttpRequestAsync::Run()
{
    if (m_state > kTransferFailed) {
        return true;
    }
    if (m_state == kNotStarted) {
        // A failed set-up still returns true; the next Run finds the failed state and returns
        // false.
        m_state = SetUp() ? kTransferring : kTransferFailed;
        return true;
    }
    // Reached after completion or failure, possibly brought about by another request's Run on the
    // same multi handle.
    if (m_state != kTransferring) {
        return false;
    }
    const uint64_t start = GetTimeMS();
    int running = 0;
    HttpLibrary().multi_perform(m_multi, &running);
    int pending = 0;
    // Drains the queue completely. libcurl hands out a message once, so a completion that belongs
    // to another request has to be passed on now or that request would stay in kTransferring.
    while (CURLMsg* message = HttpLibrary().multi_info_read(m_multi, &pending)) {
        if (message->msg != CURLMSG_DONE) continue;
        // Every easy handle in the multi handle belongs to a live request
        // (a request takes its handle out when destroyed).
        char* owner = nullptr;
        HttpLibrary().easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &owner);
        if (owner != nullptr) {
            reinterpret_cast<HttpRequestAsync*>(owner)->Complete(static_cast<int32_t>(message->data.result));
        }
    }
    const uint64_t elapsed = GetTimeMS() - start;
    if (elapsed > kSlowPumpMs) {
        DiagnosticHook("HttpRequestAsync::Run slow pump", static_cast<int64_t>(elapsed));
    }
    return true;
}

size_t HttpRequestAsync::ReceiveBody(char* bytes, size_t size, size_t count, void* request)
{
    HttpRequestAsync* self = static_cast<HttpRequestAsync*>(request);
    const size_t length = size * count;
    if (length > UINT32_MAX || !self->m_response->AppendBody(bytes, static_cast<uint32_t>(length))) {
        // Out of memory for the body, or past its limit: fail the transfer
        // rather than hand the caller a reply with bytes missing.
        self->m_bodyLost = true;
        // A count different from the one offered makes libcurl abort with a write error, which
        // Complete reports as kStatusUnavailable.
        return 0;
    }
    return length;
}

size_t HttpRequestAsync::ReceiveHeader(char* bytes, size_t size, size_t count, void* request)
{
    HttpRequestAsync* self = static_cast<HttpRequestAsync*>(request);
    const size_t length = size * count;
    // The bytes are not zero-terminated, so the search is bounded by the length.
    const char* colon = static_cast<const char*>(std::memchr(bytes, ':', length));
    // The status line and the blank line that closes the headers normally hold no colon. They are
    // passed over but reported as consumed, since a shorter count would abort the transfer.
    if (colon == nullptr) {
        return length;
    }
    const char* end = bytes + length;
    while (end > colon + 1 && (end[-1] == '\n' || end[-1] == '\r')) --end;
    const char* value = colon + 1;
    while (value < end && (*value == ' ' || *value == '\t')) ++value;
    // The line end and the blanks before the value are trimmed by now: "Set-Cookie: id=5\r\n" is
    // stored as "Set-Cookie" and "id=5". An empty value is stored with length 0.
    self->m_response->AppendReplyHeader(bytes, static_cast<uint32_t>(colon - bytes), value,
                                        static_cast<uint32_t>(end - value));
    return length;
}

bool CreateRequest(HttpContext* context, OwningPtr<HttpRequestAsync>& out, int32_t index, const char* address,
                   const HttpRequestText& text, HttpResponse* response, uint32_t timeoutMs)
{
    // Destroys a request already held in `out` before anything is checked, which ends its transfer
    // if one is under way.
    out.Reset();
    CURLM* multi = context != nullptr ? context->GetMultiHandle(index) : nullptr;
    // The response is checked here because SetUp, Complete and the receive callbacks use it
    // without a test.
    if (multi == nullptr || response == nullptr) {
        return false;
    }
    try {
        out = OwningPtr<HttpRequestAsync>(new HttpRequestAsync(context, multi, address, text, response, timeoutMs));
    } catch (const std::bad_alloc&) {
        NetworkLog("CreateRequest - out of memory");
        return false;
    }
    return true;
}

} // namespace Corvex
