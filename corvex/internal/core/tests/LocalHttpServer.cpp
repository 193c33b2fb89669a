/*
 * Creates certificates with OpenSSL and serves scripted replies over HTTP or HTTPS from a
 * background thread. The constructor binds a loopback port, queues the first accept and only then
 * starts the thread that runs the io context. Each accepted socket becomes a Session that loops
 * through reading, looking up the reply in State::Record, and writing. Scripted replies and
 * recorded requests are shared between that thread and the test's own, so both are used under
 * State's mutex. Pending operations hold the sessions alive, and Stop must join the thread before
 * State is destroyed.
 */
#include "corvex/internal/core/tests/LocalHttpServer.h"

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
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <type_traits>

namespace CorvexTest {

namespace {

struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertificateFree {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;
using CertificatePtr = std::unique_ptr<X509, CertificateFree>;

// Throws rather than returning, so a failed step stops the test setup at its cause instead of
// showing up later as a puzzling handshake error.
void Check(bool ok, const char* what)
{
    if (!ok) throw std::runtime_error(std::string("test certificate: ") + what);
}

KeyPtr MakeKey()
{
    KeyPtr key(EVP_EC_gen("P-256"));
    Check(key != nullptr, "key generation");
    return key;
}

void AddExtension(X509* certificate, X509* issuer, int nid, const char* value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // The context supplies the certificates that some values are computed from: "hash" takes the
    // subject's public key, and "keyid" takes the issuer's subject key identifier.
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    Check(extension != nullptr, "extension");
    const int added = X509_add_ext(certificate, extension, -1);
    // X509_add_ext stores a copy, so this one is freed here, and before the check so that a throw
    // does not leak it.
    X509_EXTENSION_free(extension);
    Check(added == 1, "adding an extension");
}

// `issuer` null: self-signed authority.
CertificatePtr MakeCertificate(const char* commonName, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuerKey, long notBefore,
                               long notAfter, const char* subjectAltNames)
{
    // Shared by all authorities in the process, so two certificates never carry the same serial;
    // atomic because tests may issue from several threads.
    static std::atomic<long> serial{1};
    CertificatePtr certificate(X509_new());
    Check(certificate != nullptr, "X509_new");
    X509* raw = certificate.get();
    // The version field counts from zero, so 2 means X.509 v3, the version that allows extensions.
    X509_set_version(raw, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(raw), serial++);
    // Both times are offsets in seconds from now; a negative one lies in the past. An expired
    // certificate is made with -172800 and -86400, two days ago to one day ago.
    X509_gmtime_adj(X509_getm_notBefore(raw), notBefore);
    X509_gmtime_adj(X509_getm_notAfter(raw), notAfter);
    // Must come before the extensions, as the subject key identifier is a hash of this key.
    X509_set_pubkey(raw, key);
    X509_NAME* name = X509_get_subject_name(raw);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    // An authority is its own issuer and signer, so its subject name is used twice.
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
        // Copies the issuer's subject key identifier, so the issuer must already have that
        // extension. The authority gets it from the same call above.
        AddExtension(raw, signer, NID_authority_key_identifier, "keyid");
        // The names a client matches against the host. subjectAltNames may be null only for an
        // authority, which does not take this branch.
        AddExtension(raw, signer, NID_subject_alt_name, subjectAltNames);
    }
    // Signing comes last because the signature covers all the fields above; a later change would
    // invalidate it. X509_sign returns the signature's size, so success is a positive number, not
    // 1.
    Check(X509_sign(raw, issuerKey, EVP_sha256()) > 0, "signing");
    return certificate;
}

template <typename Write>
std::string WritePem(Write&& write)
{
    BIO* bio = BIO_new(BIO_s_mem());
    Check(bio != nullptr, "BIO_new");
    const bool ok = write(bio);
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    // The data pointer refers to memory owned by the BIO, so the text is copied before BIO_free. A
    // failed write becomes an empty string, which lets the BIO be freed before Check throws.
    std::string text = ok && length > 0 ? std::string(data, static_cast<size_t>(length)) : std::string();
    BIO_free(bio);
    Check(!text.empty(), "PEM writing");
    return text;
}
std::string ToPem(X509* certificate)
{
    return WritePem([certificate](BIO* bio) { return PEM_write_bio_X509(bio, certificate) == 1; });
}
// No cipher or passphrase is given, so the key is written unencrypted and the server can load it
// without a password callback.
std::string ToPem(EVP_PKEY* key)
{
    return WritePem(
        [key](BIO* bio) { return PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr) == 1; });
}

} // namespace

