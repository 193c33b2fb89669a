#pragma once
// Test support for the online client's web requests: a certificate
// authority made at test time (TestCertificateAuthority) and a small HTTP
// server on 127.0.0.1 with an ephemeral port (LocalHttpServer), plain or
// over TLS with a certificate of that authority, run on a thread of its
// own. Replies are scripted per path (status, headers such as Set-Cookie,
// body, gzip compression when the client accepts it, a delay); every
// request is recorded. Nothing here reaches beyond the machine.
//
// Shared by the core's tests and the benchmarks (header only).
#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <zlib.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>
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
    TestCertificateAuthority() : m_key(MakeKey())
    {
        m_certificate =
            MakeCertificate("Gravetide Test CA", m_key.get(), nullptr, m_key.get(), -86400L, 10 * 86400L, nullptr);
        m_certificatePem = ToPem(m_certificate.get());
    }

    const std::string& CertificatePem() const { return m_certificatePem; }

    // A server certificate for `subjectAltNames` ("IP:127.0.0.1,DNS:localhost"),
    // valid from now + notBefore to now + notAfter seconds.
    TestIdentity Issue(const char* subjectAltNames, long notBefore = -3600L, long notAfter = 86400L) const
    {
        KeyPtr key = MakeKey();
        CertificatePtr certificate = MakeCertificate("Gravetide Test Server", key.get(), m_certificate.get(),
                                                     m_key.get(), notBefore, notAfter, subjectAltNames);
        return TestIdentity{ToPem(certificate.get()), ToPem(key.get())};
    }
    TestIdentity IssueForLocalHost() const { return Issue("IP:127.0.0.1,DNS:localhost"); }
    TestIdentity IssueExpired() const { return Issue("IP:127.0.0.1,DNS:localhost", -2 * 86400L, -86400L); }
    TestIdentity IssueNotYetValid() const { return Issue("IP:127.0.0.1,DNS:localhost", 86400L, 2 * 86400L); }
    TestIdentity IssueForOtherHost() const { return Issue("DNS:other.host.invalid"); }

private:
    struct KeyFree {
        void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
    };
    struct CertificateFree {
        void operator()(X509* certificate) const { X509_free(certificate); }
    };
    using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;
    using CertificatePtr = std::unique_ptr<X509, CertificateFree>;

    static void Check(bool ok, const char* what)
    {
        if (!ok) throw std::runtime_error(std::string("test certificate: ") + what);
    }

    static KeyPtr MakeKey()
    {
        KeyPtr key(EVP_EC_gen("P-256"));
        Check(key != nullptr, "key generation");
        return key;
    }

    static void AddExtension(X509* certificate, X509* issuer, int nid, const char* value)
    {
        X509V3_CTX context;
        X509V3_set_ctx_nodb(&context);
        X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
        X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
        Check(extension != nullptr, "extension");
        const int added = X509_add_ext(certificate, extension, -1);
        X509_EXTENSION_free(extension);
        Check(added == 1, "adding an extension");
    }

    // `issuer` null: self-signed authority.
    static CertificatePtr MakeCertificate(const char* commonName, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuerKey,
                                          long notBefore, long notAfter, const char* subjectAltNames)
    {
        static std::atomic<long> serial{1};
        CertificatePtr certificate(X509_new());
        Check(certificate != nullptr, "X509_new");
        X509* raw = certificate.get();
        X509_set_version(raw, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(raw), serial++);
        X509_gmtime_adj(X509_getm_notBefore(raw), notBefore);
        X509_gmtime_adj(X509_getm_notAfter(raw), notAfter);
        X509_set_pubkey(raw, key);
        X509_NAME* name = X509_get_subject_name(raw);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1,
                                   0);
        X509_set_issuer_name(raw, issuer ? X509_get_subject_name(issuer) : name);
        X509* signer = issuer ? issuer : raw;
        AddExtension(raw, signer, NID_subject_key_identifier, "hash");
        if (issuer == nullptr) {
            AddExtension(raw, signer, NID_basic_constraints, "critical,CA:TRUE");
            AddExtension(raw, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
        } else {
            AddExtension(raw, signer, NID_basic_constraints, "critical,CA:FALSE");
            AddExtension(raw, signer, NID_key_usage, "critical,digitalSignature");
            AddExtension(raw, signer, NID_ext_key_usage, "serverAuth");
            AddExtension(raw, signer, NID_authority_key_identifier, "keyid");
            AddExtension(raw, signer, NID_subject_alt_name, subjectAltNames);
        }
        Check(X509_sign(raw, issuerKey, EVP_sha256()) > 0, "signing");
        return certificate;
    }

    template <typename Write>
    static std::string WritePem(Write&& write)
    {
        BIO* bio = BIO_new(BIO_s_mem());
        Check(bio != nullptr, "BIO_new");
        const bool ok = write(bio);
        char* data = nullptr;
        const long length = BIO_get_mem_data(bio, &data);
        std::string text = ok && length > 0 ? std::string(data, static_cast<size_t>(length)) : std::string();
        BIO_free(bio);
        Check(!text.empty(), "PEM writing");
        return text;
    }
    static std::string ToPem(X509* certificate)
    {
        return WritePem([certificate](BIO* bio) { return PEM_write_bio_X509(bio, certificate) == 1; });
    }
    static std::string ToPem(EVP_PKEY* key)
    {
        return WritePem(
            [key](BIO* bio) { return PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr) == 1; });
    }

    KeyPtr m_key;
    CertificatePtr m_certificate;
    std::string m_certificatePem;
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
    std::string Header(const std::string& name) const
    {
        for (const auto& [key, value] : headers) {
            if (boost::beast::iequals(key, name)) return value;
        }
        return {};
    }
    std::string Path() const { return target.substr(0, target.find('?')); }
};

