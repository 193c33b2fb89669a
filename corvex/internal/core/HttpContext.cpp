/*
 * Sets up libcurl and the two multi handles on demand, and keeps the certificates and cookies that
 * requests read through the context. Requests get a handle from GetMultiHandle, whose first call
 * runs the set-up; certificates can be loaded before that, since AddCertificate needs only
 * OpenSSL. Destruction runs the other way: requests are detached first, then the handles and the
 * certificates are freed.
 */
#include "corvex/internal/core/HttpContext.h"

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>

#include <cstring>
#include <mutex>
#include <string>

#include "Engine/Win/CurlLibrary.h"
#include "corvex/internal/core/HttpRequestAsync.h"
#include "corvex/internal/core/NetworkLog.h"
#include "corvex/internal/core/NetworkManager.h"

namespace Corvex {

bool InitializeHttpLibrary()
{
    // libcurl's global state is not thread-safe to set up: once, here, for
    // the process; it stays until exit.
    static std::once_flag once;
    static bool initialised = false;
    std::call_once(once, [] {
        std::string error;
        const Win::CurlFunctions* curl = Win::LoadCurl(&error);
        if (curl == nullptr) {
            NetworkLog("InitializeHttpLibrary %s", error.c_str());
            return;
        }
        initialised = curl->global_init(CURL_GLOBAL_ALL) == CURLE_OK;
    });
    return initialised;
}

const Win::CurlFunctions& HttpLibrary()
{
    return *Win::LoadCurl();
}

HttpContext::HttpContext(bool verify) : m_verify(verify) {}

void HttpContext::SetUp() const
{
    // A failed set-up counts as done too, so this context does not try again and its handles stay
    // null.
    std::call_once(m_setUpOnce, [this] {
        if (!InitializeHttpLibrary()) {
            NetworkLog("HttpContext::HttpContext curl_global_init failed");
            return;
        }
        for (CURLM*& multi : m_multi) {
            multi = HttpLibrary().multi_init();
            if (multi == nullptr) {
                NetworkLog("HttpContext::HttpContext curl_multi_init failed");
                continue;
            }
            HttpLibrary().multi_setopt(multi, CURLMOPT_PIPELINING, 1L);
        }
        // All or nothing: if one handle failed, the other is cleaned up as well, which lets
        // IsValid look at index 0 alone.
        if (m_multi[0] == nullptr || m_multi[1] == nullptr) {
            for (CURLM*& multi : m_multi) {
                if (multi != nullptr) HttpLibrary().multi_cleanup(multi);
                multi = nullptr;
            }
            return;
        }
        RAND_status();
    });
}

bool HttpContext::IsValid() const
{
    SetUp();
    return m_multi[0] != nullptr;
}

HttpContext::~HttpContext()
{
    // Must come before the clean-up below: it takes the requests' easy handles out of the multi
    // handles, which libcurl wants done before multi_cleanup, and clears their pointers to this
    // context.
    HttpRequestAsync::DetachContext(this);
    for (CURLM*& multi : m_multi) {
        if (multi != nullptr) HttpLibrary().multi_cleanup(multi);
        multi = nullptr;
    }
    for (x509_st* certificate : m_certificates) {
        X509_free(certificate);
    }
    m_certificates.Clear();
    m_cookies.Clear();
}

bool HttpContext::AddCertificate(const char* pem)
{
    if (pem == nullptr) {
        NetworkLog("BIO_new_mem_buf failed...");
        return false;
    }
    BIO* buffer = BIO_new_mem_buf(pem, static_cast<int>(std::strlen(pem)));
    if (buffer == nullptr) {
        NetworkLog("BIO_new_mem_buf failed...");
        return false;
    }
    X509* certificate = PEM_read_bio_X509(buffer, nullptr, nullptr, nullptr);
    BIO_free(buffer);
    // On success the list owns the certificate until the destructor frees it. X509_free accepts
    // null, so a failed parse and a failed PushBack share one exit.
    if (certificate == nullptr || !m_certificates.PushBack(certificate)) {
        X509_free(certificate);
        NetworkLog("PEM_read_bio_X509 failed...");
        return false;
    }
    return true;
}

void HttpContext::LoadCertificates(const NetworkSettings& settings)
{
    int32_t count = settings.certificateCount;
    // A count above kMaxCertificates is cut to it; zero or a negative count loads nothing.
    if (count > NetworkSettings::kMaxCertificates) count = NetworkSettings::kMaxCertificates;
    for (int32_t i = 0; i < count; ++i) {
        AddCertificate(settings.certificates[i]);
    }
}

CURLM* HttpContext::GetMultiHandle(int32_t index) const
{
    if (index < 0 || index >= kMultiHandleCount) return nullptr;
    SetUp();
    return m_multi[index];
}

void HttpContext::WaitForActivity(int32_t index, int32_t milliseconds)
{
    CURLM* multi = GetMultiHandle(index);
    if (multi == nullptr) return;
    // Returns at once when no transfer has a socket to wait on.
    HttpLibrary().multi_wait(multi, nullptr, 0, milliseconds, nullptr);
}

} // namespace Corvex
