// The match list of a busy online service (tools/OnlineService), on the
// call handler itself (no sockets): 4,000 open matches, and a player's
// findAdvertisements for the one match an invitation names, beside a plain
// map lookup of that match's reply (the least such a call can cost); and a
// list by match type, the player's browse, alone.
#include <benchmark/benchmark.h>

#include <cctype>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/PairedBench.h"
#include "tools/OnlineService/CallHandler.h"
#include "tools/OnlineService/SqliteStore.h"

namespace {

using FindBenchParams = std::vector<std::pair<std::string, std::string>>;

// Encodes the pairs as a form body, in the order given. Only the values are escaped, so a name has
// to be plain already. The pair profile_ids and [1] becomes profile_ids=%5B1%5D, and an empty
// value still leaves its name and the equals sign.
std::string FindBenchForm(const FindBenchParams& params)
{
    static const char* hex = "0123456789ABCDEF";
    std::string body;
    for (const auto& [name, value] : params) {
        body += (body.empty() ? "" : "&") + name + "=";
        // The byte has to be unsigned: a negative char would be outside what isalnum accepts and
        // would index before the start of hex.
        for (const unsigned char c : value) {
            if (std::isalnum(c) != 0 || c == '-' || c == '_' || c == '.') {
                body += static_cast<char>(c);
            } else {
                body += '%';
                // High half first, then low: '[' is 0x5B, so hex[5] and hex[11] give %5B.
                body += hex[c >> 4];
                body += hex[c & 15];
            }
        }
    }
    return body;
}

// Appends the seven fields that describe the game build. Hosting spells the names in lower case
// and searching in camel case, but both take their values from here, so a search always carries
// the values its matches were hosted with.
FindBenchParams FindBenchVersion(FindBenchParams params, bool camel)
{
    const char* names[][2] = {{"modname", "modName"},
                              {"modversion", "modVersion"},
                              {"moddllfile", "modDLLFile"},
                              {"moddllchecksum", "modDLLChecksum"},
                              {"datachecksum", "dataChecksum"},
                              {"appbinarychecksum", "appBinaryChecksum"},
                              {"cheatsenabled", "cheatsEnabled"}};
    const char* values[] = {"Gravetide", "1", "rules", "1", "-1", "2", "0"};
    // The 7 is the length of both tables; a field added to one needs its partner in the other and
    // a new bound here.
    for (size_t i = 0; i < 7; ++i) params.emplace_back(names[i][camel ? 1 : 0], values[i]);
    return params;
}

// A handler with `count` players, each hosting one open match of type 2.
struct FindBenchService {
    // Declared before the handler built over it, so it is destroyed after the handler.
    OnlineService::SqliteStore store;
    std::unique_ptr<OnlineService::CallHandler> handler;
    // Filled in step with matches only while each host call yields an id: a session is kept even
    // when its match is not.
    std::vector<std::string> sessions;
    std::vector<long long> matches;
    // Read once and passed to each call, so by the handler's time nothing ages between hosting and
    // searching.
    OnlineService::TimePoint now = OnlineService::Clock::now();

    // Relies on the handler replying before Handle returns, because the callback writes to a
    // local; without a reply the result is empty.
    std::string Call(const std::string& path, const FindBenchParams& params)
    {
        std::string body;
        handler->Handle({"POST", path, FindBenchForm(params), "127.0.0.1"}, now,
                        [&](OnlineService::WebReply reply) { body = std::move(reply.body); });
        return body;
    }

