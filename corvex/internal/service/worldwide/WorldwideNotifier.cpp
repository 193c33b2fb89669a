#include "corvex/internal/service/worldwide/WorldwideNotifier.h"

#include <cstdlib>
#include <cstring>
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
    // "4294967295,null" gives -1, since the low 32 bits are all set; when no digits were read, end
    // still points at the start and the result is 0.
    sequence = end != number.c_str() ? static_cast<int32_t>(static_cast<uint32_t>(value)) : 0;
    messages = comma == std::string::npos ? NarrowString("") : NarrowString(text.substr(comma + 1).c_str());
}

namespace {

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

namespace {

// Scans the array that opens at bytes[start] ("[" expected there): its
// top-level elements as spans from `base`, and in `end` the position just
// past its closing bracket. False when it is not one well-formed array or
// nests deeper than kMaxDepth.
bool ScanJsonArray(const char* bytes, uint32_t size, uint32_t start, uint32_t base,
                   std::vector<JsonElementSpan>& elements, uint32_t& end)
{
    elements.clear();
    uint32_t i = start;
    if (i >= size || bytes[i] != '[') return false;
    ++i;
    char closers[WorldwideNotifier::kMaxDepth]; // the brackets still open inside the array
    uint32_t open = 0;
    uint32_t elementStart = i;
    bool elementHasText = false;
    for (; i < size; ++i) {
        const char c = bytes[i];
        if (c == '"') {
            // A string, to its closing quote: escapes skip the next byte.
            for (++i; i < size && bytes[i] != '"'; ++i) {
                if (bytes[i] == '\\') ++i;
            }
            if (i >= size) return false;
            elementHasText = true;
        } else if (c == '[' || c == '{') {
            if (open >= WorldwideNotifier::kMaxDepth) return false;
            closers[open++] = c == '[' ? ']' : '}';
            elementHasText = true;
        } else if (c == ']' || c == '}') {
            if (open == 0) {
                if (c != ']') return false;
                if (elementHasText)
                    elements.push_back({elementStart - base, i - elementStart});
                else if (!elements.empty())
                    return false; // "[1,]"
                end = i + 1;
                return true;
            }
            if (closers[open - 1] != c) return false;
            --open;
        } else if (c == ',' && open == 0) {
            if (!elementHasText) return false;
            elements.push_back({elementStart - base, i - elementStart});
            elementStart = i + 1;
            elementHasText = false;
        } else if (!IsSpace(c)) {
            elementHasText = true;
        }
    }
    return false; // the array never closed
}

uint32_t SkipSpaces(const char* bytes, uint32_t size, uint32_t i)
{
    while (i < size && IsSpace(bytes[i])) ++i;
    return i;
}

bool IsNullAt(const char* bytes, uint32_t size, uint32_t i)
{
    return size - i >= 4 && std::memcmp(bytes + i, "null", 4) == 0;
}

} // namespace

bool SplitJsonArray(const NarrowString& text, std::vector<JsonElementSpan>& elements)
{
    const char* bytes = text.c_str();
    const uint32_t size = static_cast<uint32_t>(text.Length());
    uint32_t end = 0;
    if (!ScanJsonArray(bytes, size, SkipSpaces(bytes, size, 0), 0, elements, end)) return false;
    return SkipSpaces(bytes, size, end) == size;
}

bool SplitNotificationBatch(const NarrowString& batch, NarrowString& envelopes, std::vector<JsonElementSpan>& elements)
{
    envelopes = NarrowString("");
    elements.clear();
    const char* bytes = batch.c_str();
    const uint32_t size = static_cast<uint32_t>(batch.Length());
    const uint32_t first = SkipSpaces(bytes, size, 0);
    if (IsNullAt(bytes, size, first)) return SkipSpaces(bytes, size, first + 4) == size;
    // The common document, [[envelope,...]], in one pass over the list.
    if (first < size && bytes[first] == '[') {
        const uint32_t list = SkipSpaces(bytes, size, first + 1);
        uint32_t end = 0;
        if (list < size && bytes[list] == '[' && ScanJsonArray(bytes, size, list, list, elements, end)) {
            const uint32_t close = SkipSpaces(bytes, size, end);
            if (close < size && bytes[close] == ']' && SkipSpaces(bytes, size, close + 1) == size) {
                envelopes = NarrowString(std::string(bytes + list, end - list).c_str());
                return true;
            }
        }
    }
    // Any other shape: the document's first value, which is the list or
    // null (no notifications).
    elements.clear();
    std::vector<JsonElementSpan> outer;
    if (!SplitJsonArray(batch, outer) || outer.empty()) return false;
    const std::string value(bytes + outer[0].start, outer[0].length);
    if (value == "null") return true;
    envelopes = NarrowString(value.c_str());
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

NarrowString LoggableBatchText(const NarrowString& text, uint32_t limit)
{
    std::string shown;
    const char* bytes = text.c_str();
    const size_t size = text.Length();
    for (size_t i = 0; i < size && shown.size() < limit; ++i) {
        if (bytes[i] != '"') {
            const auto byte = static_cast<unsigned char>(bytes[i]);
            shown.push_back(byte >= 0x20 && byte < 0x7f ? bytes[i] : '?');
            continue;
        }
        // A string: up to its closing quote (or the end of the text).
        size_t end = i + 1;
        while (end < size && bytes[end] != '"') end += bytes[end] == '\\' ? 2 : 1;
        const size_t length = (end < size ? end : size) - (i + 1);
        if (IsNotificationName(bytes + i + 1, static_cast<uint32_t>(length))) {
            shown.append(bytes + i, length + 2);
        } else {
            shown += "\"<" + std::to_string(length) + " bytes>\"";
        }
        i = end;
    }
    if (shown.size() > limit) shown.resize(limit);
    if (shown.size() >= limit && size > 0) shown += "...";
    return NarrowString(shown.c_str());
}

void WorldwideNotifier::HandleEnvelope(const char* text, uint32_t length)
{
    ++m_processed;
    JsonStream::ReadStream stream(text, length, true);
    WorldwideNotificationHolder holder;
    if (holder.ReadJson(stream) && holder.message) {
        ProcessNotification(holder.profileID, holder);
        return;
    }
    ++m_skipped;
    // The name alone, to tell a kind outside the catalogue from a message
    // that does not read.
    std::vector<JsonElementSpan> parts;
    NarrowString name;
    const NarrowString envelope(std::string(text, length).c_str());
    if (SplitJsonArray(envelope, parts) && parts.size() >= 2) {
        JsonStream::ReadStream nameStream(text + parts[1].start, parts[1].length, true);
        if (!nameStream.ReadString(name)) name.Clear();
    }
    if (!name.IsEmpty() && IsNotificationName(name.c_str(), static_cast<uint32_t>(name.Length()))) {
        NetworkLog("ProcessLongPoll - skipped a %s notification that does not read", name.c_str());
        return;
    }
    if (Handlers().RouteOther(envelope)) return;
    const NarrowString shown = LoggableText(name, 0, kLoggedMessageChars, false);
    NetworkLog("ProcessNotification - Notification not handled [%s]", shown.c_str());
}

bool WorldwideNotifier::ProcessLongPoll(const NarrowString& messages, int32_t newCount)
{
    std::vector<JsonElementSpan> elements;
    NarrowString envelopes;
    if (!SplitNotificationBatch(messages, envelopes, elements)) {
        const NarrowString shown = LoggableBatchText(messages, kLoggedMessageChars);
        NetworkLog("ProcessLongPoll - failed to parse notification messages [%s]", shown.c_str());
        return false;
    }
    const size_t count = elements.size();
    const size_t fresh = newCount > 0 ? static_cast<size_t>(newCount) : 0;
    const size_t begin = count > fresh ? count - fresh : 0;
    if (begin == count) return true;
    const uint32_t skippedBefore = m_skipped;
    for (size_t k = begin; k < count; ++k) HandleEnvelope(envelopes.c_str() + elements[k].start, elements[k].length);
    const JsonElementSpan& last = elements[count - 1];
    m_lastMessage = NarrowString(std::string(envelopes.c_str() + last.start, last.length).c_str());
    // One line a batch: a line a notification would cost more than reading it.
    NetworkLog("ProcessLongPoll - %u notifications, %u skipped", static_cast<uint32_t>(count - begin),
               m_skipped - skippedBefore);
    return true;
}

} // namespace Corvex
