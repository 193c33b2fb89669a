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
// The patch check that comes before it is a web call of the signed-in
// account, "/game/patch/check" version=<text> -> [result, available,
// version, location]; the answer goes to a callback, and a version over 64
// bytes or a location over 2,048 reads as no offer.
//
// Main thread only (the manager's call driver).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "corvex/internal/core/AsyncJob.h"
#include "corvex/internal/core/Event.h"
#include "corvex/internal/core/HttpContext.h"
#include "corvex/internal/core/HttpRequestAsync.h"
#include "corvex/internal/core/JsonStream.h"
#include "corvex/internal/core/OwningPtr.h"
#include "corvex/internal/core/String.h"
#include "corvex/internal/core/WorldwideAsyncJob.h"

namespace Corvex {

struct NetworkSettings;

// The largest update taken.
inline constexpr uint32_t kMaxPatchBytes = 512u * 1024u * 1024u;
// How long the whole transfer may take.
inline constexpr uint32_t kPatchFetchTimeoutMs = 30u * 60u * 1000u;

// The longest name an update file may have.
inline constexpr size_t kMaxPatchFileNameBytes = 255;

// A name an update file may be saved or served under: letters, digits,
// '.', '_' and '-', not first '.' or '-', no "..", at most
// kMaxPatchFileNameBytes; so it can name no other folder and no option.
bool IsSafePatchFileName(std::string_view name);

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

// Starts the download on the current manager's call driver: the job's ID,
// or -1 (no callback) when there is no manager or the address is not one.
int32_t StartPatchFetch(const std::string& url, const std::string& localPath, uint32_t maxBytes,
                        PatchFetchAsync::Progress progress, PatchFetchAsync::Done done);
// Ends that download where it is, without its callbacks; nothing is
// written. A download that already ended is left alone.
void CancelPatchFetch(int32_t jobId);

inline constexpr const char* kPatchCheckPath = "/game/patch/check";
inline constexpr uint32_t kMaxPatchVersionLength = 64;
inline constexpr uint32_t kMaxPatchLocationLength = 2048;

struct PatchCheckReply : ResultInfo {
    int32_t result = -1;
    int32_t available = 0;
    NarrowString version;
    NarrowString location;
};

// The reply's reader (also the fuzz harness's): false, and no offer, for
// a reply that does not read or is out of bounds.
bool ReadPatchCheckReply(JsonStream::ReadStream& stream, PatchCheckReply& reply);

class WorldwidePatchCheckAsync final : public AsyncJob, public WorldwideAsyncJob {
public:
    using AsyncJob::operator new;
    using AsyncJob::operator delete;
    using Done = std::function<void(bool available, const NarrowString& version, const NarrowString& location)>;

    WorldwidePatchCheckAsync(const NarrowString& version, Done done);
    bool Run() override;

private:
    bool m_started = false;
    Done m_done;
};

// Starts the check on the current manager's call driver; false (no
// callback) without a manager.
bool StartPatchCheck(const NarrowString& version, WorldwidePatchCheckAsync::Done done);

} // namespace Corvex
