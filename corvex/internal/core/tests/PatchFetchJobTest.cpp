// The update download against a local web server: the file written whole
// on a 200 reply with the progress reported up to its size, and nothing
// written for a missing file, a reply past the size limit or an address
// that is not one. The patch check before it: an offer only from a reply
// that reads, says so and stays within bounds.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "Engine/TestSupport/TempFolder.h"
#include "corvex/internal/core/NetworkManager.h"
#include "corvex/internal/core/PatchFetchJob.h"
#include "corvex/internal/core/tests/AccountServiceFixture.h"
#include "corvex/internal/core/tests/LocalHttpServer.h"

namespace {

// Each test gets a manager of its own, because StartPatchFetch gives -1 when there is none.
class PatchFetchJobTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Default settings are enough here, since the address is passed to each fetch. The
        // assertion stops the test at once if no manager came back, before Fetch can call through
        // a null Instance().
        Corvex::NetworkSettings settings;
        ASSERT_NE(Corvex::NetworkManager::Create(settings, 0, nullptr), nullptr);
    }
    void TearDown() override { Corvex::NetworkManager::Destroy(); }
    // Pumps until the download ends; the result, or -1 when it never did.
    int Fetch(const std::string& url, uint32_t limit)
    {
        // The return values stay apart: 1 for success, 0 for a reported failure, -1 for no end
        // within the wait and -2 for a fetch that never started. A case that expects 0 therefore
        // can't pass because nothing ran.
        int result = -1;
        // Reset for each call, as one test fetches several times and the checks after its loop
        // must speak of the last fetch alone.
        lastReceived = -1;
        lastTotal = -2;
        if (Corvex::StartPatchFetch(
                url, folder.File("update.bin"), limit,
                [this](int32_t received, int32_t total) {
                    lastReceived = received;
                    lastTotal = total;
                },
                [&result](bool success) { result = success ? 1 : 0; }) == -1)
            return -2;
        // Each pass sleeps at least a millisecond, so the wait is bounded at no less than 20
        // seconds. The loop ends as soon as the completion callback has set result to 0 or 1.
        for (int pass = 0; pass < 20000 && result < 0; ++pass) {
            Corvex::NetworkManager::Instance()->DispatchEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return result;
    }
    std::string Saved() const
    {
        // Binary mode keeps the bytes as they are on disk. A file that can't be opened reads as an
        // empty string, which would differ from the 3000 bytes expected.
        std::ifstream in(folder.File("update.bin"), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    TempFolder folder{"patchfetch"};
    CorvexTest::LocalHttpServer server;
    int32_t lastReceived = -1;
    int32_t lastTotal = -2;
};

TEST_F(PatchFetchJobTest, SavesTheFileOnlyWhenItCameWhole)
{
    const std::string bytes(3000, 'p');
    server.SetReply("/files/update.bin", {200, {}, bytes});
    server.SetReply("/files/gone.bin", {404, {}, "missing"});
    struct Case {
        const char* path;
        uint32_t limit;
        int result;
    };
    // The limit is inclusive: a body of 3000 bytes fails under 2999 and passes under 3000. The
    // successful case has to stay last, because the checks after the loop look at the file and the
    // progress it leaves behind.
    const Case cases[] = {
        {"/files/gone.bin", 0, 0},
        {"/files/update.bin", 2999, 0}, // past the limit
        {"/files/update.bin", 3000, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Without this, a file left by an earlier case would make the existence check below pass
        // or fail for the wrong reason.
        std::filesystem::remove(folder.File("update.bin"));
        EXPECT_EQ(Fetch(server.Address() + c.path, c.limit), c.result);
        EXPECT_EQ(std::filesystem::exists(folder.File("update.bin")), c.result == 1);
        // The partial file must be gone after success and failure alike.
        EXPECT_FALSE(std::filesystem::exists(folder.File("update.bin.part")));
    }
    EXPECT_EQ(Saved(), bytes);
    EXPECT_EQ(lastReceived, 3000);
    EXPECT_EQ(lastTotal, 3000);
}

TEST(PatchFetchAddress, OnlyWebAddressesWithAPath)
{
    struct Case {
        const char* url;
        bool ok;
        const char* server;
        const char* path;
    };
    // Accepted addresses are cut at the first slash after the host, so a port stays with the
    // server and a query with the path. The others fail in turn for a missing path, a missing
    // host, two schemes that are not web ones, a space, and a line break that would split the
    // request.
    const Case cases[] = {
        {"https://cdn.example/a/b.bin?x=1", true, "https://cdn.example", "/a/b.bin?x=1"},
        {"http://127.0.0.1:80/p", true, "http://127.0.0.1:80", "/p"},
        {"https://cdn.example", false, "", ""},
        {"https:///p", false, "", ""},
        {"ftp://cdn.example/p", false, "", ""},
        {"file:///etc/passwd", false, "", ""},
        {"https://cdn.example/a b", false, "", ""},
        {"https://cdn.example/a\r\nHost: x", false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        std::string server;
        std::string path;
        EXPECT_EQ(Corvex::SplitPatchAddress(c.url, server, path), c.ok);
        // The two outputs are compared for accepted addresses alone; what a refusal leaves in them
        // is not pinned here.
        if (c.ok) {
            EXPECT_EQ(server, c.server);
            EXPECT_EQ(path, c.path);
        }
    }
    // The address is well formed, so it is not the reason for the refusal. Null callbacks do no
    // harm on this path.
    EXPECT_EQ(Corvex::StartPatchFetch("https://cdn.example/p", "/tmp/x", 0, nullptr, nullptr), -1); // no manager
}

class PatchCheckJobTest : public AccountTest::AccountServiceTest {
protected:
    void SetUp() override
    {
        // The base set-up must come first, since SignIn works on the account service it prepares.
        AccountServiceTest::SetUp();
        SignIn();
    }
};

TEST_F(PatchCheckJobTest, AnOfferOnlyFromAReplyThatSaysSo)
{
    // The version text is 65 characters long while the rest of the reply is a good offer, so its
    // length alone must turn the offer down.
    const std::string longVersion = "[0,1,\"" + std::string(65, 'v') + "\",\"https://x/a\"]";
    struct Case {
        std::string reply; // empty: the call times out
        bool available;
        const char* location;
    };
    // A reply reads as result, offer flag, version and address. The offer needs result 0, flag 1
    // and an address that isn't empty; [1,1,...] fails on the first of these although the rest is
    // in order.
    const Case cases[] = {
        {"[0,1,\"2.0\",\"https://x/a.bin#sha256=ab\"]", true, "https://x/a.bin#sha256=ab"},
        {"[0,0,\"\",\"\"]", false, ""},
        {"[0,1,\"2.0\",\"\"]", false, ""},
        {"[1,1,\"2.0\",\"https://x/a\"]", false, ""},
        {longVersion, false, ""},
        {"[0,1]", false, ""},
        {"nonsense", false, ""},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        int calls = 0;
        bool available = false;
        // Starts as a text no reply contains, so the check for an empty location also proves that
        // the callback wrote it.
        std::string location = "unset";
        ASSERT_TRUE(Corvex::StartPatchCheck(
            "1.0", [&](bool offer, const Corvex::NarrowString&, const Corvex::NarrowString& where) {
                ++calls;
                available = offer;
                location.assign(where.c_str(), where.Length());
            }));
        // The first pump gets the call as far as pending, where it can be inspected and answered;
        // the second, below, delivers the answer to the callback.
        Pump();
        Corvex::WorldwideCallContext* call = PendingCall();
        ASSERT_NE(call, nullptr);
        EXPECT_EQ(std::string(call->GetRequest().GetPath().c_str()), Corvex::kPatchCheckPath);
        EXPECT_EQ(Param(*call, "version"), "1.0");
        if (c.reply.empty()) {
            call->SetFailure(Corvex::CallManager::Call::kResultKindCode, "timed out", -3);
        } else {
            call->SetResponse(Corvex::NarrowString(c.reply.c_str()));
        }
        Pump();
        // Failures must reach the callback too, and exactly once, or a caller would wait forever
        // or act twice.
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(available, c.available);
        EXPECT_EQ(location, c.location);
    }
}

} // namespace
