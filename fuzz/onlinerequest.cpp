// A web call as a client sends it to the online service: the first byte
// picks the path (or a GET, or a path with a query), the rest is the form
// body, in which "@S" stands for the live session's ID so that the calls
// behind the session check are reached too. The handler runs over a store
// in memory with one account signed in, and checks platform tickets with a
// fixed public key (no seed can sign for it: the checks before and after
// the signature's are what a fuzzer reaches); every call must be answered
// once (a held poll by the next Tick), whatever the body. The bodies of the
// news calls are also read as a news file and a tips file (NewsContent.h),
// which must not be bent out of their bounds, the terms call's as a terms
// file and getAchievements' as an achievements file. The session's profile
// is selected and in a recorded match, so a report's blocks reach the
// client's reader. Each new session advertises match 7, so the calls that
// change an advertisement reach past the owner check, and join and observe
// find it (the service names a relay, so the three match calls reach past
// that check too). The getItemCategories
// body is read as an items file too (ItemCatalog.h), and the service offers
// a small catalog in which the signed-in profile owns an item; the item
// operations and the offline record's signature (with a key made at the
// harness's start) reach that item. The last path is an update file's,
// followed by the body, served from a patch folder of one file.
#include <sys/stat.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tools/OnlineService/Achievements.h"
#include "tools/OnlineService/CallHandler.h"
#include "tools/OnlineService/ItemCatalog.h"
#include "tools/OnlineService/ItemSigningKey.h"
#include "tools/OnlineService/NewsContent.h"
#include "tools/OnlineService/SqliteStore.h"

namespace {

const char* const kTargets[] = {
    "/game/login/login", "/game/login/platformlogin", "/game/login/selectProfile", "/game/login/deselectProfile",
    "/game/login/logout", "/game/login/readSession", "/game/login/readSession?ack=1", "/game/other",
    // Appended, so that the seeds' first bytes keep their paths.
    "/game/account/getProfileID", "/game/account/getProfileName", "/game/account/setAccountMetadata",
    "/game/account/setAvatarMetadata", "/game/news/getNews", "/game/news/getTips", "/game/news/getStats",
    "/game/telemetry/setData", "/extension/gravetide/echo", "/extension/gravetide/time",
    // The account-management calls.
    "/game/accountmanagement/createAccount", "/game/accountmanagement/createSSOAccount",
    "/game/accountmanagement/linkSSOAccount", "/game/accountmanagement/resendSSOEmailValidation",
    "/game/accountmanagement/syncAppIds", "/game/accountmanagement/getTermsAndConditions",
    "/game/accountmanagement/isProfileAvailable", "/game/accountmanagement/createProfile",
    "/game/accountmanagement/deleteProfile", "/game/accountmanagement/renameProfile",
    "/game/accountmanagement/changePassword", "/game/accountmanagement/getAccountDetails",
    "/game/accountmanagement/setAccountDetails", "/game/accountmanagement/requestPasswordReset",
    // The statistics calls.
    "/game/stats/reportMatch", "/game/Leaderboard/getLeaderBoard",
    "/game/Leaderboard/getStatsForLeaderboardByProfileName", "/game/Leaderboard/getPersonalStat",
    "/game/Leaderboard/getPartyStat", "/game/Leaderboard/getStatGroupsByProfileIDs",
    "/game/achievement/getAchievements", "/game/achievement/grantAchievement", "/game/achievement/syncStats",
    // The advertisement calls.
    "/game/advertisement/findAdvertisements", "/game/advertisement/findObservableAdvertisements",
    "/game/advertisement/update", "/game/advertisement/updateState", "/game/advertisement/updatePlatformLobbyID",
    "/game/advertisement/stopObserving", "/game/advertisement/leave",
    // The item calls.
    "/game/item/getInventoryByProfileIDs", "/game/item/getItemDefinitionByIDs", "/game/item/getItemCategories",
    // The item operations and the offline record's signature.
    "/game/item/signItems", "/game/item/moveItem", "/game/item/getItemDefinitionByCategory", "/game/item/moveCharges",
    "/game/item/detachItems", "/game/item/itemSell", "/game/item/rechargeItem",
    // Hosting, joining and observing.
    "/game/advertisement/host", "/game/advertisement/join", "/game/advertisement/startObserving",
    // The update files: the body is the rest of the path.
    "/patches/"};
// The first byte of the news calls: their bodies are read as the
// operator's news and tips files too.
constexpr size_t kFirstNewsTarget = 12;
constexpr size_t kLastNewsTarget = 14;
// The terms call's body is read as the operator's terms file too.
constexpr size_t kTermsTarget = 23;
// Its body is read as the operator's achievements file too.
constexpr size_t kAchievementsTarget = 38;
// Its body is read as the operator's items file too.
constexpr size_t kItemCategoriesTarget = 50;
// The body follows the path: a name the patch folder may or may not serve.
constexpr size_t kPatchFileTarget = 61;

// A fixed Ed25519 public key (its private key was never kept).
constexpr char kTicketKeyPem[] = "-----BEGIN PUBLIC KEY-----\n"
                                 "MCowBQYDK2VwAyEA9E5dY0K8CfWOK8Vrze+BlEr5tEoaY3U9BwSleK1gYcg=\n"
                                 "-----END PUBLIC KEY-----\n";

// The 24 parameters of an update of match 7, hosted by alice's profile.
constexpr char kAdvertisement[] =
    "&advertisementid=7&flags=&description=Ridge&state=0&ownerid=1&hostid=1&visible=1&mapname=Ash&options=o"
    "&passworded=0&password=&maxplayers=4&currentPlayers=1&slotinfo=s&automatchPoll_id=-1&matchtype=2"
    "&modname=Gravetide&modversion=1&moddllfile=rules&moddllchecksum=1&datachecksum=-1&appbinarychecksum=2"
    "&cheatsenabled=0&arbitrated=0";

struct Service {
    OnlineService::SqliteStore store;
    std::unique_ptr<OnlineService::CallHandler> handler;
    std::string session;
    OnlineService::TimePoint now = OnlineService::Clock::now();

