#include "corvex/internal/service/worldwide/WorldwideNotifier.h"

#include <cstdlib>
#include <string>

#include "corvex/internal/core/JsonStream.h"
#include "corvex/internal/core/NetworkLog.h"
#include "corvex/internal/core/NetworkManagerInternal.h"
#include "corvex/internal/core/WorldwideAsyncJob.h"

namespace Corvex {

void SplitLongPollReply(const NarrowString& body, int32_t& sequence, NarrowString& messages)
{
    const std::string text(body.c_str(), body.Length());
    const size_t comma = text.find(',');
    const std::string number = text.substr(0, comma);
    // Decimal, as a 64-bit value cut to its low 32 bits.
    char* end = nullptr;
    const long long value = std::strtoll(number.c_str(), &end, 10);
    sequence = end != number.c_str() ? static_cast<int32_t>(static_cast<uint32_t>(value)) : 0;
    messages = comma == std::string::npos ? NarrowString("") : NarrowString(text.substr(comma + 1).c_str());
}

namespace {

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

bool SplitJsonArray(const NarrowString& text, std::vector<JsonElementSpan>& elements)
{
    elements.clear();
    const char* bytes = text.c_str();
    const uint32_t size = static_cast<uint32_t>(text.Length());
    uint32_t i = 0;
    while (i < size && IsSpace(bytes[i])) ++i;
    if (i >= size || bytes[i] != '[') return false;
    ++i;
    std::string closers; // the brackets still open inside the array
    bool inString = false;
    bool escaped = false;
    uint32_t elementStart = i;
    bool elementHasText = false;
    for (; i < size; ++i) {
        const char c = bytes[i];
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        if (c == '"') {
            inString = true;
            elementHasText = true;
        } else if (c == '[' || c == '{') {
            if (closers.size() >= WorldwideNotifier::kMaxDepth) return false;
            closers.push_back(c == '[' ? ']' : '}');
            elementHasText = true;
        } else if (c == ']' || c == '}') {
            if (closers.empty()) {
                if (c != ']') return false;
                if (elementHasText)
                    elements.push_back({elementStart, i - elementStart});
                else if (!elements.empty())
                    return false; // "[1,]"
                ++i;
                while (i < size && IsSpace(bytes[i])) ++i;
                return i == size;
            }
            if (closers.back() != c) return false;
            closers.pop_back();
        } else if (c == ',' && closers.empty()) {
            if (!elementHasText) return false;
            elements.push_back({elementStart, i - elementStart});
            elementStart = i + 1;
            elementHasText = false;
        } else if (!IsSpace(c)) {
            elementHasText = true;
        }
    }
    return false; // the array never closed
}

bool SplitNotificationBatch(const NarrowString& batch, NarrowString& envelopes, std::vector<JsonElementSpan>& elements)
{
    envelopes = NarrowString("");
    elements.clear();
    const std::string text(batch.c_str(), batch.Length());
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first != std::string::npos && text.compare(first, 4, "null") == 0 &&
        text.find_first_not_of(" \t\r\n", first + 4) == std::string::npos) {
        return true;
    }
    std::vector<JsonElementSpan> outer;
    if (!SplitJsonArray(batch, outer) || outer.empty()) return false;
    envelopes = NarrowString(text.substr(outer[0].start, outer[0].length).c_str());
    return SplitJsonArray(envelopes, elements);
}

bool RouteNotificationEnvelope(const NarrowString& envelope)
{
    std::vector<JsonElementSpan> parts;
    if (!SplitJsonArray(envelope, parts) || parts.size() < 4) return false;
    const char* text = envelope.c_str();
    NarrowString name;
    JsonStream::ReadStream nameStream(text + parts[1].start, parts[1].length, true);
    if (!nameStream.ReadString(name)) return false;
    int64_t profileId = -1;
    JsonStream::ReadStream profileStream(text + parts[2].start, parts[2].length, true);
    if (!profileStream.ReadInt64(profileId)) return false;
    const NarrowString body(std::string(text + parts[3].start, parts[3].length).c_str());
    auto* manager = static_cast<NetworkManagerInternal*>(NetworkManager::Instance());
    return manager != nullptr && manager->RouteNotification(name, profileId, body);
}

bool WorldwideNotifier::ProcessLongPoll(const NarrowString& messages, int32_t newCount)
{
    std::vector<JsonElementSpan> elements;
    NarrowString envelopes;
    if (!SplitNotificationBatch(messages, envelopes, elements)) {
        const NarrowString shown = LoggableText(messages, 0, kLoggedMessageChars, false);
        NetworkLog("ProcessLongPoll - failed to parse notification messages [%s]", shown.c_str());
        return false;
    }
    const size_t count = elements.size();
    const size_t fresh = newCount > 0 ? static_cast<size_t>(newCount) : 0;
    for (size_t k = count > fresh ? count - fresh : 0; k < count; ++k) {
        const std::string element(envelopes.c_str() + elements[k].start, elements[k].length);
        m_lastMessage = NarrowString(element.c_str());
        ++m_processed;
        const NarrowString shown = LoggableText(m_lastMessage, 0, kLoggedMessageChars, false);
        NetworkLog("ProcessLongPoll - notification %u: %s", m_processed, shown.c_str());
        RouteNotificationEnvelope(m_lastMessage);
    }
    return true;
}

} // namespace Corvex
