#pragma once
// Calls to a service's handler in the test's own process, as the HTTP
// server hands them over, and the accounts the tables sign in with: each
// account "<name>" has the password "<name> pw" and one profile of its name.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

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

} // namespace onlinetest
