/*
 * Keeps the state of one server call and turns its outcome into result codes and log lines. A
 * context goes from MarkPending to SetResponse or SetFailure; the job's ReadReply then reads the
 * stored body and reports trouble through LogFailedCall, LogUnreadReply or LogExtraText. Those
 * three send server text through LoggableCallText, which masks secrets with RedactSecrets before
 * LoggableText cuts it to length. The masking takes its values from the call's own request, so the
 * request has to stay in the context until the reply has been read.
 */
#include "corvex/internal/core/WorldwideAsyncJob.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "corvex/internal/core/NetworkClock.h"
#include "corvex/internal/core/NetworkLog.h"
#include "corvex/internal/core/NetworkManagerInternal.h"

namespace Corvex {

// Serves as the default argument of the context and job constructors, so it runs at each such
// construction and ties the call to the manager current at that moment.
WorldwideCallManager* GetServiceCallManager()
{
    auto* manager = static_cast<NetworkManagerInternal*>(NetworkManager::Instance());
    return manager != nullptr ? &manager->GetWorldwideService().GetCallManager() : nullptr;
}

NarrowString LoggableText(const NarrowString& text, uint32_t start, uint32_t limit, bool secret)
{
    const uint32_t length = static_cast<uint32_t>(text.Length());
    if (secret) {
        char line[64];
        // The comparison keeps a start beyond the end from wrapping the unsigned subtraction into
        // a huge count.
        std::snprintf(line, sizeof line, "<%u bytes withheld>", start < length ? length - start : 0u);
        return NarrowString(line);
    }
    std::string out;
    const char* bytes = text.c_str();
    // The limit counts bytes looked at, not bytes kept: with limit 4, "a", a line break and "bcd"
    // give "abc".
    for (uint32_t i = start; i < length && i - start < limit; ++i) {
        // Unsigned, because with a signed char the bytes from 0x80 up would be negative and be
        // dropped as control characters, breaking UTF-8 text.
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x20 || c == 0x7f) continue; // no line breaks or terminal codes in the log
        out.push_back(static_cast<char>(c));
    }
    return NarrowString(out.c_str());
}

namespace {

// Looked at beyond a log line's bound, so that a secret that starts inside
// the bound is found whole.
constexpr uint32_t kRedactionSlack = 1024;

// FormEncoded also uses this set for the characters it leaves unescaped, so a change here alters
// both name matching and encoding.
bool IsNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Case, underscores and dashes are ignored: "Match_Password" becomes "matchpassword" and matches
// by its ending, while "passworded" ends in "ssworded" and does not.
bool NameIsSecret(const std::string& name)
{
    std::string lower;
    for (char c : name) {
        if (c != '_' && c != '-') lower.push_back(Lower(c));
    }
    // "passworded" is the flag of a locked match, not a secret.
    const size_t word = std::strlen("password");
    if (lower.size() >= word && lower.compare(lower.size() - word, word, "password") == 0) return true;
    if (lower.find("sessionid") != std::string::npos) return true;
    for (const char* credential : kCredentialParameterNames) {
        std::string known;
        for (const char* c = credential; *c != '\0'; ++c) known.push_back(Lower(*c));
        if (lower == known) return true;
    }
    return false;
}

bool EndsValue(char c)
{
    // The cast keeps bytes from 0x80 up from counting as negative, and so as the end of a value.
    return c == '"' || c == '\'' || c == '&' || c == ',' || c == ';' || c == '<' || c == '>' || c == '}' || c == ']' ||
           c == ')' || static_cast<unsigned char>(c) <= 0x20;
}

// Every value written behind a secret name, replaced in place.
void RedactNamedValues(std::string& text)
{
    size_t i = 0;
    while (i < text.size()) {
        // A name is taken only from its first character, so that NameIsSecret judges it whole.
        if (!IsNameChar(text[i]) || (i > 0 && IsNameChar(text[i - 1]))) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < text.size() && IsNameChar(text[end])) ++end;
        const std::string name = text.substr(i, end - i);
        size_t at = end;
        // Steps over the closing quote of a quoted name. In "password":"abc" the scan passes this
        // quote, the colon and the opening quote, then replaces abc with ***.
        if (at < text.size() && (text[at] == '"' || text[at] == '\'')) ++at;
        while (at < text.size() && text[at] == ' ') ++at;
        if (!NameIsSecret(name) || at >= text.size() || (text[at] != '=' && text[at] != ':')) {
            // Resumes right behind the name rather than behind its value, so in a=password=x the
            // inner name is still examined.
            i = end;
            continue;
        }
        ++at;
        while (at < text.size() && text[at] == ' ') ++at;
        if (at < text.size() && (text[at] == '"' || text[at] == '\'')) ++at;
        size_t valueEnd = at;
        while (valueEnd < text.size() && !EndsValue(text[valueEnd])) ++valueEnd;
        if (valueEnd > at) text.replace(at, valueEnd - at, "***");
        i = at + 3;
    }
}

// Every occurrence of `value`, and of its form-encoded spelling, replaced.
void RedactValue(std::string& text, const std::string& value)
{
    // An empty string is found at every position, so without this test the loop below would keep
    // inserting masks and never end.
    if (value.empty()) return;
    // The search goes on behind the three mask characters; otherwise a value such as "*" would be
    // found again inside its own mask without end.
    for (size_t at = text.find(value); at != std::string::npos; at = text.find(value, at + 3)) {
        text.replace(at, value.size(), "***");
    }
}

