// The update offer on the call handler: what the operator's file may hold,
// and the answer a signed-in game gets for its version (an offer only for
// another version, nothing without a session).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Engine/TestSupport/TempFolder.h"
#include "tools/OnlineService/CallHandler.h"
#include "tools/OnlineService/PatchCalls.h"
#include "tools/OnlineService/SqliteStore.h"
#include "tools/OnlineService/tests/InProcessCalls.h"

namespace patchcalls {
namespace {

using OnlineService::WebReply;

const char* const kPatchLocation = "https://cdn.example/files/update-2.bin#sha256=ab&sig=cd";

TEST(PatchOfferFile, ReadsTheFirstOfferAndRefusesWhatIsOutOfBounds)
{
    struct Case {
        std::string text;
        bool ok;
        const char* version;
        const char* location;
    };
    const std::string line = std::string("2.0\t") + kPatchLocation;
    const Case cases[] = {
        {"# the update\n\n" + line + "\r\n1.9\thttps://x/y\n", true, "2.0", kPatchLocation},
        {"# nothing offered\n", true, "", ""},
        {"", true, "", ""},
        {"2.0\n", false, "", ""},
        {"\thttps://cdn.example/a", false, "", ""},
        {"2.0\tftp://cdn.example/a", false, "", ""},
        {"2.0\thttps://cdn.example/a b", false, "", ""},
        {"2.0\thttps://cdn.example/" + std::string(2100, 'a'), false, "", ""},
        {std::string(70, 'v') + "\thttps://cdn.example/a", false, "", ""},
        {"2.0\x01\thttps://cdn.example/a", false, "", ""},
        {std::string(17 * 1024, '#'), false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 60));
        OnlineService::PatchOfferEntry offer;
        std::string reason;
        EXPECT_EQ(OnlineService::ParsePatchOfferFile(c.text, offer, reason), c.ok) << reason;
        EXPECT_EQ(offer.version, c.version);
        EXPECT_EQ(offer.location, c.location);
        if (!c.ok) {
            EXPECT_EQ(reason.find("cdn.example"), std::string::npos); // the line is named, not shown
        }
    }
}

class PatchCallsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        settings.passwordIterations = 1000;
        settings.callBurst = 0;
        settings.loginBurst = 0;
        settings.pollHold = OnlineService::Milliseconds{0};
        std::string reason;
        ASSERT_TRUE(store.Open(folder.File("online.sqlite"), reason)) << reason;
        onlinetest::AddTestAccount(store, "alice");
    }
    void Start(const std::string& version, const std::string& location)
    {
        settings.patchVersion = version;
        settings.patchLocation = location;
        handler = std::make_unique<OnlineService::CallHandler>(store, settings);
        session = onlinetest::SignInInProcess(*handler, "alice");
    }
    WebReply Check(const char* version)
    {
        onlinetest::Params params{{"sessionID", session}};
        if (version != nullptr) params.push_back({"version", version});
        return onlinetest::CallInProcess(*handler, "/game/patch/check", params);
    }
    TempFolder folder{"patchcalls"};
    OnlineService::SqliteStore store;
    OnlineService::ServiceSettings settings;
    std::unique_ptr<OnlineService::CallHandler> handler;
    std::string session;
};

TEST_F(PatchCallsTest, AnOfferOnlyForAnotherVersion)
{
    const std::string offered = std::string("[0,1,\"2.0\",\"") + kPatchLocation + "\"]";
    Start("2.0", kPatchLocation);
    EXPECT_EQ(Check("1.0").body, offered);
    EXPECT_EQ(Check(nullptr).body, offered);
    EXPECT_EQ(Check("2.0").body, "[0,0,\"\",\"\"]");
    // Not without a session.
    EXPECT_NE(onlinetest::CallInProcess(*handler, "/game/patch/check", {{"version", "1.0"}}).status, 200u);
}

TEST_F(PatchCallsTest, NothingOfferedWithoutAFile)
{
    Start("", "");
    EXPECT_EQ(Check("1.0").body, "[0,0,\"\",\"\"]");
}

} // namespace
} // namespace patchcalls
