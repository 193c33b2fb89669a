// The online service (tools/OnlineService) over loopback: one web call
// answered by the service beside a bare Boost.Beast server answering the
// same bytes (goal: within 2x), and many clients each holding a long poll
// (the heap a held poll takes, and the time a notification queued for every
// one of them takes to reach them all).
#include <malloc.h>

#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/PairedBench.h"
#include "tools/OnlineService/HttpServer.h"
#include "tools/OnlineService/SqliteStore.h"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

// The login benchmarks and the held polls share these settings. The log callback does nothing, so
// no time goes into writing log lines while calls are measured.
OnlineService::ServiceSettings BenchSettings()
{
    OnlineService::ServiceSettings settings;
    // The same count that AddAccounts passes to HashPassword; kept low because the held-poll
    // benchmark hashes one password per client before it can start.
    settings.passwordIterations = 1000;
    settings.callBurst = 0; // no rate limits: the benchmark is the only client
    settings.loginBurst = 0;
    // Long enough that the first polls are still held when the last client's arrives: the
    // held-poll benchmark waits until all of them are held at once.
    settings.pollHold = std::chrono::seconds(60);
    settings.log = [](const std::string&) {};
    return settings;
}

// Makes the accounts bench0 to bench(count - 1), all with the password "pw". The logins and
// QueueNotification build the same names from the index, so a change of the pattern must be made
// there too.
void AddAccounts(OnlineService::SqliteStore& store, int count)
{
    for (int i = 0; i < count; ++i) {
        OnlineService::PasswordRecord record;
        OnlineService::AccountRow account;
        std::string reason;
        OnlineService::HashPassword("pw", 1000, record);
        store.AddAccount("bench" + std::to_string(i), record, account, reason);
    }
}

http::request<http::string_body> Post(const std::string& path, const std::string& body)
{
    // 11 is Beast's number for HTTP/1.1.
    http::request<http::string_body> request{http::verb::post, path, 11};
    request.set(http::field::host, "127.0.0.1");
    request.set(http::field::content_type, "application/x-www-form-urlencoded; charset=UTF-8");
    request.body() = body;
    request.keep_alive(true);
    // Sets Content-Length from the body, so it has to come after the body is assigned.
    request.prepare_payload();
    return request;
}

// One keep-alive connection, synchronous.
struct SyncClient {
    asio::io_context io;
    tcp::socket socket{io};
    // Kept from call to call: a read may take in more bytes than one response needs, and those
    // belong to the next.
    beast::flat_buffer buffer;

    explicit SyncClient(uint16_t port) { socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port)); }
    // Blocks until the whole response is in, and returns its body alone. The overloads without an
    // error_code are used, so a broken connection throws.
    std::string Call(const http::request<http::string_body>& request)
    {
        http::write(socket, request);
        http::response<http::string_body> response;
        http::read(socket, buffer, response);
        return response.body();
    }
};

// Takes the 32 characters after the first double quote of the login reply: with the quote at index
// 3, those at 4 to 35. Without a quote the result is empty.
std::string SessionOf(const std::string& loginReply)
{
    const size_t quote = loginReply.find('"');
    return quote == std::string::npos ? std::string() : loginReply.substr(quote + 1, 32);
}

