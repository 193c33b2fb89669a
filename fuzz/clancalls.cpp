// The clan calls as a client sends them to the online service: the first
// byte picks the call and whose session sends it (alice's or bob's), the
// rest is the form body, in which "@S" stands for that session's ID so that
// the calls get past the session check. The handler runs over a store in
// memory with alice, bob and carol; every call must be answered once,
// whatever the body, and every clan keeps exactly one leader.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "tools/OnlineService/CallHandler.h"
#include "tools/OnlineService/PasswordHash.h"
#include "tools/OnlineService/SqliteStore.h"

namespace {

const char* const kClanTargets[] = {
    "/game/clan/create",  "/game/clan/invite",  "/game/clan/acceptInvite", "/game/clan/declineInvite",
    "/game/clan/leave",   "/game/clan/disband", "/game/clan/kickMember",   "/game/clan/changeMemberRank",
    "/game/clan/sendText"};
constexpr size_t kClanTargetCount = sizeof kClanTargets / sizeof kClanTargets[0];

struct ClanService {
    OnlineService::SqliteStore store;
    std::unique_ptr<OnlineService::CallHandler> handler;
    std::string sessions[2];
    OnlineService::TimePoint now = OnlineService::Clock::now();

    ClanService()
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
    static ClanService service;
    if (size == 0 || size > 65536) return 0;
    OnlineService::WebRequest request;
    request.method = "POST";
    request.target = kClanTargets[(data[0] & 0x7F) % kClanTargetCount];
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
    for (int64_t profile = 1; profile <= 3; ++profile) {
        int64_t clan = -1;
        int32_t rank = 0;
        std::string reason;
        if (!service.store.FindClanOfProfile(profile, clan, rank, reason)) std::abort();
        if (clan == -1) continue;
        std::vector<OnlineService::ClanMemberRow> members;
        if (!service.store.ListClanMembers(clan, members, reason)) std::abort();
        int leaders = 0;
        for (const OnlineService::ClanMemberRow& member : members) leaders += member.rank == 0 ? 1 : 0;
        if (leaders != 1) std::abort();
    }
    if (service.handler->SessionCount() < 2) {
        service.SignIn(0, "alice");
        service.SignIn(1, "bob");
    }
    return 0;
}
