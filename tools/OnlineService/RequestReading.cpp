/*
 * Reads one HTTP request from bytes at hand in two stages, because how large a body may be depends
 * on the target in the headers. ReadRequest starts its parser under the widest bound, stops at the
 * end of the headers, narrows the bound to the call's own and then reads the rest. The parser
 * starts anew on each call, so after Incomplete the caller must pass the same bytes again from the
 * start, with more behind them.
 */
#include "tools/OnlineService/RequestReading.h"

#include <boost/asio/buffer.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <cstdint>

#include "tools/OnlineService/ItemCalls.h"
#include "tools/OnlineService/StatsCalls.h"

namespace OnlineService {

namespace http = boost::beast::http;

size_t BodyLimitForTarget(std::string_view target, const ServerSettings& settings)
{
    return target == kTelemetryPath
               ? settings.maxTelemetryBodyBytes
               : StatsCalls::BodyLimitFor(target, ItemCalls::BodyLimitFor(target, settings.maxBodyBytes));
}

// A call given a larger bound of its own must be counted here too, or the parser starts out under
// a bound too small for it.
size_t LargestBodyLimit(const ServerSettings& settings)
{
    return std::max({settings.maxBodyBytes, settings.maxTelemetryBodyBytes,
                     StatsCalls::BodyLimitFor(kReportMatchPath, settings.maxBodyBytes),
                     ItemCalls::BodyLimitFor(kSignItemsPath, settings.maxBodyBytes)});
}

RequestRead ReadRequest(std::string_view bytes, const ServerSettings& settings, WebRequest& request, size_t& used)
{
    http::request_parser<http::string_body> parser;
    parser.header_limit(static_cast<uint32_t>(std::min<size_t>(settings.maxHeaderBytes, UINT32_MAX)));
    parser.body_limit(LargestBodyLimit(settings));
    parser.eager(false); // the headers first, to set the body's bound
    used = 0;
    bool bodyBound = false;
    while (!parser.is_done()) {
        boost::beast::error_code error;
        const size_t taken = parser.put(boost::asio::buffer(bytes.data() + used, bytes.size() - used), error);
        used += taken;
        if (error == http::error::need_more) {
            // End of the bytes at hand.
            if (used == bytes.size() || taken == 0) return RequestRead::Incomplete;
            continue;
        }
        if (error == http::error::header_limit) return RequestRead::HeadersOverLimit;
        if (error == http::error::body_limit) return RequestRead::BodyOverLimit;
        if (error) return RequestRead::Malformed;
        if (parser.is_header_done() && !bodyBound) {
            bodyBound = true;
            const auto& target = parser.get().target();
            const size_t limit = BodyLimitForTarget(std::string_view(target.data(), target.size()), settings);
            // A declared length over the call's bound is refused before the body is read. A
            // chunked body declares none, so the parser's limit set below catches it as it
            // arrives.
            const auto length = parser.content_length();
            if (length && *length > limit) return RequestRead::BodyOverLimit;
            parser.body_limit(limit);
            parser.eager(true);
        }
        // A pass that takes nothing and finishes nothing would repeat for good on the same bytes.
        if (taken == 0 && !parser.is_done()) return RequestRead::Incomplete;
    }
    const http::request<http::string_body>& message = parser.get();
    request.method = std::string(message.method_string());
    request.target = std::string(message.target());
    request.body = message.body();
    return RequestRead::Complete;
}

} // namespace OnlineService