// gzip (RFC 1952) form of `text`.
inline std::string GzipForTest(const std::string& text)
{
    z_stream stream{};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("deflateInit2");
    }
    std::string out(deflateBound(&stream, static_cast<uLong>(text.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    if (result != Z_STREAM_END) throw std::runtime_error("deflate");
    return out;
}

class LocalHttpServer {
public:
    // Plain HTTP.
    LocalHttpServer() : LocalHttpServer(nullptr) {}
    // HTTPS with this certificate and key.
    explicit LocalHttpServer(const TestIdentity& identity) : LocalHttpServer(&identity) {}
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;
    ~LocalHttpServer() { Stop(); }

    uint16_t Port() const { return m_port; }
    bool IsTls() const { return m_tls; }
    // "https://127.0.0.1:<port>" or "http://127.0.0.1:<port>".
    std::string Address() const
    {
        return std::string(m_tls ? "https://" : "http://") + "127.0.0.1:" + std::to_string(m_port);
    }

    // The reply for a path (without query); other paths get 404.
    void SetReply(const std::string& path, TestHttpReply reply)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_replies[path] = std::move(reply);
    }
    std::vector<RecordedHttpRequest> Requests() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests;
    }
    void ClearRequests()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_requests.clear();
    }
    // Connections accepted so far (kept-alive requests share one).
    int ConnectionCount() const { return m_connections.load(); }

    // Stops the thread; pending connections and delayed replies are dropped.
    void Stop()
    {
        if (!m_thread.joinable()) return;
        m_io.stop();
        m_thread.join();
    }

