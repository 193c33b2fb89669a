// gravetide_online_load: simulated players against the online service on
// loopback, over plain HTTP. Each player logs in (its account made at its
// first login), selects its profile, holds the long poll on a connection
// of its own, and until the run's time is up lists matches, reads its
// statistics, hosts a match (even players) or joins the match of the player
// before it (odd ones), and both start it, report its result and leave it;
// now and then it starts an automatch search and cancels it, and one player
// in five chats in a channel and whispers to its partner; then it logs out. Every player
// calls from an address of its own in 127.0.0.0/8, as players on the
// Internet do, so the service's limits per address apply to each alone.
//
//   gravetide_online_load --service PROGRAM [--players N] [--seconds S]
//   gravetide_online_load --port P [--pid PID] [--players N] [--seconds S]
//   gravetide_online_load --reference [--players N] [--seconds S]
//   (each also takes --idle)
//
// With --service it starts the service itself (a fresh store in a
// temporary folder, a short poll hold) and stops it at the end; with
// --port it calls a service that runs already (--pid: whose CPU and memory
// to report); with --reference it calls a minimal HTTP server of its own,
// on a thread of its own, that answers every call with the bytes the
// service would (a stand-in for the ratio of the service to bare HTTP).
// It prints calls a second, p50/p99/max latency per call kind, errors and
// the service's CPU time and resident memory, and exits 1 when a call
// failed. With --idle each player only signs in, holds its long poll and
// logs out at the end (the memory an idle player costs the service).
// Bounded: at most 10,000 players and 600 s; it stops by itself.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <coroutine>
#include <utility>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

constexpr int kMaxPlayers = 10000;
constexpr int kMaxSeconds = 600;

struct Options {
    std::string service;
    uint16_t port = 0;
    pid_t pid = -1;
    bool reference = false;
    bool idle = false;
    int players = 10;
    int seconds = 5;
};

// A host and its joiner: the match the host holds open this round, and
// how far the two have come with it.
struct Pairing {
    long long match = 0; // 0: none open
    std::string hostProfile, joinerProfile;
    bool joined = false;
    bool started = false;
    int reports = 0;
    bool joinerGone = false, hostGone = false;
};

// Latencies in milliseconds by call kind, and what failed.
struct Figures {
    std::map<int, Pairing> pairings; // by the host's index
    std::map<std::string, std::vector<double>> latencies;
    std::map<std::string, int> errors;
    int players = 0; // that logged in
    int loggedOut = 0;
};

