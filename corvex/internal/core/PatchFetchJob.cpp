/*
 * Runs two jobs on the manager's call driver and hands each outcome to a callback. The driver owns
 * a started job and steps it through Run until that returns false. The download gathers the whole
 * body in memory and writes to disk only after the transfer has ended, so deleting the job midway
 * leaves no new file. The patch check makes one web call and reports either an offer with a
 * location or empty strings; it does not start a download itself.
 */
#include "corvex/internal/core/PatchFetchJob.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <utility>

#include "corvex/internal/core/NetworkLog.h"
#include "corvex/internal/core/NetworkManager.h"
#include "corvex/internal/core/NetworkManagerInternal.h"
#include "corvex/internal/core/ReplyRecords.h"

namespace Corvex {
namespace {

bool PatchFetchIsLoopback(const std::string& server)
{
    for (const char* prefix : {"http://127.0.0.1:", "http://localhost:", "http://[::1]:"}) {
        if (server.compare(0, std::strlen(prefix), prefix) == 0) return true;
    }
    return false;
}

// Byte counts reach the callbacks as int32_t. An announced length of 3,000,000,000 is reported as
// 2,147,483,647; a bare cast would make it negative, close in meaning to the -1 of an unknown
// total.
int32_t PatchFetchClamp(uint64_t value)
{
    return value > static_cast<uint64_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(value);
}

} // namespace

bool IsSafePatchFileName(std::string_view name)
{
    if (name.empty() || name.size() > kMaxPatchFileNameBytes || name.front() == '.' || name.front() == '-')
        return false;
    if (name.find("..") != std::string_view::npos) return false;
    for (char c : name) {
        const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                          c == '_' || c == '-';
        if (!safe) return false;
    }
    return true;
}

bool SplitPatchAddress(const std::string& url, std::string& server, std::string& path)
{
    size_t start = 0;
    if (url.compare(0, 8, "https://") == 0) {
        start = 8;
    } else if (url.compare(0, 7, "http://") == 0) {
        start = 7;
    } else {
        return false;
    }
    // The search starts behind the scheme, at 8 or 7, so its own slashes are not taken for the
    // path. A slash right at that index means an empty host.
    const size_t slash = url.find('/', start);
    if (slash == std::string::npos || slash == start) return false;
    for (size_t i = 0; i < url.size(); ++i) {
        const auto c = static_cast<unsigned char>(url[i]);
        if (c <= ' ' || c >= 0x7F) return false; // no spaces, controls or raw non-ASCII bytes
    }
    server = url.substr(0, slash);
    path = url.substr(slash);
    return true;
}

PatchFetchAsync::PatchFetchAsync(const NetworkSettings& settings, const std::string& url, const std::string& localPath,
                                 uint32_t maxBytes, Progress progress, Done done)
    : AsyncJob("PatchFetchAsync"), m_localPath(localPath), m_progress(std::move(progress)), m_done(std::move(done))
{
    m_context.LoadCertificates(settings);
    std::string server;
    std::string path;
    // Leaves m_request empty; the first Run then reports the failure through the callback, since a
    // constructor returns nothing.
    if (!SplitPatchAddress(url, server, path)) return;
    HttpContext::DeveloperSettings developer;
    developer.allowPlainHttp = PatchFetchIsLoopback(server);
    m_context.SetDeveloperSettings(developer);
    m_response.SetBodyLimit(maxBytes == 0 || maxBytes > kMaxPatchBytes ? kMaxPatchBytes : maxBytes);
    HttpRequestText text;
    text.post = false;
    text.path = basic_string<char>(path.c_str());
    CreateRequest(&m_context, m_request, HttpContext::kServerCallHandle, server.c_str(), text, &m_response,
                  kPatchFetchTimeoutMs);
}

PatchFetchAsync::~PatchFetchAsync()
{
    // The request goes before the context it runs on.
    m_request = OwningPtr<HttpRequestAsync>();
}

bool PatchFetchAsync::Run()
{
    if (!m_request) {
        Finish(false);
        return false;
    }
    const bool running = m_request->Run();
    const int32_t received = PatchFetchClamp(m_response.Body().Length());
    if (running) {
        // m_reported starts at -1, so the first step reports even 0 bytes; later steps call back
        // only when the count has changed.
        if (received != m_reported && m_progress) {
            m_reported = received;
            basic_string<char> length;
            int32_t total = -1;
            if (m_response.GetHeader("Content-Length", length) || m_response.GetHeader("content-length", length)) {
                char* end = nullptr;
                const unsigned long long announced = std::strtoull(length.c_str(), &end, 10);
                // Text without digits leaves end at its start, and the total stays -1 rather than
                // becoming a false 0.
                if (end != length.c_str()) total = PatchFetchClamp(announced);
            }
            m_progress(received, total);
        }
        return true;
    }
    const bool ok = m_response.GetStatus() == 200 && WriteFile();
    if (!ok) NetworkLog("PatchFetchAsync: the download failed (status %d)", m_response.GetStatus());
    if (ok && m_progress) m_progress(received, received);
    Finish(ok);
    return false;
}

bool PatchFetchAsync::WriteFile() const
{
    if (m_localPath.empty()) return false;
    const std::string temporary = m_localPath + ".part";
    ::unlink(temporary.c_str());
    // O_EXCL makes the open fail if the name exists again after the unlink, even as a symbolic
    // link, so the bytes go only into a file created here.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) return false;
    const basic_string<char>& body = m_response.Body();
    bool ok = true;
    uint32_t written = 0;
    while (ok && written < body.Length()) {
        const ssize_t n = ::write(fd, body.c_str() + written, body.Length() - written);
        if (n <= 0)
            ok = false;
        else
            written += static_cast<uint32_t>(n);
    }
    // close stands before ok in the test so that the descriptor is released after a failed write
    // too; its own error also fails the download.
    ok = ::close(fd) == 0 && ok;
    // The temporary file lies in the same folder, so the rename replaces an older file in one step
    // and no half-written file appears under the final name.
    if (ok) ok = ::rename(temporary.c_str(), m_localPath.c_str()) == 0;
    if (!ok) ::unlink(temporary.c_str());
    return ok;
}

void PatchFetchAsync::Finish(bool success)
{
    // The member is cleared explicitly because a moved-from std::function has an unspecified
    // value; a second Finish, even from inside the callback, then finds nothing to call.
    Done done = std::move(m_done);
    m_done = nullptr;
    if (done) done(success);
}

int32_t StartPatchFetch(const std::string& url, const std::string& localPath, uint32_t maxBytes,
                        PatchFetchAsync::Progress progress, PatchFetchAsync::Done done)
{
    NetworkManagerInternal* manager = NetworkManagerInternal::InternalInstance();
    std::string server;
    std::string path;
    if (manager == nullptr || !SplitPatchAddress(url, server, path) || localPath.empty()) return -1;
    return manager->GetCallDriver().AddOwnedJob(OwningPtr<AsyncJob>(
        new PatchFetchAsync(manager->GetSettings(), url, localPath, maxBytes, std::move(progress), std::move(done))));
}

void CancelPatchFetch(int32_t jobId)
{
    NetworkManagerInternal* manager = NetworkManagerInternal::InternalInstance();
    if (manager == nullptr || jobId == -1) return;
    // The driver holds other kinds of jobs too, so the cast keeps a foreign ID from ending one of
    // them. The destructor does not call Finish, hence no callback.
    if (dynamic_cast<PatchFetchAsync*>(manager->GetCallDriver().FindJob(jobId)) != nullptr)
        manager->GetCallDriver().DeleteJob(jobId);
}

bool ReadPatchCheckReply(JsonStream::ReadStream& stream, PatchCheckReply& reply)
{
    const bool read = ReplyForms::ReadReply(stream, [&] {
        return ReplyForms::ReadInt32(stream, reply.result) && ReplyForms::ReadInt32(stream, reply.available) &&
               ReplyForms::ReadString(stream, reply.version) && ReplyForms::ReadString(stream, reply.location);
    });
    // A reply can fail halfway with some fields already filled, so all four are reset. A version
    // of length 64 passes, 65 fails.
    if (!read || reply.version.Length() > kMaxPatchVersionLength || reply.location.Length() > kMaxPatchLocationLength) {
        reply.result = -1;
        reply.available = 0;
        reply.version = NarrowString();
        reply.location = NarrowString();
        return false;
    }
    return true;
}

// AsyncJob is the first base, so its job ID already exists when GetJobID() is passed to the
// second.
WorldwidePatchCheckAsync::WorldwidePatchCheckAsync(const NarrowString& version, Done done)
    : AsyncJob("PatchCheckAsync"), WorldwideAsyncJob("PatchCheckAsync", WorldwideCallContext::kGuardLogin, GetJobID()),
      m_done(std::move(done))
{
    HttpURLBuilder& request = GetCallContext().GetRequest();
    request.SetPath(kPatchCheckPath);
    request.SetParam("version", version);
}

bool WorldwidePatchCheckAsync::Run()
{
    if (!m_started) {
        m_started = true;
        GetCallContext().MarkPending();
        return true;
    }
    if (GetCallContext().IsPending()) return true;
    PatchCheckReply reply;
    const bool read = ReadReply(reply, ReadPatchCheckReply);
    const bool available = read && reply.result == 0 && reply.available == 1 && reply.location.Length() != 0;
    if (m_done)
        m_done(available, available ? reply.version : NarrowString(), available ? reply.location : NarrowString());
    return false;
}

bool StartPatchCheck(const NarrowString& version, WorldwidePatchCheckAsync::Done done)
{
    NetworkManagerInternal* manager = NetworkManagerInternal::InternalInstance();
    if (manager == nullptr) return false;
    manager->GetCallDriver().AddOwnedJob(OwningPtr<AsyncJob>(new WorldwidePatchCheckAsync(version, std::move(done))));
    return true;
}

} // namespace Corvex
