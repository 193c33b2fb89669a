/*
 * Turns the text of an achievements file into a list of definitions, all or nothing.
 * ForEachContentLine hands lines to a lambda that splits them at tabs, checks the fields and
 * appends to a local list. The caller's list is replaced after the whole text has passed, so a
 * failed parse leaves it as it was and explains itself in `reason`.
 */
#include "tools/OnlineService/Achievements.h"

#include <algorithm>
#include <charconv>

#include "tools/OnlineService/NewsContent.h"

namespace OnlineService {

namespace achievementfile {

// A decimal without sign (unless `negative` may be), leading zeros or
// anything after it, within 32 bits.
bool ReadInt32(std::string_view text, bool negative, int32_t& value)
{
    if (text.empty() || (!negative && text.front() == '-')) return false;
    const std::string_view digits = text.front() == '-' ? text.substr(1) : text;
    // A lone "-" leaves no digits and is refused, as is "007"; "0" passes, and so does "-0" where
    // a sign may be.
    if (digits.empty() || (digits.size() > 1 && digits.front() == '0')) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

} // namespace achievementfile

bool ParseAchievementsFile(std::string_view text, std::vector<AchievementDefinition>& achievements, std::string& reason)
{
    std::vector<AchievementDefinition> read;
    const bool parsed = ForEachContentLine(text, reason, [&](std::string_view line, size_t number) {
        const std::string at = ContentLineAt(number);
        if (read.size() == kMaxAchievements) {
            reason = at + "more than " + std::to_string(kMaxAchievements) + " achievements";
            return false;
        }
        std::vector<std::string_view> fields;
        // Stops at five fields, enough to tell that there are too many: three tabs give four
        // fields, a fourth tab gives five and the line is refused.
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
        if (!IsValidContentText(fields[1]) || !IsValidContentText(fields[2])) {
            reason = at + "a name or description over " + std::to_string(kMaxContentFieldBytes) +
                     " bytes, not UTF-8 or with control characters";
            return false;
        }
        // A plain scan of what was read so far, at most 200 entries.
        if (std::any_of(read.begin(), read.end(),
                        [&](const AchievementDefinition& other) { return other.id == achievement.id; })) {
            reason = at + "an ID given before";
            return false;
        }
        // The fields are views into `text`, so the strings are copied for the definition to
        // outlive it.
        achievement.name.assign(fields[1]);
        achievement.description.assign(fields[2]);
        read.push_back(std::move(achievement));
        return true;
    });
    if (!parsed) return false;
    achievements = std::move(read);
    return true;
}

} // namespace OnlineService