std::string Escape(const std::string& text)
{
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string Form(const std::vector<std::pair<std::string, std::string>>& params)
{
    std::string body;
    for (const auto& [name, value] : params) body += (body.empty() ? "" : "&") + name + "=" + Escape(value);
    return body;
}

// One keep-alive connection from the player's own address.
class Connection {
public:
    Connection(asio::any_io_executor executor, tcp::endpoint service, asio::ip::address from)
        : m_executor(executor), m_service(service), m_from(from)
    {}

    // The reply's status and body; status 0 when the connection failed.
    // A kept connection the service has closed meanwhile (it closes idle
    // ones) is opened again once, as browsers and the client do.
    asio::awaitable<std::pair<unsigned, std::string>> Post(const std::string& path, const std::string& body,
                                                           std::chrono::seconds timeout)
    {
        const bool kept = m_open;
        auto reply = co_await PostOnce(path, body, timeout);
        if (reply.first == 0 && kept) reply = co_await PostOnce(path, body, timeout);
        co_return reply;
    }
    void Close()
    {
        m_stream.reset();
        m_buffer.clear();
        m_open = false;
    }

private:
    asio::awaitable<std::pair<unsigned, std::string>> PostOnce(const std::string& path, const std::string& body,
                                                               std::chrono::seconds timeout)
    {
        try {
            if (!m_open) {
                m_stream.emplace(m_executor);
                tcp::socket& socket = m_stream->socket();
                socket.open(tcp::v4());
                socket.bind(tcp::endpoint(m_from, 0));
                m_stream->expires_after(timeout);
                co_await m_stream->async_connect(m_service, asio::use_awaitable);
                m_open = true;
            }
            http::request<http::string_body> request{http::verb::post, path, 11};
            request.set(http::field::host, "127.0.0.1");
            request.set(http::field::content_type, "application/x-www-form-urlencoded; charset=UTF-8");
            request.body() = body;
            request.keep_alive(true);
            request.prepare_payload();
            m_stream->expires_after(timeout);
            co_await http::async_write(*m_stream, request, asio::use_awaitable);
            http::response<http::string_body> response;
            co_await http::async_read(*m_stream, m_buffer, response, asio::use_awaitable);
            if (!response.keep_alive()) Close();
            co_return std::make_pair(response.result_int(), std::move(response.body()));
        } catch (const std::exception&) {
            Close();
            co_return std::make_pair(0u, std::string());
        }
    }

    asio::any_io_executor m_executor;
    std::optional<beast::tcp_stream> m_stream;
    tcp::endpoint m_service;
    asio::ip::address m_from;
    beast::flat_buffer m_buffer;
    bool m_open = false;
};

asio::ip::address AddressOf(int player)
{
    // 127.1.0.1 onwards, 250 to a /24.
    return asio::ip::make_address_v4(static_cast<asio::ip::address_v4::uint_type>(
        (127u << 24) | (1u << 16) | (static_cast<unsigned>(player / 250) << 8) |
        static_cast<unsigned>(player % 250 + 1)));
}

// The number after the first "[" of `body` ("[0,...": 0), or -1.
long long FirstNumber(const std::string& body, size_t from = 0)
{
    const size_t at = body.find_first_of("-0123456789", from);
    return at == std::string::npos ? -1 : std::atoll(body.c_str() + at);
}

using Params = std::vector<std::pair<std::string, std::string>>;

// One call, timed and judged. The coroutines are functions with their
// arguments by value, not lambdas: g++ 12 cannot compile capturing ones.
asio::awaitable<std::pair<unsigned, std::string>> Call(Connection& calls, Figures& figures, std::string kind,
                                                       std::string path, Params params, long long alsoFine = 0)
{
    const Clock::time_point start = Clock::now();
    auto reply = co_await calls.Post(path, Form(params), std::chrono::seconds(30));
    figures.latencies[kind].push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    // A refusal for being busy is a failure of the service under load too.
    if (reply.first != 200) {
        ++figures.errors[kind + " (HTTP " + std::to_string(reply.first) + ")"];
    } else if (reply.second.rfind("[0", 0) != 0 && (alsoFine == 0 || FirstNumber(reply.second) != alsoFine)) {
        // Each of these calls answers result 0 when it did what was asked
        // (or `alsoFine`, a result that is no fault of the service's).
        ++figures.errors[kind + " (result " + std::to_string(FirstNumber(reply.second)) + ")"];
    }
    co_return reply;
}

// The calls' forms, built outside the coroutines: g++ 12 cannot compile a
// braced list within one.
std::string PollForm(const std::string& session, long long ack)
{
    return Form({{"sessionID", session}, {"ack", std::to_string(ack)}});
}
Params LoginForm(const std::string& name)
{
    return {{"accountName", name}, {"password", name + " pw"}};
}
Params SelectForm(const std::string& session, const std::string& name)
{
    return {{"sessionID", session}, {"profilename", name}};
}
Params FindForm(const std::string& session, const std::string& profile)
{
    return {{"sessionID", session},     {"profile_ids", "[" + profile + "]"},
            {"statGroup_ids", "[1]"},   {"race_ids", "[0]"},
            {"matchType_id", "2"},      {"modName", "Gravetide"},
            {"modVersion", "1"},        {"modDLLFile", "rules"},
            {"modDLLChecksum", "1"},    {"dataChecksum", "-1"},
            {"appBinaryChecksum", "2"}, {"cheatsEnabled", "0"}};
}
Params StatForm(const std::string& session, const std::string& profile)
{
    return {{"sessionID", session}, {"profileids", "[" + profile + "]"}};
}
Params HostForm(const std::string& session, const std::string& name, const std::string& profile)
{
    return {{"sessionID", session},
            {"advertisementid", "-1"},
            {"flags", ""},
            {"description", name},
            {"state", "0"},
            {"ownerid", profile},
            {"hostid", profile},
            {"visible", "1"},
            {"mapname", "Ash"},
            {"options", "o"},
            {"passworded", "0"},
            {"password", ""},
            {"maxplayers", "4"},
            {"currentPlayers", "1"},
            {"slotinfo", "s"},
            {"automatchPoll_id", "-1"},
            {"matchtype", "2"},
            {"modname", "Gravetide"},
            {"modversion", "1"},
            {"moddllfile", "rules"},
            {"moddllchecksum", "1"},
            {"datachecksum", "-1"},
            {"appbinarychecksum", "2"},
            {"cheatsenabled", "0"},
            {"arbitrated", "0"},
            {"statgroup", "-1"},
            {"race", "0"},
            {"team", "0"},
            {"party", "-1"}};
}
Params LeaveForm(const std::string& session, long long match)
{
    return {{"sessionID", session}, {"advertisementid", std::to_string(match)}};
}
Params LogoutForm(const std::string& session)
{
    return {{"sessionID", session}};
}
Params VersionFields(Params params)
{
    for (auto field : Params{{"modname", "Gravetide"},
                             {"modversion", "1"},
                             {"moddllfile", "rules"},
                             {"moddllchecksum", "1"},
                             {"datachecksum", "-1"},
                             {"appbinarychecksum", "2"},
                             {"cheatsenabled", "0"}}) {
        params.push_back(std::move(field));
    }
    return params;
}
Params JoinForm(const std::string& session, long long match, const std::string& profile)
{
    return VersionFields({{"sessionID", session},
                          {"advertisementid", std::to_string(match)},
                          {"password", ""},
                          {"statgroup", profile},
                          {"race", "0"},
                          {"team", "1"},
                          {"party", "-1"}});
}
Params StartForm(const std::string& session, long long match)
{
    return {{"sessionID", session}, {"advertisementid", std::to_string(match)}, {"state", "1"}};
}
// The host won, the joiner lost; each reports both lines.
Params ReportForm(const std::string& session, long long match, const Pairing& pairing)
{
    return {{"sessionID", session},
            {"match_id", std::to_string(match)},
            {"profile_ids", "[" + pairing.hostProfile + "," + pairing.joinerProfile + "]"},
            {"simplayerIDs", "[0,1]"},
            {"teamIDs", "[0,1]"},
            {"race_ids", "[0,0]"},
            {"results", "[1,0]"},
            {"xpGained", "[0,0]"},
            {"counters", "[\"[5]\",\"[3]\"]"}};
}
Params AutomatchForm(const std::string& session, const std::string& profile)
{
    return {{"sessionID", session},
            {"matchTypes", "[1]"},
            {"factionIDs", "[4]"},
            {"raceInfoKey", "[0]"},
            {"raceInfoProfileID", "[" + profile + "]"},
            {"raceInfoRaceID", "[2]"},
            {"options", "[\"o\"]"},
            {"partySessionID", "300"}};
}
Params ChannelForm(const std::string& session, int channel)
{
    return {{"sessionID", session}, {"chatroomID", std::to_string(channel)}};
}
Params ChannelTextForm(const std::string& session, int channel, int round)
{
    return {
        {"sessionID", session}, {"chatroomID", std::to_string(channel)}, {"message", "gg " + std::to_string(round)}};
}
Params WhisperForm(const std::string& session, const std::string& to, int round)
{
    return {{"sessionID", session}, {"recipientName", to}, {"message", "ready? " + std::to_string(round)}};
}

// Waits until `ready` holds, at most `limit`; whether it does.
asio::awaitable<bool> WaitUntil(std::function<bool()> ready, std::chrono::milliseconds limit)
{
    asio::steady_timer tick(co_await asio::this_coro::executor);
    const Clock::time_point until = Clock::now() + limit;
    while (!ready()) {
        if (Clock::now() >= until) co_return false;
        tick.expires_after(std::chrono::milliseconds(20));
        co_await tick.async_wait(asio::use_awaitable);
    }
    co_return true;
}

// A host's round: the match held open until its joiner is in, started,
// reported by both, left.
asio::awaitable<void> HostRound(Connection& calls, Figures& figures, int index, std::string session, std::string name,
                                std::string profile)
{
    auto hosted = co_await Call(calls, figures, "host", "/game/advertisement/host", HostForm(session, name, profile));
    // "[0,[id,...": the match made.
    const size_t made = hosted.second.find('[', 1);
    if (made == std::string::npos) co_return;
    const long long match = FirstNumber(hosted.second, made);
    Pairing& pairing = figures.pairings[index];
    pairing.match = match;
    pairing.hostProfile = profile;
    pairing.joined = pairing.started = false;
    pairing.reports = 0;
    const bool joined = co_await WaitUntil([&pairing] { return pairing.joined || pairing.joinerGone; },
                                           std::chrono::milliseconds(3000));
    if (joined && pairing.joined) {
        co_await Call(calls, figures, "start", "/game/advertisement/updateState", StartForm(session, match));
        pairing.started = true;
        co_await Call(calls, figures, "reportMatch", "/game/party/reportMatch", ReportForm(session, match, pairing));
        ++pairing.reports;
        co_await WaitUntil([&pairing] { return pairing.reports == 2 || pairing.joinerGone; },
                           std::chrono::milliseconds(3000));
    }
    pairing.match = 0;
    co_await Call(calls, figures, "leave", "/game/advertisement/leave", LeaveForm(session, match));
}

// A joiner's round: in the match its host holds open, then its report.
asio::awaitable<void> JoinRound(Connection& calls, Figures& figures, int host, std::string session, std::string profile)
{
    Pairing& pairing = figures.pairings[host];
    if (!co_await WaitUntil([&pairing] { return (pairing.match != 0 && !pairing.joined) || pairing.hostGone; },
                            std::chrono::milliseconds(3000)) ||
        pairing.hostGone) {
        co_return;
    }
    const long long match = pairing.match;
    pairing.joinerProfile = profile;
    auto joined = co_await Call(calls, figures, "join", "/game/advertisement/join", JoinForm(session, match, profile));
    if (joined.first != 200 || joined.second.rfind("[0", 0) != 0) {
        pairing.joinerGone = true; // the host goes on alone
        co_return;
    }
    pairing.joined = true;
    if (!co_await WaitUntil([&pairing] { return pairing.started || pairing.hostGone; },
                            std::chrono::milliseconds(3000)) ||
        !pairing.started) {
        co_return;
    }
    co_await Call(calls, figures, "reportMatch", "/game/party/reportMatch", ReportForm(session, match, pairing));
    co_await Call(calls, figures, "leave", "/game/advertisement/leave", LeaveForm(session, match));
    ++pairing.reports;
}

// The long poll, on its own connection, until the player logs out.
asio::awaitable<void> HoldPoll(asio::any_io_executor executor, tcp::endpoint service, int index, std::string session,
                               std::shared_ptr<bool> loggedOut, Figures& figures)
{
    Connection poll(executor, service, AddressOf(index));
    long long ack = 0;
    while (!*loggedOut) {
        const Clock::time_point start = Clock::now();
        auto reply = co_await poll.Post("/game/login/readSession", PollForm(session, ack), std::chrono::seconds(60));
        if (*loggedOut) break;
        figures.latencies["readSession (held)"].push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        if (reply.first != 200) {
            ++figures.errors["readSession (HTTP " + std::to_string(reply.first) + ")"];
            break;
        }
        ack = std::max(ack, FirstNumber(reply.second));
    }
}

asio::awaitable<void> Player(int index, tcp::endpoint service, Clock::time_point until, bool idle, Figures& figures)
{
    const asio::any_io_executor executor = co_await asio::this_coro::executor;
    Connection calls(executor, service, AddressOf(index));
    const std::string name = "load" + std::to_string(index);
    auto login = co_await Call(calls, figures, "login", "/game/login/login", LoginForm(name));
    const size_t quote = login.second.find('"');
    if (login.first != 200 || quote == std::string::npos) co_return;
    const std::string session = login.second.substr(quote + 1, 32);
    ++figures.players;
    auto selected =
        co_await Call(calls, figures, "selectProfile", "/game/login/selectProfile", SelectForm(session, name));
    // "[0,[version,id,...": the profile's ID is the record's second number.
    const size_t record = selected.second.find('[', 1);
    const size_t comma = record == std::string::npos ? std::string::npos : selected.second.find(',', record);
    const std::string profile = comma == std::string::npos ? "-1" : std::to_string(FirstNumber(selected.second, comma));

    const auto loggedOut = std::make_shared<bool>(false);
    asio::co_spawn(executor, HoldPoll(executor, service, index, session, loggedOut, figures), asio::detached);

    // Even players host, odd ones join the player before them; one in five
    // chats, in one of the service's three channels (a full one refuses), a
    // line in twenty rounds: each line answers every member's held poll.
    const bool hosts = index % 2 == 0;
    const int host = hosts ? index : index - 1;
    const std::string partner = "load" + std::to_string(hosts ? index + 1 : index - 1);
    const int channel = index % 5 == 0 ? 1 + (index / 5) % 3 : 0;
    bool inChannel = false;
    if (channel != 0) {
        auto joined =
            co_await Call(calls, figures, "joinChannel", "/game/chat/joinChannel", ChannelForm(session, channel), 2);
        inChannel = joined.second.rfind("[0", 0) == 0;
    }
    asio::steady_timer pause(executor);
    if (idle) {
        // Signed in with its poll held, and nothing else until the end.
        pause.expires_at(until);
        co_await pause.async_wait(asio::use_awaitable);
    }
    for (int round = 0; !idle && Clock::now() < until; ++round) {
        co_await Call(calls, figures, "findAdvertisements", "/game/advertisement/findAdvertisements",
                      FindForm(session, profile));
        co_await Call(calls, figures, "getPersonalStat", "/game/Leaderboard/getPersonalStat",
                      StatForm(session, profile));
        if (hosts) {
            co_await HostRound(calls, figures, index, session, name, profile);
        } else {
            co_await JoinRound(calls, figures, host, session, profile);
        }
        if ((index + round) % 3 == 0) {
            co_await Call(calls, figures, "automatch start", "/game/automatch/startpolling",
                          AutomatchForm(session, profile));
            co_await Call(calls, figures, "automatch stop", "/game/automatch/stoppolling", LogoutForm(session));
        }
        if (inChannel && (index / 5 + round) % 20 == 0) {
            co_await Call(calls, figures, "channel text", "/game/chat/sendText",
                          ChannelTextForm(session, channel, round));
            // The partner may have logged out already: "no such recipient".
            co_await Call(calls, figures, "whisper", "/game/chat/sendWhisper", WhisperForm(session, partner, round), 1);
        }
        // A player thinks between its rounds, two seconds or so: a round's
        // calls and the polls its notices answer stay within the service's
        // calls a second for a session.
        pause.expires_after(std::chrono::milliseconds(1500 + (index * 37 + round * 11) % 1000));
        co_await pause.async_wait(asio::use_awaitable);
    }
    *loggedOut = true;
    Pairing& pairing = figures.pairings[host];
    (hosts ? pairing.hostGone : pairing.joinerGone) = true;
    co_await Call(calls, figures, "logout", "/game/login/logout", LogoutForm(session));
    ++figures.loggedOut;
}

// A player arriving after `delay`; `done` once it has finished.
asio::awaitable<void> Arrive(int index, std::chrono::milliseconds delay, tcp::endpoint service, Clock::time_point until,
                             bool idle, Figures& figures, std::function<void()> done)
{
    asio::steady_timer wait(co_await asio::this_coro::executor, delay);
    co_await wait.async_wait(asio::use_awaitable);
    co_await Player(index, service, until, idle, figures);
    done();
}

// The CPU seconds (user and system) and the resident kilobytes of `pid`.
bool ReadProcess(pid_t pid, double& cpuSeconds, long& residentKb)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return false;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    unsigned long long user = 0, system = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) user = std::strtoull(field.c_str(), nullptr, 10);
        if (i == 15) system = std::strtoull(field.c_str(), nullptr, 10);
    }
    cpuSeconds = double(user + system) / double(sysconf(_SC_CLK_TCK));
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    residentKb = 0;
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) residentKb = std::atol(line.c_str() + 6);
    }
    return true;
}

