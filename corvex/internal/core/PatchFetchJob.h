#pragma once
// The download of an update file the online service offered: one job on
// the manager's call driver that fetches an address with a GET through a
// web context of its own (trusting the client's configured certificates
// only; plain http only to a loopback address), reports the bytes received
// and the size the reply announced as it goes, and on a 200 reply writes
// the bytes to the local path (under a temporary name, then moved into
// place). The reply is bounded: a body past the limit fails the download
// and nothing is written. The file is never opened or run here.
//
// Main thread only (the manager's call driver).
#include <cstdint>
#include <functional>
#include <string>

#include "corvex/internal/core/AsyncJob.h"
#include "corvex/internal/core/HttpContext.h"
#include "corvex/internal/core/HttpRequestAsync.h"
#include "corvex/internal/core/OwningPtr.h"

namespace Corvex {

struct NetworkSettings;

// The largest update taken.
inline constexpr uint32_t kMaxPatchBytes = 512u * 1024u * 1024u;
// How long the whole transfer may take.
inline constexpr uint32_t kPatchFetchTimeoutMs = 30u * 60u * 1000u;

// Splits "scheme://host[:port]/path?query" into the server part and the
// path (with its query); false when it is not an http or https address
// with a host and a path.
bool SplitPatchAddress(const std::string& url, std::string& server, std::string& path);

class PatchFetchAsync final : public AsyncJob {
public:
    // received, total (-1 while the reply gave no length).
    using Progress = std::function<void(int32_t received, int32_t total)>;
    using Done = std::function<void(bool success)>;

    PatchFetchAsync(const NetworkSettings& settings, const std::string& url, const std::string& localPath,
                    uint32_t maxBytes, Progress progress, Done done);
    ~PatchFetchAsync() override;
    bool Run() override;

private:
    void Finish(bool success);
    bool WriteFile() const;

    HttpContext m_context;
    HttpResponse m_response;
    OwningPtr<HttpRequestAsync> m_request;
    std::string m_localPath;
    Progress m_progress;
    Done m_done;
    int32_t m_reported = -1;
};

// Starts the download on the current manager's call driver; false (no
// callback) when there is no manager or the address is not one.
bool StartPatchFetch(const std::string& url, const std::string& localPath, uint32_t maxBytes,
                     PatchFetchAsync::Progress progress, PatchFetchAsync::Done done);

} // namespace Corvex