    Service()
    {
        std::string reason;
        if (!store.Open(":memory:", reason)) std::abort();
        OnlineService::ServiceSettings settings;
        settings.passwordIterations = 1000;
        settings.createAccountsOnLogin = true;
        settings.callBurst = 0;
        settings.loginBurst = 0;
        settings.newsCallBurst = 0;
        settings.telemetryBurst = 0;
        settings.news = {{"headline", "text", "caption", "link"}};
        settings.tips = {"tip"};
        settings.log = [](const std::string&) {};
        // A relay, so that host, join and observe reach past its check.
        settings.relayHost = "127.0.0.1";
        settings.relayPort = 7001;
        auto tickets = std::make_shared<OnlineService::TicketVerifier>();
        if (!tickets->SetPublicKeyPem(kTicketKeyPem, reason)) std::abort();
        settings.platformTickets = std::move(tickets);
        settings.stats.achievements = {{1, "First Blood", "Win a match.", 10}};
        if (!OnlineService::ParseItemsFile("category\t1\tWar Gear\t0\tArms.\nlocation\t1\t0\t5\n"
                                           "item\t101\t1\t1\tBlade\tSharp.\tblade\t5\n",
                                           settings.items.catalog, reason)) {
            std::abort();
        }
        auto signingKey = std::make_shared<OnlineService::ItemSigningKey>();
        if (!signingKey->Generate()) std::abort();
        settings.items.signingKey = std::move(signingKey);
        // A patch folder with one update file, beside a file outside it.
        char folder[] = "/tmp/onlinerequest-XXXXXX";
        if (mkdtemp(folder) == nullptr) std::abort();
        const std::string patches = std::string(folder) + "/patches";
        if (mkdir(patches.c_str(), 0700) != 0) std::abort();
        std::ofstream(patches + "/update.bin") << "update";
        std::ofstream(std::string(folder) + "/outside.txt") << "outside";
        settings.patchFolder = patches;
        handler = std::make_unique<OnlineService::CallHandler>(store, settings);
        SignIn();
        std::string ignored;
        OnlineService::PasswordRecord record;
        OnlineService::AccountRow bob;
        if (!OnlineService::HashPassword("pw", 1000, record) || !store.AddAccount("bob", record, bob, ignored) ||
            !handler->RecordMatch(1, {1, 2}, static_cast<int64_t>(std::time(nullptr)), ignored)) {
            std::abort();
        }
        OnlineService::ItemRow item;
        if (!handler->GrantItem("alice", 101, now, item, ignored)) {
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
                                            "sessionID=" + session + kAdvertisement, "127.0.0.1"};
        handler->Handle(advertise, now, [](OnlineService::WebReply) {});
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Service service;
    if (size == 0 || size > 65536) return 0;
    OnlineService::WebRequest request;
    request.method = (data[0] & 0x80) != 0 ? "GET" : "POST";
    const size_t target = (data[0] & 0x7F) % (sizeof kTargets / sizeof kTargets[0]);
    request.target = kTargets[target];
    request.peer = "127.0.0.1";
    std::string body(reinterpret_cast<const char*>(data + 1), size - 1);
    if (target == kPatchFileTarget) {
        request.target += body.substr(0, 512);
        body.clear();
    }
    if (target >= kFirstNewsTarget && target <= kLastNewsTarget) {
        std::vector<OnlineService::NewsItem> news;
        std::vector<std::string> tips;
        std::string reason;
        if (OnlineService::ParseNewsFile(body, news, reason) && news.size() > OnlineService::kMaxNewsItems)
            std::abort();
        if (OnlineService::ParseTipsFile(body, tips, reason) && tips.size() > OnlineService::kMaxTips) std::abort();
    }
    if (target == kTermsTarget) {
        std::string terms, reason;
        if (OnlineService::ParseTermsFile(body, terms, reason) && terms.size() > OnlineService::kMaxContentFileBytes)
            std::abort();
    }
    if (target == kAchievementsTarget) {
        std::vector<OnlineService::AchievementDefinition> achievements;
        std::string reason;
        if (OnlineService::ParseAchievementsFile(body, achievements, reason) &&
            achievements.size() > OnlineService::kMaxAchievements) {
            std::abort();
        }
    }
    if (target == kItemCategoriesTarget) {
        OnlineService::ItemCatalog catalog;
        std::string reason;
        if (OnlineService::ParseItemsFile(body, catalog, reason) &&
            (catalog.categories.size() > OnlineService::kMaxItemCategories ||
             catalog.locations.size() > OnlineService::kMaxItemLocations ||
             catalog.definitions.size() > OnlineService::kMaxItemDefinitions)) {
            std::abort();
        }
        for (const OnlineService::ItemDefinitionEntry& item : catalog.definitions) {
            if (catalog.FindLocation(item.locationId) == nullptr) std::abort();
        }
    }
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
    service.now += std::chrono::hours(1); // every hold and idle limit has passed by the next call
    service.handler->Tick(service.now);
    if (answers != 1) std::abort();
    if (service.handler->SessionCount() == 0) service.SignIn();
    return 0;
}
