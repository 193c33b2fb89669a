/*
 * Serves the online calls over HTTP or HTTPS from one network thread that runs an io_context.
 * Accept takes sockets, Admit wraps each in a Connection, and that loops through reading a
 * request, handing it to the CallHandler and writing the reply. Replies pass through Answer, which
 * lets the commit gate hold them until their commits are on disk. Calls from other threads are
 * posted to the same context and block for the result, so the handler, the store and the gate's
 * queue need no locks of their own here. Start must succeed before those calls do any work, and
 * Stop takes things down in a fixed order.
 */
#include "tools/OnlineService/HttpServer.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <algorithm>
#include <atomic>
#include <future>
#include <optional>
#include <thread>
#include <utility>

#include "tools/OnlineService/CommitGate.h"
#include "tools/OnlineService/RequestReading.h"

namespace OnlineService {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

// Members are destroyed in reverse order, and the declarations rely on it: the gate goes first and
// joins its thread, which may still post the end of a flush into `io`. The atomics are those that
// threads other than the network thread read or that outlast the handlers.
struct HttpServer::Impl {
    // Before the context: connections still held by its handlers count
    // themselves out when it destroys them.
    std::atomic<size_t> connections{0};
    asio::io_context io;
    OnlineStore& store;
    ServerSettings settings;
    CallHandler handler;
    std::optional<asio::ssl::context> tls;
    tcp::acceptor acceptor{io};
    asio::steady_timer ticker{io};
    std::thread thread;
    std::atomic<uint16_t> port{0};
    std::atomic<bool> running{false};
    // With a store that commits in groups: what holds the answers until
    // their commits are on disk (after the context: it goes first).
    std::optional<CommitGate> gate;

    Impl(OnlineStore& s, ServiceSettings service, ServerSettings server)
        : store(s), settings(std::move(server)), handler(store, std::move(service))
    {
        // A flusher given in the settings wins over the store's own. With neither, `gate` stays
        // empty and answers leave without waiting.
        CommitFlusher* flusher = settings.commitFlusher != nullptr ? settings.commitFlusher : store.GroupCommit();
        if (flusher != nullptr) {
            gate.emplace(
                *flusher, [this](std::function<void()> task) { asio::post(io, std::move(task)); },
                [this](const std::string& line) { handler.Log(line); });
        }
    }

    void Accept();
    // A new connection, or its refusal when too many are open.
    void Admit(tcp::socket socket);
    // Connections taken at once when one comes, beside it.
    static constexpr size_t kAcceptBurst = 64;
    void Tick();
    // Sends `reply` through `write` once what it may have seen is durable;
    // the store's refusal instead when that failed.
    void Answer(WebReply reply, std::function<void(WebReply)> write);
    // Runs `work` on the network thread and blocks the caller until its result is there;
    // `fallback` comes back at once when the server is not running. It must not be called from the
    // network thread itself, which would then wait for a task that only it can run.
    template <typename Result, typename Work>
    Result RunOnThread(Result fallback, Work&& work);
    // RunOnThread for work that writes and whose caller tells what it did:
    // the result comes once the write is durable, `fallback` with `reason`
    // when it is not.
    template <typename Result, typename Work>
    Result RunDurably(Result fallback, std::string& reason, Work&& work);
};

namespace {

// A call whose commit did not reach the disk.
WebReply StoreRefusalReply()
{
    // Takes the place of the whole prepared reply, since that one may tell of data that never
    // reached the disk.
    WebReply reply;
    reply.status = StatusOf(FailureCode::StoreFailed);
    reply.failureCode = static_cast<int>(FailureCode::StoreFailed);
    reply.contentType = "text/plain";
    reply.body = "refused";
    return reply;
}

} // namespace

void HttpServer::Impl::Answer(WebReply reply, std::function<void(WebReply)> write)
{
    if (!gate) {
        write(std::move(reply));
        return;
    }
    // The lambda owns the reply while it waits, and is mutable so that it can move the reply out
    // when released. For a connection, `write` carries a shared pointer to it, so the connection
    // lives as long as the wait.
    gate->Hold([reply = std::move(reply), write = std::move(write)](bool durable) mutable {
        write(durable ? std::move(reply) : StoreRefusalReply());
    });
}

namespace {

bool IsLoopback(const asio::ip::address& address)
{
    return address.is_loopback() || (address.is_v6() && address.to_v6().is_v4_mapped() &&
                                     asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6()).is_loopback());
}

// One connection: reads a request, hands it to the handler, writes the
// reply, and again while the peer keeps the connection alive. `Stream` is
// a beast::tcp_stream or an ssl_stream over one.
template <typename Stream>
class Connection : public std::enable_shared_from_this<Connection<Stream>> {
public:
    // Counted from construction to destruction, so a connection still in its TLS handshake or
    // holding a poll takes up a place too.
    Connection(HttpServer::Impl& server, Stream stream, std::string peer)
        : m_server(server), m_stream(std::move(stream)), m_peer(std::move(peer))
    {
        ++m_server.connections;
    }
    ~Connection() { --m_server.connections; }