// The PEM text is kept beside the certificate so that CertificatePem can return a reference.
struct TestCertificateAuthority::Keys {
    KeyPtr key;
    CertificatePtr certificate;
    std::string certificatePem;
};

TestCertificateAuthority::TestCertificateAuthority() : m_keys(std::make_unique<Keys>())
{
    m_keys->key = MakeKey();
    m_keys->certificate = MakeCertificate("Gravetide Test CA", m_keys->key.get(), nullptr, m_keys->key.get(), -86400L,
                                          10 * 86400L, nullptr);
    m_keys->certificatePem = ToPem(m_keys->certificate.get());
}
// Defined here, where Keys is complete, as the unique_ptr needs its full type to delete it. A
// moved-from authority holds no keys, so CertificatePem and Issue must not be called on it.
TestCertificateAuthority::~TestCertificateAuthority() = default;
TestCertificateAuthority::TestCertificateAuthority(TestCertificateAuthority&&) noexcept = default;
TestCertificateAuthority& TestCertificateAuthority::operator=(TestCertificateAuthority&&) noexcept = default;

const std::string& TestCertificateAuthority::CertificatePem() const
{
    return m_keys->certificatePem;
}

// Each call makes a new key, so two identities never share one. The OpenSSL objects are freed on
// return and just their PEM text leaves.
TestIdentity TestCertificateAuthority::Issue(const char* subjectAltNames, long notBefore, long notAfter) const
{
    KeyPtr key = MakeKey();
    CertificatePtr certificate = MakeCertificate("Gravetide Test Server", key.get(), m_keys->certificate.get(),
                                                 m_keys->key.get(), notBefore, notAfter, subjectAltNames);
    return TestIdentity{ToPem(certificate.get()), ToPem(key.get())};
}

// Returns the first match; for a header sent several times, look through the headers list itself.
std::string RecordedHttpRequest::Header(const std::string& name) const
{
    for (const auto& [key, value] : headers) {
        if (boost::beast::iequals(key, name)) return value;
    }
    return {};
}

std::string GzipForTest(const std::string& text)
{
    z_stream stream{};
    // Window bits of 15 are the largest window, and adding 16 makes zlib write a gzip header and
    // trailer instead of its own.
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("deflateInit2");
    }
    // deflateBound gives an upper limit for this stream's settings, so one deflate call with
    // Z_FINISH can complete. The string is cut to the bytes really produced afterwards.
    std::string out(deflateBound(&stream, static_cast<uLong>(text.size())), '\0');
    // The cast is needed because next_in may be declared without const; deflate only reads from
    // it.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    // Checked after deflateEnd so that the stream is released on failure too.
    if (result != Z_STREAM_END) throw std::runtime_error("deflate");
    return out;
}

struct LocalHttpServer::State {
    using Tcp = boost::asio::ip::tcp;
    using Request = boost::beast::http::request<boost::beast::http::string_body>;

    explicit State(const TestIdentity* identity)
        : tls(identity != nullptr), ssl(boost::asio::ssl::context::tls_server), acceptor(io)
    {}

    void Accept();
    TestHttpReply Record(const Request& request);

