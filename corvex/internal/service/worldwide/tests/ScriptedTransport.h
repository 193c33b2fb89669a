#pragma once
// A scripted stand-in for the login service's transport: each request is
// recorded and answered by the script of its path (status, body, headers)
// after a number of pumps, or never (held until the test releases it).
// Requests may be made and pumped from the long-poll thread: everything is
// under one lock.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "corvex/internal/service/worldwide/WorldwideHttpTransport.h"

namespace WorldwideTest {

struct ScriptedReply {
    int32_t status = 200;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    int32_t pumps = 1; // Runs before it completes
    bool held = false; // never completes by itself
};

struct RecordedRequest {
    int32_t handle = -1;
    bool post = false;
    std::string path;
    std::string body;
    uint32_t timeoutMs = 0;
};

inline ScriptedReply Reply(int32_t status, std::string body,
                           std::vector<std::pair<std::string, std::string>> headers = {}, int32_t pumps = 1,
                           bool held = false)
{
    ScriptedReply reply;
    reply.status = status;
    reply.body = std::move(body);
    reply.headers = std::move(headers);
    reply.pumps = pumps;
    reply.held = held;
    return reply;
}

class ScriptedTransport final : public Corvex::WorldwideHttpTransport {
public:
    ScriptedTransport();
    ~ScriptedTransport() override;
    // Replies for a path, used in order; the last one repeats.
    void Script(const std::string& path, std::vector<ScriptedReply> replies);
    std::vector<RecordedRequest> Requests();
    // Requests whose job still exists.
    uint32_t LiveRequests();
    // Completes every held request of the path with this reply.
    void Release(const std::string& path, const ScriptedReply& reply);

    OwningPtr<Corvex::AsyncJob> CreateRequest(int32_t handle, const char* address, const Corvex::HttpRequestText& text,
                                              Corvex::HttpResponse* response, uint32_t timeoutMs) override;
    NetworkArray<Corvex::basic_string<char>>& GetCookies() override { return m_cookies; }

    struct Shared; // between the transport and its jobs

private:
    std::shared_ptr<Shared> m_shared;
    NetworkArray<Corvex::basic_string<char>> m_cookies;
};

} // namespace WorldwideTest