// The minimal server of --reference: HTTP/1.1 keep-alive, and for each call
// the body the service answers it with (a held poll answered at once).
class ReferenceServer {
public:
    ReferenceServer() : m_acceptor(m_io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0))
    {
        Accept();
        m_thread = std::thread([this] { m_io.run(); });
    }
    ~ReferenceServer()
    {
        m_io.stop();
        m_thread.join();
    }
    uint16_t Port() const { return m_acceptor.local_endpoint().port(); }

private:
    static std::string BodyFor(std::string_view target)
    {
        if (target == "/game/login/login") {
            return "[0,\"0123456789abcdef0123456789abcdef\",[1,\"load\",\"\",\"\"],[],0,\"\",[],[],[1,[],[],[],[],[],"
                   "\"\"]]";
        }
        if (target == "/game/login/selectProfile") return "[0,[1,1,\"load\",\"\",\"\",\"\",1,0,-1],[],[],[],[],\"\"]";
        if (target == "/game/advertisement/host") return "[0,[7,\"127.0.0.1\",7001]]";
        if (target == "/game/login/readSession") return "0,[]";
        return "[0,[]]";
    }
    void Accept()
    {
        m_acceptor.async_accept([this](beast::error_code error, tcp::socket socket) {
            if (error) return;
            asio::co_spawn(m_io, Serve(std::move(socket)), asio::detached);
            Accept();
        });
    }
    static asio::awaitable<void> Serve(tcp::socket socket)
    {
        beast::tcp_stream stream(std::move(socket));
        beast::flat_buffer buffer;
        try {
            for (;;) {
                http::request<http::string_body> request;
                co_await http::async_read(stream, buffer, request, asio::use_awaitable);
                http::response<http::string_body> response{http::status::ok, request.version()};
                response.set(http::field::server, "gravetide_online");
                response.set(http::field::content_type, "text/plain");
                response.set(http::field::cache_control, "no-store");
                const std::string_view target(request.target().data(), request.target().size());
                if (target == "/game/login/readSession") {
                    // Held as the service holds it when nothing is queued.
                    asio::steady_timer hold(stream.get_executor(), std::chrono::seconds(2));
                    co_await hold.async_wait(asio::use_awaitable);
                }
                response.body() = BodyFor(target);
                response.keep_alive(request.keep_alive());
                response.prepare_payload();
                co_await http::async_write(stream, response, asio::use_awaitable);
                if (!request.keep_alive()) break;
            }
        } catch (const std::exception&) {}
    }

    asio::io_context m_io;
    tcp::acceptor m_acceptor;
    std::thread m_thread;
};