    bool tls;
    // Destroyed after the io context, whose pending connections use it.
    boost::asio::ssl::context ssl;
    // Declared before the acceptor, which is built on it and must be destroyed first.
    boost::asio::io_context io;
    Tcp::acceptor acceptor;
    uint16_t port = 0;
    // Atomic because the server thread increments it while a test reads it without taking the
    // mutex.
    std::atomic<int> connections{0};
    // Guards replies and requests.
    mutable std::mutex mutex;
    std::map<std::string, TestHttpReply> replies;
    std::vector<RecordedHttpRequest> requests;
    // Must be joined before State goes away, since destroying a joinable std::thread ends the
    // process.
    std::thread thread;
};

namespace {

using PlainStream = boost::beast::tcp_stream;
using TlsStream = boost::beast::ssl_stream<boost::beast::tcp_stream>;

// One connection: handshake (TLS), then requests and replies in turn until
// the client closes or asks to close. Lives as long as an operation of it is
// pending.
template <typename Stream, typename Server>
class Session : public std::enable_shared_from_this<Session<Stream, Server>> {
public:
    template <typename... Args>
    Session(Server& server, Args&&... args)
        : m_server(server), m_stream(std::forward<Args>(args)...), m_timer(server.io)
    {}

    // Call it on a session already owned by a shared_ptr, as shared_from_this throws otherwise.
    // The handler's copy of that pointer keeps the session alive; on an error no new operation
    // starts, the last copy goes and the connection closes.
    void Start()
    {
        // Has to be a compile-time choice, because the plain stream has no async_handshake and the
        // other branch would not compile for it.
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
        // Clears the previous request so its headers and body do not mix with the next one.
        // m_buffer is left alone, as it may already hold the start of that request.
        m_request = {};
        boost::beast::http::async_read(m_stream, m_buffer, m_request,
                                       [self = this->shared_from_this()](boost::beast::error_code error, size_t) {
                                           if (!error) self->Answer();
                                       });
    }

    void Answer()
    {
        // The request is recorded before any delay, so a test can see it while the reply is still
        // waiting.
        const TestHttpReply reply = m_server.Record(m_request);
        m_response = {};
        m_response.version(m_request.version());
        m_response.result(reply.status);
        // insert keeps repeated names as separate headers, which several Set-Cookie lines need;
        // set would replace the earlier one.
        for (const auto& [name, value] : reply.headers) m_response.insert(name, value);
        const bool acceptsGzip =
            std::string(m_request[boost::beast::http::field::accept_encoding]).find("gzip") != std::string::npos;
        if (reply.gzip && acceptsGzip) {
            m_response.set(boost::beast::http::field::content_encoding, "gzip");
            m_response.body() = GzipForTest(reply.body);
        } else {
            m_response.body() = reply.body;
        }
        // Set after the version, since whether a connection stays open by default differs between
        // HTTP/1.0 and 1.1.
        m_response.keep_alive(m_request.keep_alive());
        // Derives Content-Length from the body, so it must follow the choice between plain and
        // compressed text.
        m_response.prepare_payload();
        if (reply.delayMs > 0) {
            // A timer rather than a sleep: the one server thread goes on serving other connections
            // meanwhile.
            m_timer.expires_after(std::chrono::milliseconds(reply.delayMs));
            m_timer.async_wait([self = this->shared_from_this()](boost::beast::error_code error) {
                if (!error) self->Write();
            });
        } else {
            Write();
        }
    }

    // The response is a member because it must stay valid until the write completes. When need_eof
    // says the connection has to close, nothing further is started and the session ends.
    void Write()
    {
        boost::beast::http::async_write(m_stream, m_response,
                                        [self = this->shared_from_this()](boost::beast::error_code error, size_t) {
                                            if (!error && !self->m_response.need_eof()) self->Read();
                                        });
    }

    // A plain reference is enough: pending handlers, and the sessions they hold, belong to the io
    // context inside this State.
    Server& m_server;
    Stream m_stream;
    boost::asio::steady_timer m_timer;
    boost::beast::flat_buffer m_buffer;
    boost::beast::http::request<boost::beast::http::string_body> m_request;
    boost::beast::http::response<boost::beast::http::string_body> m_response;
};

} // namespace

