/*
 * Turns lists of name and value pairs into form bodies and carries them to a server on the local
 * machine, one call at a time. HostParams and ModVersionParams supply field lists, Post encodes
 * such a list with FormEncode, and Send wraps the text in an HTTP request. From there Exchange
 * writes and ReadReply parses the answer into a Reply. Both streams run on one io_context, which
 * Run drives until the started operation has finished, so the calls look synchronous. The
 * constructor must have connected before the other calls make sense, and the read buffer is
 * carried over from reply to reply.
 */
#pragma once
// A client of the online service for the tests: Boost.Beast over one
// keep-alive connection, plain or TLS (verifying the server against a CA
// given as PEM, for the address 127.0.0.1). Each call blocks until the
// reply, the close of the connection, or its own time-out.
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <openssl/x509v3.h>

#include <cctype>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace onlinetest {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

using Params = std::vector<std::pair<std::string, std::string>>;

// The seven version fields that the host, join and observe calls carry.
inline Params ModVersionParams(const std::string& modName = "Gravetide", const std::string& modVersion = "1.2",
                               const std::string& dllFile = "rules.dll", const std::string& dllChecksum = "77",
                               const std::string& dataChecksum = "-1", const std::string& appChecksum = "123456")
{
    return {{"modname", modName},           {"modversion", modVersion},
            {"moddllfile", dllFile},        {"moddllchecksum", dllChecksum},
            {"datachecksum", dataChecksum}, {"appbinarychecksum", appChecksum},
            {"cheatsenabled", "0"}};
}

// A host call's fields for a new, open advertisement of the profile `host`
// (its ID as text), which holds the match's one player so far.
struct HostedMatch {
    std::string host;
    std::string map;
    int maxPlayers = 2;
    int matchType = 0;
    int race = 0;
    std::string description = "am";
    bool visible = false;
    Params version = ModVersionParams();
};
// The list holds no sessionID, so a call that needs a session adds that field itself. The profile
// in `host` fills both ownerid and hostid.
inline Params HostParams(const HostedMatch& match)
{
    Params params = {{"advertisementid", "-1"},
                     {"flags", ""},
                     {"description", match.description},
                     {"state", "0"},
                     {"ownerid", match.host},
                     {"hostid", match.host},
                     {"visible", match.visible ? "1" : "0"},
                     {"mapname", match.map},
                     {"options", ""},
                     {"passworded", "0"},
                     {"password", ""},
                     {"maxplayers", std::to_string(match.maxPlayers)},
                     {"currentPlayers", "1"},
                     {"slotinfo", ""},
                     {"automatchPoll_id", "-1"},
                     {"matchtype", std::to_string(match.matchType)}};
    params.insert(params.end(), match.version.begin(), match.version.end());
    params.insert(params.end(), {{"arbitrated", "0"},
                                 {"statgroup", "-1"},
                                 {"race", std::to_string(match.race)},
                                 {"team", "0"},
                                 {"party", "-1"}});
    return params;
}

struct Reply {
    int status = 0;          // 0: no reply (the connection closed or failed)
    std::string failureCode; // the "Failure-Code" header, empty when none
    std::string body;
};

// Names and values are encoded alike: {"mapname", "Ash Ridge"} becomes mapname=Ash+Ridge, and "["
// (0x5b) becomes %5b, from the digits at 5 and 11 of kHex. An empty value still leaves its
// "name=".
inline std::string FormEncode(const Params& params)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (const auto& [name, value] : params) {
        if (!out.empty()) out += '&';
        for (const std::string* part : {&name, &value}) {
            for (const char c : *part) {
                // A plain char may be negative for bytes above 127; std::isalnum is undefined for
                // such values, and the shift below would index outside kHex.
                const auto byte = static_cast<unsigned char>(c);
                if (std::isalnum(byte) || c == '-' || c == '_' || c == '.') {
                    out += c;
                } else if (c == ' ') {
                    out += '+';
                } else {
                    out += '%';
                    out += kHex[byte >> 4];
                    out += kHex[byte & 15];
                }
            }
            // Compares addresses, not text, so a pair whose name equals its value still gets
            // exactly one "=".
            if (part == &name) out += '=';
        }
    }
    return out;
}

