#pragma once
// How the server reads one HTTP request off a connection, under its bounds:
// the headers under ServerSettings::maxHeaderBytes, then the body under the
// bound of the call the target names (the telemetry, report and signature
// calls take more than the rest). The connection reads asynchronously with
// these bounds; ReadRequest does the same over bytes at hand, for the fuzz
// harness and the tests.
#include <cstddef>
#include <string_view>

#include "tools/OnlineService/HttpServer.h"

namespace OnlineService {

// The body bound of a request to `target`.
size_t BodyLimitForTarget(std::string_view target, const ServerSettings& settings);
// The largest body bound of any call: the parser's bound until the headers
// have named the call.
size_t LargestBodyLimit(const ServerSettings& settings);

enum class RequestRead { Complete, Incomplete, HeadersOverLimit, BodyOverLimit, Malformed };

// Reads one request from the start of `bytes` into `request` (method,
// target, body; not the peer). `used`: the bytes it took when Complete.
RequestRead ReadRequest(std::string_view bytes, const ServerSettings& settings, WebRequest& request, size_t& used);

} // namespace OnlineService
