// The online client's web requests: 1,000 sequential small HTTPS GETs to
// the local test server (TLS with a test certificate authority, verification
// on), beside the same calls made by a bare libcurl easy handle in the same
// run.
//   ours:      one HttpRequestAsync per call on the HttpContext's server-call
//              multi handle, pumped by Run with WaitForActivity between
//              pumps, as the service's driver would;
//   reference: one easy handle reused for every call (curl_easy_perform),
//              trusting the same authority.
// Both keep their connection alive across calls and across iterations (one
// handshake each, made before timing), so what is measured is the per-call
// cost. Counter vs_easy = reference time / our time (1.0: as fast).
#include <benchmark/benchmark.h>

#if defined(GRAVETIDE_HTTP_TEST_SERVER)

#include <curl/curl.h>

#include <string>

#include "bench/PairedBench.h"
#include "bench/QuietOutput.h"
#include "corvex/internal/core/HttpContext.h"
#include "corvex/internal/core/HttpRequestAsync.h"
#include "corvex/internal/core/tests/LocalHttpServer.h"

namespace {

constexpr int kHttpBenchCalls = 1000;
constexpr const char* kHttpBenchPath = "/game/ping?ack=1";

size_t DiscardHttpBenchBody(char*, size_t size, size_t count, void* body)
{
    static_cast<std::string*>(body)->append(size * count, '.');
    return size * count;
}

void BM_HttpsSequentialCalls_vs_easy(benchmark::State& state)
{
    benchquiet::QuietOutput quiet;
    CorvexTest::TestCertificateAuthority authority;
    CorvexTest::LocalHttpServer server(authority.IssueForLocalHost());
    CorvexTest::TestHttpReply reply;
    reply.body = "{\"result\":0}";
    server.SetReply("/game/ping", reply);
    const std::string address = server.Address();

    Corvex::HttpContext context(true);
    context.AddCertificate(authority.CertificatePem().c_str());
    Corvex::HttpRequestText text;
    text.path = kHttpBenchPath;
    Corvex::HttpResponse response;
    bool oursOk = true;
    auto ours = [&] {
        for (int i = 0; i < kHttpBenchCalls; ++i) {
            response.Reset();
            OwningPtr<Corvex::HttpRequestAsync> request;
            Corvex::CreateRequest(&context, request, Corvex::HttpContext::kServerCallHandle, address.c_str(), text,
                                  &response, 10000);
            while (request && request->Run()) {
                context.WaitForActivity(Corvex::HttpContext::kServerCallHandle, 100);
            }
            oursOk = oursOk && response.GetStatus() == 200;
        }
    };

    Corvex::InitializeHttpLibrary();
    CURL* easy = curl_easy_init();
    const std::string url = address + kHttpBenchPath;
    std::string body;
    curl_blob trusted{const_cast<char*>(authority.CertificatePem().data()), authority.CertificatePem().size(),
                      CURL_BLOB_COPY};
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &trusted);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &DiscardHttpBenchBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
    bool referenceOk = true;
    auto reference = [&] {
        for (int i = 0; i < kHttpBenchCalls; ++i) {
            body.clear();
            long status = 0;
            referenceOk = referenceOk && curl_easy_perform(easy) == CURLE_OK &&
                          curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status == 200;
        }
    };

    // Connect both (one handshake each) before timing.
    ours();
    reference();
    const int connections = server.ConnectionCount();
    benchpair::RunPaired(state, "vs_easy", 0, ours, reference);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kHttpBenchCalls);
    curl_easy_cleanup(easy);
    if (!oursOk || !referenceOk) {
        state.SkipWithError("a call failed");
    } else if (server.ConnectionCount() != connections) {
        state.SkipWithError("a connection was not kept alive");
    }
}
BENCHMARK(BM_HttpsSequentialCalls_vs_easy)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

#endif
