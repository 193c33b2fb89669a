// The service when its store fails under it: a full disk, a file that
// cannot be written and a file another program holds refuse each write
// with a line that names the fault while reads and held polls are still
// answered, and writes work again once the fault is
// gone; and the program killed outright while it writes loses nothing it
// had acknowledged, while its clients' sessions end and they sign in again.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <memory>
#include <string>
#include <vector>

#include "Engine/TestSupport/TempFolder.h"
#include "corvex/internal/core/PartyWebJobs.h"
#include "tools/OnlineService/CallHandler.h"
#include "tools/OnlineService/SqliteStore.h"
#include "tools/OnlineService/tests/InProcessCalls.h"

namespace storefaults_test {
namespace {

using OnlineService::WebReply;
using onlinetest::Params;

// Counts matches that do not overlap, since each search resumes just past the last match: "aa" in
// "aaaa" counts 2, not 3. `part` must not be empty, or the search would find the same place again
// and never end.
size_t CountOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

// Runs one script over the three faults: an account is made while the store is well, the fault is
// brought about, reads and writes are tried, the fault is taken away and the refused write is sent
// again. Store and handler stay the same objects throughout a case, so the service has to recover
// without being opened again.
TEST(StoreFaultsTest, AFullUnwritableOrLockedStoreRefusesWritesWithAClearLineAndStillAnswersReadsAndPolls)
{
    // The file of the case at hand, and the other program's connection.
    std::string lockedPath;
    // Shared by the third case's two lambdas through their reference captures: `fault` opens it,
    // `mend` closes it and sets it back to null.
    sqlite3* locker = nullptr;
    // One fault with the log line it must cause. An ASSERT that fails inside `fault` or `mend`
    // leaves just that lambda, and the test body goes on after it.
    struct Case {
        const char* name;
        // Brings the fault about; and takes it away.
        std::function<void(OnlineService::SqliteStore&)> fault, mend;
        const char* line;
    };
    // The lambdas capture `lockedPath` and `locker` by reference because this table is built
    // before the loop gives the path a value; they read it when they are called.
    const Case cases[] = {
        {"a full disk",
         [](OnlineService::SqliteStore& store) {
             std::string reason;
             // The limit is set after the store was opened and alice added, so one byte is less
             // than the file already holds. Rows may still fit into space inside the file, which
             // is why the fillers follow.
             ASSERT_TRUE(store.LimitFileBytes(1, reason)) << reason;
             // Fill what room the file has left.
             OnlineService::PasswordRecord record;
             // Hashed once and shared by all the fillers, so the loop below pays for inserts and
             // not for a password hash per account.
             ASSERT_TRUE(OnlineService::HashPassword("pw", 1000, record));
             OnlineService::AccountRow row;
             // Stops at the first account refused, which leaves the refusal in `reason` for the
             // check below. The bound of 10000 is for a limit that does not take hold: the loop
             // then ends without a refusal and the check fails, instead of the file growing
             // without end.
             for (int i = 0; i < 10000 && store.AddAccount("filler" + std::to_string(i), record, row, reason); ++i) {}
             EXPECT_NE(reason.find("disk is full"), std::string::npos) << reason;
         },
         [](OnlineService::SqliteStore& store) {
             std::string reason;
             ASSERT_TRUE(store.LimitFileBytes(int64_t(1) << 30, reason)) << reason;
         },
         "the store's disk is full: writes are refused, reads are still served"},
        {"a file that cannot be written",
         [](OnlineService::SqliteStore& store) {
             std::string reason;
             ASSERT_TRUE(store.RefuseWrites(true, reason)) << reason;
         },
         [](OnlineService::SqliteStore& store) {
             std::string reason;
             ASSERT_TRUE(store.RefuseWrites(false, reason)) << reason;
         },
         "the store cannot be written: writes are refused, reads are still served"},
        {"a file another program holds",
         [&locker, &lockedPath](OnlineService::SqliteStore&) {
             ASSERT_EQ(sqlite3_open(lockedPath.c_str(), &locker), SQLITE_OK);
             // EXCLUSIVE takes the lock at once, where a plain BEGIN would wait for a first
             // statement that never comes here. The transaction changes nothing, so the COMMIT in
             // `mend` serves to let go of the file.
             ASSERT_EQ(sqlite3_exec(locker, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
         },
         [&locker](OnlineService::SqliteStore&) {
             EXPECT_EQ(sqlite3_exec(locker, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
             sqlite3_close(locker);
             locker = nullptr;
         },
         "the store is locked by another program: the write is refused for now"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder{"storefaults"};
        // Declared before the handler, and so destroyed after it, because the handler's log
        // callback appends to this string by reference.
        std::string log;
        OnlineService::SqliteStore store;
        std::string reason;
        // Must be set before `fault` runs, since the third case opens its own connection to this
        // path.
        lockedPath = folder.File("online.sqlite");
        ASSERT_TRUE(store.Open(lockedPath, reason)) << reason;
        // Alice has to exist before the fault comes, because adding her is itself a write.
        const int64_t alice = onlinetest::AddTestAccount(store, "alice");
        OnlineService::ServiceSettings settings;
        settings.passwordIterations = 1000;
        settings.callBurst = 0;
        settings.loginBurst = 0;
        settings.log = [&log](const std::string& line) { log += line + "\n"; };
        OnlineService::CallHandler handler(store, settings);
        c.fault(store);
        // Drops what was logged so far, so the count of fault lines below covers just what happens
        // once the fault is in place.
        log.clear();

        // Reads: a login, a profile lookup.
        const std::string session = onlinetest::SignInInProcess(handler, "alice");
        // The sign-in runs with the fault already there, so a login that depended on a store write
        // going through would end the case here.
        ASSERT_EQ(session.size(), 32u);
        // A poll held across the refused writes is still answered.
        std::string polled;
        // The reply arrives through the callback, perhaps long after Handle has returned. `polled`
        // stays empty while the poll is held, and the count of held polls shows that the request
        // is waiting and was not answered at once.
        handler.Handle({"POST", "/game/login/readSession",
                        onlinetest::FormEncode({{"sessionID", session}, {"ack", "0"}}), "127.0.0.1"},
                       OnlineService::Clock::now(), [&polled](WebReply reply) { polled = reply.body; });
        ASSERT_EQ(handler.HeldPollCount(), 1u);
        const WebReply lookup =
            onlinetest::CallInProcess(handler, "/game/account/getProfileName",
                                      {{"sessionID", session}, {"profile_ids", "[" + std::to_string(alice) + "]"}});
        EXPECT_EQ(lookup.status, 200u);
        EXPECT_NE(lookup.body.find("alice"), std::string::npos) << lookup.body;
        // Writes: each refused, as a failure the client can see, with the
        // line. Both need more room than the last filler did.
        const Params newcomer = {
            {"accountName", "newcomer-after-the-fill"}, {"password", "pw"}, {"realName", "N. Comer"}};
        const WebReply made = onlinetest::CallInProcess(handler, "/game/accountmanagement/createAccount", newcomer);
        // rfind with position 0 looks at the start of the text alone, so 0 means the body begins
        // with "[-1" and any other answer is npos. The other checks of this form work the same
        // way.
        EXPECT_EQ(made.body.rfind("[-1", 0), 0u) << made.body;
        const WebReply telemetry = onlinetest::CallInProcess(handler, OnlineService::kTelemetryPath,
                                                             {{"sessionID", session},
                                                              {"tables", "[\"t\"]"},
                                                              {"versions", "[1]"},
                                                              {"timeOffsets", "[0]"},
                                                              {"seqIDs", "[1]"},
                                                              {"data", "[\"" + std::string(8000, 'A') + "\"]"}});
        EXPECT_NE(telemetry.body, "[0]");
        // Two writes were refused, the account and the telemetry, so at least two lines are due.
        // More are allowed, since the service may try writes besides these.
        EXPECT_GE(CountOf(log, c.line), 2u) << log;
        // Queued while the fault still lasts. The held poll has to be answered before this call
        // returns, because `polled` is read on the very next line and nothing else drives the
        // handler.
        EXPECT_TRUE(handler.QueueNotification("alice", "ExtensionMessage", OnlineService::ExtensionMessageBody(5, "on"),
                                              OnlineService::Clock::now()));
        EXPECT_NE(polled.find("ExtensionMessage"), std::string::npos) << polled;
        OnlineService::AccountRow row;
        // A refused write must leave nothing behind: had the account been kept in spite of the
        // error reply, the client would have been told wrong.
        EXPECT_FALSE(store.FindAccount("newcomer-after-the-fill", row, reason));

        c.mend(store);
        // The same request that got "[-1" above now has to get "[0", which shows that the refusal
        // came from the fault and not from the request.
        EXPECT_EQ(
            onlinetest::CallInProcess(handler, "/game/accountmanagement/createAccount", newcomer).body.rfind("[0", 0),
            0u);
        EXPECT_TRUE(store.FindAccount("newcomer-after-the-fill", row, reason)) << reason;
    }
}

// The program on a free port over `data`, with `items` as its items file:
// its pid, its port in `port`, its standard input in `commands` and the
// rest of its standard output in `answers` (both may be null).
pid_t StartProgram(const std::string& data, const std::string& items, uint16_t& port, FILE** commands = nullptr,
                   FILE** answers = nullptr)
{
    // Index 0 of each pipe is the end to read, index 1 the end to write. The child writes to `out`
    // and reads from `in`, the parent the other way round.
    int out[2], in[2];
    if (::pipe(out) != 0) return -1;
    if (::pipe(in) != 0) return -1;
    // Both calls of this function come while the test has no threads of its own running: the first
    // before the writers start, the second after they are joined. The child goes straight to exec,
    // and leaves with 127 if that fails.
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(out[1], 1);
        ::dup2(in[0], 0);
        ::close(out[0]);
        ::close(in[1]);
        ::execl(GRAVETIDE_ONLINE_PROGRAM, GRAVETIDE_ONLINE_PROGRAM, "--data", data.c_str(), "--port", "0",
                "--create-accounts-on-login", "--pbkdf2-iterations", "1000", "--items-file", items.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(in[0]);
    // The parent's copies of the child's ends are closed by now. Without that, `lines` would not
    // reach end of file when the child dies, and the read below would wait forever on a program
    // that failed to start.
    FILE* lines = ::fdopen(out[0], "r");
    FILE* input = ::fdopen(in[1], "w");
    char line[128] = {};
    unsigned number = 0;
    // Waits for the program's first line, so a caller that gets a pid back can connect at once. A
    // line ending in ":40123" gives 40123; end of file or another line leaves `number` at 0 and
    // makes the function return -1.
    const bool listening = std::fgets(line, sizeof line, lines) != nullptr &&
                           std::sscanf(line, "gravetide_online listening on 127.0.0.1:%u", &number) == 1;
    // A caller that asks for a stream owns it and must close it; one that passes null has it
    // closed here.
    if (answers != nullptr) {
        *answers = lines;
    } else {
        std::fclose(lines);
    }
    // With `commands` null the program finds its standard input at end of file and is expected to
    // keep serving, as the second start in the kill test relies on.
    if (commands != nullptr) {
        *commands = input;
    } else {
        std::fclose(input);
    }
    port = static_cast<uint16_t>(number);
    return listening ? child : -1;
}

// Takes the 32 characters after the first quote of a login reply. A failed call or a body without
// a quote gives an empty string, and a shorter text comes back short, so callers test for empty or
// for a size of 32.
std::string SessionOf(const onlinetest::Reply& login)
{
    const size_t quote = login.body.find('"');
    return login.status == 200 && quote != std::string::npos ? login.body.substr(quote + 1, 32) : std::string();
}

// What the killed program acknowledged, kind by kind.
struct StoreFaultsAcknowledged {
    // Guards the containers below, which the eight writers and the operator's thread fill. Apart
    // from `inFlight`, an entry goes in after the service's reply has been read, so whatever
    // stands here must be found in the store after the kill.
    std::mutex mutex;
    std::map<std::string, std::string> metadata; // account: its last metadata acknowledged
    std::map<std::string, std::string> inFlight; // and the one sent after it, perhaps kept unacknowledged
    std::map<std::string, std::string> sessions;
    std::set<std::string> friendRequests, clans, letters; // by the sending account
    std::map<std::string, std::string> tokens;            // account: its log-on token
    std::vector<int64_t> items;                           // granted to the ranked player
    std::vector<uint64_t> reports;                        // matches the ranked player reported
};

// Threads write through the running program and note what it acknowledged; the program is killed,
// the test opens the store file itself and compares it with the notes, and a second run over the
// same folder shows what clients meet afterwards. The checks go one way: the store may hold more
// than was noted, because a write can be kept while its reply is lost.
TEST(StoreFaultsTest, AKilledServiceKeepsWhatItAcknowledgedAndItsClientsSignInAgain)
{
    TempFolder folder{"killed"};
    const std::string data = folder.File("data");
    const std::string items = folder.File("items.txt");
    {
        std::FILE* file = std::fopen(items.c_str(), "w");
        ASSERT_NE(file, nullptr);
        // The item line defines 101, the id that the operator's grant command names below.
        std::fputs("category\t1\tWar Gear\t0\tArms.\nlocation\t1\t0\t5\nitem\t101\t1\t1\tBlade\tSharp.\tblade\t5\n",
                   file);
        std::fclose(file);
    }
    // A player known before the start, whose profile the matches name.
    int64_t ranked = -1;
    {
        // The folder is made here because the test opens the store before the program has ever
        // run. The block closes that store again before the program starts on the same file.
        ASSERT_EQ(::mkdir(data.c_str(), 0700), 0);
        OnlineService::SqliteStore store;
        std::string reason;
        ASSERT_TRUE(store.Open(data + "/online.sqlite", reason)) << reason;
        ranked = onlinetest::AddTestAccount(store, "ranked");
    }
    uint16_t port = 0;
    FILE* commands = nullptr;
    FILE* answers = nullptr;
    const pid_t first = StartProgram(data, items, port, &commands, &answers);
    ASSERT_GT(first, 0);
    StoreFaultsAcknowledged acked;
    // Atomic so that the main thread can watch it without the lock while the writers count up.
    std::atomic<int> writes{0};
    // Writers: each makes its account at its first login (within the
    // service's login limit per address), sends the ranked player a friend
    // request and a letter, founds a clan, asks for a log-on token, and sets
    // its profile's metadata again and again (within its call limit).
    std::vector<std::thread> writers;
    for (int w = 0; w < 8; ++w) {
        // `w` is captured by value because the loop changes it while the threads run. The rest is
        // captured by reference and stays alive until the joins below.
        writers.emplace_back([&, w] {
            const std::string name = "writer" + std::to_string(w);
            onlinetest::Client client(port, std::string(), std::chrono::seconds(5));
            const std::string session =
                SessionOf(client.Post("/game/login/login", {{"accountName", name}, {"password", name + " pw"}}));
            if (session.empty()) return;
            {
                std::lock_guard<std::mutex> lock(acked.mutex);
                // An empty text marks an account that exists but has no metadata acknowledged yet;
                // the comparison after the kill skips it.
                acked.metadata[name] = "";
                acked.sessions[name] = session;
            }
            if (client.Post("/game/login/selectProfile", {{"sessionID", session}, {"profilename", name}}).status !=
                200) {
                return;
            }
            // Sends one write with the session put first, and notes the writer's name after a 200
            // whose body begins with "[0". A kill between the store's commit and the reply
            // therefore notes nothing, and the checks ask nothing for it.
            const auto done = [&](const std::string& path, const Params& params, std::set<std::string>& kind) {
                Params withSession = params;
                withSession.insert(withSession.begin(), {"sessionID", session});
                const onlinetest::Reply reply = client.Post(path, withSession);
                if (reply.status != 200 || reply.body.rfind("[0", 0) != 0) return false;
                std::lock_guard<std::mutex> lock(acked.mutex);
                kind.insert(name);
                return true;
            };
            // The first call that fails ends the writer, so a name in `clans` is also in `letters`
            // and `friendRequests`. The letter's subject is the writer's name, by which the
            // letters are matched to their senders later.
            if (!done("/game/relationship/addfriend", {{"targetProfileName", "ranked"}}, acked.friendRequests) ||
                !done("/game/chat/sendOfflineMessage",
                      {{"recipientName", "ranked"},
                       {"subject", name},
                       {"body", "b"},
                       {"itemIDs", "[]"},
                       {"itemCharges", "[]"}},
                      acked.letters) ||
                !done("/game/clan/create", {{"name", "clan " + name}}, acked.clans)) {
                return;
            }
            const onlinetest::Reply token = client.Post("/game/login/issueToken", {{"sessionID", session}});
            const size_t quote = token.body.find('"');
            if (token.status != 200 || quote == std::string::npos) return;
            {
                std::lock_guard<std::mutex> lock(acked.mutex);
                acked.tokens[name] = token.body.substr(quote + 1, 64);
            }
            for (int i = 0; i < 30; ++i) {
                const std::string metadata = "m" + std::to_string(i);
                {
                    std::lock_guard<std::mutex> lock(acked.mutex);
                    // Noted before the call goes out. If the kill falls after m7 was stored but
                    // before its reply arrived, `metadata` still says m6, and this entry is what
                    // lets the check accept m7.
                    acked.inFlight[name] = metadata;
                }
                const onlinetest::Reply set =
                    client.Post("/game/account/setAvatarMetadata", {{"sessionID", session}, {"metaData", metadata}});
                if (set.status != 200 || set.body.rfind("[0,", 0) != 0) return; // the service is gone
                std::lock_guard<std::mutex> lock(acked.mutex);
                acked.metadata[name] = metadata;
                ++writes;
            }
        });
    }
    // The operator grants the ranked player items and records matches he
    // reports, one after another.
    std::thread operatorAndRanked([&] {
        onlinetest::Client client(port, std::string(), std::chrono::seconds(5));
        const std::string session =
            SessionOf(client.Post("/game/login/login", {{"accountName", "ranked"}, {"password", "ranked pw"}}));
        if (session.empty() ||
            client.Post("/game/login/selectProfile", {{"sessionID", session}, {"profilename", "ranked"}}).status !=
                200) {
            return;
        }
        char line[256] = {};
        // Each round uses a new match number, so a match gets one report at most and the check at
        // the end can ask for exactly one.
        for (uint64_t match = 1000; match < 1400; ++match) {
            // Both commands go out together and two answer lines are read for them. The flush is
            // needed because the stream is buffered: without it the commands could stay in this
            // process while the thread waits for an answer.
            if (std::fprintf(commands, "grant ranked 101\nmatch %llu %lld\n", static_cast<unsigned long long>(match),
                             static_cast<long long>(ranked)) < 0 ||
                std::fflush(commands) != 0) {
                return;
            }
            long long item = -1;
            // Null means end of file, which is what this thread sees once the program has been
            // killed.
            if (std::fgets(line, sizeof line, answers) == nullptr) return;
            // An answer such as "granted 17 to ranked" notes item 17. An answer that does not
            // parse notes nothing, and the round goes on to its match.
            if (std::sscanf(line, "granted %lld to ranked", &item) == 1) {
                std::lock_guard<std::mutex> lock(acked.mutex);
                acked.items.push_back(item);
            }
            if (std::fgets(line, sizeof line, answers) == nullptr || std::string(line).rfind("matched ", 0) != 0) {
                return;
            }
            NetworkArray<Corvex::PlayerResult> results;
            Corvex::PlayerResult result;
            result.profileID = ranked;
            result.result = 1;
            result.race = 2;
            result.counters.PushBack(5);
            results.PushBack(result);
            Corvex::HttpURLBuilder request;
            // The request comes from the game client's own builder, so the service is tested with
            // the parameters that code produces; they are copied over after the session.
            Corvex::BuildReportMatchRequest(static_cast<int64_t>(match), results, request);
            Params params = {{"sessionID", session}};
            for (const Corvex::HttpURLBuilder::ArgPair& pair : request.GetParams()) {
                params.emplace_back(std::string(pair.name.c_str(), pair.name.Length()),
                                    std::string(pair.value.c_str(), pair.value.Length()));
            }
            const onlinetest::Reply reported = client.Post("/game/party/reportMatch", params);
            if (reported.status != 200 || reported.body.rfind("[0", 0) != 0) return;
            std::lock_guard<std::mutex> lock(acked.mutex);
            acked.reports.push_back(match);
        }
    });
    // Waits up to 2000 times 10 ms, about 20 seconds. A writer makes at most 30 metadata writes,
    // so reaching 40 takes at least two of the eight.
    for (int wait = 0; writes < 40 && wait < 2000; ++wait) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ::kill(first, SIGKILL);
    int status = 0;
    // SIGKILL cannot be caught, so the program gets no chance to flush or close anything. Waiting
    // for its end also makes sure that its hold on the database file is gone before the test opens
    // it.
    ASSERT_EQ(::waitpid(first, &status, 0), first);
    for (std::thread& writer : writers) writer.join();
    operatorAndRanked.join();
    // Closed after the join, since the operator's thread uses both streams until it returns.
    std::fclose(commands);
    std::fclose(answers);

    // Checked here and not right after the wait, so that a run too slow to reach 40 has still
    // joined its threads and closed its streams.
    ASSERT_GE(writes, 40);
    {
        // Opens the file as the kill left it, before a new run of the program could change it. The
        // block closes it again ahead of the second start.
        OnlineService::SqliteStore store;
        std::string reason;
        ASSERT_TRUE(store.Open(data + "/online.sqlite", reason)) << reason;
        std::lock_guard<std::mutex> lock(acked.mutex);
        for (const auto& [name, metadata] : acked.metadata) {
            SCOPED_TRACE(name);
            OnlineService::ProfileRow profile;
            ASSERT_TRUE(store.FindProfile(name, profile, reason)) << reason;
            // Two values are right: the last one acknowledged and the one sent after it. With m6
            // acknowledged and m7 sent, m6 and m7 pass, while m5 would mean that an acknowledged
            // write was lost.
            if (!metadata.empty() && profile.metadata != acked.inFlight[name]) {
                EXPECT_EQ(profile.metadata, metadata);
            }
            // Starts at -1 so that a lookup which reports success but finds no relationship still
            // fails the check; `clan` below works the same way.
            int32_t type = -1;
            if (acked.friendRequests.count(name) != 0) {
                EXPECT_TRUE(store.FindRelationship(profile.id, ranked, type, reason) && type >= 0) << reason;
            }
            int64_t clan = -1;
            int32_t rank = -1;
            if (acked.clans.count(name) != 0) {
                EXPECT_TRUE(store.FindClanOfProfile(profile.id, clan, rank, reason) && clan >= 0) << reason;
            }
        }
        // Some of each kind was acknowledged before the kill, and all of it kept.
        EXPECT_FALSE(acked.letters.empty());
        EXPECT_FALSE(acked.clans.empty());
        EXPECT_FALSE(acked.tokens.empty());
        EXPECT_FALSE(acked.items.empty());
        EXPECT_FALSE(acked.reports.empty());
        std::vector<OnlineService::OfflineMessageRow> letters;
        ASSERT_TRUE(store.ListOfflineMessages(ranked, letters, reason)) << reason;
        std::set<std::string> senders;
        for (const OnlineService::OfflineMessageRow& letter : letters) senders.insert(letter.subject);
        for (const std::string& name : acked.letters) EXPECT_EQ(senders.count(name), 1u) << name;
        std::vector<OnlineService::ItemRow> owned;
        std::vector<OnlineService::ItemLocationRow> locations;
        ASSERT_TRUE(store.ListItems(ranked, owned, locations, reason)) << reason;
        // Compared by id and in one direction: items granted without their answer being read may
        // be there too.
        std::set<int64_t> ownedIds;
        for (const OnlineService::ItemRow& item : owned) ownedIds.insert(item.id);
        for (const int64_t item : acked.items) EXPECT_EQ(ownedIds.count(item), 1u) << item;
        for (const uint64_t match : acked.reports) {
            std::vector<OnlineService::MatchReportRow> reports;
            EXPECT_TRUE(store.ListMatchReports(match, reports, reason)) << reason;
            // The size is the real test, since a listing can succeed and be empty. None would mean
            // a lost report, two a report stored twice.
            EXPECT_EQ(reports.size(), 1u) << match;
        }
    }
    // Started again: the sessions before are gone, a login works, and so
    // does each log-on token given before the kill.
    const pid_t second = StartProgram(data, items, port);
    ASSERT_GT(second, 0);
    // The map cannot be empty here: at least 40 metadata writes were counted, and a writer notes
    // its session before it makes any.
    const auto& [name, session] = *acked.sessions.begin();
    onlinetest::Client client(port);
    // The old session must be refused although its account was kept, which is what sends a client
    // back to the login.
    EXPECT_EQ(client.Post("/game/login/deselectProfile", {{"sessionID", session}}).status, 401);
    EXPECT_EQ(SessionOf(client.Post("/game/login/login", {{"accountName", name}, {"password", name + " pw"}})).size(),
              32u);
    // The token goes in the password's place. The run that issued it is dead, so the second can
    // accept it only from what was stored.
    for (const auto& [account, token] : acked.tokens) {
        EXPECT_EQ(SessionOf(client.Post("/game/login/login", {{"accountName", account}, {"password", token}})).size(),
                  32u)
            << account;
    }
    ::kill(second, SIGTERM);
    // Unlike SIGKILL, SIGTERM lets the program shut down by itself. WIFEXITED is false for a
    // process that a signal ended, so the check below asks for an orderly exit with code 0.
    ASSERT_EQ(::waitpid(second, &status, 0), second);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

} // namespace
} // namespace storefaults_test
