// The service when its store fails under it: a full disk, a file that
// cannot be written and a file another program holds refuse each write
// with a line that names the fault while reads and held polls are still
// answered, and writes work again once the fault is
// gone; and the program killed outright while it writes loses nothing it
// had acknowledged, while its clients' sessions end and they sign in again.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <memory>
#include <string>
#include <vector>

#include "Engine/TestSupport/TempFolder.h"
#include "tools/OnlineService/CallHandler.h"
#include "tools/OnlineService/SqliteStore.h"
#include "tools/OnlineService/tests/InProcessCalls.h"

namespace storefaults_test {
namespace {

using OnlineService::WebReply;
using onlinetest::Params;

size_t CountOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

TEST(StoreFaultsTest, AFullUnwritableOrLockedStoreRefusesWritesWithAClearLineAndStillAnswersReadsAndPolls)
{
    // The file of the case at hand, and the other program's connection.
    std::string lockedPath;
    sqlite3* locker = nullptr;
    struct Case {
        const char* name;
        // Brings the fault about; and takes it away.
        std::function<void(OnlineService::SqliteStore&)> fault, mend;
        const char* line;
    };
    const Case cases[] = {
        {"a full disk",
         [](OnlineService::SqliteStore& store) {
             std::string reason;
             ASSERT_TRUE(store.LimitFileBytes(1, reason)) << reason;
             // Fill what room the file has left.
             OnlineService::PasswordRecord record;
             ASSERT_TRUE(OnlineService::HashPassword("pw", 1000, record));
             OnlineService::AccountRow row;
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
        std::string log;
        OnlineService::SqliteStore store;
        std::string reason;
        lockedPath = folder.File("online.sqlite");
        ASSERT_TRUE(store.Open(lockedPath, reason)) << reason;
        const int64_t alice = onlinetest::AddTestAccount(store, "alice");
        OnlineService::ServiceSettings settings;
        settings.passwordIterations = 1000;
        settings.callBurst = 0;
        settings.loginBurst = 0;
        settings.log = [&log](const std::string& line) { log += line + "\n"; };
        OnlineService::CallHandler handler(store, settings);
        c.fault(store);
        log.clear();

        // Reads: a login, a profile lookup.
        const std::string session = onlinetest::SignInInProcess(handler, "alice");
        ASSERT_EQ(session.size(), 32u);
        // A poll held across the refused writes is still answered.
        std::string polled;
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
        EXPECT_EQ(made.body.rfind("[-1", 0), 0u) << made.body;
        const WebReply telemetry = onlinetest::CallInProcess(handler, OnlineService::kTelemetryPath,
                                                             {{"sessionID", session},
                                                              {"tables", "[\"t\"]"},
                                                              {"versions", "[1]"},
                                                              {"timeOffsets", "[0]"},
                                                              {"seqIDs", "[1]"},
                                                              {"data", "[\"" + std::string(8000, 'A') + "\"]"}});
        EXPECT_NE(telemetry.body, "[0]");
        EXPECT_GE(CountOf(log, c.line), 2u) << log;
        EXPECT_TRUE(handler.QueueNotification("alice", "ExtensionMessage", OnlineService::ExtensionMessageBody(5, "on"),
                                              OnlineService::Clock::now()));
        EXPECT_NE(polled.find("ExtensionMessage"), std::string::npos) << polled;
        OnlineService::AccountRow row;
        EXPECT_FALSE(store.FindAccount("newcomer-after-the-fill", row, reason));

        c.mend(store);
        EXPECT_EQ(
            onlinetest::CallInProcess(handler, "/game/accountmanagement/createAccount", newcomer).body.rfind("[0", 0),
            0u);
        EXPECT_TRUE(store.FindAccount("newcomer-after-the-fill", row, reason)) << reason;
    }
}

// The program on a free port over `data`; its pid, and its port in `port`.
pid_t StartProgram(const std::string& data, uint16_t& port)
{
    int out[2];
    if (::pipe(out) != 0) return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::execl(GRAVETIDE_ONLINE_PROGRAM, GRAVETIDE_ONLINE_PROGRAM, "--data", data.c_str(), "--port", "0",
                "--create-accounts-on-login", "--pbkdf2-iterations", "1000", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    FILE* lines = ::fdopen(out[0], "r");
    char line[128] = {};
    unsigned number = 0;
    const bool listening = std::fgets(line, sizeof line, lines) != nullptr &&
                           std::sscanf(line, "gravetide_online listening on 127.0.0.1:%u", &number) == 1;
    std::fclose(lines);
    port = static_cast<uint16_t>(number);
    return listening ? child : -1;
}

std::string SessionOf(const onlinetest::Reply& login)
{
    const size_t quote = login.body.find('"');
    return login.status == 200 && quote != std::string::npos ? login.body.substr(quote + 1, 32) : std::string();
}

TEST(StoreFaultsTest, AKilledServiceKeepsWhatItAcknowledgedAndItsClientsSignInAgain)
{
    TempFolder folder{"killed"};
    const std::string data = folder.File("data");
    uint16_t port = 0;
    const pid_t first = StartProgram(data, port);
    ASSERT_GT(first, 0);
    // Writers: each makes its account at its first login (within the
    // service's login limit per address) and sets its profile's metadata
    // again and again (within its call limit), noting what was acknowledged.
    std::mutex acknowledgedMutex;
    std::map<std::string, std::string> acknowledged; // account: its last metadata acknowledged
    std::map<std::string, std::string> inFlight;     // and the one sent after it, perhaps kept unacknowledged
    std::map<std::string, std::string> sessions;
    std::atomic<int> writes{0};
    std::vector<std::thread> writers;
    for (int w = 0; w < 8; ++w) {
        writers.emplace_back([&, w] {
            const std::string name = "writer" + std::to_string(w);
            onlinetest::Client client(port, std::string(), std::chrono::seconds(5));
            const std::string session =
                SessionOf(client.Post("/game/login/login", {{"accountName", name}, {"password", name + " pw"}}));
            if (session.empty()) return;
            {
                std::lock_guard<std::mutex> lock(acknowledgedMutex);
                acknowledged[name] = "";
                sessions[name] = session;
            }
            if (client.Post("/game/login/selectProfile", {{"sessionID", session}, {"profilename", name}}).status !=
                200) {
                return;
            }
            for (int i = 0; i < 35; ++i) {
                const std::string metadata = "m" + std::to_string(i);
                {
                    std::lock_guard<std::mutex> lock(acknowledgedMutex);
                    inFlight[name] = metadata;
                }
                const onlinetest::Reply set =
                    client.Post("/game/account/setAvatarMetadata", {{"sessionID", session}, {"metaData", metadata}});
                if (set.status != 200 || set.body.rfind("[0,", 0) != 0) return; // the service is gone
                std::lock_guard<std::mutex> lock(acknowledgedMutex);
                acknowledged[name] = metadata;
                ++writes;
            }
        });
    }
    for (int wait = 0; writes < 40 && wait < 2000; ++wait) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ::kill(first, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(first, &status, 0), first);
    for (std::thread& writer : writers) writer.join();

    ASSERT_GE(writes, 40);
    {
        OnlineService::SqliteStore store;
        std::string reason;
        ASSERT_TRUE(store.Open(data + "/online.sqlite", reason)) << reason;
        std::lock_guard<std::mutex> lock(acknowledgedMutex);
        for (const auto& [name, metadata] : acknowledged) {
            SCOPED_TRACE(name);
            OnlineService::ProfileRow profile;
            ASSERT_TRUE(store.FindProfile(name, profile, reason)) << reason;
            if (!metadata.empty() && profile.metadata != inFlight[name]) {
                EXPECT_EQ(profile.metadata, metadata);
            }
        }
    }
    // Started again: the sessions before are gone, and a login works.
    const pid_t second = StartProgram(data, port);
    ASSERT_GT(second, 0);
    const auto& [name, session] = *sessions.begin();
    onlinetest::Client client(port);
    EXPECT_EQ(client.Post("/game/login/deselectProfile", {{"sessionID", session}}).status, 401);
    EXPECT_EQ(SessionOf(client.Post("/game/login/login", {{"accountName", name}, {"password", name + " pw"}})).size(),
              32u);
    ::kill(second, SIGTERM);
    ASSERT_EQ(::waitpid(second, &status, 0), second);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

} // namespace
} // namespace storefaults_test
