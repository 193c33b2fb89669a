/*
 * Turns the text of an input file into ReplayLine records and later pushes their events into the
 * input queue, frame by frame. InputReplay::Parse cuts the text into lines and gives each one with
 * words on it to a LineParser, which reads time, action and arguments in that order and shares the
 * last frame and last second with the parsers of the other lines. One bad line refuses the whole
 * text, so Feed works from lines that all parsed. Feed walks them with m_next, holds at a wait
 * until its widget shows, and passes the others to Replay. Replay resolves the position, moves the
 * pointer, then acts through Push and PressButton. The pointer position and the list of held
 * buttons carry over from line to line, which is how moves get their deltas and drags are noticed.
 */
#include "Engine/Plat/InputReplay.h"

#include "Engine/Plat/Window.h"

#include "Engine/Debug/Debug.h"
#include "Engine/Win/AsciiText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>

namespace Plat {
namespace {

using Action = ReplayLine::Action;
using Clock = ReplayLine::Clock;

// ParseWhen tests a frame count against this before it adds the last frame, so the sum is at most
// twice this value and cannot overflow an int64_t.
constexpr int64_t kMaxFrame = 2147483647;
// Tested after a relative time is added, so a huge but finite number such as 1e300 is refused too.
constexpr double kMaxSeconds = 1.0e9;

struct ActionName {
    const char* name;
    Action action;
};
// Names are matched without regard to case, and the spelling here is the one error texts use. A
// new action needs a row here, a case in ParseArguments (which otherwise fails with "unknown
// action") and one in Replay.
constexpr ActionName kActions[] = {
    {"down", Action::Down},       {"up", Action::Up},         {"key", Action::Key},
    {"move", Action::Move},       {"moveby", Action::MoveBy}, {"press", Action::Press},
    {"release", Action::Release}, {"click", Action::Click},   {"doubleclick", Action::DoubleClick},
    {"wheel", Action::Wheel},     {"wait", Action::Wait},     {"type", Action::Type},
    {"swf", Action::Swf},
};

// The key a character is typed with, and whether shift is held for it (the
// common layout): false for a character no key makes.
bool KeysForCharacter(char c, ComboKey& out)
{
    // The two strings run in parallel: the character at one index of kShifted is typed with shift
    // and the key at the same index of kBase. '?' is at index 19, where kBase has '/'. Both must
    // keep the same length and order.
    constexpr std::string_view kShifted = "!@#$%^&*()_+{}|:\"<>?~";
    constexpr std::string_view kBase = "1234567890-=[]\\;',./`";
    bool shift = false;
    if (c >= 'A' && c <= 'Z') {
        shift = true;
        // From here on c names the unshifted key, so 'A' goes on as 'a' with shift remembered, and
        // the tests below need to know only lower case.
        c = static_cast<char>(c - 'A' + 'a');
    } else if (const size_t at = kShifted.find(c); at != std::string_view::npos) {
        shift = true;
        c = kBase[at];
    }
    const bool plain = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' ||
                       (c != '\0' && kBase.find(c) != std::string_view::npos);
    if (!plain) return false;
    const std::string name = c == ' ' ? std::string("space") : std::string(1, c);
    const ComboKey key = Input::GetComboKeyFromName(name.c_str());
    // Exactly one key is accepted, because the result has room in its meaning for just that key
    // and the shift before it.
    if (key.count != 1) return false;
    out = ComboKey{};
    // Shift goes in first. Replay presses the keys in order and releases them in reverse, so shift
    // is down for the whole tap.
    if (shift) out.keys[out.count++] = InputKey::Shift;
    out.keys[out.count++] = key.keys[0];
    return true;
}

// A byte as a line's report shows it.
std::string ShownCharacter(char c)
{
    // Through unsigned char a byte above 127 stays positive, so it prints as two hex digits such
    // as \xE9 instead of a sign-extended value. A tab prints as \x09.
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 32 && byte < 127) return std::string("'") + c + "'";
    char text[8];
    std::snprintf(text, sizeof text, "\\x%02X", byte);
    return text;
}

float Clamp01(float v)
{
    return std::clamp(v, 0.0f, 1.0f);
}

// The words of a line, blanks between them; a '#' starts a comment.
std::vector<std::string_view> SplitWords(std::string_view line)
{
    // The cut is made at the first '#' wherever it stands, even inside quotes. That is why
    // ParseType reads its text from the raw line and not from these words.
    const size_t hash = line.find('#');
    if (hash != std::string_view::npos) line = line.substr(0, hash);
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        const size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        // Words are never empty, which lets the parser look at a word's first character without a
        // test. They are views into the caller's text and last only as long as it does.
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

// The whole word must be a number: "12x" stops before the end and fails, and so does a value too
// large for int64_t. A minus sign is read, so callers that want none must test for it.
bool ParseInt(std::string_view text, int64_t& out)
{
    if (text.empty()) return false;
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, out);
    return result.ec == std::errc() && result.ptr == end;
}

// A finite decimal number ("0.25", "-1", "1e-3"), without the C library's
// locale: the separator is always the full stop.
bool ParseNumber(std::string_view text, double& out)
{
    if (text.empty()) return false;
    // std::from_chars takes no leading plus, so one is dropped here. "+0.5" reads as 0.5, while
    // "++0.5" still fails.
    if (text[0] == '+') text.remove_prefix(1);
    if (text.empty()) return false;
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, out, std::chars_format::general);
    // std::from_chars also reads "inf" and "nan"; the finite test keeps them away from the range
    // checks, where a NaN would compare false and slip through.
    return result.ec == std::errc() && result.ptr == end && std::isfinite(out);
}

