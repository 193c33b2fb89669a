#include "tools/OnlineService/NotificationQueues.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "tools/OnlineService/NewsContent.h"

namespace OnlineService {

namespace {

// A strict reader of one JSON value that keeps nothing: it only says
// whether the text is one, and where it is not.
class JsonChecker {
public:
    explicit JsonChecker(std::string_view text) : m_text(text) {}

    bool Check(std::string& reason)
    {
        SkipBlanks();
        if (!Value(0)) {
            reason = m_why + " at byte " + std::to_string(m_at);
            return false;
        }
        SkipBlanks();
        if (m_at != m_text.size()) {
            reason = "text after the value at byte " + std::to_string(m_at);
            return false;
        }
        return true;
    }

private:
    bool Fail(const char* why)
    {
        m_why = why;
        return false;
    }
    bool AtEnd() const { return m_at >= m_text.size(); }
    char Peek() const { return AtEnd() ? '\0' : m_text[m_at]; }
    void SkipBlanks()
    {
        while (!AtEnd() && (Peek() == ' ' || Peek() == '\t' || Peek() == '\n' || Peek() == '\r')) ++m_at;
    }
    bool Literal(std::string_view word)
    {
        if (m_text.substr(m_at, word.size()) != word) return Fail("not a JSON value");
        m_at += word.size();
        return true;
    }

    bool Value(size_t depth)
    {
        switch (Peek()) {
        case '[': return Array(depth + 1);
        case '{': return Object(depth + 1);
        case '"': return String();
        case 't': return Literal("true");
        case 'f': return Literal("false");
        case 'n': return Literal("null");
        default: return Number();
        }
    }

    template <typename Element>
    bool Elements(size_t depth, char close, Element element)
    {
        if (depth > kMaxRawNotificationDepth) return Fail("nested too deep");
        ++m_at; // the opening bracket
        SkipBlanks();
        if (Peek() == close) {
            ++m_at;
            return true;
        }
        for (;;) {
            if (!element()) return false;
            SkipBlanks();
            if (Peek() == close) {
                ++m_at;
                return true;
            }
            if (Peek() != ',') return Fail(AtEnd() ? "cut off" : "expected a comma");
            ++m_at;
            SkipBlanks();
        }
    }
    bool Array(size_t depth)
    {
        return Elements(depth, ']', [&] { return Value(depth); });
    }
    bool Object(size_t depth)
    {
        return Elements(depth, '}', [&] {
            if (Peek() != '"') return Fail("expected a member name");
            if (!String()) return false;
            SkipBlanks();
            if (Peek() != ':') return Fail("expected a colon");
            ++m_at;
            SkipBlanks();
            return Value(depth);
        });
    }

    bool String()
    {
        ++m_at; // the opening quote
        size_t runStart = m_at;
        const auto run = [&] { return IsValidContentText(m_text.substr(runStart, m_at - runStart), m_text.size()); };
        while (!AtEnd()) {
            const char c = Peek();
            if (c == '"') {
                if (!run()) return Fail("a string that is not UTF-8 or has a control character");
                ++m_at;
                return true;
            }
            if (c != '\\') {
                ++m_at;
                continue;
            }
            if (!run()) return Fail("a string that is not UTF-8 or has a control character");
            ++m_at;
            const char escape = Peek();
            if (escape == 'u') {
                for (int i = 1; i <= 4; ++i) {
                    const char hex = m_at + i < m_text.size() ? m_text[m_at + i] : '\0';
                    if (!std::isxdigit(static_cast<unsigned char>(hex))) return Fail("a bad \\u escape");
                }
                m_at += 5;
            } else if (std::string_view("\"\\/bfnrt").find(escape) != std::string_view::npos && escape != '\0') {
                ++m_at;
            } else {
                return Fail("a bad escape");
            }
            runStart = m_at;
        }
        return Fail("a string cut off");
    }

    bool Digits()
    {
        const size_t start = m_at;
        while (!AtEnd() && Peek() >= '0' && Peek() <= '9') ++m_at;
        return m_at > start;
    }
    bool Number()
    {
        if (Peek() == '-') ++m_at;
        if (Peek() == '0') {
            ++m_at;
        } else if (!Digits()) {
            return Fail(AtEnd() ? "cut off" : "not a JSON value");
        }
        if (Peek() == '.') {
            ++m_at;
            if (!Digits()) return Fail("a bad number");
        }
        if (Peek() == 'e' || Peek() == 'E') {
            ++m_at;
            if (Peek() == '+' || Peek() == '-') ++m_at;
            if (!Digits()) return Fail("a bad number");
        }
        return true;
    }

    std::string_view m_text;
    size_t m_at = 0;
    std::string m_why;
};

} // namespace

bool IsNotificationName(std::string_view name)
{
    if (name.empty() || name.size() > 64) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
    });
}

bool IsNotificationBody(std::string_view body, std::string& reason)
{
    if (body.size() > kMaxRawNotificationBodyBytes) {
        reason = "the body is over " + std::to_string(kMaxRawNotificationBodyBytes) + " bytes";
        return false;
    }
    if (!JsonChecker(body).Check(reason)) {
        reason = "the body is not one JSON value: " + reason;
        return false;
    }
    // The client reads a body as the literal null or one positional array.
    const size_t first = body.find_first_not_of(" \t\r\n");
    if (body[first] != '[' && body.compare(first, 4, "null") != 0) {
        reason = "the body is neither null nor an array";
        return false;
    }
    return true;
}

bool WaitingNotifications::Add(int64_t profileId, std::string name, std::string body)
{
    Queue& queue = m_queues[profileId];
    queue.items.push_back({m_nextOrder++, profileId, std::move(name), std::move(body)});
    bool dropped = false;
    while (queue.items.size() > m_maxPerProfile) {
        queue.items.pop_front();
        ++queue.dropped;
        dropped = true;
    }
    return dropped;
}

std::vector<WaitingNotification> WaitingNotifications::Take(const std::vector<int64_t>& profiles, uint64_t& dropped)
{
    std::vector<WaitingNotification> taken;
    dropped = 0;
    for (const int64_t profile : profiles) {
        const auto found = m_queues.find(profile);
        if (found == m_queues.end()) continue;
        dropped += found->second.dropped;
        for (WaitingNotification& item : found->second.items) taken.push_back(std::move(item));
        m_queues.erase(found);
    }
    std::sort(taken.begin(), taken.end(),
              [](const WaitingNotification& a, const WaitingNotification& b) { return a.order < b.order; });
    return taken;
}

size_t WaitingNotifications::CountFor(int64_t profileId) const
{
    const auto found = m_queues.find(profileId);
    return found == m_queues.end() ? 0 : found->second.items.size();
}

uint64_t WaitingNotifications::DroppedFor(int64_t profileId) const
{
    const auto found = m_queues.find(profileId);
    return found == m_queues.end() ? 0 : found->second.dropped;
}

} // namespace OnlineService