bool ReadNumber(const char* text, long low, long high, long& value)
{
    char* end = nullptr;
    value = std::strtol(text, &end, 10);
    return end != text && *end == '\0' && value >= low && value <= high;
}

bool ReadOptions(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        long number = 0;
        const bool hasValue = i + 1 < argc;
        if (option == "--reference") {
            options.reference = true;
        } else if (option == "--idle") {
            options.idle = true;
        } else if (option == "--service" && hasValue) {
            options.service = argv[++i];
        } else if (option == "--port" && hasValue && ReadNumber(argv[i + 1], 1, 65535, number)) {
            options.port = static_cast<uint16_t>(number), ++i;
        } else if (option == "--pid" && hasValue && ReadNumber(argv[i + 1], 1, 1L << 30, number)) {
            options.pid = static_cast<pid_t>(number), ++i;
        } else if (option == "--players" && hasValue && ReadNumber(argv[i + 1], 1, kMaxPlayers, number)) {
            options.players = static_cast<int>(number), ++i;
        } else if (option == "--seconds" && hasValue && ReadNumber(argv[i + 1], 1, kMaxSeconds, number)) {
            options.seconds = static_cast<int>(number), ++i;
        } else {
            return false;
        }
    }
    return options.reference + !options.service.empty() + (options.port != 0) == 1;
}