    explicit FindBenchService(int count)
    {
        std::string reason;
        // An SQLite database in memory: it starts empty, touches no disk and ends with the store.
        store.Open(":memory:", reason);
        OnlineService::ServiceSettings settings;
        settings.passwordIterations = 1000;
        settings.callBurst = 0;
        settings.loginBurst = 0;
        // The loop below logs in under names nobody has registered, so the login itself has to
        // create each account.
        settings.createAccountsOnLogin = true;
        settings.relayHost = "relay.example";
        settings.relayPort = 7001;
        // Drops the log lines, so that writing them does not count in the timings.
        settings.log = [](const std::string&) {};
        handler = std::make_unique<OnlineService::CallHandler>(store, settings);
        for (int i = 0; i < count; ++i) {
            const std::string name = "finder" + std::to_string(i);
            const std::string login = Call("/game/login/login", {{"accountName", name}, {"password", "pw"}});
            // The session id is taken as the 32 characters after the reply's first quote. A reply
            // without a quote skips this player, which leaves both lists shorter than count.
            const size_t quote = login.find('"');
            if (quote == std::string::npos) continue;
            const std::string session = login.substr(quote + 1, 32);
            Call("/game/login/selectProfile", {{"sessionID", session}, {"profilename", name}});
            OnlineService::ProfileRow profile;
            // The host call needs the profile's number, which is read from the store by name
            // instead of from the selectProfile reply.
            store.FindProfile(name, profile, reason);
            const std::string id = std::to_string(profile.id);
            FindBenchParams host = FindBenchVersion({{"sessionID", session},
                                                     {"advertisementid", "-1"},
                                                     {"flags", ""},
                                                     {"description", name},
                                                     {"state", "0"},
                                                     {"ownerid", id},
                                                     {"hostid", id},
                                                     {"visible", "1"},
                                                     {"mapname", "Ash"},
                                                     {"options", "o"},
                                                     {"passworded", "0"},
                                                     {"password", ""},
                                                     {"maxplayers", "4"},
                                                     {"currentPlayers", "1"},
                                                     {"slotinfo", "s"},
                                                     {"automatchPoll_id", "-1"},
                                                     {"matchtype", "2"}},
                                                    false);
            host.insert(host.end(),
                        {{"arbitrated", "0"}, {"statgroup", "-1"}, {"race", "0"}, {"team", "0"}, {"party", "-1"}});
            const std::string hosted = Call("/game/advertisement/host", host);
            // Starting at 1 passes over the outer bracket, whose first number is not the match's.
            // In a reply that begins [0,[57, the inner bracket is at 3 and the digits start at 4,
            // giving 57.
            const size_t made = hosted.find('[', 1);
            const size_t digits = made == std::string::npos ? made : hosted.find_first_of("0123456789", made);
            if (digits != std::string::npos) matches.push_back(std::atoll(hosted.c_str() + digits));
            sessions.push_back(session);
        }
    }
};

// With matchIds, a bracketed list such as [12], the type is -1 and the ids select the match.
// Without it the search asks for type 2, the type every match here is hosted with.
FindBenchParams FindBenchQuery(const std::string& session, const std::string& matchIds)
{
    FindBenchParams params = {{"sessionID", session},
                              {"profile_ids", "[1]"},
                              {"statGroup_ids", "[1]"},
                              {"race_ids", "[0]"},
                              {"matchType_id", matchIds.empty() ? "2" : "-1"}};
    if (!matchIds.empty()) params.emplace_back("match_ids", matchIds);
    return FindBenchVersion(params, true);
}

void BM_FindAdvertisementByIdAmong4000_vs_plain_map(benchmark::State& state)
{
    FindBenchService service(4000);
    if (service.matches.size() < 4000) {
        state.SkipWithError("the matches were not all hosted");
        return;
    }
    // Far down the hosting order, so a search walking the matches in that order would pass 3,990
    // others first. The size check above keeps the index in range.
    const long long wanted = service.matches[3990];
    // Encoded once, outside the timed calls, so that only the handler's work is measured.
    const std::string form = FindBenchForm(FindBenchQuery(service.sessions[0], "[" + std::to_string(wanted) + "]"));
    const std::string reply = service.Call("/game/advertisement/findAdvertisements",
                                           FindBenchQuery(service.sessions[0], "[" + std::to_string(wanted) + "]"));
    std::map<uint64_t, std::string> plain;
    // Every id maps to the same reply, so the lookup copies a text as long as the one the handler
    // produces.
    for (const long long id : service.matches) plain[static_cast<uint64_t>(id)] = reply;
    std::string answered;
    benchpair::RunPaired(
        state, "vs_plain_map", 0,
        [&] {
            service.handler->Handle({"POST", "/game/advertisement/findAdvertisements", form, "127.0.0.1"}, service.now,
                                    [&](OnlineService::WebReply out) { answered = std::move(out.body); });
            benchmark::DoNotOptimize(answered.data());
        },
        [&] {
            answered = plain.find(static_cast<uint64_t>(wanted))->second;
            benchmark::DoNotOptimize(answered.data());
        });
    // Both sides write answered, but the map holds the handler's own earlier reply, so the check
    // works whichever ran last. An empty list, [0,[], fails it.
    if (answered.rfind("[0,[[", 0) != 0) state.SkipWithError("the match was not found");
}
// Manual time means the library reports the times handed to it, not those of its own loop.
BENCHMARK(BM_FindAdvertisementByIdAmong4000_vs_plain_map)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_FindAdvertisementsByTypeAmong4000(benchmark::State& state)
{
    FindBenchService service(4000);
    // No ids, so the search goes by type and all the hosted matches are of the type asked for.
    const std::string form = FindBenchForm(FindBenchQuery(service.sessions[0], ""));
    std::string answered;
    for (auto _ : state) {
        service.handler->Handle({"POST", "/game/advertisement/findAdvertisements", form, "127.0.0.1"}, service.now,
                                [&](OnlineService::WebReply out) { answered = std::move(out.body); });
        benchmark::DoNotOptimize(answered.data());
    }
    // Takes the last reply's size for every iteration; the form and the time passed are the same
    // in each.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(answered.size()));
}
BENCHMARK(BM_FindAdvertisementsByTypeAmong4000)->Unit(benchmark::kMillisecond);

} // namespace
