#pragma once
// The context of one server call and the job base that owns it.
//
// A service operation makes a job that derives from AsyncJob and from
// WorldwideAsyncJob. The WorldwideAsyncJob part owns the call's
// WorldwideCallContext, which is registered with the call manager of the
// manager's WorldwideService from the job's construction to its
// destruction. The job fills the context's request, marks the call pending,
// and on later steps waits until the login service has stored the server's
// reply (state 2) or a failure (state 3), then reads the reply with
// ReadReply, the reply convention every web job shares:
//
// - the reply is one positional JSON array of the record's fields in
//   order, each field a value or null (null keeps the field's default);
//   a missing field fails the read (the record's reader says which last
//   fields may be missing); the bare word null reads nothing and succeeds
//   where the caller asks for it (the event jobs do);
// - text left after a complete reply is logged and ignored ("]" alone is
//   not worth a line);
// - a reply that does not read gives the call result -8 (in the context
//   and the record); a failed call logs its failure text.
//
// Logged reply and failure texts are bounded (800 and 400 characters),
// carry no line breaks, and a context marked as carrying secrets (the
// login's reply holds the session ID) logs only their lengths.
//
// Main thread only.
#include <cstdint>
#include <cstring>

#include "corvex/internal/core/CallManager.h"
#include "corvex/internal/core/JsonStream.h"
#include "corvex/internal/core/NetworkMemoryPool.h"
#include "corvex/internal/core/OwningPtr.h"
#include "corvex/internal/core/String.h"
#include "corvex/internal/core/UrlBuilder.h"

namespace Corvex {

// The call manager of the current network manager's service; null when no
// manager exists.
WorldwideCallManager* GetServiceCallManager();

class WorldwideCallContext : public CallManager::Call, public NetworkMemoryPool {
public:
    // Guard levels: what the login service requires before it sends.
    static constexpr int32_t kGuardNone = 0;
    static constexpr int32_t kGuardConnection = 1;
    static constexpr int32_t kGuardLogin = 2;
    static constexpr int32_t kGuardProfile = 3;

    // Registers with `manager` (the service's call manager by default).
    explicit WorldwideCallContext(WorldwideCallManager* manager = GetServiceCallManager());

    // Also empties both texts, the failure status and the request.
    void Reset() override;
    // "WorldwideCallContext::LogFailure - <call name> : <text>".
    void LogFailure(const char* text) const override;

    // Start time = GetTimeMS, state 1.
    void MarkPending();
    // Replied (state 2) with this body.
    void SetResponse(const NarrowString& text);
    // Kind 0: finished with `status` as the code. Kind 2: an HTTP status,
    // mapped 401 to -5, 503 to -4, -49 and -50 to -3, any other finishing
    // with the code left at -1. Any other kind leaves the state alone.
    // The text and the status are kept in every case.
    void SetFailure(int32_t kind, const NarrowString& text, int32_t status);

    HttpURLBuilder& GetRequest() { return m_request; }
    const HttpURLBuilder& GetRequest() const { return m_request; }
    int32_t GetGuardLevel() const { return m_guardLevel; }
    void SetGuardLevel(int32_t level) { m_guardLevel = level; }
    const NarrowString& GetResponse() const { return m_response; }
    const NarrowString& GetFailureText() const { return m_failureText; }
    int32_t GetFailureStatus() const { return m_failureStatus; }

    // The reply holds secrets (a session ID): logs show its length only.
    void SetReplyIsSecret(bool secret) { m_replyIsSecret = secret; }
    bool IsReplySecret() const { return m_replyIsSecret; }

private:
    NarrowString m_response;
    NarrowString m_failureText;
    int32_t m_failureStatus = 0;
    HttpURLBuilder m_request;
    int32_t m_guardLevel = kGuardNone;
    bool m_replyIsSecret = false;
};

class WorldwideAsyncJob : public NetworkMemoryPool {
public:
    // How much of a reply and of a failure text a log line shows.
    static constexpr uint32_t kLoggedReplyChars = 800;
    static constexpr uint32_t kLoggedExtraChars = 799;
    static constexpr uint32_t kLoggedFailureChars = 400;

