#pragma once
// The form text of a web call: "name=value" pairs joined by "&", each name
// and value URL-encoded ("+" a space, "%" and two hexadecimal digits a
// byte), in the order the client gave them. Every call of the online client
// arrives as such a body of a POST.
//
// The reader is strict and bounded, since the text comes from anyone who
// can reach the port: a pair without "=", a "%" not followed by two
// hexadecimal digits, an empty or repeated name, a name or value beyond its
// bound or more pairs than allowed all refuse the whole body, with a reason
// fit for a log line (it never quotes a value: values carry passwords and
// session IDs).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace OnlineService {

struct FormLimits {
    size_t maxParameters = 32;
    size_t maxNameBytes = 64;    // decoded
    size_t maxValueBytes = 4096; // decoded
};

class FormParameters {
public:
    using Pair = std::pair<std::string, std::string>;

    // The pairs in body order; false (and no pairs) when the body is
    // refused, with `reason` saying why.
    bool Parse(std::string_view body, const FormLimits& limits, std::string& reason);

    // The value of `name`, or null when the body has no such pair.
    const std::string* Find(std::string_view name) const;
    const std::vector<Pair>& Pairs() const { return m_pairs; }

private:
    std::vector<Pair> m_pairs;
};

// Decodes one URL-encoded name or value into `out`; false on a broken "%"
// escape or when the decoded text would pass `maxBytes`.
bool UrlDecodeComponent(std::string_view text, size_t maxBytes, std::string& out);

// `text` with every byte outside printable ASCII shown as "?": names and
// paths from a request go into log lines only through it.
std::string LoggableText(std::string_view text);

} // namespace OnlineService
