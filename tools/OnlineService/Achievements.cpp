#include "tools/OnlineService/Achievements.h"

#include <algorithm>
#include <charconv>

#include "corvex/internal/core/String.h"
#include "tools/OnlineService/NewsContent.h"

namespace OnlineService {

namespace achievementfile {

bool IsValidText(std::string_view field)
{
    if (field.size() > kMaxContentFieldBytes) return false;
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

// A decimal without sign (unless `negative` may be), leading zeros or
// anything after it, within 32 bits.
bool ReadInt32(std::string_view text, bool negative, int32_t& value)
{
    if (text.empty() || (!negative && text.front() == '-')) return false;
    const std::string_view digits = text.front() == '-' ? text.substr(1) : text;
    if (digits.empty() || (digits.size() > 1 && digits.front() == '0')) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

} // namespace achievementfile

bool ParseAchievementsFile(std::string_view text, std::vector<AchievementDefinition>& achievements, std::string& reason)
{
    if (text.size() > kMaxContentFileBytes) {
        reason = "the file is over " + std::to_string(kMaxContentFileBytes) + " bytes";
        return false;
    }
    std::vector<AchievementDefinition> read;
    size_t number = 0;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        ++number;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;
        const std::string at = "line " + std::to_string(number) + ": ";
        if (read.size() == kMaxAchievements) {
            reason = at + "more than " + std::to_string(kMaxAchievements) + " achievements";
            return false;
        }
        std::vector<std::string_view> fields;
        while (fields.size() < 5) {
            const size_t tab = line.find('\t');
            fields.push_back(line.substr(0, tab));
            if (tab == std::string_view::npos) break;
            line.remove_prefix(tab + 1);
        }
        AchievementDefinition achievement;
        if (fields.size() != 4) {
            reason = at + "not four fields";
            return false;
        }
        if (!achievementfile::ReadInt32(fields[0], false, achievement.id) ||
            !achievementfile::ReadInt32(fields[3], true, achievement.value)) {
            reason = at + "an ID or value that is not a 32-bit decimal";
            return false;
        }
        if (!achievementfile::IsValidText(fields[1]) || !achievementfile::IsValidText(fields[2])) {
            reason = at + "a name or description over " + std::to_string(kMaxContentFieldBytes) +
                     " bytes, not UTF-8 or with control characters";
            return false;
        }
        if (std::any_of(read.begin(), read.end(),
                        [&](const AchievementDefinition& other) { return other.id == achievement.id; })) {
            reason = at + "an ID given before";
            return false;
        }
        achievement.name.assign(fields[1]);
        achievement.description.assign(fields[2]);
        read.push_back(std::move(achievement));
    }
    achievements = std::move(read);
    return true;
}

} // namespace OnlineService