    // Separate from the constructor because shared_from_this needs a shared_ptr that already owns
    // the object. From here each pending operation's handler holds `self`; when a handler returns
    // without starting another operation or passing `self` on, the last reference goes, which
    // closes the socket and lowers the count.
    void Start()
    {
        if constexpr (std::is_same_v<Stream, beast::tcp_stream>) {
            Read();
        } else {
            // The handshake gets a deadline of its own, so a peer that connects and stays silent
            // cannot keep its place.
            beast::get_lowest_layer(m_stream).expires_after(m_server.settings.requestTimeout);
            m_stream.async_handshake(asio::ssl::stream_base::server, [self = this->shared_from_this()](
                                                                         beast::error_code error) {
                if (error) {
                    self->m_server.handler.Log("TLS handshake with " + self->m_peer + " failed: " + error.message());
                    return;
                }
                self->Read();
            });
        }
    }

private:
    void Read()
    {
        // A parser serves one message, so each request gets a new one. m_buffer is kept as it is:
        // it may already hold the first bytes of the next request.
        m_parser.emplace();
        m_parser->header_limit(static_cast<uint32_t>(m_server.settings.maxHeaderBytes));
        // The headers first, under the larger bound (the parser checks a
        // Content-Length against it as the headers end); the call they name
        // then sets the body's own bound.
        const ServerSettings& settings = m_server.settings;
        m_parser->body_limit(LargestBodyLimit(settings));
        beast::get_lowest_layer(m_stream).expires_after(settings.requestTimeout);
        http::async_read_header(
            m_stream, m_buffer, *m_parser, [self = this->shared_from_this()](beast::error_code error, size_t) {
                if (error) {
                    self->OnRead(error);
                    return;
                }
                const std::string_view target(self->m_parser->get().target().data(),
                                              self->m_parser->get().target().size());
                const size_t limit = BodyLimitForTarget(target, self->m_server.settings);
                const auto length = self->m_parser->content_length();
                // A declared length is refused before any more of the body is read: 20000 bytes
                // can pass the larger bound above and still fail here for a call whose limit is
                // 16384. A chunked body declares no length, and is caught by the parser's limit
                // set below while it is read.
                if (length && *length > limit) {
                    self->OnRead(http::error::body_limit);
                    return;
                }
                self->m_parser->body_limit(limit);
                // Goes on with the same parser and buffer. The deadline is not renewed, so headers
                // and body share one requestTimeout.
                http::async_read(self->m_stream, self->m_buffer, *self->m_parser,
                                 [self](beast::error_code readError, size_t) { self->OnRead(readError); });
            });
    }

