// The update offer on the call handler: what the operator's file may hold,
// and the answer a signed-in game gets for its version (an offer only for
// another version, nothing without a session).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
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
        // A file of the service's own folder.
        {"2.0\t/patches/update-2.bin#sha256=ab&sig=cd", true, "2.0", "/patches/update-2.bin#sha256=ab&sig=cd"},
        {"2.0\t/other/update-2.bin", false, "", ""},
        {"2.0\t/patches/../online.sqlite", false, "", ""},
        {"2.0\t/patches/#sha256=ab", false, "", ""},
        {"2.0\t/patches/a.bin#" + std::string(2000, 'a'), false, "", ""}, // no room for the address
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

// An offer of the service's own folder is named by the address the server
// listens on; without one (an unspecified address) nothing is offered.
TEST_F(PatchCallsTest, AnOwnFileIsOfferedUnderTheServicesAddress)
{
    const char* const own = "/patches/update-2.bin#sha256=ab&sig=cd";
    Start("2.0", own);
    EXPECT_EQ(Check("1.0").body, "[0,0,\"\",\"\"]");
    handler->SetServiceOrigin("http://127.0.0.1:6310");
    EXPECT_EQ(Check("1.0").body, std::string("[0,1,\"2.0\",\"http://127.0.0.1:6310") + own + "\"]");
}

// GET "/patches/<name>": the folder's plain files to anyone, nothing else.
TEST_F(PatchCallsTest, TheFolderServesItsOwnPlainFilesOnly)
{
    namespace stdfs = std::filesystem;
    const stdfs::path patches = stdfs::path(folder.File("patches"));
    stdfs::create_directories(patches / "sub");
    const std::string bytes = std::string("update\0bytes\xff", 13);
    std::ofstream(patches / "update-2.bin", std::ios::binary) << bytes;
    std::ofstream(patches / ".hidden", std::ios::binary) << "hidden";
    std::ofstream(patches / "sub" / "inner.bin", std::ios::binary) << "inner";
    std::ofstream(folder.File("secret.txt"), std::ios::binary) << "outside";
    stdfs::create_symlink(folder.File("secret.txt"), patches / "link.bin");
    {
        std::ofstream(patches / "huge.bin", std::ios::binary) << "x";
        stdfs::resize_file(patches / "huge.bin", OnlineService::kMaxServedPatchBytes + 1); // sparse
    }
    settings.patchFolder = patches.string();
    settings.newsCallBurst = 0;
    Start("", "");
    auto get = [&](const std::string& method, const std::string& target) {
        WebReply answer;
        int answers = 0;
        handler->Handle({method, target, "", "127.0.0.1"}, OnlineService::Clock::now(), [&](WebReply reply) {
            answer = std::move(reply);
            ++answers;
        });
        EXPECT_EQ(answers, 1) << target;
        return answer;
    };
    const WebReply served = get("GET", "/patches/update-2.bin");
    EXPECT_EQ(served.status, 200u);
    EXPECT_EQ(served.body, bytes);
    EXPECT_EQ(served.contentType, "application/octet-stream");
    struct Refusal {
        const char* method;
        const char* target;
        unsigned status;
    };
    const Refusal refusals[] = {
        {"POST", "/patches/update-2.bin", 405},
        {"GET", "/patches/missing.bin", 404},
        {"GET", "/patches/", 404},
        {"GET", "/patches/../secret.txt", 404},
        {"GET", "/patches/..", 404},
        {"GET", "/patches/sub/inner.bin", 404},
        {"GET", "/patches/sub", 404}, // a folder
        {"GET", "/patches/%2e%2e%2fsecret.txt", 404},
        {"GET", "/patches/.hidden", 404},
        {"GET", "/patches/link.bin", 404}, // a link out of the folder
        {"GET", "/patches/huge.bin", 404},
        {"GET", "/patches/update-2.bin?x=1", 404},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.target);
        const WebReply reply = get(r.method, r.target);
        EXPECT_EQ(reply.status, r.status);
        EXPECT_EQ(reply.body, "refused");
    }
    // Without a folder nothing is served.
    settings.patchFolder.clear();
    Start("", "");
    EXPECT_EQ(get("GET", "/patches/update-2.bin").status, 404u);
}

} // namespace
} // namespace patchcalls
