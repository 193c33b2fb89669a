#pragma once
// Test support for the online client's web requests: a certificate
// authority made at test time (TestCertificateAuthority) and a small HTTP
// server on 127.0.0.1 with an ephemeral port (LocalHttpServer), plain or
// over TLS with a certificate of that authority, run on a thread of its
// own. Replies are scripted per path (status, headers such as Set-Cookie,
// body, gzip compression when the client accepts it, a delay); every
// request is recorded. Nothing here reaches beyond the machine.
//
// Shared by the core's tests and the benchmarks. The server (Boost.Beast
// over Boost.Asio and OpenSSL) lives in LocalHttpServer.cpp, compiled once
// into corvex_core_test_support: this header names only the standard
// library, so the files that include it do not pay for compiling Beast.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace CorvexTest {

// A certificate and its private key, both PEM.
struct TestIdentity {
    std::string certificatePem;
    std::string keyPem;
};

// A certificate authority of its own (EC P-256 keys, SHA-256 signatures),
// valid from a day ago for ten days; it issues server certificates with the
// names and validity each test asks for.
class TestCertificateAuthority {
public:
    TestCertificateAuthority();
    ~TestCertificateAuthority();
    TestCertificateAuthority(TestCertificateAuthority&&) noexcept;
    TestCertificateAuthority& operator=(TestCertificateAuthority&&) noexcept;

    const std::string& CertificatePem() const;

    // A server certificate for `subjectAltNames` ("IP:127.0.0.1,DNS:localhost"),
    // valid from now + notBefore to now + notAfter seconds.
    TestIdentity Issue(const char* subjectAltNames, long notBefore = -3600L, long notAfter = 86400L) const;
    TestIdentity IssueForLocalHost() const { return Issue("IP:127.0.0.1,DNS:localhost"); }
    TestIdentity IssueExpired() const { return Issue("IP:127.0.0.1,DNS:localhost", -2 * 86400L, -86400L); }
    TestIdentity IssueNotYetValid() const { return Issue("IP:127.0.0.1,DNS:localhost", 86400L, 2 * 86400L); }
    TestIdentity IssueForOtherHost() const { return Issue("DNS:other.host.invalid"); }

private:
    struct Keys; // the authority's key and certificate (OpenSSL)
    std::unique_ptr<Keys> m_keys;
};

using TestHeaders = std::vector<std::pair<std::string, std::string>>;

struct TestHttpReply {
    unsigned status = 200;
    TestHeaders headers; // repeated names are sent repeatedly (Set-Cookie)
    std::string body;
    // Sent gzip-compressed when the request accepts gzip.
    bool gzip = false;
    // Waits this long before answering.
    int delayMs = 0;
};

struct RecordedHttpRequest {
    std::string method;
    std::string target; // path and query as sent
    TestHeaders headers;
    std::string body;

    // The first header of that name (case-insensitive), empty when none.
    std::string Header(const std::string& name) const;
    std::string Path() const { return target.substr(0, target.find('?')); }
};

// gzip (RFC 1952) form of `text`.
std::string GzipForTest(const std::string& text);

class LocalHttpServer {
public:
    // Plain HTTP.
    LocalHttpServer();
    // HTTPS with this certificate and key.
    explicit LocalHttpServer(const TestIdentity& identity);
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;
    ~LocalHttpServer();

    uint16_t Port() const;
    bool IsTls() const;
    // "https://127.0.0.1:<port>" or "http://127.0.0.1:<port>".
    std::string Address() const;

    // The reply for a path (without query); other paths get 404.
    void SetReply(const std::string& path, TestHttpReply reply);
    std::vector<RecordedHttpRequest> Requests() const;
    void ClearRequests();
    // Connections accepted so far (kept-alive requests share one).
    int ConnectionCount() const;

    // Stops the thread; pending connections and delayed replies are dropped.
    void Stop();

private:
    struct State; // the io context, its thread, the scripted replies and the record
    explicit LocalHttpServer(const TestIdentity* identity);

    std::unique_ptr<State> m_state;
};

} // namespace CorvexTest
