// Bytes as a peer sends them to the online service's socket: read as the
// server reads a request (RequestReading.h: the headers' bound, then the
// bound of the call the target names), then the form body as the handler
// reads it for that call (FormBody.h, with the call's own limits), then
// handed to the handler over a store in memory, which must answer once.
// A request that reads must keep to the bounds it was read under, and so
// must the parameters of a body that reads.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "tools/OnlineService/CallHandler.h"
#include "tools/OnlineService/FormBody.h"
#include "tools/OnlineService/ItemCalls.h"
#include "tools/OnlineService/RequestReading.h"
#include "tools/OnlineService/SqliteStore.h"
#include "tools/OnlineService/StatsCalls.h"

namespace {

struct HttpRequestService {
    OnlineService::SqliteStore store;
    OnlineService::ServiceSettings settings;
    OnlineService::ServerSettings server;
    std::unique_ptr<OnlineService::CallHandler> handler;
    OnlineService::TimePoint now = OnlineService::Clock::now();

    HttpRequestService()
    {
        std::string reason;
        if (!store.Open(":memory:", reason)) std::abort();
        settings.passwordIterations = 1000;
        settings.callBurst = 0;
        settings.loginBurst = 0;
        settings.newsCallBurst = 0;
        settings.log = [](const std::string&) {};
        handler = std::make_unique<OnlineService::CallHandler>(store, settings);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static HttpRequestService service;
    if (size > 2 * 1024 * 1024) return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    OnlineService::WebRequest request;
    size_t used = 0;
    const OnlineService::RequestRead read = OnlineService::ReadRequest(bytes, service.server, request, used);
    if (read != OnlineService::RequestRead::Complete) return 0;
    if (used > size || request.body.size() > OnlineService::BodyLimitForTarget(request.target, service.server)) {
        std::abort();
    }
    const std::string path = request.target.substr(0, request.target.find('?'));
    const OnlineService::FormLimits limits =
        path == OnlineService::kTelemetryPath
            ? service.settings.telemetryForm
            : OnlineService::ItemCalls::FormLimitsFor(
                  path, OnlineService::StatsCalls::FormLimitsFor(path, service.settings.form));
    OnlineService::FormParameters form;
    std::string reason;
    if (form.Parse(request.body, limits, reason)) {
        if (form.Pairs().size() > limits.maxParameters) std::abort();
        for (const auto& [name, value] : form.Pairs()) {
            if (name.size() > limits.maxNameBytes || value.size() > limits.maxValueBytes) std::abort();
        }
    }
    request.peer = "127.0.0.1";
    int answers = 0;
    service.handler->Handle(request, service.now, [&](OnlineService::WebReply) { ++answers; });
    service.now += std::chrono::hours(1);
    service.handler->Tick(service.now);
    if (answers != 1) std::abort();
    return 0;
}