    // Each read ends here, whether it succeeded or not. The branches that return without writing
    // start no new operation, and so let the connection close.
    void OnRead(beast::error_code error)
    {
        if (error == http::error::end_of_stream || error == asio::error::eof ||
            error == asio::ssl::error::stream_truncated) {
            return; // the peer closed between requests
        }
        if (error == beast::error::timeout) {
            // An idle kept-alive connection that runs out of time is normal and gets no log line;
            // one that had sent part of a request does.
            if (m_buffer.size() > 0 || m_parser->got_some()) {
                m_server.handler.Log("refused a request from " + m_peer + ": not complete within " +
                                     std::to_string(m_server.settings.requestTimeout.count()) + " ms (slow client)");
            }
            return;
        }
        if (error == http::error::body_limit || error == http::error::header_limit ||
            error == http::error::buffer_overflow) {
            m_server.handler.Log("refused a request from " + m_peer + ": " +
                                 (error == http::error::body_limit ? "body" : "headers") + " over the limit");
            // Written directly rather than through Answer, because this refusal tells nothing read
            // from the store and need not wait for a flush.
            WebReply reply;
            reply.status = StatusOf(FailureCode::BodyTooLarge);
            reply.failureCode = static_cast<int>(FailureCode::BodyTooLarge);
            reply.contentType = "text/plain";
            reply.body = "refused";
            // The client may still be sending the rest: the refusal must
            // reach it before the connection closes (see Discard).
            m_discardAfterWrite = true;
            // The request's own version may not have been parsed yet, so the reply goes out as
            // HTTP/1.1 (11). It is not kept alive, since the unread rest of the body would be
            // taken for the next request.
            Write(std::move(reply), false, 11);
            return;
        }
        if (error) {
            // An aborted operation was cancelled on this side, so it is not the peer's doing and
            // is not logged.
            if (error != asio::error::operation_aborted) {
                m_server.handler.Log("refused a request from " + m_peer + ": " + error.message());
            }
            return;
        }
        http::request<http::string_body> request = m_parser->release();
        WebRequest call;
        call.method = std::string(request.method_string());
        call.target = std::string(request.target());
        call.body = std::move(request.body());
        call.peer = m_peer;
        // Copied out now, because `request` ends with this function while the reply may come much
        // later.
        const bool keepAlive = request.keep_alive();
        const unsigned version = request.version();
        // A held poll may wait as long as the handler holds it.
        beast::get_lowest_layer(m_stream).expires_never();
        auto self = this->shared_from_this();
        // The handler may keep this callback for a held poll, and the gate may then hold the reply
        // again. `self` travels through both lambdas to keep the connection alive until Write, and
        // no new read starts before that, so one connection has one request in progress at a time.
        m_server.handler.Handle(call, Clock::now(), [self, keepAlive, version](WebReply reply) {
            self->m_server.Answer(std::move(reply), [self, keepAlive, version](WebReply durable) {
                self->Write(std::move(durable), keepAlive, version);
            });
        });
    }

    void Write(WebReply reply, bool keepAlive, unsigned version)
    {
        // The response is a member because async_write uses it until its handler runs; a local
        // would be gone by then. Assigning an empty one drops the fields of the reply before, such
        // as an old Failure-Code.
        m_response = {};
        m_response.version(version);
        m_response.result(reply.status);
        m_response.set(http::field::server, "gravetide_online");
        m_response.set(http::field::content_type, reply.contentType);
        m_response.set(http::field::cache_control, "no-store");
        if (reply.failureCode != 0) m_response.set("Failure-Code", std::to_string(reply.failureCode));
        m_response.body() = std::move(reply.body);
        m_response.keep_alive(keepAlive);
        // Needs the body in place, as it derives Content-Length from it.
        m_response.prepare_payload();
        // Sets a deadline again after OnRead switched it off for the handler, so a client that
        // does not take its reply is cut off.
        beast::get_lowest_layer(m_stream).expires_after(m_server.settings.requestTimeout);
        http::async_write(
            m_stream, m_response, [self = this->shared_from_this(), keepAlive](beast::error_code error, size_t) {
                if (error) return;
                if (keepAlive) {
                    self->Read();
                } else {
                    beast::error_code ignored;
                    // Ends the sending side, so the client sees the end of the reply. Without a
                    // Discard, the connection then goes with this handler's `self`.
                    beast::get_lowest_layer(self->m_stream).socket().shutdown(tcp::socket::shutdown_send, ignored);
                    if (self->m_discardAfterWrite) self->Discard(0);
                }
            });
    }