std::string ShortNumber(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

std::string Quoted(std::string_view word)
{
    return "'" + std::string(word) + "'";
}

// Reads one line as a cursor over its words: m_next is the next word not yet used, and every
// helper moves it past what it takes. Parse then treats any word left over as an error, so a
// helper that forgets to advance makes good lines fail.
class LineParser {
public:
    // `raw` is the whole line (comment and all), which `words` point into.
    LineParser(int32_t number, std::string_view raw, std::vector<std::string_view> words, int64_t& lastFrame,
               double& lastSeconds)
        : m_number(number), m_raw(raw), m_words(std::move(words)), m_lastFrame(lastFrame), m_lastSeconds(lastSeconds)
    {}

    // False with the reason in `error`.
    bool Parse(ReplayLine& out, std::string& error)
    {
        out.line = m_number;
        if (!ParseWhen(out, error)) return false;
        if (m_next >= m_words.size()) return Fail(error, "an action is missing after the time");
        const std::string_view name = m_words[m_next++];
        const ActionName* found = nullptr;
        // ParseArguments and Replay both switch on the action found here; the table's name is
        // passed along so that "DOWN" is reported as "down".
        for (const ActionName& entry : kActions) {
            if (Win::EqualsNoCase(name, entry.name)) found = &entry;
        }
        if (!found) return Fail(error, "unknown action " + Quoted(name));
        out.action = found->action;
        if (!ParseArguments(out, std::string(found->name), error)) return false;
        if (m_next < m_words.size()) return Fail(error, "unexpected " + Quoted(m_words[m_next]) + " at the end");
        return true;
    }

private:
    bool Fail(std::string& error, const std::string& what)
    {
        error = "line " + std::to_string(m_number) + ": " + what;
        return false;
    }

    // Needs at least one word, which InputReplay::Parse ensures by skipping blank lines. The last
    // time of the same clock is updated as soon as the time is accepted, even if the rest of the
    // line turns out bad.
    bool ParseWhen(ReplayLine& out, std::string& error)
    {
        std::string_view when = m_words[m_next++];
        const bool relative = !when.empty() && when[0] == '+';
        if (relative) when.remove_prefix(1);
        // The suffix alone chooses the clock: "+0.25s" loses its plus and its 's' and is read as
        // 0.25 seconds after the last line in seconds, while "+8" counts frames. A lone "+" or "s"
        // leaves nothing and is a bad time.
        const bool seconds = !when.empty() && (when.back() == 's' || when.back() == 'S');
        if (seconds) when.remove_suffix(1);
        const std::string shown = Quoted(m_words[m_next - 1]);
        if (seconds) {
            double value = 0.0;
            if (when.empty() || when[0] == '+' || when[0] == '-' || !ParseNumber(when, value))
                return Fail(error, "bad time " + shown + " (frames, or seconds with 's')");
            // The last second is added before the checks below, so they judge the absolute time.
            // After a line at 2.5s, "+0.25s" becomes 2.75 and passes, while a plain "1s" is
            // refused.
            if (relative) value += m_lastSeconds;
            if (value > kMaxSeconds) return Fail(error, "time " + shown + " is too late");
            if (value < m_lastSeconds)
                return Fail(error,
                            "time " + shown + " is before the " + ShortNumber(m_lastSeconds) + " s of an earlier line");
            out.clock = Clock::Seconds;
            out.seconds = value;
            m_lastSeconds = value;
            return true;
        }
        int64_t value = 0;
        // The sign tests are needed because ParseInt accepts a minus; they also refuse a second
        // plus, as in "++5".
        if (when.empty() || when[0] == '+' || when[0] == '-' || !ParseInt(when, value) || value > kMaxFrame)
            return Fail(error, "bad time " + shown + " (frames, or seconds with 's')");
        if (relative) value += m_lastFrame;
        if (value > kMaxFrame) return Fail(error, "time " + shown + " is too late");
        if (value < m_lastFrame)
            return Fail(error,
                        "frame " + shown + " is before frame " + std::to_string(m_lastFrame) + " of an earlier line");
        out.clock = Clock::Frame;
        out.frame = value;
        m_lastFrame = value;
        return true;
    }

    // Reads one key or combination into out.keys. With `button` set, the short mouse names are
    // tried first and any other word falls through to the ordinary key names, so "click left" is
    // the mouse and "down left" the arrow key.
    bool ParseKey(ReplayLine& out, const std::string& action, bool button, std::string& error)
    {
        if (m_next >= m_words.size()) return Fail(error, action + " needs a " + (button ? "button" : "key name"));
        const std::string_view word = m_words[m_next++];
        if (button) {
            // The buttons' short names; "left" and "right" alone are the
            // arrow keys for down and up.
            constexpr std::pair<const char*, int32_t> kButtons[] = {
                {"left", InputKey::MouseLeft}, {"right", InputKey::MouseRight}, {"middle", InputKey::MouseMiddle}};
            for (const auto& [name, key] : kButtons) {
                if (Win::EqualsNoCase(word, name)) {
                    out.keys.count = 1;
                    out.keys.keys[0] = key;
                    return true;
                }
            }
        }
        // A name with a NUL in it would be read only up to the NUL.
        const std::string text(word);
        const ComboKey combo =
            text.find('\0') == std::string::npos ? Input::GetComboKeyFromName(text.c_str()) : ComboKey{};
        if (combo.count == 0) return Fail(error, "unknown " + std::string(button ? "button " : "key ") + Quoted(word));
        // Only the key action replays a whole combination. The others use keys[0] alone, so
        // further keys would be lost without a word.
        if (combo.count > 1 && out.action != Action::Key)
            return Fail(error, action + " takes one key, not " + Quoted(word) + " (tap a combination with key)");
        out.keys = combo;
        return true;
    }

    // An optional position (required when `required`).
    bool ParsePosition(ReplayLine& out, const std::string& action, bool required, std::string& error)
    {
        // With no words left an optional position simply stays unset, and the action happens where
        // the pointer is.
        if (m_next >= m_words.size()) {
            if (required) return Fail(error, action + " needs a position: x y, or @screen/widget");
            return true;
        }
        const std::string_view first = m_words[m_next];
        if (first[0] == '@') {
            ++m_next;
            const std::string_view target = first.substr(1);
            // The first slash divides the target: "@main/list/ok" gives screen "main" and widget
            // "list/ok". Neither part may be empty, since an empty screen is how later code
            // recognises a plain point.
            const size_t slash = target.find('/');
            if (slash == std::string_view::npos || slash == 0 || slash + 1 == target.size())
                return Fail(error, "bad widget " + Quoted(first) + " (write @screen/widget)");
            out.hasPosition = true;
            out.screen = std::string(target.substr(0, slash));
            out.widget = std::string(target.substr(slash + 1));
            return true;
        }
        if (m_next + 1 >= m_words.size()) return Fail(error, "bad position " + Quoted(first) + " (write x y)");
        double x = 0.0;
        double y = 0.0;
        if (!ParseNumber(first, x) || !ParseNumber(m_words[m_next + 1], y))
            return Fail(error, "bad position " + Quoted(first) + " " + Quoted(m_words[m_next + 1]) +
                                   " (window fractions 0..1)");
        m_next += 2;
        out.hasPosition = true;
        // Held to the window here already: what lies outside is clamped.
        out.x = Clamp01(static_cast<float>(x));
        out.y = Clamp01(static_cast<float>(y));
        return true;
    }

    // Each case must use up exactly the words its action takes. ParseKey runs before ParsePosition
    // where both are used, as the key comes first in the line and && stops at the first error.
    bool ParseArguments(ReplayLine& out, const std::string& action, std::string& error)
    {
        switch (out.action) {
        case Action::Down:
        case Action::Up: return ParseKey(out, action, false, error) && ParsePosition(out, action, false, error);
        case Action::Key: return ParseKey(out, action, false, error);
        case Action::Type: return ParseType(out, error);
        case Action::Move: return ParsePosition(out, action, true, error);
        case Action::MoveBy: {
            if (m_next + 1 >= m_words.size()) return Fail(error, "moveby needs dx dy");
            double dx = 0.0;
            double dy = 0.0;
            if (!ParseNumber(m_words[m_next], dx) || !ParseNumber(m_words[m_next + 1], dy) || std::fabs(dx) > 2.0 ||
                std::fabs(dy) > 2.0)
                return Fail(error, "bad movement " + Quoted(m_words[m_next]) + " " + Quoted(m_words[m_next + 1]) +
                                       " (window fractions)");
            // A movement is kept as given, not held to 0..1, because it is a difference and may be
            // negative. MoveTo clamps the place it leads to.
            m_next += 2;
            out.hasPosition = true;
            out.x = static_cast<float>(dx);
            out.y = static_cast<float>(dy);
            return true;
        }
        case Action::Press:
        case Action::Release:
        case Action::Click:
        case Action::DoubleClick: return ParseKey(out, action, true, error) && ParsePosition(out, action, false, error);
        case Action::Wait:
            if (!ParsePosition(out, action, true, error)) return false;
            // ParsePosition also accepts "0.5 0.5", which leaves the screen empty. A point has
            // nothing that could come into view, so it is refused here.
            if (out.screen.empty()) return Fail(error, "wait needs a widget (@screen/widget), not a point");
            return true;
        case Action::Swf: return ParseFlash(out, error);
        case Action::Wheel: {
            if (m_next >= m_words.size()) return Fail(error, "wheel needs a delta");
            const std::string_view word = m_words[m_next++];
            double delta = 0.0;
            if (Win::EqualsNoCase(word, "up")) {
                delta = 1.0;
            } else if (Win::EqualsNoCase(word, "down")) {
                delta = -1.0;
            } else if (!ParseNumber(word, delta) || std::fabs(delta) > 1000.0) {
                return Fail(error, "bad wheel delta " + Quoted(word));
            }
            out.wheel = static_cast<float>(delta);
            return ParsePosition(out, action, false, error);
        }
        }
        return Fail(error, "unknown action");
    }

    // Reads the movie action, its target and, for command and answer, the argument words. The
    // target goes through ParsePosition, whose screen and widget fields then carry the screen and
    // the button, event or function name.
    bool ParseFlash(ReplayLine& out, std::string& error)
    {
        constexpr std::pair<const char*, ReplayLine::Flash> kFlash[] = {
            {"click", ReplayLine::Flash::Click},     {"rollover", ReplayLine::Flash::RollOver},
            {"rollout", ReplayLine::Flash::RollOut}, {"event", ReplayLine::Flash::Event},
            {"command", ReplayLine::Flash::Command}, {"answer", ReplayLine::Flash::Answer},
        };
        if (m_next >= m_words.size())
            return Fail(error, "swf needs click, rollover, rollout, event, command or answer");
        const std::string_view what = m_words[m_next++];
        const auto* found = std::find_if(std::begin(kFlash), std::end(kFlash),
                                         [&](const auto& entry) { return Win::EqualsNoCase(what, entry.first); });
        if (found == std::end(kFlash)) return Fail(error, "unknown swf action " + Quoted(what));
        out.flash = found->second;
        // Tested before ParsePosition, which would also take two numbers as a point.
        if (m_next >= m_words.size() || m_words[m_next][0] != '@')
            return Fail(error, "swf " + std::string(found->first) + " needs @screen/name");
        if (!ParsePosition(out, "swf", true, error)) return false;
        // The line aims at the movie, not at a point of the window.
        out.hasPosition = false;
        // The other four take no arguments, so words after their target stay unread and Parse
        // reports them.
        if (out.flash != ReplayLine::Flash::Command && out.flash != ReplayLine::Flash::Answer) return true;
        // The words are joined again by one blank each, so runs of blanks in the file shrink to
        // one, and a '#' comment has already been cut off.
        for (; m_next < m_words.size(); ++m_next) {
            if (!out.flashArguments.empty()) out.flashArguments += ' ';
            out.flashArguments += m_words[m_next];
        }
        return true;
    }

    // The text of a type line: the raw rest of the line after the action.
    bool ParseType(ReplayLine& out, std::string& error)
    {
        const std::string_view action = m_words[m_next - 1];
        // The action word is a view into m_raw, so the distance between the two pointers tells
        // where the text begins. In "10 type a#b" the words end at "a", but the rest taken here is
        // " a#b".
        std::string_view rest = m_raw.substr(static_cast<size_t>(action.data() + action.size() - m_raw.data()));
        m_next = m_words.size(); // the words after the action are the text's
        while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
        std::string text;
        if (!rest.empty() && rest.front() == '"') {
            size_t i = 1;
            for (;; ++i) {
                if (i >= rest.size()) return Fail(error, "type's text has no closing '\"'");
                const char c = rest[i];
                if (c == '"') break;
                if (c == '\\') {
                    // Inside quotes a backslash may stand only before a quote or another
                    // backslash, so a\"b gives the three characters a, " and b.
                    if (i + 1 >= rest.size() || (rest[i + 1] != '"' && rest[i + 1] != '\\'))
                        return Fail(error, "type's text has a '\\' that is not \\\" or \\\\");
                    text.push_back(rest[++i]);
                } else {
                    text.push_back(c);
                }
            }
            // What follows the closing quote is split as ordinary words, so a comment there
            // vanishes and anything else is an error.
            const std::vector<std::string_view> after = SplitWords(rest.substr(i + 1));
            if (!after.empty()) return Fail(error, "unexpected " + Quoted(after[0]) + " after type's text");
        } else {
            while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t')) rest.remove_suffix(1);
            text = std::string(rest);
        }
        if (text.empty()) return Fail(error, "type needs a text");
        out.typed.clear();
        out.text = text;
        // Every character adds one entry to out.typed, so typed[k] and text[k] belong together;
        // Replay relies on that to send the character along with its tap.
        for (const char c : text) {
            ComboKey keys;
            if (!KeysForCharacter(c, keys)) return Fail(error, "no key types " + ShownCharacter(c));
            out.typed.push_back(keys);
        }
        return true;
    }

    int32_t m_number;
    std::string_view m_raw;
    std::vector<std::string_view> m_words;
    size_t m_next = 0;
    int64_t& m_lastFrame;
    double& m_lastSeconds;
};

} // namespace