// Percent-encodes byte by byte with upper-case digits: "a b&" becomes "a%20b%26". The unsigned
// copy keeps the table index in range for bytes from 0x80 up.
std::string FormEncoded(const std::string& value)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : value) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (IsNameChar(c) || c == '.' || c == '~') {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(kHex[u >> 4]);
            out.push_back(kHex[u & 15]);
        }
    }
    return out;
}

} // namespace

NarrowString RedactSecrets(const char* text, uint32_t length, const HttpURLBuilder& request)
{
    std::string out(text, length);
    // A weak password of one or two characters scrubs much of the line; a
    // garbled log line is the lesser harm.
    for (const HttpURLBuilder::ArgPair& pair : request.GetParams()) {
        if (!NameIsSecret(std::string(pair.name.c_str(), pair.name.Length()))) continue;
        const std::string value(pair.value.c_str(), pair.value.Length());
        RedactValue(out, value);
        RedactValue(out, FormEncoded(value));
    }
    // Runs after the known values are masked, because this pass ends a value at a space. With
    // password=my pass it would leave "*** pass", in which the full value "my pass" could no
    // longer be found.
    RedactNamedValues(out);
    return NarrowString(out.c_str(), static_cast<uint32_t>(out.size()));
}

NarrowString LoggableCallText(const NarrowString& text, uint32_t start, uint32_t limit, bool secret,
                              const HttpURLBuilder& request)
{
    const uint32_t length = static_cast<uint32_t>(text.Length());
    // A start at or past the end must leave here, before the unsigned subtraction below could
    // wrap.
    if (secret || start >= length) return LoggableText(text, start, limit, secret);
    // The window is the rest of the text or limit plus slack, whichever is shorter: with limit
    // 400, a 5000-byte text has 1424 bytes searched.
    const uint32_t window = length - start < limit + kRedactionSlack ? length - start : limit + kRedactionSlack;
    // Cut first, then the line breaks dropped; dropping them may join the
    // pieces of a secret, so the result is searched once more (and cut
    // again: a short secret's "***" is longer than the secret).
    const NarrowString bounded = LoggableText(RedactSecrets(text.c_str() + start, window, request), 0, limit, false);
    return LoggableText(RedactSecrets(bounded.c_str(), static_cast<uint32_t>(bounded.Length()), request), 0, limit,
                        false);
}

WorldwideCallContext::WorldwideCallContext(WorldwideCallManager* manager) : CallManager::Call(manager) {}

// The guard level and the secret-reply flag are not touched here, so they carry over to a second
// call on the same context.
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
    // Code 0 says only that a body arrived. The server's own result is inside that body, and
    // ReadReplyText replaces this result if the body cannot be read.
    SetResult(kResultKindReplied, 0);
    m_response = text;
}

void WorldwideCallContext::SetFailure(int32_t kind, const NarrowString& text, int32_t status)
{
    if (kind == kResultKindCode) {
        SetResult(kResultKindCode, status);
    } else if (kind == kResultKindHttpStatus) {
        // Known statuses become result codes of the same kind as a direct failure: 503 ends as
        // kResultUnavailable, while m_failureStatus still says 503.
        switch (status) {
        case 401: SetResult(kResultKindCode, kResultNotAuthorised); break;
        case 503: SetResult(kResultKindCode, kResultUnavailable); break;
        case -49:
        case -50: SetResult(kResultKindCode, kResultTimedOut); break;
        default: SetResult(kResultKindHttpStatus, status); break;
        }
    }
    // Stored outside the branches, so the text is there to log for any kind. A kind matching
    // neither branch sets no result, and a job waiting on IsPending goes on waiting.
    m_failureText = text;
    m_failureStatus = status;
}

WorldwideAsyncJob::WorldwideAsyncJob(const char* name, int32_t guardLevel, int32_t jobId, WorldwideCallManager* manager)
    : m_context(new WorldwideCallContext(manager))
{
    // The context already exists with no guard; its level has to be in place before the job marks
    // the call pending.
    m_context->GetResult().jobId = jobId;
    m_context->SetGuardLevel(guardLevel);
    if (name != nullptr) m_context->SetName(name);
}

// ReadReplyText comes here for any state but replied, even a pending one, so a job checks
// IsPending before it reads.
void WorldwideAsyncJob::LogFailedCall() const
{
    const NarrowString text =
        LoggableCallText(m_context->GetFailureText(), 0, kLoggedFailureChars, false, m_context->GetRequest());
    NetworkLog("%s - response was failure: %s", m_context->GetName().c_str(), text.c_str());
}

void WorldwideAsyncJob::LogUnreadReply() const
{
    const NarrowString text = LoggableCallText(m_context->GetResponse(), 0, kLoggedReplyChars,
                                               m_context->IsReplySecret(), m_context->GetRequest());
    NetworkLog("%s - response was not formatted correctly: %s", m_context->GetName().c_str(), text.c_str());
}

void WorldwideAsyncJob::LogExtraText(uint32_t used) const
{
    const NarrowString& reply = m_context->GetResponse();
    const uint32_t total = static_cast<uint32_t>(reply.Length());
    bool onlyBrackets = true;
    // With nothing left over, the flag stays true and no line is written. For the reply "[0]]"
    // with 3 used, the leftover "]" is ignored; "[0]x" is logged as used 3/4.
    for (uint32_t i = used; i < total; ++i) onlyBrackets = onlyBrackets && reply.c_str()[i] == ']';
    if (onlyBrackets) return;
    const NarrowString extra =
        LoggableCallText(reply, used, kLoggedExtraChars, m_context->IsReplySecret(), m_context->GetRequest());
    NetworkLog("%s - (used %u/%u) extra data ignored: %s", m_context->GetName().c_str(), used, total, extra.c_str());
}

} // namespace Corvex