// After construction exactly one of m_plain and m_secure holds a stream, and the calls choose
// between them by testing m_plain. The handlers capture references to locals or `this`; that works
// because Run does not return before they have been called.
class Client {
public:
    // `caPem` empty: plain HTTP. Every step runs as an asynchronous
    // operation under the stream's time-out (Beast applies it to those only).
    explicit Client(uint16_t port, const std::string& caPem = std::string(),
                    std::chrono::milliseconds timeout = std::chrono::seconds(10))
        : m_timeout(timeout)
    {
        const asio::ip::tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), port);
        if (caPem.empty()) {
            m_plain.emplace(m_io);
            m_plain->expires_after(m_timeout);
            m_plain->async_connect(endpoint, [this](beast::error_code error) { m_error = error; });
            Run();
            return;
        }
        m_tls.emplace(asio::ssl::context::tls_client);
        m_tls->add_certificate_authority(asio::buffer(caPem), m_error);
        // A TLS stream takes over the context's verify mode when it is created, so this has to
        // come before m_secure is made.
        m_tls->set_verify_mode(asio::ssl::verify_peer);
        m_secure.emplace(m_io, *m_tls);
        // verify_peer alone checks the chain up to the CA; this adds that the certificate must be
        // issued for this address. It must be set before the handshake starts.
        X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(m_secure->native_handle()), "127.0.0.1");
        beast::get_lowest_layer(*m_secure).expires_after(m_timeout);
        beast::get_lowest_layer(*m_secure).async_connect(endpoint, [this](beast::error_code error) {
            m_error = error;
            if (!error) {
                // Started from the connect handler, so the single Run below covers both steps and
                // both share the one deadline set above. m_error ends as the handshake's result,
                // or as the connect error when no handshake began.
                m_secure->async_handshake(asio::ssl::stream_base::client,
                                          [this](beast::error_code shake) { m_error = shake; });
            }
        });
        Run();
    }

    // Whether the connection (and handshake) succeeded.
    bool Connected() const { return !m_error; }

    Reply Post(const std::string& path, const Params& params) { return Send("POST", path, FormEncode(params)); }

    Reply Send(const std::string& method, const std::string& target, const std::string& body)
    {
        auto request = std::make_shared<http::request<http::string_body>>(http::string_to_verb(method), target, 11);
        request->set(http::field::host, "127.0.0.1");
        request->set(http::field::content_type, "application/x-www-form-urlencoded; charset=UTF-8");
        request->body() = body;
        request->keep_alive(true);
        // Derives Content-Length from the body, so it must follow the assignment of the body.
        request->prepare_payload();
        return m_plain
                   ? Exchange(*m_plain, [&](auto& stream, auto done) { http::async_write(stream, *request, done); })
                   : Exchange(*m_secure, [&](auto& stream, auto done) { http::async_write(stream, *request, done); });
    }

    // Writes `bytes` as they stand, then reads one reply (or the close).
    Reply SendRaw(const std::string& bytes)
    {
        // asio::buffer only points at `bytes`; the string stays alive because Exchange finishes
        // the write before it returns.
        auto write = [&](auto& stream, auto done) { asio::async_write(stream, asio::buffer(bytes), done); };
        return m_plain ? Exchange(*m_plain, write) : Exchange(*m_secure, write);
    }

    // Writes `bytes` and returns without reading.
    void WriteOnly(const std::string& bytes)
    {
        // The outcome of the write is not reported to the caller. Only the plain stream is used
        // here, so the client must have been built without a CA.
        beast::error_code ignored;
        auto done = [&](beast::error_code error, size_t) { ignored = error; };
        m_plain->expires_after(m_timeout);
        asio::async_write(*m_plain, asio::buffer(bytes), done);
        Run();
    }

    // Reads one reply: status 0 when the connection closed or timed out
    // (TimedOut tells which).
    Reply Read() { return m_plain ? ReadReply(*m_plain) : ReadReply(*m_secure); }
    // Speaks of the last read only. When a write fails, Exchange returns before reading and
    // m_readError keeps its earlier value.
    bool TimedOut() const { return m_readError == beast::error::timeout; }

private:
    void Run()
    {
        // An io_context that ran out of work stays stopped; without the restart, every run after
        // the first would return at once without doing anything.
        m_io.restart();
        m_io.run();
    }

    template <typename Stream, typename Write>
    Reply Exchange(Stream& stream, Write&& write)
    {
        // A deadline set by expires_after is a fixed moment, not a span per operation, so each
        // step sets it anew. Write and read get m_timeout each, and one exchange may take up to
        // twice that.
        beast::get_lowest_layer(stream).expires_after(m_timeout);
        beast::error_code error;
        write(stream, [&](beast::error_code written, size_t) { error = written; });
        Run();
        if (error) return Reply{};
        return ReadReply(stream);
    }

    template <typename Stream>
    Reply ReadReply(Stream& stream)
    {
        beast::get_lowest_layer(stream).expires_after(m_timeout);
        http::response<http::string_body> response;
        http::async_read(stream, m_buffer, response, [&](beast::error_code error, size_t) { m_readError = error; });
        Run();
        if (m_readError) return Reply{};
        Reply reply;
        reply.status = static_cast<int>(response.result_int());
        reply.failureCode = std::string(response["Failure-Code"]);
        reply.body = response.body();
        return reply;
    }

    std::chrono::milliseconds m_timeout;
    asio::io_context m_io;
    beast::error_code m_error;
    beast::error_code m_readError;
    // Kept between reads because a read may fetch bytes beyond the end of one reply; they belong
    // to the next one.
    beast::flat_buffer m_buffer;
    std::optional<beast::tcp_stream> m_plain;
    std::optional<asio::ssl::context> m_tls;
    std::optional<beast::ssl_stream<beast::tcp_stream>> m_secure;
};

} // namespace onlinetest
