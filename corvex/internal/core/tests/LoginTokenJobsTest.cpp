// The log-on token calls over the manager's call list: the issue reply's
// token taken only when plain and bounded, refusals and failures reaching
// the callback as no token, and the revoke call sending the token it was
// given.
#include <gtest/gtest.h>

#include <string>

#include "Engine/TestSupport/LogCapture.h"
#include "corvex/internal/core/LoginTokenJobs.h"
#include "corvex/internal/core/tests/AccountServiceFixture.h"

namespace {

class LoginTokenJobsTest : public AccountTest::AccountServiceTest {
protected:
    void SetUp() override
    {
        AccountServiceTest::SetUp();
        SignIn();
    }
    static std::string TokenText(const Corvex::NarrowString& text) { return std::string(text.c_str(), text.Length()); }
};

TEST_F(LoginTokenJobsTest, IssueRepliesAndFailures)
{
    struct Case {
        const char* reply; // empty: the call times out
        int32_t result;
        const char* token;
    };
    const std::string longest(Corvex::kMaxLoginTokenLength, 'a');
    const std::string tooLong = "[0,\"" + longest + "a\"]";
    const std::string justRight = "[0,\"" + longest + "\"]";
    const Case cases[] = {
        {"[0,\"9f00aa\"]", 0, "9f00aa"},
        {justRight.c_str(), 0, longest.c_str()},
        {"[1,null]", 1, ""},         // the store failed
        {"[1,\"left\"]", 1, ""},     // no token kept with a failure
        {"[0,\"ab\\ncd\"]", -1, ""}, // a line break would cut the remembered file
        {"[0,\"../x\"]", -1, ""},
        {"[0,\"\"]", -1, ""},
        {tooLong.c_str(), -1, ""},
        {"[0]", -1, ""}, // the token field missing
        {"not json", -1, ""},
        {"", -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        Corvex::LoginTokenReply heard;
        int calls = 0;
        ASSERT_TRUE(Corvex::StartIssueLoginToken([&](const Corvex::LoginTokenReply& reply) {
            heard.result = reply.result;
            heard.resultCode = reply.resultCode;
            heard.token = reply.token;
            ++calls;
        }));
        Pump();
        Corvex::WorldwideCallContext* call = PendingCall();
        ASSERT_NE(call, nullptr);
        EXPECT_EQ(TokenText(call->GetRequest().GetPath()), Corvex::kIssueLoginTokenPath);
        EXPECT_TRUE(call->IsReplySecret());
        if (*c.reply == '\0') {
            call->SetFailure(Corvex::CallManager::Call::kResultKindCode, "timed out", -3);
        } else {
            call->SetResponse(Corvex::NarrowString(c.reply));
        }
        Pump();
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(heard.result, c.result);
        EXPECT_EQ(TokenText(heard.token), c.token);
        if (*c.reply == '\0') {
            EXPECT_EQ(heard.resultCode, -3);
        }
    }
}

TEST_F(LoginTokenJobsTest, RevokeSendsTheTokenItWasGiven)
{
    EXPECT_FALSE(Corvex::StartRevokeLoginToken(Corvex::NarrowString(), nullptr));
    int32_t result = -2;
    ASSERT_TRUE(Corvex::StartRevokeLoginToken(Corvex::NarrowString("c0ffee"),
                                              [&](const Corvex::LoginTokenReply& reply) { result = reply.result; }));
    Pump();
    Corvex::WorldwideCallContext* call = PendingCall();
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(TokenText(call->GetRequest().GetPath()), Corvex::kRevokeLoginTokenPath);
    EXPECT_EQ(Param(*call, "token"), "c0ffee");
    call->SetResponse("[1]");
    Pump();
    EXPECT_EQ(result, 1); // not a token of this account
}

TEST(LoginTokenJobs, NothingStartsWithoutAManager)
{
    EXPECT_FALSE(Corvex::StartIssueLoginToken(nullptr));
    EXPECT_FALSE(Corvex::StartRevokeLoginToken(Corvex::NarrowString("c0ffee"), nullptr));
}

} // namespace
