/*
 * Runs extension calls through a network manager and checks both the request each call builds and
 * the completion event that comes back. The fixture creates the manager itself, and the tests step
 * its jobs with Pump, so nothing happens between two checks unless a test asks for it. A call
 * becomes a pending request that the test finds with PendingCall and answers by hand. The listener
 * then copies the event into plain values, which stay readable after the event is gone. Names that
 * fail validation must leave no trace: no job, no request and no event.
 */
#include "corvex/internal/core/ExtensionInternal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "corvex/internal/core/Listener.h"
#include "corvex/internal/core/tests/AccountServiceFixture.h"

namespace {

struct HeardCompletion {
    int32_t result = 99;
    std::string response;
    std::string name;
    std::string parameterA;
    int32_t requestId = -7;
    int32_t userValue = -7;
};

class CompletionListener final : public Corvex::EventListener {
public:
    void OnEvent(const Corvex::Event& e) override
    {
        auto* done = dynamic_cast<const Corvex::CallExtensionCompleteEvent*>(&e);
        if (done == nullptr) return; // heartbeats and the rest
        HeardCompletion heard;
        heard.result = done->info.result;
        // Copied by length, so a NUL inside the reply or the name would not cut the text short and
        // hide a difference.
        heard.response.assign(done->info.response.c_str(), done->info.response.Length());
        heard.name.assign(done->info.extensionName.c_str(), done->info.extensionName.Length());
        const Corvex::NarrowString* a = done->info.parameters.FindParam("a");
        heard.parameterA = a != nullptr ? std::string(a->c_str(), a->Length()) : "<none>";
        heard.requestId = done->info.requestId;
        heard.userValue = done->info.userValue;
        heard_.push_back(heard);
    }
    std::vector<HeardCompletion> heard_;
};

class ExtensionCallTest : public AccountTest::AccountServiceTest {
protected:
    void SetUp() override
    {
        // The maker has to be in place before Create and is removed right after it, so it does not
        // carry over into other tests.
        Corvex::SetLoginServiceMaker(&AccountTest::MakeHeldLoginService);
        Corvex::NetworkSettings settings;
        // The title becomes the middle segment of every expected path, as in "/extension/gtide/x".
        std::strcpy(settings.title, "gtide");
        ASSERT_NE(Corvex::NetworkManager::Create(settings, 0, nullptr), nullptr);
        Corvex::SetLoginServiceMaker(nullptr);
        manager = static_cast<Corvex::NetworkManagerInternal*>(Corvex::NetworkManager::Instance());
    }

    int32_t Call(const char* name, int32_t userValue)
    {
        Corvex::HttpURLBuilder parameters;
        parameters.SetParam("a", "1");
        parameters.SetParam("b", "two");
        return manager->GetExtensionInterface().CallExtension(name, parameters, userValue);
    }
};

TEST_F(ExtensionCallTest, PostsTheParametersToTheExtensionPathAndHandsBackTheReplyUnread)
{
    struct Case {
        const char* name;
        const char* path;
        const char* reply; // null: the call fails with HTTP status 500
        int32_t result;
        const char* response;
    };
    // The reply comes back character for character, JSON or not. An empty name is accepted and
    // leaves the path ending in a slash, and a failed call gives -1 with an empty response.
    const Case cases[] = {
        {"x", "/extension/gtide/x", "[0,\"ok\"]", 0, "[0,\"ok\"]"},
        {"Stats_2", "/extension/gtide/Stats_2", "plain text, not JSON", 0, "plain text, not JSON"},
        {"", "/extension/gtide/", "", 0, ""},
        {"x", "/extension/gtide/x", nullptr, -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("name '") + c.name + "' reply " + (c.reply ? c.reply : "<failure>"));
        CompletionListener listener;
        const int32_t id = Call(c.name, 4242);
        ASSERT_NE(id, -1);
        Pump(); // step 0: the request is filled and pending
        // The same pointer is answered after the next Pump, so the request has to stay pending
        // across that frame.
        Corvex::WorldwideCallContext* call = PendingCall();
        ASSERT_NE(call, nullptr);
        EXPECT_EQ(std::string(call->GetRequest().GetPath().c_str()), c.path);
        EXPECT_EQ(call->GetGuardLevel(), Corvex::WorldwideCallContext::kGuardConnection);
        const auto& params = call->GetRequest().GetParams();
        ASSERT_EQ(params.Count(), 2u);
        EXPECT_EQ(std::string(params[0].name.c_str()), "a");
        EXPECT_EQ(std::string(params[1].name.c_str()), "b");
        EXPECT_TRUE(listener.heard_.empty());

        Pump(); // still pending: the job waits
        EXPECT_TRUE(listener.heard_.empty());
        if (c.reply != nullptr) {
            call->SetResponse(c.reply);
        } else {
            // The listener sees -1 for this, not the 500: the HTTP status is not passed on as the
            // result.
            call->SetFailure(Corvex::CallManager::Call::kResultKindHttpStatus, "server error", 500);
        }
        Pump();
        ASSERT_EQ(listener.heard_.size(), 1u);
        const HeardCompletion& heard = listener.heard_[0];
        EXPECT_EQ(heard.result, c.result);
        EXPECT_EQ(heard.response, c.response);
        EXPECT_EQ(heard.name, c.name);
        EXPECT_EQ(heard.parameterA, "1");
        EXPECT_EQ(heard.requestId, id);
        EXPECT_EQ(heard.userValue, 4242);
        // Completion has to release both the job and its request; a leftover of either would show
        // in these two checks.
        EXPECT_FALSE(manager->GetCallDriver().JobExists(id));
        EXPECT_EQ(PendingCall(), nullptr);
    }
}

TEST_F(ExtensionCallTest, NamesThatWouldChangeThePathAreRefusedAtTheCall)
{
    // Separators, query and fragment marks, spaces, dots, percent escapes and bytes outside ASCII
    // are each refused, even where the rest of the name is fine.
    const char* refused[] = {"../admin", "a/b", "x?y=1", "x y", "x%2F", "caf\xc3\xa9", "x#", "x."};
    for (const char* name : refused) {
        SCOPED_TRACE(name);
        CompletionListener listener;
        EXPECT_EQ(Call(name, 1), -1);
        Pump();
        EXPECT_EQ(PendingCall(), nullptr);
        EXPECT_TRUE(listener.heard_.empty());
        EXPECT_EQ(manager->GetCallDriver().GetJobCount(), 0u);
    }
    // A name with a NUL inside: the characters after it would be lost from
    // the path, so it is refused too.
    Corvex::NarrowString embedded("ab", 2);
    // The explicit length makes this the four characters a, b, NUL, c; without it the append would
    // stop at the NUL and add nothing.
    embedded.Append("\0c", 2);
    EXPECT_FALSE(Corvex::IsValidExtensionName(embedded));
    EXPECT_TRUE(Corvex::IsValidExtensionName("AZaz09_"));
}

} // namespace