// Keeps one accept pending and queues the next from the handler. An error ends the loop, after
// which no new connections are taken.
void LocalHttpServer::State::Accept()
{
    acceptor.async_accept([this](boost::beast::error_code error, Tcp::socket socket) {
        if (error) return;
        // Counted before the handshake, so a client that rejects the certificate still adds one.
        ++connections;
        if (tls) {
            std::make_shared<Session<TlsStream, State>>(*this, std::move(socket), ssl)->Start();
        } else {
            std::make_shared<Session<PlainStream, State>>(*this, std::move(socket))->Start();
        }
        Accept();
    });
}

TestHttpReply LocalHttpServer::State::Record(const Request& request)
{
    RecordedHttpRequest recorded;
    recorded.method = std::string(request.method_string());
    recorded.target = std::string(request.target());
    for (const auto& field : request) {
        recorded.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
    }
    recorded.body = request.body();
    std::lock_guard<std::mutex> lock(mutex);
    // Looked up before recorded is moved into the list, since Path reads its target. The query is
    // ignored: "/a?x=1" finds the reply for "/a". A request without a scripted reply is recorded
    // as well and gets 404.
    const auto found = replies.find(recorded.Path());
    requests.push_back(std::move(recorded));
    if (found != replies.end()) return found->second;
    TestHttpReply missing;
    missing.status = 404;
    missing.body = "not found";
    return missing;
}

LocalHttpServer::LocalHttpServer() : LocalHttpServer(nullptr) {}

LocalHttpServer::LocalHttpServer(const TestIdentity& identity) : LocalHttpServer(&identity) {}

LocalHttpServer::LocalHttpServer(const TestIdentity* identity) : m_state(std::make_unique<State>(identity))
{
    State& state = *m_state;
    if (identity != nullptr) {
        state.ssl.use_certificate_chain(boost::asio::buffer(identity->certificatePem));
        state.ssl.use_private_key(boost::asio::buffer(identity->keyPem), boost::asio::ssl::context::pem);
    }
    // Port 0 lets the system choose a free port, which is read back below, so servers in parallel
    // test runs do not collide.
    const State::Tcp::endpoint endpoint(boost::asio::ip::make_address("127.0.0.1"), 0);
    state.acceptor.open(endpoint.protocol());
    state.acceptor.bind(endpoint);
    state.acceptor.listen();
    state.port = state.acceptor.local_endpoint().port();
    // Queued before the thread starts, because run returns at once when the io context has no
    // work. The socket already listens by then, so a client may connect as soon as the constructor
    // returns.
    state.Accept();
    state.thread = std::thread([&state] { state.io.run(); });
}

LocalHttpServer::~LocalHttpServer()
{
    Stop();
}

uint16_t LocalHttpServer::Port() const
{
    return m_state->port;
}

bool LocalHttpServer::IsTls() const
{
    return m_state->tls;
}

std::string LocalHttpServer::Address() const
{
    return std::string(m_state->tls ? "https://" : "http://") + "127.0.0.1:" + std::to_string(m_state->port);
}

// Replaces an earlier reply for the path and applies from the next request on, including on
// connections already open.
void LocalHttpServer::SetReply(const std::string& path, TestHttpReply reply)
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->replies[path] = std::move(reply);
}

// Returns a copy made under the lock, so the caller can walk it while the server goes on
// recording.
std::vector<RecordedHttpRequest> LocalHttpServer::Requests() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->requests;
}

void LocalHttpServer::ClearRequests()
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->requests.clear();
}

int LocalHttpServer::ConnectionCount() const
{
    return m_state->connections.load();
}

// A second call finds the thread already joined and returns, so the destructor may follow an
// explicit Stop. State itself stays, and the port, recorded requests and connection count can
// still be read. It must not be called from the server thread, which cannot join itself.
void LocalHttpServer::Stop()
{
    if (!m_state->thread.joinable()) return;
    m_state->io.stop();
    m_state->thread.join();
}

} // namespace CorvexTest
