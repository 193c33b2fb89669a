// The party's web calls as a client sends them to the online service: the
// first byte picks the call, the rest is the form body, in which "@S"
// stands for the live session's ID so that the calls get past the session
// check. The handler runs over a store in memory: alice is signed in with
// her profile selected, in recorded match 1 with bob, and her session owns
// advertisement 7; every call must be answered once, whatever the body.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

#include "tools/OnlineService/CallHandler.h"
#include "tools/OnlineService/PasswordHash.h"
#include "tools/OnlineService/SqliteStore.h"

namespace {

const char* const kPartyTargets[] = {"/game/party/reportMatch", "/game/party/createOrReportSinglePlayer",
                                     "/game/party/updateHost", "/game/party/peerAdd", "/game/party/peerUpdate"};

// The 24 parameters of an update of match 7, hosted by alice's profile.
constexpr char kPartyAdvertisement[] =
    "&advertisementid=7&flags=&description=Ridge&state=0&ownerid=1&hostid=1&visible=1&mapname=Ash&options=o"
    "&passworded=0&password=&maxplayers=4&currentPlayers=1&slotinfo=s&automatchPoll_id=-1&matchtype=2"
    "&modname=Gravetide&modversion=1&moddllfile=rules&moddllchecksum=1&datachecksum=-1&appbinarychecksum=2"
    "&cheatsenabled=0&arbitrated=0";

struct PartyService {
    OnlineService::SqliteStore store;
    std::unique_ptr<OnlineService::CallHandler> handler;
    std::string session;
    OnlineService::TimePoint now = OnlineService::Clock::now();

    PartyService()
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
        SignIn();
        OnlineService::PasswordRecord record;
        OnlineService::AccountRow bob;
        if (!OnlineService::HashPassword("pw", 1000, record) || !store.AddAccount("bob", record, bob, reason) ||
            !handler->RecordMatch(1, {1, 2}, static_cast<int64_t>(std::time(nullptr)), reason)) {
            std::abort();
        }
    }
    void SignIn()
    {
        OnlineService::WebRequest login{"POST", "/game/login/login", "accountName=alice&password=pw", "127.0.0.1"};
        handler->Handle(login, now, [&](OnlineService::WebReply reply) {
            const size_t quote = reply.body.find('"');
            session = quote == std::string::npos ? std::string() : reply.body.substr(quote + 1, 32);
        });
        OnlineService::WebRequest select{"POST", "/game/login/selectProfile",
                                         "sessionID=" + session + "&profilename=alice", "127.0.0.1"};
        handler->Handle(select, now, [](OnlineService::WebReply) {});
        OnlineService::WebRequest advertise{"POST", "/game/advertisement/update",
                                            "sessionID=" + session + kPartyAdvertisement, "127.0.0.1"};
        handler->Handle(advertise, now, [](OnlineService::WebReply) {});
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static PartyService service;
    if (size == 0 || size > 65536) return 0;
    OnlineService::WebRequest request;
    request.method = "POST";
    request.target = kPartyTargets[data[0] % (sizeof kPartyTargets / sizeof kPartyTargets[0])];
    request.peer = "127.0.0.1";
    const std::string body(reinterpret_cast<const char*>(data + 1), size - 1);
    for (size_t at = 0; at < body.size(); ++at) {
        if (body.compare(at, 2, "@S") == 0) {
            request.body += service.session;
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
    if (service.handler->SessionCount() == 0) service.SignIn();
    return 0;
}
