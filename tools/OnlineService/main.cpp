// gravetide_online: the online service as a program (see README.md).
//
//   gravetide_online --data DIR [--address A] [--port N] [--cert F --key F]
//                    [--create-accounts-on-login] [--pbkdf2-iterations N]
//                    [--poll-hold SECONDS] [--session-idle SECONDS] [--max-connections N]
//                    [--platform-ticket-key FILE [--platform-service-block TEXT]
//                     [--platform-app-id N]]
//                    [--news-file F] [--tips-file F] [--terms-file F] [--achievements-file F]
//                    [--items-file F] [--item-signing-key F]
//                    [--relay HOST:PORT | --relay-host HOST --relay-port PORT]
//                    [--automatch-password-file F] [--automatch-maps NAME,...]
//                    [--count-after SECONDS] [--patch-offer-file F] [--patch-folder DIR]
//   gravetide_online --data DIR [--item-signing-key F] --print-item-public-key
//   gravetide_online --data DIR --add-account NAME --password-file F|- [--pbkdf2-iterations N]
//
// Serving, it prints "gravetide_online listening on <address>:<port>" once
// it listens (--port 0, the default: a free port) and runs until SIGINT or
// SIGTERM. Standard input takes commands, one a line:
//   notify <account> <code> <text>   queues an "ExtensionMessage" for the
//                                    account's session; answers "notified
//                                    <account>" or "not online <account>"
//   match <id> <profile id>...       records a match the service takes
//                                    reports for (started now); answers
//                                    "matched <id>" or "not matched <id>"
//   grant <account> <definition id>  makes an item for the account's profile
//                                    and tells its session; answers "granted
//                                    <item id> to <account>" or "not granted
//                                    <account>: <reason>"
// A password never goes on the command line (where ps shows it): it is the
// first line of the file named, or of standard input for "-".
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tools/OnlineService/Achievements.h"
#include "tools/OnlineService/HttpServer.h"
#include "tools/OnlineService/ItemCatalog.h"
#include "tools/OnlineService/NewsContent.h"
#include "tools/OnlineService/PatchCalls.h"
#include "tools/OnlineService/SqliteStore.h"

namespace {

// The files the service keeps open besides its connections: the store, its
// log, standard streams, the files it reads at start.
constexpr rlim_t kFilesBesideConnections = 64;

int Usage()
{
    std::fprintf(stderr,
                 "usage: gravetide_online --data DIR [--address A] [--port N] [--cert F --key F]\n"
                 "                        [--create-accounts-on-login] [--pbkdf2-iterations N]\n"
                 "                        [--poll-hold SECONDS] [--session-idle SECONDS] [--max-connections N]\n"
                 "                        [--platform-ticket-key FILE [--platform-service-block TEXT]\n"
                 "                         [--platform-app-id N]]\n"
                 "                        [--news-file F] [--tips-file F] [--terms-file F]\n"
                 "                        [--achievements-file F] [--items-file F] [--item-signing-key F]\n"
                 "                        [--relay HOST:PORT | --relay-host HOST --relay-port PORT]\n"
                 "                        [--automatch-password-file F] [--patch-offer-file F]\n"
                 "                        [--patch-folder DIR]\n"
                 "                        [--automatch-maps NAME,...]\n"
                 "                        [--count-after SECONDS]\n"
                 "       gravetide_online --data DIR [--item-signing-key F] --print-item-public-key\n"
                 "       gravetide_online --data DIR --add-account NAME --password-file F|-\n");
    return 2;
}

bool ReadNumber(const char* text, long minimum, long maximum, long& value)
{
    char* end = nullptr;
    errno = 0;
    value = std::strtol(text, &end, 10);
    return errno == 0 && end != text && *end == '\0' && value >= minimum && value <= maximum;
}

// A relay's host as the players' clients will dial it: a name or address
// of at most 255 bytes, printable ASCII without blanks.
bool IsRelayHost(const std::string& host)
{
    return !host.empty() && host.size() <= 255 &&
           std::all_of(host.begin(), host.end(), [](char c) { return c > ' ' && c < 0x7F; });
}

// The automatch maps of a comma-separated list: at most 16 names, each
// printable ASCII of 1 to 64 bytes; false for any other list.
bool ReadAutomatchMaps(const std::string& list, std::vector<std::string>& maps)
{
    maps.clear();
    size_t start = 0;
    while (start <= list.size()) {
        const size_t end = std::min(list.find(',', start), list.size());
        std::string name = list.substr(start, end - start);
        if (name.empty() || name.size() > 64 || maps.size() == 16 ||
            !std::all_of(name.begin(), name.end(), [](char c) { return c >= ' ' && c < 0x7F && c != '"'; }))
            return false;
        maps.push_back(std::move(name));
        start = end + 1;
    }
    return !maps.empty();
}

// The first line of the file (or of standard input for "-"), without its
// line end.
bool ReadPassword(const std::string& file, std::string& password)
{
    if (file == "-") {
        if (!std::getline(std::cin, password)) return false;
    } else {
        std::ifstream in(file, std::ios::binary);
        if (!in || !std::getline(in, password)) return false;
    }
    if (!password.empty() && password.back() == '\r') password.pop_back();
    return !password.empty();
}

// A whole file of at most `maxBytes` (one byte more reads as too large).
bool ReadSmallFile(const std::string& file, size_t maxBytes, std::string& text, std::string& reason)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        reason = "cannot read " + file;
        return false;
    }
    text.assign(maxBytes + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(in.gcount()));
    if (in.bad()) {
        reason = "cannot read " + file;
        return false;
    }
    return true;
}

