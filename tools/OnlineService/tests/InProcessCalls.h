#pragma once
// Calls to a service's handler in the test's own process, as the HTTP
// server hands them over, and the accounts the tables sign in with: each
// account "<name>" has the password "<name> pw" and one profile of its name.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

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

} // namespace onlinetest
