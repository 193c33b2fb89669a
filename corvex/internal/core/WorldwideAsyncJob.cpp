/*
 * Holds the outcome of one server call and turns it into result codes and log lines. A job creates
 * its WorldwideCallContext and owns it; SetResponse or SetFailure later stores the outcome there,
 * and the job's ReadReply picks one of the three log helpers at the end. Reply and failure text
 * pass through LoggableText on their way to those helpers' log lines, so the length limit and the
 * control-character filter sit in one place.
 */
#include "corvex/internal/core/WorldwideAsyncJob.h"

#include <cstdio>
#include <string>

#include "corvex/internal/core/NetworkClock.h"
#include "corvex/internal/core/NetworkLog.h"
#include "corvex/internal/core/NetworkManagerInternal.h"

namespace Corvex {

WorldwideCallManager* GetServiceCallManager()
{
    auto* manager = static_cast<NetworkManagerInternal*>(NetworkManager::Instance());
    return manager != nullptr ? &manager->GetWorldwideService().GetCallManager() : nullptr;
}

// The limit counts positions in the source, so dropped characters use it up too: "ab", a line
// break, then "cdef" with start 0 and limit 4 gives "abc". A cut may fall inside a multi-byte
// character.
NarrowString LoggableText(const NarrowString& text, uint32_t start, uint32_t limit, bool secret)
{
    const uint32_t length = static_cast<uint32_t>(text.Length());
    if (secret) {
        char line[64];
        // With start 10 and length 25 this reports 15 bytes; a start at or past the end reports 0
        // instead of wrapping round.
        std::snprintf(line, sizeof line, "<%u bytes withheld>", start < length ? length - start : 0u);
        return NarrowString(line);
    }
    std::string out;
    const char* bytes = text.c_str();
    for (uint32_t i = start; i < length && i - start < limit; ++i) {
        // Without the unsigned cast, bytes from 0x80 up could be negative, compare below 0x20 and
        // be dropped, which would strip UTF-8 letters.
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x20 || c == 0x7f) continue; // no line breaks or terminal codes in the log
        out.push_back(static_cast<char>(c));
    }
    return NarrowString(out.c_str());
}

WorldwideCallContext::WorldwideCallContext(WorldwideCallManager* manager) : CallManager::Call(manager) {}

// The guard level and the secret mark are not touched here, so a reused context keeps both.
void WorldwideCallContext::Reset()
{
    CallManager::Call::Reset();
    m_response.Clear();
    m_failureText.Clear();
    m_failureStatus = 0;
    m_request.Clear();
}

void WorldwideCallContext::LogFailure(const char* text) const
{
    NetworkLog("WorldwideCallContext::LogFailure - %s : %s", GetName().c_str(), text != nullptr ? text : "");
}

void WorldwideCallContext::MarkPending()
{
    SetPending(static_cast<uint32_t>(GetTimeMS()));
}

void WorldwideCallContext::SetResponse(const NarrowString& text)
{
    SetResult(kResultKindReplied, 0);
    m_response = text;
}

// The raw status stays readable beside the mapped code: an HTTP 503 finishes with
// kResultUnavailable while GetFailureStatus still returns 503.
void WorldwideCallContext::SetFailure(int32_t kind, const NarrowString& text, int32_t status)
{
    if (kind == kResultKindCode) {
        SetResult(kResultKindCode, status);
    } else if (kind == kResultKindHttpStatus) {
        switch (status) {
        case 401: SetResult(kResultKindCode, kResultNotAuthorised); break;
        case 503: SetResult(kResultKindCode, kResultUnavailable); break;
        case -49:
        case -50: SetResult(kResultKindCode, kResultTimedOut); break;
        default: SetResult(kResultKindHttpStatus, status); break;
        }
    }
    m_failureText = text;
    m_failureStatus = status;
}

WorldwideAsyncJob::WorldwideAsyncJob(const char* name, int32_t guardLevel, int32_t jobId, WorldwideCallManager* manager)
    : m_context(new WorldwideCallContext(manager))
{
    m_context->GetResult().jobId = jobId;
    m_context->SetGuardLevel(guardLevel);
    if (name != nullptr) m_context->SetName(name);
}

// ReadReply comes here for every state other than replied, so the failure text may be empty.
void WorldwideAsyncJob::LogFailedCall() const
{
    const NarrowString text = LoggableText(m_context->GetFailureText(), 0, kLoggedFailureChars, false);
    NetworkLog("%s - response was failure: %s", m_context->GetName().c_str(), text.c_str());
}

void WorldwideAsyncJob::LogUnreadReply() const
{
    const NarrowString text = LoggableText(m_context->GetResponse(), 0, kLoggedReplyChars, m_context->IsReplySecret());
    NetworkLog("%s - response was not formatted correctly: %s", m_context->GetName().c_str(), text.c_str());
}

// With used 5 and a six-byte reply, a last byte "]" is passed over silently, while "x" is logged
// as used 5/6. A fully used reply skips the loop and returns as well.
void WorldwideAsyncJob::LogExtraText(uint32_t used) const
{
    const NarrowString& reply = m_context->GetResponse();
    const uint32_t total = static_cast<uint32_t>(reply.Length());
    bool onlyBrackets = true;
    for (uint32_t i = used; i < total; ++i) onlyBrackets = onlyBrackets && reply.c_str()[i] == ']';
    if (onlyBrackets) return;
    const NarrowString extra = LoggableText(reply, used, kLoggedExtraChars, m_context->IsReplySecret());
    NetworkLog("%s - (used %u/%u) extra data ignored: %s", m_context->GetName().c_str(), used, total, extra.c_str());
}

} // namespace Corvex
