/*
 * Turns the body of a web call into decoded name and value pairs, all or nothing. Parse cuts the
 * text at each '&', splits a piece at its first '=' and decodes both halves with
 * UrlDecodeComponent, each under its own bound. It looks a new name up with Find among the pairs
 * already kept. The first failure empties the list and leaves a reason, in which LoggableText has
 * masked the name.
 */
#include "tools/OnlineService/FormBody.h"

#include <algorithm>

namespace OnlineService {

namespace {

int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

std::string LoggableText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) out.push_back(c >= 0x20 && c < 0x7F ? c : '?');
    return out;
}

bool UrlDecodeComponent(std::string_view text, size_t maxBytes, std::string& out)
{
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        // Bounds the decoded bytes, not the encoded ones: with maxBytes 3, "%41%42%43" passes as
        // "ABC" though it is nine characters long.
        if (out.size() >= maxBytes) return false;
        const char c = text[i];
        if (c == '+') {
            out.push_back(' ');
        } else if (c == '%') {
            // Both digits must lie inside the text: for "%4", 0 + 2 >= 2 refuses it before text[i
            // + 2] is read.
            if (i + 2 >= text.size()) return false;
            const int high = HexValue(text[i + 1]);
            const int low = HexValue(text[i + 2]);
            if (high < 0 || low < 0) return false;
            out.push_back(static_cast<char>(high * 16 + low));
            i += 2;
        } else {
            out.push_back(c);
        }
    }
    return true;
}

bool FormParameters::Parse(std::string_view body, const FormLimits& limits, std::string& reason)
{
    m_pairs.clear();
    if (body.empty()) return true;
    size_t at = 0;
    for (;;) {
        // Without a further '&' the piece runs to the end. A trailing '&', as in "a=1&", leaves
        // one empty piece, which is refused for lacking '='.
        const size_t end = std::min(body.find('&', at), body.size());
        const std::string_view pair = body.substr(at, end - at);
        const size_t equals = pair.find('=');
        if (equals == std::string_view::npos) {
            reason = "a parameter without '='";
        } else if (m_pairs.size() >= limits.maxParameters) {
            reason = "more than " + std::to_string(limits.maxParameters) + " parameters";
        } else {
            Pair decoded;
            if (!UrlDecodeComponent(pair.substr(0, equals), limits.maxNameBytes, decoded.first) ||
                decoded.first.empty()) {
                reason = "a parameter name that is empty, too long or badly escaped";
            } else if (!UrlDecodeComponent(pair.substr(equals + 1), limits.maxValueBytes, decoded.second)) {
                reason = "the value of '" + LoggableText(decoded.first) + "' is too long or badly escaped";
            } else if (Find(decoded.first) != nullptr) {
                // Names are compared decoded, so "a=1&%61=2" counts as a repeat.
                reason = "the parameter '" + LoggableText(decoded.first) + "' twice";
            } else {
                m_pairs.push_back(std::move(decoded));
                // The caller's string may hold older text, and the test below takes any text as a
                // refusal.
                reason.clear();
            }
        }
        if (!reason.empty()) {
            m_pairs.clear();
            return false;
        }
        if (end == body.size()) return true;
        at = end + 1;
    }
}

const std::string* FormParameters::Find(std::string_view name) const
{
    for (const Pair& pair : m_pairs) {
        if (pair.first == name) return &pair.second;
    }
    return nullptr;
}

} // namespace OnlineService