    // After a refusal of a request not read to its end: closing with its
    // bytes unread would reset the connection, and a client still sending
    // would lose the answer already on its way. So the rest is read and
    // dropped until the client closes, within a bound in bytes and time.
    void Discard(size_t discarded)
    {
        const ServerSettings& settings = m_server.settings;
        // With a largest body of 1048576 bytes and 8192 for headers, reading stops once more than
        // 1056768 bytes have been dropped.
        const size_t byteBound = LargestBodyLimit(settings) + settings.maxHeaderBytes;
        // True on the first round alone, since a read that succeeds adds at least one byte. The
        // deadline is thus set once and a slow trickle cannot extend it: with a requestTimeout of
        // 15000 ms it is the 2000 ms of kDiscardTime.
        if (discarded == 0) {
            beast::get_lowest_layer(m_stream).expires_after(std::min(settings.requestTimeout, kDiscardTime));
            m_buffer.clear();
        }
        if (discarded > byteBound) return;
        // The bytes are never committed to the buffer, so each round reuses the same space and
        // memory does not grow with what is dropped.
        m_stream.async_read_some(m_buffer.prepare(kDiscardChunk),
                                 [self = this->shared_from_this(), discarded](beast::error_code error, size_t bytes) {
                                     if (error) return; // closed by the client, or out of time
                                     self->Discard(discarded + bytes);
                                 });
    }

    static constexpr Milliseconds kDiscardTime{2000};
    static constexpr size_t kDiscardChunk = 64 * 1024;

    HttpServer::Impl& m_server;
    Stream m_stream;
    std::string m_peer;
    beast::flat_buffer m_buffer;
    std::optional<http::request_parser<http::string_body>> m_parser;
    http::response<http::string_body> m_response;
    bool m_discardAfterWrite = false;
};

} // namespace

void HttpServer::Impl::Accept()
{
    acceptor.async_accept([this](beast::error_code error, tcp::socket socket) {
        if (error) {
            // Closing the acceptor in Stop aborts the wait and ends this loop. Other errors, such
            // as a connection lost before it was taken, must not end it, or the server would take
            // no more newcomers.
            if (error != asio::error::operation_aborted) Accept();
            return;
        }
        Admit(std::move(socket));
        // Everyone else who is waiting too: one connection a turn of a busy
        // thread would keep newcomers (logins) waiting behind the calls of
        // those already in.
        for (size_t more = 0; more < kAcceptBurst; ++more) {
            tcp::socket next(io);
            beast::error_code none;
            // The acceptor is non-blocking (set in Start), so with nobody waiting this fails at
            // once and ends the burst. With 70 waiting, one turn takes 1 + 64, and the other 5
            // come with the next async_accept.
            acceptor.accept(next, none);
            if (none) break;
            Admit(std::move(next));
        }
        Accept();
    });
}

void HttpServer::Impl::Admit(tcp::socket socket)
{
    beast::error_code ignored;
    // Fails when the peer has already gone. The address is then an unspecified one, which matters
    // for log lines alone; the first operation on the socket reports the loss.
    const tcp::endpoint remote = socket.remote_endpoint(ignored);
    const std::string peer = remote.address().to_string(ignored);
    // With a bound of 4096, the 4097th connection is refused. The check and the count made in
    // Connection's constructor run on the same thread, so two newcomers cannot both take the last
    // place.
    if (connections.load() >= settings.maxConnections) {
        handler.Log("refused a connection from " + peer + ": " + std::to_string(settings.maxConnections) +
                    " connections are open");
        socket.close(ignored);
    } else if (tls) {
        std::make_shared<Connection<beast::ssl_stream<beast::tcp_stream>>>(
            *this, beast::ssl_stream<beast::tcp_stream>(beast::tcp_stream(std::move(socket)), *tls), peer)
            ->Start();
    } else {
        std::make_shared<Connection<beast::tcp_stream>>(*this, beast::tcp_stream(std::move(socket)), peer)->Start();
    }
}

// Set again after the handler's tick has returned, so ticks never overlap, and a slow one delays
// the next instead of piling up. Cancelling the timer in Stop arrives as an error and ends the
// chain.
void HttpServer::Impl::Tick()
{
    ticker.expires_after(settings.tick);
    ticker.async_wait([this](beast::error_code error) {
        if (error) return;
        handler.Tick(Clock::now());
        Tick();
    });
}

template <typename Result, typename Work>
Result HttpServer::Impl::RunOnThread(Result fallback, Work&& work)
{
    if (!running) return fallback;
    std::promise<Result> promise;
    std::future<Result> result = promise.get_future();
    // Capturing by reference is sound because the caller's frame stays blocked in get() until the
    // value is set. It also means the task has to run: the context must not end with it still
    // queued.
    asio::post(io, [&] { promise.set_value(work()); });
    return result.get();
}

