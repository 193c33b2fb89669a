/*
 * Exercises the HTTP client, first offline (address parsing, handle creation, reply parsing) and
 * then against local TLS and plain servers. In the fixture tests, Send creates a request on the
 * shared context, pumps Run until it returns false, and reads the outcome from an HttpResponse
 * that the fixture owns. Cookies reach the context only when a test passes its cookie list to
 * ParseHeaderLines; later requests then carry them. The servers live for the whole suite while
 * context and response are new for each test, so a test that sends twice calls Reset on the
 * response in between.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Engine/TestSupport/LogCapture.h"
#include "corvex/internal/core/HttpContext.h"
#include "corvex/internal/core/HttpRequestAsync.h"
#include "corvex/internal/core/NetworkManager.h"
#include "corvex/internal/core/tests/LocalHttpServer.h"

using Corvex::HttpContext;
using Corvex::HttpRequestAsync;
using Corvex::HttpRequestText;
using Corvex::HttpResponse;
using Corvex::NarrowString;
using CorvexTest::LocalHttpServer;
using CorvexTest::RecordedHttpRequest;
using CorvexTest::TestCertificateAuthority;
using CorvexTest::TestHttpReply;

namespace {

// Leaves post and body at their defaults, which the tests expect to give a GET with an empty body.
// A query string is passed as part of the path.
HttpRequestText GetText(const char* path)
{
    HttpRequestText text;
    text.path = path;
    return text;
}

// The body is handed over exactly as given, so callers must pass form text that is already
// escaped.
HttpRequestText PostText(const char* path, const char* body)
{
    HttpRequestText text;
    text.post = true;
    text.path = path;
    text.body = body;
    return text;
}

// Copies by length rather than up to a terminator, so a zero byte inside a body would show up in a
// comparison instead of cutting it short.
std::string ToStd(const NarrowString& text)
{
    return std::string(text.Data(), text.Length());
}

// Matches anywhere within a captured line, so prefixes added by the logger don't matter. The sink
// has to exist before the code under test logs.
bool LogHas(const db::CaptureSink& capture, const std::string& part)
{
    for (const std::string& line : capture.Texts()) {
        if (line.find(part) != std::string::npos) return true;
    }
    return false;
}

// Copies the context's cookies in list order, so one vector comparison checks count, content and
// order together.
std::vector<std::string> Cookies(const HttpContext& context)
{
    std::vector<std::string> out;
    for (const NarrowString& cookie : context.GetCookies()) out.push_back(ToStd(cookie));
    return out;
}

// A test authority and servers signed by it: a good one, an expired one, one
// not yet valid, one for another host name, and a plain one. Made once.
class HttpServers {
public:
    // Must stay the first member: members are initialised in declaration order, and the server
    // initialisers below call into the authority to get their certificates.
    TestCertificateAuthority authority;
    LocalHttpServer good{authority.IssueForLocalHost()};
    LocalHttpServer expired{authority.IssueExpired()};
    LocalHttpServer notYetValid{authority.IssueNotYetValid()};
    LocalHttpServer otherHost{authority.IssueForOtherHost()};
    // Built without a certificate, so it answers in clear text. The plain http tests depend on
    // that.
    LocalHttpServer plain;
};

// Shares one HttpServers among its tests but gives each test a new context and response, so
// cookies, trusted certificates and open connections don't leak from one test to the next.
class HttpRequestTest : public ::testing::Test {
protected:
    // Held through a pointer so that the servers start with this suite and are destroyed at its
    // end, rather than during static destruction at process exit.
    static void SetUpTestSuite() { s_servers = new HttpServers; }
    static void TearDownTestSuite()
    {
        delete s_servers;
        s_servers = nullptr;
    }

    void SetUp() override
    {
        // Recorded requests outlive a test because the servers do. Only these two are cleared
        // here; a test that counts requests on another server must clear it itself.
        for (LocalHttpServer* server : {&Servers().good, &Servers().plain}) server->ClearRequests();
        // The argument turns certificate checking on; the developer test further down passes
        // false. A failed assertion here makes gtest skip the test body, so tests can rely on a
        // valid context that trusts the test authority.
        context = std::make_unique<HttpContext>(true);
        ASSERT_TRUE(context->IsValid());
        ASSERT_TRUE(context->AddCertificate(Servers().authority.CertificatePem().c_str()));
    }

    static HttpServers& Servers() { return *s_servers; }

    // Sends one request through `context` and pumps it to its end.
    int32_t Send(const std::string& address, const HttpRequestText& text, uint32_t timeoutMs = 10000,
                 int32_t handle = HttpContext::kServerCallHandle)
    {
        // The request is owned by this call and destroyed on return, while the response it fills
        // is a fixture member and outlives it. Send does not reset the response, so a second Send
        // in one test needs response.Reset() first.
        OwningPtr<HttpRequestAsync> request;
        // EXPECT is used because a gtest ASSERT returns without a value and can't be used in a
        // function that returns int32_t. The null check below takes over the early exit.
        EXPECT_TRUE(Corvex::CreateRequest(context.get(), request, handle, address.c_str(), text, &response, timeoutMs));
        if (!request) return response.GetStatus();
        // A backstop against a hang. It is longer than the default request timeout of 10 seconds,
        // so a working timeout ends the loop first and this limit reports only a request that
        // never finishes.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Run returns true while work is left. The wait of up to 50 ms must name the handle the
        // request was created on, and it keeps the loop from spinning.
        while (request->Run()) {
            context->WaitForActivity(handle, 50);
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "request did not finish";
                break;
            }
        }
        return response.GetStatus();
    }

    std::unique_ptr<HttpContext> context;
    HttpResponse response;

private:
    static HttpServers* s_servers;
};

HttpServers* HttpRequestTest::s_servers = nullptr;

} // namespace

// The scheme alone decides security: without one the address means https, and https with port 80
// stays secure. A missing port becomes 443 or 80 by scheme. An oversized port such as 99999999999
// is held at INT32_MAX, and a port without digits becomes 0.
TEST(HttpRequestAddressTest, SchemeFollowsTheAddressAndThePortIsKept)
{
    struct Case {
        const char* address;
        const char* host;
        int32_t port;
        bool secure;
        const char* url;
    };
    const Case cases[] = {
        {"service.example:8443", "service.example", 8443, true, "https://service.example:8443/game/x"},
        {"service.example", "service.example", 443, true, "https://service.example:443/game/x"},
        {"https://service.example:80", "service.example", 80, true, "https://service.example:80/game/x"},
        {"https://127.0.0.1:5000", "127.0.0.1", 5000, true, "https://127.0.0.1:5000/game/x"},
        {"http://service.example", "service.example", 80, false, "http://service.example:80/game/x"},
        {"http://service.example:8443", "service.example", 8443, false, "http://service.example:8443/game/x"},
        {"h:99999999999", "h", INT32_MAX, true, "https://h:2147483647/game/x"},
        {"h:abc", "h", 0, true, "https://h:0/game/x"},
    };
    HttpContext context;
    HttpResponse response;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        // Parsing happens in the constructor, so the accessors can be read without calling Run.
        // Nothing is sent, and the 100 ms timeout plays no part.
        HttpRequestAsync request(&context, context.GetMultiHandle(1), c.address, GetText("/game/x"), &response, 100);
        EXPECT_EQ(ToStd(request.GetHost()), c.host);
        EXPECT_EQ(request.GetPort(), c.port);
        EXPECT_EQ(request.IsSecure(), c.secure);
        EXPECT_EQ(ToStd(request.GetUrl()), c.url);
        EXPECT_EQ(request.GetState(), HttpRequestAsync::kNotStarted);
    }
}

// The handles are made on first use; the long-poll thread and the server
// call thread may both be first.
TEST(HttpContextTest, FirstUseFromTwoThreadsMakesOneSetOfHandles)
{
    // The race exists only on a context's first use, so each round needs a new context. Several
    // rounds give the threads more chances to collide.
    for (int round = 0; round < 4; ++round) {
        HttpContext context;
        // Each thread writes only its own row, so the array needs no lock. The rows are compared
        // after join, which makes the other thread's writes visible here.
        CURLM* seen[2][HttpContext::kMultiHandleCount] = {};
        auto use = [&](int thread) {
            for (int32_t i = 0; i < HttpContext::kMultiHandleCount; ++i) seen[thread][i] = context.GetMultiHandle(i);
        };
        std::thread other(use, 1);
        use(0);
        other.join();
        ASSERT_TRUE(context.IsValid());
        EXPECT_NE(seen[0][0], nullptr);
        EXPECT_NE(seen[0][0], seen[0][1]);
        for (int32_t i = 0; i < HttpContext::kMultiHandleCount; ++i) EXPECT_EQ(seen[0][i], seen[1][i]);
    }
    HttpContext unused; // never set up: nothing to clean up
}

TEST(HttpRequestAddressTest, RequestsRegisterWhileTheyLive)
{
    HttpContext context;
    HttpResponse response;
    // The counter is shared by the whole process, so the test compares against its starting value
    // instead of assuming zero.
    const uint32_t before = HttpRequestAsync::GetLiveRequestCount();
    {
        HttpRequestAsync first(&context, context.GetMultiHandle(0), "h", GetText("/"), &response, 100);
        HttpRequestAsync second(&context, context.GetMultiHandle(1), "h", PostText("/", "a=1"), &response, 100);
        EXPECT_EQ(HttpRequestAsync::GetLiveRequestCount(), before + 2);
        EXPECT_EQ(ToStd(first.GetMethod()), "GET");
        EXPECT_EQ(ToStd(second.GetMethod()), "POST");
        EXPECT_EQ(ToStd(second.GetBody()), "a=1");
    }
    // Both requests were destroyed at the end of the inner scope, so the count must be back where
    // it began.
    EXPECT_EQ(HttpRequestAsync::GetLiveRequestCount(), before);
}

TEST(HttpRequestAddressTest, CreateRequestTakesTheBuildersMethod)
{
    // Stands in for the URL builder: POST once the texts grow long.
    struct FakeBuilder {
        bool post;
        // The result of Build picks the method: true must lead to POST and false to GET.
        bool Build() const { return post; }
        const char* GetRequestPath() const { return post ? "/game/call" : "/game/call?a=1"; }
        const char* GetParameterText() const { return "a=1"; }
    };
    HttpContext context;
    HttpResponse response;
    for (const bool post : {false, true}) {
        SCOPED_TRACE(post);
        FakeBuilder builder{post};
        OwningPtr<HttpRequestAsync> request;
        ASSERT_TRUE(Corvex::CreateRequest(&context, request, 1, "h", builder, &response, 100));
        EXPECT_EQ(ToStd(request->GetMethod()), post ? "POST" : "GET");
        EXPECT_EQ(ToStd(request->GetPath()), post ? "/game/call" : "/game/call?a=1");
        // The fake returns "a=1" from GetParameterText in both modes. For GET the body must still
        // be empty, because the parameters are already in the path.
        EXPECT_EQ(ToStd(request->GetBody()), post ? "a=1" : "");
    }
    OwningPtr<HttpRequestAsync> none;
    // Handle index 2 lies beyond the two handles used elsewhere, 0 and 1. Creation must report
    // failure and leave the owner empty rather than hand out a request without a handle.
    EXPECT_FALSE(Corvex::CreateRequest(&context, none, 2, "h", GetText("/"), &response, 100));
    EXPECT_FALSE(none);
}

// If the reply headers hold a Set-Cookie, the old cookie list is replaced as a whole; otherwise it
// is kept. Attributes after the semicolon are dropped, so "a=1; path=/" is stored as "a=1". Body
// lines are parsed as name and value but never touch the cookies.
TEST(HttpResponseTest, ParsesBodyLinesAndTakesCookiesFromReplyHeadersOnly)
{
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> replyHeaders;
        const char* body;
        bool wellFormed;
        std::vector<std::string> cookies; // afterwards, starting from {"old=1"}
    };
    const Case cases[] = {
        {"two cookies replace the old",
         {{"Set-Cookie", "a=1; path=/"}, {"Set-Cookie", "b=2"}},
         "",
         true,
         {"a=1", "b=2"}},
        {"no cookie keeps the old", {{"Content-Type", "text/plain"}}, "Name: value\r\n", true, {"old=1"}},
        {"a body line never plants a cookie", {}, "Set-Cookie: evil=1\r\nX: y\r\n", true, {"old=1"}},
        {"body cookie beside a real one", {{"Set-Cookie", "a=1"}}, "Set-Cookie: evil=1", true, {"a=1"}},
        {"two colons make the line malformed", {}, "Time: 12:30\r\nX: y", false, {"old=1"}},
        {"a line without a colon is malformed", {}, "garbage\r\n\r\nX: y", false, {"old=1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpResponse response;
        for (const auto& [name, value] : c.replyHeaders) {
            response.AppendReplyHeader(name, uint32_t(strlen(name)), value, uint32_t(strlen(value)));
        }
        response.AppendBody(c.body, uint32_t(strlen(c.body)));
        NetworkArray<NarrowString> cookies;
        cookies.PushBack(NarrowString("old=1"));
        EXPECT_EQ(response.ParseHeaderLines(cookies), c.wellFormed);
        // Parsed means that parsing has run, not that it succeeded: this holds for the malformed
        // rows too, where ParseHeaderLines returned false.
        EXPECT_TRUE(response.IsParsed());
        std::vector<std::string> got;
        for (const NarrowString& cookie : cookies) got.push_back(ToStd(cookie));
        EXPECT_EQ(got, c.cookies);
    }
}

TEST(HttpResponseTest, ParsedLinesFollowTheReplyHeaders)
{
    HttpResponse response;
    // The body is appended before the header on purpose, to show that the order of arrival does
    // not decide the order of the parsed list. 22 is the exact text length: 14 for the first line,
    // 2 for the line break, 6 for the second.
    response.AppendBody("Body-Line: one\r\nX: two", 22);
    response.AppendReplyHeader("X", 1, "reply", 5);
    NetworkArray<NarrowString> cookies;
    EXPECT_TRUE(response.ParseHeaderLines(cookies));
    // One reply header plus two body lines. "X" occurs twice, and both entries are kept.
    ASSERT_EQ(response.Headers().Count(), 3u);
    EXPECT_EQ(ToStd(response.Headers()[0].value), "reply");
    EXPECT_EQ(ToStd(response.Headers()[1].name), "Body-Line");
    EXPECT_EQ(ToStd(response.Headers()[1].value), "one");
    NarrowString value;
    // Lookup returns the first match, and reply headers come first, so "X: two" in the body cannot
    // override the real header.
    ASSERT_TRUE(response.GetHeader("X", value));
    EXPECT_EQ(ToStd(value), "reply");
    // Names are compared with case, so a caller must spell a header exactly as it was received.
    EXPECT_FALSE(response.GetHeader("x", value));

    response.Reset();
    EXPECT_EQ(response.GetStatus(), HttpResponse::kStatusPending);
    EXPECT_FALSE(response.IsParsed());
    EXPECT_EQ(response.Headers().Count(), 0u);
    EXPECT_EQ(response.Body().Length(), 0u);
}

// Leading blanks are skipped and reading stops at the first character that isn't part of the
// number, so "  7 apples" gives 7. Text without a leading number, an empty value and a missing
// header all give 0, so 0 can't tell these apart.
TEST(HttpResponseTest, FailureCodeReadsTheLeadingNumber)
{
    struct Case {
        const char* value; // null: no header
        int32_t code;
    };
    const Case cases[] = {{"12", 12}, {"  7 apples", 7}, {"-3", -3}, {"x12", 0}, {"", 0}, {nullptr, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(none)");
        HttpResponse response;
        if (c.value) response.AppendReplyHeader("Failure-Code", 12, c.value, uint32_t(strlen(c.value)));
        EXPECT_EQ(response.GetFailureCode(), c.code);
    }
}

TEST(HttpContextTest, UnreadableCertificatesAreLoggedAndSkipped)
{
    TestCertificateAuthority first;
    TestCertificateAuthority second;
    Corvex::NetworkSettings settings;
    settings.certificateCount = 4;
    settings.certificates[0] = first.CertificatePem().c_str();
    // The null entry fails when the memory buffer is made, the next one when its PEM text is read,
    // hence the two different log lines. The good certificate after them proves that loading goes
    // on past a bad entry.
    settings.certificates[1] = nullptr;
    settings.certificates[2] = "-----BEGIN CERTIFICATE-----\nnot base64\n-----END CERTIFICATE-----\n";
    settings.certificates[3] = second.CertificatePem().c_str();
    db::CaptureSink capture;
    HttpContext context;
    context.LoadCertificates(settings);
    EXPECT_EQ(context.GetCertificates().Count(), 2u);
    EXPECT_TRUE(LogHas(capture, "BIO_new_mem_buf failed..."));
    EXPECT_TRUE(LogHas(capture, "PEM_read_bio_X509 failed..."));
}

TEST_F(HttpRequestTest, GetSendsThePathQueryAndFixedHeaders)
{
    TestHttpReply reply;
    reply.body = "{\"ok\":true}";
    reply.headers = {{"X-Reply", "yes"}};
    // The reply is registered without the query, yet it answers "/game/get?a=1&b=two", so the
    // server looks replies up by path alone.
    Servers().good.SetReply("/game/get", reply);
    EXPECT_EQ(Send(Servers().good.Address(), GetText("/game/get?a=1&b=two")), 200);
    EXPECT_EQ(ToStd(response.Body()), "{\"ok\":true}");
    NarrowString value;
    ASSERT_TRUE(response.GetHeader("X-Reply", value));
    EXPECT_EQ(ToStd(value), "yes");

    const std::vector<RecordedHttpRequest> requests = Servers().good.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/game/get?a=1&b=two");
    EXPECT_EQ(requests[0].body, "");
    // The form content type is sent on a GET as well, although there is no body.
    EXPECT_EQ(requests[0].Header("Content-Type"), "application/x-www-form-urlencoded; charset=UTF-8");
    EXPECT_EQ(requests[0].Header("Pragma"), "no-cache");
    EXPECT_EQ(requests[0].Header("Cache-Control"), "no-store");
    EXPECT_EQ(requests[0].Header("Cookie"), "");
}

TEST_F(HttpRequestTest, PostSendsTheFormBody)
{
    TestHttpReply reply;
    reply.body = "posted";
    Servers().good.SetReply("/game/login/login", reply);
    EXPECT_EQ(Send(Servers().good.Address(), PostText("/game/login/login", "sessionID=abc&name=x%26y")), 200);
    EXPECT_EQ(ToStd(response.Body()), "posted");
    const std::vector<RecordedHttpRequest> requests = Servers().good.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/game/login/login");
    // "%26" must arrive untouched. Decoding it to "&" would split the name field, and escaping it
    // again would change its value.
    EXPECT_EQ(requests[0].body, "sessionID=abc&name=x%26y");
}

TEST_F(HttpRequestTest, StatusCodesReachTheCallerAndRedirectsAreNotFollowed)
{
    struct Case {
        const char* path;
        unsigned status;
    };
    // "/s/missing" has no reply registered, so the server's own 404 is what comes back.
    const Case cases[] = {{"/s/401", 401}, {"/s/500", 500}, {"/s/302", 302}, {"/s/missing", 404}};
    TestHttpReply moved;
    moved.status = 302;
    // The redirect points back at the same server, so a client that followed it would show up as a
    // second recorded request.
    moved.headers = {{"Location", Servers().good.Address() + "/s/elsewhere"}};
    Servers().good.SetReply("/s/302", moved);
    for (unsigned status : {401u, 500u}) {
        TestHttpReply reply;
        reply.status = status;
        reply.headers = {{"Failure-Code", "12"}};
        Servers().good.SetReply("/s/" + std::to_string(status), reply);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Servers().good.ClearRequests();
        response.Reset();
        EXPECT_EQ(Send(Servers().good.Address(), GetText(c.path)), int32_t(c.status));
        EXPECT_EQ(Servers().good.Requests().size(), 1u); // nothing followed
        // Only these two replies were given a Failure-Code header.
        if (c.status == 401 || c.status == 500) {
            EXPECT_EQ(response.GetFailureCode(), 12);
        }
    }
}

TEST_F(HttpRequestTest, CookiesFromReplyHeadersGoWithLaterRequests)
{
    TestHttpReply setter;
    setter.headers = {{"Set-Cookie", "a=1; path=/"}, {"Set-Cookie", "b=2"}};
    setter.body = "Set-Cookie: evil=1\r\nSession: ok";
    Servers().good.SetReply("/game/login", setter);
    Servers().good.SetReply("/game/next", TestHttpReply{});

    EXPECT_EQ(Send(Servers().good.Address(), GetText("/game/login")), 200);
    // This call is what moves cookies from the reply into the context. The body also carries a
    // Set-Cookie line, which must not appear in the list.
    EXPECT_TRUE(response.ParseHeaderLines(context->GetCookies()));
    EXPECT_EQ(Cookies(*context), (std::vector<std::string>{"a=1", "b=2"}));

    // Two rounds are needed: the first shows that the cookies are sent, the second that parsing a
    // reply without Set-Cookie leaves them in place.
    for (int call = 0; call < 2; ++call) {
        response.Reset();
        EXPECT_EQ(Send(Servers().good.Address(), GetText("/game/next")), 200);
        EXPECT_TRUE(response.ParseHeaderLines(context->GetCookies()));
    }
    const std::vector<RecordedHttpRequest> requests = Servers().good.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].Header("Cookie"), "");
    // Each cookie is followed by a semicolon, the last one included, with no space between them.
    EXPECT_EQ(requests[1].Header("Cookie"), "a=1;b=2;");
    EXPECT_EQ(requests[2].Header("Cookie"), "a=1;b=2;");
}

TEST_F(HttpRequestTest, ABodyThatPlantsACookieLineIsIgnored)
{
    // Seeds the list directly, so an exchange without any Set-Cookie header has something to lose.
    // The planted line is well formed, so parsing still returns true.
    context->GetCookies().PushBack(NarrowString("session=good"));
    TestHttpReply planted;
    planted.body = "Set-Cookie: session=stolen\r\n";
    Servers().good.SetReply("/game/news", planted);
    EXPECT_EQ(Send(Servers().good.Address(), GetText("/game/news")), 200);
    EXPECT_TRUE(response.ParseHeaderLines(context->GetCookies()));
    EXPECT_EQ(Cookies(*context), std::vector<std::string>{"session=good"});
}

TEST_F(HttpRequestTest, ASlowReplyTimesOut)
{
    TestHttpReply slow;
    slow.delayMs = 5000;
    Servers().good.SetReply("/game/slow", slow);
    // The 300 ms limit is far below the server's 5000 ms delay, so the timeout must come first,
    // and well before Send's own deadline.
    EXPECT_EQ(Send(Servers().good.Address(), GetText("/game/slow"), 300), HttpResponse::kStatusTimedOut);
}

TEST_F(HttpRequestTest, ARefusedConnectionIsUnavailable)
{
    std::string address;
    {
        // Starting and then destroying a server yields an address whose port was just in use and
        // now has no listener. The address is copied out before the server goes.
        LocalHttpServer gone{Servers().authority.IssueForLocalHost()};
        address = gone.Address();
    }
    EXPECT_EQ(Send(address, GetText("/game/x")), HttpResponse::kStatusUnavailable);
}

// Each row has one reason to fail. The good server appears with an empty trust list, and the
// unknown authority issues an otherwise proper certificate for the right host.
TEST_F(HttpRequestTest, RefusedCertificatesAreReportedAsTlsFailures)
{
    struct Case {
        const char* name;
        LocalHttpServer* server;
        bool trustAuthority;
    };
    TestCertificateAuthority stranger;
    LocalHttpServer untrusted{stranger.IssueForLocalHost()};
    const Case cases[] = {
        {"expired", &Servers().expired, true},
        {"not yet valid", &Servers().notYetValid, true},
        {"another host's name", &Servers().otherHost, true},
        {"unknown authority", &untrusted, true},
        {"no trusted authority at all", &Servers().good, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new context per row stops trust or an open connection from an earlier row deciding
        // this one.
        context = std::make_unique<HttpContext>(true);
        if (c.trustAuthority) context->AddCertificate(Servers().authority.CertificatePem().c_str());
        c.server->SetReply("/game/x", TestHttpReply{});
        c.server->ClearRequests();
        response.Reset();
        // Created inside the loop, so each row must log its own failure and can't pass on a line
        // from the row before.
        db::CaptureSink capture;
        EXPECT_EQ(Send(c.server->Address(), GetText("/game/x")), HttpResponse::kStatusTlsFailure);
        EXPECT_TRUE(LogHas(capture, "HttpRequestAsync::Run TLS failure"));
        // The handshake has to fail before any HTTP is sent, so the server must not have recorded
        // a request.
        EXPECT_TRUE(c.server->Requests().empty());
    }
}

TEST_F(HttpRequestTest, VerificationOffIsADeveloperSetting)
{
    // No certificate is added either, so the expired server is accepted purely because checking is
    // off.
    context = std::make_unique<HttpContext>(false);
    Servers().expired.SetReply("/game/x", TestHttpReply{});
    EXPECT_EQ(Send(Servers().expired.Address(), GetText("/game/x")), 200);
}

TEST_F(HttpRequestTest, PlainHttpOnlyWithTheDeveloperSetting)
{
    Servers().plain.SetReply("/game/x", TestHttpReply{});
    db::CaptureSink capture;
    EXPECT_EQ(Send(Servers().plain.Address(), GetText("/game/x")), HttpResponse::kStatusPlainHttpRefused);
    EXPECT_TRUE(LogHas(capture, "HttpRequestAsync::Run plain http refused for 127.0.0.1"));
    // The refusal happens before anything is sent, not after a reply has come back.
    EXPECT_TRUE(Servers().plain.Requests().empty());

    // Speaking TLS to the plain server fails as TLS, never in clear text.
    const std::string asTls = "https://127.0.0.1:" + std::to_string(Servers().plain.Port());
    response.Reset();
    EXPECT_EQ(Send(asTls, GetText("/game/x")), HttpResponse::kStatusTlsFailure);

    HttpContext::DeveloperSettings developer;
    developer.allowPlainHttp = true;
    // The setting is changed on a context already in use, and the next request must obey it.
    context->SetDeveloperSettings(developer);
    response.Reset();
    EXPECT_EQ(Send(Servers().plain.Address(), GetText("/game/x")), 200);
    // A count of one also shows that the TLS attempt above left no request behind.
    EXPECT_EQ(Servers().plain.Requests().size(), 1u);
}

TEST_F(HttpRequestTest, ALargeCompressedReplyArrivesWhole)
{
    std::string body;
    for (int i = 0; body.size() < 4u * 1024 * 1024; ++i) {
        body += "{\"profile_id\":" + std::to_string(i) + ",\"alias\":\"player" + std::to_string(i % 977) + "\"},\n";
    }
    TestHttpReply large;
    large.body = body;
    // The body arrives already unpacked and is compared with the plain text, yet the
    // Content-Encoding header still says gzip. Callers must not unpack it again.
    large.gzip = true;
    Servers().good.SetReply("/game/large", large);
    EXPECT_EQ(Send(Servers().good.Address(), GetText("/game/large"), 20000), 200);
    EXPECT_EQ(response.Body().Length(), body.size());
    // Compared with EXPECT_TRUE so that a mismatch doesn't print two texts of over 4 MiB.
    EXPECT_TRUE(ToStd(response.Body()) == body);
    NarrowString encoding;
    ASSERT_TRUE(response.GetHeader("Content-Encoding", encoding));
    EXPECT_EQ(ToStd(encoding), "gzip");
    ASSERT_EQ(Servers().good.Requests().size(), 1u);
    EXPECT_NE(Servers().good.Requests()[0].Header("Accept-Encoding").find("gzip"), std::string::npos);
}

TEST_F(HttpRequestTest, SequentialRequestsShareOneConnection)
{
    Servers().good.SetReply("/game/ping", TestHttpReply{});
    // Other tests use this server too, so only the increase counts. The new context has to open
    // one connection, and the five requests must share it although each request object is
    // destroyed before the next is made.
    const int before = Servers().good.ConnectionCount();
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        response.Reset();
        EXPECT_EQ(Send(Servers().good.Address(), GetText("/game/ping")), 200);
    }
    EXPECT_EQ(Servers().good.ConnectionCount(), before + 1);
}

TEST_F(HttpRequestTest, BothMultiHandlesCarryRequestsAtOnce)
{
    TestHttpReply slow;
    slow.delayMs = 200;
    slow.body = "poll";
    Servers().good.SetReply("/game/login/readSession", slow);
    TestHttpReply quick;
    quick.body = "call";
    Servers().good.SetReply("/game/call", quick);

    HttpResponse pollResponse;
    OwningPtr<HttpRequestAsync> poll;
    OwningPtr<HttpRequestAsync> call;
    const std::string address = Servers().good.Address();
    ASSERT_TRUE(Corvex::CreateRequest(context.get(), poll, HttpContext::kLongPollHandle, address.c_str(),
                                      GetText("/game/login/readSession"), &pollResponse, 10000));
    ASSERT_TRUE(Corvex::CreateRequest(context.get(), call, HttpContext::kServerCallHandle, address.c_str(),
                                      GetText("/game/call"), &response, 10000));
    bool pollRunning = true;
    bool callRunning = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((pollRunning || callRunning) && std::chrono::steady_clock::now() < deadline) {
        if (pollRunning) pollRunning = poll->Run();
        if (callRunning) {
            callRunning = call->Run();
            // Checked in the very round the quick call ends. The poll's reply is held back 200 ms,
            // so it must still be pending; a blocking Run on either handle would break this.
            if (!callRunning) {
                EXPECT_EQ(pollResponse.GetStatus(), HttpResponse::kStatusPending);
            }
        }
        // Waits on the call's handle only, even after the call is done. That is enough because the
        // poll is pumped each round, and 5 ms keeps its delay small.
        context->WaitForActivity(HttpContext::kServerCallHandle, 5);
    }
    EXPECT_EQ(response.GetStatus(), 200);
    EXPECT_EQ(ToStd(response.Body()), "call");
    EXPECT_EQ(pollResponse.GetStatus(), 200);
    EXPECT_EQ(ToStd(pollResponse.Body()), "poll");
}

TEST_F(HttpRequestTest, RequestsThatOutliveTheirContextFailSafely)
{
    TestHttpReply slow;
    slow.delayMs = 5000;
    Servers().good.SetReply("/game/slow", slow);
    const std::string address = Servers().good.Address();
    HttpResponse started;
    HttpResponse waiting;
    OwningPtr<HttpRequestAsync> transferring;
    OwningPtr<HttpRequestAsync> notStarted;
    ASSERT_TRUE(
        Corvex::CreateRequest(context.get(), transferring, 1, address.c_str(), GetText("/game/slow"), &started, 10000));
    ASSERT_TRUE(
        Corvex::CreateRequest(context.get(), notStarted, 0, address.c_str(), GetText("/game/slow"), &waiting, 10000));
    // Run twice so that the transfer is under way when the context goes; the other request has not
    // been run at all.
    EXPECT_TRUE(transferring->Run());
    EXPECT_TRUE(transferring->Run());
    // Destroying the context ends the running transfer and sets its status at once, before the
    // request is pumped again. Both request objects are destroyed later, with no context left.
    context.reset();
    EXPECT_EQ(started.GetStatus(), HttpResponse::kStatusUnavailable);
    EXPECT_FALSE(transferring->Run());
    // A request that never started takes two runs to end: the first still returns true, the second
    // returns false with the status set. A pump loop therefore needs no special case.
    EXPECT_TRUE(notStarted->Run());
    EXPECT_FALSE(notStarted->Run());
    EXPECT_EQ(waiting.GetStatus(), HttpResponse::kStatusUnavailable);
}

TEST_F(HttpRequestTest, EachConnectionTrustsTheListAsItIsThen)
{
    context = std::make_unique<HttpContext>(true);
    Servers().good.SetReply("/game/x", TestHttpReply{});
    // Fails because the list is still empty. The same context succeeds after the certificate is
    // added, so the list must be read when a connection is made and not fixed at creation.
    EXPECT_EQ(Send(Servers().good.Address(), GetText("/game/x")), HttpResponse::kStatusTlsFailure);
    ASSERT_TRUE(context->AddCertificate(Servers().authority.CertificatePem().c_str()));
    response.Reset();
    EXPECT_EQ(Send(Servers().good.Address(), GetText("/game/x")), 200);
}