// Collects the lines in a local vector and installs them only when no line failed. Reading goes on
// after a bad line, so one run reports as many faults as it can.
bool InputReplay::Parse(std::string_view text, std::vector<std::string>& errors)
{
    std::vector<ReplayLine> lines;
    size_t errorCount = 0;
    // Every error is counted but only the first kMaxErrors are stored: with 23 bad lines there are
    // 20 texts and then "and 3 more errors". Texts are appended, so what the caller already had in
    // `errors` stays.
    auto report = [&](std::string error) {
        if (errorCount++ < kMaxErrors) errors.push_back(std::move(error));
    };
    int64_t lastFrame = 0;
    double lastSeconds = 0.0;
    int32_t number = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        // When the last line has no newline, this steps past the end of the text and the loop
        // stops. A newline at the very end makes no extra empty line.
        start = end + 1;
        // Counted before any line is skipped, so that reported numbers match the file with its
        // blank and commented lines.
        ++number;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.size() > kMaxLineLength) {
            report("line " + std::to_string(number) + ": longer than " + std::to_string(kMaxLineLength) +
                   " characters");
            continue;
        }
        std::vector<std::string_view> words = SplitWords(line);
        if (words.empty()) continue;
        // Reached only by a line that has words, so comments and blank lines do not count toward
        // the limit. Reading ends here because nothing further could be held.
        if (lines.size() >= kMaxLines) {
            report("line " + std::to_string(number) + ": more than " + std::to_string(kMaxLines) + " events");
            break;
        }
        ReplayLine parsed;
        std::string error;
        if (LineParser(number, line, std::move(words), lastFrame, lastSeconds).Parse(parsed, error)) {
            // The lines after a wait count their times from its end.
            if (parsed.action == Action::Wait) {
                // Without this reset a line at frame 5 after "100 wait @main/ok" would be refused
                // as earlier than frame 100, though its count starts anew.
                lastFrame = 0;
                lastSeconds = 0.0;
            }
            lines.push_back(std::move(parsed));
        } else {
            report(std::move(error));
        }
    }
    if (errorCount > kMaxErrors) errors.push_back("and " + std::to_string(errorCount - kMaxErrors) + " more errors");
    if (errorCount > 0) {
        m_lines.clear();
        m_next = 0;
        return false;
    }
    // All the replay state starts over with the new lines, including the targets already reported,
    // so a missing widget is reported again. The resolver and the flash sender stay installed.
    m_lines = std::move(lines);
    m_next = 0;
    m_skipped = 0;
    m_originFrame = 0;
    m_originSeconds = 0.0;
    m_held.clear();
    m_reportedTargets.clear();
    return true;
}

