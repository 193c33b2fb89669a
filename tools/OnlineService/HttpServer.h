#pragma once
// OnlineService::HttpServer: the online service on HTTP/1.1, over TLS when
// given a certificate and key (PEM files), plain otherwise, and plain only
// on a loopback address (development and tests). One network thread runs
// the sockets, the CallHandler and its store; other threads reach it only
// through the thread-safe calls below, which run their work on that thread.
//
// Bounds on what a peer can make it hold: a request's headers and body
// (larger: 413 and the connection closes; the body's bound is known once
// the headers name the call), a whole request arriving within
// the request time-out from the moment the server starts reading it (a slow
// or idle connection is closed, with a log line when part of a request had
// come), open connections (a newcomer beyond the bound is closed at once).
// A long poll is exempt from the time-out while the handler holds it.
//
// With a store that commits in groups (OnlineStore::GroupCommit), every
// answer, reads and held polls included, leaves only once the commits made
// before it are on disk (CommitGate); a failed flush answers the calls it
// held with 503 and Failure-Code 8.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/OnlineService/CallHandler.h"

namespace OnlineService {

struct ServerSettings {
    std::string address = "127.0.0.1";
    uint16_t port = 0; // 0: a free port, see GetPort
    // Both set: HTTPS only.
    std::string certificateFile;
    std::string keyFile;
    size_t maxHeaderBytes = 8192;
    size_t maxBodyBytes = 16384;
    // The telemetry call's body, whose lists may be larger (its form's
    // value bound, each byte perhaps sent as a "%" escape of three).
    size_t maxTelemetryBodyBytes = 1024 * 1024;
    Milliseconds requestTimeout{15000};
    size_t maxConnections = 4096;
    Milliseconds tick{100}; // how often held polls and idle sessions are looked at
    // Where the flushes of a store that commits in groups come from: the
    // store's own GroupCommit() when null (not owned; outlives the server).
    CommitFlusher* commitFlusher = nullptr;
};

class HttpServer {
public:
    // `store` is not owned; it must be open and outlive the server, and the
    // server's thread alone uses it between Start and Stop.
    HttpServer(OnlineStore& store, ServiceSettings service, ServerSettings server);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Listens and starts the network thread; false, with nothing running,
    // when the address, the certificate or the socket fails.
    bool Start(std::string& reason);
    // Answers the held polls, ends the sessions, closes everything and joins
    // the thread. Idempotent.
    void Stop();
    uint16_t GetPort() const;
    bool IsTls() const;

    // Thread-safe: CallHandler::QueueNotification on the network thread.
    bool QueueNotification(const std::string& accountName, const std::string& messageName, const std::string& bodyJson);
    // Thread-safe: CallHandler::QueueForProfile on the network thread.
    CallHandler::Queued QueueForProfile(const std::string& profileName, const std::string& messageName,
                                        const std::string& bodyJson, std::string& reason);
    // Thread-safe: CallHandler::RecordMatch on the network thread.
    bool RecordMatch(uint64_t matchId, const std::vector<int64_t>& profiles, int64_t startedUnixSeconds,
                     std::string& reason);
    // Thread-safe: CallHandler::GrantItem on the network thread.
    bool GrantItem(const std::string& accountName, int32_t definitionId, ItemRow& item, std::string& reason);
    size_t SessionCount();
    size_t HeldPollCount();
    // How many answers wait for their commits' flush (thread-safe).
    size_t AnswersWaiting();

    // The sockets, the handler and the thread (HttpServer.cpp).
    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

} // namespace OnlineService
