/*
 * Turns a call's URL builder into POST text and hands that text to libcurl as a request job,
 * unless no service is configured.
 */
#include "corvex/internal/service/worldwide/WorldwideHttpTransport.h"

#include <utility>

#include "corvex/internal/core/NetworkLog.h"

namespace Corvex {

HttpRequestText MakePostText(HttpURLBuilder& builder)
{
    builder.Build();
    HttpRequestText text;
    text.post = true;
    text.path = builder.GetPath();
    text.body = builder.GetParameterText();
    return text;
}

CurlHttpTransport::CurlHttpTransport(const NetworkSettings& settings, bool allowPlainHttp, bool configured)
    : m_context(true), m_configured(configured)
{
    m_context.LoadCertificates(settings);
    HttpContext::DeveloperSettings developer;
    developer.allowPlainHttp = allowPlainHttp;
    m_context.SetDeveloperSettings(developer);
}

OwningPtr<AsyncJob> CurlHttpTransport::CreateRequest(int32_t handle, const char* address, const HttpRequestText& text,
                                                     HttpResponse* response, uint32_t timeoutMs)
{
    if (!m_configured) {
        // The login service asks again for every call it tries to send; the flag keeps that to one
        // log line.
        if (!m_toldUnconfigured) {
            NetworkLog("CurlHttpTransport - no online service is configured (-onlineService or "
                       "-onlineServiceDomain): no request goes out");
            m_toldUnconfigured = true;
        }
        return OwningPtr<AsyncJob>();
    }
    OwningPtr<HttpRequestAsync> request;
    // The qualifier is needed: inside this class the plain name finds the member function, not the
    // free one.
    if (!Corvex::CreateRequest(&m_context, request, handle, address, text, response, timeoutMs)) {
        return OwningPtr<AsyncJob>();
    }
    // An empty pointer from either exit above makes SendNextCall fail the call.
    return OwningPtr<AsyncJob>(std::move(request));
}

} // namespace Corvex
