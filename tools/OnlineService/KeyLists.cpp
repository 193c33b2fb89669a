/*
 * Reads a JSON array of strings or integers in one pass, without building a document tree. A
 * cursor over the text offers token readers, and one list template drives them with the element
 * reader that each public function hands in. Elements gather in a local list and reach the caller
 * only when the whole text was accepted, so a refusal leaves the output empty.
 */
#include "tools/OnlineService/KeyLists.h"

#include <limits>

namespace OnlineService {

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

class Reader {
public:
    explicit Reader(std::string_view text) : m_text(text) {}

    void SkipBlanks()
    {
        while (m_at < m_text.size() && IsBlank(m_text[m_at])) ++m_at;
    }
    // Blanks are passed over even when the character is not there, but the character itself is
    // consumed only on a match. So a caller can try ']' and then ',' at the same place.
    bool Take(char c)
    {
        SkipBlanks();
        if (m_at >= m_text.size() || m_text[m_at] != c) return false;
        ++m_at;
        return true;
    }
    bool AtEnd()
    {
        SkipBlanks();
        return m_at == m_text.size();
    }
    bool String(std::string& out)
    {
        out.clear();
        if (!Take('"')) return false;
        while (m_at < m_text.size()) {
            const char c = m_text[m_at++];
            if (c == '"') return true;
            // The cast matters where char is signed: the bytes of a UTF-8 sequence are 0x80 and
            // above and would otherwise compare as negative and be refused. They are copied
            // unchanged.
            if (static_cast<unsigned char>(c) < 0x20) return false;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (m_at >= m_text.size()) return false;
            const char escaped = m_text[m_at++];
            if (escaped != '"' && escaped != '\\' && escaped != '/') return false;
            out += escaped;
        }
        return false;
    }
    bool Integer(int64_t& value)
    {
        SkipBlanks();
        const bool negative = m_at < m_text.size() && m_text[m_at] == '-';
        if (negative) ++m_at;
        const size_t first = m_at;
        // Accumulated as a negative number, whose range is the larger.
        int64_t total = 0;
        constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
        while (m_at < m_text.size() && m_text[m_at] >= '0' && m_text[m_at] <= '9') {
            const int digit = m_text[m_at] - '0';
            // Tests before the step whether total * 10 - digit would fall below the minimum. At
            // total -922337203685477580 the digit 8 still fits and gives exactly the minimum,
            // while 9 moves the truncated bound to -922337203685477579 and is refused.
            if (total < (kMin + digit) / 10) return false;
            total = total * 10 - digit;
            ++m_at;
        }
        const size_t digits = m_at - first;
        // A lone "-" has no digits and "007" has a leading zero, so both fail; "0" and "-0" both
        // give 0.
        if (digits == 0 || (digits > 1 && m_text[first] == '0')) return false;
        // The minimum has no positive counterpart, so without a minus sign it must be refused
        // before the negation below.
        if (!negative && total == kMin) return false;
        value = negative ? total : -total;
        return true;
    }

private:
    std::string_view m_text;
    size_t m_at = 0;
};

template <typename T, typename ReadElement>
bool ParseList(std::string_view text, size_t maxKeys, std::vector<T>& out, std::string& reason,
               ReadElement&& readElement, const char* kind)
{
    out.clear();
    Reader reader(text);
    std::vector<T> elements;
    bool read = reader.Take('[');
    if (read && !reader.Take(']')) {
        for (;;) {
            T element{};
            // After a comma an element has to follow, so "[1,]" fails here. Only "[]" may be
            // without elements.
            if (!readElement(reader, element)) {
                read = false;
                break;
            }
            // Checked once a further element has been read: with maxKeys 2, "[1,2]" passes and
            // "[1,2,3]" stops at the 3.
            if (elements.size() == maxKeys) {
                reason = "more than " + std::to_string(maxKeys) + " keys";
                return false;
            }
            elements.push_back(std::move(element));
            if (reader.Take(']')) break;
            if (!reader.Take(',')) {
                read = false;
                break;
            }
        }
    }
    if (!read || !reader.AtEnd()) {
        reason = std::string("not a JSON array of ") + kind;
        return false;
    }
    out = std::move(elements);
    return true;
}

} // namespace

bool ParseNameList(std::string_view text, size_t maxKeys, std::vector<std::string>& names, std::string& reason)
{
    return ParseList(
        text, maxKeys, names, reason, [](Reader& reader, std::string& name) { return reader.String(name); }, "strings");
}

bool ParseIdList(std::string_view text, size_t maxKeys, std::vector<int64_t>& ids, std::string& reason)
{
    return ParseList(
        text, maxKeys, ids, reason, [](Reader& reader, int64_t& id) { return reader.Integer(id); }, "integers");
}

} // namespace OnlineService