private:
    using Tcp = boost::asio::ip::tcp;
    using PlainStream = boost::beast::tcp_stream;
    using TlsStream = boost::beast::ssl_stream<boost::beast::tcp_stream>;

    // One connection: handshake (TLS), then requests and replies in turn
    // until the client closes or asks to close. Lives as long as an
    // operation of it is pending.
    template <typename Stream>
    class Session : public std::enable_shared_from_this<Session<Stream>> {
    public:
        template <typename... Args>
        Session(LocalHttpServer& server, Args&&... args)
            : m_server(server), m_stream(std::forward<Args>(args)...), m_timer(server.m_io)
        {}

        void Start()
        {
            if constexpr (std::is_same_v<Stream, TlsStream>) {
                m_stream.async_handshake(boost::asio::ssl::stream_base::server,
                                         [self = this->shared_from_this()](boost::beast::error_code error) {
                                             if (!error) self->Read();
                                         });
            } else {
                Read();
            }
        }

    private:
        void Read()
        {
            m_request = {};
            boost::beast::http::async_read(m_stream, m_buffer, m_request,
                                           [self = this->shared_from_this()](boost::beast::error_code error, size_t) {
                                               if (!error) self->Answer();
                                           });
        }

        void Answer()
        {
            const TestHttpReply reply = m_server.Record(m_request);
            m_response = {};
            m_response.version(m_request.version());
            m_response.result(reply.status);
            for (const auto& [name, value] : reply.headers) m_response.insert(name, value);
            const bool acceptsGzip =
                std::string(m_request[boost::beast::http::field::accept_encoding]).find("gzip") != std::string::npos;
            if (reply.gzip && acceptsGzip) {
                m_response.set(boost::beast::http::field::content_encoding, "gzip");
                m_response.body() = GzipForTest(reply.body);
            } else {
                m_response.body() = reply.body;
            }
            m_response.keep_alive(m_request.keep_alive());
            m_response.prepare_payload();
            if (reply.delayMs > 0) {
                m_timer.expires_after(std::chrono::milliseconds(reply.delayMs));
                m_timer.async_wait([self = this->shared_from_this()](boost::beast::error_code error) {
                    if (!error) self->Write();
                });
            } else {
                Write();
            }
        }

        void Write()
        {
            boost::beast::http::async_write(m_stream, m_response,
                                            [self = this->shared_from_this()](boost::beast::error_code error, size_t) {
                                                if (!error && !self->m_response.need_eof()) self->Read();
                                            });
        }

        LocalHttpServer& m_server;
        Stream m_stream;
        boost::asio::steady_timer m_timer;
        boost::beast::flat_buffer m_buffer;
        boost::beast::http::request<boost::beast::http::string_body> m_request;
        boost::beast::http::response<boost::beast::http::string_body> m_response;
    };

    explicit LocalHttpServer(const TestIdentity* identity)
        : m_tls(identity != nullptr), m_ssl(boost::asio::ssl::context::tls_server), m_acceptor(m_io)
    {
        if (identity != nullptr) {
            m_ssl.use_certificate_chain(boost::asio::buffer(identity->certificatePem));
            m_ssl.use_private_key(boost::asio::buffer(identity->keyPem), boost::asio::ssl::context::pem);
        }
        const Tcp::endpoint endpoint(boost::asio::ip::make_address("127.0.0.1"), 0);
        m_acceptor.open(endpoint.protocol());
        m_acceptor.bind(endpoint);
        m_acceptor.listen();
        m_port = m_acceptor.local_endpoint().port();
        Accept();
        m_thread = std::thread([this] { m_io.run(); });
    }

    void Accept()
    {
        m_acceptor.async_accept([this](boost::beast::error_code error, Tcp::socket socket) {
            if (error) return;
            ++m_connections;
            if (m_tls) {
                std::make_shared<Session<TlsStream>>(*this, std::move(socket), m_ssl)->Start();
            } else {
                std::make_shared<Session<PlainStream>>(*this, std::move(socket))->Start();
            }
            Accept();
        });
    }

    TestHttpReply Record(const boost::beast::http::request<boost::beast::http::string_body>& request)
    {
        RecordedHttpRequest recorded;
        recorded.method = std::string(request.method_string());
        recorded.target = std::string(request.target());
        for (const auto& field : request) {
            recorded.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
        }
        recorded.body = request.body();
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_replies.find(recorded.Path());
        m_requests.push_back(std::move(recorded));
        if (found != m_replies.end()) return found->second;
        TestHttpReply missing;
        missing.status = 404;
        missing.body = "not found";
        return missing;
    }

    bool m_tls;
    // Destroyed after the io context, whose pending connections use it.
    boost::asio::ssl::context m_ssl;
    boost::asio::io_context m_io;
    Tcp::acceptor m_acceptor;
    uint16_t m_port = 0;
    std::atomic<int> m_connections{0};
    mutable std::mutex m_mutex;
    std::map<std::string, TestHttpReply> m_replies;
    std::vector<RecordedHttpRequest> m_requests;
    std::thread m_thread;
};

} // namespace CorvexTest
