#pragma once
// Calls to a service's handler in the test's own process, as the HTTP
// server hands them over, and the accounts the tables sign in with: each
// account "<name>" has the password "<name> pw" and one profile of its name.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Engine/TestSupport/TempFolder.h"
#include "corvex/internal/core/JsonStream.h"
#include "corvex/internal/service/worldwide/WorldwideNotifier.h"
#include "tools/OnlineService/CallHandler.h"
#include "tools/OnlineService/PasswordHash.h"
#include "tools/OnlineService/SqliteStore.h"
#include "tools/OnlineService/tests/OnlineTestClient.h"

namespace onlinetest {

// The account and its profile; the profile's ID.
inline int64_t AddTestAccount(OnlineService::SqliteStore& store, const std::string& name)
{
    OnlineService::PasswordRecord record;
    OnlineService::AccountRow account;
    std::string reason;
    EXPECT_TRUE(OnlineService::HashPassword(name + " pw", 1000, record));
    EXPECT_TRUE(store.AddAccount(name, record, account, reason)) << reason;
    OnlineService::ProfileRow profile;
    EXPECT_TRUE(store.FindProfile(name, profile, reason)) << reason;
    return profile.id;
}

// One POST from loopback; the handler must answer it exactly once.
inline OnlineService::WebReply CallInProcess(OnlineService::CallHandler& handler, const std::string& path,
                                             const Params& params)
{
    OnlineService::WebReply answer;
    int answers = 0;
    handler.Handle({"POST", path, FormEncode(params), "127.0.0.1"}, OnlineService::Clock::now(),
                   [&](OnlineService::WebReply reply) {
                       answer = std::move(reply);
                       ++answers;
                   });
    EXPECT_EQ(answers, 1) << path;
    return answer;
}

// Signs the test account in and selects its profile; the session ID.
inline std::string SignInInProcess(OnlineService::CallHandler& handler, const std::string& name)
{
    const OnlineService::WebReply login =
        CallInProcess(handler, "/game/login/login", {{"accountName", name}, {"password", name + " pw"}});
    const std::string session = login.body.substr(login.body.find('"') + 1, 32);
    EXPECT_EQ(
        CallInProcess(handler, "/game/login/selectProfile", {{"sessionID", session}, {"profilename", name}}).status,
        200u);
    return session;
}

// The notifications waiting in the session's poll, name and body, with
// `acked` the last one the previous poll took (raised to this poll's last).
// The poll is held while nothing waits: the next tick ends it at once (no
// hold), so every poll is answered before this returns.
inline std::vector<std::pair<std::string, std::string>>
PollInProcess(OnlineService::CallHandler& handler, const std::string& session, int32_t& acked,
              OnlineService::TimePoint now = OnlineService::Clock::now())
{
    OnlineService::WebReply poll;
    int answers = 0;
    const Params params = {{"sessionID", session}, {"ack", std::to_string(acked)}};
    handler.Handle({"POST", "/game/login/readSession", FormEncode(params), "127.0.0.1"}, now,
                   [&](OnlineService::WebReply reply) {
                       poll = std::move(reply);
                       ++answers;
                   });
    if (answers == 0) handler.Tick(now + std::chrono::milliseconds(1));
    EXPECT_EQ(answers, 1);
    std::vector<std::pair<std::string, std::string>> out;
    int32_t sequence = 0;
    Corvex::NarrowString batch, envelopes;
    Corvex::SplitLongPollReply(Corvex::NarrowString(poll.body.data(), uint32_t(poll.body.size())), sequence, batch);
    if (sequence > acked) acked = sequence;
    std::vector<Corvex::JsonElementSpan> spans;
    if (!Corvex::SplitNotificationBatch(batch, envelopes, spans)) return out;
    for (const Corvex::JsonElementSpan& span : spans) {
        // [tag, name, profile ID, body]
        const Corvex::NarrowString envelope(envelopes.Data() + span.start, span.length);
        std::vector<Corvex::JsonElementSpan> fields;
        if (!Corvex::SplitJsonArray(envelope, fields) || fields.size() != 4) continue;
        Corvex::JsonStream::ReadStream stream(envelope.Data() + fields[1].start, fields[1].length, true);
        Corvex::NarrowString name;
        stream.ReadString(name);
        out.emplace_back(std::string(name.c_str(), name.Length()),
                         std::string(envelope.Data() + fields[3].start, fields[3].length));
    }
    return out;
}

// A handler over a store of its own in a temporary folder, calls answered
// at once (no bursts, polls not held), with the test accounts `names`
// added and, unless told otherwise, each signed in with its profile
// selected: `profiles` and `sessions` follow the order of the names. A
// fixture changes `settings` in its constructor, before the handler is made.
class SignedInCallsTest : public ::testing::Test {
protected:
    SignedInCallsTest(const std::string& folderName, std::vector<std::string> names, bool signIn = true)
        : folder(folderName), accountNames_(std::move(names)), signIn_(signIn)
    {
        settings.passwordIterations = 1000; // the tests' logins need no real cost
        settings.callBurst = 0;
        settings.loginBurst = 0;
        settings.pollHold = OnlineService::Milliseconds{0};
        settings.log = [this](const std::string& line) { log += line + "\n"; };
    }
    void SetUp() override
    {
        std::string reason;
        ASSERT_TRUE(store.Open(folder.File("online.sqlite"), reason)) << reason;
        for (const std::string& name : accountNames_) profiles.push_back(AddTestAccount(store, name));
        handler = std::make_unique<OnlineService::CallHandler>(store, settings);
        if (!signIn_) return;
        for (const std::string& name : accountNames_) sessions.push_back(SignInInProcess(*handler, name));
    }
    OnlineService::WebReply Call(const std::string& path, const Params& params)
    {
        return CallInProcess(*handler, path, params);
    }
    std::string SignIn(const std::string& name) { return SignInInProcess(*handler, name); }
    // The reply's first number; the HTTP status negated when not 200, and
    // -9 for a body that is no list.
    static int32_t Result(const OnlineService::WebReply& reply)
    {
        if (reply.status != 200u) return -static_cast<int32_t>(reply.status);
        if (reply.body.size() < 2 || reply.body[0] != '[') return -9;
        return static_cast<int32_t>(std::strtol(reply.body.c_str() + 1, nullptr, 10));
    }

    TempFolder folder;
    std::string log;
    OnlineService::ServiceSettings settings;
    OnlineService::SqliteStore store;
    std::unique_ptr<OnlineService::CallHandler> handler;
    std::vector<int64_t> profiles;
    std::vector<std::string> sessions;

private:
    std::vector<std::string> accountNames_;
    bool signIn_;
};

} // namespace onlinetest