// The operator's news or tips file, bounded and checked (NewsContent.h).
template <typename Entries, typename Parse>
bool LoadContent(const std::string& file, Entries& entries, Parse parse)
{
    std::string text, reason;
    if (!ReadSmallFile(file, OnlineService::kMaxContentFileBytes, text, reason) || !parse(text, entries, reason)) {
        std::fprintf(stderr, "gravetide_online: %s: %s\n", file.c_str(), reason.c_str());
        return false;
    }
    return true;
}

// "match <id> <profile id>...": the match's players, as the operator
// (or a test) tells them until the service hears of matches itself.
void RecordMatch(OnlineService::HttpServer& server, std::istringstream& in)
{
    std::string idText, profileText;
    std::vector<int64_t> profiles;
    char* end = nullptr;
    errno = 0;
    in >> idText;
    const unsigned long long id = std::strtoull(idText.c_str(), &end, 10);
    bool valid = !idText.empty() && idText.front() != '-' && errno == 0 && *end == '\0';
    long number = 0;
    while (valid && in >> profileText) {
        valid = ReadNumber(profileText.c_str(), 1, LONG_MAX, number);
        profiles.push_back(number);
    }
    std::string reason = "usage: match <id> <profile id>...";
    const bool recorded = valid && !profiles.empty() &&
                          server.RecordMatch(id, profiles, static_cast<int64_t>(std::time(nullptr)), reason);
    if (recorded) {
        std::printf("matched %s\n", idText.c_str());
    } else {
        std::printf("not matched %s: %s\n", OnlineService::LoggableText(idText.substr(0, 24)).c_str(), reason.c_str());
    }
    std::fflush(stdout);
}

// "grant <account> <definition id>": an item the operator gives a player.
void GrantItem(OnlineService::HttpServer& server, std::istringstream& in)
{
    std::string account, idText, extra;
    long id = 0;
    std::string reason = "usage: grant <account> <definition id>";
    OnlineService::ItemRow item;
    const bool granted = in >> account >> idText && !(in >> extra) && ReadNumber(idText.c_str(), 0, INT32_MAX, id) &&
                         server.GrantItem(account, static_cast<int32_t>(id), item, reason);
    if (granted) {
        std::printf("granted %lld to %s\n", static_cast<long long>(item.id), account.c_str());
    } else {
        std::printf("not granted %s: %s\n", OnlineService::LoggableText(account.substr(0, 64)).c_str(), reason.c_str());
    }
    std::fflush(stdout);
}