template <typename Result, typename Work>
Result HttpServer::Impl::RunDurably(Result fallback, std::string& reason, Work&& work)
{
    if (!running) return fallback;
    std::promise<Result> promise;
    std::future<Result> result = promise.get_future();
    // Work runs first and the gate is asked after it, so the commit count that Hold reads includes
    // what the work wrote. Work that wrote nothing goes the same way, and returns at once when all
    // commits are durable.
    asio::post(io, [&] {
        Result done = work();
        if (!gate) {
            promise.set_value(done);
            return;
        }
        // The release may run long after this task has ended, so `done` and `fallback` are copied
        // into it. `promise` and `reason` live in the blocked caller's frame and can be referred
        // to; `reason` is written before set_value, which is what wakes the caller.
        gate->Hold([&promise, &reason, done, fallback](bool durable) {
            if (!durable) reason = "the store could not keep the write";
            promise.set_value(durable ? done : fallback);
        });
    });
    return result.get();
}

HttpServer::HttpServer(OnlineStore& store, ServiceSettings service, ServerSettings server)
    : m_impl(std::make_unique<Impl>(store, std::move(service), std::move(server)))
{}

HttpServer::~HttpServer()
{
    Stop();
}

bool HttpServer::Start(std::string& reason)
{
    Impl& impl = *m_impl;
    if (impl.running) return true;
    beast::error_code error;
    const asio::ip::address address = asio::ip::make_address(impl.settings.address, error);
    if (error) {
        reason = "not an IP address: " + impl.settings.address;
        return false;
    }
    // Either name alone asks for TLS, so a half-filled pair ends in a load error below and never
    // in plain HTTP.
    const bool wantTls = !impl.settings.certificateFile.empty() || !impl.settings.keyFile.empty();
    if (!wantTls && !IsLoopback(address)) {
        reason =
            "plain HTTP is offered on a loopback address only: give a certificate and key for " + impl.settings.address;
        return false;
    }
    if (wantTls) {
        impl.tls.emplace(asio::ssl::context::tls_server);
        // With these versions switched off, TLS 1.2 and later remain.
        impl.tls->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                              asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                              asio::ssl::context::no_tlsv1_1 | asio::ssl::context::single_dh_use);
        impl.tls->use_certificate_chain_file(impl.settings.certificateFile, error);
        if (!error) impl.tls->use_private_key_file(impl.settings.keyFile, asio::ssl::context::pem, error);
        if (error) {
            reason = "cannot load the certificate or key: " + error.message();
            // Admit and IsTls take a present context to mean HTTPS, so a half-loaded one must not
            // stay behind.
            impl.tls.reset();
            return false;
        }
    }
    const tcp::endpoint endpoint(address, impl.settings.port);
    // From here each step runs only if those before it succeeded, so `error` keeps the first
    // failure for the message. The acceptor is closed again on failure, which lets a later Start
    // open it anew.
    impl.acceptor.open(endpoint.protocol(), error);
    if (!error) impl.acceptor.set_option(asio::socket_base::reuse_address(true), error);
    if (!error) impl.acceptor.bind(endpoint, error);
    if (!error) impl.acceptor.listen(asio::socket_base::max_listen_connections, error);
    // Accept then takes what waits without ever blocking the thread.
    if (!error) impl.acceptor.non_blocking(true, error);
    if (error) {
        reason = "cannot listen on " + impl.settings.address + ":" + std::to_string(impl.settings.port) + ": " +
                 error.message();
        beast::error_code ignored;
        impl.acceptor.close(ignored);
        return false;
    }
    // Asked of the socket and not of the settings, because with port 0 the system has just chosen
    // one.
    impl.port = impl.acceptor.local_endpoint().port();
    // What names this service's own files to its clients: its one address
    // (an unspecified one names none).
    if (!address.is_unspecified()) {
        const std::string host = address.is_v6() ? "[" + address.to_string() + "]" : address.to_string();
        impl.handler.SetServiceOrigin(std::string(wantTls ? "https://" : "http://") + host + ":" +
                                      std::to_string(impl.port.load()));
    }
    // Both queue their first wait before the thread exists. That avoids a race with it, and run()
    // would return at once if it found no work.
    impl.Accept();
    impl.Tick();
    impl.running = true;
    impl.thread = std::thread([&impl] { impl.io.run(); });
    impl.handler.Log(std::string("listening on ") + impl.settings.address + ":" + std::to_string(impl.port.load()) +
                     (wantTls ? " (HTTPS)" : " (plain HTTP)"));
    return true;
}