bool InputReplay::LoadFile(const std::string& path, std::vector<std::string>& errors)
{
    // Done first so that each early return below leaves no lines of an earlier file to replay.
    m_lines.clear();
    m_next = 0;
    // A folder or a device opens but gives no file's bytes.
    std::error_code ec;
    if (std::filesystem::exists(path, ec) && !std::filesystem::is_regular_file(path, ec)) {
        errors.push_back("cannot read " + path + ": not a file");
        return false;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        errors.push_back("cannot open " + path);
        return false;
    }
    std::string text;
    char buffer[65536];
    // The last read usually comes up short and sets the fail state, which ends the loop. Its bytes
    // still count, so gcount is appended after every read, whether or not it filled the buffer.
    while (file) {
        file.read(buffer, sizeof buffer);
        text.append(buffer, static_cast<size_t>(file.gcount()));
        // Tested after each block, so an oversized file is given up at most one buffer past the
        // limit instead of being read whole.
        if (text.size() > kMaxFileBytes) {
            errors.push_back(path + " is longer than " + std::to_string(kMaxFileBytes) + " bytes");
            return false;
        }
    }
    // The end of the file sets the fail bit too, so only bad() tells a real read error from an
    // ordinary end.
    if (file.bad()) {
        errors.push_back("cannot read " + path);
        return false;
    }
    return Parse(text, errors);
}

