#include "tools/OnlineService/NewsContent.h"

#include <algorithm>

#include "corvex/internal/core/String.h"

namespace OnlineService {

namespace {

bool IsValidField(std::string_view field)
{
    return IsValidContentText(field, kMaxContentFieldBytes);
}

} // namespace

bool IsValidContentText(std::string_view field, size_t maxBytes)
{
    if (field.size() > maxBytes) return false;
    for (const char c : field) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) return false;
    }
    const Corvex::NarrowString narrow(field.data(), static_cast<uint32_t>(field.size()));
    Corvex::WideString wide;
    Corvex::NarrowString back;
    if (!narrow.ToWide(wide) || !wide.ToUtf8(back)) return false;
    return std::string_view(back.Data(), back.Length()) == field;
}

std::string ContentLineAt(size_t number)
{
    return "line " + std::to_string(number) + ": ";
}

bool ParseNewsFile(std::string_view text, std::vector<NewsItem>& news, std::string& reason)
{
    std::vector<NewsItem> read;
    const bool parsed = ForEachContentLine(text, reason, [&](std::string_view line, size_t number) {
        if (read.size() == kMaxNewsItems) {
            reason = ContentLineAt(number) + "more than " + std::to_string(kMaxNewsItems) + " news items";
            return false;
        }
        NewsItem item;
        std::string* const fields[] = {&item.headline, &item.text, &item.caption, &item.link};
        size_t field = 0;
        while (true) {
            const size_t tab = line.find('\t');
            const std::string_view value = line.substr(0, tab);
            if (field == 4) {
                reason = ContentLineAt(number) + "more than four fields";
                return false;
            }
            if (!IsValidField(value)) {
                reason = ContentLineAt(number) + "a field over " + std::to_string(kMaxContentFieldBytes) +
                         " bytes, not UTF-8 or with control characters";
                return false;
            }
            fields[field++]->assign(value);
            if (tab == std::string_view::npos) break;
            line.remove_prefix(tab + 1);
        }
        read.push_back(std::move(item));
        return true;
    });
    if (!parsed) return false;
    news = std::move(read);
    return true;
}

bool ParseTermsFile(std::string_view text, std::string& terms, std::string& reason)
{
    if (text.size() > kMaxContentFileBytes) {
        reason = "the file is over " + std::to_string(kMaxContentFileBytes) + " bytes";
        return false;
    }
    std::string read;
    size_t number = 0;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        ++number;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Tabs are text here: the pieces between them are checked.
        for (size_t at = 0; at <= line.size();) {
            const size_t tab = std::min(line.find('\t', at), line.size());
            const std::string_view piece = line.substr(at, tab - at);
            if (!IsValidContentText(piece, kMaxContentFileBytes)) {
                reason = ContentLineAt(number) + "not UTF-8 or with control characters";
                return false;
            }
            at = tab + 1;
        }
        read.append(line);
        if (end != std::string_view::npos) read += '\n';
    }
    terms = std::move(read);
    return true;
}

bool ParseTipsFile(std::string_view text, std::vector<std::string>& tips, std::string& reason)
{
    std::vector<std::string> read;
    const bool parsed = ForEachContentLine(text, reason, [&](std::string_view line, size_t number) {
        if (read.size() == kMaxTips) {
            reason = ContentLineAt(number) + "more than " + std::to_string(kMaxTips) + " tips";
            return false;
        }
        if (!IsValidField(line)) {
            reason = ContentLineAt(number) + "a tip over " + std::to_string(kMaxContentFieldBytes) +
                     " bytes, not UTF-8 or with control characters";
            return false;
        }
        read.emplace_back(line);
        return true;
    });
    if (!parsed) return false;
    tips = std::move(read);
    return true;
}

} // namespace OnlineService