// notifyraw <profile> <message name> <JSON body>: any kind of message, for
// tests and walks; the body is the rest of the line.
void NotifyRaw(OnlineService::HttpServer& server, std::istringstream& in)
{
    std::string profile, name, body;
    std::string reason = "usage: notifyraw <profile> <message name> <JSON body>";
    OnlineService::CallHandler::Queued queued = OnlineService::CallHandler::Queued::Refused;
    if (in >> profile >> name && std::getline(in >> std::ws, body)) {
        queued = server.QueueForProfile(profile, name, body, reason);
    }
    const std::string shown = OnlineService::LoggableText(profile.substr(0, 64));
    if (queued == OnlineService::CallHandler::Queued::Sent) {
        std::printf("notified %s\n", shown.c_str());
    } else if (queued == OnlineService::CallHandler::Queued::Waiting) {
        std::printf("waiting %s\n", shown.c_str());
    } else {
        std::printf("not notified %s: %s\n", shown.c_str(), reason.c_str());
    }
    std::fflush(stdout);
}

// One command line of standard input.
void RunCommand(OnlineService::HttpServer& server, const std::string& line)
{
    std::istringstream in(line);
    std::string command, account;
    long code = 0;
    in >> command;
    if (command.empty()) return;
    if (command == "match") {
        RecordMatch(server, in);
        return;
    }
    if (command == "grant") {
        GrantItem(server, in);
        return;
    }
    if (command == "notifyraw") {
        NotifyRaw(server, in);
        return;
    }
    std::string codeText;
    if (command != "notify" || !(in >> account >> codeText) ||
        !ReadNumber(codeText.c_str(), INT32_MIN, INT32_MAX, code)) {
        std::printf("unknown command (notify <account> <code> <text>)\n");
        std::fflush(stdout);
        return;
    }
    std::string text;
    std::getline(in >> std::ws, text);
    const bool queued =
        server.QueueNotification(account, "ExtensionMessage", OnlineService::ExtensionMessageBody(int32_t(code), text));
    std::printf("%s %s\n", queued ? "notified" : "not online", account.c_str());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    OnlineService::ServiceSettings service;
    OnlineService::ServerSettings server;
    std::string automatchPasswordFile;
    std::string data, addAccount, passwordFile, ticketKey, newsFile, tipsFile, termsFile, achievementsFile, itemsFile;
    std::string patchOfferFile;
    std::string serviceBlock = "GTSV1";
    std::string itemKeyFile;
    bool printItemPublicKey = false;
    long appId = 0;
    long relayPort = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        const bool hasValue = i + 1 < argc;
        long number = 0;
        if (option == "--create-accounts-on-login") {
            service.createAccountsOnLogin = true;
        } else if (option == "--print-item-public-key") {
            printItemPublicKey = true;
        } else if (!hasValue) {
            return Usage();
        } else if (option == "--data") {
            data = argv[++i];
        } else if (option == "--address") {
            server.address = argv[++i];
        } else if (option == "--port" && ReadNumber(argv[i + 1], 0, 65535, number)) {
            server.port = static_cast<uint16_t>(number);
            ++i;
        } else if (option == "--cert") {
            server.certificateFile = argv[++i];
        } else if (option == "--key") {
            server.keyFile = argv[++i];
        } else if (option == "--pbkdf2-iterations" && ReadNumber(argv[i + 1], 1000, 100000000, number)) {
            service.passwordIterations = static_cast<uint32_t>(number);
            ++i;
        } else if (option == "--poll-hold" && ReadNumber(argv[i + 1], 1, 3600, number)) {
            service.pollHold = std::chrono::seconds(number);
            ++i;
        } else if (option == "--count-after" && ReadNumber(argv[i + 1], 1, 86400, number)) {
            // A match is counted once every player reported, or this long
            // after its first report.
            service.stats.countAfterSeconds = number;
            ++i;
        } else if (option == "--session-idle" && ReadNumber(argv[i + 1], 1, 86400, number)) {
            service.sessionIdle = std::chrono::seconds(number);
            ++i;
        } else if (option == "--max-connections" && ReadNumber(argv[i + 1], 1, 1000000, number)) {
            server.maxConnections = static_cast<size_t>(number);
            ++i;
        } else if (option == "--platform-ticket-key") {
            ticketKey = argv[++i];
        } else if (option == "--platform-service-block" &&
                   std::strlen(argv[i + 1]) == OnlineService::TicketVerifier::kServiceBlockBytes) {
            serviceBlock = argv[++i];
        } else if (option == "--platform-app-id" && ReadNumber(argv[i + 1], 1, UINT32_MAX, appId)) {
            ++i;
        } else if (option == "--add-account") {
            addAccount = argv[++i];
        } else if (option == "--news-file") {
            newsFile = argv[++i];
        } else if (option == "--tips-file") {
            tipsFile = argv[++i];
        } else if (option == "--terms-file") {
            termsFile = argv[++i];
        } else if (option == "--patch-offer-file") {
            patchOfferFile = argv[++i];
        } else if (option == "--patch-folder") {
            // GET "/patches/<name>" serves its update files (PatchCalls.h).
            service.patchFolder = argv[++i];
        } else if (option == "--achievements-file") {
            achievementsFile = argv[++i];
        } else if (option == "--items-file") {
            itemsFile = argv[++i];
        } else if (option == "--item-signing-key") {
            itemKeyFile = argv[++i];
        } else if (option == "--relay") {
            // HOST:PORT, split at the last colon.
            const std::string relay = argv[++i];
            const size_t colon = relay.rfind(':');
            if (colon == std::string::npos || !ReadNumber(relay.c_str() + colon + 1, 1, 65535, relayPort))
                return Usage();
            service.relayHost = relay.substr(0, colon);
        } else if (option == "--relay-host") {
            service.relayHost = argv[++i];
        } else if (option == "--relay-port" && ReadNumber(argv[i + 1], 1, 65535, relayPort)) {
            ++i;
        } else if (option == "--password-file") {
            passwordFile = argv[++i];
        } else if (option == "--automatch-password-file") {
            automatchPasswordFile = argv[++i];
        } else if (option == "--automatch-maps" && ReadAutomatchMaps(argv[i + 1], service.automatchMaps)) {
            ++i;
        } else {
            return Usage();
        }
    }
    if (data.empty() || server.certificateFile.empty() != server.keyFile.empty() ||
        addAccount.empty() != passwordFile.empty() || service.relayHost.empty() != (relayPort == 0) ||
        (!service.relayHost.empty() && !IsRelayHost(service.relayHost))) {
        return Usage();
    }
    service.relayPort = static_cast<uint16_t>(relayPort);
    if (!automatchPasswordFile.empty() && !ReadPassword(automatchPasswordFile, service.automatchPassword)) {
        std::fprintf(stderr, "gravetide_online: no automatch password in %s\n", automatchPasswordFile.c_str());
        return 1;
    }
    if (!ticketKey.empty()) {
        auto tickets = std::make_shared<OnlineService::TicketVerifier>();
        std::string keyReason;
        if (!tickets->LoadPublicKey(ticketKey, keyReason)) {
            std::fprintf(stderr, "gravetide_online: %s\n", keyReason.c_str());
            return 1;
        }
        tickets->SetServiceBlock(serviceBlock);
        tickets->SetAppId(static_cast<uint32_t>(appId));
        service.platformTickets = std::move(tickets);
    }
    if ((!newsFile.empty() && !LoadContent(newsFile, service.news, OnlineService::ParseNewsFile)) ||
        (!tipsFile.empty() && !LoadContent(tipsFile, service.tips, OnlineService::ParseTipsFile)) ||
        (!termsFile.empty() && !LoadContent(termsFile, service.terms, OnlineService::ParseTermsFile)) ||
        (!achievementsFile.empty() &&
         !LoadContent(achievementsFile, service.stats.achievements, OnlineService::ParseAchievementsFile)) ||
        (!itemsFile.empty() && !LoadContent(itemsFile, service.items.catalog, OnlineService::ParseItemsFile))) {
        return 1;
    }
    if (!patchOfferFile.empty()) {
        OnlineService::PatchOfferEntry offer;
        if (!LoadContent(patchOfferFile, offer, OnlineService::ParsePatchOfferFile)) return 1;
        service.patchVersion = offer.version;
        service.patchLocation = offer.location;
    }
    std::error_code made;
    std::filesystem::create_directories(data, made);
    {
        // The operator's key must be there; the service's own is made once,
        // beside the database, and kept.
        auto key = std::make_shared<OnlineService::ItemSigningKey>();
        const bool own = itemKeyFile.empty();
        const std::string keyFile = own ? (std::filesystem::path(data) / "item-signing-key.pem").string() : itemKeyFile;
        std::string keyReason;
        if (!key->LoadOrMake(keyFile, own, keyReason)) {
            std::fprintf(stderr, "gravetide_online: %s\n", keyReason.c_str());
            return 1;
        }
        if (printItemPublicKey) {
            std::fputs(key->PublicKeyPem().c_str(), stdout);
            return 0;
        }
        service.items.signingKey = std::move(key);
    }
    OnlineService::SqliteStore store;
    std::string reason;
    if (!store.Open((std::filesystem::path(data) / "online.sqlite").string(), reason)) {
        std::fprintf(stderr, "gravetide_online: %s\n", reason.c_str());
        return 1;
    }

    if (!addAccount.empty()) {
        std::string password;
        OnlineService::PasswordRecord record;
        OnlineService::AccountRow account;
        if (!ReadPassword(passwordFile, password)) {
            std::fprintf(stderr, "gravetide_online: no password in %s\n", passwordFile.c_str());
            return 1;
        }
        if (!OnlineService::HashPassword(password, service.passwordIterations, record) ||
            !store.AddAccount(addAccount, record, account, reason)) {
            std::fprintf(stderr, "gravetide_online: cannot add the account %s: %s\n", addAccount.c_str(),
                         reason.c_str());
            return 1;
        }
        std::printf("gravetide_online: added account %s\n", addAccount.c_str());
        return 0;
    }

    // The signals are taken by sigtimedwait below, not by handlers.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    // A connection is a file: the process may open enough of them, or the
    // bound comes down to what it may (an accept that fails for want of a
    // file would be tried again and again).
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0) {
        const rlim_t wanted = static_cast<rlim_t>(server.maxConnections) + kFilesBesideConnections;
        if (files.rlim_cur < wanted) {
            files.rlim_cur = std::min(wanted, files.rlim_max);
            setrlimit(RLIMIT_NOFILE, &files);
            getrlimit(RLIMIT_NOFILE, &files);
        }
        if (files.rlim_cur < wanted) {
            server.maxConnections = files.rlim_cur > kFilesBesideConnections * 2
                                        ? static_cast<size_t>(files.rlim_cur - kFilesBesideConnections)
                                        : kFilesBesideConnections;
            std::fprintf(stderr, "ONLINE -- at most %zu connections: the process may open %llu files\n",
                         server.maxConnections, static_cast<unsigned long long>(files.rlim_cur));
        }
    }
    // Serving: commits reach the disk in groups, each answer once its
    // group's flush is done (else each commit is flushed as it is made).
    if (!store.StartGroupCommit(reason)) {
        std::fprintf(stderr, "ONLINE -- no group commit (%s): each commit is flushed as it is made\n", reason.c_str());
    }
    OnlineService::HttpServer http(store, service, server);
    if (!http.Start(reason)) {
        std::fprintf(stderr, "gravetide_online: %s\n", reason.c_str());
        return 1;
    }
    std::printf("gravetide_online listening on %s:%u\n", server.address.c_str(), unsigned(http.GetPort()));
    std::fflush(stdout);
    // The relay is the operator's choice, so its log says which one players
    // are sent to (or that matches cannot be hosted).
    if (service.relayHost.empty()) {
        std::fprintf(stderr, "ONLINE -- no relay given: matches cannot be hosted, joined or observed\n");
    } else {
        std::fprintf(stderr, "ONLINE -- hosted matches are played through the relay at %s:%u\n",
                     service.relayHost.c_str(), unsigned(service.relayPort));
    }

    bool input = true;
    std::string pending;
    for (;;) {
        if (input) {
            pollfd in{STDIN_FILENO, POLLIN, 0};
            if (poll(&in, 1, 200) > 0) {
                char bytes[4096];
                const ssize_t count = read(STDIN_FILENO, bytes, sizeof bytes);
                if (count <= 0) {
                    input = false;
                } else {
                    pending.append(bytes, size_t(count));
                    size_t end;
                    while ((end = pending.find('\n')) != std::string::npos) {
                        RunCommand(http, pending.substr(0, end));
                        pending.erase(0, end + 1);
                    }
                    if (pending.size() > 65536) pending.clear();
                }
            }
        }
        const timespec wait{0, input ? 0L : 200000000L};
        const int signal = sigtimedwait(&signals, nullptr, &wait);
        if (signal == SIGINT || signal == SIGTERM) break;
    }
    http.Stop();
    return 0;
}