void InputReplay::SetTargetResolver(InputTargetResolver resolver)
{
    m_resolver = std::move(resolver);
}

void InputReplay::SetFlashSender(InputFlashSender sender)
{
    m_flashSender = std::move(sender);
}

bool InputReplay::IsDue(const ReplayLine& line, int64_t frame, double seconds) const
{
    // The two clocks are compared separately, each from its own origin. If a wait ended at frame
    // 300, a line at frame 10 is due from frame 310 on.
    return line.clock == Clock::Frame ? line.frame <= frame - m_originFrame : line.seconds <= seconds - m_originSeconds;
}

bool InputReplay::IsTargetShown(const ReplayLine& line) const
{
    // Without a resolver no widget ever counts as shown, so a wait line holds the replay for good.
    if (!m_resolver) return false;
    const std::optional<CursorPos> at = m_resolver(line.screen, line.widget);
    return at && !std::isnan(at->x) && !std::isnan(at->y);
}

// Lines go strictly in order: the loop stops at the first one that is not due, does not fit in
// this frame or is still waiting, and the next call takes up there. Skipped lines count in the
// result like replayed ones.
size_t InputReplay::Feed(int64_t frame, double seconds)
{
    // Moves of this frame start where the cursor is now: the program may
    // have put it somewhere, or frozen it.
    m_pointer = Input::GetCursorPos();
    m_pushedThisFeed = 0;
    size_t replayed = 0;
    while (m_next < m_lines.size() && IsDue(m_lines[m_next], frame, seconds)) {
        // A line goes whole or waits for the next frame.
        const ReplayLine& line = m_lines[m_next];
        // A typed character costs at most five events: shift down, key down, the text, key up,
        // shift up. This is an upper bound taken before the line runs, since a line cannot be
        // stopped halfway.
        const size_t most = line.action == Action::Type ? line.typed.size() * 5 : kMaxEventsPerLine;
        // The first line of a frame goes out whatever its size. A text of 210 characters may need
        // 1050 events, more than the 1024 allowed, and would otherwise never be replayed.
        if (m_pushedThisFeed > 0 && m_pushedThisFeed + most > kMaxEventsPerFeed) break;
        if (line.action == Action::Wait) {
            // Held here, asked again every frame, until the widget shows.
            if (!IsTargetShown(line)) break;
            // Both origins move, whichever clock the wait was given in, so later lines may use
            // either. The loop goes on at once: a line at frame 0 after the wait is due in this
            // same call.
            m_originFrame = frame;
            m_originSeconds = seconds;
            dbTracef("PLAT -- Input file line %d: '%s/%s' shown at frame %lld, the next lines count from here",
                     line.line, line.screen.c_str(), line.widget.c_str(), static_cast<long long>(frame));
            ++m_next;
            ++replayed;
            continue;
        }
        if (!Replay(line)) ++m_skipped;
        ++m_next;
        ++replayed;
    }
    return replayed;
}