    // `name` null keeps the context's empty name; `jobId` goes into the
    // result record (cache fetch jobs pass -1).
    WorldwideAsyncJob(const char* name, int32_t guardLevel, int32_t jobId,
                      WorldwideCallManager* manager = GetServiceCallManager());
    WorldwideAsyncJob(const WorldwideAsyncJob&) = delete;
    WorldwideAsyncJob& operator=(const WorldwideAsyncJob&) = delete;
    // Deletes the context, which unregisters the call.
    virtual ~WorldwideAsyncJob() = default;

    WorldwideCallContext& GetCallContext() { return *m_context; }
    const WorldwideCallContext& GetCallContext() const { return *m_context; }

    // The reply convention (header comment): copies the context's two
    // result values into `record`, then, when the call was replied, reads
    // the reply with `read(stream, record) -> bool`. True when the reply
    // was read.
    template <typename Record, typename Reader>
    bool ReadReply(Record& record, Reader&& read, bool bareNullReads = false)
    {
        record.ResultInfo::CopyFrom(m_context->GetResult());
        const bool replied = m_context->GetState() == CallManager::Call::kReplied;
        if (ReadReplyText(record, read, bareNullReads, true)) return true;
        if (replied) record.resultCode = kResultBadReply;
        return false;
    }
    // The same for a plain record (no call values of its own): nothing is
    // copied into it, a bare null reads as nothing, and the stream's switch
    // for optional trailing record fields is off (they read as absent).
    // When it answers false the job copies the call's result into its
    // event itself.
    template <typename Record, typename Reader>
    bool ReadRecordReply(Record& record, Reader&& read)
    {
        return ReadReplyText(record, read, true, false);
    }
    // The same with the record's own reader, `record.ReadJson(stream)`.
    template <typename Record>
    bool ReadReply(Record& record)
    {
        return ReadReply(record, [](JsonStream::ReadStream& stream, Record& r) { return r.ReadJson(stream); });
    }

private:
    template <typename Record, typename Reader>
    bool ReadReplyText(Record& record, Reader& read, bool bareNullReads, bool trailingFields)
    {
        if (m_context->GetState() != CallManager::Call::kReplied) {
            LogFailedCall();
            return false;
        }
        const NarrowString& text = m_context->GetResponse();
        // The stream's null needs a byte after it; for an event's reply the
        // bare word is still a complete answer with nothing to read (a
        // cache's fetch counts it as failed and keeps its data).
        if (bareNullReads && text == "null") return true;
        JsonStream::ReadStream stream(text.c_str(), static_cast<uint32_t>(text.Length()), trailingFields);
        if (!read(stream, record)) {
            LogUnreadReply();
            m_context->SetResult(CallManager::Call::kResultKindCode, kResultBadReply);
            return false;
        }
        LogExtraText(stream.GetPosition());
        return true;
    }

    void LogFailedCall() const;
    void LogUnreadReply() const;
    void LogExtraText(uint32_t used) const;

    OwningPtr<WorldwideCallContext> m_context;
};

// `text` made fit for a log line: at most `limit` characters from `start`,
// line breaks and other control characters dropped; when `secret`, only
// "<n bytes withheld>".
NarrowString LoggableText(const NarrowString& text, uint32_t start, uint32_t limit, bool secret);

// A reply or failure text of a call, from `start`, as a log line may show
// it: the secrets taken out first (RedactSecrets), then bounded as
// LoggableText bounds it. Only a window a little longer than `limit` is
// looked at, whatever the size of the text.
NarrowString LoggableCallText(const NarrowString& text, uint32_t start, uint32_t limit, bool secret,
                              const HttpURLBuilder& request);

// `text` with "***" in place of every secret it shows: the value of each
// parameter of `request` that carries a session id or a password (the
// names of kCredentialParameterNames; the match password travels as
// "password"), wherever it stands, and the value written after any such
// name, or after a name that ends in "password" or contains "sessionid"
// in any case (underscores and dashes aside), as name=value, name: value or "name":"value". Error pages echo the
// form they were sent and positional replies carry the match password
// without a name, so both ways are needed.
NarrowString RedactSecrets(const char* text, uint32_t length, const HttpURLBuilder& request);

} // namespace Corvex
