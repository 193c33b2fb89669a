// The log-on tokens of "Remember me" on the call handler itself: a token
// the caller's session asked for signs its account in in place of the
// password, never another account; only its hash is stored and it is never
// logged; revoking takes only the caller's own token and ends its use.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "Engine/TestSupport/TempFolder.h"
#include "tools/OnlineService/CallHandler.h"
#include "tools/OnlineService/SqliteStore.h"
#include "tools/OnlineService/tests/InProcessCalls.h"

namespace logintokencalls {
namespace {

using OnlineService::WebReply;
using onlinetest::Params;

class LoginTokenCallsTest : public onlinetest::SignedInCallsTest {
protected:
    LoginTokenCallsTest() : SignedInCallsTest("logintokencalls", {"alice", "bob"}, false) {}
    // The session of a login, empty when refused.
    std::string LogIn(const std::string& name, const std::string& password)
    {
        const WebReply reply = Call("/game/login/login", {{"accountName", name}, {"password", password}});
        if (Result(reply) != 0) return {};
        return reply.body.substr(reply.body.find('"') + 1, 32);
    }
    std::string IssueToken(const std::string& session)
    {
        const WebReply reply = Call("/game/login/issueToken", {{"sessionID", session}});
        EXPECT_EQ(Result(reply), 0) << reply.body;
        const size_t quote = reply.body.find('"');
        return quote == std::string::npos ? std::string() : reply.body.substr(quote + 1, 64);
    }
    bool StoreHolds(const std::string& text)
    {
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open(folder.File("online.sqlite").c_str(), &db), SQLITE_OK);
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, "SELECT hash FROM login_tokens", -1, &statement, nullptr);
        bool found = false;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            found = found || text == reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        }
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return found;
    }
};

TEST_F(LoginTokenCallsTest, ATokenSignsItsOwnAccountInUntilRevoked)
{
    const std::string token = IssueToken(LogIn("alice", "alice pw"));
    ASSERT_EQ(token.size(), 64u);
    EXPECT_FALSE(StoreHolds(token));
    EXPECT_EQ(log.find(token), std::string::npos);

    struct Case {
        const char* why;
        const char* name;
        std::string password;
        bool signsIn;
    };
    const Case cases[] = {
        {"the token for its account", "alice", token, true},
        {"the token for another account", "bob", token, false},
        {"a changed token", "alice", std::string(token).replace(0, 1, token[0] == 'a' ? "b" : "a"), false},
        {"the password still works", "alice", "alice pw", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(!LogIn(c.name, c.password).empty(), c.signsIn);
    }

    // Bob cannot revoke alice's token; alice can, and then it is dead.
    const std::string bob = LogIn("bob", "bob pw");
    EXPECT_EQ(Result(Call("/game/login/revokeToken", {{"sessionID", bob}, {"token", token}})), 1);
    EXPECT_FALSE(LogIn("alice", token).empty());
    const std::string alice = LogIn("alice", "alice pw");
    EXPECT_EQ(Result(Call("/game/login/revokeToken", {{"sessionID", alice}, {"token", token}})), 0);
    EXPECT_TRUE(LogIn("alice", token).empty());
    EXPECT_EQ(Result(Call("/game/login/revokeToken", {{"sessionID", alice}, {"token", "../x"}})), 1);
    EXPECT_EQ(log.find(token), std::string::npos);
}

TEST_F(LoginTokenCallsTest, LogoutWithForgetRevokesTheToken)
{
    const std::string session = LogIn("bob", "bob pw");
    const std::string token = IssueToken(session);
    const std::string other = IssueToken(session);
    EXPECT_EQ(Result(Call("/game/login/logout", {{"sessionID", session}, {"forgetToken", token}})), 0);
    EXPECT_TRUE(LogIn("bob", token).empty());
    // Only the token named goes.
    EXPECT_FALSE(LogIn("bob", other).empty());
}

TEST_F(LoginTokenCallsTest, TokensNeedASession)
{
    EXPECT_LT(Result(Call("/game/login/issueToken", {})), 0);
    EXPECT_LT(Result(Call("/game/login/revokeToken", {{"token", std::string(64, 'a')}})), 0);
}

} // namespace
} // namespace logintokencalls