// Sends one key or button event and counts it against the frame's limit. Code that calls
// Input::PushEvent directly must raise m_pushedThisFeed itself.
void InputReplay::Push(int32_t kind, int32_t key, CursorPos at)
{
    InputEvent event;
    event.kind = kind;
    event.key = key;
    // A double click stands for the second press, so it reports the button as down; a release and
    // a drag start carry 0.
    event.state = (kind == InputEventKind::Press || kind == InputEventKind::DoubleClick) ? 1 : 0;
    event.x = at.x;
    event.y = at.y;
    Input::PushEvent(event);
    ++m_pushedThisFeed;
}

// Starts drags where needed, then sends the move. The target is clamped first, so distances and
// deltas come from where the pointer really ends: from x 0.9, a step of 0.5 gives 1.0 and a dx of
// about 0.1.
void InputReplay::MoveTo(CursorPos to)
{
    to = CursorPos{Clamp01(to.x), Clamp01(to.y)};
    const float width = static_cast<float>(Window::GetWidth());
    const float height = static_cast<float>(Window::GetHeight());
    for (HeldButton& held : m_held) {
        if (held.dragging) continue;
        // Fractions are turned into pixels because the threshold is in pixels. In a window 800
        // wide, going from 0.5 to 0.51 is about 8 pixels and starts a drag, while 0.504 is about 3
        // and does not.
        const float px = std::fabs(to.x - held.pressedAt.x) * width;
        const float py = std::fabs(to.y - held.pressedAt.y) * height;
        if (px > kDragPixels || py > kDragPixels) {
            // Remembered so that one hold gives one drag start, however often the pointer moves
            // before the release.
            held.dragging = true;
            Push(InputEventKind::DragStart, held.button, held.pressedAt);
        }
    }
    InputEvent move;
    move.kind = InputEventKind::PointerMove;
    move.x = to.x;
    move.y = to.y;
    move.dx = to.x - m_pointer.x;
    move.dy = to.y - m_pointer.y;
    Input::PushEvent(move);
    ++m_pushedThisFeed;
    m_pointer = to;
}