void HttpServer::Stop()
{
    Impl& impl = *m_impl;
    // Makes a second call, or one without a successful Start, do nothing; the destructor relies on
    // this.
    if (!impl.running) return;
    // The thread runs on while the last answers wait, its sockets closed.
    auto keepRunning = asio::make_work_guard(impl.io);
    impl.RunOnThread(true, [&impl] {
        beast::error_code ignored;
        impl.acceptor.close(ignored);
        impl.ticker.cancel();
        impl.handler.EndAllSessions();
        return true;
    });
    // The last answers wait for their flush (a moment), unless it never ends.
    for (int wait = 0; wait < 100 && AnswersWaiting() != 0; ++wait) std::this_thread::sleep_for(Milliseconds(10));
    // Whatever is still held is now answered as not durable. This runs on the network thread
    // because the gate's queue belongs to it.
    impl.RunOnThread(true, [&impl] {
        if (impl.gate) impl.gate->Abandon();
        return true;
    });
    keepRunning.reset();
    // Cleared after the last RunOnThread above; any earlier, and those calls would return their
    // fallback without closing or abandoning anything.
    impl.running = false;
    // Give the last replies (polls answered above) a moment to leave.
    asio::steady_timer grace(impl.io, Milliseconds(50));
    // stop() makes run() return even while clients keep idle connections open, so the join cannot
    // hang on them.
    grace.async_wait([&impl](beast::error_code) { impl.io.stop(); });
    impl.thread.join();
}

// 0 until a Start has got as far as listening. The value is atomic, so any thread may ask.
uint16_t HttpServer::GetPort() const
{
    return m_impl->port;
}

bool HttpServer::IsTls() const
{
    return m_impl->tls.has_value();
}

bool HttpServer::QueueNotification(const std::string& accountName, const std::string& messageName,
                                   const std::string& bodyJson)
{
    // Waits for the handler but not for a flush, unlike RecordMatch and GrantItem. The arguments
    // can be captured by reference because the call blocks until the work is done.
    return m_impl->RunOnThread(
        false, [&] { return m_impl->handler.QueueNotification(accountName, messageName, bodyJson, Clock::now()); });
}

CallHandler::Queued HttpServer::QueueForProfile(const std::string& profileName, const std::string& messageName,
                                                const std::string& bodyJson, std::string& reason)
{
    // Set beforehand because the fallback of a stopped server brings no text with it. It has a
    // meaning only when the call was refused.
    reason = "the service is not running";
    return m_impl->RunOnThread(CallHandler::Queued::Refused, [&] {
        return m_impl->handler.QueueForProfile(profileName, messageName, bodyJson, Clock::now(), reason);
    });
}

bool HttpServer::RecordMatch(uint64_t matchId, const std::vector<int64_t>& profiles, int64_t startedUnixSeconds,
                             std::string& reason)
{
    reason = "the service is not running";
    // False can mean a stopped server, a refusal by the handler or a failed flush. The first and
    // the last each put their own text in `reason`.
    return m_impl->RunDurably(
        false, reason, [&] { return m_impl->handler.RecordMatch(matchId, profiles, startedUnixSeconds, reason); });
}

bool HttpServer::GrantItem(const std::string& accountName, int32_t definitionId, ItemRow& item, std::string& reason)
{
    reason = "the service is not running";
    // The handler gets `item` before the flush has ended, so what it holds counts only when the
    // result is true.
    return m_impl->RunDurably(false, reason, [&] {
        return m_impl->handler.GrantItem(accountName, definitionId, Clock::now(), item, reason);
    });
}

size_t HttpServer::SessionCount()
{
    return m_impl->RunOnThread(size_t{0}, [&] { return m_impl->handler.SessionCount(); });
}

size_t HttpServer::AnswersWaiting()
{
    // Read on the network thread, since the gate's queue has no lock. Without a gate nothing ever
    // waits, hence 0.
    return m_impl->RunOnThread(size_t{0}, [&] { return m_impl->gate ? m_impl->gate->Waiting() : size_t{0}; });
}

size_t HttpServer::HeldPollCount()
{
    return m_impl->RunOnThread(size_t{0}, [&] { return m_impl->handler.HeldPollCount(); });
}

} // namespace OnlineService
