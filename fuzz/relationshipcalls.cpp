// The relationship calls as a client sends them to the online service: the
// first byte picks the call and whose session sends it (alice's or bob's),
// the rest is the form body, in which "@S" stands for that session's ID so
// that the calls get past the session check. The handler runs over a store
// in memory with alice, bob and carol; every call must be answered once,
// whatever the body, and a friendship is always held by both sides.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "tools/OnlineService/CallHandler.h"
#include "tools/OnlineService/PasswordHash.h"
#include "tools/OnlineService/SqliteStore.h"

namespace {

const char* const kRelationshipTargets[] = {
    "/game/relationship/addfriend", "/game/relationship/acceptFriend", "/game/relationship/rejectRequest",
    "/game/relationship/ignore", "/game/relationship/clearRelationship", "/game/relationship/getRelationships",
    // Appended, so that the seeds' first bytes keep their calls.
    "/game/relationship/setPresence", "/game/relationship/setPresenceContext", "/game/relationship/setPresenceProperty",
    "/game/relationship/getUserStatus"};
constexpr size_t kTargetCount = sizeof kRelationshipTargets / sizeof kRelationshipTargets[0];
constexpr int32_t kFriend = 3;

struct RelationshipService {
    OnlineService::SqliteStore store;
    std::unique_ptr<OnlineService::CallHandler> handler;
    std::string sessions[2];
    OnlineService::TimePoint now = OnlineService::Clock::now();

    RelationshipService()
    {
        std::string reason;
        if (!store.Open(":memory:", reason)) std::abort();
        OnlineService::ServiceSettings settings;
        settings.passwordIterations = 1000;
        settings.createAccountsOnLogin = true;
        settings.callBurst = 0;
        settings.loginBurst = 0;
        settings.log = [](const std::string&) {};
        handler = std::make_unique<OnlineService::CallHandler>(store, settings);
        SignIn(0, "alice");
        SignIn(1, "bob");
        OnlineService::PasswordRecord record;
        OnlineService::AccountRow carol;
        if (!OnlineService::HashPassword("pw", 1000, record) || !store.AddAccount("carol", record, carol, reason)) {
            std::abort();
        }
    }
    void SignIn(int who, const std::string& name)
    {
        OnlineService::WebRequest login{"POST", "/game/login/login", "accountName=" + name + "&password=pw",
                                        "127.0.0.1"};
        handler->Handle(login, now, [&](OnlineService::WebReply reply) {
            const size_t quote = reply.body.find('"');
            sessions[who] = quote == std::string::npos ? std::string() : reply.body.substr(quote + 1, 32);
        });
        OnlineService::WebRequest select{"POST", "/game/login/selectProfile",
                                         "sessionID=" + sessions[who] + "&profilename=" + name, "127.0.0.1"};
        handler->Handle(select, now, [](OnlineService::WebReply) {});
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static RelationshipService service;
    if (size == 0 || size > 65536) return 0;
    OnlineService::WebRequest request;
    request.method = "POST";
    request.target = kRelationshipTargets[(data[0] & 0x7F) % kTargetCount];
    const int who = (data[0] & 0x80) != 0 ? 1 : 0;
    request.peer = "127.0.0.1";
    const std::string body(reinterpret_cast<const char*>(data + 1), size - 1);
    for (size_t at = 0; at < body.size(); ++at) {
        if (body.compare(at, 2, "@S") == 0) {
            request.body += service.sessions[who];
            ++at;
        } else {
            request.body += body[at];
        }
    }
    int answers = 0;
    service.handler->Handle(request, service.now, [&](OnlineService::WebReply) { ++answers; });
    service.now += std::chrono::seconds(1);
    service.handler->Tick(service.now);
    if (answers != 1) std::abort();
    for (int64_t owner = 1; owner <= 3; ++owner) {
        for (int64_t other = 1; other <= 3; ++other) {
            int32_t type = 0, back = 0;
            std::string reason;
            if (!service.store.FindRelationship(owner, other, type, reason) ||
                !service.store.FindRelationship(other, owner, back, reason)) {
                std::abort();
            }
            if ((type == kFriend) != (back == kFriend)) std::abort();
        }
    }
    if (service.handler->SessionCount() < 2) {
        service.SignIn(0, "alice");
        service.SignIn(1, "bob");
    }
    return 0;
}
