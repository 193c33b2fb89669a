/*
 * Asks the server to issue or revoke a log-on token, with one job type serving both calls. A start
 * function builds the job and hands it to the manager's call driver. The job's first Run marks the
 * call pending, and later runs wait until it has settled. The reply then goes through the reader
 * for that call, which turns an unreadable answer or an unacceptable token into result -1. The
 * callback gets the reply last, just before the job ends.
 */
#include "corvex/internal/core/LoginTokenJobs.h"

#include <utility>

#include "corvex/internal/core/NetworkManagerInternal.h"
#include "corvex/internal/core/OwningPtr.h"
#include "corvex/internal/core/ReplyRecords.h"

namespace Corvex {
namespace {

bool LoginTokenIsPlain(const NarrowString& token)
{
    if (token.Length() == 0 || token.Length() > kMaxLoginTokenLength) return false;
    for (uint32_t i = 0; i < token.Length(); ++i) {
        const char c = token.c_str()[i];
        const bool plain = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!plain) return false;
    }
    return true;
}

bool LoginTokenStart(AsyncJob* job)
{
    NetworkManagerInternal* manager = NetworkManagerInternal::InternalInstance();
    if (manager == nullptr) {
        // Ownership came with the raw pointer, so without a manager the job is deleted here and
        // its callback is destroyed uncalled.
        delete job;
        return false;
    }
    manager->GetCallDriver().AddOwnedJob(OwningPtr<AsyncJob>(job));
    return true;
}

} // namespace

bool ReadIssueLoginTokenReply(JsonStream::ReadStream& stream, LoginTokenReply& reply)
{
    const bool read = ReplyForms::ReadReply(stream, [&] {
        return ReplyForms::ReadInt32(stream, reply.result) && ReplyForms::ReadString(stream, reply.token);
    });
    // A result of 0 with an empty, 129-character or punctuated token counts as a failed read, so a
    // caller that sees 0 holds a token that passed the check.
    if (!read || (reply.result == 0 && !LoginTokenIsPlain(reply.token))) {
        reply.result = -1;
        reply.token = NarrowString();
        return false;
    }
    if (reply.result != 0) reply.token = NarrowString();
    return true;
}

bool ReadRevokeLoginTokenReply(JsonStream::ReadStream& stream, LoginTokenReply& reply)
{
    const bool read = ReplyForms::ReadReply(stream, [&] { return ReplyForms::ReadInt32(stream, reply.result); });
    if (!read) reply.result = -1;
    return read;
}

// AsyncJob is the first base and so is built first, which lets the second base's initialiser use
// GetJobID().
WorldwideLoginTokenAsync::WorldwideLoginTokenAsync(const NarrowString& token, LoginTokenDone done)
    : AsyncJob(token.Length() == 0 ? "IssueLoginTokenAsync" : "RevokeLoginTokenAsync"),
      WorldwideAsyncJob(token.Length() == 0 ? "IssueLoginTokenAsync" : "RevokeLoginTokenAsync",
                        WorldwideCallContext::kGuardLogin, GetJobID()),
      m_issue(token.Length() == 0), m_done(std::move(done))
{
    HttpURLBuilder& request = GetCallContext().GetRequest();
    if (m_issue) {
        request.SetPath(kIssueLoginTokenPath);
        GetCallContext().SetReplyIsSecret(true);
    } else {
        request.SetPath(kRevokeLoginTokenPath);
        request.SetParam("token", token);
    }
}

bool WorldwideLoginTokenAsync::Run()
{
    if (!m_started) {
        m_started = true;
        GetCallContext().MarkPending();
        return true;
    }
    if (GetCallContext().IsPending()) return true;
    LoginTokenReply reply;
    const bool read =
        m_issue ? ReadReply(reply, ReadIssueLoginTokenReply) : ReadReply(reply, ReadRevokeLoginTokenReply);
    if (!read) {
        reply.result = -1;
        reply.token = NarrowString();
    }
    // The revoked token goes with the request.
    GetCallContext().GetRequest() = HttpURLBuilder();
    if (m_done) m_done(reply);
    return false;
}

bool StartIssueLoginToken(LoginTokenDone done)
{
    return LoginTokenStart(new WorldwideLoginTokenAsync(NarrowString(), std::move(done)));
}

bool StartRevokeLoginToken(const NarrowString& token, LoginTokenDone done)
{
    // The constructor takes an empty token as a request to issue one, so without this test a
    // revoke would ask for a new token.
    if (token.Length() == 0) return false;
    return LoginTokenStart(new WorldwideLoginTokenAsync(token, std::move(done)));
}

} // namespace Corvex