void InputReplay::PressButton(int32_t key)
{
    Push(InputEventKind::Press, key, m_pointer);
    if (!InputKey::IsMouseButton(key)) return;
    // Drops an older entry for this button, so pressing it twice without a release leaves a single
    // entry measured from the new place.
    ReleaseButton(key);
    m_held.push_back(HeldButton{key, m_pointer, false});
}

// Only forgets the button for drag detection and sends nothing; callers push the release event
// themselves. For a key that is not held it does nothing.
void InputReplay::ReleaseButton(int32_t key)
{
    m_held.erase(std::remove_if(m_held.begin(), m_held.end(), [key](const HeldButton& h) { return h.button == key; }),
                 m_held.end());
}

// Resolves the position and moves there before the action, so that presses, releases and the wheel
// happen at the new place. A target that is not found returns before any event is pushed.
bool InputReplay::Replay(const ReplayLine& line)
{
    std::optional<CursorPos> at;
    // A moveby line sets hasPosition as well, but its x and y are a difference, so it must not be
    // taken as a place to go to.
    if (line.hasPosition && line.action != Action::MoveBy) {
        if (line.screen.empty()) {
            at = CursorPos{line.x, line.y};
        } else {
            if (m_resolver) at = m_resolver(line.screen, line.widget);
            if (at && (std::isnan(at->x) || std::isnan(at->y))) at.reset();
            if (!at) {
                const std::string target = line.screen + "/" + line.widget;
                // insert tells whether the target is new, so the trace appears once per widget,
                // while every such line still returns false and is counted as skipped.
                if (m_reportedTargets.insert(target).second) {
                    dbTracef("PLAT -- Input file line %d: no widget '%s' to aim at, its events are skipped", line.line,
                             target.c_str());
                }
                return false;
            }
        }
        MoveTo(*at);
    }
    if (line.action == Action::Swf) {
        if (m_flashSender && m_flashSender(line)) return true;
        dbTracef("PLAT -- Input file line %d: the Flash movie of '%s' took no '%s', skipped", line.line,
                 line.screen.c_str(), line.widget.c_str());
        return false;
    }
    const int32_t key = line.keys.keys[0];
    switch (line.action) {
    case Action::Down:
    case Action::Press: PressButton(key); break;
    case Action::Up:
    case Action::Release:
        Push(InputEventKind::Release, key, m_pointer);
        ReleaseButton(key);
        break;
    case Action::Key:
        for (int32_t i = 0; i < line.keys.count; ++i) PressButton(line.keys.keys[i]);
        // Keys are let go in reverse: "control+1" presses control, then 1, and releases 1, then
        // control, so control is down for the whole time that 1 is.
        for (int32_t i = line.keys.count; i > 0; --i) {
            Push(InputEventKind::Release, line.keys.keys[i - 1], m_pointer);
            ReleaseButton(line.keys.keys[i - 1]);
        }
        break;
    case Action::Type:
        // For 'A' with text capture on, the order is shift down, a down, the text "A", a up, shift
        // up. These are the five events Feed allows for each character.
        for (size_t k = 0; k < line.typed.size(); ++k) {
            const ComboKey& keys = line.typed[k];
            for (int32_t i = 0; i < keys.count; ++i) PressButton(keys.keys[i]);
            // A keyboard types the character between the key's press and
            // its release, and only to a text capture that is on.
            if (Input::IsTextCaptureEnabled() && k < line.text.size()) {
                const char character[2] = {line.text[k], '\0'};
                Input::PushText(character);
                ++m_pushedThisFeed;
            }
            for (int32_t i = keys.count; i > 0; --i) {
                Push(InputEventKind::Release, keys.keys[i - 1], m_pointer);
                ReleaseButton(keys.keys[i - 1]);
            }
        }
        break;
    case Action::Move:
    case Action::Wait: // moved above; a wait is Feed's
    case Action::Swf: break;
    // Starts from m_pointer, which already includes the earlier moves of this frame, so two moveby
    // lines in one frame add up.
    case Action::MoveBy: MoveTo(CursorPos{m_pointer.x + line.x, m_pointer.y + line.y}); break;
    case Action::Click:
        PressButton(key);
        Push(InputEventKind::Release, key, m_pointer);
        ReleaseButton(key);
        break;
    case Action::DoubleClick:
        PressButton(key);
        Push(InputEventKind::Release, key, m_pointer);
        ReleaseButton(key);
        // Pushed directly and not through PressButton, because this event takes the place of the
        // second press. The release follows with no move between, so no drag can start and the
        // button need not be recorded as held.
        Push(InputEventKind::DoubleClick, key, m_pointer);
        Push(InputEventKind::Release, key, m_pointer);
        ReleaseButton(key);
        break;
    case Action::Wheel: {
        InputEvent event;
        event.kind = InputEventKind::Wheel;
        event.wheel = line.wheel;
        event.x = m_pointer.x;
        event.y = m_pointer.y;
        Input::PushEvent(event);
        ++m_pushedThisFeed;
        break;
    }
    }
    return true;
}

} // namespace Plat
