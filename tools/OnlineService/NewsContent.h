#pragma once
// OnlineService news content: the news items and tips the operator gives
// the service in two small text files (--news-file, --tips-file), read
// once at start. Both are UTF-8, one entry a line ("\n" or "\r\n"); blank
// lines and lines starting with "#" are skipped.
//
//   news file: up to four fields a line separated by tabs: the headline,
//              the text, a third text (a link's caption, say) and a narrow
//              text (a link); missing fields are empty
//   tips file: one tip a line
//
// Bounded, since what is read goes to every client: a file of at most
// 64 KiB, at most 50 news items and 200 tips, each field at most 1,024
// bytes of well-formed UTF-8 without control characters. A file outside
// the bounds is refused whole, with the line that broke them in `reason`
// (never its text).
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace OnlineService {

struct NewsItem {
    std::string headline;
    std::string text;
    std::string caption;
    std::string link; // sent as the news record's narrow text
};

inline constexpr size_t kMaxContentFileBytes = 64 * 1024;
inline constexpr size_t kMaxNewsItems = 50;
inline constexpr size_t kMaxTips = 200;
inline constexpr size_t kMaxContentFieldBytes = 1024;

// Well-formed UTF-8 (it comes back unchanged through UTF-16) without
// control characters, within `maxBytes`.
bool IsValidContentText(std::string_view field, size_t maxBytes = kMaxContentFieldBytes);

// "line <n>: ", how a refusal names the line at fault.
std::string ContentLineAt(size_t number);

// The operator's data files, one entry a line ("\n" or "\r\n"), blank
// lines and lines starting with "#" skipped, at most kMaxContentFileBytes:
// calls `line(text, number)` for each entry; stops at the first false.
template <typename Line>
bool ForEachContentLine(std::string_view text, std::string& reason, Line line)
{
    if (text.size() > kMaxContentFileBytes) {
        reason = "the file is over " + std::to_string(kMaxContentFileBytes) + " bytes";
        return false;
    }
    size_t number = 0;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view current = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        ++number;
        if (!current.empty() && current.back() == '\r') current.remove_suffix(1);
        if (current.empty() || current.front() == '#') continue;
        if (!line(current, number)) return false;
    }
    return true;
}

bool ParseNewsFile(std::string_view text, std::vector<NewsItem>& news, std::string& reason);
bool ParseTipsFile(std::string_view text, std::vector<std::string>& tips, std::string& reason);

// The terms and conditions (--terms-file): one text, kept as it stands but
// with "\r\n" as "\n"; at most 64 KiB of well-formed UTF-8 whose only
// control characters are tabs and line ends. A refusal names the line.
bool ParseTermsFile(std::string_view text, std::string& terms, std::string& reason);

} // namespace OnlineService