// The reference: a bare Beast server on one thread answering every request
// with the service's reply to the call measured, byte for byte.
class BareServer {
public:
    BareServer()
    {
        m_acceptor.open(tcp::v4());
        // Port 0 lets the system pick a free port, which Port() then reads back from the acceptor.
        m_acceptor.bind(tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
        // Listening starts before the thread does, so a client can connect as soon as the
        // constructor returns, even if accept has not been reached yet.
        m_acceptor.listen();
        m_thread = std::thread([this] {
            tcp::socket socket(m_io);
            m_acceptor.accept(socket);
            beast::flat_buffer buffer;
            beast::error_code error;
            for (;;) {
                http::request<http::string_body> request;
                http::read(socket, buffer, request, error);
                // The client closing its connection arrives here as an error and is the normal way
                // for the thread to end.
                if (error) return;
                http::response<http::string_body> response{http::status::ok, request.version()};
                response.set(http::field::server, "gravetide_online");
                response.set(http::field::content_type, "application/json");
                response.set(http::field::cache_control, "no-store");
                response.body() = "[0]";
                response.keep_alive(request.keep_alive());
                response.prepare_payload();
                http::write(socket, response, error);
                if (error) return;
            }
        });
    }
    // The join returns only after a client has connected and closed again, so the client must be
    // destroyed before the server.
    ~BareServer() { m_thread.join(); }
    uint16_t Port() const { return m_acceptor.local_endpoint().port(); }

private:
    asio::io_context m_io;
    tcp::acceptor m_acceptor{m_io};
    std::thread m_thread;
};

void BM_OnlineServiceCall_vs_bare_beast(benchmark::State& state)
{
    OnlineService::SqliteStore store;
    std::string reason;
    store.Open(":memory:", reason);
    AddAccounts(store, 1);
    OnlineService::HttpServer server(store, BenchSettings(), OnlineService::ServerSettings{});
    if (!server.Start(reason)) {
        state.SkipWithError(reason.c_str());
        return;
    }
    auto ours = std::make_unique<SyncClient>(server.GetPort());
    const std::string session = SessionOf(ours->Call(Post("/game/login/login", "accountName=bench0&password=pw")));
    const auto call = Post("/game/login/deselectProfile", "sessionID=" + session);
    std::unique_ptr<BareServer> bare = std::make_unique<BareServer>();
    auto reference = std::make_unique<SyncClient>(bare->Port());
    // Also makes one untimed call on each connection. On the early return, reference is destroyed
    // before bare, as locals go in reverse order, so the bare server's join can finish.
    if (ours->Call(call) != reference->Call(call)) {
        state.SkipWithError("the two servers answer differently");
        return;
    }
    benchpair::RunPaired(
        state, "vs_bare_beast", 0, [&] { benchmark::DoNotOptimize(ours->Call(call)); },
        [&] { benchmark::DoNotOptimize(reference->Call(call)); });
    reference.reset(); // the bare server's thread ends with its one connection
    bare.reset();
    server.Stop();
}
BENCHMARK(BM_OnlineServiceCall_vs_bare_beast)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Clients on one thread of their own, each sending a readSession and
// waiting for its reply.
class Pollers {
public:
    // Only builds the requests; connecting and sending are left to Send, so that the caller can
    // read the heap in between.
    Pollers(uint16_t port, const std::vector<std::string>& sessions, int64_t ack) : m_port(port)
    {
        for (const std::string& session : sessions) {
            auto poller = std::make_unique<Poller>(m_io);
            poller->request = Post("/game/login/readSession", "sessionID=" + session + "&ack=" + std::to_string(ack));
            m_pollers.push_back(std::move(poller));
        }
    }
    ~Pollers()
    {
        // Makes run() return even with reads still pending, without which the join could wait for
        // replies that are yet to come.
        m_io.stop();
        if (m_thread.joinable()) m_thread.join();
    }
    void Send()
    {
        for (auto& poller : m_pollers) {
            Poller* p = poller.get();
            p->socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), m_port));
            // The handlers run only once m_io.run() is called, on its single thread. The request,
            // buffer and response live in the Poller because they must outlast the asynchronous
            // operations.
            http::async_write(p->socket, p->request, [this, p](beast::error_code error, size_t) {
                if (error) return Done();
                http::async_read(p->socket, p->buffer, p->response, [this](beast::error_code, size_t) { Done(); });
            });
        }
        // Started after the writes are queued: run() returns at once when the context has no work.
        m_thread = std::thread([this] { m_io.run(); });
    }
    void WaitForAll()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The predicate is checked before sleeping, so replies that all came earlier are not
        // missed.
        m_done.wait(lock, [&] { return m_answered == m_pollers.size(); });
    }

private:
    struct Poller {
        explicit Poller(asio::io_context& io) : socket(io) {}
        tcp::socket socket;
        http::request<http::string_body> request;
        beast::flat_buffer buffer;
        http::response<http::string_body> response;
    };
    // Called once per poller, whether its exchange succeeded or failed, so an error cannot leave
    // WaitForAll waiting for good.
    void Done()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (++m_answered == m_pollers.size()) m_done.notify_all();
    }

    uint16_t m_port;
    asio::io_context m_io;
    // Declared after m_io, so the sockets are destroyed before the context they use.
    std::vector<std::unique_ptr<Poller>> m_pollers;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_done;
    size_t m_answered = 0;
};

// Logs every client in over one connection, then in each iteration has all of them hold a poll,
// queues one notification per client and times until the last exchange ends.
void BM_OnlineServiceHeldPolls(benchmark::State& state)
{
    const int clients = static_cast<int>(state.range(0));
    OnlineService::SqliteStore store;
    std::string reason;
    store.Open(":memory:", reason);
    AddAccounts(store, clients);
    OnlineService::HttpServer server(store, BenchSettings(), OnlineService::ServerSettings{});
    if (!server.Start(reason)) {
        state.SkipWithError(reason.c_str());
        return;
    }
    std::vector<std::string> sessions;
    {
        SyncClient login(server.GetPort());
        for (int i = 0; i < clients; ++i) {
            sessions.push_back(SessionOf(
                login.Call(Post("/game/login/login", "accountName=bench" + std::to_string(i) + "&password=pw"))));
        }
    }
    const std::string body = OnlineService::ExtensionMessageBody(1, "to everyone");
    double heapPerPoll = 0;
    double notifyMs = 0;
    int64_t delivered = 0; // what every client has seen: its next poll acknowledges it
    for (auto _ : state) {
        // With three iterations the polls carry ack 0, 1 and 2.
        Pollers pollers(server.GetPort(), sessions, delivered);
        // Read after the pollers and their requests exist, so their construction is not counted.
        const size_t heapBefore = mallinfo2().uordblks;
        pollers.Send();
        while (server.HeldPollCount() < size_t(clients)) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        heapPerPoll = (double(mallinfo2().uordblks) - double(heapBefore)) / clients;
        // The clock starts once all polls are held: connecting and sending stay out of the time.
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < clients; ++i)
            server.QueueNotification("bench" + std::to_string(i), "ExtensionMessage", body);
        pollers.WaitForAll();
        ++delivered;
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Overwritten each iteration, like heapPerPoll, so the counters show the last iteration's
        // values.
        notifyMs = seconds * 1000;
        state.SetIterationTime(seconds);
    }
    // The heap both ends of each poll took, client and service together (one
    // process): an upper bound for the service's share.
    state.counters["heap_bytes_per_held_poll"] = heapPerPoll;
    state.counters["notify_all_ms"] = notifyMs;
    server.Stop();
}
// The 1000 clients and the service share one process, so the polls alone take about 2000 open
// sockets, which the descriptor limit has to allow.
BENCHMARK(BM_OnlineServiceHeldPolls)->Arg(1000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