// Starts the service over a fresh store in `folder`; its pid and port.
pid_t StartService(const std::string& program, const std::string& folder, uint16_t& port)
{
    int out[2];
    if (::pipe(out) != 0) return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(out[1], 1);
        ::close(out[0]);
        const int quiet = ::open("/dev/null", O_WRONLY);
        if (quiet >= 0) ::dup2(quiet, 2); // its log: a line a call
        ::execl(program.c_str(), program.c_str(), "--data", folder.c_str(), "--port", "0", "--create-accounts-on-login",
                "--pbkdf2-iterations", "1000", "--poll-hold", "2", "--relay", "127.0.0.1:7001",
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    FILE* lines = ::fdopen(out[0], "r");
    char line[160] = {};
    unsigned number = 0;
    const bool listening = std::fgets(line, sizeof line, lines) != nullptr &&
                           std::sscanf(line, "gravetide_online listening on 127.0.0.1:%u", &number) == 1;
    std::fclose(lines);
    port = static_cast<uint16_t>(number);
    return listening ? child : -1;
}

double Percentile(std::vector<double>& values, double share)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<size_t>(share * double(values.size())))];
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!ReadOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: gravetide_online_load (--service PROGRAM | --port P [--pid PID] | --reference)\n"
                             "                            [--players N (1-10000)] [--seconds S (1-600)] [--idle]\n");
        return 2;
    }
    // Two connections a player, on both sides.
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    std::optional<ReferenceServer> reference;
    std::string folder;
    pid_t started = -1;
    if (options.reference) {
        reference.emplace();
        options.port = reference->Port();
    } else if (!options.service.empty()) {
        folder =
            (std::filesystem::temp_directory_path() / ("gravetide_online_load_" + std::to_string(::getpid()))).string();
        std::filesystem::create_directories(folder);
        started = StartService(options.service, folder, options.port);
        if (started < 0) {
            std::fprintf(stderr, "gravetide_online_load: the service did not start\n");
            return 2;
        }
        options.pid = started;
    }

    asio::io_context io;
    Figures figures;
    const tcp::endpoint service(asio::ip::make_address("127.0.0.1"), options.port);
    const Clock::time_point begin = Clock::now();
    const Clock::time_point until = begin + std::chrono::seconds(options.seconds);
    double cpuBefore = 0;
    long residentBefore = 0;
    const bool watched = options.pid > 0 && ReadProcess(options.pid, cpuBefore, residentBefore);
    // Players arrive over the first tenth of the run, as they would.
    int finished = 0;
    asio::steady_timer deadline(io, std::chrono::seconds(options.seconds + 90));
    asio::steady_timer sampler(io);
    for (int i = 0; i < options.players; ++i) {
        asio::co_spawn(io,
                       Arrive(i, std::chrono::milliseconds(int64_t(options.seconds) * 100 * i / options.players),
                              service, until, options.idle, figures,
                              [&] {
                                  // The last one done ends the run: io.run()
                                  // returns once the polls still held come back.
                                  if (++finished == options.players) {
                                      deadline.cancel();
                                      sampler.cancel();
                                  }
                              }),
                       asio::detached);
    }
    // Everything is done by then, or the run is cut.
    deadline.async_wait([&](beast::error_code error) {
        if (!error) {
            ++figures.errors["the run did not end in time"];
            io.stop();
        }
    });
    long residentPeak = residentBefore;
    double cpuAfter = cpuBefore;
    std::function<void()> sample = [&] {
        sampler.expires_after(std::chrono::milliseconds(250));
        sampler.async_wait([&](beast::error_code error) {
            long resident = 0;
            if (error || !watched || !ReadProcess(options.pid, cpuAfter, resident)) return;
            residentPeak = std::max(residentPeak, resident);
            sample();
        });
    };
    sample();
    io.run_for(std::chrono::seconds(options.seconds + 91));
    const double wall = std::chrono::duration<double>(Clock::now() - begin).count();
    if (watched) {
        long resident = 0;
        ReadProcess(options.pid, cpuAfter, resident);
        residentPeak = std::max(residentPeak, resident);
    }

    size_t calls = 0;
    for (const auto& [kind, values] : figures.latencies) calls += values.size();
    std::printf("%s: %d players (%d logged in, %d logged out), %.1f s, %.0f calls a second\n",
                options.reference ? "reference server" : "online service", options.players, figures.players,
                figures.loggedOut, wall, double(calls) / wall);
    std::printf("%-22s %8s %9s %9s %9s\n", "call", "count", "p50 ms", "p99 ms", "max ms");
    for (auto& [kind, values] : figures.latencies) {
        const double max = values.empty() ? 0 : *std::max_element(values.begin(), values.end());
        std::printf("%-22s %8zu %9.2f %9.2f %9.2f\n", kind.c_str(), values.size(), Percentile(values, 0.5),
                    Percentile(values, 0.99), max);
    }
    if (watched) {
        std::printf("service: %.2f CPU seconds (%.0f%% of one core), resident %ld KB before, %ld KB at most"
                    " (%.1f KB a player)\n",
                    cpuAfter - cpuBefore, 100.0 * (cpuAfter - cpuBefore) / wall, residentBefore, residentPeak,
                    double(residentPeak - residentBefore) / options.players);
    }
    int errors = 0;
    for (const auto& [what, count] : figures.errors) {
        std::printf("error: %s: %d\n", what.c_str(), count);
        errors += count;
    }
    if (figures.loggedOut != options.players) {
        std::printf("error: %d players did not finish their session\n", options.players - figures.loggedOut);
        ++errors;
    }
    std::printf("errors: %d\n", errors);
    if (started > 0) {
        ::kill(started, SIGTERM);
        int status = 0;
        ::waitpid(started, &status, 0);
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    return errors == 0 ? 0 : 1;
}
