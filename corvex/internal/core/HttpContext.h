#pragma once
// HttpContext: what every web request of the online client shares. It holds
// the two libcurl multi handles (index 0 carries the login service's long
// poll, index 1 its server calls; each is used by one thread only), the
// certificate authorities the client trusts and the session cookies the
// server handed out last.
//
// Trust is pinned: the certificates of the list are the only trust anchors
// of a TLS connection (no system bundle). With verification on (the
// default) the peer's chain must lead to one of them, be valid now and
// match the host name; expired and not yet valid certificates are refused.
// Verification off and plain http are developer settings, never defaults.
//
// Cookies are taken only from "Set-Cookie" response headers (see
// HttpResponse::ParseHeaderLines) and sent with every request made through
// the context until a later response sets new ones.
//
// libcurl, the multi handles and OpenSSL's random generator are set up when
// they are first needed (IsValid, GetMultiHandle, WaitForActivity), so a game
// that never goes online does not pay for them. That set-up runs once and may
// start on either handle's thread.
#include <cstdint>
#include <mutex>

#include "corvex/internal/core/NetworkArray.h"
#include "corvex/internal/core/NetworkMemoryPool.h"
#include "corvex/internal/core/String.h"

using CURLM = void;
struct x509_st;

namespace Win {
struct CurlFunctions;
}

namespace Corvex {

struct NetworkSettings;

// Initialises libcurl for the whole process, once (later calls return the
// first result). Everything in the program that uses libcurl calls this
// first; nothing calls curl_global_init itself.
bool InitializeHttpLibrary();
// libcurl's entries: only once InitializeHttpLibrary has succeeded (every
// handle of the program's comes from them after that).
const Win::CurlFunctions& HttpLibrary();

class HttpContext : public NetworkMemoryPool {
public:
    static constexpr int32_t kMultiHandleCount = 2;
    static constexpr int32_t kLongPollHandle = 0;
    static constexpr int32_t kServerCallHandle = 1;

    // Developer and test settings; the defaults are the safe forms.
    struct DeveloperSettings {
        // Lets requests go to "http://" addresses (plain text).
        bool allowPlainHttp = false;
    };

    // `verify` false turns certificate and host name checks off: a test or
    // developer setting only. The login service passes true.
    explicit HttpContext(bool verify = true);
    HttpContext(const HttpContext&) = delete;
    HttpContext& operator=(const HttpContext&) = delete;
    ~HttpContext();

    // Reads every PEM certificate of the settings block into the trusted
    // list; unreadable entries are logged and skipped.
    void LoadCertificates(const NetworkSettings& settings);
    // Reads one PEM certificate (a zero-terminated text) into the list;
    // false, logged, when it cannot be read.
    bool AddCertificate(const char* pem);

    // False when libcurl could not be initialised: no multi handles, no
    // requests.
    bool IsValid() const;
    // The multi handle of the index (0 or 1); null when out of range or
    // invalid.
    CURLM* GetMultiHandle(int32_t index) const;
    // Waits up to `milliseconds` for activity on the multi handle's
    // transfers (or returns at once when none is running), so a thread
    // that pumps requests need not spin. Call from the handle's thread.
    void WaitForActivity(int32_t index, int32_t milliseconds);

    bool GetVerify() const { return m_verify; }
    const DeveloperSettings& GetDeveloperSettings() const { return m_developer; }
    void SetDeveloperSettings(const DeveloperSettings& settings) { m_developer = settings; }

    NetworkArray<x509_st*>& GetCertificates() { return m_certificates; }
    const NetworkArray<x509_st*>& GetCertificates() const { return m_certificates; }
    // name=value of each cookie, in the order the server set them.
    NetworkArray<basic_string<char>>& GetCookies() { return m_cookies; }
    const NetworkArray<basic_string<char>>& GetCookies() const { return m_cookies; }

private:
    // Makes the multi handles on first use; both stay null when that fails.
    void SetUp() const;

    bool m_verify;
    mutable std::once_flag m_setUpOnce;
    mutable CURLM* m_multi[kMultiHandleCount] = {};
    NetworkArray<x509_st*> m_certificates;
    NetworkArray<basic_string<char>> m_cookies;
    DeveloperSettings m_developer;
};

} // namespace Corvex
